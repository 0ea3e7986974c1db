#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

namespace storedfigures {
struct Figures;
}

// The nights the clocks change, as a device with one clock and no zone records them: on each a
// recording across the change and one after it, minutes apart on the device's clock. A loader's
// test writes them in its device's files, imports them in each zone and compares what it stored:
//
//     const QString off = changenights::offDeviceClock(zoneruns::clean(make, files, zone), zone);
//     QVERIFY2(off.isEmpty(), qPrintable(off));
namespace changenights {

struct Recording
{
    QDateTime start; // the device's clock, its fields as UTC
    int minutes = 0;
};

// Where a device time (its fields as UTC) lies when read in zone: after the noon that began its
// night on the device's clock, at that noon's offset. Worked out here, apart from the code tested.
qint64 placed(const QDateTime &deviceTime, const QByteArray &zone);

// In time order: Europe forward (2025-03-30 02:00) and back (2025-10-26 03:00), Lord Howe forward
// by half an hour (2025-10-05 02:00).
QList<Recording> recordings();

// A test's data table of the zones to read them in, its column "zone" (QByteArray): those of the
// changes, one of the United States (none on these nights) and UTC.
void addZoneRows();

// How the sessions stored differ from the recordings read in zone: each lies as long as the
// device counted, none overlapping another, and starts at the device's time less the zone's offset
// at the noon that began its night. Empty when they do not.
QString offDeviceClock(const storedfigures::Figures &stored, const QByteArray &zone);

// The day the clocks go forward, around the device's noon, where the night before and the new
// night meet: cases of recordings for a loader's test to write on a card and import in each zone
// against a run in UTC. A test's data table: the columns "zone" (QByteArray) and "recordings"
// (QList<Recording>), a row for each case and zone, the autumn day in Berlin as a control:
//
//     const QString off = changenights::offUtcRun(zoneruns::clean(make, card, zone),
//                                                 zoneruns::clean(make, card, "UTC"));
void addSpringNoonRows();

// A device in use around the clock across the day the clocks go forward, in the same columns:
// recordings of 3 h 50 min every 4 hours from 20:00 the evening before to the next day's noon, and
// of 55 minutes every hour at :05 from 10:05 that day to 13:05 the next; in Berlin, New York and
// Sydney (everyHour false: the first alone); and in Berlin (unless fiveDays is false) the first
// for five days, then after a gap a nap before noon, which the zone's clock reads again. Every recording is stored once, none over another,
// each on its day as in a UTC run.
void addAroundTheClockRows(bool everyHour = true, bool fiveDays = true);

// A card stored in Berlin, then one of the same device with more recordings of the spring day: a
// test's data table, the columns "earlier" and "later" (QList<Recording>) and "added" (int: the
// sessions the later card adds, -1 when one recording of it is skipped as it reads as the id of
// another one held). 11:10 held and 12:10 added; 13:10 held, read alone at the new offset,
// then a night with no hour's gap after the change, 12:10, which reads as that id at the old
// offset, and 13:10.
void addHeldIdRows();

// How the sessions stored in a zone differ from those of a run in UTC (empty when they do not):
// as many, each as long as the UTC run's in time order, none overlapping another, and every day
// the same sessions, hours and indices.
QString offUtcRun(const storedfigures::Figures &inZone, const storedfigures::Figures &inUtc);

} // namespace changenights

Q_DECLARE_METATYPE(QList<changenights::Recording>)
