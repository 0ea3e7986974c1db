#pragma once

#include "DormLib/import/deviceRebuild.h"

#include "support/storedFigures.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class LoaderImportFixture;
class MachineLoader;

namespace changenights {
struct Recording;
}

// A device's data stored by a run in one time zone and run again in another (a user who moved, a
// laptop on a trip), for any loader with a test card: a re-import adds nothing, a rebuild or an
// upgrade equals a clean import in the second zone with nothing kept.
//
//     const zoneruns::Outcome o = zoneruns::run([] { return std::make_unique<SefamLoader>(); }, card,
//                                                "Europe/Berlin", "America/New_York", zoneruns::Rebuild);
//     QVERIFY2(o.difference.isEmpty(), qPrintable(o.difference));
//
// The loader is registered for the runs (its version asked when the data folder opens): call
// deleteLoaders() in the test's cleanup.
//
// A loader of files (an oximeter's recordings, a sleep recorder's export) is given its files, which
// are imported as the window's file import does. It keeps no backup: a rebuild does not apply, and
// an upgrade purges what it stored, so the files are imported again after it.
namespace zoneruns {

enum Action { Reimport, Rebuild, Upgrade };

struct Outcome
{
    bool ran = false;        // every step worked (stored, reopened, imported, rebuilt)
    QString difference;      // what the result lacks or holds beyond what it should; empty when none
    QList<DeviceRebuild::KeptSession> kept;
    storedfigures::Figures before; // as the first run stored it
    storedfigures::Figures after;
};

using LoaderMaker = std::function<std::unique_ptr<MachineLoader>()>;

// What a run imports: a card, or a loader's files.
struct Data
{
    Data(const QString &card) : card(card) { }
    Data(const QStringList &files) : files(files) { }

    QString card;
    QStringList files;
};

// What lies between the first run and the action: nothing, or the profile backed up with its
// card data and restored in place of itself (the data folder on a new laptop) by a run in
// restoredIn, from the package as it is or from one without the notes of what each session was
// read from (an earlier build's), then, with importAfterRestore, the card imported once there.
// Restored without notes in another zone and not imported there, a re-import reads the sessions
// again on its clock: it is to give what a clean import in runIn gives.
struct Between
{
    QByteArray restoredIn; // empty: no restore
    bool withoutNotes = false;
    bool importAfterRestore = false;
    // After the re-import, a rebuild there: it is to leave what the re-import gave.
    bool rebuildAfter = false;
};

// A clean import of data in zone: the figures stored; empty sessions when nothing was stored.
storedfigures::Figures clean(const LoaderMaker &make, const Data &data, const QByteArray &zone);

// Stores data in storedIn, then runs action on it in runIn (a rebuild of every machine the first
// run stored, from its backup; refused for files). earlier, when given, makes what was stored what
// an earlier build stored, before the next run (false: it could not).
using Earlier = std::function<bool(LoaderImportFixture &)>;
Outcome run(const LoaderMaker &make, const Data &data, const QByteArray &storedIn, const QByteArray &runIn,
            Action action, const Earlier &earlier = {}, const Between &between = {});

// The pairs of zones every loader is run in: a change of offset of hours either way, across the
// date line, by half hours, with and without summer time.
QList<QPair<QByteArray, QByteArray>> zonePairs();

// "re-import", "rebuild", "upgrade".
QString name(Action action);

// Card backups on, their copies plain: what a rebuild and an upgrade read.
void backUpCards(LoaderImportFixture &import);

// The sessions a rebuild kept as they were, "id date (cause): why" each, for a failure's message.
QString described(const QList<DeviceRebuild::KeptSession> &kept);

// After a re-import that should add nothing: how the sessions and event lists differ from before,
// and each day's row from what this zone's days give, worked out afresh (the rows are written
// again as the next start finds them); empty when all hold the same.
QString changedSince(LoaderImportFixture &import, const storedfigures::Figures &before);

// A test's data table of the zone pairs: the columns "storedIn" and "runIn" (QByteArray), and
// with actions "action" (int), a row for each pair and action.
void addRows(const QList<Action> &actions = {});
// A test's data table of the three actions alone: the column "action" (int), a row named after each.
void addActionRows();
// A test's data table of the zones a profile stored in Europe/Berlin and backed up without its
// notes (as an earlier build's package) is restored and imported again in: the column "runIn".
void addUnnotedRows();
// For the current row of it: the data stored in Berlin, restored without notes in runIn and
// imported again there, holds what a clean import there holds; with rebuildAfter, a rebuild there
// after it changes nothing. What differs; empty when nothing.
QString unnotedRow(const LoaderMaker &make, const Data &data, bool rebuildAfter = false);
// For the current row of such a table (with actions): what run gives beyond what it should, or
// why it did not run; empty when nothing.
QString runRow(const LoaderMaker &make, const Data &data);
// For the current row of such a table (without actions): stores data in storedIn; change then
// rewrites what the device's recording that started at deviceStart (its clock, the fields as
// UTC) was read from, and a run in runIn imports the data again. That recording alone is read
// again, in place of what was stored, at runIn's clock (where a clean import there puts it); the
// rest stays as it was. What differs; empty when nothing.
QString changedSource(const LoaderMaker &make, const Data &data, const std::function<bool()> &change,
                      const QDateTime &deviceStart);

// For a row of changenights::addSpringNoonRows: how a clean import of data in zone differs from
// one in UTC (changenights::offUtcRun), and what a re-import in zone adds; empty when nothing.
QString offSpringNoon(const LoaderMaker &make, const Data &data, const QByteArray &zone);

// Writes a card of the recordings in a folder; false when it could not.
using CardWriter = std::function<bool(const QString &, const QList<changenights::Recording> &)>;

// A test's data table of another recording as long as one stored without notes: the columns
// "shift" (int, minutes from the stored recording to the other one on the device's clock) and
// "runIn", at 15 minutes, 2 h, 16 h and 25 h, in Berlin and in Sydney.
void addOtherRecordingRows();
// For the current row of it: a card of one 40-minute recording stored in Berlin, backed up
// without notes and restored in runIn; then a card of only the other recording imported there.
// Both are kept, the stored one as it was. write gives the data of a card of the recordings
// written in a folder (empty when it could not). What differs; empty when nothing.
using DataWriter = std::function<Data(const QString &, const QList<changenights::Recording> &)>;
QString otherRecordingRow(const LoaderMaker &make, const DataWriter &write);
// The data of a card written by write.
DataWriter cardData(const CardWriter &write);

// For the current row of changenights::addSpringNoonRows: write makes a card of the row's
// recordings as its device writes them. A clean import in the row's zone stores what one in UTC
// stores (changenights::offUtcRun); a re-import there adds nothing, and a rebuild there, of the
// card stored there or in UTC, equals a clean import there. What differs; empty when nothing.
// What a loader's test asks beyond that: one session for each recording, and an upgrade here of
// what a run in UTC stored.
struct SpringNoonChecks
{
    bool sessionEach = false;
    bool upgradeFromUtc = false;
};
QString springNoonRow(const LoaderMaker &make, const CardWriter &write, const SpringNoonChecks &also = {});

// For the current row of changenights::addHeldIdRows: the earlier card is stored in Berlin,
// then the later imported there: it adds what a clean import of it stores and keeps the earlier's
// sessions as they were, or one recording of it is skipped and named and the rest stored, and a
// second run adds nothing and names it again. What differs; empty when nothing.
QString heldIdRow(const LoaderMaker &make, const CardWriter &write);

} // namespace zoneruns
