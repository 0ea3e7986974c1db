#include "DormLib/database/databaseManager.h"
#include "DormLib/import/profileImportContext.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include "support/logCapture.h"
#include "support/recordedRows.h"
#include "support/sessionData.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testDatabase.h"
#include "support/testMain.h"
#include "support/testZone.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

std::atomic<int> s_deleted{0};

// Counts its deletions, so the tests can tell a discarded session from a leaked one.
class CountedSession : public Session
{
public:
    // pressure tells two recordings of one start apart.
    CountedSession(Machine *machine, qint64 first, qint64 minutes, qint16 pressure = 100)
        : Session(machine, SessionID(first / 1000))
    {
        s_first = first;
        s_last = first + minutes * kMinute;
        addSteadyWaveform(*this, ch::Pressure, first, int(minutes), pressure, float(kMinute));
    }
    ~CountedSession() override { ++s_deleted; }
};

MachineInfo deviceInfo(const QString &loader, const QString &serial)
{
    return MachineInfo(MT_CPAP, 0, loader, QStringLiteral("Brand"), QStringLiteral("Model"), QString(), serial,
                       QString());
}

const QString kLoader = QStringLiteral("PRS1");
const QString kSerial = QStringLiteral("P1234");

// Three nights' sessions, two of them on the first day (days split at noon).
const QList<qint64> kStarts{T0, T0 + 2 * kHour, T0 + 24 * kHour};

} // namespace

