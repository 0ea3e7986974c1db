// Data folders stored by earlier builds of Quilm (tests/data/releases), opened by this build as a
// user who updated it opens them: the upgrade of the device data answered Yes, in the zone the
// stored data was made in or in another. The result is what a clean import of the same card by
// this build in that zone gives, the user's disabled session still disabled; the card imported
// again and a rebuild from the backup add nothing. So does the previous release's backup package,
// restored on another laptop and opened there.

#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/loaders/viatom/viatomLoader.h"
#include "DormLib/loaders/yuwell/yuwellLoader.h"
#include "DormLib/loaders/zeo/zeoLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"

#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/releaseData.h"
#include "support/storedFigures.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testMain.h"
#include "support/testZone.h"
#include "support/upgradeRunner.h"
#include "support/zoneRuns.h"

#include <QDateTime>
#include <QtTest>

#include <memory>
#include <optional>
#include <tuple>

using storedfigures::Figures;

namespace {

const QList<QByteArray> kZones = {"Europe/Berlin", "America/New_York", "Asia/Kolkata", "Australia/Sydney"};

std::unique_ptr<MachineLoader> loaderOf(const QString &card)
{
    if (card.startsWith(QLatin1String("resmed")))
        return std::make_unique<ResmedLoader>();
    if (card.startsWith(QLatin1String("yuwell-")))
        return std::make_unique<YuwellLoader>();
    return std::make_unique<ZEOLoader>();
}

// A loader of files keeps no backup: an upgrade purges what it stored, and there is no rebuild.
bool ofFiles(const QString &card)
{
    return !releasedata::cardFiles(card).isEmpty();
}

int imported(LoaderImportFixture &import, const QString &card)
{
    return ofFiles(card) ? import.importFiles(releasedata::cardFiles(card)) : import.import(releasedata::card(card));
}

// What the upgrade is to be compared by: the figures, the sessions the user disabled, and the
// notes of what each session was read from (what the next import goes by).
struct State
{
    Figures figures;
    QStringList disabled;
    QStringList notes;
};

State state()
{
    return {storedfigures::figures(),
            storedtables::rows(QStringLiteral("SELECT session_id FROM sessions WHERE enabled = 0 ORDER BY 1")),
            storedtables::rows(QStringLiteral("SELECT night, file_name, size, content_hash FROM imported_files "
                                              "ORDER BY 1, 2"))};
}

// A failure's message holds a thousand characters: the first lines of a long difference, and
// how many more there are.
QString firstLines(const QString &text, int limit)
{
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() <= limit)
        return lines.join(QLatin1Char('\n'));
    if (limit == 0)
        return QStringLiteral("%1 rows on one side only").arg(lines.size());
    return lines.mid(0, limit).join(QLatin1Char('\n')) + QStringLiteral("\n(%1 more)").arg(lines.size() - limit);
}

// What actual holds beyond expected or lacks, table by table, briefly; with notes, the notes too.
QString differenceOf(const State &actual, const State &expected, bool withNotes)
{
    QStringList parts;
    if (actual.figures.sessions.size() != expected.figures.sessions.size())
        parts << QStringLiteral("%1 sessions where %2 were to be")
                     .arg(actual.figures.sessions.size())
                     .arg(expected.figures.sessions.size());
    const QStringList noNotes;
    const QList<std::tuple<const char *, QStringList, QStringList, int>> tables = {
        {"sessions", actual.figures.sessions, expected.figures.sessions, 2},
        {"event lists", actual.figures.events, expected.figures.events, 2},
        {"days", actual.figures.days, expected.figures.days, 2},
        {"disabled sessions", actual.disabled, expected.disabled, 2},
        {"notes of what was read", withNotes ? actual.notes : noNotes, withNotes ? expected.notes : noNotes, 1}};
    for (const auto &[name, a, e, limit] : tables) {
        const QString diff = storedfigures::difference(a, e);
        if (!diff.isEmpty())
            parts << QString::fromLatin1(name) + QStringLiteral(":\n") + firstLines(diff, limit);
    }
    return parts.join(QLatin1Char('\n'));
}

// The kept sessions, one a line, the first limit of them.
QString keptLines(const QList<DeviceRebuild::KeptSession> &kept, int limit)
{
    return firstLines(zoneruns::described(kept).replace(QStringLiteral("; "), QStringLiteral("\n")), limit);
}

QString keptText(const QList<DeviceRebuild::KeptSession> &kept)
{
    return kept.isEmpty() ? QString() : QStringLiteral("\nkept as they were: ") + keptLines(kept, 1);
}

