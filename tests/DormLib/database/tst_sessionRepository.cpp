#include <QtTest>

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/sessionRepository.h"
#include "DormLib/database/sessionSettingsRepository.h"
#include "DormLib/database/sessionSlicesRepository.h"
#include "support/messageLog.h"
#include "support/recordedRows.h"
#include "support/repositoryFailure.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <functional>
#include <memory>

using namespace recordedrows;

namespace {

const qint64 kBase = 1700000000000LL; // 2023-11-14, ms since the epoch
const qint64 kHour = 3600000LL;

SessionRecord session(qint64 machineRowId, qint64 number, qint64 start, qint64 end, int enabled = 1)
{
    SessionRecord record;
    record.session_id = number;
    record.machine_id = machineRowId;
    record.start_time = start;
    record.end_time = end;
    record.duration = end - start;
    record.enabled = enabled;
    return record;
}

QList<qint64> numbers(const QList<SessionRecord> &records)
{
    QList<qint64> list;
    for (const SessionRecord &r : records)
        list << r.session_id;
    return list;
}

// Rows of every table that hangs off a sessions row, sessions itself left out.
QMap<QString, int> dependentRows(const TestDatabase &db)
{
    QMap<QString, int> rows;
    for (const QString &table : sessionTables()) {
        if (table != QLatin1String("sessions"))
            rows.insert(table, rowCount(db, table));
    }
    return rows;
}

} // namespace

