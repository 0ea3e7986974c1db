#include <QtTest>

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/sessionChannelValuesRepository.h"
#include "support/messageLog.h"
#include "support/recordedRows.h"
#include "support/repositoryFailure.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <memory>

using namespace recordedrows;

namespace {

SessionChannelValueRecord histogramRow(qint16 value, qint32 count, quint32 timeMs)
{
    SessionChannelValueRecord r;
    r.session_channel_id = 999; // ignored by saveBatch
    r.value = value;
    r.count = count;
    r.time_ms = timeMs;
    return r;
}

} // namespace

class TestSessionChannelValuesRepository : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    qint64 m_profile = 0;
    qint64 m_machine = 0;
    qint64 m_session = 0;
    qint64 m_otherSession = 0;
    qint64 m_flow = 0;  // channel rows of m_session without histograms
    qint64 m_leak = 0;
    qint64 m_otherPressure = 0; // m_otherSession's pressure row, histogram {80: 1, 100: 1}

    qint64 channelRow(qint64 session, int channel, qint64 profile)
    {
        if (!m_db->exec("INSERT INTO session_channels (session_id, profile_id, channel_id, count) VALUES (?, ?, ?, 1)",
                        {session, profile, channel}))
            return -1;
        return m_db
            ->scalar("SELECT id FROM session_channels WHERE session_id = ? AND channel_id = ?", {session, channel})
            .toLongLong();
    }
    // "value:count:time" of the channel's stored rows, ascending value.
    QStringList stored(qint64 channelRowId) const
    {
        SessionChannelValuesRepository repo;
        QStringList rows;
        for (const SessionChannelValueRecord &r : repo.findBySessionChannel(channelRowId))
            rows << QStringLiteral("%1:%2:%3").arg(r.value).arg(r.count).arg(r.time_ms);
        return rows;
    }
    bool refuseValue(int value, const char *when = "INSERT")
    {
        return m_db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON session_channel_values WHEN %2.value = %3 "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                              .arg(QLatin1String(when), QLatin1String(QByteArray(when) == "INSERT" ? "NEW" : "OLD"))
                              .arg(value));
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        const qint64 profile = m_profile = addProfile(*m_db, "Jo");
        m_machine = addMachine(*m_db, profile, 1);
        m_session = addSession(*m_db, m_machine, profile, 1);
        m_otherSession = addSession(*m_db, m_machine, profile, 2);
        QVERIFY(m_session > 0 && m_otherSession > 0);
        QVERIFY(m_db->exec("DELETE FROM session_channel_values WHERE session_channel_id IN "
                           "(SELECT id FROM session_channels WHERE session_id = ?)",
                           {m_session}));
        m_flow = channelRow(m_session, 0x1100, profile);
        m_leak = channelRow(m_session, 0x1108, profile);
        m_otherPressure = m_db->scalar("SELECT id FROM session_channels WHERE session_id = ?", {m_otherSession})
                              .toLongLong();
        QVERIFY(m_flow > 0 && m_leak > 0 && m_otherPressure > 0);
    }
    void cleanup()
    {
        m_db.reset();
    }

    // Counts are 32-bit: ten hours of one steady value at 1 Hz is 36,000 samples.
    void summariesRoundTrip()
    {
        SessionChannelValuesRepository repo;
        const ValueCounts counts{{-5, 3}, {0, 1}, {12, 36000}};
        const ValueTimes times{{-5, 1500}, {12, 36000000u}, {99, 7}};
        QVERIFY(repo.saveChannelSummaries(m_flow, counts, times));

        // A value without a time gets 0; a time without a count is not stored.
        QCOMPARE(stored(m_flow), QStringList({"-5:3:1500", "0:1:0", "12:36000:36000000"}));
        QCOMPARE(m_db->scalar("SELECT count FROM session_channel_values WHERE session_channel_id = ? AND value = 12",
                              {m_flow})
                     .toInt(),
                 36000);
        QCOMPARE(repo.countBySessionChannel(m_flow), 3);

        ValueCounts readCounts{{7, 7}};
        ValueTimes readTimes{{7, 7}};
        QVERIFY(repo.loadChannelSummaries(m_flow, readCounts, readTimes));
        QCOMPARE(readCounts, counts);
        QCOMPARE(readTimes, (ValueTimes{{-5, 1500}, {0, 0}, {12, 36000000u}}));

        const SessionChannelValueRecord first = repo.findBySessionChannel(m_flow).first();
        QVERIFY(first.id > 0);
        QCOMPARE(first.session_channel_id, m_flow);
        QCOMPARE(first.created_at.timeSpec(), Qt::UTC);
        QVERIFY(qAbs(first.created_at.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    }

    void savingAgainReplacesTheHistogram()
    {
        SessionChannelValuesRepository repo;
        QVERIFY(repo.saveChannelSummaries(m_flow, {{1, 10}, {2, 20}}, {{1, 100}, {2, 200}}));
        QVERIFY(repo.saveChannelSummaries(m_leak, {{1, 5}}, {{1, 50}}));
        QVERIFY(repo.saveChannelSummaries(m_flow, {{2, 21}, {3, 30}}, {{3, 300}}));
        QCOMPARE(stored(m_flow), QStringList({"2:21:0", "3:30:300"}));

        QVERIFY(repo.saveChannelSummaries(m_flow, {}, {{3, 300}}));
        QCOMPARE(repo.countBySessionChannel(m_flow), 0);
        QCOMPARE(stored(m_leak), QStringList({"1:5:50"}));
        QCOMPARE(stored(m_otherPressure), QStringList({"80:1:0", "100:1:0"}));

        QVERIFY(repo.removeBySessionChannel(m_leak));
        QCOMPARE(repo.countBySessionChannel(m_leak), 0);
        QCOMPARE(repo.countBySessionChannel(m_otherPressure), 2);
    }

    // A failed store leaves the stored histogram as it was, inside a caller's transaction or not;
    // the caller's transaction stays usable.
    void failedStoreKeepsTheStoredHistogram_data()
    {
        QTest::addColumn<QString>("transaction");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("warning");
        const QString insertFailed = "SessionChannelValuesRepository::saveChannelSummaries() - Insert failed:";
        const QString deleteFailed = "SessionChannelValuesRepository::saveChannelSummaries() - Delete failed:";
        for (const char *transaction : {"none", "manager", "connection"}) {
            QTest::addRow("insert, %s transaction", transaction) << transaction << "INSERT" << insertFailed;
            QTest::addRow("delete, %s transaction", transaction) << transaction << "DELETE" << deleteFailed;
        }
    }
    void failedStoreKeepsTheStoredHistogram()
    {
        QFETCH(QString, transaction);
        QFETCH(QString, refused);
        QFETCH(QString, warning);
        SessionChannelValuesRepository repo;
        QVERIFY(repo.saveChannelSummaries(m_flow, {{1, 10}, {7, 70}}, {{1, 100}, {7, 700}}));
        QVERIFY(refuseValue(7, refused == "INSERT" ? "INSERT" : "DELETE"));
        DatabaseManager &manager = DatabaseManager::instance();
        QSqlDatabase db = manager.database();
        if (transaction == "manager")
            QVERIFY(manager.transaction());
        else if (transaction == "connection")
            QVERIFY(db.transaction());

        MessageLog log;
        QVERIFY(!repo.saveChannelSummaries(m_flow, {{4, 40}, {5, 50}, {6, 60}, {7, 71}, {8, 80}}, {}));
        QCOMPARE(repositoryfailure::warningTexts(log), QStringList({warning}));
        QCOMPARE(stored(m_flow), QStringList({"1:10:100", "7:70:700"}));

        // The caller's transaction is still open and takes further writes.
        QVERIFY(repo.saveChannelSummaries(m_leak, {{3, 30}}, {}));
        QCOMPARE(manager.isInTransaction(), transaction == "manager");
        if (transaction == "manager")
            QVERIFY(manager.commit());
        else if (transaction == "connection")
            QVERIFY(db.commit());
        QCOMPARE(stored(m_flow), QStringList({"1:10:100", "7:70:700"}));
        QCOMPARE(stored(m_leak), QStringList({"3:30:0"}));
    }

    void loadAllChannelSummariesKeysByChannel()
    {
        SessionChannelValuesRepository repo;
        QVERIFY(repo.saveChannelSummaries(m_flow, {{10, 1}, {11, 40000}}, {{10, 1000}}));
        QVERIFY(repo.saveChannelSummaries(m_leak, {{10, 2}}, {{10, 2000}}));

        ChannelValueCounts counts{{0x1234, {{1, 1}}}};
        ChannelValueTimes times;
        QVERIFY(repo.loadAllChannelSummaries(m_session, counts, times));
        QCOMPARE(counts, (ChannelValueCounts{{0x1100, {{10, 1}, {11, 40000}}}, {0x1108, {{10, 2}}}}));
        QCOMPARE(times, (ChannelValueTimes{{0x1100, {{10, 1000}, {11, 0}}}, {0x1108, {{10, 2000}}}}));

        QVERIFY(repo.loadAllChannelSummaries(m_otherSession, counts, times));
        QCOMPARE(counts, (ChannelValueCounts{{4364, {{80, 1}, {100, 1}}}}));
    }

    // Histograms of fresh channel rows go in as multi-row statements of 100 rows; the rows are
    // those saveChannelSummaries writes, and a failure in any statement leaves none of them.
    void insertChannelSummaries_data()
    {
        QTest::addColumn<int>("flowValues");
        QTest::addColumn<int>("leakValues");
        QTest::addColumn<int>("refusedValue"); // 0: none
        QTest::newRow("nothing") << 0 << 0 << 0;
        QTest::newRow("one row") << 1 << 0 << 0;
        QTest::newRow("one full statement") << 60 << 40 << 0;
        QTest::newRow("one row over") << 60 << 41 << 0;
        QTest::newRow("several statements") << 230 << 7 << 0;
        QTest::newRow("refused in the first statement") << 230 << 7 << 5;
        QTest::newRow("refused in the last statement") << 230 << 7 << -1003;
    }
    void insertChannelSummaries()
    {
        QFETCH(int, flowValues);
        QFETCH(int, leakValues);
        QFETCH(int, refusedValue);
        // Flow values from -20 up, leak values from -1000 up; times only on even values.
        const auto histogram = [](int first, int n, ValueCounts &counts, ValueTimes &times, QStringList &rows) {
            for (int v = first; v < first + n; ++v) {
                counts.insert(qint16(v), v * 3 + 70000);
                if (v % 2 == 0)
                    times.insert(qint16(v), quint32(v) * 1000u + 4000000000u);
                rows << QStringLiteral("%1:%2:%3").arg(v).arg(v * 3 + 70000).arg(v % 2 == 0 ? quint32(v) * 1000u + 4000000000u : 0u);
            }
        };
        ChannelSummaryRows flow{m_flow, {}, {}};
        ChannelSummaryRows leak{m_leak, {}, {}};
        QStringList flowRows;
        QStringList leakRows;
        histogram(-20, flowValues, flow.counts, flow.times, flowRows);
        histogram(-1005, leakValues, leak.counts, leak.times, leakRows);
        if (refusedValue != 0)
            QVERIFY(refuseValue(refusedValue));

        SessionChannelValuesRepository repo;
        MessageLog log;
        QCOMPARE(repo.insertChannelSummaries({flow, leak}), refusedValue == 0);
        if (refusedValue != 0) {
            QCOMPARE(repositoryfailure::warningTexts(log),
                     QStringList({"SessionChannelValuesRepository::insertChannelSummaries() failed:"}));
            flowRows.clear();
            leakRows.clear();
        }
        QCOMPARE(stored(m_flow), flowRows);
        QCOMPARE(stored(m_leak), leakRows);
        QCOMPARE(stored(m_otherPressure), QStringList({"80:1:0", "100:1:0"}));
    }

    // Loading a machine's histograms reads only its own rows, also where another machine's rows
    // were written in between.
    void loadByMachineKeepsToTheMachine()
    {
        const qint64 otherMachine = addMachine(*m_db, m_profile, 2);
        const qint64 foreignSession = addSession(*m_db, otherMachine, m_profile, 3);
        QVERIFY(foreignSession > 0);
        const qint64 machine = m_machine;
        SessionChannelValuesRepository repo;
        QVERIFY(repo.saveChannelSummaries(m_flow, {{10, 1}, {11, 40000}}, {{10, 1000}}));
        const qint64 foreignRow = channelRow(foreignSession, 0x1100, m_profile);
        QVERIFY(repo.saveChannelSummaries(foreignRow, {{10, 9}}, {{10, 9}}));
        QVERIFY(repo.saveChannelSummaries(m_leak, {{-10, 2}}, {{-10, 2000}}));

        QHash<qint64, ChannelValueCounts> counts{{1, {}}};
        QHash<qint64, ChannelValueTimes> times{{1, {}}};
        QVERIFY(repo.loadAllChannelSummariesByMachine(machine, counts, times));
        QCOMPARE(counts, (QHash<qint64, ChannelValueCounts>{
                             {m_session, {{0x1100, {{10, 1}, {11, 40000}}}, {0x1108, {{-10, 2}}}}},
                             {m_otherSession, {{4364, {{80, 1}, {100, 1}}}}}}));
        QCOMPARE(times, (QHash<qint64, ChannelValueTimes>{
                            {m_session, {{0x1100, {{10, 1000}, {11, 0}}}, {0x1108, {{-10, 2000}}}}},
                            {m_otherSession, {{4364, {{80, 0}, {100, 0}}}}}}));

        QVERIFY(repo.loadAllChannelSummariesByMachine(otherMachine, counts, times));
        const ChannelValueCounts foreign = counts.value(foreignSession);
        QCOMPARE(counts.size(), 1);
        QCOMPARE(foreign.value(0x1100), (ValueCounts{{10, 9}}));
        QVERIFY(repo.loadAllChannelSummariesByMachine(machine + 100, counts, times));
        QVERIFY(counts.isEmpty() && times.isEmpty());
    }

    // Nothing stored reads as false with both maps emptied, so the caller keeps what it had.
    void loadsWithoutRowsEmptyTheMaps()
    {
        SessionChannelValuesRepository repo;
        ValueCounts counts{{1, 1}};
        ValueTimes times{{1, 1}};
        QVERIFY(!repo.loadChannelSummaries(m_flow, counts, times));
        QVERIFY(counts.isEmpty() && times.isEmpty());

        ChannelValueCounts allCounts{{0x1100, {{1, 1}}}};
        ChannelValueTimes allTimes{{0x1100, {{1, 1}}}};
        QVERIFY(!repo.loadAllChannelSummaries(m_session, allCounts, allTimes));
        QVERIFY(allCounts.isEmpty() && allTimes.isEmpty());
    }

    void createRefusesASecondRowOfAValue()
    {
        SessionChannelValuesRepository repo;
        SessionChannelValueRecord record = histogramRow(-300, 70000, 4000000000u);
        record.session_channel_id = m_flow;
        const qint64 id = repo.create(record);
        QVERIFY(id > 0);
        QCOMPARE(stored(m_flow), QStringList({"-300:70000:4000000000"}));
        MessageLog log;
        QCOMPARE(repo.create(record), qint64(-1));
        QCOMPARE(repositoryfailure::warningTexts(log),
                 QStringList({"SessionChannelValuesRepository::create() failed:"}));
    }

    void saveBatchTransactions_data()
    {
        QTest::addColumn<bool>("callerTransaction");
        QTest::addColumn<bool>("failThird");
        QTest::newRow("own transaction") << false << false;
        QTest::newRow("caller's transaction") << true << false;
        QTest::newRow("own transaction, third fails") << false << true;
    }
    void saveBatchTransactions()
    {
        QFETCH(bool, callerTransaction);
        QFETCH(bool, failThird);
        SessionChannelValuesRepository repo;
        DatabaseManager &manager = DatabaseManager::instance();
        if (failThird)
            QVERIFY(refuseValue(90));
        if (callerTransaction)
            QVERIFY(manager.transaction());

        MessageLog log;
        // 100 is stored already: its row is replaced, not refused.
        const bool saved = repo.saveBatch(
            m_otherPressure, {histogramRow(100, 5, 500), histogramRow(60, 6, 600), histogramRow(90, 9, 900)});
        QCOMPARE(saved, !failThird);
        QCOMPARE(manager.isInTransaction(), callerTransaction);
        if (failThird) {
            QCOMPARE(repositoryfailure::warningTexts(log),
                     QStringList({"SessionChannelValuesRepository::saveBatch() failed:"}));
            QCOMPARE(stored(m_otherPressure), QStringList({"80:1:0", "100:1:0"}));
            return;
        }
        QCOMPARE(stored(m_otherPressure), QStringList({"60:6:600", "80:1:0", "90:9:900", "100:5:500"}));
        if (callerTransaction) {
            // Joined, not committed: the caller's rollback takes the rows back.
            QVERIFY(manager.rollback());
            QCOMPARE(stored(m_otherPressure), QStringList({"80:1:0", "100:1:0"}));
        }
        QVERIFY(repo.saveBatch(m_flow, {}));
        QVERIFY(!manager.isInTransaction());
    }

    void failures_data()
    {
        QTest::addColumn<bool>("dropTable");
        QTest::addColumn<QStringList>("expected");
        QStringList closed;
        QStringList dropped;
        for (const char *op : {"create", "findBySessionChannel", "saveBatch", "saveChannelSummaries",
                               "loadChannelSummaries", "loadAllChannelSummaries", "removeBySessionChannel",
                               "countBySessionChannel"}) {
            const QString name = QStringLiteral("SessionChannelValuesRepository::%1()").arg(QLatin1String(op));
            closed << name + " - Database not open";
            dropped << name + (QByteArray(op) == "saveChannelSummaries" ? " - Delete failed:" : " failed:");
        }
        QTest::newRow("connection closed") << false << closed;
        QTest::newRow("table missing") << true << dropped;
    }
    void failures()
    {
        QFETCH(bool, dropTable);
        QFETCH(QStringList, expected);
        QVERIFY(repositoryfailure::breakTable(*m_db, "session_channel_values", dropTable));
        SessionChannelValuesRepository repo;
        SessionChannelValueRecord record = histogramRow(1, 1, 1);
        record.session_channel_id = m_flow;
        ValueCounts counts{{1, 1}};
        ValueTimes times{{1, 1}};
        ChannelValueCounts allCounts{{1, counts}};
        ChannelValueTimes allTimes{{1, times}};

        MessageLog log;
        QCOMPARE(repo.create(record), qint64(-1));
        QVERIFY(repo.findBySessionChannel(m_flow).isEmpty());
        QVERIFY(!repo.saveBatch(m_flow, {record}));
        QVERIFY(!DatabaseManager::instance().isInTransaction());
        QVERIFY(!repo.saveChannelSummaries(m_flow, counts, times));
        QVERIFY(!repo.loadChannelSummaries(m_flow, counts, times));
        QVERIFY(counts.isEmpty() && times.isEmpty());
        QVERIFY(!repo.loadAllChannelSummaries(m_session, allCounts, allTimes));
        QVERIFY(allCounts.isEmpty() && allTimes.isEmpty());
        QVERIFY(!repo.removeBySessionChannel(m_flow));
        QCOMPARE(repo.countBySessionChannel(m_flow), 0);
        QCOMPARE(repositoryfailure::warningTexts(log), expected);
    }
};

QUILM_TEST_GUILESS_MAIN(TestSessionChannelValuesRepository)
#include "tst_sessionChannelValuesRepository.moc"
