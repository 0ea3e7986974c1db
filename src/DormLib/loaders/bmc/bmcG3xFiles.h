#pragma once

#include <QByteArray>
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

// Six stamp bytes at pos (year - 1900, month, day, hour, minute, second) as local time;
// null when the date or the time is not valid or the bytes run past the end.
QDateTime readStamp(const QByteArray &bytes, qint64 pos);
// Latin-1 text of the index head, cut at the first 0x00 or 0xFF byte and trimmed; empty when
// pos lies outside the bytes, cut at their end when the field runs past it.
QString readText(const QByteArray &bytes, qint64 pos, int width);
// The event record at pos; nothing when its marker, code (1 to 66) or stamp is bad.
std::optional<EventRecord> readEventRecord(const QByteArray &bytes, qint64 pos);
// The firmware version found in the first 64 KiB of a log text; empty when there is none.
QString firmwareFromLog(const QByteArray &log);

} // namespace bmcg3x
