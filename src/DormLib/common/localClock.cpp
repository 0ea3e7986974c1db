#include "DormLib/common/localClock.h"

#include <QTimeZone>

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 kDayMs = 86400000;
constexpr qint64 kNoonMs = 12 * 3600000;

int offsetAt(const QTimeZone &zone, qint64 ms)
{
    return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
}

// A wall-clock time (ms, fields as UTC) with the offset the zone has at that wall-clock time. Only
// noons come here, which no change of offset touches; were one to, a repeated time reads as its
// first occurrence and a skipped one with the offset before the jump.
qint64 wallToInstant(qint64 wall, const QTimeZone &zone)
{
    const qint64 before = offsetAt(zone, wall - kDayMs) * qint64(1000);
    const qint64 after = offsetAt(zone, wall + kDayMs) * qint64(1000);
    const qint64 asBefore = wall - before;
    if (before == after || offsetAt(zone, asBefore) * qint64(1000) == before)
        return asBefore;
    const qint64 asAfter = wall - after;
    if (offsetAt(zone, asAfter) * qint64(1000) == after)
        return asAfter;
    return asBefore;
}

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

qint64 deviceClockMs(const QDate &date, const QTime &time)
{
    if (!date.isValid() || !time.isValid())
        return -1;
    return QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
}

qint64 localClockMs(qint64 deviceMs, const QTimeZone &zone)
{
    if (!zone.isValid())
        return deviceMs;
    // The noon at or before the device time, on the device's clock.
    const qint64 noon = floorDiv(deviceMs - kNoonMs, kDayMs) * kDayMs + kNoonMs;
    return wallToInstant(noon, zone) + (deviceMs - noon);
}

qint64 localClockMs(const QDate &date, const QTime &time, const QTimeZone &zone)
{
    if (!date.isValid() || !time.isValid())
        return -1;
    return localClockMs(deviceClockMs(date, time), zone);
}

QDateTime localClockDateTime(const QDate &date, const QTime &time, const QTimeZone &zone)
{
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(localClockMs(date, time, zone), zone.isValid() ? zone : QTimeZone::utc());
}

namespace {

// The device's noon at or before deviceMs.
qint64 noonAtOrBefore(qint64 deviceMs)
{
    return floorDiv(deviceMs - kNoonMs, kDayMs) * kDayMs + kNoonMs;
}

// The offset (ms) a night beginning at the device's noon reads at.
qint64 nightOffset(qint64 noon, const QTimeZone &zone)
{
    return noon - wallToInstant(noon, zone);
}

// The device time localClockMs reads at an instant: the zone's wall clock, moved to the offset
// of the night it falls in.
qint64 localClockInverse(qint64 instant, const QTimeZone &zone)
{
    const qint64 wall = instant + offsetAt(zone, instant) * qint64(1000);
    for (const qint64 day : {qint64(0), -kDayMs, kDayMs}) {
        const qint64 noon = noonAtOrBefore(wall) + day;
        const qint64 candidate = instant + nightOffset(noon, zone);
        if (noonAtOrBefore(candidate) == noon)
            return candidate;
    }
    return wall;
}

} // namespace

void DeviceClock::addRecording(qint64 start, qint64 end)
{
    if (start < 0)
        return;
    qint64 &held = m_recordings[start];
    held = std::max(held, std::max(start, end));
}

DeviceClock::Change DeviceClock::changeAt(qint64 noon) const
{
    Change c;
    const qint64 from = nightOffset(noon - kDayMs, m_zone);
    const qint64 to = nightOffset(noon, m_zone);
    if (to <= from)
        return c;
    const QDateTime noonBefore = QDateTime::fromMSecsSinceEpoch(noon - kDayMs - from, QTimeZone::utc());
    const QTimeZone::OffsetData change = m_zone.nextTransition(noonBefore);
    if (!change.atUtc.isValid())
        return c;
    c.noon = noon;
    c.from = from;
    c.to = to;
    c.at = change.atUtc.toMSecsSinceEpoch() + from;
    return c;
}

DeviceClock::Change DeviceClock::changeBefore(qint64 noon) const
{
    // The zone's last change at or before that noon, if it began a night at a greater offset.
    const QDateTime after = QDateTime::fromMSecsSinceEpoch(wallToInstant(noon, m_zone) + 1, QTimeZone::utc());
    const QTimeZone::OffsetData last = m_zone.previousTransition(after);
    if (!last.atUtc.isValid())
        return Change();
    const qint64 at = last.atUtc.toMSecsSinceEpoch();
    return changeAt(noonAtOrBefore(at + offsetAt(m_zone, at - 1) * qint64(1000)) + kDayMs);
}

qint64 DeviceClock::firstAfterGap(qint64 from, qint64 to, qint64 stepMs) const
{
    // Recordings run for hours, not days: those from two days back decide what covers from.
    qint64 covered = std::numeric_limits<qint64>::min();
    for (auto it = m_recordings.lowerBound(from - 2 * kDayMs); it != m_recordings.cend() && it.key() < to; ++it) {
        if (it.key() >= from && covered <= it.key() - stepMs)
            return it.key();
        covered = std::max(covered, it.value());
    }
    return -1;
}

