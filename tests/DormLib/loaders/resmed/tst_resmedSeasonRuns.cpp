// A ResMed card of summer and winter nights, stored by runs started in either season (part of it,
// then the whole card), by this build or by an earlier one that read the device's clock with the
// offset of the day it was started. An upgrade, a rebuild from the backup and a re-import, each
// a run of its own in either season, then leave what a clean import of the card leaves.

#include "DormLib/common/localClock.h"
#include "DormLib/import/edfInfo.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/resmed/recordings.h"
#include "support/storedFigures.h"
#include "support/storedProfile.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"
#include "support/testZone.h"
#include "support/upgradeRunner.h"
#include "support/zoneRuns.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <memory>
#include <optional>

using namespace resmedcard;
using namespace storedfigures;
using namespace zoneruns;

namespace {

const QString kSerial = QStringLiteral("23192876543");
const QByteArray kZone("Europe/Berlin");
const QDate kSummerDay(2025, 7, 16);
const QDate kWinterDay(2025, 12, 16);
// The card as a run before this day found it: its first part.
const QDate kPartEnds(2025, 7, 1);

// Several sessions a night, long ones, short ones either side of noon, one at 02:48, a night of
// the summary alone in each season, and the nights either side of both changes of the clocks. The
// device's clock runs on through a change, so on the day the clocks go forward the hour before
// noon and the hour after it lie on the same instants: the naps that day keep out of it.
const QList<Recording> kRecordings = {
    {QDate(2025, 1, 10), QTime(22, 0), 120},      {QDate(2025, 1, 11), QTime(2, 48), 60},
    {QDate(2025, 1, 11), QTime(11, 30), 20},      {QDate(2025, 1, 11), QTime(12, 30), 20},
    {QDate(2025, 2, 5), QTime(23, 0), 400, false}, {QDate(2025, 3, 28), QTime(22, 30), 420},
    {QDate(2025, 3, 29), QTime(11, 30), 20},      {QDate(2025, 3, 29), QTime(12, 30), 20},
    {QDate(2025, 3, 29), QTime(23, 0), 240},      {QDate(2025, 3, 30), QTime(4, 30), 30},
    {QDate(2025, 3, 30), QTime(10, 30), 20},      {QDate(2025, 3, 30), QTime(12, 30), 20},
    {QDate(2025, 3, 31), QTime(22, 0), 90},       {QDate(2025, 6, 19), QTime(22, 0), 120},
    {QDate(2025, 6, 20), QTime(2, 48), 60},       {QDate(2025, 6, 20), QTime(11, 30), 20},
    {QDate(2025, 6, 20), QTime(12, 30), 20},      {QDate(2025, 8, 10), QTime(23, 30), 420, false},
    {QDate(2025, 10, 25), QTime(22, 0), 150},     {QDate(2025, 10, 26), QTime(2, 40), 15},
    {QDate(2025, 10, 26), QTime(3, 30), 30},      {QDate(2025, 10, 26), QTime(11, 30), 20},
    {QDate(2025, 10, 26), QTime(12, 30), 20},     {QDate(2025, 10, 26), QTime(22, 0), 400},
    {QDate(2025, 12, 1), QTime(22, 30), 480},
};

// The summer session whose flow goes from the backup.
const Recording kGone = kRecordings.at(14);

// The card, or its first part, its files named after kRecordings.
bool writeCard(const QString &root, const QDate &before = QDate())
{
    QList<Recording> recordings = kRecordings;
    if (before.isValid())
        recordings.removeIf([&before](const Recording &r) { return r.date >= before; });
    return writeRecordings(root, recordings,
                           {{"Obstructive Apnea", 300, 12}, {"Hypopnea", 600, 15}, {"Central Apnea", 900, 10}});
}

} // namespace

class TestResmedSeasonRuns : public QObject
{
    Q_OBJECT

    QTemporaryDir m_part;
    QTemporaryDir m_whole;
    Figures m_clean;
    const QString m_recorded = testfiles::realDataDir() + QStringLiteral("/resmed-airsense10-card");
    Figures m_recordedClean;

    struct Run
    {
        Figures before; // as the stored card stood
        QList<DeviceRebuild::KeptSession> kept;
        bool compared = false; // a re-import, compared in full
    };

