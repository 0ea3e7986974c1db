#include <QtTest>

#include "DormLib/database/deviceTimeCorrectionRepository.h"
#include "support/messageLog.h"
#include "support/recordedRows.h"
#include "support/repositoryFailure.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <functional>
#include <memory>

using namespace recordedrows;

namespace {

DeviceTimeCorrection correction(qint64 machineId, const QString &from, const QString &to, const QString &type,
                                qint64 offsetMs)
{
    DeviceTimeCorrection row;
    row.machine_id = machineId;
    row.date_from = from;
    row.date_to = to;
    row.type = type;
    row.offset_ms = offsetMs;
    return row;
}

// "id from..to type offset", an open end shown as "open".
QStringList describe(const QList<DeviceTimeCorrection> &rows)
{
    QStringList list;
    for (const DeviceTimeCorrection &r : rows) {
        list << QStringLiteral("%1 %2..%3 %4 %5")
                    .arg(r.id)
                    .arg(r.date_from, r.date_to.isNull() ? QStringLiteral("open") : r.date_to, r.type)
                    .arg(r.offset_ms);
    }
    return list;
}

// The repository's critical messages, cut before the driver's reason.
QStringList criticalTexts(const MessageLog &log)
{
    QStringList texts;
    for (const QString &line : log.messages(QtCriticalMsg))
        texts << line.section(QStringLiteral(" \""), 0, 0);
    return texts;
}

} // namespace

