#include "support/zoneRuns.h"

#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/loaderImportFixture.h"
#include "support/testDatabase.h"

#include <QStringList>

namespace zoneruns {

void backUpCards(LoaderImportFixture &import)
{
    import.profile()->session->setBackupCardData(true);
    import.profile()->session->setCompressBackupData(false);
}

QString described(const QList<DeviceRebuild::KeptSession> &kept)
{
    QStringList text;
    for (const DeviceRebuild::KeptSession &s : kept)
        text << QStringLiteral("%1 %2 (%3): %4").arg(s.id).arg(s.date.toString(Qt::ISODate)).arg(int(s.cause)).arg(s.why);
    return text.join(QStringLiteral("; "));
}

QString changedSince(LoaderImportFixture &import, const storedfigures::Figures &before)
{
    using storedfigures::difference;
    const storedfigures::Figures after = storedfigures::figures();
    const QString diff = difference(after.sessions, before.sessions) + difference(after.events, before.events);
    if (!diff.isEmpty())
        return diff;
    if (!import.db().exec(QStringLiteral("DELETE FROM daily_summaries")) || !import.reopen())
        return QStringLiteral("the days could not be worked out afresh");
    return difference(after.days, storedfigures::figures().days);
}

} // namespace zoneruns
