#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// Readers for the fields of Luna G3X card files (index, waveform ring, events, log).
namespace bmcg3x {

// One 32-byte record of the .evt file.
struct EventRecord
{
    int code = 0;
    QDateTime time;
    quint16 first = 0, second = 0;
};

// The fields of one 2048-byte night slot of the index file, as stored.
struct NightSlot
{
    QDate date;
    quint32 ringStart = 0, ringEnd = 0, ringLength = 0;
    quint32 eventStart = 0, eventEnd = 0, eventCount = 0;
    // Duration of the summary block as far as the presence of a night is concerned: read when
    // the slot holds its first 152 bytes; the summary fields below need the first 340.
    quint32 presenceDuration = 0;
    quint32 summaryDuration = 0;
    quint32 summaryPressureLow = 0, summaryPressureHigh = 0, summaryPressure = 0;
    quint32 settingsPressureLow = 0, settingsPressureHigh = 0;
    QByteArray settingsBlock;
};

// Slot k (from 1) of the index bytes; nothing when the index does not hold its first 52 bytes
// or its marker or date is bad. Pressure words holding 0xFFFF read as 0.
std::optional<NightSlot> readNightSlot(const QByteArray &index, int k);

// Where a ring position lies: bits 26 and up pick the waveform file (modulo the ring's file
// count; a count below 2 counts as 1), bits 0 to 25 the offset in it.
struct RingPlace
{
    QString path;
    qint64 offset = 0;
};
RingPlace ringPlace(const QString &basePath, quint64 position, int ringFileCount);

// A 16-bit pressure word (hundredths of cmH2O); 0xFFFF means "not set" and reads as 0.
quint16 pressureWordAt(const QByteArray &bytes, qint64 pos);

// Six stamp bytes at pos (year - 1900, month, day, hour, minute, second): the device's clock,
// its fields held as UTC; null when the date or the time is not valid or the bytes run past the
// end.
QDateTime readStamp(const QByteArray &bytes, qint64 pos);
// Latin-1 text of the index head, cut at the first 0x00 or 0xFF byte and trimmed; empty when
// pos lies outside the bytes, cut at their end when the field runs past it.
QString readText(const QByteArray &bytes, qint64 pos, int width);
// The event record at pos; nothing when its marker, code (1 to 66) or stamp is bad.
std::optional<EventRecord> readEventRecord(const QByteArray &bytes, qint64 pos);
// The firmware version found in the first 64 KiB of a log text; empty when there is none.
QString firmwareFromLog(const QByteArray &log);

} // namespace bmcg3x
