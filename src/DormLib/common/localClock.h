#pragma once

#include <QDateTime>
#include <QtGlobal>

class QDate;
class QTime;
class QTimeZone;

// Devices keep wall-clock time without a zone. These place such a time on the time line with the
// offset the zone had at that wall-clock time, whatever the offset is when the program runs, so a
// file reads as the same instant on any day of the year.
//
// A local time a change of offset touches is read with the offset in force before the change: an
// hour that repeats (clocks going back) is read as its first occurrence, and a skipped hour (clocks
// going forward) with the offset before the jump. In Europe/Berlin 02:30 on 30 March 2025 is
// 01:30 UTC, as is 03:30; 02:30 on 26 October 2025 is 00:30 UTC, its first occurrence.

// Milliseconds since the epoch; -1 when the date or the time is invalid. An invalid zone reads as UTC.
qint64 localClockMs(const QDate &date, const QTime &time, const QTimeZone &zone);
// The same instant as a date-time in zone; invalid when the date or the time is.
QDateTime localClockDateTime(const QDate &date, const QTime &time, const QTimeZone &zone);

// How far a recording moves when a run at another UTC offset than the one that stored it reads it
// again, in seconds: none first, then an hour either way (summer time's hour).
constexpr qint64 kOffsetShifts[] = {0, -3600, 3600};
