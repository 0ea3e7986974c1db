#pragma once

#include "support/bmc/bmcCard.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <utility>

// Builds Luna G3X cards: an index of night slots, a ring of sparse 64 MiB waveform files, an
// event file, a log and a settings file sharing one base name.
namespace g3xcard {

const qint64 kRingFileSize = 67108864;

using bmccard::putLong;
using bmccard::putWord;
// Six stamp bytes: year - 1900, month, day, hour, minute, second.
QByteArray stamp(int year, int month, int day, int h, int m, int s);
QByteArray stamp(const QDateTime &time);

struct Head
{
    QByteArray serial = "G3X20240001";
    QByteArray model = "Luna G3 B30VT"; // first choice, at 256
    QByteArray model2; // second choice, at 72
    QByteArray firmware; // at 837
    quint32 ringFileSize = quint32(kRingFileSize);
    quint32 ringFileCount = 4;
};
QByteArray indexHead(const Head &head);

struct Slot
{
    quint16 marker = 0xAAAA;
    QDate date;
    quint32 ringStart = 0, ringEnd = 0, ringLength = 0;
    quint32 eventStart = 0, eventEnd = 0, eventCount = 0;
    bool summary = false; // the "IT" block
    quint32 summaryDuration = 0;
    quint16 summaryPressureLow = 0, summaryPressureHigh = 0, summaryPressure = 0;
    QByteArray settings; // 256-byte "TS" block at 640, or none
};
QByteArray nightSlot(const Slot &slot);
QByteArray indexFile(const Head &head, const QList<Slot> &nightSlots);

// One 2048-byte waveform packet; sample k of each waveform is its base + k.
struct Packet
{
    QDateTime time;
    quint16 pressure = 1000;
    quint8 spo2 = 95, pulse = 62;
    quint16 leak52A = 30, leak568 = 30;
    quint16 tidalVolume = 480, minuteVent = 75, respRate = 14;
    quint16 maskBase = 1000; // 50 samples at 896
    qint16 secondBase = 900; // 100 samples at 586
    qint16 flowBase = -50; // 100 samples at 1390
    quint16 epap = 0, ipap = 0; // at 1900 and 1902; epap 0: no pressure pair
};
QByteArray packet(const Packet &packet);

QByteArray eventRecord(int code, const QByteArray &stampBytes, quint16 ms, quint16 first, quint16 second);

using Words = QList<std::pair<int, quint16>>;
using Bytes = QList<std::pair<int, quint8>>;
// A 256-byte "TS" settings block of a mode, with words and bytes at their offsets.
QByteArray settingsBlock(quint8 mode, const Words &words, const Bytes &bytes = {});
// A 256-byte "SS" block naming the active mode.
QByteArray activeModeBlock(quint8 mode);

// Writes bytes into the ring file of position (count files of 64 MiB, made sparse when new).
bool writeRing(const QString &base, quint64 position, int ringFileCount, const QByteArray &bytes);
bool writeFile(const QString &path, const QByteArray &bytes);

struct Event
{
    int code = 3;
    int offsetSeconds = 0; // from the night's start
    quint16 first = 0, second = 0;
};

struct Night
{
    QDate date;
    QTime startTime = QTime(22, 0);
    bool afterMidnight = false; // started on the next day, filed under date as the device does
    int seconds = 0; // packets, one a second; 0: no waveform
    QMap<int, int> gaps; // packet index -> seconds the clock jumps before it
    qint64 position = -1; // ring position of the first packet; -1: after the previous night
    Packet sample; // every packet, with its own time
    std::function<void(int, Packet &)> vary; // may change packet i
    QList<Event> events;
    bool summary = false;
    quint32 summaryDuration = 0;
    quint16 summaryPressureLow = 0, summaryPressureHigh = 0, summaryPressure = 0;
    QByteArray settings;

    // On the device's clock, its fields held as UTC.
    QDateTime start() const { return QDateTime(afterMidnight ? date.addDays(1) : date, startTime, Qt::UTC); }
};

struct Card
{
    QString base = QStringLiteral("G3X0001");
    Head head;
    QByteArray log; // .log text, written when not empty
    QByteArray set; // .set bytes, written when not empty
    QList<Night> nights;
};

// Lays the nights' packets one after another through the ring (later nights overwrite older
// ones when it wraps), their events one after another in the .evt file, and one slot per night.
bool writeCard(const QString &folder, const Card &card);

// The nights of runs in time order: one a therapy day, its packets one a second through its runs
// with the clock's jumps between them, each with its run's leak and flow, and an obstructive apnea
// of 15 s a minute into its first run.
QList<Night> nights(const QList<bmccard::Run> &runs);

} // namespace g3xcard
