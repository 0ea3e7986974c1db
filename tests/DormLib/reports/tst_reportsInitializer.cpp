#include <QtTest>

#include "support/messageLog.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

class TestReportsInitializer : public QObject
{
    Q_OBJECT

private slots:
    void newDatabaseHoldsTheBuiltInReports()
    {
        MessageLog log;
        TestDatabase db;
        QVERIFY(db.open());
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("ReportsInitializer: Parsed 18 entries from system reports file")));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("ReportsInitializer: Successfully loaded 14 system reports")));
        QCOMPARE(db.scalar(QStringLiteral(
                               "SELECT group_concat(name, ',') FROM (SELECT f.name FROM report_tree f JOIN report_tree r "
                               "ON r.id = f.parent_id WHERE r.name = 'System' AND r.parent_id IS NULL ORDER BY f.name)"))
                     .toString(),
                 QStringLiteral("Daily Summaries,Other,Session Summaries,Statistics"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM report_tree WHERE node_type = 'report' AND source = 'system' "
                                          "AND display_order = 0 AND query LIKE '%SELECT%'"))
                     .toInt(),
                 14);
        // The macros reach every report that filters by profile.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM report_tree WHERE node_type = 'report' "
                                          "AND query LIKE '%#PROFILE_ID%'"))
                     .toInt(),
                 12);
        QCOMPARE(db.scalar(QStringLiteral("SELECT description FROM report_tree WHERE name = 'Monthly Summary'")).toString(),
                 QStringLiteral("Monthly summary matching the Statistics page \u2014 one row per month"));
    }

    void missingVersionMarkReloads()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const QVariant before = db.scalar(QStringLiteral("SELECT MAX(id) FROM report_tree"));
        QVERIFY(db.exec(QStringLiteral("DELETE FROM app_preferences WHERE key = 'csv_reports_version'")));
        db.close();
        MessageLog log;
        QVERIFY(db.open());
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("No saved report version found")));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM report_tree WHERE source = 'system' AND id > ?"), {before})
                     .toInt(),
                 18);
    }
};

QUILM_TEST_GUILESS_MAIN(TestReportsInitializer)
#include "tst_reportsInitializer.moc"
