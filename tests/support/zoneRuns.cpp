#include "support/zoneRuns.h"

#include "DormLib/import/machineLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/testDatabase.h"
#include "support/testZone.h"
#include "support/upgradeRunner.h"

#include <QStringList>
#include <QTest>

#include <optional>

using storedfigures::Figures;
using storedfigures::difference;

namespace zoneruns {

namespace {

// The card stored by a run with backups of the card kept, as a user's first import does. The
// machine's loader is registered as a start registers it (its version asked when the data folder
// opens).
bool stored(LoaderImportFixture &import, const LoaderMaker &make, const QString &card)
{
    if (!import.open(make()))
        return false;
    registerLoader(make().release());
    import.profile()->session->setBackupCardData(true);
    import.profile()->session->setCompressBackupData(false);
    return import.import(card) > 0 && import.reopen();
}

QStringList serials(LoaderImportFixture &import)
{
    QStringList out;
    for (Machine *m : import.profile()->GetMachines())
        out << m->serial();
    return out;
}

} // namespace

QString name(Action action)
{
    switch (action) {
    case Reimport:
        return QStringLiteral("re-import");
    case Rebuild:
        return QStringLiteral("rebuild");
    case Upgrade:
        return QStringLiteral("upgrade");
    }
    return QString();
}

QList<QPair<QByteArray, QByteArray>> zonePairs()
{
    return {{"Europe/Berlin", "America/New_York"},
            {"UTC", "Asia/Kolkata"},
            {"Australia/Sydney", "Australia/Lord_Howe"},
            {"America/New_York", "Pacific/Chatham"}};
}

void addRows()
{
    QTest::addColumn<QByteArray>("storedIn");
    QTest::addColumn<QByteArray>("runIn");
    QTest::addColumn<int>("action");
    for (const auto &[storedIn, runIn] : zonePairs()) {
        for (const Action action : {Reimport, Rebuild, Upgrade})
            QTest::addRow("%s then %s, %s", storedIn.constData(), runIn.constData(), qPrintable(name(action)))
                << storedIn << runIn << int(action);
    }
}

Figures clean(const LoaderMaker &make, const QString &card, const QByteArray &zone)
{
    TestZone in(zone);
    LoaderImportFixture import;
    if (!stored(import, make, card))
        return {};
    return storedfigures::figures();
}

Outcome run(const LoaderMaker &make, const QString &card, const QByteArray &storedIn, const QByteArray &runIn,
            Action action)
{
    Outcome outcome;
    const Figures expected = action == Reimport ? Figures() : clean(make, card, runIn);
    if (action != Reimport && expected.sessions.isEmpty()) {
        outcome.difference = QStringLiteral("a clean import in %1 stored nothing").arg(QLatin1String(runIn));
        return outcome;
    }
    std::optional<TestZone> zone;
    zone.emplace(storedIn);
    LoaderImportFixture import;
    if (!stored(import, make, card)) {
        outcome.difference = QStringLiteral("the card could not be stored in %1").arg(QLatin1String(storedIn));
        return outcome;
    }
    outcome.before = storedfigures::figures();
    if (action == Upgrade) {
        const int version = make()->loaderVersion();
        if (!import.db().exec(QStringLiteral("UPDATE machines SET data_version = %1").arg(version - 1)))
            return outcome;
    }

    // The next run, in the other zone.
    zone.reset();
    zone.emplace(runIn);
    if (action == Upgrade) {
        UpgradeRunner runner(import);
        const QStringList titles = runner.reopenUpgrading();
        if (titles != QStringList{QStringLiteral("Device Database Changes")}) {
            outcome.difference = QStringLiteral("the upgrade asked: ") + titles.join(QStringLiteral(" / "));
            return outcome;
        }
        outcome.kept = runner.kept();
    } else {
        if (!import.reopen())
            return outcome;
        import.profile()->session->setBackupCardData(true);
        import.profile()->session->setCompressBackupData(false);
    }
    if (action == Reimport) {
        LogCapture log;
        if (import.import(card) < 0)
            return outcome;
        outcome.after = storedfigures::figures();
        QString diff = difference(outcome.after.sessions, outcome.before.sessions)
                       + difference(outcome.after.events, outcome.before.events);
        const QStringList missing = log.containing(QStringLiteral("data the database lacks"));
        if (!missing.isEmpty())
            diff += QStringLiteral("\nsaid: ") + missing.join(QLatin1Char('\n'));
        // Each day's row is what this zone's days give, worked out afresh.
        if (!import.db().exec(QStringLiteral("DELETE FROM daily_summaries")) || !import.reopen())
            return outcome;
        diff += difference(outcome.after.days, storedfigures::figures().days);
        outcome.difference = diff;
        outcome.ran = true;
        return outcome;
    }
    if (action == Rebuild) {
        for (const QString &serial : serials(import)) {
            if (import.rebuild(serial) < 0)
                return outcome;
            outcome.kept += import.keptSessions();
        }
    }
    outcome.after = storedfigures::figures();
    QString diff = difference(outcome.after, expected);
    for (const DeviceRebuild::KeptSession &s : std::as_const(outcome.kept))
        diff += QStringLiteral("\nkept %1 %2: %3").arg(s.id).arg(s.date.toString(Qt::ISODate), s.why);
    outcome.difference = diff;
    outcome.ran = true;
    return outcome;
}

} // namespace zoneruns