    // The stored card upgraded, rebuilt from its backup or imported again from card by a run
    // started in summer or winter. A re-import adds nothing and says nothing is missing; by this
    // build's data it leaves what a clean import leaves.
    static void runAgain(Run &run, LoaderImportFixture &import, std::optional<TestZone> &zone, bool summerRun,
                         const QString &action, const QString &card, const QString &serial, const Figures *clean)
    {
        const bool upgrade = action == QLatin1String("upgrade");
        if (upgrade) {
            // Stored by the loader's version before this one.
            const int version = ResmedLoader().loaderVersion();
            QVERIFY(import.db().exec(QStringLiteral("UPDATE machines SET data_version = %1").arg(version - 1)));
        }
        run.before = figures();

        // The run, started in its season.
        zone.reset();
        zone.emplace(kZone, summerRun ? kSummerDay : kWinterDay);
        if (upgrade) {
            UpgradeRunner runner(import);
            const QStringList titles = runner.reopenUpgrading();
            QVERIFY2(titles == QStringList{"Device Database Changes"}, qPrintable(titles.join(" / ")));
            run.kept = runner.kept();
        } else {
            QVERIFY(import.reopen());
            backUpCards(import);
        }
        if (action == QLatin1String("re-import")) {
            // Nothing to add, nothing said to be missing.
            LogCapture log;
            QVERIFY(import.import(card) >= 0);
            QCOMPARE(log.containing(QStringLiteral("data the database lacks")), QStringList());
            const QString added = difference(figures(), run.before);
            QVERIFY2(added.isEmpty(), qPrintable(added));
            if (clean) {
                const QString diff = difference(figures(), *clean);
                QVERIFY2(diff.isEmpty(), qPrintable(diff));
            }
            run.compared = true;
            return;
        }
        if (action == QLatin1String("rebuild")) {
            QVERIFY(import.rebuild(serial) > 0);
            run.kept = import.keptSessions();
        }
    }

