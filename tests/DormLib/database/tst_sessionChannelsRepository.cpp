#include <QtTest>

#include "DormLib/database/sessionChannelsRepository.h"
#include "support/messageLog.h"
#include "support/recordedRows.h"
#include "support/repositoryFailure.h"
#include "support/testMain.h"
#include "support/twoProfileDatabase.h"

#include <memory>

using namespace recordedrows;

namespace {

// Every statistic distinct, so that a value bound to the wrong column shows.
SessionChannelRecord statistics(ChannelID channel, double base)
{
    SessionChannelRecord r;
    r.channel_id = channel;
    r.count = int(base) + 1;
    r.sum = base + 0.5;
    r.avg = base + 1.25;
    r.wavg = base + 2.25;
    r.min = base - 3.5;
    r.max = base + 40.5;
    r.median = base + 5.75;
    r.p90 = base + 6.75;
    r.p95 = base + 7.75;
    r.phys_min = base - 8.5;
    r.phys_max = base + 90.5;
    r.cph = base / 10;
    r.sph = base / 100;
    r.first_time = 1700000000000LL + qint64(base);
    r.last_time = 1700003600000LL + qint64(base);
    r.gain = 0.02;
    return r;
}

void compareStatistics(const SessionChannelRecord &read, const SessionChannelRecord &written)
{
    QCOMPARE(read.channel_id, written.channel_id);
    QCOMPARE(read.count, written.count);
    QCOMPARE(read.sum, written.sum);
    QCOMPARE(read.avg, written.avg);
    QCOMPARE(read.wavg, written.wavg);
    QCOMPARE(read.min, written.min);
    QCOMPARE(read.max, written.max);
    QCOMPARE(read.median, written.median);
    QCOMPARE(read.p90, written.p90);
    QCOMPARE(read.p95, written.p95);
    QCOMPARE(read.phys_min, written.phys_min);
    QCOMPARE(read.phys_max, written.phys_max);
    QCOMPARE(read.cph, written.cph);
    QCOMPARE(read.sph, written.sph);
    QCOMPARE(read.first_time, written.first_time);
    QCOMPARE(read.last_time, written.last_time);
    QCOMPARE(read.gain, written.gain);
}

} // namespace

