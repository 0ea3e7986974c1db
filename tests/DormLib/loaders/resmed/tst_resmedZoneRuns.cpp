// One ResMed card, its device's clock without a zone, stored by a run in one time zone and then
// imported again, rebuilt from its backup or upgraded by a run in another (a user who moved, a
// laptop on a trip). Each leaves what a clean import in the last run's zone leaves.

#include "DormLib/common/localClock.h"
#include "DormLib/import/edfInfo.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/resmed/recordings.h"
#include "support/storedFigures.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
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

// Nights either side of noon and midnight, and the nights the clocks change in Europe, the United
// States and Australia (Lord Howe by half an hour), each with short sessions after the change, with
// and without their files; a night of two sessions minutes apart.
const QList<Recording> kRecordings = {
    {QDate(2025, 1, 10), QTime(22, 0), 120},        {QDate(2025, 1, 11), QTime(11, 30), 20},
    {QDate(2025, 1, 11), QTime(12, 30), 20},        {QDate(2025, 2, 5), QTime(23, 0), 400, false},
    {QDate(2025, 3, 8), QTime(23, 0), 240, false},  {QDate(2025, 3, 9), QTime(4, 30), 28, false},
    {QDate(2025, 3, 9), QTime(5, 10), 30},          {QDate(2025, 3, 29), QTime(23, 0), 240},
    {QDate(2025, 3, 30), QTime(4, 31), 28},         {QDate(2025, 3, 30), QTime(5, 20), 20, false},
    {QDate(2025, 4, 5), QTime(22, 30), 200, false}, {QDate(2025, 4, 6), QTime(3, 30), 25},
    {QDate(2025, 4, 6), QTime(4, 10), 20, false},   {QDate(2025, 6, 20), QTime(2, 50), 6},
    {QDate(2025, 6, 20), QTime(2, 58), 120},        {QDate(2025, 10, 4), QTime(22, 30), 180},
    {QDate(2025, 10, 5), QTime(4, 30), 25, false},  {QDate(2025, 10, 5), QTime(5, 10), 20},
    {QDate(2025, 10, 25), QTime(22, 0), 150},       {QDate(2025, 10, 26), QTime(3, 30), 30},
    {QDate(2025, 10, 26), QTime(4, 20), 20, false}, {QDate(2025, 11, 1), QTime(23, 0), 200, false},
    {QDate(2025, 11, 2), QTime(3, 3), 25, false},   {QDate(2025, 11, 2), QTime(6, 27), 20},
    {QDate(2025, 12, 1), QTime(22, 30), 480},
};

// A night of two sessions minutes apart, whose files go from the backup: the later's flow, or all.
const Recording kEarlier = kRecordings.at(13);
const Recording kLater = kRecordings.at(14);

// The card as the device writes it: written in UTC, where the zone's clock is the device's.
bool writeCard(const QString &root)
{
    TestZone utc("UTC");
    return writeRecordings(root, kRecordings,
                           {{"Obstructive Apnea", 300, 12}, {"Hypopnea", 600, 15}, {"Central Apnea", 900, 10}});
}

} // namespace

class TestResmedZoneRuns : public QObject
{
    Q_OBJECT

    QTemporaryDir m_card;
    struct Clean
    {
        Figures figures;
        QStringList shown; // each session's start on the zone's clock
        QStringList times; // every stored time of each session (storedTimes)
    };

    // The times a session's rows hold besides its own: its event lists', events', slices' and
    // channels' edges, by session (lists by channel: a rebuild may part a channel's events
    // otherwise than a first import).
    static QStringList storedTimes()
    {
        QStringList rows;
        for (const char *sql :
             {"SELECT s.session_id, 'list', e.channel_id, MIN(e.first_time), MAX(e.last_time) FROM event_lists e "
              "JOIN sessions s ON s.id = e.session_id GROUP BY 1, 3",
              "SELECT s.session_id, 'event', COUNT(*), MIN(r.start_time), MAX(r.end_time), SUM(r.start_time % 86400000) "
              "FROM respiratory_events r JOIN sessions s ON s.id = r.session_id GROUP BY s.session_id",
              "SELECT s.session_id, 'slice', l.start_time, l.end_time FROM session_slices l JOIN sessions s ON s.id = "
              "l.session_id",
              "SELECT s.session_id, 'channel', c.channel_id, c.first_time, c.last_time FROM session_channels c JOIN "
              "sessions s ON s.id = c.session_id WHERE c.first_time != 0"})
            rows += storedtables::rows(QString::fromLatin1(sql));
        rows.sort();
        return rows;
    }
    // A clean import of a card by zone, made when first wanted.
    QHash<QString, Clean> m_clean;

