#include <QtTest>

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"
#include "support/messageLog.h"
#include "support/sqliteConnection.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

namespace {

DatabaseManager &manager()
{
    return DatabaseManager::instance();
}

// What another program sees in the file: only committed rows.
int committedRows(const TestDatabase &db, const QString &table)
{
    return SqliteConnection(db.path()).scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
}

} // namespace

class TestTransactions : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        // Tables of the test's own, with a foreign key checked only at commit.
        QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE parent (id INTEGER PRIMARY KEY)")));
        QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER "
                                          "REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)")));
    }
    void cleanup() { m_db.reset(); }

    void nestedTransactionJoinsTheOpenOne()
    {
        MessageLog log;
        QVERIFY(!manager().isInTransaction());
        QVERIFY(manager().transaction());
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO parent (id) VALUES (1)")));
        const int linesAfterFirst = log.messages(QtDebugMsg).size();

        // An inner caller: the second call joins and logs nothing.
        QVERIFY(manager().transaction());
        QCOMPARE(log.messages(QtDebugMsg).size(), linesAfterFirst);
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO parent (id) VALUES (2)")));
        QCOMPARE(committedRows(*m_db, QStringLiteral("parent")), 0);

        QVERIFY(manager().commit());
        QVERIFY(!manager().isInTransaction());
        QCOMPARE(committedRows(*m_db, QStringLiteral("parent")), 2);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("DatabaseManager::commit: committed transaction")));
    }

    void commitAndRollbackWithoutTransaction()
    {
        MessageLog log;
        QVERIFY(manager().commit());
        QVERIFY(manager().rollback());
        QVERIFY(log.messages(QtDebugMsg).isEmpty());
        QVERIFY(log.messages(QtWarningMsg).isEmpty());
    }

    void rollbackDiscardsWrites()
    {
        QVERIFY(manager().transaction());
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO parent (id) VALUES (1)")));
        QVERIFY(manager().rollback());
        QVERIFY(!manager().isInTransaction());
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM parent")).toInt(), 0);
    }

    void failedCommitLeavesNoOpenTransaction()
    {
        MessageLog log;
        QVERIFY(manager().transaction());
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO parent (id) VALUES (1)")));
        // Refers to a parent that does not exist: SQLite refuses the COMMIT and keeps the transaction.
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO child (id, parent_id) VALUES (1, 99)")));

        QVERIFY(!manager().commit());
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("DatabaseManager::commit: Failed to commit transaction:")));
        QVERIFY(!manager().isInTransaction());
        // The owner's rollback after a failed commit finds nothing left to do.
        QVERIFY(manager().rollback());

        // Nothing of the failed transaction is kept, in this connection or in the file.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM parent")).toInt(), 0);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM child")).toInt(), 0);

        // A later write outside a transaction is stored at once, not held in a dead transaction.
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO parent (id) VALUES (5)")));
        QCOMPARE(committedRows(*m_db, QStringLiteral("parent")), 1);

        // And the next transaction begins anew and commits.
        log.clear();
        QVERIFY(manager().transaction());
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("DatabaseManager::transaction(): started transaction")));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO child (id, parent_id) VALUES (2, 5)")));
        QVERIFY(manager().commit());
        QCOMPARE(committedRows(*m_db, QStringLiteral("child")), 1);
    }

    // The import's settings hold for its transaction only, however it ends; without a transaction
    // nothing changes. Where SQLite overwrites deleted content, the import has it do so only
    // where that writes nothing more (FAST, 2).
    void importSettingsEndWithTheTransaction_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("secureDelete");
        QTest::newRow("commit") << "commit" << 1;
        QTest::newRow("rollback") << "rollback" << 1;
        QTest::newRow("failed commit") << "failed commit" << 1;
        QTest::newRow("commit, deleted content not overwritten") << "commit" << 0;
    }
    void importSettingsEndWithTheTransaction()
    {
        QFETCH(QString, ending);
        QFETCH(int, secureDelete);
        QVERIFY(m_db->exec(QStringLiteral("PRAGMA secure_delete = %1").arg(secureDelete)));
        const auto settings = [this]() {
            return QStringLiteral("%1 %2 %3")
                .arg(m_db->scalar(QStringLiteral("PRAGMA cache_size")).toInt())
                .arg(m_db->scalar(QStringLiteral("PRAGMA wal_autocheckpoint")).toInt())
                .arg(m_db->scalar(QStringLiteral("PRAGMA secure_delete")).toInt());
        };
        const QString usual = QStringLiteral("-64000 1000 %1").arg(secureDelete);
        QCOMPARE(settings(), usual);
        QVERIFY(!manager().useImportSettings());
        QCOMPARE(settings(), usual);

        QVERIFY(manager().transaction());
        QVERIFY(manager().useImportSettings());
        QCOMPARE(settings(), QStringLiteral("-256000 0 %1").arg(secureDelete == 1 ? 2 : 0));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO parent (id) VALUES (1)")));
        MessageLog log;
        if (ending == "commit") {
            QVERIFY(manager().commit());
        } else if (ending == "rollback") {
            QVERIFY(manager().rollback());
        } else {
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO child (id, parent_id) VALUES (1, 99)")));
            QVERIFY(!manager().commit());
            QVERIFY(manager().rollback());
        }
        QCOMPARE(settings(), usual);
        QCOMPARE(committedRows(*m_db, QStringLiteral("parent")), ending == "commit" ? 1 : 0);
        QVERIFY(log.messages(QtWarningMsg).filter(QStringLiteral("restore")).isEmpty());
    }

    void closeRollsBackAnOpenTransaction()
    {
        QVERIFY(manager().transaction());
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO parent (id) VALUES (1)")));

        MessageLog log;
        m_db->close();
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("DatabaseManager::close: Rolling back an open transaction")));
        QVERIFY(!manager().isInTransaction());
        QCOMPARE(committedRows(*m_db, QStringLiteral("parent")), 0);

        // The database opened next starts without a stale transaction.
        QVERIFY(m_db->open());
        log.clear();
        QVERIFY(manager().transaction());
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("DatabaseManager::transaction(): started transaction")));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO parent (id) VALUES (2)")));
        QVERIFY(manager().commit());
        QCOMPARE(committedRows(*m_db, QStringLiteral("parent")), 1);
    }

    void lostTransactionKeepsNothing_data()
    {
        QTest::addColumn<QString>("filling");
        QTest::addColumn<bool>("sqliteEndsTransaction");
        // Without a statement journal SQLite rolls the whole transaction back; with one, only the statement.
        QTest::newRow("one row: SQLite rolls the transaction back")
            << "INSERT INTO blob_rows (data) VALUES (zeroblob(200000))" << true;
        QTest::newRow("several rows: SQLite rolls the statement back")
            << "INSERT INTO blob_rows (data) SELECT zeroblob(100000) FROM (SELECT 1 UNION ALL SELECT 2)" << false;
    }
    // A full disk inside the transaction: every later statement fails, the commit refuses, and the
    // rollback is no error of its own; the file keeps nothing of the transaction.
    void lostTransactionKeepsNothing()
    {
        QFETCH(QString, filling);
        QFETCH(bool, sqliteEndsTransaction);
        QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE blob_rows (id INTEGER PRIMARY KEY, data BLOB)")));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO parent (id) VALUES (1)")));

        MessageLog log;
        QVERIFY(manager().transaction());
        QVERIFY(execStatement("Test", "first", QStringLiteral("INSERT INTO parent (id) VALUES (2)"), {}));
        const int pages = m_db->scalar(QStringLiteral("PRAGMA page_count")).toInt();
        QVERIFY(m_db->exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 2)));
        QVERIFY(!manager().transactionLost());

        QVERIFY(!execStatement("Test", "fill", filling, {}));
        QVERIFY(manager().transactionLost());
        QVERIFY(manager().isInTransaction());
        QCOMPARE(manager().transactionFailure(), QStringLiteral("database or disk is full Unable to fetch row"));
        QCOMPARE(log.messages(QtCriticalMsg).size(), 1);
        QVERIFY(log.messages(QtCriticalMsg).first().startsWith(QStringLiteral("DatabaseManager: Transaction lost (")));

        // The helpers run nothing more; a statement run past them cannot commit on its own.
        log.clear();
        QVERIFY(!execStatement("Test", "after", QStringLiteral("INSERT INTO parent (id) VALUES (3)"), {}));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Test::after() not run: the transaction was lost")));
        QCOMPARE(m_db->exec(QStringLiteral("INSERT INTO parent (id) VALUES (4)")), !sqliteEndsTransaction);
        QCOMPARE(committedRows(*m_db, QStringLiteral("parent")), 1);

        QVERIFY(!manager().commit());
        QVERIFY(manager().lastError().text().startsWith(QStringLiteral("the transaction was lost: database or disk "
                                                                        "is full")));
        QVERIFY(!manager().isInTransaction());
        QVERIFY(!manager().transactionLost());
        QVERIFY(manager().rollback());
        for (const QString &warning : log.messages(QtWarningMsg))
            QVERIFY2(!warning.contains(QStringLiteral("Failed to rollback")), qPrintable(warning));

        QVERIFY(m_db->exec(QStringLiteral("PRAGMA max_page_count = 1073741823")));
        QCOMPARE(committedRows(*m_db, QStringLiteral("parent")), 1);
        QCOMPARE(committedRows(*m_db, QStringLiteral("blob_rows")), 0);

        // The next transaction is an ordinary one again.
        QVERIFY(manager().transaction());
        QVERIFY(execStatement("Test", "again", QStringLiteral("INSERT INTO parent (id) VALUES (5)"), {}));
        QVERIFY(manager().commit());
        QCOMPARE(committedRows(*m_db, QStringLiteral("parent")), 2);
    }

    // Another connection writing: the transaction is refused at its start, as a locked database.
    void writerElsewhereIsMetAtBegin()
    {
        SqliteConnection other(m_db->path());
        QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
        MessageLog log;
        QVERIFY(!manager().transaction());
        QVERIFY(!manager().isInTransaction());
        QCOMPARE(manager().lastError().nativeErrorCode().toInt() & 0xff, 5);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("DatabaseManager::transaction(): Failed to start "
                                                          "transaction: \"database is locked")));
        QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
        QVERIFY(manager().transaction());
        QVERIFY(manager().commit());
    }

    void transactionOnClosedDatabaseFails()
    {
        m_db->close();
        MessageLog log;
        QVERIFY(!manager().transaction());
        QVERIFY(!manager().isInTransaction());
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("DatabaseManager::transaction(): Failed to start transaction:")));
    }
};

QUILM_TEST_GUILESS_MAIN(TestTransactions)
#include "tst_transactions.moc"
