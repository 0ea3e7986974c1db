#include "support/contec/contecFiles.h"

#include "DormLib/common/version.h"
#include "DormLib/import/deviceConnectionManager.h"
#include "support/testFiles.h"

#include <QDateTime>
#include <QtEndian>

namespace contecfiles {

namespace {

void putInt32(QByteArray &data, int pos, qint32 value)
{
    qToLittleEndian<qint32>(value, data.data() + pos);
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString stamp(const QDateTime &t)
{
    return t.toString(Qt::ISODateWithMs);
}

} // namespace

QByteArray spo2File(const SpO2Header &header, const QList<SpO2Pair> &samples)
{
    const int h = header.headerOffset;
    QByteArray data(h + 228, '\0');
    qToLittleEndian<quint16>(header.headerOffset, data.data());
    data[h] = char(header.marker);
    const int d = h + 200;
    const int fields[6] = {header.year, header.month, header.day, header.hour, header.minute, header.second};
    for (int i = 0; i < 6; ++i)
        putInt32(data, d + 4 * i, fields[i]);
    putInt32(data, h + 224, qint32(header.count < 0 ? samples.size() : header.count));
    for (const SpO2Pair &s : samples) {
        if (header.sampleSize >= 3)
            data.append(QByteArray(header.sampleSize - 2, '\x11'));
        data.append(char(s.spo2));
        data.append(char(s.pulse));
    }
    return data;
}

QByteArray oldSpoFile(const QString &dateText, const QList<SpO2Pair> &samples)
{
    const int h = 64;
    QByteArray data(h, '\0');
    qToLittleEndian<quint16>(quint16(h), data.data());
    for (int i = 0; i < dateText.size() && i < 18; ++i)
        data[8 + 2 * i] = dateText.at(i).toLatin1();
    for (const SpO2Pair &s : samples) {
        data.append(char(s.pulse));
        data.append(char(s.spo2));
    }
    return data;
}

QByteArray f37Packet(quint8 type, const QByteArray &payload)
{
    QByteArray p;
    p.append(char(type));
    if (payload.isEmpty())
        return p;
    quint8 high = 0x80;
    QByteArray body;
    for (int k = 0; k < payload.size(); ++k) {
        const quint8 b = quint8(payload[k]);
        if (b & 0x80)
            high |= quint8(1 << k);
        body.append(char(b | 0x80));
    }
    p.append(char(high));
    p.append(body);
    return p;
}

QByteArray f37Command(quint8 code, int param)
{
    QByteArray c(9, char(0x80));
    c[0] = char(0x7D);
    c[1] = char(0x81);
    c[2] = char(code);
    if (param >= 0)
        c[4] = char(quint8(param) | 0x80);
    return c;
}

QString writeRecording(const QString &dir, const QList<RecordedPort> &ports, int listings)
{
    QDateTime t(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const QString version = getVersion().toString();
    QString main = QStringLiteral("<devicereplay quilm=\"%1\">\n").arg(version);
    for (int l = 0; l < listings; ++l) {
        main += QStringLiteral("  <getAvailableSerialPorts time=\"%1\">\n").arg(stamp(t));
        for (const RecordedPort &port : ports) {
            main += QStringLiteral("    <serial portName=\"%1\" systemLocation=\"/dev/%1\" description=\"%2\"")
                        .arg(port.name, port.description);
            if (port.vendorId >= 0)
                main += QStringLiteral(" vendorIdentifier=\"%1\"").arg(port.vendorId);
            if (port.productId >= 0)
                main += QStringLiteral(" productIdentifier=\"%1\"").arg(port.productId);
            main += QStringLiteral("/>\n");
        }
        main += QStringLiteral("  </getAvailableSerialPorts>\n");
        t = t.addMSecs(1);
    }
    const QString mainPath = dir + QStringLiteral("/devices.xml");
    for (const RecordedPort &port : ports) {
        if (!port.opens)
            continue;
        const QDateTime opened = t;
        main += QStringLiteral("  <openConnection time=\"%1\" type=\"serial\" name=\"%2\"/>\n")
                    .arg(stamp(opened), port.name);
        QString conn = QStringLiteral("<connection time=\"%1\" type=\"serial\" name=\"%2\" quilm=\"%3\">\n")
                           .arg(stamp(opened), port.name, version);
        const auto next = [&] {
            t = t.addMSecs(1);
            return stamp(t);
        };
        // Settings are answered by key, in any order.
        conn += QStringLiteral("  <set time=\"%1\" baudRate=\"0\" directions=\"3\"/>\n").arg(next());
        for (const char *key : {"setParity", "setStopBits", "setDataBits", "setFlowControl"})
            conn += QStringLiteral("  <set time=\"%1\" %2=\"0\"/>\n").arg(next(), QLatin1String(key));
        for (const Traffic &step : port.traffic) {
            switch (step.kind) {
            case Traffic::Tx:
                conn += QStringLiteral("  <tx time=\"%1\" len=\"%2\">%3</tx>\n")
                            .arg(next())
                            .arg(step.bytes.size())
                            .arg(hex(step.bytes));
                break;
            case Traffic::Rx:
                conn += QStringLiteral("  <readyRead time=\"%1\"/>\n").arg(next());
                conn +=
                    QStringLiteral("  <get time=\"%1\" bytesAvailable=\"%2\"/>\n").arg(next()).arg(step.bytes.size());
                conn += QStringLiteral("  <rx time=\"%1\" len=\"%2\">%3</rx>\n")
                            .arg(next())
                            .arg(step.bytes.size())
                            .arg(hex(step.bytes));
                break;
            case Traffic::Clear:
                conn += QStringLiteral("  <clear time=\"%1\" directions=\"3\"/>\n").arg(next());
                break;
            case Traffic::Flush:
                conn += QStringLiteral("  <flush time=\"%1\"/>\n").arg(next());
                break;
            }
        }
        conn += QStringLiteral("</connection>\n");
        testfiles::writeFile(dir
                                 + QStringLiteral("/devices-%1-%2.xml")
                                       .arg(port.name, opened.toString(QStringLiteral("yyyyMMdd.HHmmss.zzz"))),
                             conn.toUtf8());
        main += QStringLiteral("  <closeConnection time=\"%1\" type=\"serial\" name=\"%2\"/>\n").arg(next(), port.name);
    }
    main += QStringLiteral("</devicereplay>\n");
    testfiles::writeFile(mainPath, main.toUtf8());
    return mainPath;
}

bool startReplay(QFile &file, const QString &dir, const QList<RecordedPort> &ports, int listings)
{
    file.setFileName(writeRecording(dir, ports, listings));
    return file.open(QFile::ReadOnly) && DeviceConnectionManager::instance().replay(&file);
}

void stopReplay(QFile &file)
{
    DeviceConnectionManager::instance().replay(static_cast<QFile *>(nullptr));
    file.close();
}

} // namespace contecfiles
