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

qint64 DeviceClock::switchInNight(qint64 noonMs, qint64 fromMs, qint64 stepMs) const
{
    const QDateTime noonInstant = QDateTime::fromMSecsSinceEpoch(noonMs - fromMs, QTimeZone::utc());
    const QTimeZone::OffsetData change = m_zone.nextTransition(noonInstant);
    if (!change.atUtc.isValid())
        return -1;
    const qint64 changeOnDevice = change.atUtc.toMSecsSinceEpoch() + fromMs;
    // Only a recording that the old offset would put past the zone's noon moves: the rest of the
    // morning reads as on any change night.
    return firstAfterGap(std::max(changeOnDevice, noonMs + kDayMs - stepMs), noonMs + kDayMs, stepMs);
}

qint64 DeviceClock::ms(qint64 deviceMs) const
{
    const qint64 plain = localClockMs(deviceMs, m_zone);
    if (!m_zone.isValid() || m_recordings.isEmpty())
        return plain;
    const qint64 noon = noonAtOrBefore(deviceMs);
    const qint64 offset = nightOffset(noon, m_zone);
    const qint64 next = nightOffset(noon + kDayMs, m_zone);
    if (next > offset) {
        // The night before the clocks go forward.
        const qint64 from = switchInNight(noon, offset, next - offset);
        return from >= 0 && deviceMs >= from ? deviceMs - next : plain;
    }
    const qint64 before = nightOffset(noon - kDayMs, m_zone);
    if (offset > before && switchInNight(noon - kDayMs, before, offset - before) < 0) {
        // The night the clocks went forward, when the night before ran on at its offset.
        const qint64 from = firstAfterGap(noon, noon + kDayMs, offset - before);
        return from >= 0 && deviceMs >= from ? plain : deviceMs - before;
    }
    return plain;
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
    // A device time lies an offset of its night, or of the night either side, after its instant.
    qint64 found = -1;
    for (const qint64 day : {-kDayMs, qint64(0), kDayMs}) {
        const qint64 candidate = instant + offsetAt(m_zone, instant + day) * qint64(1000);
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
