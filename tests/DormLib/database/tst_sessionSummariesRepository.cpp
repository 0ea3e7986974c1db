#include <QtTest>

#include "DormLib/database/sessionSummariesRepository.h"
#include "support/messageLog.h"
#include "support/recordedRows.h"
#include "support/repositoryFailure.h"
#include "support/testMain.h"
#include "support/twoProfileDatabase.h"

#include <memory>

using namespace recordedrows;

namespace {

// The optional columns in record order.
const QStringList kOptionalColumns = {
    "rdi", "oahi", "cahi", "obstructive_count", "unclassified_count", "hypopnea_count", "rera_count",
    "clear_airway_count", "obstructive_hypopnea_count", "central_hypopnea_count", "all_apnea_count",
    "pressure_avg", "pressure_min", "pressure_max", "pressure_95th", "leak_total_avg", "leak_total_95th",
    "leak_total_max", "spo2_avg", "spo2_min", "pulse_avg"};

// The optionals of a record in record order, each as its value or "absent".
QStringList optionals(const SessionSummaryRecord &r)
{
    const auto text = [](const auto &value) { return value ? QString::number(*value) : QStringLiteral("absent"); };
    return {text(r.rdi),
            text(r.oahi),
            text(r.cahi),
            text(r.obstructive_count),
            text(r.unclassified_count),
            text(r.hypopnea_count),
            text(r.rera_count),
            text(r.clear_airway_count),
            text(r.obstructive_hypopnea_count),
            text(r.central_hypopnea_count),
            text(r.all_apnea_count),
            text(r.pressure_avg),
            text(r.pressure_min),
            text(r.pressure_max),
            text(r.pressure_95th),
            text(r.leak_total_avg),
            text(r.leak_total_95th),
            text(r.leak_total_max),
            text(r.spo2_avg),
            text(r.spo2_min),
            text(r.pulse_avg)};
}

// Every figure present and distinct, so that a value bound to the wrong column shows.
SessionSummaryRecord fullSummary(qint64 sessionId, qint64 profileId)
{
    SessionSummaryRecord r;
    r.session_id = sessionId;
    r.profile_id = profileId;
    r.ahi = 4.5;
    r.rdi = 5.25;
    r.oahi = 3.5;
    r.cahi = 1.25;
    r.obstructive_count = 11;
    r.unclassified_count = 12;
    r.hypopnea_count = 13;
    r.rera_count = 14;
    r.clear_airway_count = 15;
    r.obstructive_hypopnea_count = 16;
    r.central_hypopnea_count = 17;
    r.all_apnea_count = 18;
    r.pressure_avg = 9.5;
    r.pressure_min = 6.25;
    r.pressure_max = 14.75;
    r.pressure_95th = 12.5;
    r.leak_total_avg = 24.5;
    r.leak_total_95th = 40.25;
    r.leak_total_max = 61.5;
    r.spo2_avg = 95.5;
    r.spo2_min = 88.0;
    r.pulse_avg = 62.5;
    r.hours_used = 7.5;
    r.mask_on_hours = 7.25;
    return r;
}

} // namespace