class TestImportContext : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StoredProfile> m_stored;

    Profile *profile() const { return m_stored->profile(); }
    TestDatabase &db() const { return m_stored->db(); }
    int rows(const char *table) const { return recordedrows::rowCount(db(), QLatin1String(table)); }

    bool addRun(ImportContext &context, const QList<qint64> &starts)
    {
        bool all = true;
        for (qint64 start : starts)
            all = context.AddSession(new CountedSession(context.machine(), start, 60)) && all;
        return all;
    }

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void init()
    {
        m_stored = std::make_unique<StoredProfile>();
        QVERIFY(m_stored->open());
        profile()->setDatabaseId(m_stored->profileRow());
        s_deleted = 0;
    }

    void cleanup()
    {
        if (DatabaseManager::instance().isInTransaction())
            DatabaseManager::instance().rollback();
        m_stored.reset();
    }

    void machineCreatedOrFound_data()
    {
        QTest::addColumn<QString>("loader");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("sameMachine");
        QTest::newRow("same loader and serial") << kLoader << kSerial << true;
        QTest::newRow("other serial") << kLoader << "P9999" << false;
        QTest::newRow("other loader") << "ResMed" << kSerial << false;
    }

    // A known device is found through the profile; any other gets a new machine and row.
    void machineCreatedOrFound()
    {
        QFETCH(QString, loader);
        QFETCH(QString, serial);
        QFETCH(bool, sameMachine);
        ProfileImportContext first(profile());
        Machine *known = first.CreateMachineFromInfo(deviceInfo(kLoader, kSerial));
        QVERIFY(known);
        QVERIFY(known->m_databaseId > 0);
        QCOMPARE(profile()->lookupMachine(kSerial, kLoader), known);

        LogCapture log;
        ProfileImportContext second(profile());
        Machine *machine = second.CreateMachineFromInfo(deviceInfo(loader, serial));
        QVERIFY(machine);
        QCOMPARE(machine == known, sameMachine);
        QCOMPARE(second.machine(), machine);
        QCOMPARE(second.machineInfo().serial, serial);
        QCOMPARE(profile()->lookupMachine(serial, loader), machine);
        QCOMPARE(rows("machines"), sameMachine ? 1 : 2);
        const QString saved = QStringLiteral("ProfileImportContext::CreateMachineFromInfo() - Saved machine \"%1\" \"%2\" to database with ID %3")
                                  .arg(loader, serial)
                                  .arg(machine->m_databaseId);
        QCOMPARE(log.count(QtDebugMsg, saved), sameMachine ? 0 : 1);
    }

    void createdTwice()
    {
        LogCapture log;
        ProfileImportContext context(profile());
        Machine *first = context.CreateMachineFromInfo(deviceInfo(kLoader, kSerial));
        Machine *second = context.CreateMachineFromInfo(deviceInfo(kLoader, QStringLiteral("P2")));
        QVERIFY(first != second);
        QCOMPARE(context.machine(), second);
        QCOMPARE(log.count(QtWarningMsg,
                           QStringLiteral("ProfileImportContext::CreateMachineFromInfo called more than once for this context!")),
                 1);
    }

    void finalizeStoresInCallersTransaction_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::newRow("committed") << true;
        QTest::newRow("rolled back") << false;
    }

    // Nothing is written before FinalizeImport; then every session, the machine's import time
    // and the two days' summaries are written inside the caller's transaction, and go with it.
    void finalizeStoresInCallersTransaction()
    {
        QFETCH(bool, commit);
        DatabaseManager &manager = DatabaseManager::instance();
        QVERIFY(manager.transaction());
        ProfileImportContext context(profile());
        Machine *machine = context.CreateMachineFromInfo(deviceInfo(kLoader, kSerial));
        QVERIFY(addRun(context, kStarts));
        QCOMPARE(rows("sessions"), 0);
        QVERIFY(context.HasSession(SessionID(kStarts.at(1) / 1000)));
        QVERIFY(machine->sessionList().isEmpty());

        QVERIFY(context.FinalizeImport());
        QVERIFY(manager.isInTransaction());
        QCOMPARE(rows("sessions"), 3);
        QCOMPARE(rows("daily_summaries"), 2);
        QCOMPARE(machine->sessionList().size(), 3);
        QCOMPARE(machine->m_days.size(), 2);
        QVERIFY(context.HasSession(SessionID(kStarts.at(1) / 1000)));
        QVERIFY(machine->m_info.lastimported.isValid());
        const QString stamped =
            db().scalar(QStringLiteral("SELECT last_imported FROM machines WHERE id = ?"), {machine->m_databaseId}).toString();
        QCOMPARE(stamped, machine->m_info.lastimported.toString(Qt::ISODate));
        for (Session *s : machine->sessionList())
            QVERIFY(s->eventlist().isEmpty());
        QCOMPARE(int(s_deleted), 0);

        QVERIFY(commit ? manager.commit() : manager.rollback());
        QCOMPARE(rows("sessions"), commit ? 3 : 0);
        QCOMPARE(rows("daily_summaries"), commit ? 2 : 0);
        QCOMPARE(rows("machines"), commit ? 1 : 0);
    }

    // One refused insert: FinalizeImport fails, names the session, files nothing and frees the
    // whole run; the caller's rollback leaves no row behind.
    void storeFailureFailsTheImport()
    {
        const SessionID refused = SessionID(kStarts.at(1) / 1000);
        QVERIFY(db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON sessions WHEN NEW.session_id = %1 "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                              .arg(refused)));
        DatabaseManager &manager = DatabaseManager::instance();
        QVERIFY(manager.transaction());
        LogCapture log;
        ProfileImportContext context(profile());
        Machine *machine = context.CreateMachineFromInfo(deviceInfo(kLoader, kSerial));
        QVERIFY(addRun(context, kStarts));

        QVERIFY(!context.FinalizeImport());
        QVERIFY(log.texts(QtWarningMsg).contains(QStringLiteral("ImportContext::AddSession: Failed to store session %1").arg(refused)));
        QVERIFY(machine->sessionList().isEmpty());
        QVERIFY(machine->m_days.isEmpty());
        QCOMPARE(int(s_deleted), 3);
        QVERIFY(context.FinalizeImport()); // the run is empty now

        QVERIFY(manager.rollback());
        QCOMPARE(rows("sessions"), 0);
        QCOMPARE(rows("machines"), 0);
        QCOMPARE(rows("daily_summaries"), 0);
    }

    void storedAsTheRunGoes_data()
    {
        QTest::addColumn<bool>("refuseLast");
        QTest::newRow("all stored") << false;
        QTest::newRow("last batch refused") << true;
    }

    // Sessions stored before the end of the run are filed and freed at once; a store that fails
    // later takes them out of the machine again, like the rest of the run.
    void storedAsTheRunGoes()
    {
        QFETCH(bool, refuseLast);
        if (refuseLast) {
            QVERIFY(db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON sessions WHEN NEW.session_id = "
                                             "%1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                  .arg(kStarts.at(2) / 1000)));
        }
        DatabaseManager &manager = DatabaseManager::instance();
        QVERIFY(manager.transaction());
        ProfileImportContext context(profile());
        Machine *machine = context.CreateMachineFromInfo(deviceInfo(kLoader, kSerial));
        QVERIFY(addRun(context, kStarts.mid(0, 2)));
        QCOMPARE(context.AddedSessionCount(), 2);
        QVERIFY(context.StoreAddedSessions());
        QCOMPARE(context.AddedSessionCount(), 0);
        QCOMPARE(rows("sessions"), 2);
        QCOMPARE(machine->sessionList().size(), 2);
        for (Session *s : machine->sessionList())
            QVERIFY(s->eventlist().isEmpty());
        QVERIFY(context.HasSession(SessionID(kStarts.at(0) / 1000)));

        QVERIFY(addRun(context, kStarts.mid(2)));
        QCOMPARE(context.FinalizeImport(), !refuseLast);
        QCOMPARE(machine->sessionList().size(), refuseLast ? 0 : 3);
        QCOMPARE(int(s_deleted), refuseLast ? 3 : 0);
        if (!refuseLast) {
            QCOMPARE(rows("sessions"), 3);
            QCOMPARE(rows("daily_summaries"), 2);
            QVERIFY(machine->m_info.lastimported.isValid());
        }
        QVERIFY(refuseLast ? manager.rollback() : manager.commit());
    }

    void dayRowsFollowTheSessions_data()
    {
        QTest::addColumn<QList<qint64>>("purged"); // starts of stored sessions the next run purges
        QTest::addColumn<QList<qint64>>("filed");  // starts of the sessions it files
        QTest::addColumn<QStringList>("days");     // date|sessions|hours
        QTest::newRow("a day loses one of its two sessions")
            << QList<qint64>{kStarts.at(1)} << QList<qint64>{}
            << QStringList{"2023-11-14|1|1", "2023-11-15|1|1"};
        QTest::newRow("a day loses its only session")
            << QList<qint64>{kStarts.at(2)} << QList<qint64>{} << QStringList{"2023-11-14|2|2"};
        QTest::newRow("a session read again with a start on the next day")
            << QList<qint64>{kStarts.at(1)} << QList<qint64>{kStarts.at(1) + 12 * kHour}
            << QStringList{"2023-11-14|1|1", "2023-11-15|2|2"};
        QTest::newRow("both days' sessions read again on a third day")
            << kStarts << QList<qint64>{kStarts.at(2) + 24 * kHour} << QStringList{"2023-11-16|1|1"};
    }

    // A run that purges stored sessions leaves the row of every day they left worked out again,
    // or gone with the last of them, whether or not it files anything on that day.
    void dayRowsFollowTheSessions()
    {
        QFETCH(QList<qint64>, purged);
        QFETCH(QList<qint64>, filed);
        QFETCH(QStringList, days);
        TestZone zone("UTC");
        {
            ProfileImportContext first(profile());
            first.CreateMachineFromInfo(deviceInfo(kLoader, kSerial));
            QVERIFY(addRun(first, kStarts));
            QVERIFY(first.FinalizeImport());
        }
        const QString daysQuery =
            QStringLiteral("SELECT date, session_count, round(total_hours, 3) FROM daily_summaries ORDER BY date");
        QCOMPARE(storedtables::rows(daysQuery), (QStringList{"2023-11-14|2|2", "2023-11-15|1|1"}));

        DatabaseManager &manager = DatabaseManager::instance();
        QVERIFY(manager.transaction());
        ProfileImportContext next(profile());
        Machine *machine = next.CreateMachineFromInfo(deviceInfo(kLoader, kSerial));
        for (qint64 start : purged)
            QVERIFY(next.PurgeSession(machine->SessionExists(SessionID(start / 1000))));
        QVERIFY(addRun(next, filed));
        QVERIFY(next.FinalizeImport());
        QVERIFY(manager.commit());
        QCOMPARE(storedtables::rows(daysQuery), days);
    }

    void emptyRunTouchesNothing()
    {
        ProfileImportContext context(profile());
        Machine *machine = context.CreateMachineFromInfo(deviceInfo(kLoader, kSerial));
        QVERIFY(context.FinalizeImport());
        QVERIFY(!machine->m_info.lastimported.isValid());
        QCOMPARE(db().scalar(QStringLiteral("SELECT last_imported FROM machines")).toString(), QString());
        QCOMPARE(rows("daily_summaries"), 0);
    }

    void duplicatesDiscarded_data()
    {
        QTest::addColumn<bool>("heldByMachine");
        QTest::newRow("twice in one import") << false;
        QTest::newRow("already in the machine") << true;
    }

    // The first copy of a session stays, stored once; the other is deleted, not leaked, and
    // never overwrites the stored one. Twice in one import it is another recording: it is skipped
    // and named, and the run keeps the first.
    void duplicatesDiscarded()
    {
        QFETCH(bool, heldByMachine);
        const SessionID id = SessionID(T0 / 1000);
        Machine *machine = nullptr;
        if (heldByMachine) {
            ProfileImportContext earlier(profile());
            machine = earlier.CreateMachineFromInfo(deviceInfo(kLoader, kSerial));
            QVERIFY(addRun(earlier, {T0}));
            QVERIFY(earlier.FinalizeImport());
        }
        Session *kept = heldByMachine ? machine->SessionExists(id) : nullptr;
        LogCapture log;
        ProfileImportContext context(profile());
        machine = context.CreateMachineFromInfo(deviceInfo(kLoader, kSerial));
        QCOMPARE(context.HasSession(id), heldByMachine);
        QVERIFY(context.AddSession(new CountedSession(machine, T0, 60)));
        if (!heldByMachine) {
            QVERIFY(!context.AddSession(new CountedSession(machine, T0, 90, 120)));
            QCOMPARE(log.texts(QtWarningMsg)
                         .filter(QStringLiteral("ImportContext::AddSession: could not store the recording %1 (").arg(id))
                         .size(),
                     1);
        }
        QCOMPARE(int(s_deleted), heldByMachine ? 0 : 1);
        QCOMPARE(context.sharedIds().size(), heldByMachine ? 0 : 1);
        QCOMPARE(context.skippedReadingOf(id), !heldByMachine);
        if (!heldByMachine)
            QCOMPARE(context.sharedIds().first().heldStart, T0);
        QVERIFY(context.FinalizeImport());
        QCOMPARE(int(s_deleted), 1);
        QCOMPARE(machine->sessionList().size(), 1);
        if (heldByMachine)
            QCOMPARE(machine->SessionExists(id), kept);
        QCOMPARE(machine->SessionExists(id)->last(), T0 + 60 * kMinute);
        QCOMPARE(rows("sessions"), 1);
    }

    // Two copies of one recording in one run (a file and a copy of it made while the device still
    // recorded), in either order: the longer is stored, the other goes without a word.
    void copiesInOneRunKeepTheLonger_data()
    {
        QTest::addColumn<bool>("shorterFirst");
        QTest::newRow("the shorter first") << true;
        QTest::newRow("the longer first") << false;
    }
    void copiesInOneRunKeepTheLonger()
    {
        QFETCH(bool, shorterFirst);
        const auto reading = [](Machine *machine, int minutes) {
            auto *s = new CountedSession(machine, T0, minutes);
            QVector<qint16> flow(minutes * 60);
            for (int i = 0; i < flow.size(); ++i)
                flow[i] = qint16((i * 7) % 50);
            addWaveform(*s, ch::FlowRate, T0, flow, 1000.0F);
            return s;
        };
        LogCapture log;
        {
            ProfileImportContext context(profile());
            Machine *machine = context.CreateMachineFromInfo(deviceInfo(kLoader, kSerial));
            for (const int minutes : shorterFirst ? QList<int>{20, 60} : QList<int>{60, 20})
                QVERIFY(context.AddSession(reading(machine, minutes)));
            QVERIFY(context.sharedIds().isEmpty());
            QVERIFY(log.texts(QtWarningMsg).filter(QStringLiteral("could not store the recording")).isEmpty());
            QVERIFY(context.FinalizeImport());
            QCOMPARE(rows("sessions"), 1);
            QCOMPARE(machine->SessionExists(SessionID(T0 / 1000))->last(), T0 + 60 * kMinute);
        }
        // The shorter copy is deleted by the time the run is over, not leaked.
        QCOMPARE(int(s_deleted), 1);
    }

    // Two tasks adding one id at the same moment: exactly one copy is kept, the other deleted
    // and named, and the run keeps the rest.
    void sameIdFromTwoThreads()
    {
        ProfileImportContext context(profile());
        Machine *machine = context.CreateMachineFromInfo(deviceInfo(kLoader, kSerial));
        constexpr int kRounds = 1000;
        int keptTotal = 0;
        for (int round = 0; round < kRounds; ++round) {
            const qint64 start = T0 + round * kHour;
            auto *a = new CountedSession(machine, start, 30);
            auto *b = new CountedSession(machine, start, 30, 120);
            std::atomic<int> kept{0};
            std::atomic<bool> go{false};
            auto add = [&](Session *s) {
                while (!go) {
                }
                if (context.AddSession(s))
                    ++kept;
            };
            std::thread first(add, a);
            std::thread second(add, b);
            go = true;
            first.join();
            second.join();
            QCOMPARE(int(kept), 1);
            keptTotal += kept;
        }
        QCOMPARE(int(s_deleted), kRounds);
        QCOMPARE(context.sharedIds().size(), kRounds);
        QVERIFY(context.FinalizeImport());
        QCOMPARE(machine->sessionList().size(), keptTotal);
        QCOMPARE(rows("sessions"), kRounds);
    }

    void unexpectedDataReportedOnce()
    {
        ProfileImportContext context(profile());
        QList<QSet<QString>> reported;
        connect(&context, &ImportContext::importEncounteredUnexpectedData, this,
                [&](MachineInfo info, QSet<QString> &messages) {
                    QCOMPARE(info.serial, kSerial);
                    reported.append(messages);
                });
        // Without a machine there is nobody to report to: the note is dropped.
        context.NoteUnexpectedData(QStringLiteral("early"));
        context.FlushUnexpectedData();
        QVERIFY(reported.isEmpty());

        context.CreateMachineFromInfo(deviceInfo(kLoader, kSerial));
        context.NoteUnexpectedData(QStringLiteral("mode 9"));
        context.NoteUnexpectedData(QStringLiteral("mode 9"));
        context.NoteUnexpectedData(QStringLiteral("flag 3"));
        context.FlushUnexpectedData();
        QCOMPARE(reported.size(), 1);
        QCOMPARE(reported.at(0), (QSet<QString>{QStringLiteral("mode 9"), QStringLiteral("flag 3")}));

        // Another import of the same machine reports only what is new, at its end.
        {
            ProfileImportContext next(profile());
            connect(&next, &ImportContext::importEncounteredUnexpectedData, this,
                    [&](MachineInfo, QSet<QString> &messages) { reported.append(messages); });
            next.CreateMachineFromInfo(deviceInfo(kLoader, kSerial));
            next.NoteUnexpectedData(QStringLiteral("mode 9"));
            next.FlushUnexpectedData();
            QCOMPARE(reported.size(), 1);
            next.NoteUnexpectedData(QStringLiteral("mode 9"));
            next.NoteUnexpectedData(QStringLiteral("mode 10"));
        }
        QCOMPARE(reported.size(), 2);
        QCOMPARE(reported.at(1), QSet<QString>{QStringLiteral("mode 10")});
    }

    // The one line about skipped files names the first few by name, how many more, and the nights
    // they belong to; a file noted twice counts once and keeps its first reason.
    void skippedFilesLine_data()
    {
        // "path|yyyy-MM-dd" or "path" without a night; "|folder" after the night for a folder.
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("line");
        QTest::newRow("none") << QStringList{} << QString();
        QTest::newRow("one file") << QStringList{"/card/DATALOG/20241207/20241207_231500_BRP.edf|2024-12-07"}
                                  << "1 file could not be read: 20241207_231500_BRP.edf; the night it belongs to is "
                                     "incomplete: 2024-12-07";
        QTest::newRow("three files of one night, noted in any order")
            << QStringList{"/c/20241207_231500_SAD.edf|2024-12-07", "/c/20241207_231500_BRP.edf|2024-12-07",
                           "/c/20241207_231500_PLD.edf|2024-12-07", "/c/20241207_231500_BRP.edf|2024-12-07"}
            << "3 files could not be read: 20241207_231500_BRP.edf, 20241207_231500_PLD.edf, "
               "20241207_231500_SAD.edf; the night they belong to is incomplete: 2024-12-07";
        QStringList many;
        for (int day = 9; day >= 1; --day)
            many << QStringLiteral("/c/2025030%1_220000_EVE.edf|2025-03-0%1").arg(day);
        many << "/c/Identification.tgt";
        QTest::newRow("many files") << many
                                    << "10 files could not be read: 20250301_220000_EVE.edf, 20250302_220000_EVE.edf, "
                                       "20250303_220000_EVE.edf, 20250304_220000_EVE.edf, 20250305_220000_EVE.edf and "
                                       "5 more; the nights they belong to are incomplete: 2025-03-01, 2025-03-02, "
                                       "2025-03-03, 2025-03-04, 2025-03-05, 2025-03-06, 2025-03-07, 2025-03-08, "
                                       "2025-03-09";
        QTest::newRow("a night folder") << QStringList{"/card/DATALOG/20251126|2025-11-26|folder"}
                                        << "1 folder could not be read: 20251126; the night it belongs to is "
                                           "incomplete: 2025-11-26";
        QTest::newRow("files and a folder")
            << QStringList{"/c/20250302/20250302_223000_BRP.edf|2025-03-02", "/c/20250304|2025-03-04|folder",
                           "/c/20250303/20250303_223000_PLD.edf|2025-03-03"}
            << "2 files and 1 folder could not be read: 20250302_223000_BRP.edf, 20250303_223000_PLD.edf, 20250304; "
               "the nights they belong to are incomplete: 2025-03-02, 2025-03-03, 2025-03-04";
        QTest::newRow("files of no night, one name twice")
            << QStringList{"/a/night.dat", "/b/night.dat", "/b/other.dat"}
            << "3 files could not be read: /a/night.dat, /b/night.dat, other.dat";
    }

    void skippedFilesLine()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, line);
        const auto context = std::make_unique<ProfileImportContext>(profile());
        for (const QString &entry : std::as_const(paths)) {
            const QString path = entry.section(QLatin1Char('|'), 0, 0);
            const QDate night = QDate::fromString(entry.section(QLatin1Char('|'), 1), Qt::ISODate);
            const bool known = std::any_of(context->skippedFiles().cbegin(), context->skippedFiles().cend(),
                                           [&](const SkippedFile &f) { return f.path == path; });
            const bool folder = entry.section(QLatin1Char('|'), 2) == QLatin1String("folder");
            QCOMPARE(context->NoteSkippedFile(path, QStringLiteral("why ") + path, night, folder), !known);
        }
        for (const SkippedFile &file : context->skippedFiles())
            QCOMPARE(file.reason, QStringLiteral("why ") + file.path);
        QCOMPARE(skippedFilesSummary(context->skippedFiles()), line);
    }
};

QUILM_TEST_GUILESS_MAIN(TestImportContext)
#include "tst_importContext.moc"
