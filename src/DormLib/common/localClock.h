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
// which knows the device's recordings, keeps them apart: the old offset runs on past noon, over as
// many nights as that takes, until the first recording after a gap at least as long as the change,
// for only such a gap can take the hour back (a time that no recording it knows reaches to within
// the change reads as after one). Run on, a recording that starts in the device's hour
// before noon (half an hour in Lord Howe) would start past the zone's noon, on its next day: where
// one would, and a recording of the night before, once the zone's new clock has begun, follows
// such a gap, the night before changes to the new offset at the last of these instead, its times
// from there read on the zone's new clock, and lie on the zone's day before.
// In Europe/Berlin, with a night 29 March 2025 23:00 to 30 March 06:00, a nap 11:20 to 11:50 and
// a recording from 12:10: 05:00 is 04:00 UTC, as on any change night; the nap, after an hour's
// gap, starts the new offset, 09:20 UTC (11:20 in Berlin, before its noon: the night of 29 March);
// 12:10 begins the next night at 10:10 UTC. Had the nap followed a recording 10:15 to 11:15 by 5
// minutes, that recording, after the night's gap, would start the new offset, 08:15 UTC. Had the
// night run on to 12:00 with no hour's gap, 12:10 would read at UTC+1, 11:10 UTC, and so would each
// time until the first recording after an hour's gap: of a device in use around the clock with
// shorter breaks until 1 April, each time, 11:05 on 31 March too, which is 10:05 UTC, 12:05 in
// Berlin, on the zone's day of 31 March.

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

// A device's clock read in a zone with its recordings known: localClockMs, but from the day the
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
    // than localClockMs reads them whatever the recordings of other days: the days around a change
    // forward of the zone's offset. A loader that looks at its recordings only there looks too at
    // those that runsOnTo names.
    static bool nearForwardChange(const QTimeZone &zone, const QDate &day);
    // Whether a recording that starts at deviceMs (deviceClockMs) must be added for the clock to
    // read right, after the recordings added so far: the last of them before deviceMs reads at
    // the old offset of a change forward running on, which only a recording after a gap as long
    // as the change, once added, ends. Ask with the recordings before deviceMs added, in time
    // order, past the days near the change.
    bool runsOnTo(qint64 deviceMs) const;

private:
    // A change forward on the device's clock: the noon that begins the first night at the new
    // offset (-1 when none), the old and new offsets (ms), and the change's time at the old one.
    struct Change
    {
        qint64 noon = -1;
        qint64 from = 0;
        qint64 to = 0;
        qint64 at = 0;
    };
    // The change forward that the night beginning at the device's noon noonMs begins at.
    Change changeAt(qint64 noonMs) const;
    // The zone's last change at or before the device's noon noonMs, when it was forward.
    Change changeBefore(qint64 noonMs) const;
    // Where the night before the change c changes to its new offset; -1 when it does not.
    qint64 switchBefore(const Change &c) const;
    // Whether deviceMs reads at the old offset of a change forward running on, c that change.
    bool runsOn(qint64 deviceMs, Change &c) const;
    // The first recording starting in [from, to) after a gap of stepMs; -1 when none does.
    qint64 firstAfterGap(qint64 from, qint64 to, qint64 stepMs) const;
    bool withinRecording(qint64 deviceMs) const;

    QTimeZone m_zone;
    QMap<qint64, qint64> m_recordings; // start -> end, device's clock
};