    // What the run leaves, now and as the next start finds it: a clean import's figures; with a
    // file gone (goneAt, the time a clean import gives its session), that session alone kept as it
    // was stored, named as lacking the file, where the clean import puts it.
    static void leavesClean(const Run &run, LoaderImportFixture &import, const Figures &expected, qint64 goneAt = 0)
    {
        if (goneAt) {
            QVERIFY2(run.kept.size() == 1, qPrintable(described(run.kept)));
            QCOMPARE(run.kept.first().cause, DeviceRebuild::KeptSession::Cause::Lacks);
            QVERIFY2(run.kept.first().why.contains(QStringLiteral("_BRP.edf")), qPrintable(run.kept.first().why));
            QVERIFY2(qAbs(qint64(run.kept.first().id) - goneAt) <= 60, qPrintable(QString::number(run.kept.first().id)));
        } else {
            QVERIFY2(run.kept.isEmpty(), qPrintable(described(run.kept)));
        }
        QString diff = difference(figures(), expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QVERIFY(import.reopen());
        diff = difference(figures(), expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        TestZone zone(kZone, kWinterDay);
        QVERIFY(writeCard(m_part.path(), kPartEnds));
        QVERIFY(writeCard(m_whole.path()));
        // What a clean import by this build leaves: the files' times, on the user's clock.
        LoaderImportFixture import;
        QVERIFY(import.open(std::make_unique<ResmedLoader>()));
        registerLoader(new ResmedLoader);
        QVERIFY(import.import(m_whole.path()) > 0);
        QVERIFY(import.reopen());
        m_clean = figures();
        QVERIFY(!m_clean.events.isEmpty());
        QStringList stamps;
        for (const Recording &r : kRecordings)
            stamps << shownStamp(r, QTimeZone(kZone));
        QCOMPARE(shownStarts(), stamps);
        if (QFile::exists(m_recorded + QStringLiteral("/STR.edf"))) {
            LoaderImportFixture recorded;
            QVERIFY(recorded.open(std::make_unique<ResmedLoader>()));
            QVERIFY(recorded.import(m_recorded) > 0);
            QVERIFY(recorded.reopen());
            m_recordedClean = figures();
        }
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }

    void sameAsACleanImport_data()
    {
        QTest::addColumn<bool>("earlierBuild");
        QTest::addColumn<bool>("summerFirst"); // the first part stored by a run started in summer
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("summerRun");
        QTest::addColumn<bool>("flowGone"); // a summer session's BRP file gone from the backup
        for (const bool earlier : {true, false}) {
            for (const bool summerFirst : {true, false}) {
                for (const char *action : {"upgrade", "rebuild", "re-import"}) {
                    for (const bool summerRun : {false, true}) {
                        const QString name =
                            QStringLiteral("%1 build, %2 then %3; %4 in %5")
                                .arg(earlier ? "earlier" : "this", summerFirst ? "summer" : "winter",
                                     summerFirst ? "winter" : "summer", action, summerRun ? "summer" : "winter");
                        QTest::newRow(qPrintable(name))
                            << earlier << summerFirst << QString::fromLatin1(action) << summerRun << false;
                    }
                }
            }
        }
        for (const bool earlier : {true, false}) {
            for (const char *action : {"upgrade", "rebuild"}) {
                for (const bool summerRun : {false, true}) {
                    const QString name = QStringLiteral("%1 build, winter then summer; %2 in %3, a BRP file gone")
                                             .arg(earlier ? "earlier" : "this", action, summerRun ? "summer" : "winter");
                    QTest::newRow(qPrintable(name))
                        << earlier << false << QString::fromLatin1(action) << summerRun << true;
                }
            }
        }
    }

    // The recorded card (a year of nights, most of them of STR.edf alone), stored whole by a run
    // in one season, then upgraded, rebuilt or imported again by a run in the other; with its
    // DATALOG night's flow gone from the backup, that night's session alone is kept.
    void recordedCardInTheOtherSeason_data()
    {
        QTest::addColumn<bool>("earlierBuild");
        QTest::addColumn<bool>("summerStored");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("flowGone");
        for (const bool earlier : {true, false}) {
            for (const bool summer : {true, false}) {
                for (const char *action : {"upgrade", "rebuild", "re-import"}) {
                    const QString name = QStringLiteral("%1 build, stored in %2; %3 in %4")
                                             .arg(earlier ? "earlier" : "this", summer ? "summer" : "winter", action,
                                                  summer ? "winter" : "summer");
                    QTest::newRow(qPrintable(name)) << earlier << summer << QString::fromLatin1(action) << false;
                }
            }
            const QString name = QStringLiteral("%1 build, stored in summer; rebuild in winter, the BRP file gone")
                                     .arg(earlier ? "earlier" : "this");
            QTest::newRow(qPrintable(name)) << earlier << true << QStringLiteral("rebuild") << true;
        }
    }
    void recordedCardInTheOtherSeason()
    {
        QFETCH(bool, earlierBuild);
        QFETCH(bool, summerStored);
        QFETCH(QString, action);
        QFETCH(bool, flowGone);
        if (m_recordedClean.sessions.isEmpty())
            QSKIP("the recorded ResMed card is not there");
        const QString serial = QStringLiteral("22201577318");
        std::optional<TestZone> zone;
        zone.emplace(kZone, summerStored ? kSummerDay : kWinterDay,
                     earlierBuild ? TestZone::EarlierBuild : TestZone::CurrentBuild);
        LoaderImportFixture import;
        QVERIFY(import.open(std::make_unique<ResmedLoader>()));
        registerLoader(new ResmedLoader);
        backUpCards(import);
        QVERIFY(import.import(m_recorded) > 0);
        QVERIFY(import.reopen());
        // The earlier build read every night of the other season an hour off.
        QCOMPARE(difference(figures(), m_recordedClean).isEmpty(), !earlierBuild);
        if (flowGone) {
            QDirIterator it(import.machine(serial)->getBackupPath(), {"*_BRP.edf*"}, QDir::Files,
                            QDirIterator::Subdirectories);
            QVERIFY(it.hasNext());
            QVERIFY(QFile::remove(it.next()));
        }
        Run run;
        runAgain(run, import, zone, !summerStored, action, m_recorded, serial,
                 earlierBuild ? nullptr : &m_recordedClean);
        if (QTest::currentTestFailed() || run.compared)
            return;

        // The night of 26 November, its files named 00:40 on the 27th.
        leavesClean(run, import, m_recordedClean,
                    flowGone ? localClockMs(QDate(2025, 11, 27), QTime(0, 40, 9), EDFInfo::timeZone) / 1000 : 0);
    }

    void sameAsACleanImport()
    {
        QFETCH(bool, earlierBuild);
        QFETCH(bool, summerFirst);
        QFETCH(QString, action);
        QFETCH(bool, summerRun);
        QFETCH(bool, flowGone);
        const TestZone::Build build = earlierBuild ? TestZone::EarlierBuild : TestZone::CurrentBuild;
        std::optional<TestZone> zone;
        zone.emplace(kZone, summerFirst ? kSummerDay : kWinterDay, build);
        LoaderImportFixture import;
        QVERIFY(import.open(std::make_unique<ResmedLoader>()));
        // The stored machine's loader, which the opening asks whether its data is current.
        registerLoader(new ResmedLoader);
        backUpCards(import);
        QVERIFY(import.import(m_part.path()) > 0);
        // The next start, in the other season.
        zone.reset();
        zone.emplace(kZone, summerFirst ? kWinterDay : kSummerDay, build);
        QVERIFY(import.reopen());
        backUpCards(import);
        QVERIFY(import.import(m_whole.path()) > 0);
        // As that run left it.
        QVERIFY(import.reopen());
        if (flowGone) {
            QDirIterator it(import.machine(kSerial)->getBackupPath(), QDir::Files, QDirIterator::Subdirectories);
            QString gone;
            while (it.hasNext()) {
                const QString path = it.next();
                if (it.fileName() == stamp(kGone) + QStringLiteral("_BRP.edf"))
                    gone = path;
            }
            QVERIFY(QFile::remove(gone));
        }
        Run run;
        runAgain(run, import, zone, summerRun, action, m_whole.path(), kSerial, earlierBuild ? nullptr : &m_clean);
        if (QTest::currentTestFailed() || run.compared)
            return;

        leavesClean(run, import, m_clean,
                    flowGone ? localClockMs(kGone.date, kGone.time, EDFInfo::timeZone) / 1000 : 0);
        // In this zone each session shows its file's time, or after a change on its night as far
        // after the night's noon as the device counted.
        if (!flowGone && !QTest::currentTestFailed()) {
            QStringList stamps;
            for (const Recording &r : kRecordings)
                stamps << shownStamp(r, QTimeZone(kZone));
            QCOMPARE(shownStarts(), stamps);
        }
    }
};

QUILM_TEST_MAIN(TestResmedSeasonRuns)
#include "tst_resmedSeasonRuns.moc"
