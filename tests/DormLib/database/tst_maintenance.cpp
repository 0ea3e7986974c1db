#include <QtTest>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>

#include "DormLib/database/databaseManager.h"
#include "support/messageLog.h"
#include "support/sqliteConnection.h"
#include "support/damagedDatabase.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

namespace {

DatabaseManager &manager()
{
    return DatabaseManager::instance();
}

// Runs work on a thread of its own, as the program does for these operations, and waits.
template <typename Result>
Result onWorkerThread(const std::function<Result()> &work)
{
    Result result{};
    std::unique_ptr<QThread> thread(QThread::create([&] { result = work(); }));
    thread->start();
    thread->wait();
    return result;
}

qint64 walSize(const QString &path)
{
    const QFileInfo wal(path + QStringLiteral("-wal"));
    return wal.exists() ? wal.size() : 0;
}

} // namespace

class TestMaintenance : public QObject
{
    Q_OBJECT

private slots:
    // First: before any database was opened in this process the path is still empty.
    void snapshotWithoutDatabase()
    {
        MessageLog log;
        QTemporaryDir dir;
        QString message;
        QVERIFY(!manager().snapshotTo(dir.filePath(QStringLiteral("copy.db")), &message));
        QCOMPARE(message, QStringLiteral("No database is open."));
        QVERIFY(!manager().snapshotTo(dir.filePath(QStringLiteral("copy.db")), nullptr));
        QCOMPARE(log.messages(QtWarningMsg).size(), 2);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("DatabaseManager::snapshotTo: \"No database is open.\"")));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("copy.db"))));

        QVERIFY(!manager().checkIntegrity());
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("DatabaseManager::checkIntegrity: No database path set")));
    }

    void snapshotOnWorkerThread()
    {
        TestDatabase db;
        QVERIFY(db.open());
        QVERIFY(db.exec(QStringLiteral("INSERT INTO profiles (username, data_folder) VALUES ('ann', 'f')")));
        // An uncommitted write on the shared connection: the copy holds only what was committed.
        QVERIFY(manager().transaction());
        QVERIFY(db.exec(QStringLiteral("INSERT INTO profiles (username, data_folder) VALUES ('bob', 'f')")));

        const QString target = db.dir() + QStringLiteral("/backup of ann's data.db");
        MessageLog log;
        QString message;
        const bool written = onWorkerThread<bool>([&] { return manager().snapshotTo(target, &message); });
        QVERIFY2(written, qPrintable(message));
        QVERIFY(message.isEmpty());
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("DatabaseManager::snapshotTo: wrote")));
        QVERIFY(!QSqlDatabase::connectionNames().join(' ').contains(QStringLiteral("Quilm_SNAPSHOT_")));
        // The copy was written under a name of its own and renamed: nothing of that is left.
        QCOMPARE(QDir(db.dir()).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());

        QCOMPARE(SqliteConnection(target).scalar(QStringLiteral("SELECT group_concat(username) FROM profiles")).toString(),
                 QStringLiteral("ann"));
        QCOMPARE(SqliteConnection(target).scalar(QStringLiteral("SELECT version FROM schema_version")).toInt(), 20);

        // The shared connection's transaction went on untouched.
        QVERIFY(manager().isInTransaction());
        QVERIFY(manager().commit());
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM profiles")).toInt(), 2);
    }

    void snapshotNeverTouchesAnExistingFile()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const QString target = db.dir() + QStringLiteral("/existing.db");
        QVERIFY(testfiles::writeFile(target, "keep me"));

        MessageLog log;
        QString message;
        QVERIFY(!manager().snapshotTo(target, &message));
        QCOMPARE(message, QStringLiteral("The file %1 already exists.").arg(QDir::toNativeSeparators(target)));
        QCOMPARE(testfiles::readFile(target), QByteArray("keep me"));
    }

    void failedSnapshotLeavesNoPartialFile()
    {
        TestDatabase db;
        QVERIFY(db.open());
        // A folder that does not exist: SQLite cannot create the copy there.
        const QString target = db.dir() + QStringLiteral("/missing/copy.db");
        QString message;
        QVERIFY(!manager().snapshotTo(target, &message));
        QVERIFY(!message.isEmpty());
        QVERIFY(!QFileInfo::exists(target));
    }

    void integrityOfSoundDatabaseOnWorkerThread()
    {
        TestDatabase db;
        QVERIFY(db.open());
        QVERIFY(manager().transaction());
        QVERIFY(db.exec(QStringLiteral("INSERT INTO profiles (username, data_folder) VALUES ('ann', 'f')")));

        MessageLog log;
        QVERIFY(onWorkerThread<bool>([] { return manager().checkIntegrity(); }));
        const QStringList debug = log.messages(QtDebugMsg);
        const int running = debug.indexOf(QStringLiteral("DatabaseManager::checkIntegrity: Running PRAGMA quick_check..."));
        QVERIFY(running >= 0);
        QCOMPARE(debug.value(running + 1), QStringLiteral("DatabaseManager::checkIntegrity: Database passed quick_check"));
        QVERIFY(!QSqlDatabase::connectionNames().join(' ').contains(QStringLiteral("Quilm_INTEGRITY_")));

        QVERIFY(manager().isInTransaction());
        QVERIFY(manager().commit());
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM profiles")).toInt(), 1);
    }

    void integrityOfDamagedFile()
    {
        TestDatabase db;
        QVERIFY(db.open());
        QVERIFY(damageDatabase(db));
        QCOMPARE(walSize(db.path()), qint64(0));

        // The shared connection is closed: the check reads the file through its own.
        MessageLog log;
        QVERIFY(!onWorkerThread<bool>([] { return manager().checkIntegrity(); }));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("DatabaseManager::checkIntegrity: Database failed quick_check with")));
        const QStringList warnings = log.messages(QtWarningMsg);
        const int problems = warnings.filter(QRegularExpression(QStringLiteral("^  - "))).size();
        QVERIFY(problems >= 1);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("with %1 issue(s):").arg(problems)));
    }

    void checkpointEmptiesTheLog()
    {
        TestDatabase db;
        QVERIFY(db.open());
        QVERIFY(db.exec(QStringLiteral("INSERT INTO profiles (username, data_folder) VALUES ('ann', 'f')")));
        QVERIFY(walSize(db.path()) > 0);

        MessageLog log;
        QVERIFY(manager().checkpointWAL());
        QCOMPARE(walSize(db.path()), qint64(0));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("DatabaseManager: WAL checkpoint complete -")));
        QCOMPARE(SqliteConnection(db.path()).scalar(QStringLiteral("SELECT username FROM profiles")).toString(),
                 QStringLiteral("ann"));
    }

    void checkpointBlockedByReader()
    {
        TestDatabase db;
        QVERIFY(db.open());
        QVERIFY(db.exec(QStringLiteral("INSERT INTO profiles (username, data_folder) VALUES ('ann', 'f')")));

        // Another program reading holds its snapshot; the log cannot be emptied past it.
        const QString reader = QStringLiteral("tst_maintenance_reader");
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), reader);
            other.setDatabaseName(db.path());
            other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
            QVERIFY(other.open());
            QSqlQuery read(other);
            QVERIFY(read.exec(QStringLiteral("BEGIN")));
            QVERIFY(read.exec(QStringLiteral("SELECT COUNT(*) FROM profiles")));
            QVERIFY(read.next());
            QVERIFY(db.exec(QStringLiteral("INSERT INTO profiles (username, data_folder) VALUES ('bob', 'f')")));

            MessageLog log;
            QVERIFY(!manager().checkpointWAL());
            QVERIFY(log.contains(QtWarningMsg, QStringLiteral("DatabaseManager: WAL checkpoint blocked by another process")));
            QVERIFY(walSize(db.path()) > 0);

            read.finish();
            QVERIFY(read.exec(QStringLiteral("COMMIT")));
            other.close();
        }
        QSqlDatabase::removeDatabase(reader);
        QVERIFY(manager().checkpointWAL());
    }

    void checkpointWhenClosed()
    {
        manager().close();
        MessageLog log;
        QVERIFY(!manager().checkpointWAL());
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("DatabaseManager::checkpointWAL() - Database not initialized")));
    }
};

QUILM_TEST_GUILESS_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
