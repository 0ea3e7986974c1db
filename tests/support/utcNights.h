#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class QTimeZone;

// The nights the clocks change, as a device that keeps no zone records them: what a run in a zone
// stores of a card against what a run in UTC stores of it, where the time line is the device's
// clock. For any loader that reads the device's wall-clock times.
namespace utcnights {

// A stored session: where it starts (ms since the epoch), how long it lasts, and each of its
// event lists (channel, count, and where it begins and ends after the session's start).
struct Stored
{
    qint64 start = 0;
    qint64 length = 0;
    QString lists;
};

// The stored sessions in time order.
QList<Stored> stored();

// How a zone's sessions differ from the UTC run's (empty when they do not): each lasts as long,
// its lists as far after its start, and starts where the UTC run's did less the zone's offset at
// the noon that began its night (on the spring day as a DeviceClock that knows the UTC run's
// sessions places it); none overlaps the one after it.
QString difference(const QList<Stored> &inZone, const QList<Stored> &inUtc, const QTimeZone &zone);

// How many of the UTC run's sessions span a change of the zone's offset, on the device's clock.
int acrossChanges(const QList<Stored> &inUtc, const QTimeZone &zone);

} // namespace utcnights
