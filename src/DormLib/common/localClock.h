#pragma once

#include <QDateTime>
#include <QMap>
#include <QTimeZone>
#include <QtGlobal>

class QDate;
class QTime;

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

// The day the clocks go forward is the exception: the night before, at the old offset, would end
// an hour (half an hour in Lord Howe) after the next night, at the new one, begins, and the
// device's hour before noon would fall on the instants of its hour after noon. A DeviceClock,
// which knows the device's recordings, keeps them apart: the night before changes to the new
// offset at its first recording in that hour before noon (half an hour in Lord Howe) that follows
// a gap at least as long as the change, so a nap before noon reads as the device's time on the
// zone's new clock and lies on the zone's day before; when that night has no such recording, the
// old offset runs on past noon until the first recording after such a gap.
// In Europe/Berlin, with a night 29 March 2025 23:00 to 30 March 06:00, a nap 11:20 to 11:50 and
// a recording from 12:10: 05:00 is 04:00 UTC, as on any change night; the nap, after 11:00 and
// an hour's gap, starts the new offset, 09:20 UTC (11:20 in Berlin, before its noon: the night of
// 29 March); 12:10 begins the next night at 10:10 UTC. Had the night run on to 12:00 with no
// hour's gap, 12:10 would read at UTC+1, 11:10 UTC, and so would each time until the first
// recording after an hour's gap.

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

// A device's clock read in a zone with its recordings known: localClockMs, but on the day the
// clocks go forward the device times around noon are placed as above, so that no two of them
// share an instant. Add every recording before the first read; reads are safe from any thread.
class DeviceClock
{
public:
    explicit DeviceClock(const QTimeZone &zone = QTimeZone::systemTimeZone()) : m_zone(zone) {}

    // A recording [start, end) on the device's clock (deviceClockMs).
    void addRecording(qint64 start, qint64 end);
    bool isEmpty() const { return m_recordings.isEmpty(); }
    const QTimeZone &zone() const { return m_zone; }

    // Milliseconds since the epoch of a device time (deviceClockMs); -1 when it is invalid.
    qint64 ms(qint64 deviceMs) const;
    qint64 ms(const QDate &date, const QTime &time) const;
    // The device time (deviceClockMs) read at an instant, the inverse of ms: of two device times
    // that read alike (an hour the clock skipped, unrecorded), the one within a recording, else the
    // earlier.
    qint64 deviceMs(qint64 ms) const;

    // Whether the device's recordings on its day (its date on the device's clock) can read other
    // than localClockMs reads them, so that a loader need look at its recordings only there: the
    // days around a change forward of the zone's offset.
    static bool nearForwardChange(const QTimeZone &zone, const QDate &day);

private:
    // Of the night that began at the device's noon noonMs at offset fromMs, which the change to
    // the next night's offset moves forward by stepMs: its first recording at or after the change
    // that follows a gap of stepMs; -1 when it has none.
    qint64 switchInNight(qint64 noonMs, qint64 fromMs, qint64 stepMs) const;
    // The first recording starting in [from, to) after a gap of stepMs; -1 when none does.
    qint64 firstAfterGap(qint64 from, qint64 to, qint64 stepMs) const;
    bool withinRecording(qint64 deviceMs) const;

    QTimeZone m_zone;
    QMap<qint64, qint64> m_recordings; // start -> end, device's clock
};
