#include "support/fpicon/fpiconCard.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

namespace fpiconcard {

namespace {

void appendU32(QByteArray &out, quint32 value)
{
    char b[4];
    qToLittleEndian(value, b);
    out.append(b, 4);
}

void appendU16(QByteArray &out, quint16 value)
{
    char b[2];
    qToLittleEndian(value, b);
    out.append(b, 2);
}

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Summary: return QStringLiteral("SUM");
    case Kind::Detail: return QStringLiteral("DET");
    case Kind::Flow: return QStringLiteral("FLW");
    }
    return QString();
}

} // namespace

quint32 packTime(const QDateTime &utc)
{
    const QDateTime t = utc.toUTC();
    return quint32(t.date().day()) | quint32(t.date().month()) << 5 | quint32(t.date().year() - 2000) << 9
        | quint32(t.time().second()) << 15 | quint32(t.time().minute()) << 21 | quint32(t.time().hour()) << 27;
}

qint64 sessionId(const QDateTime &utc)
{
    return utc.toSecsSinceEpoch() - 54;
}

QByteArray header(Kind kind, const QString &serial, const QStringList &lines)
{
    const QStringList text = lines.isEmpty() ? QStringList{QStringLiteral("FPH"), kindName(kind), QStringLiteral("0001"),
                                                           QStringLiteral("SRN=") + serial, QStringLiteral("ICON"),
                                                           QStringLiteral("Auto")}
                                             : lines;
    QByteArray out;
    for (const QString &line : text)
        out += line.toLatin1() + '\r';
    out = out.left(511);
    out.append(QByteArray(511 - out.size(), '\0'));
    quint8 sum = kind == Kind::Summary ? 0xFF : 0;
    for (const char c : std::as_const(out))
        sum = kind == Kind::Flow ? quint8(sum ^ quint8(c)) : quint8(sum + quint8(c));
    out.append(char(sum));
    return out;
}

QByteArray summaryFile(const Device &device)
{
    QByteArray out = header(Kind::Summary, device.serial, device.headerLines);
    for (const SummaryRecord &r : device.sessions) {
        appendU32(out, r.rawStart != 0 ? r.rawStart : packTime(r.start));
        QByteArray rest(25, '\0');
        rest[5 - 4] = char(r.duration);
        rest[15 - 4] = char(r.pressureA);
        rest[16 - 4] = char(r.pressureB);
        rest[18 - 4] = char(r.obstructive);
        rest[19 - 4] = char(r.hypopnea);
        rest[20 - 4] = char(r.flowLimit);
        rest[24 - 4] = char(r.minPressure);
        rest[25 - 4] = char(r.maxPressure);
        rest[28 - 4] = char(r.humidifier);
        out += rest;
    }
    appendU32(out, 0xFFFFFFFF);
    out.append(QByteArray(25, '\0'));
    return out;
}

QByteArray detailFile(const Device &device)
{
    QByteArray index;
    QByteArray area;
    int nextBlock = 0;
    for (const DetailEntry &e : device.details) {
        const int blocks = (int(e.records.size()) + 2) / 3;
        const int first = e.firstBlock >= 0 ? e.firstBlock : nextBlock;
        appendU32(index, packTime(e.start));
        appendU16(index, quint16(first));
        index.append(char(e.blockCount >= 0 ? e.blockCount : blocks));
        const int needed = (first + blocks) * 15;
        if (area.size() < needed)
            area.append(QByteArray(needed - area.size(), '\0'));
        for (int i = 0; i < e.records.size(); ++i) {
            const DetailRecord &r = e.records.at(i);
            char *p = area.data() + first * 15 + i * 5;
            p[0] = char(r.pressure);
            p[1] = char(r.leak);
            p[2] = char(r.obstructive);
            p[3] = char(r.hypopnea);
            p[4] = char(r.flowLimit);
        }
        nextBlock = std::max(nextBlock, first + blocks);
    }
    appendU32(index, 0xFFFFFFFF);
    index.append(QByteArray(2048 - index.size(), '\0'));
    return header(Kind::Detail, device.serial, device.headerLines) + index + area;
}

QByteArray flowFile(const Device &device, const FlowFile &flow)
{
    QByteArray out = header(Kind::Flow, device.serial, device.headerLines);
    appendU32(out, flow.rawStart != 0 ? flow.rawStart : packTime(flow.start));
    for (const FlowRecord &r : flow.records) {
        for (int i = 0; i < 50; ++i)
            appendU16(out, quint16(i < r.samples.size() ? r.samples.at(i) : r.samples.value(0)));
        appendU16(out, quint16(r.maskPressure));
        out.append(char(r.offset));
        for (int k = 0; k < r.separators; ++k)
            appendU16(out, 0xFFFF);
    }
    if (flow.endMarker)
        appendU16(out, 0x7FFF);
    return out;
}

QString deviceFolder(const QString &cardRoot, const QString &serial)
{
    return cardRoot + QStringLiteral("/FPHCARE/ICON/") + serial;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

bool writeDevice(const QString &cardRoot, const Device &device)
{
    const QString folder = deviceFolder(cardRoot, device.serial);
    if (!QDir().mkpath(folder) || !writeFile(folder + QStringLiteral("/SUM0001.FPH"), summaryFile(device)))
        return false;
    if (!device.details.isEmpty() && !writeFile(folder + QStringLiteral("/DET0001.FPH"), detailFile(device)))
        return false;
    for (int i = 0; i < device.flows.size(); ++i) {
        const QString name = QStringLiteral("/FLW%1.FPH").arg(i + 1, 4, 10, QLatin1Char('0'));
        if (!writeFile(folder + name, flowFile(device, device.flows.at(i))))
            return false;
    }
    return true;
}

} // namespace fpiconcard