class TestDeviceTimeCorrectionRepository : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    qint64 m_machine = 0;
    qint64 m_other = 0;

    int rows(const QString &where = QStringLiteral("1")) const
    {
        return m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM device_time_corrections WHERE ") + where).toInt();
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        const qint64 profile = addProfile(*m_db, QStringLiteral("Jo"));
        m_machine = addMachine(*m_db, profile, 1);
        m_other = addMachine(*m_db, profile, 2);
        QVERIFY(m_machine > 0 && m_other > 0);
    }
    void cleanup()
    {
        m_db.reset();
    }

    void createdRowsReadBack()
    {
        DeviceTimeCorrectionRepository repo;
        DeviceTimeCorrection drift = correction(m_machine, QStringLiteral("2024-01-10"), QStringLiteral("2024-02-10"),
                                                QStringLiteral("drift"), 0);
        drift.c0_ms = -8000000000LL;
        drift.c1 = 1.0000125;
        drift.reason = QStringLiteral("Fitted over 31 days");
        drift.undone_at = QStringLiteral("2024-01-01 00:00:00"); // ignored: a new row is active
        const qint64 driftId = repo.create(drift);
        DeviceTimeCorrection migrated = correction(m_machine, QStringLiteral("2023-12-01"), QString(), QStringLiteral("offset"),
                                                   -90000);
        migrated.reason = QStringLiteral("Migrated from legacy clockDrift preference");
        const qint64 migratedId = repo.create(migrated);
        // Empty texts are stored as NULL.
        const qint64 bareId = repo.create(correction(m_machine, QStringLiteral("2024-03-01"), QStringLiteral(""),
                                                     QStringLiteral("timezone"), 3600000));
        QVERIFY(driftId > 0 && migratedId > driftId && bareId > migratedId);
        QCOMPARE(rows(QStringLiteral("date_to IS NULL")), 2);
        QCOMPARE(rows(QStringLiteral("reason IS NULL")), 1);

        const QList<DeviceTimeCorrection> active = repo.findActive(m_machine);
        QCOMPARE(describe(active), (QStringList{QStringLiteral("%1 2023-12-01..open offset -90000").arg(migratedId),
                                                QStringLiteral("%1 2024-01-10..2024-02-10 drift 0").arg(driftId),
                                                QStringLiteral("%1 2024-03-01..open timezone 3600000").arg(bareId)}));
        const DeviceTimeCorrection &d = active[1];
        QCOMPARE(d.machine_id, m_machine);
        QCOMPARE(d.c0_ms, -8000000000LL);
        QCOMPARE(d.c1, 1.0000125);
        QCOMPARE(d.reason, QStringLiteral("Fitted over 31 days"));
        QVERIFY(d.undone_at.isNull());
        QVERIFY(QDateTime::fromString(d.applied_at, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());
        QVERIFY(active[2].reason.isEmpty());
        QVERIFY(repo.findActive(m_other).isEmpty());
    }

    void undoneRowsLeaveTheFindsButStay()
    {
        DeviceTimeCorrectionRepository repo;
        // Same start day: ordered by id.
        const qint64 b = repo.create(correction(m_machine, QStringLiteral("2024-05-02"), QStringLiteral("2024-05-02"),
                                                QStringLiteral("offset"), 2));
        const qint64 a = repo.create(correction(m_machine, QStringLiteral("2024-05-01"), QStringLiteral("2024-05-01"),
                                                QStringLiteral("offset"), 1));
        const qint64 c = repo.create(correction(m_machine, QStringLiteral("2024-05-02"), QStringLiteral("2024-05-02"),
                                                QStringLiteral("dst"), 3));
        QCOMPARE(describe(repo.findActive(m_machine)).join('|'),
                 QStringLiteral("%1 2024-05-01..2024-05-01 offset 1|%2 2024-05-02..2024-05-02 offset 2|"
                                "%3 2024-05-02..2024-05-02 dst 3")
                     .arg(a)
                     .arg(b)
                     .arg(c));

        QVERIFY(repo.markUndone(a));
        QCOMPARE(describe(repo.findActive(m_machine)).size(), 2);
        QCOMPARE(describe(repo.findManualOffsetRows(m_machine)),
                 QStringList{QStringLiteral("%1 2024-05-02..2024-05-02 offset 2").arg(b)});
        QCOMPARE(rows(), 3);
        QVERIFY(!m_db->scalar(QStringLiteral("SELECT undone_at FROM device_time_corrections WHERE id = ?"), {a}).isNull());
    }

    void manualOffsetsAreSingleDayOffsets()
    {
        DeviceTimeCorrectionRepository repo;
        const QString day = QStringLiteral("2024-06-10");
        QVERIFY(repo.create(correction(m_machine, day, QStringLiteral("2024-06-11"), QStringLiteral("offset"), 1)) > 0);
        QVERIFY(repo.create(correction(m_machine, day, QString(), QStringLiteral("offset"), 2)) > 0);
        QVERIFY(repo.create(correction(m_machine, day, day, QStringLiteral("travel"), 3)) > 0);
        QVERIFY(repo.create(correction(m_other, day, day, QStringLiteral("offset"), 4)) > 0);
        const qint64 later = repo.create(correction(m_machine, QStringLiteral("2024-06-12"), QStringLiteral("2024-06-12"),
                                                    QStringLiteral("offset"), 5));
        const qint64 earlier = repo.create(correction(m_machine, day, day, QStringLiteral("offset"), 6));
        QCOMPARE(describe(repo.findManualOffsetRows(m_machine)),
                 (QStringList{QStringLiteral("%1 2024-06-10..2024-06-10 offset 6").arg(earlier),
                              QStringLiteral("%1 2024-06-12..2024-06-12 offset 5").arg(later)}));
    }

    // Each case: what is stored first, then one upsert; the rows left active and how many were withdrawn.
    void upsertWithdrawsTheSameDaysAndType_data()
    {
        QTest::addColumn<QString>("dateTo");
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("expectedResult"); // -2: a new row id
        QTest::addColumn<QStringList>("active");
        QTest::addColumn<int>("undone");
        // Stored before: offset 2024-07-01..2024-07-01 (100), offset 2024-07-01..open (200),
        // timezone 2024-07-01..2024-07-01 (300), offset 2024-07-01..2024-07-02 (400).
        QTest::newRow("same day replaced")
            << QStringLiteral("2024-07-01") << QStringLiteral("offset") << qint64(150) << qint64(-2)
            << QStringList{"2024-07-01..open offset 200", "2024-07-01..2024-07-01 timezone 300",
                           "2024-07-01..2024-07-02 offset 400", "2024-07-01..2024-07-01 offset 150"}
            << 1;
        QTest::newRow("zero only withdraws")
            << QStringLiteral("2024-07-01") << QStringLiteral("offset") << qint64(0) << qint64(0)
            << QStringList{"2024-07-01..open offset 200", "2024-07-01..2024-07-01 timezone 300",
                           "2024-07-01..2024-07-02 offset 400"}
            << 1;
        QTest::newRow("open end withdraws only the open row")
            << QString() << QStringLiteral("offset") << qint64(250) << qint64(-2)
            << QStringList{"2024-07-01..2024-07-01 offset 100", "2024-07-01..2024-07-01 timezone 300",
                           "2024-07-01..2024-07-02 offset 400", "2024-07-01..open offset 250"}
            << 1;
        QTest::newRow("other type untouched")
            << QStringLiteral("2024-07-01") << QStringLiteral("dst") << qint64(-5) << qint64(-2)
            << QStringList{"2024-07-01..2024-07-01 offset 100", "2024-07-01..open offset 200",
                           "2024-07-01..2024-07-01 timezone 300", "2024-07-01..2024-07-02 offset 400",
                           "2024-07-01..2024-07-01 dst -5"}
            << 0;
        QTest::newRow("nothing to withdraw, zero") << QStringLiteral("2024-07-09") << QStringLiteral("offset") << qint64(0)
                                                   << qint64(0)
                                                   << QStringList{"2024-07-01..2024-07-01 offset 100",
                                                                  "2024-07-01..open offset 200",
                                                                  "2024-07-01..2024-07-01 timezone 300",
                                                                  "2024-07-01..2024-07-02 offset 400"}
                                                   << 0;
    }
    void upsertWithdrawsTheSameDaysAndType()
    {
        QFETCH(QString, dateTo);
        QFETCH(QString, type);
        QFETCH(qint64, offset);
        QFETCH(qint64, expectedResult);
        QFETCH(QStringList, active);
        QFETCH(int, undone);
        DeviceTimeCorrectionRepository repo;
        const QString day = QStringLiteral("2024-07-01");
        for (const DeviceTimeCorrection &row :
             {correction(m_machine, day, day, QStringLiteral("offset"), 100), correction(m_machine, day, QString(), QStringLiteral("offset"), 200),
              correction(m_machine, day, day, QStringLiteral("timezone"), 300),
              correction(m_machine, day, QStringLiteral("2024-07-02"), QStringLiteral("offset"), 400)})
            QVERIFY(repo.create(row) > 0);
        // Another machine's same correction is never touched.
        QVERIFY(repo.create(correction(m_other, day, day, QStringLiteral("offset"), 100)) > 0);

        const qint64 result = repo.upsertTyped(m_machine, day, dateTo, type, offset);
        if (expectedResult == -2)
            QVERIFY(result > 0);
        else
            QCOMPARE(result, expectedResult);
        QStringList read = describe(repo.findActive(m_machine));
        for (QString &line : read)
            line = line.section(QLatin1Char(' '), 1);
        QCOMPARE(read, active);
        QCOMPARE(rows(QStringLiteral("undone_at IS NOT NULL")), undone);
        QCOMPARE(repo.findActive(m_other).size(), 1);
    }

    void upsertTwiceKeepsHistory()
    {
        DeviceTimeCorrectionRepository repo;
        const qint64 first = repo.upsertManualOffset(m_machine, QStringLiteral("2024-08-03"), 1500);
        const qint64 second = repo.upsertManualOffset(m_machine, QStringLiteral("2024-08-03"), -2500);
        QVERIFY(first > 0 && second > first);
        QCOMPARE(describe(repo.findManualOffsetRows(m_machine)),
                 QStringList{QStringLiteral("%1 2024-08-03..2024-08-03 offset -2500").arg(second)});
        QCOMPARE(rows(QStringLiteral("id = %1 AND undone_at IS NOT NULL").arg(first)), 1);

        const qint64 tz = repo.upsertTypedForDay(m_machine, QStringLiteral("2024-08-03"), QStringLiteral("timezone"), 3600000);
        QVERIFY(tz > second);
        const DeviceTimeCorrection row = repo.findActive(m_machine).last();
        QCOMPARE(row.id, tz);
        QCOMPARE(row.date_to, QStringLiteral("2024-08-03"));
        QCOMPARE(row.c0_ms, 0);
        QCOMPARE(row.c1, 0.0);
        QVERIFY(row.reason.isEmpty());
        QCOMPARE(rows(QStringLiteral("reason IS NULL")), 3);
    }

    // The old correction stays active when its replacement cannot be written.
    void failedInsertKeepsTheOldCorrection()
    {
        DeviceTimeCorrectionRepository repo;
        const qint64 old = repo.upsertManualOffset(m_machine, QStringLiteral("2024-09-01"), 700);
        QVERIFY(old > 0);
        QVERIFY(m_db->exec(QStringLiteral("CREATE TEMP TRIGGER refuse_corrections BEFORE INSERT ON device_time_corrections "
                                          "BEGIN SELECT RAISE(ABORT, 'refused by test'); END")));
        MessageLog log;
        QCOMPARE(repo.upsertManualOffset(m_machine, QStringLiteral("2024-09-01"), 900), -1);
        QCOMPARE(criticalTexts(log), QStringList{QStringLiteral("DeviceTimeCorrectionRepository::create failed:")});
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("refused by test")));
        QCOMPARE(describe(repo.findActive(m_machine)), QStringList{QStringLiteral("%1 2024-09-01..2024-09-01 offset 700").arg(old)});
        QCOMPARE(rows(QStringLiteral("undone_at IS NOT NULL")), 0);
    }

    void closingAndReopeningEnds()
    {
        DeviceTimeCorrectionRepository repo;
        const qint64 id = repo.create(correction(m_machine, QStringLiteral("2024-10-01"), QString(), QStringLiteral("timezone"), 1));
        QVERIFY(repo.updateDateTo(id, QStringLiteral("2024-10-05")));
        QCOMPARE(repo.findActive(m_machine).first().date_to, QStringLiteral("2024-10-05"));
        QVERIFY(repo.updateDateTo(id, QString()));
        QVERIFY(repo.findActive(m_machine).first().date_to.isNull());
        QCOMPARE(rows(QStringLiteral("date_to IS NULL")), 1);
    }

    void unknownTypeIsRefused()
    {
        DeviceTimeCorrectionRepository repo;
        MessageLog log;
        QCOMPARE(repo.create(correction(m_machine, QStringLiteral("2024-01-01"), QString(), QStringLiteral("leap"), 1)), -1);
        QCOMPARE(repo.upsertTyped(m_machine, QStringLiteral("2024-01-01"), QString(), QStringLiteral("leap"), 1), -1);
        QCOMPARE(criticalTexts(log), (QStringList{QStringLiteral("DeviceTimeCorrectionRepository::create failed:"),
                                                  QStringLiteral("DeviceTimeCorrectionRepository::create failed:")}));
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("CHECK constraint failed")));
        QCOMPARE(rows(), 0);
    }

    // No method tests the connection first: every failure is the statement's own, at critical level.
    void failures_data()
    {
        QTest::addColumn<bool>("dropTable");
        QTest::newRow("connection closed") << false;
        QTest::newRow("table missing") << true;
    }
    void failures()
    {
        QFETCH(bool, dropTable);
        DeviceTimeCorrectionRepository repo;
        const qint64 id = repo.create(correction(m_machine, QStringLiteral("2024-01-01"), QString(), QStringLiteral("offset"), 1));
        QVERIFY(id > 0);
        QVERIFY(repositoryfailure::breakTable(*m_db, QStringLiteral("device_time_corrections"), dropTable));

        const QString day = QStringLiteral("2024-01-01");
        const QList<QPair<const char *, std::function<bool()>>> calls = {
            {"create failed:", [&] { return repo.create(correction(m_machine, day, day, QStringLiteral("offset"), 1)) == -1; }},
            {"findActive failed:", [&] { return repo.findActive(m_machine).isEmpty(); }},
            {"findManualOffsetRows failed:", [&] { return repo.findManualOffsetRows(m_machine).isEmpty(); }},
            // A closed connection cannot even take the savepoint that guards the two steps.
            {dropTable ? "upsertTyped mark-undone failed:" : "upsertTyped failed:",
             [&] { return repo.upsertManualOffset(m_machine, day, 5) == -1; }},
            {"updateDateTo failed:", [&] { return !repo.updateDateTo(id, day); }},
            {"markUndone failed:", [&] { return !repo.markUndone(id); }},
        };
        MessageLog log;
        QStringList expected;
        for (const auto &call : calls) {
            QVERIFY2(call.second(), call.first);
            expected << QStringLiteral("DeviceTimeCorrectionRepository::") + QLatin1String(call.first);
        }
        QCOMPARE(criticalTexts(log), expected);
        QCOMPARE(log.contains(QtCriticalMsg, QStringLiteral("no such table: device_time_corrections")), dropTable);
        QVERIFY(m_db->errors().isEmpty());
    }
};

QUILM_TEST_GUILESS_MAIN(TestDeviceTimeCorrectionRepository)
#include "tst_deviceTimeCorrectionRepository.moc"