qint64 DeviceClock::switchBefore(const Change &c) const
{
    const qint64 step = c.to - c.from;
    // The last recording of the night's morning that follows a gap of step, once the zone's new
    // clock has begun: from there on the device's times read on that clock.
    qint64 covered = std::numeric_limits<qint64>::min();
    qint64 found = -1;
    for (auto it = m_recordings.lowerBound(c.at - 2 * kDayMs); it != m_recordings.cend() && it.key() < c.noon; ++it) {
        if (it.key() >= c.at + step && covered <= it.key() - step)
            found = it.key();
        covered = std::max(covered, it.value());
    }
    if (found < 0)
        return -1;
    // It changes only for a recording that the old offset, running on from there, would start
    // past the zone's noon: one in the hour before the device's noon, before a gap takes the hour back.
    const qint64 back = firstAfterGap(c.noon, std::numeric_limits<qint64>::max(), step);
    for (auto it = m_recordings.find(found); it != m_recordings.cend() && (back < 0 || it.key() < back); ++it) {
        if (it.key() >= noonAtOrBefore(it.key()) + kDayMs - step)
            return found;
    }
    return -1;
}

bool DeviceClock::runsOn(qint64 deviceMs, Change &c) const
{
    c = changeBefore(noonAtOrBefore(deviceMs));
    if (c.noon < 0 || deviceMs < c.noon || switchBefore(c) >= 0 || firstAfterGap(c.noon, deviceMs + 1, c.to - c.from) >= 0)
        return false;
    // Past the recordings it knows by the change or more, as after a gap: a loader that knows
    // only those near the change reads the rest as localClockMs does.
    qint64 covered = std::numeric_limits<qint64>::min();
    for (auto it = m_recordings.lowerBound(deviceMs - 2 * kDayMs); it != m_recordings.cend() && it.key() <= deviceMs;
         ++it)
        covered = std::max(covered, it.value());
    return covered > deviceMs - (c.to - c.from);
}

qint64 DeviceClock::ms(qint64 deviceMs) const
{
    const qint64 plain = localClockMs(deviceMs, m_zone);
    if (!m_zone.isValid() || m_recordings.isEmpty())
        return plain;
    const qint64 noon = noonAtOrBefore(deviceMs);
    const Change ahead = changeAt(noon + kDayMs);
    if (ahead.noon >= 0) {
        // The night before the clocks go forward.
        const qint64 from = switchBefore(ahead);
        return from >= 0 && deviceMs >= from ? deviceMs - ahead.to : plain;
    }
    Change c;
    return runsOn(deviceMs, c) ? deviceMs - c.from : plain;
}

qint64 DeviceClock::ms(const QDate &date, const QTime &time) const
{
    if (!date.isValid() || !time.isValid())
        return -1;
    return ms(deviceClockMs(date, time));
}

qint64 DeviceClock::deviceMs(qint64 instant) const
{
    if (!m_zone.isValid())
        return instant;
    // A device time lies an offset of its night, or of the night either side, after its instant;
    // or, where the old offset runs on, the offset before the zone's last change.
    const QTimeZone::OffsetData last =
        m_zone.previousTransition(QDateTime::fromMSecsSinceEpoch(instant + 1, QTimeZone::utc()));
    const qint64 offsets[] = {offsetAt(m_zone, instant - kDayMs), offsetAt(m_zone, instant),
                              offsetAt(m_zone, instant + kDayMs),
                              last.atUtc.isValid() ? offsetAt(m_zone, last.atUtc.toMSecsSinceEpoch() - 1)
                                                   : offsetAt(m_zone, instant)};
    qint64 found = -1;
    for (const qint64 offset : offsets) {
        const qint64 candidate = instant + offset * qint64(1000);
        if (candidate == found || ms(candidate) != instant)
            continue;
        if (found < 0)
            found = candidate;
        else if (!withinRecording(found) && (withinRecording(candidate) || candidate < found))
            found = candidate;
    }
    return found >= 0 ? found : localClockInverse(instant, m_zone);
}

bool DeviceClock::withinRecording(qint64 deviceMs) const
{
    for (auto it = m_recordings.lowerBound(deviceMs - 2 * kDayMs); it != m_recordings.cend() && it.key() <= deviceMs;
         ++it) {
        if (deviceMs < it.value())
            return true;
    }
    return false;
}

bool DeviceClock::runsOnTo(qint64 deviceMs) const
{
    // Only a recording the clock knows can end the old offset's run: the one after the gap too.
    const auto next = m_recordings.lowerBound(deviceMs);
    Change c;
    return m_zone.isValid() && next != m_recordings.cbegin() && runsOn(std::prev(next).key(), c);
}

bool DeviceClock::nearForwardChange(const QTimeZone &zone, const QDate &day)
{
    if (!zone.isValid() || !day.isValid())
        return false;
    // The nights from two days before to the day after: recordings two days back can decide what
    // covers a change.
    const qint64 noon = deviceClockMs(day, QTime(12, 0));
    qint64 last = nightOffset(noon - 3 * kDayMs, zone);
    for (int d = -2; d <= 2; ++d) {
        const qint64 offset = nightOffset(noon + d * kDayMs, zone);
        if (offset > last)
            return true;
        last = offset;
    }
    return false;
}
