#pragma once

#include <QDateTime>
#include <QtGlobal>

class QDate;
class QTime;
class QTimeZone;

// Devices keep wall-clock time without a zone, and their clock runs on through a change of
// offset. A device time belongs to the night that began at the noon at or before it on the
// device's clock; that noon is placed on the time line with the offset the zone has at it, and the
// time lies as far after it as the device's clock says. Within a night, order, lengths and gaps
// are the device's; the offset changes only from one night to the next, and a file reads as the
// same instant on any day of the year.
//
// On the two nights a year the offset changes, the times after the change stand an hour from the
// zone's wall clock (half an hour in Lord Howe): what a device whose clock was not set shows.
// In Europe/Berlin, the night of 29 March 2025 began at noon at UTC+1: 01:30 is 00:30 UTC,
// 03:30 is 02:30 UTC (04:30 in Berlin, which had moved on an hour at 02:00), and the next noon,
// which begins the next night, is 10:00 UTC. The night of 25 October 2025 began at UTC+2: 02:30
// is 00:30 UTC, 03:30 is 01:30 UTC (02:30 in Berlin, which had gone back an hour at 03:00), and
// the next noon is 11:00 UTC.

// Milliseconds since the epoch; -1 when the date or the time is invalid. An invalid zone reads as UTC.
qint64 localClockMs(const QDate &date, const QTime &time, const QTimeZone &zone);
// The same for a device time given as its fields read as UTC (deviceClockMs).
qint64 localClockMs(qint64 deviceMs, const QTimeZone &zone);
// The same instant as a date-time in zone; invalid when the date or the time is.
QDateTime localClockDateTime(const QDate &date, const QTime &time, const QTimeZone &zone);
// The device's clock as it reads, its fields taken as UTC: the lengths and gaps it counts. -1 when
// the date or the time is invalid.
qint64 deviceClockMs(const QDate &date, const QTime &time);

// How far a recording moves when a run at another UTC offset than the one that stored it reads it
// again, in seconds: none first, then an hour either way (summer time's hour).
constexpr qint64 kOffsetShifts[] = {0, -3600, 3600};