// The window's road at the next start, the upgrade's question answered Yes; for a loader of files
// the user imports the export again after the purge. Why it did not run; empty when it did.
QString upgraded(LoaderImportFixture &import, const QString &card, QList<DeviceRebuild::KeptSession> &kept)
{
    registerLoader(loaderOf(card).release());
    QStringList asks{QStringLiteral("Device Database Changes")};
    if (ofFiles(card))
        asks << QStringLiteral("Information");
    UpgradeRunner runner(import);
    const QStringList titles = runner.reopenUpgrading();
    if (titles != asks)
        return QStringLiteral("the upgrade asked \"%1\" where \"%2\" was to be asked")
            .arg(titles.join(QStringLiteral(" / ")), asks.join(QStringLiteral(" / ")));
    kept = runner.kept();
    if (ofFiles(card) && imported(import, card) <= 0)
        return QStringLiteral("the export could not be imported again after the upgrade");
    return QString();
}

// The data folder a commit stored for the card put in place of the fixture's fresh one, its
// devices' data a version behind this build's. Why it could not be; empty when it was.
QString placed(LoaderImportFixture &import, const QString &commit, const QString &card)
{
    if (!import.open(loaderOf(card)))
        return QStringLiteral("no fresh data folder");
    QString why;
    if (!releasedata::putInPlace(import, releasedata::storedFolder(commit, card), why))
        return why;
    if (!releasedata::behind(import, loaderOf(card)->loaderName(), loaderOf(card)->loaderVersion()))
        return QStringLiteral("the data version could not be set behind this build's");
    return QString();
}

// placed, then upgraded.
QString placedAndUpgraded(LoaderImportFixture &import, const QString &commit, const QString &card,
                          QList<DeviceRebuild::KeptSession> &kept)
{
    const QString why = placed(import, commit, card);
    return why.isEmpty() ? upgraded(import, card, kept) : why;
}

// The starts of the disabled sessions on the run's clock ("yyyyMMdd_HHmmss").
QStringList disabledStarts()
{
    QStringList starts;
    for (const QString &ms :
         storedtables::rows(QStringLiteral("SELECT start_time FROM sessions WHERE enabled = 0 ORDER BY 1")))
        starts << QDateTime::fromMSecsSinceEpoch(ms.toLongLong()).toString(QStringLiteral("yyyyMMdd_HHmmss"));
    return starts;
}

// The card imported again: what it added or changed (each day's row worked out afresh too), and
// what the import said the database lacks.
QString reimportChanged(LoaderImportFixture &import, const QString &card)
{
    zoneruns::backUpCards(import);
    const State before = state();
    LogCapture log;
    const int result = imported(import, card);
    if (result < 0)
        return QStringLiteral("the import failed (%1)").arg(result);
    QString diff = differenceOf(state(), before, false);
    if (diff.isEmpty())
        diff = firstLines(zoneruns::changedSince(import, before.figures), 3);
    const QStringList lacks = log.containing(QStringLiteral("data the database lacks"));
    if (!lacks.isEmpty())
        diff += QStringLiteral("\nsaid: ") + firstLines(lacks.join(QLatin1Char('\n')), 1);
    return diff.trimmed();
}

// A stored profile put in place, upgraded, imported again and rebuilt: each step's difference, the
// upgrade's from expected, the others' from what was there before them.
QStringList upgradeThenRun(LoaderImportFixture &import, const QString &card, const State &expected)
{
    QList<DeviceRebuild::KeptSession> kept;
    const QString why = upgraded(import, card, kept);
    if (!why.isEmpty())
        return {why};
    QStringList problems;
    QString diff = differenceOf(state(), expected, true) + keptText(kept);
    if (!diff.trimmed().isEmpty())
        problems << QStringLiteral("upgrade:\n") + diff.trimmed();

    diff = reimportChanged(import, card);
    if (!diff.isEmpty())
        problems << QStringLiteral("re-import:\n") + diff;

    if (!ofFiles(card)) {
        const State before = state();
        kept.clear();
        diff.clear();
        for (Machine *machine : import.profile()->GetMachines()) {
            const int result = import.rebuild(machine->serial());
            if (result < 0)
                diff += QStringLiteral("the rebuild of %1 failed (%2)\n").arg(machine->serial()).arg(result);
            kept += import.keptSessions();
        }
        // As the next start finds it: opening drops what was worked out for disabled sessions.
        if (!import.reopen())
            diff += QStringLiteral("the rebuilt profile could not be opened\n");
        diff += differenceOf(state(), before, false) + keptText(kept);
        if (!diff.trimmed().isEmpty())
            problems << QStringLiteral("rebuild:\n") + diff.trimmed();
    }
    return problems;
}