    Clean clean(const QByteArray &zoneName, const QString &card = QString())
    {
        const QString path = card.isEmpty() ? m_card.path() : card;
        const QString key = QString::fromLatin1(zoneName) + QLatin1Char('|') + path;
        if (!m_clean.contains(key)) {
            TestZone zone(zoneName);
            LoaderImportFixture import;
            if (stored(import, path))
                m_clean.insert(key, {figures(), shownStarts(), storedTimes()});
        }
        return m_clean.value(key);
    }

    // The card stored by a run: the machine's loader registered as a start registers it (its
    // channels known before the first night, its version asked when the data folder opens).
    static bool stored(LoaderImportFixture &import, const QString &card)
    {
        if (!import.open(std::make_unique<ResmedLoader>()))
            return false;
        registerLoader(new ResmedLoader);
        backUpCards(import);
        return import.import(card) > 0 && import.reopen();
    }

    // A re-import that adds nothing and says nothing is missing, and leaves each day's row what
    // this zone's days give: worked out afresh, the same.
    static void reimportAddsNothing(LoaderImportFixture &import, const QString &card, const Figures &before)
    {
        LogCapture log;
        QVERIFY(import.import(card) >= 0);
        QCOMPARE(log.containing(QStringLiteral("data the database lacks")), QStringList());
        const QString diff = changedSince(import, before);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        QVERIFY(writeCard(m_card.path()));
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }

