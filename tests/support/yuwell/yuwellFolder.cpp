#include "support/yuwell/yuwellFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <numeric>

namespace yuwellfolder {

namespace {

void putTime(QByteArray &data, int at, const QDateTime &t)
{
    const QDate d = t.date();
    const QTime time = t.time();
    const int fields[6] = {d.year() - 2000, d.month(), d.day(), time.hour(), time.minute(), time.second()};
    for (int i = 0; i < 6; ++i)
        data[at + i] = char(fields[i]);
}

} // namespace

bool writeFile(const QString &path, const QByteArray &data)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QList<int> rampClimb(int start, int end, int minutes)
{
    QList<int> out;
    for (int k = 0; k < minutes; ++k)
        out.append(minutes > 1 ? start + (end - start) * k / (minutes - 1) : end);
    return out;
}

bool writeMachineE(const QString &machine, const QByteArray &serial, const QList<QDateTime> &starts,
                   const QList<MinuteE> &minutes)
{
    if (!writeFile(machine + QStringLiteral("/RunLog.bys"), "log"))
        return false;
    for (const QDateTime &start : starts) {
        const QString folder = machine + QLatin1Char('/') + start.toString(QStringLiteral("yyyyMMddhhmm"));
        if (!writeFile(folder + QStringLiteral("/01s.bys"), sessionFileE(start, start.addSecs(3600), serial))
            || !writeFile(folder + QStringLiteral("/01m.bys"), minuteFileE(minutes)))
            return false;
    }
    return true;
}

QByteArray sessionFileE(const QDateTime &start, const QDateTime &end, const QByteArray &serial, int ipapHi, int epapLo,
                        int ps, int size)
{
    QByteArray data(98, '\0');
    putTime(data, 2, start);
    putTime(data, 8, end);
    data.replace(44, 16, serial.leftJustified(16, '\0', true));
    qToBigEndian<quint16>(quint16(ipapHi), data.data() + 72);
    qToBigEndian<quint16>(quint16(epapLo), data.data() + 74);
    data[83] = char(ps);
    return data.left(size);
}

QByteArray minuteFileE(const QList<MinuteE> &records, int promised)
{
    QByteArray data(8, '\0');
    qToLittleEndian<qint16>(qint16(promised < 0 ? records.size() : promised), data.data() + 6);
    for (const MinuteE &m : records) {
        QByteArray r(22, '\0');
        qToLittleEndian<qint16>(m.ipap, r.data());
        qToLittleEndian<qint16>(m.epap, r.data() + 2);
        r[5] = char(m.obstructive);
        r[6] = char(m.clearAirway);
        r[7] = char(m.hypopnea);
        qToLittleEndian<qint16>(m.leak, r.data() + 12);
        qToLittleEndian<qint16>(m.tidal, r.data() + 14);
        r[16] = char(m.minuteVent);
        r[17] = char(m.ie);
        r[18] = char(m.respRate);
        r[19] = char(m.spo2);
        r[20] = char(m.pulse);
        data += r;
    }
    return data;
}

QByteArray dataFileF(const DataFileF &file)
{
    QByteArray data(51, '\0');
    putTime(data, 0, file.start);
    putTime(data, 6, file.end);
    data[12] = char(file.mode);
    data[13] = char(file.rampMinutes);
    data[14] = char(file.pressure);
    data[15] = char(file.minPressure);
    data[16] = char(file.maxPressure);
    data[26] = char(file.sessionLeak);
    data.replace(30, 16, file.serial.leftJustified(16, '\0', true));
    qToLittleEndian<qint16>(qint16(file.promised < 0 ? file.records.size() : file.promised), data.data() + 46);
    data[50] = char(file.terminator);
    for (const MinuteF &m : file.records) {
        QByteArray r(10, '\0');
        r[0] = char(m.pressure);
        r[3] = char(m.obstructive);
        r[4] = char(m.hypopnea);
        r[5] = char(m.clearAirway);
        r[9] = char(m.leak);
        data += r;
    }
    if (file.closed)
        data += char(0xFA);
    return data;
}

QByteArray sessionFileC(const QDateTime &start, const QDateTime &end, const QByteArray &serial,
                        const QList<MinuteC> &records, int promised)
{
    QByteArray data(60, '\0');
    for (const auto &[at, t] : {std::pair<int, QDateTime>{0, start}, {7, end}}) {
        qToLittleEndian<qint16>(qint16(t.date().year()), data.data() + at);
        const int fields[5] = {t.date().month(), t.date().day(), t.time().hour(), t.time().minute(), t.time().second()};
        for (int i = 0; i < 5; ++i)
            data[at + 2 + i] = char(fields[i]);
    }
    qToLittleEndian<qint16>(qint16(promised < 0 ? records.size() : promised), data.data() + 14);
    data.replace(39, 16, serial.leftJustified(16, '\0', true));
    for (const MinuteC &m : records) {
        QByteArray r(40, '\0');
        r[1] = char(m.mode);
        qToLittleEndian<quint16>(m.ipap, r.data() + 2);
        qToLittleEndian<quint16>(m.epap, r.data() + 4);
        r[12] = char(m.pressure);
        r[13] = char(m.rampStart);
        r[18] = char(m.rampMinutes);
        qToLittleEndian<qint16>(m.tidal, r.data() + 21);
        r[23] = char(m.leak);
        r[34] = char(m.respRate);
        r[35] = char(m.obstructive);
        r[36] = char(m.hypopnea);
        r[38] = char(m.clearAirway);
        data += r;
    }
    return data;
}

EntryB entryB(const QDateTime &start, int minutes, quint16 blockOffset, quint8 apneas, quint8 hypopneas)
{
    EntryB e;
    e.start = start;
    e.end = start.addSecs(minutes * 60);
    e.minutes = quint16(minutes);
    e.blockOffset = blockOffset;
    e.apneas = apneas;
    e.hypopneas = hypopneas;
    return e;
}

QByteArray blockB(const QList<MinuteB> &minutes, bool closed)
{
    QByteArray block(1, char(0xF9));
    for (const MinuteB &m : minutes) {
        const quint8 bytes[7] = {m.pressure, m.spo2, m.obstructive, m.hypopnea, m.pulse, m.clearAirway, m.leak};
        block.append(reinterpret_cast<const char *>(bytes), 7);
    }
    if (closed)
        block.append(char(0xFA));
    return block;
}

QByteArray fileB(const QByteArray &text, const QList<EntryB> &entries, const QList<QPair<int, QByteArray>> &blocks,
                 int count)
{
    QByteArray f(65536, '\0');
    qToBigEndian<quint16>(quint16(count < 0 ? entries.size() : count), f.data() + 30);
    f.replace(132, qMin<int>(text.size(), 16), text.left(16));
    for (int i = 0; i < entries.size(); ++i) {
        const EntryB &e = entries.at(i);
        const int offset = 3072 + i * 30;
        putTime(f, offset, e.start);
        putTime(f, offset + 6, e.end.isValid() ? e.end : e.start.addSecs(e.minutes * 60));
        char *at = f.data() + offset;
        const quint8 bytes[] = {e.mode,        e.rampMinutes, e.rampStart, e.setPressure, e.maxPressure,
                                e.minPressure, e.setting1,    e.byte19,    e.apneas,      e.hypopneas};
        for (int b = 0; b < 10; ++b)
            at[12 + b] = char(bytes[b]);
        at[24] = char(e.sessionPressure);
        at[25] = char(e.sessionLeak);
        qToBigEndian<quint16>(e.blockOffset, at + 26);
        qToBigEndian<quint16>(e.minutes, at + 28);
    }
    for (const auto &block : blocks) {
        int at = 30208 + block.first;
        for (int i = 0; i < block.second.size(); ++i, ++at) {
            if (at == kRingEndB)
                at = kRingStartB;
            f[at] = block.second.at(i);
        }
    }
    f.replace(kRingEndB, 5, QByteArray::fromHex("42424242FF"));
    return f;
}

namespace {

QByteArray countedFile(int count, const QByteArray &records)
{
    QByteArray head(8, '\0');
    qToLittleEndian<qint16>(qint16(count), head.data() + 6);
    return head + records;
}

} // namespace

QByteArray summaryD(const QDateTime &start, const QDateTime &end, const QByteArray &serial, quint8 mode,
                    const SettingsD &settings)
{
    QByteArray data(77, '\0');
    putTime(data, 2, start);
    putTime(data, 8, end);
    data.replace(32, 16, serial.leftJustified(16, '\0', true));
    data[56] = char(mode);
    data[57] = char(settings.rampStart);
    data[58] = char(settings.setPressure);
    data[59] = char(settings.maxPressure);
    data[60] = char(settings.minPressure);
    data[76] = char(settings.rampMinutes);
    return data;
}

QByteArray minuteFileD(const QList<MinuteD> &records, int promised)
{
    QByteArray body;
    for (const MinuteD &m : records) {
        QByteArray r(18, '\0');
        r[0] = char(m.pressure);
        r[2] = char(m.obstructive);
        r[3] = char(m.clearAirway);
        r[4] = char(m.hypopnea);
        r[9] = char(m.leak);
        r[15] = char(m.spo2);
        r[16] = char(m.pulse);
        r[17] = char(0xFE);
        body += r;
    }
    return countedFile(promised < 0 ? int(records.size()) : promised, body);
}

QByteArray flowFileD(const QList<QByteArray> &minutes, int promised, int recordSize)
{
    QByteArray body;
    for (const QByteArray &samples : minutes) {
        body += QByteArray(600, '\0') + samples.leftJustified(600, char(70), true);
        if (recordSize > 1200)
            body += char(0xFE);
    }
    return countedFile(promised < 0 ? int(minutes.size()) : promised, body);
}

bool writeRecordings(const QString &root, char layout, const QByteArray &serial, const QList<Recording> &recordings,
                     int changed)
{
    struct Minute
    {
        quint8 pressure;
        bool obstructive;
        bool hypopnea;
    };
    // By the recording's start, not its place in the list: the same recording gives the same bytes,
    // and recordings hours or days apart give others.
    const auto minutesOf = [&](int i, int count) {
        const int seed = int(recordings.at(i).start.toSecsSinceEpoch() / 60 % 37);
        QList<Minute> minutes;
        for (int k = 0; k < count; ++k)
            minutes.append({quint8(60 + (k + seed) % 40 + (i == changed && k >= 10 ? 3 : 0)), k % 45 == 10, k % 60 == 30});
        return minutes;
    };
    const bool runLog = layout == 'A' || layout == 'D' || layout == 'F';
    if (runLog && !writeFile(root + QStringLiteral("/RunLog.bys"), "log"))
        return false;
    QList<EntryB> entries;
    QList<QPair<int, QByteArray>> blocks;
    // Layout B's blocks lie in the ring in the order the recordings were made.
    QList<int> order(recordings.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return recordings.at(a).start < recordings.at(b).start; });
    QHash<int, int> offsets;
    int offset = 0;
    for (const int i : order) {
        offsets.insert(i, offset);
        offset += recordings.at(i).minutes * 7 + 2;
    }
    for (int i = 0; i < recordings.size(); ++i) {
        const QDateTime start = recordings.at(i).start;
        const int count = recordings.at(i).minutes;
        const QDateTime end = start.addSecs(count * 60);
        const QList<Minute> minutes = minutesOf(i, count);
        const QString number = QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0'));
        bool written = true;
        if (layout == 'A' || layout == 'F') {
            DataFileF f;
            f.start = start;
            f.end = end;
            f.serial = serial;
            f.closed = layout == 'A';
            for (const Minute &m : minutes)
                f.records.append({m.pressure, quint8(m.obstructive), quint8(m.hypopnea), 0, 20});
            written = writeFile(root + (layout == 'A' ? QStringLiteral("/YH550/00100") + number + QStringLiteral(".BYS")
                                                      : QStringLiteral("/S") + number + QStringLiteral(".bys")),
                                dataFileF(f));
        } else if (layout == 'B') {
            QList<MinuteB> records;
            for (const Minute &m : minutes)
                records.append({m.pressure, 95, quint8(m.obstructive), quint8(m.hypopnea), 60, 0, 20});
            entries.append(entryB(start, count, quint16(offsets.value(i))));
            blocks.append({offsets.value(i), blockB(records)});
        } else if (layout == 'C') {
            QList<MinuteC> records;
            for (const Minute &m : minutes) {
                MinuteC c;
                c.pressure = m.pressure;
                c.obstructive = m.obstructive;
                c.hypopnea = m.hypopnea;
                records.append(c);
            }
            written = writeFile(root + QStringLiteral("/YH550/c") + number + QStringLiteral(".bys"),
                                sessionFileC(start, end, serial, records));
        } else if (layout == 'D') {
            QList<MinuteD> records;
            for (const Minute &m : minutes)
                records.append({m.pressure, quint8(m.obstructive), 0, quint8(m.hypopnea), 20, 95, 60});
            const QString folder = root + QStringLiteral("/s") + number;
            written = writeFile(folder + QStringLiteral("/01s.bys"), summaryD(start, end, serial))
                && writeFile(folder + QStringLiteral("/01m.bys"), minuteFileD(records));
        } else if (layout == 'E') {
            QList<MinuteE> records;
            for (const Minute &m : minutes) {
                MinuteE e;
                e.ipap = qint16(m.pressure * 2);
                e.obstructive = m.obstructive;
                e.hypopnea = m.hypopnea;
                records.append(e);
            }
            const QString folder = root + QStringLiteral("/YW/") + start.toString(QStringLiteral("yyyyMMddhhmm"));
            written = writeFile(folder + QStringLiteral("/01s.bys"), sessionFileE(start, end, serial))
                && writeFile(folder + QStringLiteral("/01m.bys"), minuteFileE(records));
        } else {
            return false;
        }
        if (!written)
            return false;
    }
    if (layout == 'E')
        return writeFile(root + QStringLiteral("/YW/RunLog.bys"), "log");
    if (layout == 'B')
        return offset <= kRingEndB - kRingStartB
            && writeFile(root + QStringLiteral("/YHSD-NEW.BYS"), fileB(serial, entries, blocks));
    return true;
}

} // namespace yuwellfolder