// A data table of each release's folder of each card (backedUpOnly: of a loader that keeps a
// backup; markedOnly: with a session the user disabled) in each zone.
void addRows(bool backedUpOnly, bool markedOnly = false)
{
    QTest::addColumn<QString>("commit");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QByteArray>("zone");
    for (const QString &commit : releasedata::commits()) {
        for (const QString &card : releasedata::cards()) {
            if ((backedUpOnly && ofFiles(card)) || (markedOnly && !releasedata::marked(card))
                || !releasedata::stored(commit, card))
                continue;
            for (const QByteArray &zone : kZones)
                QTest::addRow("%s, %s, %s", qPrintable(commit), qPrintable(card), zone.constData())
                    << commit << card << zone;
        }
    }
}

} // namespace

class TestReleaseUpgrade : public QObject
{
    Q_OBJECT

    QHash<QString, State> m_clean;

    // A clean import of the card by this build in zone, with the sessions of those starts on the
    // device's clock disabled as the user disabled them, as the next start finds it. Empty figures
    // when it could not be made (why tells).
    State clean(const QByteArray &zone, const QString &card, const QStringList &disabled, QString &why)
    {
        const QString key = QString::fromLatin1(zone) + QLatin1Char('|') + card + QLatin1Char('|')
            + disabled.join(u',');
        if (m_clean.contains(key))
            return m_clean.value(key);
        TestZone in(zone);
        LoaderImportFixture import;
        if (!import.open(loaderOf(card))) {
            why = QStringLiteral("no fresh data folder");
            return {};
        }
        registerLoader(loaderOf(card).release());
        zoneruns::backUpCards(import);
        if (imported(import, card) <= 0 || !import.reopen()) {
            why = QStringLiteral("a clean import in %1 stored nothing").arg(QLatin1String(zone));
            return {};
        }
        QStringList found;
        for (Machine *machine : import.profile()->GetMachines()) {
            for (Session *s : machine->sessionList()) {
                const QString start =
                    QDateTime::fromMSecsSinceEpoch(s->realFirst()).toString(QStringLiteral("yyyyMMdd_HHmmss"));
                if (disabled.contains(start)) {
                    s->setEnabled(false);
                    found << start;
                }
            }
        }
        if (found.size() != disabled.size() || !import.reopen()) {
            why = QStringLiteral("a clean import in %1 holds no session of %2")
                      .arg(QLatin1String(zone), disabled.join(u' '));
            return {};
        }
        m_clean.insert(key, state());
        return m_clean.value(key);
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        QVERIFY2(!releasedata::root().isEmpty(), "QUILM_SOURCE_DIR is not set");
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }

