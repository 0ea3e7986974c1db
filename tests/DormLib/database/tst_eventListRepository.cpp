#include <QtTest>

#include "DormLib/database/eventListRepository.h"
#include "support/messageLog.h"
#include "support/recordedRows.h"
#include "support/repositoryFailure.h"
#include "support/storedEventLists.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <memory>

using namespace recordedrows;
using namespace storedeventlists;

namespace {

enum class Kind { Waveform, ConstantWaveform, Events, EventsWithSecondField };

// A list as an importer leaves it, with header values that need all their float bits.
EventList makeList(Kind kind)
{
    EventList list = kind == Kind::Waveform           ? waveform({-300, 0, 1200, 32767, -32768}, 40.0F)
        : kind == Kind::ConstantWaveform              ? waveform({5, 5, 5, 5}, 200.0F)
        : kind == Kind::Events                        ? events({1700000000000LL, 1700000012345LL}, {12, 30})
                                                      : events({1700000000000LL, 1700000060000LL, 1700000090000LL},
                                                               {95, 90, 97}, {-4, 7, 1});
    list.setGain(0.1F);
    list.setOffset(-1.234567F);
    list.setDimension(QStringLiteral("cmH₂O"));
    return list;
}

QStringList describe(const QList<EventListRecord> &records)
{
    QStringList list;
    for (const EventListRecord &r : records)
        list << QStringLiteral("%1/%2:%3").arg(r.session_id).arg(r.channel_id, 0, 16).arg(r.eventlist_index);
    return list;
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestEventListRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    qint64 m_profile = 0;
    qint64 m_session = 0;
    qint64 m_otherSession = 0;

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        m_profile = addProfile(*m_db, "Jo");
        const qint64 machine = addMachine(*m_db, m_profile, 1);
        m_session = addBareSession(*m_db, machine, 1);
        m_otherSession = addBareSession(*m_db, machine, 2);
        QVERIFY(m_session > 0 && m_otherSession > 0);
    }
    void cleanup() { m_db.reset(); }