    // Each zone shows every session at the device's time, files and STR periods alike, but for
    // the times after a change of offset on its night, which lie as far after the night's noon as
    // the device counted; the days' figures are the same in all.
    void deviceClockInEveryZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        for (const char *zone : {"UTC", "Europe/Berlin", "America/New_York", "Australia/Sydney",
                                 "Australia/Lord_Howe", "Asia/Kolkata"})
            QTest::newRow(zone) << QByteArray(zone);
    }
    void deviceClockInEveryZone()
    {
        QFETCH(QByteArray, zone);
        const Clean in = clean(zone);
        QVERIFY(!in.figures.sessions.isEmpty());
        const QTimeZone tz(zone);
        QStringList expected;
        int moved = 0;
        for (const Recording &r : kRecordings) {
            expected << shownStamp(r, tz);
            moved += expected.last() != stamp(r) ? 1 : 0;
        }
        QCOMPARE(in.shown, expected);
        // Only sessions after a change on its night move: the card has two on each change night of
        // these zones, none where there is no summer time.
        const QHash<QByteArray, int> movedIn = {{"Europe/Berlin", 4}, {"America/New_York", 4},
                                                {"Australia/Sydney", 4}, {"Australia/Lord_Howe", 4}};
        QCOMPARE(moved, movedIn.value(zone));
        const QString diff = difference(in.figures.days, clean("UTC").figures.days);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Stored in one zone, then imported again, rebuilt or upgraded in another: a re-import adds
    // nothing and says nothing is missing; a rebuild or upgrade equals a clean import there, with
    // nothing kept. With files gone from the backup, only the sessions read from them are kept.
    void inAnotherZone_data()
    {
        QTest::addColumn<QByteArray>("storedIn");
        QTest::addColumn<QByteArray>("runIn");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("gone"); // the backup's files that go, by the start of their names
        const QList<QPair<const char *, const char *>> pairs = {
            {"Europe/Berlin", "America/New_York"},  {"America/New_York", "Europe/Berlin"},
            {"Europe/Berlin", "Australia/Sydney"},  {"Australia/Sydney", "Australia/Lord_Howe"},
            {"UTC", "Asia/Kolkata"},                {"Asia/Kolkata", "UTC"},
            {"Australia/Lord_Howe", "Europe/Berlin"}, {"UTC", "Europe/Berlin"},
            {"America/New_York", "UTC"},
        };
        for (const auto &pair : pairs) {
            for (const char *action : {"re-import", "rebuild", "upgrade"}) {
                QTest::newRow(qPrintable(QStringLiteral("%1 then %2, %3").arg(pair.first, pair.second, action)))
                    << QByteArray(pair.first) << QByteArray(pair.second) << QString::fromLatin1(action) << QStringList();
            }
        }
        const QStringList flow{stamp(kLater) + QStringLiteral("_BRP")};
        const QStringList night{stamp(kEarlier), stamp(kLater)};
        for (const auto &pair : {QPair<const char *, const char *>{"Europe/Berlin", "Europe/Berlin"},
                                 QPair<const char *, const char *>{"Europe/Berlin", "America/New_York"},
                                 QPair<const char *, const char *>{"America/New_York", "Australia/Sydney"}}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 then %2, rebuild, a BRP file gone").arg(pair.first, pair.second)))
                << QByteArray(pair.first) << QByteArray(pair.second) << QStringLiteral("rebuild") << flow;
            QTest::newRow(qPrintable(QStringLiteral("%1 then %2, rebuild, a night's files gone").arg(pair.first, pair.second)))
                << QByteArray(pair.first) << QByteArray(pair.second) << QStringLiteral("rebuild") << night;
        }
    }
    void inAnotherZone()
    {
        QFETCH(QByteArray, storedIn);
        QFETCH(QByteArray, runIn);
        QFETCH(QString, action);
        QFETCH(QStringList, gone);
        const Figures expectedClean = clean(runIn).figures;
        QVERIFY(!expectedClean.sessions.isEmpty());

        std::optional<TestZone> zone;
        zone.emplace(storedIn);
        LoaderImportFixture import;
        QVERIFY(stored(import, m_card.path()));
        int removed = 0;
        QDirIterator it(import.machine(kSerial)->getBackupPath(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            for (const QString &start : std::as_const(gone)) {
                if (it.fileName().startsWith(start)) {
                    QVERIFY(QFile::remove(path));
                    ++removed;
                }
            }
        }
        QCOMPARE(removed > 0, !gone.isEmpty());
        if (action == QLatin1String("upgrade")) {
            const int version = ResmedLoader().loaderVersion();
            QVERIFY(import.db().exec(QStringLiteral("UPDATE machines SET data_version = %1").arg(version - 1)));
        }
        const Figures before = figures();

        // The next run, in the other zone.
        zone.reset();
        zone.emplace(runIn);
        QList<DeviceRebuild::KeptSession> kept;
        if (action == QLatin1String("upgrade")) {
            UpgradeRunner runner(import);
            const QStringList titles = runner.reopenUpgrading();
            QVERIFY2(titles == QStringList{"Device Database Changes"}, qPrintable(titles.join(" / ")));
            kept = runner.kept();
        } else {
            QVERIFY(import.reopen());
            backUpCards(import);
        }
        if (action == QLatin1String("re-import")) {
            reimportAddsNothing(import, m_card.path(), before);
            return;
        }
        if (action == QLatin1String("rebuild")) {
            QVERIFY(import.rebuild(kSerial) > 0);
            kept = import.keptSessions();
        }

        // The sessions read from what went are kept as they were stored, in time order, and named,
        // where a clean import here puts them: the rest of their night is read on this clock.
        QList<Recording> lost;
        for (const Recording &r : kRecordings) {
            if (std::any_of(gone.cbegin(), gone.cend(), [&r](const QString &start) { return start.startsWith(stamp(r)); }))
                lost.append(r);
        }
        QVERIFY2(kept.size() == lost.size(), qPrintable(described(kept)));
        for (int i = 0; i < lost.size(); ++i) {
            QCOMPARE(kept.at(i).cause, DeviceRebuild::KeptSession::Cause::Lacks);
            QVERIFY2(kept.at(i).why.contains(stamp(lost.at(i)) + QLatin1Char('_')), qPrintable(kept.at(i).why));
            const qint64 cleanId = localClockMs(lost.at(i).date, lost.at(i).time, EDFInfo::timeZone) / 1000;
            QCOMPARE(qint64(kept.at(i).id), cleanId);
            QCOMPARE(kept.at(i).date, lost.at(i).time.hour() < 12 ? lost.at(i).date.addDays(-1) : lost.at(i).date);
        }
        // Now and as the next start finds it.
        const QStringList expectedTimes = clean(runIn).times;
        for (int pass = 0; pass < 2; ++pass) {
            const Figures now = figures();
            const QString diff = difference(now.sessions, expectedClean.sessions)
                                 + difference(now.events, expectedClean.events) + difference(now.days, expectedClean.days)
                                 + difference(storedTimes(), expectedTimes);
            QVERIFY2(diff.isEmpty(), qPrintable(diff));
            QVERIFY(import.reopen());
        }
    }

    // A rebuild whose last step fails leaves everything as it was stored: the session it kept and
    // moved to this run's clock goes back, in memory as in the database.
    void keptSessionGoesBackWhenTheRebuildFails()
    {
        std::optional<TestZone> zone;
        zone.emplace("Europe/Berlin");
        LoaderImportFixture import;
        QVERIFY(stored(import, m_card.path()));
        QDirIterator it(import.machine(kSerial)->getBackupPath(), {stamp(kLater) + QStringLiteral("_BRP.edf*")}, QDir::Files,
                        QDirIterator::Subdirectories);
        QVERIFY(it.hasNext());
        QVERIFY(QFile::remove(it.next()));
        const auto held = [&import] {
            QList<QPair<SessionID, qint64>> sessions;
            for (const Session *s : import.machine(kSerial)->sessionList())
                sessions.append({s->session(), s->realFirst()});
            std::sort(sessions.begin(), sessions.end());
            return sessions;
        };
        const auto heldBefore = held();

        zone.reset();
        zone.emplace("America/New_York");
        QVERIFY(import.reopen());
        backUpCards(import);
        const Figures before = figures();
        // The device's row is stamped last, once the sessions are settled.
        QVERIFY(import.db().exec(QStringLiteral("CREATE TEMP TRIGGER refuse_stamp BEFORE UPDATE ON machines WHEN "
                                                "NEW.last_imported IS NOT OLD.last_imported BEGIN SELECT RAISE(ABORT, "
                                                "'refused'); END")));
        LogCapture log;
        QVERIFY(import.rebuild(kSerial) <= 0);
        QVERIFY2(!log.containing("Session now starts").isEmpty(), qPrintable(log.problems().join(QLatin1Char('\n'))));
        QVERIFY(!log.containing("rolled back the import").isEmpty());
        QCOMPARE(held(), heldBefore);
        QString diff = difference(figures(), before);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QVERIFY(import.reopen());
        QCOMPARE(held(), heldBefore);
    }

    // The recorded card (a year of nights, most of them of STR.edf alone), stored in one zone and
    // run again in another: the same as a clean import there, or unchanged by a re-import.
    void recordedCardInAnotherZone_data()
    {
        QTest::addColumn<QByteArray>("storedIn");
        QTest::addColumn<QByteArray>("runIn");
        QTest::addColumn<QString>("action");
        QTest::newRow("Berlin then New York, re-import") << QByteArray("Europe/Berlin")
                                                         << QByteArray("America/New_York") << QStringLiteral("re-import");
        QTest::newRow("New York then Berlin, re-import") << QByteArray("America/New_York")
                                                         << QByteArray("Europe/Berlin") << QStringLiteral("re-import");
        QTest::newRow("Berlin then New York, rebuild") << QByteArray("Europe/Berlin") << QByteArray("America/New_York")
                                                       << QStringLiteral("rebuild");
        QTest::newRow("UTC then Kolkata, rebuild") << QByteArray("UTC") << QByteArray("Asia/Kolkata")
                                                   << QStringLiteral("rebuild");
        QTest::newRow("Sydney then Lord Howe, rebuild")
            << QByteArray("Australia/Sydney") << QByteArray("Australia/Lord_Howe") << QStringLiteral("rebuild");
        // The session read from a file the backup lost is kept, where a clean import here puts it.
        QTest::newRow("Lord Howe then New York, rebuild, the BRP file gone")
            << QByteArray("Australia/Lord_Howe") << QByteArray("America/New_York") << QStringLiteral("rebuild, gone");
    }
    void recordedCardInAnotherZone()
    {
        QFETCH(QByteArray, storedIn);
        QFETCH(QByteArray, runIn);
        QFETCH(QString, action);
        const QString card = testfiles::realDataDir() + QStringLiteral("/resmed-airsense10-card");
        if (!QFile::exists(card + QStringLiteral("/STR.edf")))
            QSKIP("the recorded ResMed card is not there");
        const Figures expected = clean(runIn, card).figures;
        QVERIFY(!expected.sessions.isEmpty());
        std::optional<TestZone> zone;
        zone.emplace(storedIn);
        LoaderImportFixture import;
        QVERIFY(stored(import, card));
        const Figures before = figures();
        zone.reset();
        zone.emplace(runIn);
        QVERIFY(import.reopen());
        backUpCards(import);
        if (action == QLatin1String("re-import")) {
            reimportAddsNothing(import, card, before);
            return;
        }
        const bool gone = action.endsWith(QLatin1String("gone"));
        if (gone) {
            QDirIterator it(import.machine(QStringLiteral("22201577318"))->getBackupPath(), {"*_BRP.edf*"}, QDir::Files,
                            QDirIterator::Subdirectories);
            QVERIFY(it.hasNext());
            QVERIFY(QFile::remove(it.next()));
        }
        QVERIFY(import.rebuild(QStringLiteral("22201577318")) > 0);
        const QList<DeviceRebuild::KeptSession> kept = import.keptSessions();
        QVERIFY2(kept.size() == (gone ? 1 : 0), qPrintable(described(kept)));
        const QString diff = difference(figures(), expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // The recorded card (days whose record counts more mask periods than it lists among them)
    // stored in Berlin, backed up without the notes of what each session was read from, restored
    // in Sydney, then imported again there or rebuilt there: each night once, where a clean import
    // there puts it.
    void recordedCardRestoredWithoutNotes_data()
    {
        QTest::addColumn<int>("action");
        for (const zoneruns::Action action : {zoneruns::Reimport, zoneruns::Rebuild})
            QTest::newRow(qPrintable(zoneruns::name(action))) << int(action);
    }
    void recordedCardRestoredWithoutNotes()
    {
        QFETCH(int, action);
        const QString card = testfiles::realDataDir() + QStringLiteral("/resmed-airsense10-card");
        if (!QFile::exists(card + QStringLiteral("/STR.edf")))
            QSKIP("the recorded ResMed card is not there");
        const zoneruns::Outcome o =
            zoneruns::run([] { return std::make_unique<ResmedLoader>(); }, card, "Europe/Berlin", "Australia/Sydney",
                          zoneruns::Action(action), {}, {"Australia/Sydney", true, false});
        QVERIFY2(o.difference.isEmpty(), qPrintable(o.difference));
        QVERIFY(o.ran);
    }

    // The recorded card's STR.edf alone (an empty DATALOG), stored in Berlin, restored without
    // notes in another zone and imported again there: the days both the store and the loader
    // purge from are read again once, each with its row, as a clean import there.
    void recordedStrRestoredWithoutNotes_data() { zoneruns::addUnnotedRows(); }
    void recordedStrRestoredWithoutNotes()
    {
        const QString recorded = testfiles::realDataDir() + QStringLiteral("/resmed-airsense10-card");
        if (!QFile::exists(recorded + QStringLiteral("/STR.edf")))
            QSKIP("the recorded ResMed card is not there");
        QTemporaryDir card;
        for (const char *name : {"STR.edf", "Identification.tgt", "Identification.crc"})
            QVERIFY(QFile::copy(recorded + u'/' + QLatin1String(name), card.filePath(QLatin1String(name))));
        QVERIFY(QDir(card.path()).mkdir(QStringLiteral("DATALOG")));
        const QString diff = zoneruns::unnotedRow([] { return std::make_unique<ResmedLoader>(); }, card.path());
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // The same with a card of STR.edf alone built here, in winter and summer: a period after two or
    // four on the device's clock, stored in Berlin, lies on the next day in Sydney, beside that
    // day's own period. The card has no files to place it by; its STR.edf periods are.
    void strAloneRestoredWithoutNotes_data() { zoneruns::addUnnotedRows(); }
    void strAloneRestoredWithoutNotes()
    {
        QTemporaryDir card;
        {
            TestZone utc("UTC");
            QVERIFY(writeRecordings(card.path(),
                                    {{QDate(2025, 1, 9), QTime(22, 0), 120, false},
                                     {QDate(2025, 1, 10), QTime(3, 0), 40, false},
                                     {QDate(2025, 1, 10), QTime(22, 0), 120, false},
                                     {QDate(2025, 6, 19), QTime(23, 0), 200, false},
                                     {QDate(2025, 6, 20), QTime(4, 30), 20, false},
                                     {QDate(2025, 6, 20), QTime(23, 30), 180, false}},
                                    {}));
        }
        const QString diff = zoneruns::unnotedRow([] { return std::make_unique<ResmedLoader>(); }, card.path());
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
};

QUILM_TEST_MAIN(TestResmedZoneRuns)
#include "tst_resmedZoneRuns.moc"