    // Each release's data folder of each card, opened in each zone with the upgrade answered Yes.
    void upgradedInZone_data() { addRows(false); }
    void upgradedInZone()
    {
        QFETCH(QString, commit);
        QFETCH(QString, card);
        QFETCH(QByteArray, zone);
        const QString folder = releasedata::storedFolder(commit, card);
        // The user's mark: one session of each card that has sessions to mark, none of the export.
        const QStringList disabled = releasedata::disabledStarts(folder);
        QVERIFY2(disabled.size() == (releasedata::marked(card) ? 1 : 0), qPrintable(disabled.join(u' ')));
        QString why;
        const State expected = clean(zone, card, disabled, why);
        QVERIFY2(!expected.figures.sessions.isEmpty(), qPrintable(why));

        TestZone in(zone);
        LoaderImportFixture import;
        why = placed(import, commit, card);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        const QStringList problems = upgradeThenRun(import, card, expected);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The session the user disabled is the one disabled after the upgrade, at the same time on
    // the device's clock, in any zone.
    void disabledStayDisabled_data() { addRows(true, true); }
    void disabledStayDisabled()
    {
        QFETCH(QString, commit);
        QFETCH(QString, card);
        QFETCH(QByteArray, zone);
        const QStringList marked = releasedata::disabledStarts(releasedata::storedFolder(commit, card));
        QCOMPARE(marked.size(), 1);
        TestZone in(zone);
        LoaderImportFixture import;
        QList<DeviceRebuild::KeptSession> kept;
        const QString why = placedAndUpgraded(import, commit, card, kept);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        const QStringList disabled = disabledStarts();
        QVERIFY2(disabled == marked,
                 qPrintable(QStringLiteral("disabled after the upgrade: [%1]; the user disabled [%2]")
                                .arg(disabled.join(u' '), marked.join(u' '))));
    }

    // The backup holds what the card holds: the upgrade reads every session again and keeps none
    // as it was.
    void nothingKept_data() { addRows(true); }
    void nothingKept()
    {
        QFETCH(QString, commit);
        QFETCH(QString, card);
        QFETCH(QByteArray, zone);
        TestZone in(zone);
        LoaderImportFixture import;
        QList<DeviceRebuild::KeptSession> kept;
        const QString why = placedAndUpgraded(import, commit, card, kept);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY2(kept.isEmpty(), qPrintable(QStringLiteral("%1 kept: ").arg(kept.size()) + keptLines(kept, 4)));
    }

    // Upgraded where it was stored, then the card imported in New York (a trip): nothing added.
    void upgradedThenMoved_data()
    {
        QTest::addColumn<QString>("commit");
        QTest::addColumn<QString>("card");
        for (const QString &commit : releasedata::commits()) {
            for (const QString &card : releasedata::cards()) {
                if (releasedata::stored(commit, card))
                    QTest::addRow("%s, %s", qPrintable(commit), qPrintable(card)) << commit << card;
            }
        }
    }
    void upgradedThenMoved()
    {
        QFETCH(QString, commit);
        QFETCH(QString, card);
        std::optional<TestZone> zone;
        zone.emplace(releasedata::kStoredIn);
        LoaderImportFixture import;
        QList<DeviceRebuild::KeptSession> kept;
        const QString why = placedAndUpgraded(import, commit, card, kept);
        QVERIFY2(why.isEmpty(), qPrintable(why));

        zone.reset();
        zone.emplace("America/New_York");
        QVERIFY(import.reopen());
        const QString diff = reimportChanged(import, card);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // A release's backup package of the ResMed profile with its card data, restored on a laptop in
    // each zone and opened there: the same as the data folder.
    void restoredPackage_data()
    {
        QTest::addColumn<QString>("commit");
        QTest::addColumn<QByteArray>("zone");
        for (const QString &commit : releasedata::commits()) {
            for (const QByteArray &zone : kZones)
                QTest::addRow("%s, %s", qPrintable(commit), zone.constData()) << commit << zone;
        }
    }
    void restoredPackage()
    {
        QFETCH(QString, commit);
        QFETCH(QByteArray, zone);
        const QString card = QStringLiteral("resmed");
        const QStringList disabled = releasedata::disabledStarts(releasedata::storedFolder(commit, card));
        QVERIFY2(disabled.size() == 1, qPrintable(disabled.join(u' ')));
        QString why;
        const State expected = clean(zone, card, disabled, why);
        QVERIFY2(!expected.figures.sessions.isEmpty(), qPrintable(why));

        TestZone in(zone);
        LoaderImportFixture import;
        QVERIFY(import.open(loaderOf(card)));
        QVERIFY2(releasedata::restored(import, releasedata::package(commit), why), qPrintable(why));
        QVERIFY(releasedata::behind(import, loaderOf(card)->loaderName(), loaderOf(card)->loaderVersion()));
        const QStringList problems = upgradeThenRun(import, card, expected);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The previous release's package of an O2Ring night (a loader of files: the package carries
    // no notes of what the session was read from), restored in another zone and the same file
    // imported again there: the night once, where a clean import there puts it.
    void restoredO2RingPackage_data()
    {
        QTest::addColumn<QByteArray>("zone");
        for (const QByteArray &zone : kZones)
            QTest::newRow(zone.constData()) << zone;
    }
    void restoredO2RingPackage()
    {
        QFETCH(QByteArray, zone);
        const QStringList files = releasedata::cardFiles(QStringLiteral("viatom"));
        QCOMPARE(files.size(), 1);
        const auto viatom = [] { return std::make_unique<ViatomLoader>(); };
        const Figures expected = zoneruns::clean(viatom, files, zone);
        QCOMPARE(expected.sessions.size(), 1);

        TestZone in(zone);
        LoaderImportFixture import;
        QVERIFY(import.open(viatom()));
        QString why;
        QVERIFY2(releasedata::restored(import, releasedata::package(QStringLiteral("9760b8f"), QStringLiteral("viatom")),
                                       why),
                 qPrintable(why));
        registerLoader(viatom().release());
        QVERIFY(import.reopen());
        QCOMPARE(storedfigures::figures().sessions.size(), 1);
        QVERIFY(import.importFiles(files) >= 0);
        const QString diff = storedfigures::difference(storedfigures::figures(), expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
};

QUILM_TEST_MAIN(TestReleaseUpgrade)
#include "tst_releaseUpgrade.moc"
