#pragma once

#include "DormLib/import/deviceRebuild.h"

#include "support/resmed/storedFigures.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class MachineLoader;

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

// A clean import of card in zone: the figures stored; empty sessions when nothing was stored.
storedfigures::Figures clean(const LoaderMaker &make, const QString &card, const QByteArray &zone);

// Stores card in storedIn, then runs action on it in runIn (a rebuild of every machine the first
// run stored, from its backup).
Outcome run(const LoaderMaker &make, const QString &card, const QByteArray &storedIn, const QByteArray &runIn,
            Action action);

// The pairs of zones every loader is run in: a change of offset of hours either way, across the
// date line, by half hours, with and without summer time.
QList<QPair<QByteArray, QByteArray>> zonePairs();

// "re-import", "rebuild", "upgrade".
QString name(Action action);

// A test's data: the columns storedIn and runIn (QByteArray) and action (int), a row for each
// pair of zonePairs() and each action.
void addRows();

} // namespace zoneruns
