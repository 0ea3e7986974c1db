#include "app/startup/dataFolderLock.h"
#include "app/startup/startupDatabase.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/databaseSchema.h"

#include "support/isolatedSettings.h"
#include "support/messageLog.h"
#include "support/sqliteConnection.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

DatabaseManager &manager()
{
    return DatabaseManager::instance();
}

// A database as version 18 left it: the current shape with the older version row (the last step
// changed data only).
bool makeVersion18(const QString &path)
{
    SqliteConnection connection(path);
    return DatabaseSchema::createSchema(connection.db()) && DatabaseSchema::setSchemaVersion(connection.db(), 18);
}

int storedVersion(const QString &path)
{
    SqliteConnection connection(path);
    return connection.scalar(QStringLiteral("SELECT MAX(version) FROM schema_version")).toInt();
}

} // namespace

class TestStartupDatabase : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_isolatedSettings;

private slots:
    void initTestCase() { QVERIFY(m_isolatedSettings.install()); }

    void cleanup()
    {
        manager().close();
    }

    void workerRunsOffThisThreadAndServesQueuedCalls()
    {
        QThread *worker = nullptr;
        bool delivered = false;
        QObject receiver;
        runOnWorkerThread([&] {
            worker = QThread::currentThread();
            QMetaObject::invokeMethod(&receiver, [&] { delivered = true; }, Qt::QueuedConnection);
            QThread::msleep(50);
        });
        QVERIFY(worker && worker != QThread::currentThread());
        QVERIFY(delivered);
    }

    void backupName()
    {
        QCOMPARE(upgradeBackupPath("/data/quilm.db", 13, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))),
                 QStringLiteral("/data/quilm-backup-v13-20260304-050607.db"));
    }

    void batchWithoutPermissionChangesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("quilm.db");
        QVERIFY(makeVersion18(path));
        QVERIFY(manager().initialize(path));
        QCOMPARE(manager().pendingUpgradeVersion(), 18);
        MessageLog log;
        QVERIFY(!confirmAndUpgradeDatabase(path, 18, false, true));
        QVERIFY(log.contains(QtCriticalMsg, "Database requires schema upgrade from version 18 to version 20. Run with "
                                            "--upgrade-database"));
        manager().close();
        QCOMPARE(storedVersion(path), 18);
        QCOMPARE(QDir(dir.path()).entryList({"quilm-backup-*"}), QStringList());
    }

    void batchUpgradeBacksUpFirst()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("quilm.db");
        QVERIFY(makeVersion18(path));
        QVERIFY(manager().initialize(path));
        MessageLog log;
        QVERIFY(confirmAndUpgradeDatabase(path, 18, true, true));
        QVERIFY(manager().isInitialized());
        QVERIFY(log.contains(QtDebugMsg, "Upgrading schema step 2 of 2 from 19 to 20"));
        QVERIFY(log.contains(QtInfoMsg, "Database schema successfully upgraded to version 20."));
        manager().close();
        QCOMPARE(storedVersion(path), 20);
        const QStringList backups = QDir(dir.path()).entryList({"quilm-backup-v18-*.db"});
        QCOMPARE(backups.size(), 1);
        QCOMPARE(storedVersion(dir.filePath(backups.first())), 18);
    }

    void batchUpgradeStopsWhenTheBackupFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("quilm.db");
        QVERIFY(makeVersion18(path));
        QVERIFY(manager().initialize(path));
        // The name the backup wants is taken, in this second and the next.
        const QDateTime now = QDateTime::currentDateTime();
        for (int s = 0; s < 3; ++s) {
            QFile taken(upgradeBackupPath(path, 18, now.addSecs(s)));
            QVERIFY(taken.open(QIODevice::WriteOnly));
        }
        MessageLog log;
        QVERIFY(!confirmAndUpgradeDatabase(path, 18, true, true));
        QVERIFY(log.contains(QtCriticalMsg, "Database backup failed before schema upgrade: The file "));
        QVERIFY(log.contains(QtCriticalMsg, "already exists.. Upgrade aborted."));
        manager().close();
        QCOMPARE(storedVersion(path), 18);
    }

    // With the window but nobody to answer, the upgrade question takes Exit.
    void unansweredQuestionDeclines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("quilm.db");
        QVERIFY(makeVersion18(path));
        QVERIFY(manager().initialize(path));
        MessageLog log;
        QVERIFY(!confirmAndUpgradeDatabase(path, 18, false, false));
        QVERIFY(log.contains(QtWarningMsg, "Prompt (no user): \"Database Upgrade Required\""));
        QVERIFY(log.contains(QtDebugMsg, "Main: User declined the schema upgrade from 18 to 20"));
        manager().close();
        QCOMPARE(storedVersion(path), 18);
    }

    void databaseErrorsInBatchAreOnlyLogged()
    {
        MessageLog log;
        handleDatabaseError("disk I/O error", true);
        QCOMPARE(log.messages(QtCriticalMsg), QStringList{"Database Manager Error: disk I/O error"});
        QVERIFY(log.messages(QtWarningMsg).isEmpty());
    }

    // The lock is the last thing shutdown gives up: the database is closed and the clean
    // shutdown recorded while it is still held.
    void shutdownReleasesTheLockLast()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("quilm.db");
        QVERIFY(manager().initialize(path));
        QSettings().setValue("db/CleanShutdown", false);
        DataFolderLock lock(dir.path());
        QVERIFY(lock.tryLock());

        bool heldAtWindow = false;
        bool openAtWindow = false;
        QString logAtRelease;
        MessageLog log;
        ShutdownHooks hooks;
        hooks.deleteMainWindow = [&] {
            heldAtWindow = lock.isHeld();
            openAtWindow = manager().isInitialized();
        };
        shutdownApplication(lock, path, hooks);
        QVERIFY(heldAtWindow);
        QVERIFY(openAtWindow);
        QVERIFY(!lock.isHeld());
        QVERIFY(!manager().isInitialized());
        QVERIFY(QSettings().value("db/CleanShutdown").toBool());
        const QStringList debug = log.messages(QtDebugMsg);
        const int marked = int(debug.indexOf(QRegularExpression("DatabaseManager::markCleanShutdown.*")));
        const int released = int(debug.indexOf(QRegularExpression("Released data folder lock.*")));
        QVERIFY2(marked >= 0 && released > marked, qPrintable(debug.join(QLatin1Char(10))));
    }
};

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    TestStartupDatabase test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startupDatabase.moc"
