#pragma once

#include "support/bmc/bmcCard.h"
#include "support/changeNights.h"
#include "support/zoneRuns.h"

#include <QList>
#include <QString>

// The two BMC card families for the tests that run them in time zones: a classic card and a Luna
// G3X card, their device's clock without a zone.
namespace bmczone {

enum Family { Classic, G3x };

zoneruns::LoaderMaker maker(Family family);
// A card of the family with the runs in folder; the G3X card of one ring file and no oximetry.
bool writeCard(Family family, const QString &folder, const QList<bmccard::Run> &runs);
// The device's recordings as runs of its card. A BMC device does not cut a recording at noon:
// recordings back to back are one run of blocks, which the therapy days part at noon. Each run's
// flow differs with its start.
QList<bmccard::Run> runsOf(const QList<changenights::Recording> &recordings);
// A card writer of the family, of recordings.
zoneruns::CardWriter writer(Family family);
// zoneruns::springNoonRow and zoneruns::heldIdRow of the current test row, with a card of the
// family: how the runs differ, empty when they do not.
QString springNoonRow(Family family);
QString heldIdRow(Family family);

} // namespace bmczone
