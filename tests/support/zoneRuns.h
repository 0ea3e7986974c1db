#pragma once

#include "DormLib/import/deviceRebuild.h"

#include "support/storedFigures.h"

#include <QList>
#include <QString>

class LoaderImportFixture;

// What the tests of a stored card run again (imported, rebuilt or upgraded) in another zone or
// season share.
namespace zoneruns {

// Card backups on, their copies plain: what a rebuild and an upgrade read.
void backUpCards(LoaderImportFixture &import);

// The sessions a rebuild kept as they were, "id date (cause): why" each, for a failure's message.
QString described(const QList<DeviceRebuild::KeptSession> &kept);

// After a re-import that should add nothing: how the sessions and event lists differ from before,
// and each day's row from what this zone's days give, worked out afresh (the rows are written
// again as the next start finds them); empty when all hold the same.
QString changedSince(LoaderImportFixture &import, const storedfigures::Figures &before);

} // namespace zoneruns
