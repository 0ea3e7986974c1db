#include "support/zoneRuns.h"

#include "DormLib/import/machineLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"

#include "support/backupPackage.h"
#include "support/changeNights.h"
#include "support/filingProfile.h"
#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/releaseData.h"
#include "support/testDatabase.h"
#include "support/testZone.h"
#include "support/upgradeRunner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QScopeGuard>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>

#include <optional>

using storedfigures::Figures;
using storedfigures::difference;

namespace zoneruns {

namespace {

int imported(LoaderImportFixture &import, const Data &data)
{
    return data.files.isEmpty() ? import.import(data.card) : import.importFiles(data.files);
}

// The data stored by a run with backups of the card kept, as a user's first import does. The
// machine's loader is registered as a start registers it (its version asked when the data folder
// opens).
bool stored(LoaderImportFixture &import, const LoaderMaker &make, const Data &data)
{
    if (!import.open(make()))
        return false;
    registerLoader(make().release());
    backUpCards(import);
    return imported(import, data) > 0 && import.reopen();
}

// The rows of every session but the one of id.
QStringList without(const QStringList &rows, qint64 id)
{
    QStringList rest = rows;
    for (const QString &row : storedfigures::rowsOf(rows, id))
        rest.removeOne(row);
    return rest;
}

QStringList serials(LoaderImportFixture &import)
{
    QStringList out;
    for (Machine *m : import.profile()->GetMachines())
        out << m->serial();
    return out;
}

// The profile backed up with its card data and restored in place of itself; without notes, from a
// package whose notes of what each session was read from were taken out. False when a step failed.
bool backedUpAndRestored(LoaderImportFixture &import, bool withoutNotes, QString &why)
{
    QTemporaryDir out;
    QString package = releasedata::backedUp(import, out.path(), why);
    if (package.isEmpty())
        return false;
    if (withoutNotes) {
        const QString stripped = out.filePath(QStringLiteral("without-notes.quilm"));
        if (!backuppackage::withoutNotes(package, stripped)) {
            why = QStringLiteral("the package could not be repacked without its notes");
            return false;
        }
        package = stripped;
    }
    return releasedata::restored(import, package, why);
}

} // namespace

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
    const Figures after = storedfigures::figures();
    const QString diff = difference(after.sessions, before.sessions) + difference(after.events, before.events);
    if (!diff.isEmpty())
        return diff;
    if (!import.db().exec(QStringLiteral("DELETE FROM daily_summaries")) || !import.reopen())
        return QStringLiteral("the days could not be worked out afresh");
    return difference(after.days, storedfigures::figures().days);
}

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

void addRows(const QList<Action> &actions)
{
    QTest::addColumn<QByteArray>("storedIn");
    QTest::addColumn<QByteArray>("runIn");
    if (!actions.isEmpty())
        QTest::addColumn<int>("action");
    for (const auto &[storedIn, runIn] : zonePairs()) {
        const QString pair = QStringLiteral("%1 then %2").arg(QLatin1String(storedIn), QLatin1String(runIn));
        if (actions.isEmpty())
            QTest::newRow(qPrintable(pair)) << storedIn << runIn;
        for (const Action action : actions)
            QTest::newRow(qPrintable(pair + QStringLiteral(", ") + name(action))) << storedIn << runIn << int(action);
    }
}

void addActionRows()
{
    QTest::addColumn<int>("action");
    for (const Action action : {Reimport, Rebuild, Upgrade})
        QTest::newRow(qPrintable(name(action))) << int(action);
}

void addUnnotedRows()
{
    QTest::addColumn<QByteArray>("runIn");
    for (const QByteArray zone : {"Australia/Sydney", "America/New_York", "Asia/Kolkata"})
        QTest::newRow(zone.constData()) << zone;
}

QString unnotedRow(const LoaderMaker &make, const Data &data, bool rebuildAfter)
{
    QFETCH(QByteArray, runIn);
    const Outcome o = run(make, data, "Europe/Berlin", runIn, Reimport, {}, {runIn, true, false, rebuildAfter});
    if (!o.ran && o.difference.isEmpty())
        return QStringLiteral("the re-import did not run");
    return o.difference;
}

QString runRow(const LoaderMaker &make, const Data &data)
{
    QFETCH(QByteArray, storedIn);
    QFETCH(QByteArray, runIn);
    QFETCH(int, action);
    const Outcome o = run(make, data, storedIn, runIn, Action(action));
    if (!o.ran && o.difference.isEmpty())
        return QStringLiteral("the %1 did not run").arg(name(Action(action)));
    return o.difference;
}

