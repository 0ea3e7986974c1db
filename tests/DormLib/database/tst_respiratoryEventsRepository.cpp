#include <QtTest>

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/eventListRepository.h"
#include "DormLib/database/respiratoryEventsRepository.h"
#include "support/messageLog.h"
#include "support/recordedRows.h"
#include "support/repositoryFailure.h"
#include "support/storedEventLists.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <QSqlQuery>

#include <algorithm>
#include <memory>

using namespace recordedrows;
using namespace storedeventlists;

namespace {

const qint64 kStart = 1700000000000LL;

RespiratoryEventRecord flagged(qint64 session, qint64 profile, qint32 channel, qint64 startOffset, qint32 seconds,
                             qint32 type = 1)
{
    RespiratoryEventRecord record;
    record.session_id = session;
    record.profile_id = profile;
    record.channel_id = channel;
    record.event_type = type;
    record.start_time = kStart + startOffset;
    record.duration = seconds;
    record.end_time = record.start_time + qint64(seconds) * 1000;
    return record;
}

QList<qint64> starts(const QList<RespiratoryEventRecord> &records)
{
    QList<qint64> list;
    for (const RespiratoryEventRecord &r : records)
        list << r.start_time - kStart;
    return list;
}

} // namespace

class TestRespiratoryEventsRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    qint64 m_profile = 0;
    qint64 m_machine = 0;
    qint64 m_session = 0;

    // The session's rows in id order, every column but the ids as text, NULL as "NULL".
    QStringList storedRows(qint64 session) const
    {
        QStringList rows;
        QSqlQuery query(DatabaseManager::instance().database());
        query.prepare("SELECT profile_id, channel_id, event_type, start_time, end_time, duration, desaturation, "
                      "severity FROM respiratory_events WHERE session_id = ? ORDER BY id");
        query.addBindValue(session);
        if (!query.exec())
            return {QStringLiteral("query failed")};
        while (query.next()) {
            QStringList columns;
            for (int c = 0; c < 8; ++c)
                columns << (query.isNull(c) ? QStringLiteral("NULL") : query.value(c).toString());
            rows << columns.join(QLatin1Char(' '));
        }
        return rows;
    }

    // A stored event list of the session for the channel with count events (type 1) or samples.
    void addList(qint64 session, quint32 channel, int index, int count, int type = 1)
    {
        EventListRecord record;
        record.session_id = session;
        record.profile_id = m_profile;
        record.channel_id = channel;
        record.eventlist_index = index;
        record.event_type = type;
        record.count = count;
        QVERIFY(EventListRepository().create(record) > 0);
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        m_profile = addProfile(*m_db, "Jo");
        m_machine = addMachine(*m_db, m_profile, 1);
        m_session = addBareSession(*m_db, m_machine, 1);
        QVERIFY(m_session > 0);
    }
    void cleanup() { m_db.reset(); }

    void rowsRoundTrip()
    {
        RespiratoryEventsRepository repo;
        RespiratoryEventRecord desaturating = flagged(m_session, m_profile, 0x1002, 60000, 12);
        desaturating.desaturation = 3.5;
        desaturating.severity = 2;
        RespiratoryEventRecord plain = flagged(m_session, m_profile, 0x1003, 1000, 70000, 0);
        plain.desaturation = -1.0;
        plain.severity = -5;
        MessageLog log;
        const qint64 first = repo.create(desaturating);
        const qint64 second = repo.create(plain);
        QVERIFY(first > 0 && second > first);

        const QList<RespiratoryEventRecord> read = repo.findBySession(m_session);
        QCOMPARE(starts(read), QList<qint64>({1000, 60000}));
        const RespiratoryEventRecord &r = read.at(1);
        QCOMPARE(r.id, first);
        QCOMPARE(r.session_id, m_session);
        QCOMPARE(r.event_type, 1);
        QCOMPARE(r.start_time, kStart + 60000);
        QCOMPARE(r.end_time, kStart + 72000);
        QCOMPARE(r.duration, 12);
        QCOMPARE(r.desaturation, 3.5);
        QCOMPARE(r.severity, 2);
        QCOMPARE(r.channel_id, 0); // neither is selected
        QCOMPARE(r.profile_id, qint64(0));
        QCOMPARE(read.at(0).duration, 70000);
        QCOMPARE(read.at(0).desaturation, 0.0);
        QCOMPARE(read.at(0).severity, 0);

        QVERIFY(m_db->scalar("SELECT desaturation IS NULL AND severity IS NULL FROM respiratory_events WHERE id = ?",
                             {second})
                    .toBool());
        QCOMPARE(m_db->scalar("SELECT channel_id FROM respiratory_events WHERE id = ?", {first}).toInt(), 0x1002);
        QCOMPARE(m_db->scalar("SELECT profile_id FROM respiratory_events WHERE id = ?", {first}).toLongLong(), m_profile);
        QVERIFY(log.messages(QtWarningMsg).isEmpty());
    }

    void typesAndCounts()
    {
        const qint64 other = addBareSession(*m_db, m_machine, 2);
        RespiratoryEventsRepository repo;
        QVERIFY(repo.createBatch({flagged(m_session, m_profile, 0x1002, 5000, 10),
                                  flagged(m_session, m_profile, 0x100A, 3000, 30, 0),
                                  flagged(m_session, m_profile, 0x1003, 1000, 15),
                                  flagged(m_session, m_profile, 0x100A, 9000, 20, 0),
                                  flagged(m_session, m_profile, 0x1001, 7000, 11),
                                  flagged(other, m_profile, 0x1002, 0, 10)}));
        QCOMPARE(starts(repo.findByType(m_session, 1)), QList<qint64>({1000, 5000, 7000}));
        QCOMPARE(starts(repo.findByType(m_session, 0)), QList<qint64>({3000, 9000}));
        QVERIFY(repo.findByType(m_session, 2).isEmpty());
        QCOMPARE(repo.countByType(m_session), (QMap<int, int>{{0, 2}, {1, 3}}));
        QCOMPARE(repo.countByType(other), (QMap<int, int>{{1, 1}}));
        QVERIFY(repo.countByType(m_session + 100).isEmpty());

        QVERIFY(repo.deleteBySession(m_session));
        QVERIFY(repo.findBySession(m_session).isEmpty());
        QCOMPARE(repo.findBySession(other).size(), 1);
    }

    // The range is 10 s to 20 s into the session, both ends inclusive.
    void timeRangeOverlap_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("found");
        QTest::newRow("ends inside") << qint64(5000) << 10 << true;
        QTest::newRow("starts inside, ends after") << qint64(15000) << 10 << true;
        QTest::newRow("covers the range") << qint64(5000) << 30 << true;
        QTest::newRow("within") << qint64(12000) << 1 << true;
        QTest::newRow("ends at the range start") << qint64(5000) << 5 << true;
        QTest::newRow("starts at the range end") << qint64(20000) << 5 << true;
        QTest::newRow("ends before") << qint64(4000) << 5 << false;
        QTest::newRow("starts after") << qint64(20001) << 5 << false;
    }
    void timeRangeOverlap()
    {
        QFETCH(qint64, start);
        QFETCH(int, seconds);
        QFETCH(bool, found);
        RespiratoryEventsRepository repo;
        QVERIFY(repo.create(flagged(m_session, m_profile, 0x1002, start, seconds)) > 0);
        QCOMPARE(repo.findInTimeRange(m_session, kStart + 10000, kStart + 20000).size(), found ? 1 : 0);
        QVERIFY(repo.findInTimeRange(m_session + 1, kStart, kStart + 100000).isEmpty());
    }

    // A row that fails leaves none of the batch behind, early or late in the batch.
    void batchIsAllOrNothing_data()
    {
        QTest::addColumn<int>("failing");
        QTest::newRow("first row") << 0;
        QTest::newRow("early") << 2;
        QTest::newRow("late") << 40;
    }
    void batchIsAllOrNothing()
    {
        QFETCH(int, failing);
        QList<RespiratoryEventRecord> records;
        for (int i = 0; i <= failing + 1; ++i)
            records << flagged(i == failing ? m_session + 100 : m_session, m_profile, 0x1002, i * 1000, 10); // no such session
        RespiratoryEventsRepository repo;
        MessageLog log;
        QVERIFY(!repo.createBatch(records));
        QCOMPARE(repositoryfailure::warningTexts(log),
                 QStringList({"RespiratoryEventsRepository::createBatch() - Failed to insert event:"}));
        QVERIFY(log.contains(QtWarningMsg, "FOREIGN KEY"));
        QVERIFY(repo.findBySession(m_session).isEmpty());
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM respiratory_events").toInt(), 0);
    }

    // Batches store what single inserts store, row for row in list order.
    void batchStoresTheRowsOfSingleInserts_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("many") << 40;
    }
    void batchStoresTheRowsOfSingleInserts()
    {
        QFETCH(int, rows);
        const qint64 singles = addBareSession(*m_db, m_machine, 2);
        QList<RespiratoryEventRecord> batch;
        RespiratoryEventsRepository repo;
        for (int i = 0; i < rows; ++i) {
            // Starts fall along the list, so the id order shows the list order.
            RespiratoryEventRecord record =
                flagged(singles, m_profile, 0x1002 + i % 3, qint64(rows - i) * 1000, 10 + i % 7, i % 2);
            record.desaturation = i % 3 == 0 ? 0.5 * i : 0.0;
            record.severity = i % 4;
            QVERIFY(repo.create(record) > 0);
            record.session_id = m_session;
            batch << record;
        }
        MessageLog log;
        QVERIFY(repo.createBatch(batch));
        QVERIFY(log.messages(QtWarningMsg).isEmpty());
        const QStringList stored = storedRows(m_session);
        QCOMPARE(stored.size(), rows);
        QCOMPARE(stored, storedRows(singles));
    }

    // More rows for a channel than events in its stored event lists marks a session for repair.
    void sessionsWithExcessRows()
    {
        auto session = [this](int number) { return addBareSession(*m_db, m_machine, number); };
        const qint64 noList = session(10);
        const qint64 outnumbered = session(11);
        const qint64 equal = session(12);
        const qint64 fewer = session(13);
        const qint64 onlyWaveform = session(14);
        RespiratoryEventsRepository repo;
        auto rows = [&repo, this](qint64 s, qint32 channel, int n) {
            QList<RespiratoryEventRecord> records;
            for (int i = 0; i < n; ++i)
                records << flagged(s, m_profile, channel, i * 60000, 10);
            return repo.createBatch(records);
        };
        QVERIFY(rows(noList, 0x1002, 2));
        QVERIFY(rows(outnumbered, 0x1003, 3));
        addList(outnumbered, 0x1003, 0, 2);
        QVERIFY(rows(outnumbered, 0x1002, 1));
        addList(outnumbered, 0x1002, 0, 1);
        QVERIFY(rows(equal, 0x1002, 2));
        addList(equal, 0x1002, 0, 1);
        addList(equal, 0x1002, 1, 1);
        QVERIFY(rows(fewer, 0x1002, 1));
        addList(fewer, 0x1002, 0, 5);
        QVERIFY(rows(onlyWaveform, 0x1002, 1));
        addList(onlyWaveform, 0x1002, 0, 100, 0);

        const qint64 sam = addProfile(*m_db, "Sam");
        const qint64 samSession = addBareSession(*m_db, addMachine(*m_db, sam, 1), 1);
        QVERIFY(repo.create(flagged(samSession, sam, 0x1002, 0, 10)) > 0);

        QList<qint64> found = repo.findSessionsWithExcessRows(m_profile);
        std::sort(found.begin(), found.end());
        QCOMPARE(found, QList<qint64>({noList, outnumbered, onlyWaveform}));
        QCOMPARE(repo.findSessionsWithExcessRows(sam), QList<qint64>({samSession}));
        QVERIFY(repo.findSessionsWithExcessRows(sam + 1).isEmpty());
    }

    void failuresReturnTheFailureResult_data()
    {
        QTest::addColumn<bool>("dropTable");
        QTest::addColumn<QStringList>("expected");
        const QStringList methods = {"create", "createBatch", "findBySession", "findByType", "findInTimeRange",
                                     "deleteBySession", "countByType", "findSessionsWithExcessRows"};
        const QStringList failures = {"Failed to insert:", "Failed to insert event:", "Query failed:", "Query failed:",
                                      "Query failed:", "Failed:", "Query failed:", "Failed:"};
        QStringList dropped;
        QStringList closed;
        for (int i = 0; i < methods.size(); ++i) {
            dropped << "RespiratoryEventsRepository::" + methods.at(i) + "() - " + failures.at(i);
            closed << "RespiratoryEventsRepository::" + methods.at(i) + "() - Database not open";
        }
        QTest::newRow("table dropped") << true << dropped;
        QTest::newRow("connection closed") << false << closed;
    }
    void failuresReturnTheFailureResult()
    {
        QFETCH(bool, dropTable);
        QFETCH(QStringList, expected);
        QVERIFY(repositoryfailure::breakTable(*m_db, "respiratory_events", dropTable));
        RespiratoryEventsRepository repo;
        MessageLog log;
        QVERIFY(repo.createBatch({})); // nothing to do, whatever the database
        QCOMPARE(repo.create(flagged(m_session, m_profile, 0x1002, 0, 10)), qint64(-1));
        QVERIFY(!repo.createBatch({flagged(m_session, m_profile, 0x1002, 0, 10)}));
        QVERIFY(repo.findBySession(m_session).isEmpty());
        QVERIFY(repo.findByType(m_session, 1).isEmpty());
        QVERIFY(repo.findInTimeRange(m_session, kStart, kStart + 1000).isEmpty());
        QVERIFY(!repo.deleteBySession(m_session));
        QVERIFY(repo.countByType(m_session).isEmpty());
        QVERIFY(repo.findSessionsWithExcessRows(m_profile).isEmpty());
        QCOMPARE(repositoryfailure::warningTexts(log), expected);
    }
};

QUILM_TEST_GUILESS_MAIN(TestRespiratoryEventsRepository)
#include "tst_respiratoryEventsRepository.moc"
