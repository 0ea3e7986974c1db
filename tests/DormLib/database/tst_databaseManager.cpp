#include <QtTest>

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QProcess>
#include <QTemporaryDir>

#include "DormLib/common/version.h"
#include "DormLib/database/databaseManager.h"
#include "support/isolatedSettings.h"
#include "support/messageLog.h"
#include "support/sqliteConnection.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

namespace {

// A driver and result that only carry a chosen error, so any native code can be classified.
class ErrorOnlyDriver : public QSqlDriver
{
public:
    bool hasFeature(DriverFeature) const override { return false; }
    bool open(const QString &, const QString &, const QString &, const QString &, int, const QString &) override
    {
        return false;
    }
    void close() override {}
    QSqlResult *createResult() const override { return nullptr; }
};

class ErrorOnlyResult : public QSqlResult
{
public:
    ErrorOnlyResult(const QSqlDriver *driver, const QString &nativeCode)
        : QSqlResult(driver)
    {
        if (!nativeCode.isNull())
            setLastError(QSqlError(QStringLiteral("driver text"), QStringLiteral("database text"),
                                   QSqlError::StatementError, nativeCode));
    }

protected:
    QVariant data(int) override { return QVariant(); }
    bool isNull(int) override { return true; }
    bool reset(const QString &) override { return false; }
    bool fetch(int) override { return false; }
    bool fetchFirst() override { return false; }
    bool fetchLast() override { return false; }
    int size() override { return -1; }
    int numRowsAffected() override { return -1; }
};

const QString kVersionTable =
    QStringLiteral("CREATE TABLE schema_version (version INTEGER PRIMARY KEY, applied_at TEXT DEFAULT CURRENT_TIMESTAMP)");

QStringList versionFile(int version)
{
    return {kVersionTable, QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(version)};
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestDatabaseManager : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_isolatedSettings;
    ErrorOnlyDriver m_driver;

private slots:
    void initTestCase() { QVERIFY(m_isolatedSettings.install(QStringLiteral("tst_databaseManager"))); }

    // First: the user is told once per run, so this must see the flag still clear.
    void corruptionIsShownOncePerRun()
    {
        QSignalSpy spy(&DatabaseManager::instance(), &DatabaseManager::databaseError);
        MessageLog log;
        QSqlQuery first(new ErrorOnlyResult(&m_driver, QStringLiteral("11")));
        QSqlQuery second(new ErrorOnlyResult(&m_driver, QStringLiteral("266")));

        // A percent sign in the context must not take the error text's place.
        QVERIFY(DatabaseManager::instance().checkQueryError(QStringLiteral("Repo::load %2"), first));
        QVERIFY(DatabaseManager::instance().checkQueryError(QStringLiteral("Repo::save"), second));

        QCOMPARE(log.messages(QtCriticalMsg).size(), 2);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("corruption/IO error in \"Repo::save\"")));
        QCOMPARE(spy.size(), 1);
        const QString text = spy.at(0).at(0).toString();
        QVERIFY2(text.startsWith(QStringLiteral("A database corruption or I/O error was detected in Repo::load %2.\n\n"
                                                "Error: database text driver text\n\n")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Check Database Integrity")));
    }

    void checkQueryErrorClassification_data()
    {
        QTest::addColumn<QString>("nativeCode");
        QTest::addColumn<bool>("damaged");

        QTest::newRow("I/O error") << "10" << true;
        QTest::newRow("corrupt") << "11" << true;
        QTest::newRow("extended I/O error") << "266" << true;
        QTest::newRow("extended corrupt") << "267" << true;
        QTest::newRow("busy") << "5" << false;
        QTest::newRow("constraint") << "19" << false;
        QTest::newRow("extended constraint") << "787" << false;
        QTest::newRow("not a number") << "x11" << false;
        QTest::newRow("no error") << QString() << false;
    }
    void checkQueryErrorClassification()
    {
        QFETCH(QString, nativeCode);
        QFETCH(bool, damaged);
        MessageLog log;
        QSqlQuery query(new ErrorOnlyResult(&m_driver, nativeCode));
        QCOMPARE(DatabaseManager::instance().checkQueryError(QStringLiteral("Repo::op"), query), damaged);
        // Only damage is logged here; other failures were logged by their caller.
        QCOMPARE(log.messages(QtCriticalMsg).size(), damaged ? 1 : 0);
    }

    void newDatabase()
    {
        TestDatabase db;
        const QString path = db.dir() + QStringLiteral("/not/yet/there/quilm.db");
        MessageLog log;
        QVERIFY(DatabaseManager::instance().initialize(path));

        QVERIFY(DatabaseManager::instance().isInitialized());
        QCOMPARE(DatabaseManager::instance().pendingUpgradeVersion(), 0);
        QCOMPARE(DatabaseManager::instance().databasePath(), path);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("DatabaseManager::initialize: Creating new database schema")));

