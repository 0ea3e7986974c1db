#pragma once

#include "support/storedFigures.h"
#include "support/zoneRuns.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Checks of a device's recordings read in a time zone, for loaders whose device keeps a wall clock
// without a zone.
namespace zonechecks {

// The zones the nights the clocks change are read in: none, Europe's, Lord Howe's half hour and the
// United States'.
QList<QByteArray> changeNightZones();

// Where a time on the device's clock (its fields as UTC) lies in zone: less the zone's offset at
// the noon that began its night.
qint64 startIn(const QDateTime &deviceClock, const QByteArray &zone);

// A session as it should be stored.
struct Expected
{
    qint64 id = 0;
    qint64 start = 0;  // ms
    qint64 length = 0; // ms
};

// How the stored sessions (storedfigures rows) differ from those expected, given in time order:
// one missing, another start or length, one over the one before, one more; empty when none.
QString misplaced(const QStringList &sessions, const QList<Expected> &expected);

// A card stored in one zone, then, in another, written again as the device wrote on (write puts
// the later card at the path) and imported; then imported once more.
struct LaterCard
{
    bool ran = false;              // every step worked
    int stored = -1;               // what the import of the later card stored
    int storedAgain = -1;          // what the import once more stored
    QStringList againLog;          // what the import once more logged
    storedfigures::Figures before; // as the first run stored it
    storedfigures::Figures after;  // after the later card's import
};

LaterCard laterCard(const zoneruns::LoaderMaker &make, const QString &card,
                    const std::function<bool(const QString &)> &write, const QByteArray &storedIn,
                    const QByteArray &runIn);

} // namespace zonechecks