Figures clean(const LoaderMaker &make, const Data &data, const QByteArray &zone)
{
    TestZone in(zone);
    LoaderImportFixture import;
    if (!stored(import, make, data))
        return {};
    return storedfigures::figures();
}

Outcome run(const LoaderMaker &make, const Data &data, const QByteArray &storedIn, const QByteArray &runIn,
            Action action, const Earlier &earlier, const Between &between)
{
    Outcome outcome;
    if (action == Rebuild && !data.files.isEmpty()) {
        outcome.difference = QStringLiteral("a loader of files keeps no backup to rebuild from");
        return outcome;
    }
    // Sessions restored without notes in another zone than the one that stored them are read
    // again by the re-import, on this zone's clock: it gives what a clean import here gives.
    const bool readAgain = action == Reimport && between.withoutNotes && !between.importAfterRestore
        && !between.restoredIn.isEmpty() && between.restoredIn != storedIn;
    const Figures expected = action == Reimport && !readAgain ? Figures() : clean(make, data, runIn);
    if ((action != Reimport || readAgain) && expected.sessions.isEmpty()) {
        outcome.difference = QStringLiteral("a clean import in %1 stored nothing").arg(QLatin1String(runIn));
        return outcome;
    }
    std::optional<TestZone> zone;
    zone.emplace(storedIn);
    LoaderImportFixture import;
    if (!stored(import, make, data)) {
        outcome.difference = QStringLiteral("the card could not be stored in %1").arg(QLatin1String(storedIn));
        return outcome;
    }
    if (earlier && !earlier(import)) {
        outcome.difference = QStringLiteral("what an earlier build stored could not be made");
        return outcome;
    }
    outcome.before = storedfigures::figures();
    if (!between.restoredIn.isEmpty()) {
        zone.reset();
        zone.emplace(between.restoredIn);
        QString why;
        if (!backedUpAndRestored(import, between.withoutNotes, why)) {
            outcome.difference = why;
            return outcome;
        }
        registerLoader(make().release());
        if (!import.reopen()) {
            outcome.difference = QStringLiteral("the restored profile could not be opened");
            return outcome;
        }
        const Figures restored = storedfigures::figures();
        QString diff = difference(restored.sessions, outcome.before.sessions)
                       + difference(restored.events, outcome.before.events);
        if (between.importAfterRestore) {
            backUpCards(import);
            if (imported(import, data) < 0) {
                outcome.difference = QStringLiteral("the import after the restore failed");
                return outcome;
            }
            const Figures imported = storedfigures::figures();
            diff += difference(imported.sessions, outcome.before.sessions)
                    + difference(imported.events, outcome.before.events);
        }
        if (!diff.isEmpty()) {
            outcome.difference = QStringLiteral("restored:\n") + diff;
            return outcome;
        }
    }
    // What the upgrade asks: without a backup, of each machine, and it tells that the data is to
    // be imported again.
    QStringList asks{QStringLiteral("Device Database Changes")};
    if (action == Upgrade) {
        const int version = make()->loaderVersion();
        if (!import.db().exec(QStringLiteral("UPDATE machines SET data_version = %1").arg(version - 1)))
            return outcome;
        if (!data.files.isEmpty()) {
            asks.clear();
            for (qsizetype i = serials(import).size(); i > 0; --i)
                asks << QStringLiteral("Device Database Changes") << QStringLiteral("Information");
        }
    }

    // The next run, in the other zone.
    zone.reset();
    zone.emplace(runIn);
    if (action == Upgrade) {
        UpgradeRunner runner(import);
        const QStringList titles = runner.reopenUpgrading();
        if (titles != asks) {
            outcome.difference = QStringLiteral("the upgrade asked: ") + titles.join(QStringLiteral(" / "));
            return outcome;
        }
        outcome.kept = runner.kept();
        // Without a backup the upgrade purged what was stored: the user imports the files again.
        if (!data.files.isEmpty() && imported(import, data) <= 0)
            return outcome;
    } else {
        if (!import.reopen())
            return outcome;
        backUpCards(import);
    }
    if (action == Reimport) {
        LogCapture log;
        if (imported(import, data) < 0)
            return outcome;
        outcome.after = storedfigures::figures();
        QString diff = readAgain ? difference(outcome.after, expected) : changedSince(import, outcome.before);
        const QStringList missing = log.containing(QStringLiteral("data the database lacks"));
        if (!missing.isEmpty())
            diff += QStringLiteral("\nsaid: ") + missing.join(QLatin1Char('\n'));
        if (between.rebuildAfter) {
            for (const QString &serial : serials(import)) {
                if (import.rebuild(serial) < 0)
                    return outcome;
                outcome.kept += import.keptSessions();
            }
            const QString rebuilt = difference(storedfigures::figures(), outcome.after);
            if (!rebuilt.isEmpty())
                diff += QStringLiteral("\nthe rebuild after it:\n") + rebuilt;
            if (!outcome.kept.isEmpty())
                diff += QStringLiteral("\nkept: ") + described(outcome.kept);
        }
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
    if (!outcome.kept.isEmpty())
        diff += QStringLiteral("\nkept: ") + described(outcome.kept);
    outcome.difference = diff;
    outcome.ran = true;
    return outcome;
}

QString changedSource(const LoaderMaker &make, const Data &data, const std::function<bool()> &change,
                      const QDateTime &deviceStart)
{
    QFETCH(QByteArray, storedIn);
    QFETCH(QByteArray, runIn);
    std::optional<TestZone> zone;
    zone.emplace(storedIn);
    LoaderImportFixture import;
    if (!stored(import, make, data))
        return QStringLiteral("the data could not be stored in %1").arg(QLatin1String(storedIn));
    const Figures before = storedfigures::figures();
    const qint64 was = changenights::placed(deviceStart, storedIn) / 1000;
    const qint64 now = changenights::placed(deviceStart, runIn) / 1000;
    if (now == was)
        return QStringLiteral("both zones put the recording at one time: nothing tells the runs apart");
    if (storedfigures::rowsOf(before.sessions, was).size() != 1)
        return QStringLiteral("no session %1 of the recording was stored").arg(was);
    if (!change())
        return QStringLiteral("the source could not be changed");

    zone.reset();
    zone.emplace(runIn);
    if (!import.reopen() || imported(import, data) < 0)
        return QStringLiteral("the data could not be imported again");
    const Figures after = storedfigures::figures();
    QStringList diff;
    if (storedfigures::rowsOf(after.sessions, now).size() != 1)
        diff << QStringLiteral("no session %1 read again").arg(now);
    if (!storedfigures::rowsOf(after.sessions, was).isEmpty())
        diff << QStringLiteral("session %1 stayed beside it").arg(was);
    diff << difference(without(after.sessions, now), without(before.sessions, was))
         << difference(without(after.events, now), without(before.events, was));
    diff.removeAll(QString());
    return diff.join(QLatin1Char('\n'));
}

QString offSpringNoon(const LoaderMaker &make, const Data &data, const QByteArray &zone)
{
    const QString off = changenights::offUtcRun(clean(make, data, zone), clean(make, data, "UTC"));
    if (!off.isEmpty())
        return off;
    const Outcome again = run(make, data, zone, zone, Reimport);
    if (!again.ran)
        return QStringLiteral("the re-import did not run: ") + again.difference;
    return again.difference.isEmpty() ? QString() : QStringLiteral("re-imported: ") + again.difference;
}

QString springNoonRow(const LoaderMaker &make, const CardWriter &write, const SpringNoonChecks &also)
{
    QFETCH(QByteArray, zone);
    QFETCH(QList<changenights::Recording>, recordings);
    QTemporaryDir folder;
    const QString card = folder.filePath(QStringLiteral("card"));
    if (!write(card, recordings))
        return QStringLiteral("the card could not be written");
    const Figures inUtc = clean(make, card, "UTC");
    if (inUtc.sessions.isEmpty())
        return QStringLiteral("the run in UTC stored nothing");
    const Figures inZone = clean(make, card, zone);
    QStringList diff{changenights::offUtcRun(inZone, inUtc)};
    if (also.sessionEach && inZone.sessions.size() != recordings.size())
        diff << QStringLiteral("%1 sessions stored of %2 recordings").arg(inZone.sessions.size()).arg(recordings.size());
    QList<QPair<QByteArray, Action>> runs = {{zone, Reimport}, {zone, Rebuild}, {"UTC", Rebuild}};
    if (also.upgradeFromUtc)
        runs.append({"UTC", Upgrade});
    for (const auto &[storedIn, action] : runs) {
        const Outcome o = run(make, card, storedIn, zone, action);
        const QString what = QStringLiteral("stored in %1, the %2").arg(QLatin1String(storedIn), name(action));
        if (!o.ran)
            diff << what + QStringLiteral(" did not run ") + o.difference;
        else if (!o.difference.isEmpty() || !o.kept.isEmpty())
            diff << what + QStringLiteral(": ") + o.difference + described(o.kept);
    }
    diff.removeAll(QString());
    return diff.join(QLatin1Char('\n'));
}

void addOtherRecordingRows()
{
    QTest::addColumn<int>("shift");
    QTest::addColumn<QByteArray>("runIn");
    for (const QByteArray zone : {"Europe/Berlin", "Australia/Sydney"}) {
        for (const int shift : {15, 120, 16 * 60, 25 * 60})
            QTest::addRow("%d min, in %s", shift, zone.constData()) << shift << zone;
    }
}

DataWriter cardData(const CardWriter &write)
{
    return [write](const QString &root, const QList<changenights::Recording> &recordings) {
        return write(root, recordings) ? Data(root) : Data(QString());
    };
}

QString otherRecordingRow(const LoaderMaker &make, const DataWriter &write)
{
    QFETCH(int, shift);
    QFETCH(QByteArray, runIn);
    const QDateTime start(QDate(2025, 1, 15), QTime(14, 0), QTimeZone::utc());
    QTemporaryDir cards;
    const Data stored1 = write(cards.filePath(QStringLiteral("stored")), {{start, 40}});
    const Data other = write(cards.filePath(QStringLiteral("other")), {{start.addSecs(shift * 60LL), 40}});
    if ((stored1.card.isEmpty() && stored1.files.isEmpty()) || (other.card.isEmpty() && other.files.isEmpty()))
        return QStringLiteral("the cards could not be written");

    std::optional<TestZone> zone;
    zone.emplace("Europe/Berlin");
    LoaderImportFixture import;
    if (!stored(import, make, stored1))
        return QStringLiteral("the first card was not stored");
    const Figures before = storedfigures::figures();
    if (before.sessions.size() != 1)
        return QStringLiteral("the first card gave %1 sessions").arg(before.sessions.size());
    zone.emplace(runIn);
    QString why;
    if (!backedUpAndRestored(import, true, why))
        return why;
    registerLoader(make().release());
    if (!import.reopen() || imported(import, other) < 0)
        return QStringLiteral("the other card could not be imported");
    const Figures after = storedfigures::figures();
    QStringList diff;
    if (after.sessions.size() != 2)
        diff << QStringLiteral("%1 sessions, not 2").arg(after.sessions.size());
    if (!after.sessions.contains(before.sessions.constFirst()))
        diff << QStringLiteral("the stored session %1 is gone").arg(before.sessions.constFirst());
    return diff.join(QLatin1Char('\n'));
}

QString heldIdRow(const LoaderMaker &make, const CardWriter &write)
{
    QFETCH(QList<changenights::Recording>, earlier);
    QFETCH(QList<changenights::Recording>, later);
    QFETCH(int, added);
    QTemporaryDir cards;
    const QString earlierCard = cards.filePath(QStringLiteral("earlier"));
    const QString laterCard = cards.filePath(QStringLiteral("later"));
    if (!write(earlierCard, earlier) || !write(laterCard, later))
        return QStringLiteral("the cards could not be written");
    const Figures expected = clean(make, laterCard, "Europe/Berlin");

    TestZone berlin("Europe/Berlin");
    LoaderImportFixture import;
    if (!import.open(make()))
        return QStringLiteral("no data folder");
    import.profile()->session->setBackupCardData(false);
    if (import.import(earlierCard) != earlier.size())
        return QStringLiteral("the earlier card was not stored");
    const Figures before = storedfigures::figures();
    LogCapture log;
    const int result = import.import(laterCard);
    const Figures after = storedfigures::figures();
    QStringList diff;
    if (added < 0) {
        // One recording skipped, the rest stored: each run of the card names it again.
        const auto named = [&log] {
            return log.texts(QtWarningMsg).filter(QStringLiteral("could not store the recording")).size();
        };
        if (named() != 1)
            diff << QStringLiteral("%1 recordings named as not stored, not one").arg(named());
        if (result <= 0)
            diff << QStringLiteral("the later card gave %1").arg(result);
        // The skipped reading may be the held recording read at the old offset: then none is missing.
        if (after.sessions.size() < expected.sessions.size() - 1 || after.sessions.size() > expected.sessions.size())
            diff << QStringLiteral("%1 sessions, not %2 or one fewer")
                        .arg(after.sessions.size())
                        .arg(expected.sessions.size());
        for (const QString &row : before.sessions) {
            if (!after.sessions.contains(row))
                diff << QStringLiteral("the earlier session %1 changed").arg(row);
        }
        const int again = import.import(laterCard);
        if (again != 0 || named() != 2)
            diff << QStringLiteral("the later card again gave %1 and named %2 recordings").arg(again).arg(named() - 1);
        diff << difference(storedfigures::figures(), after);
    } else if (result != added) {
        diff << QStringLiteral("the later card gave %1, not %2").arg(result).arg(added);
    } else {
        diff << difference(after, expected);
        for (const QString &row : before.sessions) {
            if (!after.sessions.contains(row))
                diff << QStringLiteral("the earlier session %1 changed").arg(row);
        }
    }
    diff.removeAll(QString());
    return diff.join(QLatin1Char('\n'));
}

} // namespace zoneruns