    // A stored header gives back every field, and the list rebuilt from it the header values of
    // the list it was taken from.
    void rowRoundTripsEveryField_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<quint32>("channel");
        QTest::addColumn<qint64>("dataSize"); // 2 bytes a value and a second value, 4 a time
        QTest::newRow("waveform") << Kind::Waveform << quint32(0x1108) << qint64(10);
        QTest::newRow("constant waveform") << Kind::ConstantWaveform << quint32(0x1800) << qint64(8);
        QTest::newRow("events") << Kind::Events << quint32(0x1002) << qint64(12);
        QTest::newRow("events with second field") << Kind::EventsWithSecondField << quint32(0x80000001U)
                                                  << qint64(24);
    }
    void rowRoundTripsEveryField()
    {
        QFETCH(Kind, kind);
        QFETCH(quint32, channel);
        QFETCH(qint64, dataSize);
        const EventList list = makeList(kind);
        const EventListRecord written = EventListRepository::recordForList(list, m_session, m_profile, channel, 3);
        EventListRepository repo;
        const qint64 id = repo.create(written);
        QVERIFY(id > 0);

        const EventListRecord read = repo.findByIndex(m_session, channel, 3);
        QCOMPARE(read.id, id);
        QCOMPARE(read.session_id, m_session);
        QCOMPARE(read.profile_id, qint64(0)); // not selected
        QCOMPARE(read.channel_id, channel);
        QCOMPARE(read.eventlist_index, 3);
        QCOMPARE(read.event_type, written.event_type);
        QCOMPARE(read.first_time, written.first_time);
        QCOMPARE(read.last_time, written.last_time);
        QCOMPARE(read.count, written.count);
        QCOMPARE(read.rate, written.rate);
        QCOMPARE(read.gain, 0.1F);
        QCOMPARE(read.offset, -1.234567F);
        QCOMPARE(read.min_value, written.min_value);
        QCOMPARE(read.max_value, written.max_value);
        QCOMPARE(read.dimension, QStringLiteral("cmH₂O"));
        QCOMPARE(read.has_second_field, written.has_second_field);
        QCOMPARE(read.min2_value, written.has_second_field ? written.min2_value : 0.0F);
        QCOMPARE(read.max2_value, written.has_second_field ? written.max2_value : 0.0F);
        QCOMPARE(read.data_size, dataSize);
        QCOMPARE(read.compressed_size, qint64(0));

        // The row itself: the profile is kept, absent values are NULL.
        const QString row = QStringLiteral(" FROM event_lists WHERE id = ?");
        QCOMPARE(m_db->scalar("SELECT profile_id" + row, {id}).toLongLong(), m_profile);
        QCOMPARE(m_db->scalar("SELECT min2_value IS NULL AND max2_value IS NULL" + row, {id}).toBool(),
                 !written.has_second_field);
        QVERIFY(m_db->scalar("SELECT compressed_size IS NULL" + row, {id}).toBool());

        const EventList restored = EventListRepository::restoreList(read);
        QCOMPARE(restored.type(), list.type());
        QCOMPARE(restored.first(), list.first());
        QCOMPARE(restored.last(), list.last());
        QCOMPARE(restored.count(), list.count());
        QCOMPARE(restored.rate(), list.rate());
        QCOMPARE(restored.gain(), list.gain());
        QCOMPARE(restored.offset(), list.offset());
        QCOMPARE(restored.min(), list.min());
        QCOMPARE(restored.max(), list.max());
        QCOMPARE(restored.dimension(), list.dimension());
        QCOMPARE(restored.hasSecondField(), list.hasSecondField());
        if (list.hasSecondField()) {
            QCOMPARE(restored.min2(), -4.0F);
            QCOMPARE(restored.max2(), 7.0F);
        }
    }

    void updateRewritesAllButTheProfile()
    {
        EventListRepository repo;
        EventListRecord record = EventListRepository::recordForList(makeList(Kind::Waveform), m_session, m_profile, 0x1108, 0);
        record.id = repo.create(record);
        QVERIFY(record.id > 0);

        record.session_id = m_otherSession;
        record.profile_id = m_profile + 1;
        record.eventlist_index = 4;
        record.event_type = 1;
        record.first_time += 1000;
        record.last_time += 2000;
        record.count = 70000; // past 16 bits
        record.rate = 1000.0F;
        record.gain = 2.5F;
        record.offset = 0.0F;
        record.min_value = -1.0F;
        record.max_value = 1.0F;
        record.dimension = QStringLiteral("L/min");
        record.has_second_field = true;
        record.min2_value = -0.5F;
        record.max2_value = 0.75F;
        record.data_size = 560000;
        record.compressed_size = 1234;
        MessageLog log;
        QVERIFY(repo.update(record));

        const EventListRecord read = repo.findByIndex(m_otherSession, 0x1108, 4);
        QCOMPARE(read.id, record.id);
        QCOMPARE(read.event_type, 1);
        QCOMPARE(read.first_time, record.first_time);
        QCOMPARE(read.last_time, record.last_time);
        QCOMPARE(read.count, 70000);
        QCOMPARE(read.rate, 1000.0F);
        QCOMPARE(read.gain, 2.5F);
        QCOMPARE(read.min_value, -1.0F);
        QCOMPARE(read.max_value, 1.0F);
        QCOMPARE(read.dimension, QStringLiteral("L/min"));
        QVERIFY(read.has_second_field);
        QCOMPARE(read.min2_value, -0.5F);
        QCOMPARE(read.max2_value, 0.75F);
        QCOMPARE(read.data_size, qint64(560000));
        QCOMPARE(read.compressed_size, qint64(1234));
        QCOMPARE(m_db->scalar("SELECT profile_id FROM event_lists WHERE id = ?", {record.id}).toLongLong(), m_profile);
        QVERIFY(log.messages(QtWarningMsg).isEmpty() && log.messages(QtCriticalMsg).isEmpty());
    }

    void findsCountsAndSizes()
    {
        EventListRepository repo;
        const EventList list = makeList(Kind::Events);
        const QList<QPair<quint32, int>> order = {{0x1108, 1}, {0x1002, 0}, {0x1108, 0}, {0x1002, 2}, {0x1002, 1}};
        qint64 stored = 0;
        for (const auto &[channel, index] : order) {
            EventListRecord record = EventListRepository::recordForList(list, m_session, m_profile, channel, index);
            record.data_size = 100 + index;
            record.compressed_size = channel == 0x1002 ? 10 * (index + 1) : 0;
            stored += record.compressed_size;
            QVERIFY(repo.create(record) > 0);
        }
        QVERIFY(repo.create(EventListRepository::recordForList(list, m_otherSession, m_profile, 0x1002, 0)) > 0);

        MessageLog log;
        const QString s = QString::number(m_session);
        QCOMPARE(describe(repo.findBySession(m_session)),
                 QStringList({s + "/1002:0", s + "/1002:1", s + "/1002:2", s + "/1108:0", s + "/1108:1"}));
        QCOMPARE(describe(repo.findByChannel(m_session, 0x1108)), QStringList({s + "/1108:0", s + "/1108:1"}));
        QCOMPARE(repo.findByIndex(m_session, 0x1002, 2).compressed_size, qint64(30));

        const EventListRecord none = repo.findByIndex(m_session, 0x1002, 3);
        QCOMPARE(none.id, qint64(0));
        QCOMPARE(none.gain, 1.0F);
        QVERIFY(repo.findByChannel(m_session, 0x1003).isEmpty());

        QCOMPARE(repo.countBySession(m_session), 5);
        QCOMPARE(repo.countBySession(m_otherSession), 1);
        QCOMPARE(repo.countBySession(m_session + 100), 0);
        QCOMPARE(repo.getTotalSize(m_session, false), qint64(100 + 101 + 100 + 102 + 101));
        QCOMPARE(repo.getTotalSize(m_session, true), stored);
        QCOMPARE(repo.getTotalSize(m_session + 100, false), qint64(0));
        QCOMPARE(repo.getTotalSize(m_otherSession, true), qint64(0)); // only NULLs
        QVERIFY(log.messages(QtWarningMsg).isEmpty() && log.messages(QtCriticalMsg).isEmpty());
    }

    void secondRowForTheSamePositionIsRefused()
    {
        EventListRepository repo;
        const EventList list = makeList(Kind::Waveform);
        QVERIFY(repo.create(EventListRepository::recordForList(list, m_session, m_profile, 0x1108, 0)) > 0);
        MessageLog log;
        QCOMPARE(repo.create(EventListRepository::recordForList(list, m_session, m_profile, 0x1108, 0)), qint64(-1));
        QCOMPARE(texts(log, QtCriticalMsg), QStringList({"EventListRepository: Failed to create event_list:"}));
        QVERIFY(log.contains(QtCriticalMsg, "UNIQUE"));
        // The kept statement still serves.
        QVERIFY(repo.create(EventListRepository::recordForList(list, m_session, m_profile, 0x1108, 1)) > 0);
        QCOMPARE(repo.countBySession(m_session), 2);
    }

    void deletesTakeTheSamplesAlong()
    {
        EventListRepository repo;
        const EventList list = makeList(Kind::Waveform);
        const qint64 first = repo.create(EventListRepository::recordForList(list, m_session, m_profile, 0x1108, 0));
        const qint64 second = repo.create(EventListRepository::recordForList(list, m_session, m_profile, 0x1108, 1));
        const qint64 other = repo.create(EventListRepository::recordForList(list, m_otherSession, m_profile, 0x1108, 0));
        for (qint64 id : {first, second, other})
            QVERIFY(m_db->exec("INSERT INTO event_data (eventlist_id, data_blob) VALUES (?, x'0100')", {id}));

        QVERIFY(repo.deleteById(first));
        QCOMPARE(rowCount(*m_db, "event_data"), 2);
        QVERIFY(repo.deleteById(first)); // nothing left to delete is no failure
        QVERIFY(repo.deleteBySession(m_session));
        QCOMPARE(rowCount(*m_db, "event_lists"), 1);
        QCOMPARE(m_db->scalar("SELECT eventlist_id FROM event_data").toLongLong(), other);
    }

    void failuresReturnTheFailureResult_data()
    {
        QTest::addColumn<bool>("dropTable");
        QTest::newRow("table dropped") << true;
        QTest::newRow("connection closed") << false;
    }
    void failuresReturnTheFailureResult()
    {
        QFETCH(bool, dropTable);
        EventListRepository repo;
        EventListRecord record = EventListRepository::recordForList(makeList(Kind::Waveform), m_session, m_profile, 0x1108, 0);
        QVERIFY(repositoryfailure::breakTable(*m_db, "event_lists", dropTable));

        MessageLog log;
        QCOMPARE(repo.create(record), qint64(-1));
        QCOMPARE(repo.create(record), qint64(-1)); // tries to prepare again
        record.id = 1;
        QVERIFY(!repo.update(record));
        QVERIFY(!repo.deleteById(1));
        QVERIFY(!repo.deleteBySession(m_session));
        QVERIFY(repo.findBySession(m_session).isEmpty());
        QVERIFY(repo.findByChannel(m_session, 0x1108).isEmpty());
        const EventListRecord none = repo.findByIndex(m_session, 0x1108, 0);
        QCOMPARE(none.id, qint64(0));
        QCOMPARE(none.gain, 1.0F);
        QCOMPARE(repo.countBySession(m_session), 0);
        QCOMPARE(repo.getTotalSize(m_session, true), qint64(0));

        QCOMPARE(texts(log, QtCriticalMsg),
                 QStringList({"EventListRepository: Failed to prepare CREATE statement:",
                              "EventListRepository: Prepared statement not available",
                              "EventListRepository: Failed to prepare CREATE statement:",
                              "EventListRepository: Prepared statement not available",
                              "EventListRepository: Failed to update event_list:",
                              "EventListRepository: Failed to delete event_list:",
                              "EventListRepository: Failed to delete event_lists for session:"}));
        // Qt adds its own "database not open" warnings for a closed connection.
        QCOMPARE(texts(log, QtWarningMsg).filter(QRegularExpression("^EventListRepository")),
                 QStringList({"EventListRepository: Failed to find by session:",
                              "EventListRepository: Failed to find by channel:",
                              "EventListRepository: Failed to find by index:",
                              "EventListRepository: Failed to count event_lists:",
                              "EventListRepository: Failed to get total size:"}));
        if (dropTable)
            QVERIFY(log.contains(QtWarningMsg, "no such table: event_lists"));
    }
};

QUILM_TEST_GUILESS_MAIN(TestEventListRepository)
#include "tst_eventListRepository.moc"