class TestSessionRepository : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    qint64 m_profile = 0;
    qint64 m_machine = 0;

    qint64 addBmcMachine(qint64 profileId, qint64 number, const QString &loader)
    {
        const qint64 machine = addMachine(*m_db, profileId, number);
        if (!m_db->exec(QStringLiteral("UPDATE machines SET loader_name = ? WHERE id = ?"), {loader, machine}))
            return -1;
        return machine;
    }

    // An event list of the session; type 0 is a waveform.
    bool addEventList(qint64 sessionRowId, int channel, int eventType, qint64 lastTime)
    {
        return m_db->exec(QStringLiteral("INSERT INTO event_lists (session_id, profile_id, channel_id, event_type, "
                                         "first_time, last_time, count) VALUES (?, ?, ?, ?, ?, ?, 10)"),
                          {sessionRowId, m_profile, channel, eventType, lastTime - 1000, lastTime});
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        m_profile = addProfile(*m_db, QStringLiteral("Jo"));
        m_machine = addMachine(*m_db, m_profile, 1);
        QVERIFY(m_profile > 0 && m_machine > 0);
    }
    void cleanup()
    {
        m_db.reset();
    }

    void createAndFindGiveBackEveryField()
    {
        SessionRepository repo;
        SessionRecord written = session(m_machine, 0xFFFFFFFFLL, kBase, kBase + 8 * kHour + 1, 0);
        written.summary_only = 1;
        written.no_settings = 1;
        written.events_loaded = 1;

        MessageLog log;
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
        const qint64 id = repo.create(written);
        QVERIFY(id > 0);
        QCOMPARE(log.messages(QtDebugMsg),
                 QStringList{QStringLiteral("SessionRepository::create() summary only session 4294967295")});

        for (const SessionRecord &read : {repo.findById(id), repo.findByMachineAndSessionId(m_machine, 0xFFFFFFFFLL)}) {
            QCOMPARE(read.id, id);
            QCOMPARE(read.session_id, 0xFFFFFFFFLL);
            QCOMPARE(read.machine_id, m_machine);
            QCOMPARE(read.start_time, kBase);
            QCOMPARE(read.end_time, kBase + 8 * kHour + 1);
            QCOMPARE(read.duration, 8 * kHour + 1);
            QCOMPARE(read.enabled, 0);
            QCOMPARE(read.summary_only, 1);
            QCOMPARE(read.no_settings, 1);
            QCOMPARE(read.events_loaded, 1);
            // The database's time stamps are UTC.
            QCOMPARE(read.created_at.timeSpec(), Qt::UTC);
            QVERIFY(read.created_at >= before && read.created_at <= QDateTime::currentDateTimeUtc().addSecs(2));
            QCOMPARE(read.updated_at, read.created_at);
        }
        // No debug line for an ordinary session.
        log.clear();
        QVERIFY(repo.create(session(m_machine, 2, kBase + kHour, kBase + 2 * kHour)) > 0);
        QVERIFY(log.messages(QtDebugMsg).isEmpty());
    }

    void missingRowsGiveDefaultRecords()
    {
        SessionRepository repo;
        MessageLog log;
        for (const SessionRecord &r : {repo.findById(12345), repo.findByMachineAndSessionId(m_machine, 7)}) {
            QCOMPARE(r.id, 0);
            QCOMPARE(r.enabled, 1);
            QCOMPARE(r.session_id, 0);
            QVERIFY(r.created_at.isNull());
        }
        QVERIFY(!repo.exists(m_machine, 7));
        QCOMPARE(repo.countByMachine(m_machine), 0);
        QVERIFY(log.messages(QtWarningMsg).isEmpty());
    }

    // A re-import finds the stored row and updates it in place: same row id, new values.
    void conflictIsSilentAndUpdateRewritesInPlace()
    {
        SessionRepository repo;
        const qint64 id = repo.create(session(m_machine, 42, kBase, kBase + kHour));
        QVERIFY(id > 0);
        QVERIFY(m_db->exec(QStringLiteral("UPDATE sessions SET updated_at = '2001-01-01 00:00:00' WHERE id = ?"), {id}));

        MessageLog log;
        SessionRecord again = session(m_machine, 42, kBase + 5, kBase + 2 * kHour, 0);
        again.no_settings = 1;
        QCOMPARE(repo.create(again), -1);
        QVERIFY(log.messages(QtWarningMsg).isEmpty());
        QCOMPARE(repo.findById(id).end_time, kBase + kHour);
        QCOMPARE(repo.countByMachine(m_machine), 1);

        again.id = repo.findByMachineAndSessionId(m_machine, 42).id;
        QCOMPARE(again.id, id);
        QVERIFY(repo.update(again));
        const SessionRecord read = repo.findById(id);
        QCOMPARE(read.start_time, kBase + 5);
        QCOMPARE(read.end_time, kBase + 2 * kHour);
        QCOMPARE(read.duration, 2 * kHour - 5);
        QCOMPARE(read.enabled, 0);
        QCOMPARE(read.no_settings, 1);
        QVERIFY(read.updated_at > QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
        QCOMPARE(repo.countByMachine(m_machine), 1);

        // The same number on another machine is another session.
        const qint64 other = addMachine(*m_db, m_profile, 2);
        QVERIFY(repo.create(session(other, 42, kBase, kBase + kHour)) > id);
        QVERIFY(log.messages(QtWarningMsg).isEmpty());
    }

    void updateOfMissingRowChangesNothing()
    {
        SessionRepository repo;
        const qint64 id = repo.create(session(m_machine, 1, kBase, kBase + kHour));
        SessionRecord ghost = session(m_machine, 1, kBase, kBase + 3 * kHour);
        ghost.id = id + 100;
        QVERIFY(repo.update(ghost));
        QVERIFY(repo.updateEnabled(id + 100, false));
        QCOMPARE(repo.findById(id).end_time, kBase + kHour);
        QCOMPARE(repo.findById(id).enabled, 1);
        QCOMPARE(rowCount(*m_db, QStringLiteral("sessions")), 1);
    }

    void otherCreateFailureIsLogged()
    {
        SessionRepository repo;
        MessageLog log;
        QCOMPARE(repo.create(session(m_machine + 99, 1, kBase, kBase + kHour)), -1);
        QCOMPARE(repositoryfailure::warningTexts(log), QStringList{QStringLiteral("SessionRepository::create() failed:")});
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("FOREIGN KEY constraint failed")));
        QCOMPARE(rowCount(*m_db, QStringLiteral("sessions")), 0);
    }

    void enabledFlagAndListsInStartOrder()
    {
        SessionRepository repo;
        const qint64 third = repo.create(session(m_machine, 1, kBase + 2 * kHour, kBase + 3 * kHour));
        const qint64 first = repo.create(session(m_machine, 2, kBase, kBase + kHour));
        const qint64 second = repo.create(session(m_machine, 3, kBase + kHour, kBase + 2 * kHour));
        const qint64 other = addMachine(*m_db, m_profile, 2);
        QVERIFY(repo.create(session(other, 4, kBase - kHour, kBase)) > 0);
        QVERIFY(third > 0 && first > 0 && second > 0);

        QCOMPARE(numbers(repo.findByMachine(m_machine)), (QList<qint64>{2, 3, 1}));
        QCOMPARE(numbers(repo.findEnabledByMachine(m_machine)), (QList<qint64>{2, 3, 1}));

        QVERIFY(repo.updateEnabled(second, false));
        QCOMPARE(repo.findById(second).enabled, 0);
        QCOMPARE(numbers(repo.findEnabledByMachine(m_machine)), (QList<qint64>{2, 1}));
        QCOMPARE(numbers(repo.findByMachine(m_machine)), (QList<qint64>{2, 3, 1}));
        QVERIFY(repo.updateEnabled(second, true));
        QCOMPARE(repo.findById(second).enabled, 1);

        QCOMPARE(repo.countByMachine(m_machine), 3);
        QVERIFY(repo.exists(m_machine, 3));
        QVERIFY(!repo.exists(other, 3));

        QVERIFY(repo.remove(second));
        QCOMPARE(numbers(repo.findByMachine(m_machine)), (QList<qint64>{2, 1}));
        QVERIFY(repo.removeByMachine(m_machine));
        QCOMPARE(repo.countByMachine(m_machine), 0);
        QCOMPARE(repo.countByMachine(other), 1);
    }

    // Sessions 1..3 cover [0,1h], [1h,2h] and [2h,3h] after the base time.
    void timeRange_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("exact bounds of one") << kBase + kHour << kBase + 2 * kHour << QList<qint64>{2};
        QTest::newRow("all") << kBase << kBase + 3 * kHour << QList<qint64>{1, 2, 3};
        QTest::newRow("starts a ms early") << kBase + kHour + 1 << kBase + 3 * kHour << QList<qint64>{3};
        QTest::newRow("ends a ms late") << kBase << kBase + 2 * kHour - 1 << QList<qint64>{1};
        QTest::newRow("inside one") << kBase + 1 << kBase + kHour - 1 << QList<qint64>{};
    }
    void timeRange()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(QList<qint64>, expected);
        SessionRepository repo;
        for (qint64 n : {3, 1, 2})
            QVERIFY(repo.create(session(m_machine, n, kBase + (n - 1) * kHour, kBase + n * kHour)) > 0);
        const qint64 other = addMachine(*m_db, m_profile, 2);
        QVERIFY(repo.create(session(other, 9, kBase, kBase + kHour)) > 0);
        QCOMPARE(numbers(repo.findByTimeRange(m_machine, start, end)), expected);
    }

    void sessionsEndingAfterWaveform()
    {
        SessionRepository repo;
        const qint64 bmc = addBmcMachine(m_profile, 5, QStringLiteral("BMC"));
        const qint64 otherLoader = addBmcMachine(m_profile, 6, QStringLiteral("ResMed"));
        const qint64 sam = addProfile(*m_db, QStringLiteral("Sam"));
        const qint64 samsBmc = addBmcMachine(sam, 7, QStringLiteral("BMC"));
        const qint64 end = kBase + kHour;

        bool ok = false;
        QVERIFY(repo.findSessionsEndingAfterWaveform(m_profile, QStringLiteral("BMC"), 60000, &ok).isEmpty());
        QVERIFY(ok);

        // Session 1: ends exactly the threshold after its last waveform sample; not taken.
        const qint64 exact = repo.create(session(bmc, 1, kBase, end));
        QVERIFY(addEventList(exact, 4352, 0, end - 60000));
        // Session 2: one millisecond more, with an earlier second waveform and a later event list.
        const qint64 over = repo.create(session(bmc, 2, kBase, end));
        QVERIFY(addEventList(over, 4352, 0, end - 60001));
        QVERIFY(addEventList(over, 4353, 0, end - 2 * kHour));
        QVERIFY(addEventList(over, 4098, 1, end));
        // Session 3: only event lists, never taken.
        const qint64 eventsOnly = repo.create(session(bmc, 3, kBase, end));
        QVERIFY(addEventList(eventsOnly, 4098, 1, kBase));
        // Sessions of another loader and another profile's machine.
        const qint64 resmed = repo.create(session(otherLoader, 1, kBase, end));
        QVERIFY(addEventList(resmed, 4352, 0, kBase));
        const qint64 sams = repo.create(session(samsBmc, 1, kBase, end));
        QVERIFY(addEventList(sams, 4352, 0, kBase));

        ok = false;
        const QHash<qint64, qint64> ends = repo.findSessionsEndingAfterWaveform(m_profile, QStringLiteral("BMC"), 60000, &ok);
        QVERIFY(ok);
        QCOMPARE(ends, (QHash<qint64, qint64>{{over, end - 60001}}));
        QCOMPARE(repo.findSessionsEndingAfterWaveform(sam, QStringLiteral("BMC"), 60000).keys(), QList<qint64>{sams});

        // A failed query is told apart from an empty answer.
        QVERIFY(m_db->exec(QStringLiteral("DROP TABLE event_data")) && m_db->exec(QStringLiteral("DROP TABLE event_lists")));
        MessageLog log;
        QVERIFY(repo.findSessionsEndingAfterWaveform(m_profile, QStringLiteral("BMC"), 60000, &ok).isEmpty());
        QVERIFY(!ok);
        QCOMPARE(repositoryfailure::warningTexts(log),
                 QStringList{QStringLiteral("SessionRepository::findSessionsEndingAfterWaveform() failed:")});
    }

    void ownTransactionCommitsAndRollsBack()
    {
        SessionRepository repo;
        QVERIFY(repo.beginTransaction());
        QVERIFY(!DatabaseManager::instance().isInTransaction());
        QVERIFY(repo.create(session(m_machine, 1, kBase, kBase + kHour)) > 0);
        QVERIFY(repo.commitTransaction());
        QVERIFY(repo.beginTransaction());
        QVERIFY(repo.create(session(m_machine, 2, kBase + kHour, kBase + 2 * kHour)) > 0);
        QVERIFY(repo.rollbackTransaction());
        QCOMPARE(numbers(repo.findByMachine(m_machine)), QList<qint64>{1});

        MessageLog log;
        QVERIFY(!repo.commitTransaction());
        QVERIFY(!repo.rollbackTransaction());
        QCOMPARE(repositoryfailure::warningTexts(log),
                 (QStringList{QStringLiteral("SessionRepository::commitTransaction() failed:"),
                              QStringLiteral("SessionRepository::rollbackTransaction() failed:")}));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("no transaction is active")));
    }

    // The manager's transaction is left to its owner: ours cannot begin inside it, nor end it.
    void managersTransactionIsNotOurs()
    {
        SessionRepository repo;
        DatabaseManager &manager = DatabaseManager::instance();
        QVERIFY(manager.transaction());
        QVERIFY(repo.create(session(m_machine, 1, kBase, kBase + kHour)) > 0);

        MessageLog log;
        QVERIFY(!repo.beginTransaction());
        QVERIFY(!repo.commitTransaction());
        QVERIFY(!repo.rollbackTransaction());
        QCOMPARE(repositoryfailure::warningTexts(log),
                 (QStringList{QStringLiteral("SessionRepository::beginTransaction() failed:"),
                              QStringLiteral("SessionRepository::commitTransaction() failed:"),
                              QStringLiteral("SessionRepository::rollbackTransaction() failed:")}));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("within a transaction")));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("the open transaction belongs to DatabaseManager")));

        // Still the manager's open transaction: its rollback takes the row back.
        QVERIFY(manager.isInTransaction());
        QVERIFY(manager.rollback());
        QCOMPARE(repo.countByMachine(m_machine), 0);
        QVERIFY(repo.beginTransaction());
        QVERIFY(repo.commitTransaction());
    }

    // A stored session with data in every dependent table keeps all of it when its row is stored
    // again, and loses all of it (and nothing of its neighbour) when removed.
    void restoreKeepsChildrenAndRemoveCascades()
    {
        SessionRepository sessions;
        const SessionRecord record = session(m_machine, 77, kBase, kBase + kHour);
        const qint64 id = sessions.create(record);
        QVERIFY(id > 0);

        SessionSettingRecord pressure;
        pressure.profile_id = m_profile;
        pressure.channel_id = 0x1200;
        pressure.value = 10.5;
        pressure.data_type = QStringLiteral("numeric");
        QVERIFY(SessionSettingsRepository().saveBatch(id, {pressure}));
        SessionSliceRecord slice;
        slice.session_id = id;
        slice.start_time = kBase;
        slice.end_time = kBase + kHour;
        slice.status = 2;
        QVERIFY(SessionSlicesRepository().saveBatch({slice}));
        const bool children =
            m_db->exec(QStringLiteral("INSERT INTO session_channels (session_id, profile_id, channel_id, count) "
                                      "VALUES (?, ?, 4098, 3)"),
                       {id, m_profile})
            && m_db->exec(QStringLiteral("INSERT INTO session_channel_values (session_channel_id, value, count) "
                                         "SELECT id, v, 2 FROM session_channels, (SELECT 5 AS v UNION ALL SELECT 6) "
                                         "WHERE session_id = ?"),
                          {id})
            && m_db->exec(QStringLiteral("INSERT INTO session_summaries (session_id, profile_id, ahi) VALUES (?, ?, 3)"),
                          {id, m_profile})
            && m_db->exec(QStringLiteral("INSERT INTO respiratory_events (session_id, profile_id, channel_id, "
                                         "event_type, start_time, end_time, duration) VALUES (?, ?, 4098, 1, ?, ?, 10)"),
                          {id, m_profile, kBase, kBase + 10000})
            && addEventList(id, 4352, 0, kBase + kHour)
            && m_db->exec(QStringLiteral("INSERT INTO event_data (eventlist_id, data_blob) SELECT id, x'0102' "
                                         "FROM event_lists WHERE session_id = ?"),
                          {id});
        QVERIFY(children);
        const qint64 neighbour = addSession(*m_db, m_machine, m_profile, 78);
        QVERIFY(neighbour > 0);

        QMap<QString, int> stored = dependentRows(*m_db);
        QCOMPARE(stored.size(), 8);
        QCOMPARE(stored.value(QStringLiteral("session_channel_values")), 4);
        QCOMPARE(stored.value(QStringLiteral("session_settings")), 2);

        // Stored again as a re-import does it.
        SessionRecord again = record;
        again.end_time = kBase + 2 * kHour;
        again.duration = 2 * kHour;
        QCOMPARE(sessions.create(again), -1);
        again.id = sessions.findByMachineAndSessionId(m_machine, 77).id;
        QCOMPARE(again.id, id);
        QVERIFY(sessions.update(again));
        QCOMPARE(sessions.findById(id).end_time, kBase + 2 * kHour);
        QCOMPARE(dependentRows(*m_db), stored);

        QVERIFY(sessions.remove(id));
        QCOMPARE(rowCount(*m_db, QStringLiteral("sessions")), 1);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            const int neighbours = it.key() == QLatin1String("session_channel_values") ? 2 : 1;
            QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(it.key())).toInt(), neighbours);
        }
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM session_settings WHERE session_id = ?"), {neighbour})
                     .toInt(),
                 1);

        // Removing the machine's sessions takes the neighbour's data too.
        QVERIFY(sessions.removeByMachine(m_machine));
        for (int rows : dependentRows(*m_db))
            QCOMPARE(rows, 0);
    }

    // With the connection closed every method but updateEnabled says so before running anything;
    // a failed statement logs its text with the driver's reason.
    void failures_data()
    {
        QTest::addColumn<bool>("dropTable");
        QTest::newRow("connection closed") << false;
        QTest::newRow("table missing") << true;
    }
    void failures()
    {
        QFETCH(bool, dropTable);
        SessionRepository repo;
        const qint64 id = repo.create(session(m_machine, 1, kBase, kBase + kHour));
        QVERIFY(id > 0);
        QVERIFY(repositoryfailure::breakTable(*m_db, QStringLiteral("sessions"), dropTable));

        SessionRecord existing = session(m_machine, 1, kBase, kBase + kHour);
        existing.id = id;
        bool ok = true;
        const QList<QPair<const char *, std::function<bool()>>> calls = {
            {"create", [&] { return repo.create(session(m_machine, 2, kBase, kBase + kHour)) == -1; }},
            {"update", [&] { return !repo.update(existing); }},
            {"updateEnabled", [&] { return !repo.updateEnabled(id, false); }},
            {"findById", [&] { return repo.findById(id).id == 0; }},
            {"findByMachineAndSessionId", [&] { return repo.findByMachineAndSessionId(m_machine, 1).id == 0; }},
            {"findByMachine", [&] { return repo.findByMachine(m_machine).isEmpty(); }},
            {"findEnabledByMachine", [&] { return repo.findEnabledByMachine(m_machine).isEmpty(); }},
            {"findByTimeRange", [&] { return repo.findByTimeRange(m_machine, 0, kBase * 2).isEmpty(); }},
            {"remove", [&] { return !repo.remove(id); }},
            {"removeByMachine", [&] { return !repo.removeByMachine(m_machine); }},
            {"countByMachine", [&] { return repo.countByMachine(m_machine) == 0; }},
            {"exists", [&] { return !repo.exists(m_machine, 1); }},
            {"findSessionsEndingAfterWaveform",
             [&] { return repo.findSessionsEndingAfterWaveform(m_profile, QStringLiteral("BMC"), 0, &ok).isEmpty() && !ok; }},
        };

        MessageLog log;
        QStringList expected;
        for (const auto &call : calls) {
            QVERIFY2(call.second(), call.first);
            const bool failsAtRun = dropTable || qstrcmp(call.first, "updateEnabled") == 0;
            expected << QStringLiteral("SessionRepository::%1()%2")
                            .arg(QLatin1String(call.first),
                                 failsAtRun ? QStringLiteral(" failed:") : QStringLiteral(" - Database not open"));
        }
        if (!dropTable) {
            QVERIFY(!repo.beginTransaction());
            QVERIFY(!repo.commitTransaction());
            QVERIFY(!repo.rollbackTransaction());
            for (const char *op : {"beginTransaction", "commitTransaction", "rollbackTransaction"})
                expected << QStringLiteral("SessionRepository::%1() - Database not open").arg(QLatin1String(op));
        }
        // Qt adds its own complaint about the closed connection for updateEnabled.
        QCOMPARE(repositoryfailure::warningTexts(log).filter(QRegularExpression(QStringLiteral("^SessionRepository::"))),
                 expected);
        QCOMPARE(log.contains(QtWarningMsg, QStringLiteral("no such table: sessions")), dropTable);
    }
};

QUILM_TEST_GUILESS_MAIN(TestSessionRepository)
#include "tst_sessionRepository.moc"
