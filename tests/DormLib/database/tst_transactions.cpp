#include <QtTest>

#include "DormLib/database/databaseManager.h"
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
