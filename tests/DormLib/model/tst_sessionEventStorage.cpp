#include "DormLib/database/respiratoryEventsRepository.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/logCapture.h"
#include "support/sessionData.h"
#include "support/storedSession.h"
#include "support/testMain.h"

#include <QThread>
#include <QtTest>

#include <memory>

namespace {

constexpr SessionID kSessionId = 77;

QVector<qint16> ramp(int n)
{
    QVector<qint16> samples(n);
    for (int i = 0; i < n; ++i)
        samples[i] = qint16(i % 300);
    return samples;
}

// n events a second apart from start, values 10, 11, ...; second values when asked.
EventList *addSeries(Session &session, ChannelID code, qint64 start, int n, bool second)
{
    EventList *list = session.AddEventList(code, EventListType::Event, second, 1.0F, 0.0F, 0.0F, 0.0F, 0.0F);
    for (int i = 0; i < n; ++i)
        list->AddEvent(start + i * kSecond, qint16(10 + i % 100), qint16(-i % 50));
    return list;
}

} // namespace

class TestSessionEventStorage : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StoredSessionFixture> m_fixture;

    std::unique_ptr<Session> storedSession(qint64 minutes = 60)
    {
        auto session = m_fixture->session(kSessionId, T0, minutes);
        return session->StoreToDatabase() ? std::move(session) : nullptr;
    }

    // The list of the channel read back from a fresh session of the same id.
    std::unique_ptr<Session> reloaded()
    {
        auto session = std::make_unique<Session>(m_fixture->machine, kSessionId);
        session->LoadFromDatabase();
        return session;
    }

    QVariant listColumn(const QString &column, ChannelID code, int index = 0) const
    {
        return m_fixture->db.scalar(
            QStringLiteral("SELECT %1 FROM event_lists WHERE channel_id = ? AND eventlist_index = ?").arg(column),
            {code, index});
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<StoredSessionFixture>();
        QVERIFY(m_fixture->open());
    }

    void cleanup() { m_fixture.reset(); }

    void storedSizes_data()
    {
        QTest::addColumn<bool>("waveform");
        QTest::addColumn<bool>("second");
        QTest::addColumn<qint64>("dataSize");
        QTest::newRow("waveform") << true << false << qint64(2000);
        QTest::newRow("events with second values") << false << true << qint64(8000);
        QTest::newRow("events") << false << false << qint64(6000);
    }

    void storedSizes()
    {
        QFETCH(bool, waveform);
        QFETCH(bool, second);
        QFETCH(qint64, dataSize);
        auto session = storedSession();
        QVERIFY(session);
        EventList *list = waveform ? addWaveform(*session, ch::Pressure, T0, ramp(1000), 200.0F)
                                   : addSeries(*session, ch::Pressure, T0, 1000, second);
        QVERIFY(session->StoreEventsToDatabase());
        QCOMPARE(listColumn(QStringLiteral("data_size"), ch::Pressure).toLongLong(), dataSize);

        auto loaded = reloaded();
        QVERIFY(loaded->LoadEventsFromDatabase());
        QCOMPARE(loaded->s_eventlist.value(ch::Pressure).size(), 1);
        QCOMPARE(eventListDifference(*list, *loaded->s_eventlist.value(ch::Pressure).first()), QString());
    }

    void emptyMapLeavesStoredLists()
    {
        auto session = storedSession();
        QVERIFY(session);
        addSeries(*session, ch::Obstructive, T0, 3, false);
        QVERIFY(session->StoreEventsToDatabase());
        QCOMPARE(m_fixture->rows(QStringLiteral("respiratory_events")), 3);

        session->FreeEvents();
        LogCapture log;
        QVERIFY(session->StoreEventsToDatabase());
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Session::StoreEventsToDatabase() - no events to store")), 1);
        QCOMPARE(m_fixture->rows(QStringLiteral("event_lists")), 1);
        QCOMPARE(m_fixture->rows(QStringLiteral("event_data")), 1);
        QCOMPARE(m_fixture->rows(QStringLiteral("respiratory_events")), 3);
    }

    void storeReplacesLists()
    {
        auto session = storedSession();
        QVERIFY(session);
        addSeries(*session, ch::Obstructive, T0, 3, false);
        addSeries(*session, ch::Obstructive, T0 + kHour, 2, false);
        QVERIFY(session->StoreEventsToDatabase());
        session->removeChannel(ch::Obstructive);
        addSeries(*session, ch::Hypopnea, T0, 4, false);
        QVERIFY(session->StoreEventsToDatabase());

        QCOMPARE(m_fixture->rows(QStringLiteral("event_lists")), 1);
        QCOMPARE(m_fixture->rows(QStringLiteral("event_data")), 1);
        QCOMPARE(m_fixture->db.scalar(QStringLiteral("SELECT COUNT(*) FROM respiratory_events WHERE channel_id = ?"),
                                      {ch::Hypopnea})
                     .toInt(),
                 4);
        QCOMPARE(m_fixture->rows(QStringLiteral("respiratory_events")), 4);
    }

    void failedDataLeavesNoDescription()
    {
        auto session = storedSession();
        QVERIFY(session);
        addWaveform(*session, ch::Pressure, T0, ramp(100), 200.0F);
        addSeries(*session, ch::Obstructive, T0, 3, false);
        addSeries(*session, ch::Hypopnea, T0, 2, false);
        QVERIFY(m_fixture->refuseInserts(
            QStringLiteral("event_data"),
            QStringLiteral("NEW.eventlist_id IN (SELECT id FROM event_lists WHERE channel_id = %1)").arg(ch::Obstructive)));

        LogCapture log;
        QVERIFY(!session->StoreEventsToDatabase());
        QCOMPARE(log.count(QtWarningMsg,
                           QStringLiteral("Session::StoreEventsToDatabase() - Failed to store event data for channel %1 index 0")
                               .arg(ch::Obstructive)),
                 1);
        QVERIFY(!listColumn(QStringLiteral("id"), ch::Obstructive).isValid());
        QCOMPARE(m_fixture->rows(QStringLiteral("event_lists")), 2);
        QCOMPARE(m_fixture->rows(QStringLiteral("event_data")), 2);

        auto loaded = reloaded();
        QVERIFY(loaded->LoadEventsFromDatabase());
        QCOMPARE(loaded->s_eventlist.keys().size(), 2);
        QVERIFY(!loaded->s_eventlist.contains(ch::Obstructive));
    }

    void oversizedListSkipped()
    {
        auto session = storedSession();
        QVERIFY(session);
        // Only the count is read before the list is refused, so no samples are needed.
        EventList *corrupt = session->AddEventList(ch::Pressure, EventListType::Waveform, 1.0F, 0.0F, 0.0F, 0.0F, 40.0F);
        corrupt->setCount(52428801);
        addSeries(*session, ch::Obstructive, T0, 3, false);
        session->prepareEventsForStore(true);

        LogCapture log;
        QVERIFY(session->StoreEventsToDatabase());
        QCOMPARE(log.count(QtWarningMsg,
                           QStringLiteral("Session::StoreEventsToDatabase() - Skipping oversized event list channel %1 "
                                          "index 0 count 52428801 estimated 104857602 bytes — corrupted source data")
                               .arg(ch::Pressure)),
                 1);
        QCOMPARE(m_fixture->rows(QStringLiteral("event_lists")), 1);
        QVERIFY(listColumn(QStringLiteral("id"), ch::Obstructive).isValid());
    }

    void loadedInOrderCorruptListDropped()
    {
        auto session = storedSession();
        QVERIFY(session);
        addWaveform(*session, ch::Pressure, T0, ramp(500), 200.0F);
        EventList *second = addWaveform(*session, ch::Pressure, T0 + kHour, ramp(300), 200.0F);
        EventList *flags = addSeries(*session, ch::FlowLimit, T0, 5, true);
        QVERIFY(session->StoreEventsToDatabase());

        auto intact = reloaded();
        QVERIFY(intact->LoadEventsFromDatabase());
        const QList<EventList *> pressure = intact->s_eventlist.value(ch::Pressure);
        QCOMPARE(pressure.size(), 2);
        QCOMPARE(eventListDifference(*session->s_eventlist.value(ch::Pressure).first(), *pressure.at(0)), QString());
        QCOMPARE(eventListDifference(*second, *pressure.at(1)), QString());

        QVERIFY(m_fixture->db.exec(QStringLiteral("UPDATE event_data SET checksum = (checksum + 1) % 65536 WHERE "
                                                  "eventlist_id = (SELECT id FROM event_lists WHERE channel_id = ? AND "
                                                  "eventlist_index = 0)"),
                                   {ch::Pressure}));
        LogCapture log;
        auto damaged = reloaded();
        QVERIFY(!damaged->LoadEventsFromDatabase());
        QCOMPARE(log.count(QtWarningMsg,
                           QStringLiteral("Session::LoadEventsFromDatabase() - Failed to load event data for channel %1 index 0")
                               .arg(ch::Pressure)),
                 1);
        QCOMPARE(damaged->s_eventlist.value(ch::Pressure).size(), 1);
        QCOMPARE(eventListDifference(*second, *damaged->s_eventlist.value(ch::Pressure).first()), QString());
        QCOMPARE(eventListDifference(*flags, *damaged->s_eventlist.value(ch::FlowLimit).first()), QString());
    }

    void openEvents()
    {
        auto session = storedSession();
        QVERIFY(session);
        EventList *flags = addSeries(*session, ch::Obstructive, T0, 4, false);
        QVERIFY(session->Store(m_fixture->db.dir()));
        const EventList expected = *flags;

        session->FreeEvents();
        QVERIFY(!session->eventsLoaded());
        QVERIFY(session->OpenEvents(false));
        QVERIFY(session->eventsLoaded());
        QCOMPARE(eventListDifference(expected, *session->s_eventlist.value(ch::Obstructive).first()), QString());

        // Nothing stored: the event lists cannot be opened, and a later call tries again.
        auto bare = m_fixture->session(kSessionId + 1, T0, 60);
        QVERIFY(bare->StoreToDatabase());
        QVERIFY(!bare->OpenEvents(false));
        QVERIFY(!bare->eventsLoaded());

        m_fixture->machine->m_info.type = MT_JOURNAL;
        LogCapture log;
        Session journal(m_fixture->machine, kSessionId + 2);
        QVERIFY(journal.OpenEvents(true));
        QVERIFY(log.lines().isEmpty());
    }

    void respiratoryRows_data()
    {
        QTest::addColumn<ChannelID>("code");
        QTest::addColumn<bool>("waveform");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<QString>("rows");
        const qint64 t = T0 + kMinute;
        QTest::newRow("obstructive") << ch::Obstructive << false << t
                                     << QStringLiteral("1 %1 12 %2").arg(t).arg(t + 12000);
        QTest::newRow("flow limitation") << ch::FlowLimit << false << t
                                         << QStringLiteral("0 %1 12 %2").arg(t).arg(t + 12000);
        QTest::newRow("span") << ch::CSR << false << t << QStringLiteral("0 %1 12 %2").arg(t).arg(t + 12000);
        QTest::newRow("waveform of a flag channel") << ch::Obstructive << true << t << QString();
        QTest::newRow("list without a start") << ch::Obstructive << false << qint64(0) << QString();
        QTest::newRow("not a flag channel") << ch::Pressure << false << t << QString();
    }

    void respiratoryRows()
    {
        QFETCH(ChannelID, code);
        QFETCH(bool, waveform);
        QFETCH(qint64, first);
        QFETCH(QString, rows);
        auto session = storedSession();
        QVERIFY(session);
        if (waveform)
            addWaveform(*session, code, first, {12, 12}, 1000.0F);
        else
            addEvents(*session, code, {{first, 12}});
        QVERIFY(session->StoreEventsToDatabase());

        QStringList stored;
        for (const RespiratoryEventRecord &row : RespiratoryEventsRepository().findBySession(session->databaseId()))
            stored << QStringLiteral("%1 %2 %3 %4").arg(row.event_type).arg(row.start_time).arg(row.duration).arg(row.end_time);
        QCOMPARE(stored.join(';'), rows);
        if (!rows.isEmpty())
            QCOMPARE(m_fixture->db.scalar(QStringLiteral("SELECT channel_id FROM respiratory_events")).toUInt(), code);
    }

    void preparedOffTheConnectionThread()
    {
        auto session = storedSession();
        QVERIFY(session);
        // Long steady lists compress well; the profile itself forbids compression.
        m_fixture->profile->p_preferences[QStringLiteral("CompressSessionData")] = false;
        addWaveform(*session, ch::Pressure, T0, QVector<qint16>(2000, 200), 200.0F);
        EventList *changed = addWaveform(*session, ch::LeakTotal, T0, QVector<qint16>(2000, 30), 200.0F);

        QThread *worker = QThread::create([&session] { session->prepareEventsForStore(true); });
        worker->start();
        QVERIFY(worker->wait(30000));
        delete worker;
        QVERIFY(session->hasPreparedEvents());

        // Grown after the images were made: its images are made again, under the profile's rule.
        const QVector<qint16> more(100, 31);
        changed->AddWaveform(T0 + 400 * kSecond, more.constData(), int(more.size()), 20 * kSecond);
        QVERIFY(session->StoreEventsToDatabase());
        QVERIFY(!session->hasPreparedEvents());

        const QString method = QStringLiteral("SELECT compression_method FROM event_data WHERE eventlist_id = "
                                              "(SELECT id FROM event_lists WHERE channel_id = ?)");
        QCOMPARE(m_fixture->db.scalar(method, {ch::Pressure}).toInt(), 1);
        QCOMPARE(m_fixture->db.scalar(method, {ch::LeakTotal}).toInt(), 0);
        auto loaded = reloaded();
        QVERIFY(loaded->LoadEventsFromDatabase());
        QCOMPARE(loaded->s_eventlist.value(ch::LeakTotal).first()->count(), 2100U);
        QCOMPARE(eventListDifference(*changed, *loaded->s_eventlist.value(ch::LeakTotal).first()), QString());
        QCOMPARE(eventListDifference(*session->s_eventlist.value(ch::Pressure).first(),
                                     *loaded->s_eventlist.value(ch::Pressure).first()),
                 QString());
    }

    void notStored()
    {
        auto session = m_fixture->session(kSessionId, T0, 60);
        addSeries(*session, ch::Obstructive, T0, 3, false);
        LogCapture log;
        QVERIFY(!session->StoreEvents());
        QVERIFY(!session->LoadEventsFromDatabase());
        QCOMPARE(log.texts(QtWarningMsg),
                 (QStringList{"Session::StoreEvents() - Machine or session not in database yet, skipping",
                              "Session::LoadEventsFromDatabase() - session not in database"}));
        QCOMPARE(m_fixture->rows(QStringLiteral("event_lists")), 0);

        // A stored session without lists has nothing to load.
        auto bare = storedSession();
        QVERIFY(bare);
        QVERIFY(!bare->LoadEventsFromDatabase());
    }
};

QUILM_TEST_GUILESS_MAIN(TestSessionEventStorage)
#include "tst_sessionEventStorage.moc"
