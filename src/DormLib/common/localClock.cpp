#include "DormLib/common/localClock.h"

#include <QTimeZone>

namespace {

constexpr qint64 kDayMs = 86400000;

int offsetAt(const QTimeZone &zone, qint64 ms)
{
    return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
}

} // namespace

qint64 localClockMs(const QDate &date, const QTime &time, const QTimeZone &zone)
{
    if (!date.isValid() || !time.isValid())
        return -1;
    const qint64 wall = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
    if (!zone.isValid())
        return wall;
    // The offsets a day either side; a change lies between them when they differ.
    const qint64 before = offsetAt(zone, wall - kDayMs) * qint64(1000);
    const qint64 after = offsetAt(zone, wall + kDayMs) * qint64(1000);
    const qint64 asBefore = wall - before;
    if (before == after || offsetAt(zone, asBefore) * qint64(1000) == before)
        return asBefore; // no change, or a repeated hour: its first occurrence
    const qint64 asAfter = wall - after;
    if (offsetAt(zone, asAfter) * qint64(1000) == after)
        return asAfter;
    return asBefore; // a skipped hour, read with the offset before it
}

QDateTime localClockDateTime(const QDate &date, const QTime &time, const QTimeZone &zone)
{
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(localClockMs(date, time, zone), zone.isValid() ? zone : QTimeZone::utc());
}
