#include "DormLib/common/localClock.h"

#include <QTimeZone>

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
