#include "support/bmc/bmcG3xCard.h"

#include <QFile>

#include <algorithm>

namespace g3xcard {

QByteArray stamp(int year, int month, int day, int h, int m, int s)
{
    QByteArray b(6, '\0');
    const int values[] = {year - 1900, month, day, h, m, s};
    for (int i = 0; i < 6; ++i)
        b[i] = char(values[i]);
    return b;
}

QByteArray stamp(const QDateTime &time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    return stamp(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

namespace {

void putText(QByteArray &bytes, int pos, const QByteArray &text, int width)
{
    bytes.replace(pos, std::min<int>(int(text.size()), width), text.left(width));
}

} // namespace

QByteArray indexHead(const Head &head)
{
    QByteArray bytes(2048, '\0');
    putText(bytes, 0, "BMC G/E/P INDEX", 15);
    putText(bytes, 48, head.serial, 16);
    putText(bytes, 72, head.model2, 16);
    putLong(bytes, 212, head.ringFileSize);
    putLong(bytes, 216, head.ringFileCount);
    putText(bytes, 256, head.model, 16);
    putText(bytes, 837, head.firmware, 20);
    return bytes;
}

QByteArray nightSlot(const Slot &slot)
{
    QByteArray bytes(2048, '\0');
    putWord(bytes, 0, slot.marker);
    bytes[8] = char(slot.date.year() - 1900);
    bytes[9] = char(slot.date.month());
    bytes[10] = char(slot.date.day());
    const quint32 longs[] = {slot.ringStart, slot.ringEnd, slot.ringLength, slot.eventStart, slot.eventEnd, slot.eventCount};
    for (int i = 0; i < 6; ++i)
        putLong(bytes, 16 + 4 * i, longs[i]);
    if (slot.summary) {
        putText(bytes, 128, "IT", 2);
        putLong(bytes, 148, slot.summaryDuration);
        putWord(bytes, 168, slot.summaryPressureLow);
        putWord(bytes, 170, slot.summaryPressureHigh);
        putWord(bytes, 176, slot.summaryPressure);
    }
    putText(bytes, 640, slot.settings, 256);
    return bytes;
}

QByteArray indexFile(const Head &head, const QList<Slot> &nightSlots)
{
    QByteArray bytes = indexHead(head);
    for (const Slot &slot : nightSlots)
        bytes += nightSlot(slot);
    return bytes;
}

QByteArray packet(const Packet &p)
{
    QByteArray bytes(2048, '\0');
    putWord(bytes, 0, 0xAAAD);
    bytes.replace(4, 6, stamp(p.time));
    putWord(bytes, 10, p.pressure);
    bytes[138] = char(p.spo2);
    bytes[140] = char(p.pulse);
    for (int k = 0; k < 100; ++k) {
        putWord(bytes, 586 + 2 * k, quint16(p.secondBase + k));
        putWord(bytes, 1390 + 2 * k, quint16(p.flowBase + k));
    }
    for (int k = 0; k < 50; ++k)
        putWord(bytes, 896 + 2 * k, quint16(p.maskBase + k));
    putWord(bytes, 0x52A, p.leak52A);
    putWord(bytes, 1324, p.tidalVolume);
    putWord(bytes, 1326, p.minuteVent);
    putWord(bytes, 1328, p.respRate);
    putWord(bytes, 0x568, p.leak568);
    putWord(bytes, 1900, p.epap);
    putWord(bytes, 1902, p.ipap);
    return bytes;
}

QByteArray eventRecord(int code, const QByteArray &stampBytes, quint16 ms, quint16 first, quint16 second)
{
    QByteArray r(32, '\0');
    putWord(r, 0, 0xAAAE);
    r[16] = char(code);
    r.replace(20, 6, stampBytes);
    putWord(r, 26, ms);
    putWord(r, 28, first);
    putWord(r, 30, second);
    return r;
}

QByteArray settingsBlock(quint8 mode, const Words &words, const Bytes &bytes)
{
    QByteArray block(256, '\0');
    block[0] = 'T';
    block[1] = 'S';
    block[8] = char(mode);
    for (const auto &[pos, value] : words)
        putWord(block, pos, value);
    for (const auto &[pos, value] : bytes)
        block[pos] = char(value);
    return block;
}

QByteArray activeModeBlock(quint8 mode)
{
    QByteArray block(256, '\0');
    block[0] = 'S';
    block[1] = 'S';
    block[28] = char(mode);
    return block;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool writeRing(const QString &base, quint64 position, int ringFileCount, const QByteArray &bytes)
{
    const quint64 capacity = quint64(ringFileCount) * kRingFileSize;
    position %= capacity;
    QFile file(QStringLiteral("%1.%2").arg(base).arg(position >> 26, 3, 10, QLatin1Char('0')));
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // Sparse: only the packets written take space.
    if (file.size() < kRingFileSize && !file.resize(kRingFileSize))
        return false;
    return file.seek(qint64(position & 0x3FFFFFF)) && file.write(bytes) == bytes.size();
}

bool writeCard(const QString &folder, const Card &card)
{
    const QString base = folder + QLatin1Char('/') + card.base;
    const int count = int(card.head.ringFileCount);
    const quint64 capacity = quint64(count) * kRingFileSize;
    QList<Slot> nightSlots;
    QByteArray events;
    quint64 cursor = 0;
    for (const Night &night : card.nights) {
        if (night.position >= 0)
            cursor = quint64(night.position);
        Slot slot;
        slot.date = night.date;
        slot.ringStart = quint32(cursor % capacity);
        qint64 clock = 0;
        for (int i = 0; i < night.seconds; ++i) {
            clock += night.gaps.value(i);
            Packet p = night.sample;
            p.time = night.start().addSecs(clock++);
            if (night.vary)
                night.vary(i, p);
            if (!writeRing(base, cursor, count, packet(p)))
                return false;
            cursor += 2048;
        }
        slot.ringEnd = quint32(cursor % capacity);
        slot.ringLength = quint32(night.seconds * 2048);
        QList<Event> sorted = night.events;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Event &a, const Event &b) { return a.offsetSeconds < b.offsetSeconds; });
        slot.eventStart = quint32(events.size());
        for (const Event &e : sorted)
            events += eventRecord(e.code, stamp(night.start().addSecs(e.offsetSeconds)), 0, e.first, e.second);
        slot.eventEnd = quint32(events.size());
        slot.eventCount = quint32(sorted.size());
        slot.summary = night.summary;
        slot.summaryDuration = night.summaryDuration;
        slot.summaryPressureLow = night.summaryPressureLow;
        slot.summaryPressureHigh = night.summaryPressureHigh;
        slot.summaryPressure = night.summaryPressure;
        slot.settings = night.settings;
        nightSlots.append(slot);
    }
    // Every ring file exists, as on the device.
    for (int n = 0; n < count; ++n) {
        if (!writeRing(base, quint64(n) * kRingFileSize, count, QByteArray()))
            return false;
    }
    return writeFile(base + QStringLiteral(".idx"), indexFile(card.head, nightSlots))
        && writeFile(base + QStringLiteral(".evt"), events)
        && (card.log.isEmpty() || writeFile(base + QStringLiteral(".log"), card.log))
        && (card.set.isEmpty() || writeFile(base + QStringLiteral(".set"), card.set));
}

QList<Night> nights(const QList<bmccard::Run> &runs)
{
    QList<Night> out;
    QList<QMap<int, bmccard::Run>> byRun; // of each night, by its runs' first packets
    QDateTime next;                       // the time of the night's next packet, on the device's clock
    for (const bmccard::Run &run : runs) {
        const QDateTime device(run.start.date(), run.start.time(), Qt::UTC);
        const QDate day = bmccard::dayOf(device);
        if (out.isEmpty() || out.last().date != day) {
            Night night;
            night.date = day;
            night.startTime = device.time();
            night.afterMidnight = device.date() != day;
            night.events = {Event{3, 60, 15000, 0}};
            out.append(night);
            byRun.append(QMap<int, bmccard::Run>());
            next = device;
        }
        Night &night = out.last();
        if (device != next)
            night.gaps.insert(night.seconds, int(next.secsTo(device)));
        byRun.last().insert(night.seconds, run);
        night.seconds += run.seconds;
        next = device.addSecs(run.seconds);
    }
    for (int n = 0; n < out.size(); ++n) {
        out[n].vary = [runs = byRun.at(n), flowBase = out.at(n).sample.flowBase](int i, Packet &p) {
            const bmccard::Run &run = (--runs.upperBound(i)).value();
            p.leak52A = p.leak568 = quint16(run.leak);
            p.flowBase = qint16(flowBase + run.flow);
        };
    }
    return out;
}

} // namespace g3xcard