        QCOMPARE(db.scalar(QStringLiteral("SELECT version FROM schema_version")).toInt(), 20);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM schema_version")).toInt(), 1);
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);

        // Two roots, four folders and 14 built-in reports.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM report_tree")).toInt(), 20);
        QCOMPARE(db.scalar(QStringLiteral("SELECT node_type || '/' || source FROM report_tree "
                                          "WHERE parent_id IS NULL AND name = 'System'"))
                     .toString(),
                 QStringLiteral("root/system"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT node_type || '/' || source FROM report_tree "
                                          "WHERE parent_id IS NULL AND name = 'User'"))
                     .toString(),
                 QStringLiteral("root/user"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT value || '/' || data_type FROM app_preferences "
                                          "WHERE category = 'Reports' AND key = 'csv_reports_version'"))
                     .toString(),
                 getVersion().displayString() + QStringLiteral("/string"));
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("junk");
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("message");

        QTest::newRow("newer version") << QByteArray() << versionFile(21)
                                       << "Database Version Too New\n\nYour database is version 21, but this version "
                                          "of Quilm only supports up to version 20.";
        QTest::newRow("version too old to upgrade") << QByteArray() << versionFile(5)
                                                    << "Database Version Too Old\n\nYour database is version 5";
        QTest::newRow("version 12") << QByteArray() << versionFile(12) << "Database Version Too Old";
        QTest::newRow("version table without row") << QByteArray() << QStringList{kVersionTable}
                                                   << "Not a Quilm Database";
        QTest::newRow("another program's database")
            << QByteArray()
            << QStringList{QStringLiteral("CREATE TABLE contacts (id INTEGER PRIMARY KEY, name TEXT)"),
                           QStringLiteral("INSERT INTO contacts (name) VALUES ('someone')")}
            << "Not a Quilm Database";
        QTest::newRow("zero-length file") << QByteArray("") << QStringList() << "Not a Quilm Database";
        QByteArray noise(8192, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 131 + 7) % 251);
        QTest::newRow("junk") << noise << QStringList() << "Database Damaged";
    }
    void refusedFiles()
    {
        QFETCH(QByteArray, junk);
        QFETCH(QStringList, statements);
        QFETCH(QString, message);

        TestDatabase db;
        if (statements.isEmpty())
            QVERIFY(testfiles::writeFile(db.path(), junk));
        else
            QVERIFY(SqliteConnection(db.path()).execAll(statements));
        const QByteArray before = testfiles::readFile(db.path());
        QCOMPARE(QFileInfo(db.path()).size(), qint64(before.size()));

        QVERIFY(!db.open());

        QCOMPARE(db.errors().size(), 1);
        QVERIFY2(db.errors().first().startsWith(message), qPrintable(db.errors().first()));
        QVERIFY(!DatabaseManager::instance().isInitialized());
        QCOMPARE(DatabaseManager::instance().pendingUpgradeVersion(), 0);
        QVERIFY(!DatabaseManager::instance().database().isValid());
        QVERIFY(!QSqlDatabase::connectionNames().join(' ').contains(QStringLiteral("Quilm_DB_")));
        // Nothing written: same bytes, no side files left behind.
        QCOMPARE(testfiles::readFile(db.path()), before);
        QCOMPARE(filesIn(db.dir()), QStringList{QStringLiteral("quilm.db")});
    }

    void failedCreationRemovesTheNewFile()
    {
        TestDatabase db;
        // SQLite can create neither its write-ahead log nor a journal, so no table can be written.
        QVERIFY(QDir(db.dir()).mkdir(QStringLiteral("quilm.db-wal")));
        QVERIFY(QDir(db.dir()).mkdir(QStringLiteral("quilm.db-journal")));
        MessageLog log;
        QVERIFY(!db.open());
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("DatabaseManager::initialize: Failed to create database schema")));
        QVERIFY(!QFileInfo::exists(db.path()));
        QVERIFY(!DatabaseManager::instance().database().isValid());
    }

    void olderVersionAwaitsUpgrade()
    {
        TestDatabase db;
        QVERIFY(SqliteConnection(db.path()).execAll(versionFile(17)));
        MessageLog log;
        QVERIFY(db.open());
        QVERIFY(db.errors().isEmpty());
        QCOMPARE(DatabaseManager::instance().pendingUpgradeVersion(), 17);
        QVERIFY(!DatabaseManager::instance().isInitialized());
        QVERIFY(DatabaseManager::instance().database().isOpen());
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Schema needs upgrade from 17 to 20 - awaiting confirmation")));

        QVERIFY(!DatabaseManager::instance().completeInitialization());
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("schema upgrade still pending")));
        QVERIFY(!DatabaseManager::instance().isInitialized());
        QVERIFY(!DatabaseManager::instance().checkpointWAL());
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("DatabaseManager::checkpointWAL() - Database not initialized")));

        DatabaseManager::instance().close();
        QCOMPARE(DatabaseManager::instance().pendingUpgradeVersion(), 0);
    }

    void secondInitialize()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const QString otherPath = db.dir() + QStringLiteral("/other.db");

        QVERIFY(DatabaseManager::instance().initialize(db.path()));
        QVERIFY(!DatabaseManager::instance().initialize(otherPath));
        QVERIFY(!QFileInfo::exists(otherPath));
        QCOMPARE(DatabaseManager::instance().databasePath(), db.path());
        QVERIFY(DatabaseManager::instance().isInitialized());
        QCOMPARE(DatabaseManager::instance().database().databaseName(), db.path());
    }

    void closeAndReopen()
    {
        TestDatabase db;
        QVERIFY(db.open());
        QVERIFY(db.exec(QStringLiteral("INSERT INTO profiles (username, data_folder) VALUES ('ann', 'f')")));

        DatabaseManager::instance().close();
        QVERIFY(!DatabaseManager::instance().isInitialized());
        QVERIFY(!DatabaseManager::instance().database().isValid());
        // The checkpoint at close leaves the main file holding everything.
        QCOMPARE(QFileInfo(db.path() + QStringLiteral("-wal")).exists() ? QFileInfo(db.path() + "-wal").size() : 0,
                 qint64(0));
        {
            MessageLog log;
            DatabaseManager::instance().close();
            QVERIFY(log.messages(QtDebugMsg).isEmpty());
            QVERIFY(log.messages(QtWarningMsg).isEmpty());
        }

        MessageLog log;
        QVERIFY(db.open());
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("DatabaseManager::initialize: Using existing database")));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("DatabaseManager: Schema version is correct")));
        QVERIFY(DatabaseManager::instance().isInitialized());
        QCOMPARE(db.scalar(QStringLiteral("SELECT username FROM profiles")).toString(), QStringLiteral("ann"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM report_tree")).toInt(), 20);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("no update needed")));
    }

    void reportsReloadedForAnotherVersion()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const qint64 systemRoot = db.scalar(QStringLiteral("SELECT id FROM report_tree WHERE name = 'System'")).toLongLong();
        const qint64 userRoot = db.scalar(QStringLiteral("SELECT id FROM report_tree WHERE name = 'User'")).toLongLong();
        const QString insertNode = QStringLiteral(
            "INSERT INTO report_tree (parent_id, name, node_type, source) VALUES (?, ?, ?, ?)");
        QVERIFY(db.exec(insertNode, {systemRoot, QStringLiteral("Old folder"), QStringLiteral("folder"), QStringLiteral("system")}));
        const qint64 oldFolder = db.scalar(QStringLiteral("SELECT id FROM report_tree WHERE name = 'Old folder'")).toLongLong();
        QVERIFY(db.exec(insertNode, {oldFolder, QStringLiteral("Old report"), QStringLiteral("report"), QStringLiteral("system")}));
        QVERIFY(db.exec(insertNode, {userRoot, QStringLiteral("Mine"), QStringLiteral("report"), QStringLiteral("user")}));
        QVERIFY(db.exec(QStringLiteral("UPDATE app_preferences SET value = '0.0.1' WHERE key = 'csv_reports_version'")));
        db.close();

        MessageLog log;
        QVERIFY(db.open());
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Quilm version changed from \"0.0.1\"")));
        QCOMPARE(db.scalar(QStringLiteral("SELECT group_concat(name, ',') FROM (SELECT name FROM report_tree "
                                          "WHERE source = 'user' OR node_type = 'root' ORDER BY id)"))
                     .toString(),
                 QStringLiteral("System,User,Mine"));
        // The built-in folders and reports came back; the old ones went.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM report_tree WHERE source = 'system' AND node_type <> 'root'"))
                     .toInt(),
                 18);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM report_tree WHERE name LIKE 'Old %'")).toInt(), 0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT value FROM app_preferences WHERE key = 'csv_reports_version'")).toString(),
                 getVersion().displayString());
    }

    void emptyReportTreeIsSetUpAgain()
    {
        TestDatabase db;
        QVERIFY(db.open());
        QVERIFY(db.exec(QStringLiteral("DELETE FROM report_tree")));
        QVERIFY(db.exec(QStringLiteral("DELETE FROM app_preferences")));
        db.close();

        MessageLog log;
        QVERIFY(db.open());
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("ReportsInitializer: First time initialization of report tree")));
        QCOMPARE(db.scalar(QStringLiteral("SELECT group_concat(name || ':' || display_order, ',') FROM "
                                          "(SELECT name, display_order FROM report_tree WHERE parent_id IS NULL ORDER BY id)"))
                     .toString(),
                 QStringLiteral("System:0,User:1"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT value FROM app_preferences WHERE key = 'csv_reports_version'")).toString(),
                 getVersion().displayString());
    }

    // Qt ends the process with exit() when the display server goes away: main does not return
    // and the SQL module's objects go before the manager. The process ends with exit()'s code, not
    // a crash; what was committed is in the file, the transaction left open is not.
    void exitWithoutReturnFromMain()
    {
        const QString childPath = qEnvironmentVariable("QUILM_TEST_EXIT_DATABASE");
        if (!childPath.isEmpty()) {
            DatabaseManager &manager = DatabaseManager::instance();
            QVERIFY(manager.initialize(childPath));
            QSqlQuery query(manager.database());
            QVERIFY(query.exec(QStringLiteral("INSERT INTO profiles (username, data_folder) VALUES ('kept', 'f')")));
            QVERIFY(manager.transaction());
            QVERIFY(query.exec(QStringLiteral("INSERT INTO profiles (username, data_folder) VALUES ('open', 'f')")));
            std::exit(3);
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quilm.db"));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILM_TEST_EXIT_DATABASE"), path);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("tst_databaseManager"), QStringLiteral("exitWithoutReturnFromMain")});
        QVERIFY(child.waitForFinished(30000));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit, child.readAllStandardError().constData());
        QCOMPARE(child.exitCode(), 3);
        SqliteConnection file(path);
        QVERIFY(file.isOpen());
        QCOMPARE(file.scalar(QStringLiteral("SELECT group_concat(username) FROM profiles")).toString(),
                 QStringLiteral("kept"));
    }

    void markCleanShutdown()
    {
        QSettings settings;
        settings.setValue(QStringLiteral("db/CleanShutdown"), false);
        settings.sync();
        const QString path = QStringLiteral("/data/Quilm_Data/quilm.db");
        DatabaseManager::markCleanShutdown(path);
        QSettings reread;
        QCOMPARE(reread.value(QStringLiteral("db/CleanShutdown")).toBool(), true);
        QCOMPARE(reread.value(QStringLiteral("db/LastShutdownPath")).toString(), path);
    }
};

QUILM_TEST_GUILESS_MAIN(TestDatabaseManager)
#include "tst_databaseManager.moc"
