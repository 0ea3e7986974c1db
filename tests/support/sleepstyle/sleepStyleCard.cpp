#include "support/sleepstyle/sleepStyleCard.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QtEndian>

namespace sleepstylecard {

namespace {

void putLE32(QByteArray &bytes, int at, quint32 value)
{
    qToLittleEndian<quint32>(value, reinterpret_cast<uchar *>(bytes.data()) + at);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Gain 0.02, offset 0 over the full digital range.
edfwriter::Signal scaledSignal(const QByteArray &label, int perRecord, const QVector<qint16> &samples,
                               const QByteArray &dimension)
{
    edfwriter::Signal sig = edfwriter::dataSignal(label, perRecord, samples, dimension);
    sig.physicalMinimum = "-655.36";
    sig.physicalMaximum = "655.34";
    return sig;
}

} // namespace

quint32 pack(const QDateTime &utc)
{
    const QDateTime t = utc.toTimeZone(QTimeZone::utc());
    const QDate d = t.date();
    const QTime c = t.time();
    return quint32(d.day()) | quint32(d.month()) << 5 | quint32(d.year() - 2000) << 9 | quint32(c.second()) << 15
        | quint32(c.minute()) << 21 | quint32(c.hour()) << 27;
}

quint32 packedStart(qint64 id)
{
    return pack(QDateTime::fromSecsSinceEpoch(id + 54, QTimeZone::utc()));
}

SessionRecord cpapSession(qint64 id, int durationUnits, int setPressure)
{
    SessionRecord r;
    r.start = packedStart(id);
    r.duration = durationUnits;
    r.pressureA = r.pressureB = r.setPressure = setPressure;
    return r;
}

SessionRecord apapSession(qint64 id, int durationUnits, int minPressure, int maxPressure)
{
    SessionRecord r;
    r.start = packedStart(id);
    r.duration = durationUnits;
    r.setPressure = 100;
    r.pressureA = 100;
    r.pressureB = 80;
    r.minPressure = minPressure;
    r.maxPressure = maxPressure;
    return r;
}

QByteArray summaryRecord(const SessionRecord &r)
{
    QByteArray bytes(40, '\0');
    putLE32(bytes, 0, r.start);
    bytes[5] = char(r.duration);
    bytes[7] = char(r.pressureA);
    bytes[8] = char(r.pressureB);
    bytes[25] = char(r.ramp);
    bytes[28] = char(r.setPressure);
    bytes[29] = char(r.minPressure);
    bytes[30] = char(r.maxPressure);
    bytes[31] = char(r.sensAwake);
    bytes[32] = char(r.humidity);
    bytes[33] = char(r.eprLevel);
    bytes[34] = char(r.flags);
    return bytes;
}

QByteArray header(const QByteArray &name, const QByteArray &modelNumber, char terminator)
{
    QByteArray head = "FPH\r0100\r0001\r20210115\r" + name + '\r' + modelNumber + "\r7\r";
    head = head.leftJustified(511, ' ', true);
    head.append(terminator);
    return head;
}

QByteArray summaryFile(const QList<SessionRecord> &records, const QByteArray &head)
{
    QByteArray bytes = head;
    for (const SessionRecord &r : records)
        bytes += summaryRecord(r);
    return bytes;
}

QByteArray detailFile(const QList<DetailEntry> &entries, const QList<Block> &blocks, const QByteArray &head)
{
    QByteArray index(2048, '\0');
    int at = 0;
    for (const DetailEntry &e : entries) {
        putLE32(index, at, e.start);
        qToLittleEndian<quint16>(quint16(e.firstRecord), reinterpret_cast<uchar *>(index.data()) + at + 4);
        index[at + 6] = char(e.recordCount);
        qToLittleEndian<quint16>(quint16(e.logged), reinterpret_cast<uchar *>(index.data()) + at + 7);
        at += 9;
    }
    if (at + 4 <= index.size())
        putLE32(index, at, 0xFFFFFFFFU);
    QByteArray area;
    for (const Block &b : blocks) {
        const char block[7] = {char(b.pressure), 0, char(b.obstructive), char(b.clearAirway), char(b.hypopnea4),
                               char(b.hypopnea5), char(b.flowLimit)};
        area.append(block, 7);
    }
    return head + index + area;
}

edfwriter::File recording(const QDateTime &utcStart, int records, double recordSeconds, const QVector<qint16> &flow,
                          int flowPerRecord, const QVector<qint16> &pressure, const QVector<qint16> &leak,
                          int pressurePerRecord, const QByteArray &serial)
{
    edfwriter::File file;
    const QDateTime t = utcStart.toTimeZone(QTimeZone::utc());
    file.recording = "Startdate " + t.toString(QStringLiteral("dd-MMM-yyyy")).toUpper().toLatin1() + " X X X X " + serial;
    file.startDate = t.toString(QStringLiteral("dd.MM.yy")).toLatin1();
    file.startTime = t.toString(QStringLiteral("HH.mm.ss")).toLatin1();
    file.recordCount = QByteArray::number(records);
    file.recordDuration = QByteArray::number(recordSeconds);
    if (!flow.isEmpty())
        file.signalList << scaledSignal("Flow", flowPerRecord, flow, "L/min");
    if (!pressure.isEmpty())
        file.signalList << scaledSignal("Pressure", pressurePerRecord, pressure, "cmH2O");
    if (!leak.isEmpty())
        file.signalList << scaledSignal("Leak", pressurePerRecord, leak, "L/min");
    return file;
}

QString machineFolder(const QString &root, const Card &card)
{
    return root + QStringLiteral("/FPHCARE/ICON/") + card.serial;
}

bool write(const QString &root, const Card &card)
{
    const QString folder = machineFolder(root, card);
    if (!QDir().mkpath(folder))
        return false;
    for (auto it = card.files.cbegin(); it != card.files.cend(); ++it) {
        if (!writeFile(folder + QLatin1Char('/') + it.key(), it.value()))
            return false;
    }
    if (!card.realtime.isEmpty() && !QDir().mkpath(folder + QStringLiteral("/REALTIME")))
        return false;
    for (auto it = card.realtime.cbegin(); it != card.realtime.cend(); ++it) {
        if (!edfwriter::write(folder + QStringLiteral("/REALTIME/") + it.key(), it.value()))
            return false;
    }
    return true;
}

Card nightlyCard(const QDate &firstNight, int nights, int minutes, int recordingMinutes)
{
    return nightlyCard(firstNight, QList<Night>(nights, Night{minutes, recordingMinutes}));
}

Card nightlyCard(const QDate &firstNight, const QList<Night> &nights)
{
    Card card;
    QList<SessionRecord> records;
    QList<DetailEntry> entries;
    QList<Block> blocks;
    // The index holds at most 227 entries: a detail file per 200 nights.
    int detailFiles = 0;
    auto flushDetail = [&]() {
        if (entries.isEmpty())
            return;
        card.files.insert(QStringLiteral("DET%1.FPH").arg(++detailFiles, 4, 10, QLatin1Char('0')),
                          detailFile(entries, blocks));
        entries.clear();
        blocks.clear();
    };
    for (int i = 0; i < nights.size(); ++i) {
        const int units = nights.at(i).minutes / 6;
        const int recordingMinutes = nights.at(i).recordingMinutes;
        const int raised = nights.at(i).raised;
        const QDateTime start(firstNight.addDays(i), QTime(22, 0), QTimeZone::utc());
        const qint64 id = start.toSecsSinceEpoch();
        records << (i % 2 ? apapSession(id, units, 60, 120) : cpapSession(id, units, 90));
        DetailEntry entry;
        entry.start = packedStart(id);
        entry.firstRecord = int(blocks.size() / 3);
        entry.recordCount = std::min(units, 255);
        entries << entry;
        for (int b = 0; b < entry.recordCount * 3; ++b) {
            Block block;
            block.pressure = 60 + raised + b % 40;
            block.obstructive = b % 17 == 0 ? 0x01 : 0;
            block.hypopnea4 = b % 23 == 0 ? 0x02 : 0;
            blocks << block;
        }
        if (entries.size() == 200)
            flushDetail();
        if (recordingMinutes > 0) {
            const int seconds = recordingMinutes * 60;
            QVector<qint16> flow(seconds * 25), pressure(seconds), leak(seconds);
            for (int s = 0; s < flow.size(); ++s)
                flow[s] = qint16((s % 100 + raised) * 20 - 1000);
            for (int s = 0; s < seconds; ++s) {
                pressure[s] = qint16(450 + s % 50);
                leak[s] = qint16(1200 + s % 300);
            }
            card.realtime.insert(QStringLiteral("HRD%1.EDF").arg(i, 5, 10, QLatin1Char('0')),
                                 recording(start, seconds, 1.0, flow, 25, pressure, leak, 1, card.serial.toLatin1()));
        }
    }
    flushDetail();
    card.files.insert(QStringLiteral("SUM0001.FPH"), summaryFile(records));
    return card;
}

} // namespace sleepstylecard
