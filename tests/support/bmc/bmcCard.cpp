#include "support/bmc/bmcCard.h"

#include <QDir>
#include <QFile>

namespace bmccard {

void putWord(QByteArray &bytes, int pos, quint16 value)
{
    bytes[pos] = char(value & 0xFF);
    bytes[pos + 1] = char(value >> 8);
}

void putLong(QByteArray &bytes, int pos, quint32 value)
{
    putWord(bytes, pos, quint16(value & 0xFFFF));
    putWord(bytes, pos + 2, quint16(value >> 16));
}

namespace {

void putText(QByteArray &bytes, int pos, const QByteArray &text)
{
    for (int i = 0; i < text.size() && i < 32; ++i)
        bytes[pos + i] = text.at(i);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

quint16 packedDate(const QDate &date)
{
    return quint16(((date.year() - 2000) << 9) | (date.month() << 5) | date.day());
}

QByteArray usrRecord(const Day &day)
{
    QByteArray bytes(69, '\0');
    bytes[0] = char(0xE1);
    putWord(bytes, 7, packedDate(day.date));
    putWord(bytes, 15, quint16(day.usageMinutes));
    // One summary pair, then the terminator.
    bytes.append(char(1)).append(QByteArray(4, '\x05'));
    bytes.append(char(0xFF)).append(QByteArray(4, '\0'));
    // A block of 16-bit items before the events.
    bytes.append(char(133)).append(char(2)).append(char(0)).append(QByteArray(2, '\0')).append(QByteArray(4, '\x07'));
    QMap<int, QList<Event>> byType;
    for (const Event &event : day.events)
        byType[event.type].append(event);
    for (auto it = byType.cbegin(); it != byType.cend(); ++it) {
        bytes.append(char(it.key())).append(char(it.value().size() & 0xFF)).append(char(it.value().size() >> 8));
        bytes.append(QByteArray(2, '\0'));
        for (const Event &event : it.value())
            bytes.append(char(event.hours)).append(char(event.minute)).append(char(event.seconds));
    }
    return bytes;
}

QByteArray usrFile(const QByteArray &serial, const QByteArray &model, const QDate &headerDate,
                   const QList<Event> &headerEvents, const QList<Day> &days, const QByteArray &extra)
{
    QByteArray bytes(1057600, '\0');
    putText(bytes, 45, serial);
    putText(bytes, 8854, model);
    putWord(bytes, 1073, packedDate(headerDate));
    int pos = 1089;
    // A type-2 item and a skipped item before the events.
    bytes[pos++] = char(2);
    pos += 3;
    bytes[pos++] = char(20);
    bytes[pos++] = char(2);
    pos += 2;
    for (const Event &event : headerEvents) {
        bytes[pos++] = char(event.type);
        bytes[pos++] = char(3);
        bytes[pos++] = char(event.hours);
        bytes[pos++] = char(event.minute);
        bytes[pos++] = char(event.seconds);
    }
    bytes[pos] = char(0xFF);
    for (const Day &day : days) {
        QByteArray record = usrRecord(day);
        putLong(record, 1, quint32(bytes.size() + record.size()));
        bytes.append(record);
    }
    bytes.append(extra);
    return bytes;
}

QByteArray idxPacket(const Packet &packet)
{
    QByteArray bytes(512, '\0');
    putWord(bytes, 0, 0xAAAA);
    bytes[4] = char(packet.date.year() - 2000);
    bytes[5] = char(packet.date.month());
    bytes[6] = char(packet.date.day());
    putWord(bytes, 13, packet.startBlock);
    putWord(bytes, 15, packet.fileNumber);
    bytes[19] = char(0xFF);
    for (auto it = packet.settings.cbegin(); it != packet.settings.cend(); ++it)
        bytes[it.key()] = char(it.value());
    return bytes;
}

QByteArray idxFile(const QList<Packet> &packets)
{
    QByteArray bytes(2048, '\0');
    for (const Packet &packet : packets)
        bytes.append(idxPacket(packet));
    return bytes;
}

QByteArray waveBlock(const Block &block)
{
    QByteArray bytes(256, '\0');
    putWord(bytes, 4, block.epap);
    putWord(bytes, 6, block.ipap);
    const int phase = block.time.time().second();
    for (int i = 0; i < 25; ++i) {
        putWord(bytes, 8 + 2 * i, quint16(block.pressureBase + i));
        putWord(bytes, 58 + 2 * i, quint16((i + block.cyclePhase) % 3));
        putWord(bytes, 108 + 2 * i, quint16(qint16(block.flowBase - 8 * i + phase)));
    }
    putWord(bytes, 196, quint16(block.leak));
    putWord(bytes, 198, quint16(block.tidalVolume));
    putWord(bytes, 202, quint16(block.minuteVent));
    putWord(bytes, 204, quint16(block.spo2));
    putWord(bytes, 206, quint16(block.pulse));
    putWord(bytes, 208, quint16(block.respRate));
    putWord(bytes, 210, quint16(block.ieIndex));
    const QDate date = block.time.date();
    const QTime time = block.time.time();
    putWord(bytes, 248, quint16(date.year()));
    bytes[250] = char(date.month());
    bytes[251] = char(date.day());
    bytes[252] = char(time.hour());
    bytes[253] = char(time.minute());
    bytes[254] = char(time.second());
    return bytes;
}

QByteArray waveRun(const QDateTime &start, int seconds, const Block &like)
{
    // The device's clock runs on through a change of offset.
    const QDateTime device(start.date(), start.time(), Qt::UTC);
    QByteArray bytes;
    bytes.reserve(seconds * 256);
    Block block = like;
    for (int i = 0; i < seconds; ++i) {
        block.time = device.addSecs(i);
        bytes.append(waveBlock(block));
    }
    return bytes;
}

bool writeCard(const QString &folder, const Card &card)
{
    if (!QDir().mkpath(folder))
        return false;
    const QString base = folder + QLatin1Char('/') + card.base;
    bool ok = writeFile(base + QStringLiteral(".USR"),
                        usrFile(card.serial, card.model, card.headerDate, card.headerEvents, card.days))
        && writeFile(base + QStringLiteral(".idx"), idxFile(card.packets));
    for (int n = 0; n < card.waveFiles.size(); ++n)
        ok = ok && writeFile(base + QStringLiteral(".%1").arg(n, 3, 10, QLatin1Char('0')), card.waveFiles.at(n));
    return ok;
}

namespace {

const QMap<int, quint8> kSettings = {{320, 8},  {321, 20},   {322, 15}, {324, 20}, {326, 3}, {327, 0x41}, {328, 0x05},
                                     {332, 30}, {333, 0x00}, {352, 1},  {354, 2},  {356, 4}, {357, 0x01}};

} // namespace

Card oneNight(const QDate &date, int usageMinutes)
{
    Card card;
    card.headerDate = date.addDays(1);
    Day day;
    day.date = date;
    day.usageMinutes = usageMinutes;
    // Hours after noon: 11 h 30 min is 23:30.
    day.events = {Event{131, 11, 30, 25}, Event{132, 11, 50, 14}};
    card.days = {day};
    Packet packet;
    packet.date = date;
    packet.settings = kSettings;
    card.packets = {packet};
    card.waveFiles = {waveRun(QDateTime(date, QTime(23, 0), Qt::UTC), usageMinutes * 60)};
    return card;
}

QDate dayOf(const QDateTime &time)
{
    return time.time() < QTime(12, 0) ? time.date().addDays(-1) : time.date();
}

Card nights(const QList<Run> &runs)
{
    // A waveform file holds 65536 blocks (16 MiB), the next file goes on.
    const int kFileBlocks = 65536;
    Card card;
    card.waveFiles = {QByteArray()};
    for (const Run &run : runs) {
        const QDateTime device(run.start.date(), run.start.time(), Qt::UTC);
        const QDate day = dayOf(device);
        if (card.days.isEmpty() || card.days.last().date != day) {
            if (card.waveFiles.last().size() / 256 == kFileBlocks)
                card.waveFiles.append(QByteArray());
            // Hours and minutes after noon to a minute into the run (which starts on the minute).
            const qint64 at = QDateTime(day, QTime(12, 0), Qt::UTC).secsTo(device) + 60;
            card.days.append(Day{day, 0, {Event{131, int(at / 3600), int(at % 3600 / 60), 20}}});
            card.packets.append(Packet{day, quint16(card.waveFiles.last().size() / 256),
                                       quint16(card.waveFiles.size() - 1), kSettings});
        }
        card.days.last().usageMinutes += run.seconds / 60;
        Block block;
        block.leak = run.leak;
        block.flowBase = qint16(block.flowBase + run.flow);
        for (int i = 0; i < run.seconds; ++i) {
            if (card.waveFiles.last().size() / 256 == kFileBlocks)
                card.waveFiles.append(QByteArray());
            block.time = device.addSecs(i);
            card.waveFiles.last().append(waveBlock(block));
        }
    }
    card.headerDate = card.days.isEmpty() ? QDate(2025, 1, 1) : card.days.last().date.addDays(1);
    return card;
}

} // namespace bmccard