class TestSessionSummariesRepository : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TwoProfileDatabase> m_db;
    qint64 m_profile = 0;
    qint64 m_otherProfile = 0;
    qint64 m_session = 0;
    qint64 m_otherSession = 0;

    // The stored columns as SQL sees them: the value, or "NULL".
    QStringList storedColumns(qint64 sessionId, const QStringList &columns) const
    {
        QStringList values;
        for (const QString &column : columns) {
            const QVariant value = m_db->scalar(
                QStringLiteral("SELECT CASE WHEN %1 IS NULL THEN 'NULL' ELSE %1 END FROM session_summaries "
                               "WHERE session_id = ?")
                    .arg(column),
                {sessionId});
            values << value.toString();
        }
        return values;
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
        // m_otherSession keeps the summary row addSession made.
        QVERIFY(m_db->exec("DELETE FROM session_summaries WHERE session_id = ?", {m_session}));
    }
    void cleanup()
    {
        m_db.reset();
    }

    // Storing a session's summary again rewrites its one row in place.
    void createOrUpdateKeepsOneRowPerSession()
    {
        SessionSummariesRepository repo;
        const SessionSummaryRecord first = fullSummary(m_session, m_profile);
        QVERIFY(repo.createOrUpdate(first));

        const QStringList figures =
            QStringList({"profile_id", "ahi", "hours_used", "mask_on_hours"}) + kOptionalColumns;
        QCOMPARE(storedColumns(m_session, figures),
                 QStringList({QString::number(m_profile), "4.5", "7.5", "7.25"}) + optionals(first));
        const SessionSummaryRecord read = repo.findBySession(m_session);
        QVERIFY(read.id > 0);
        QCOMPARE(read.session_id, m_session);
        QCOMPARE(read.profile_id, qint64(0)); // not read back
        QCOMPARE(read.ahi, 4.5);
        QCOMPARE(read.hours_used, 7.5);
        QCOMPARE(read.mask_on_hours, 7.25);
        QCOMPARE(optionals(read), optionals(first));
        QCOMPARE(read.created_at.timeSpec(), Qt::UTC);
        QVERIFY(qAbs(read.created_at.secsTo(QDateTime::currentDateTimeUtc())) < 60);

        QVERIFY(m_db->exec("UPDATE session_summaries SET updated_at = '2001-02-03 04:05:06'"));
        SessionSummaryRecord second = fullSummary(m_session, m_otherProfile);
        second.ahi = 0;
        second.rdi.reset();
        second.rera_count.reset();
        second.pressure_95th.reset();
        second.obstructive_count = 0;
        second.hours_used = 3;
        QVERIFY(repo.createOrUpdate(second));

        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM session_summaries WHERE session_id = ?", {m_session}).toInt(), 1);
        const SessionSummaryRecord again = repo.findBySession(m_session);
        QCOMPARE(again.id, read.id);
        QCOMPARE(again.ahi, 0.0);
        QCOMPARE(again.hours_used, 3.0);
        QCOMPARE(optionals(again), optionals(second));
        QCOMPARE(storedColumns(m_session, {"profile_id", "rdi", "rera_count", "pressure_95th", "obstructive_count"}),
                 QStringList({QString::number(m_profile), "NULL", "NULL", "NULL", "0"}));
        QVERIFY(again.updated_at > QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC));
        QCOMPARE(again.created_at, read.created_at);
        // The other session's row is untouched.
        QCOMPARE(storedColumns(m_otherSession, {"ahi", "rdi"}), QStringList({"2", "0"}));
    }

    // NULL and 0 mean different things in this table: absent goes in as NULL and comes back
    // absent, a present 0 stays a present 0.
    void absentIsNullAndZeroIsZero_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("all absent") << false;
        QTest::newRow("all present, 0") << true;
    }
    void absentIsNullAndZeroIsZero()
    {
        QFETCH(bool, present);
        SessionSummaryRecord record;
        record.session_id = m_session;
        record.profile_id = m_profile;
        if (present) {
            for (std::optional<double> *field : {&record.rdi, &record.oahi, &record.cahi, &record.pressure_avg,
                                                 &record.pressure_min, &record.pressure_max, &record.pressure_95th,
                                                 &record.leak_total_avg, &record.leak_total_95th,
                                                 &record.leak_total_max, &record.spo2_avg, &record.spo2_min,
                                                 &record.pulse_avg})
                *field = 0.0;
            for (std::optional<qint32> *field :
                 {&record.obstructive_count, &record.unclassified_count, &record.hypopnea_count, &record.rera_count,
                  &record.clear_airway_count, &record.obstructive_hypopnea_count, &record.central_hypopnea_count,
                  &record.all_apnea_count})
                *field = 0;
        }
        SessionSummariesRepository repo;
        QVERIFY(repo.createOrUpdate(record));
        const QString stored = present ? QStringLiteral("0") : QStringLiteral("NULL");
        QCOMPARE(storedColumns(m_session, kOptionalColumns), QStringList(kOptionalColumns.size(), stored));
        const QString read = present ? QStringLiteral("0") : QStringLiteral("absent");
        QCOMPARE(optionals(repo.findBySession(m_session)), QStringList(kOptionalColumns.size(), read));
    }

    void sessionWithoutRow()
    {
        SessionSummariesRepository repo;
        MessageLog log;
        const SessionSummaryRecord none = repo.findBySession(m_session);
        QCOMPARE(none.id, qint64(0));
        QCOMPARE(optionals(none), QStringList(kOptionalColumns.size(), "absent"));
        QVERIFY(!none.created_at.isValid() && !none.updated_at.isValid());
        QVERIFY(!repo.exists(m_session));
        QVERIFY(repo.exists(m_otherSession));
        QVERIFY(log.messages(QtWarningMsg).isEmpty());

        SessionSummaryRecord zero = fullSummary(0, m_profile);
        QVERIFY(!repo.createOrUpdate(zero));
        QCOMPARE(log.messages(QtWarningMsg),
                 QStringList({"SessionSummariesRepository::createOrUpdate() - Invalid sessionId (0)"}));
        QCOMPARE(rowCount(*m_db, "session_summaries"), 1);
    }

    void createRefusesASecondRowAndRemovalsDelete()
    {
        SessionSummariesRepository repo;
        const qint64 id = repo.create(fullSummary(m_session, m_profile));
        QVERIFY(id > 0);
        MessageLog log;
        QCOMPARE(repo.create(fullSummary(m_session, m_profile)), qint64(-1));
        QCOMPARE(repositoryfailure::warningTexts(log), QStringList({"SessionSummariesRepository::create() failed:"}));

        QVERIFY(repo.remove(id));
        QVERIFY(!repo.exists(m_session));
        QVERIFY(repo.exists(m_otherSession));
        QVERIFY(repo.removeBySession(m_otherSession));
        QCOMPARE(rowCount(*m_db, "session_summaries"), 0);
        QVERIFY(repo.remove(id)); // nothing left to delete is not a failure
    }

    void failures_data()
    {
        QTest::addColumn<bool>("dropTable");
        QTest::addColumn<QStringList>("expected");
        QStringList closed;
        QStringList dropped;
        // createOrUpdate finds nothing, then fails to create.
        for (const char *op : {"create", "update", "findBySession", "remove", "removeBySession", "exists",
                               "findBySession", "create"}) {
            const QString name = QStringLiteral("SessionSummariesRepository::%1()").arg(QLatin1String(op));
            closed << name + " - Database not open";
            dropped << name + " failed:";
        }
        QTest::newRow("connection closed") << false << closed;
        QTest::newRow("table missing") << true << dropped;
    }
    void failures()
    {
        QFETCH(bool, dropTable);
        QFETCH(QStringList, expected);
        QVERIFY(repositoryfailure::breakTable(*m_db, "session_summaries", dropTable));
        SessionSummariesRepository repo;
        SessionSummaryRecord record = fullSummary(m_session, m_profile);
        record.id = 1;

        MessageLog log;
        QCOMPARE(repo.create(record), qint64(-1));
        QVERIFY(!repo.update(record));
        QCOMPARE(repo.findBySession(m_otherSession).id, qint64(0));
        QVERIFY(!repo.remove(1));
        QVERIFY(!repo.removeBySession(m_otherSession));
        QVERIFY(!repo.exists(m_otherSession));
        QVERIFY(!repo.createOrUpdate(record));
        QCOMPARE(repositoryfailure::warningTexts(log), expected);
    }
};

QUILM_TEST_GUILESS_MAIN(TestSessionSummariesRepository)
#include "tst_sessionSummariesRepository.moc"
