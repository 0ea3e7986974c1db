#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

// Builds classic BMC cards: the .USR day-record file, the .idx index and numbered waveform
// files sharing one base name.
namespace bmccard {

// Little-endian words at pos.
void putWord(QByteArray &bytes, int pos, quint16 value);
void putLong(QByteArray &bytes, int pos, quint32 value);

quint16 packedDate(const QDate &date);

// An event item: type 131 obstructive, 132 hypopnea, 135 clear airway (record items) or
// 7, 8, 9 (header-day items); hours after noon, minute, length in seconds.
struct Event
{
    int type = 131;
    int hours = 0;
    int minute = 0;
    int seconds = 10;
};

struct Day
{
    QDate date;
    int usageMinutes = 0;
    QList<Event> events;
};

// One session record; its end offset (bytes 1 to 4) is left for usrFile to fill.
QByteArray usrRecord(const Day &day);

// The whole .USR file: serial and model texts, header day, then the records of days (each
// with its true end offset) followed by extra bytes.
QByteArray usrFile(const QByteArray &serial, const QByteArray &model, const QDate &headerDate,
                   const QList<Event> &headerEvents, const QList<Day> &days, const QByteArray &extra = QByteArray());

// One 512-byte index packet; settings bytes by packet offset (320 to 357).
struct Packet
{
    QDate date;
    quint16 startBlock = 0;
    quint16 fileNumber = 0;
    QMap<int, quint8> settings;
};
QByteArray idxPacket(const Packet &packet);
QByteArray idxFile(const QList<Packet> &packets);

// One 256-byte waveform block at time t; the sample arrays hold ramps that depend on t.
struct Block
{
    QDateTime time;
    quint16 epap = 16;
    quint16 ipap = 20;
    qint16 leak = 50;
    qint16 tidalVolume = 450;
    qint16 minuteVent = 75;
    qint16 spo2 = 0;
    qint16 pulse = 0;
    qint16 respRate = 15;
    qint16 ieIndex = 33;
    qint16 flowBase = 100;
    // The first two sample arrays: a ramp from pressureBase, and a count of three from cyclePhase.
    quint16 pressureBase = 80;
    int cyclePhase = 0;
};
QByteArray waveBlock(const Block &block);
// seconds consecutive blocks from start (its fields, the device's clock), one a second: each the
// block like at its own time.
QByteArray waveRun(const QDateTime &start, int seconds, const Block &like = Block());

// A card: files written into folder under base name base.
struct Card
{
    QString base = QStringLiteral("P0001");
    QByteArray serial = "BMC12345678";
    QByteArray model = "RESmart GII Auto";
    QDate headerDate;
    QList<Event> headerEvents;
    QList<Day> days;
    QList<Packet> packets;
    QList<QByteArray> waveFiles;
};
bool writeCard(const QString &folder, const Card &card);

// One night: a day record of usage minutes with an obstructive apnea and a hypopnea, its
// index packet (CPAP 10 cmH2O) and its blocks from 23:00 for usage minutes in file 000.
Card oneNight(const QDate &date, int usageMinutes);

// A stretch of recording: blocks one a second from start (the device's clock) for seconds, each
// with leak and its flow samples raised by flow.
struct Run
{
    QDateTime start;
    int seconds = 0;
    qint16 leak = 50;
    qint16 flow = 0;
};
// The therapy day of a device time: the date of the noon at or before it.
QDate dayOf(const QDateTime &time);
// A card of runs in time order, each starting on the minute, their blocks one after another from
// file 000 on: each therapy day gets a day record of its runs' minutes with an obstructive apnea a
// minute into its first run, and an index packet (that of oneNight) at its first block.
Card nights(const QList<Run> &runs);

} // namespace bmccard