class TestSessionChannelsRepository : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TwoProfileDatabase> m_db;
    qint64 m_profile = 0;
    qint64 m_otherProfile = 0;
    qint64 m_session = 0; // has a pressure (4364) row with two histogram values
    qint64 m_otherSession = 0;

    int histogramRows(qint64 channelRowId) const
    {
        return m_db->scalar("SELECT COUNT(*) FROM session_channel_values WHERE session_channel_id = ?", {channelRowId})
            .toInt();
    }
    qint64 pressureRow() const
    {
        return m_db->scalar("SELECT id FROM session_channels WHERE session_id = ? AND channel_id = 4364", {m_session})
            .toLongLong();
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TwoProfileDatabase>();
        QVERIFY(m_db->open());
        m_profile = m_db->jo();
        m_otherProfile = m_db->sam();
        const qint64 machine = addMachine(*m_db, m_profile, 1);
        m_session = addSession(*m_db, machine, m_profile, 1);
        m_otherSession = addSession(*m_db, machine, m_profile, 2);
        QVERIFY(m_session > 0 && m_otherSession > 0);
        QCOMPARE(histogramRows(pressureRow()), 2);
    }
    void cleanup()
    {
        m_db.reset();
    }

    void createAndFindGiveBackEveryField()
    {
        SessionChannelsRepository repo;
        SessionChannelRecord written = statistics(0x1002, 12);
        written.session_id = m_session;
        written.profile_id = m_otherProfile;
        const qint64 id = repo.create(written);
        QVERIFY(id > 0);

        const SessionChannelRecord read = repo.findByChannel(m_session, 0x1002);
        QCOMPARE(read.id, id);
        QCOMPARE(read.session_id, m_session);
        QCOMPARE(read.profile_id, m_otherProfile);
        compareStatistics(read, written);
        QCOMPARE(read.created_at.timeSpec(), Qt::UTC);
        QVERIFY(qAbs(read.created_at.secsTo(QDateTime::currentDateTimeUtc())) < 60);

        const QList<SessionChannelRecord> all = repo.findBySession(m_session);
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.at(0).channel_id + all.at(1).channel_id, ChannelID(0x1002 + 4364));
        QCOMPARE(repo.countBySession(m_session), 2);
        QCOMPARE(repo.countBySession(m_session + 100), 0);

        MessageLog log;
        const SessionChannelRecord none = repo.findByChannel(m_otherSession, 0x1002);
        QCOMPARE(none.id, qint64(0));
        QCOMPARE(none.gain, 1.0);
        QVERIFY(!none.created_at.isValid());
        QVERIFY(log.messages(QtWarningMsg).isEmpty());

        // One row per session and channel.
        QCOMPARE(repo.create(written), qint64(-1));
        QCOMPARE(repositoryfailure::warningTexts(log), QStringList({"SessionChannelsRepository::create() failed:"}));
    }

    void updateRewritesTheStatisticsOnly()
    {
        SessionChannelsRepository repo;
        SessionChannelRecord changed = statistics(0x1003, 50);
        changed.id = pressureRow();
        changed.session_id = m_otherSession;
        changed.profile_id = m_otherProfile;
        QVERIFY(repo.update(changed));

        const SessionChannelRecord read = repo.findByChannel(m_session, 4364);
        QCOMPARE(read.id, changed.id);
        QCOMPARE(read.profile_id, m_profile);
        changed.channel_id = 4364;
        compareStatistics(read, changed);
        QCOMPARE(repo.countBySession(m_otherSession), 1);
    }

    void saveBatchWithIdsMapsTheRowsItWrote()
    {
        SessionChannelsRepository repo;
        QList<SessionChannelRecord> records = {statistics(0x1001, 1), statistics(0x1002, 2), statistics(0x1003, 3)};
        // The arguments decide the owner, whatever the elements hold.
        for (SessionChannelRecord &r : records) {
            r.session_id = m_otherSession;
            r.profile_id = m_otherProfile;
        }
        QHash<ChannelID, qint64> ids{{0x9999, 42}};
        QVERIFY(repo.saveBatchWithIds(m_session, m_profile, records, ids));

        QCOMPARE(ids.size(), 3);
        QCOMPARE(QSet<qint64>(ids.cbegin(), ids.cend()).size(), 3);
        for (const SessionChannelRecord &r : records) {
            const SessionChannelRecord read = repo.findByChannel(m_session, r.channel_id);
            QCOMPARE(ids.value(r.channel_id), read.id);
            QCOMPARE(read.session_id, m_session);
            QCOMPARE(read.profile_id, m_profile);
            compareStatistics(read, r);
        }
        QCOMPARE(repo.countBySession(m_otherSession), 1);

        // Re-storing one channel after others were inserted: the map must name that channel's row,
        // not the last row the connection inserted.
        QVERIFY(repo.saveBatchWithIds(m_session, m_profile, {statistics(0x1001, 9)}, ids));
        QCOMPARE(ids, (QHash<ChannelID, qint64>{{0x1001, repo.findByChannel(m_session, 0x1001).id}}));
        QCOMPARE(repo.findByChannel(m_session, 0x1001).count, 10);

        QVERIFY(repo.saveBatchWithIds(m_session, m_profile, {}, ids));
        QVERIFY(ids.isEmpty());
    }

    // Histogram rows hang off the channel row: storing a session's channels again keeps the row,
    // its id and its histogram, and rewrites the statistics.
    void restoringAChannelKeepsItsRowAndHistogram_data()
    {
        QTest::addColumn<bool>("withIds");
        QTest::newRow("saveBatch") << false;
        QTest::newRow("saveBatchWithIds") << true;
    }
    void restoringAChannelKeepsItsRowAndHistogram()
    {
        QFETCH(bool, withIds);
        SessionChannelsRepository repo;
        const qint64 pressure = pressureRow();
        const SessionChannelRecord again = statistics(4364, 70);
        QHash<ChannelID, qint64> ids;
        QVERIFY(withIds ? repo.saveBatchWithIds(m_session, m_otherProfile, {again, statistics(0x1002, 4)}, ids)
                        : repo.saveBatch(m_session, m_otherProfile, {again, statistics(0x1002, 4)}));

        const SessionChannelRecord read = repo.findByChannel(m_session, 4364);
        QCOMPARE(read.id, pressure);
        QCOMPARE(read.profile_id, m_otherProfile);
        compareStatistics(read, again);
        QCOMPARE(repo.countBySession(m_session), 2);
        QCOMPARE(histogramRows(pressure), 2);
        if (withIds)
            QCOMPARE(ids.value(4364), pressure);
    }

    // The batch stops at the failing element; what was written before it stays and is all the
    // map names.
    void failingElementStopsTheBatch_data()
    {
        QTest::addColumn<bool>("withIds");
        QTest::addColumn<QStringList>("warnings");
        QTest::newRow("saveBatch") << false
                                   << QStringList({"SessionChannelsRepository::saveBatch() failed:",
                                                   "Channel ID: 4098"});
        QTest::newRow("saveBatchWithIds") << true
                                          << QStringList({"SessionChannelsRepository::saveBatchWithIds() failed:"});
    }
    void failingElementStopsTheBatch()
    {
        QFETCH(bool, withIds);
        QFETCH(QStringList, warnings);
        QVERIFY(m_db->exec("CREATE TRIGGER refuse BEFORE INSERT ON session_channels WHEN NEW.channel_id = 4098 "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        SessionChannelsRepository repo;
        const QList<SessionChannelRecord> records = {statistics(0x1001, 1), statistics(0x1002, 2),
                                                     statistics(0x1003, 3)};
        QHash<ChannelID, qint64> ids;
        MessageLog log;
        QVERIFY(!(withIds ? repo.saveBatchWithIds(m_otherSession, m_profile, records, ids)
                          : repo.saveBatch(m_otherSession, m_profile, records)));
        QCOMPARE(repositoryfailure::warningTexts(log), warnings);
        QVERIFY(log.contains(QtWarningMsg, "refused"));

        const QList<SessionChannelRecord> stored = repo.findBySession(m_otherSession);
        QStringList channels;
        for (const SessionChannelRecord &r : stored)
            channels << QString::number(r.channel_id, 16);
        channels.sort();
        QCOMPARE(channels, QStringList({"1001", "110c"}));
        if (withIds)
            QCOMPARE(ids, (QHash<ChannelID, qint64>{{0x1001, repo.findByChannel(m_otherSession, 0x1001).id}}));
    }

    void removalsTakeTheHistogramsWithThem()
    {
        SessionChannelsRepository repo;
        QHash<ChannelID, qint64> ids;
        QVERIFY(repo.saveBatchWithIds(m_session, m_profile, {statistics(0x1002, 2)}, ids));
        QVERIFY(m_db->exec("INSERT INTO session_channel_values (session_channel_id, value, count) VALUES (?, 3, 1)",
                           {ids.value(0x1002)}));

        QVERIFY(repo.remove(ids.value(0x1002)));
        QCOMPARE(histogramRows(ids.value(0x1002)), 0);
        QCOMPARE(repo.countBySession(m_session), 1);
        QCOMPARE(histogramRows(pressureRow()), 2);

        QVERIFY(repo.removeBySession(m_session));
        QCOMPARE(repo.countBySession(m_session), 0);
        QCOMPARE(rowCount(*m_db, "session_channel_values"), 2); // the other session's
        QCOMPARE(repo.countBySession(m_otherSession), 1);
        // Nothing to delete is not a failure.
        QVERIFY(repo.removeBySession(m_session));
    }

    void failures_data()
    {
        QTest::addColumn<bool>("dropTable");
        QTest::addColumn<QStringList>("expected");
        const char *const operations[] = {"create", "update", "findBySession", "findByChannel", "saveBatch",
                                          "saveBatchWithIds", "remove", "removeBySession", "countBySession"};
        QStringList closed;
        QStringList dropped;
        for (const char *op : operations) {
            const QString name = QStringLiteral("SessionChannelsRepository::%1()").arg(QLatin1String(op));
            closed << name + " - Database not open";
            dropped << name + (QByteArray(op).startsWith("saveBatch") ? " - Failed to prepare statement:" : " failed:");
        }
        QTest::newRow("connection closed") << false << closed;
        QTest::newRow("table missing") << true << dropped;
    }
    void failures()
    {
        QFETCH(bool, dropTable);
        QFETCH(QStringList, expected);
        QVERIFY(repositoryfailure::breakTable(*m_db, "session_channels", dropTable));
        SessionChannelsRepository repo;
        SessionChannelRecord record = statistics(0x1002, 2);
        record.id = 1;
        record.session_id = m_session;
        record.profile_id = m_profile;
        QHash<ChannelID, qint64> ids{{0x1002, 5}};

        MessageLog log;
        QCOMPARE(repo.create(record), qint64(-1));
        QVERIFY(!repo.update(record));
        QVERIFY(repo.findBySession(m_session).isEmpty());
        const SessionChannelRecord none = repo.findByChannel(m_session, 4364);
        QCOMPARE(none.id, qint64(0));
        QCOMPARE(none.gain, 1.0);
        QVERIFY(!repo.saveBatch(m_session, m_profile, {record}));
        QVERIFY(!repo.saveBatchWithIds(m_session, m_profile, {record}, ids));
        QVERIFY(ids.isEmpty());
        QVERIFY(!repo.remove(1));
        QVERIFY(!repo.removeBySession(m_session));
        QCOMPARE(repo.countBySession(m_session), 0);
        QCOMPARE(repositoryfailure::warningTexts(log), expected);
    }
};

QUILM_TEST_GUILESS_MAIN(TestSessionChannelsRepository)
#include "tst_sessionChannelsRepository.moc"
