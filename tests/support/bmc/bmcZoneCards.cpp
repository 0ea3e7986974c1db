#include "support/bmc/bmcZoneCards.h"

#include "DormLib/loaders/bmc/bmcG3xLoader.h"
#include "DormLib/loaders/bmc/bmcLoader.h"

#include "support/bmc/bmcG3xCard.h"
#include "support/changeNights.h"

#include <QDir>

#include <memory>

namespace bmczone {

zoneruns::LoaderMaker maker(Family family)
{
    if (family == G3x)
        return [] { return std::unique_ptr<MachineLoader>(std::make_unique<BmcG3xLoader>()); };
    return [] { return std::unique_ptr<MachineLoader>(std::make_unique<BmcLoader>()); };
}

bool writeCard(Family family, const QString &folder, const QList<bmccard::Run> &runs)
{
    if (family == Classic)
        return bmccard::writeCard(folder, bmccard::nights(runs));
    g3xcard::Card card;
    // One ring file keeps the copies the imports make small.
    card.head.ringFileCount = 1;
    card.head.model = "G3 A20";
    card.log = "boot G3-2.11.5 ok\n";
    card.nights = g3xcard::nights(runs);
    // No oximetry: a test profile runs its one-time oximetry recalculation at every reopen, which
    // works the flow channels of sessions with oximetry out anew; a session read after a reopen
    // would differ from a clean import's for that, in any zone.
    for (g3xcard::Night &night : card.nights)
        night.sample.spo2 = night.sample.pulse = 0;
    return QDir().mkpath(folder) && g3xcard::writeCard(folder, card);
}

QList<bmccard::Run> runsOf(const QList<changenights::Recording> &recordings)
{
    // A run's flow after its start's minute of the day: recordings that meet at one instant in runs
    // at different offsets differ in their samples, as a device's do.
    QList<bmccard::Run> runs;
    for (const changenights::Recording &r : recordings) {
        if (!runs.isEmpty() && runs.last().start.addSecs(runs.last().seconds) == r.start)
            runs.last().seconds += r.minutes * 60;
        else
            runs.append({r.start, r.minutes * 60, bmccard::Run().leak,
                         qint16(r.start.time().hour() * 60 + r.start.time().minute())});
    }
    return runs;
}

zoneruns::CardWriter writer(Family family)
{
    return [family](const QString &folder, const QList<changenights::Recording> &recordings) {
        return writeCard(family, folder, runsOf(recordings));
    };
}

QString springNoonRow(Family family)
{
    return zoneruns::springNoonRow(maker(family), writer(family));
}

QString heldIdRow(Family family)
{
    return zoneruns::heldIdRow(maker(family), writer(family));
}

} // namespace bmczone
