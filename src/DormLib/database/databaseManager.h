#pragma once

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <atomic>
#include <functional>

class QSqlDriver;
class QSqlQuery;

// Owner of the one shared connection to the data folder's database ("quilm.db"). The connection
// belongs to the thread that opened it; work on other threads opens private connections.
class DatabaseManager : public QObject
{
    Q_OBJECT

public:
    // Called before each upgrade step: step number (from 1), step count, version before, version after.
    using UpgradeProgress = std::function<void(int step, int stepCount, int fromVersion, int toVersion)>;

    static DatabaseManager &instance();

    // Opens (or creates) the database. True when ready, or when an upgrade now awaits agreement.
    bool initialize(const QString &path);
    // The stored version an upgrade would start from; 0 when none is pending.
    int pendingUpgradeVersion();
    // Finishes initialization after a successful upgrade; false while one is still pending.
    bool completeInitialization();
    bool isInitialized();

    // A copy of the shared connection handle, whether or not it is open.
    QSqlDatabase database() const;
    QSqlError lastError() const;
    QString databasePath() const;

    // Optimizes, checkpoints and closes the shared connection; harmless when nothing is open.
    void close();
    // Records in the application settings that the database at path was closed cleanly.
    static void markCleanShutdown(const QString &path);

    // Called after a query failed. True when the error means the file is damaged or unreadable;
    // the user is told once per run through databaseError. A failure on the shared connection
    // inside the open transaction is also recorded for transactionFailure, and one that ended the
    // transaction makes it lost.
    bool checkQueryError(const QString &context, const QSqlQuery &query);
    // The same for an error of a statement run on SQLite's own handle of driver's connection.
    bool checkQueryError(const QString &context, const QSqlError &error, const QSqlDriver *driver);

    // One level of transaction on the shared connection; a nested transaction() joins the open one.
    // It begins IMMEDIATE, so a writer elsewhere is met here, before any work is done.
    bool transaction();
    // False without committing anything when the transaction was lost.
    bool commit();
    // True when the transaction was lost and SQLite has nothing left to roll back.
    bool rollback();
    bool isInTransaction() const;
    // For the one large transaction of an import, once it has begun: a page cache that holds the
    // transaction's pages until its commit, and no checkpoint at the commit (the log is moved
    // into the file at the next commit or at close). The usual values come back when the
    // transaction ends, committed or rolled back. False (and nothing changed) without an open
    // transaction.
    bool useImportSettings();
    // Writes the pages the open transaction changed to the log now, so that its commit has fewer
    // to write; false when none is open or the write failed (the transaction goes on).
    bool flushWrites();
    // True once SQLite ended the open transaction by itself (a full disk, an I/O error, or any
    // other rollback it did on its own) while its owner has not ended it yet. Until the owner's
    // rollback, the repositories' statements fail without running and the connection commits
    // nothing, so no write of the owner's work can land outside the transaction. Shared
    // connection's thread only.
    bool transactionLost();
    // Why the open transaction failed for a reason of the database itself (a full disk, an I/O
    // error, a lock, a read-only file): the first such error, or empty.
    QString transactionFailure() const;
    // SQLite's primary result code of that error (13: the disk is full), 0 when none.
    int transactionFailureCode() const { return m_transactionFailureCode; }
    // SQLite's primary result code of an error, 0 when it has none.
    static int sqliteCode(const QSqlError &error);
    // Primary result codes the callers tell apart: another connection holds the database, or the
    // disk is full.
    static constexpr int SqliteBusy = 5;
    static constexpr int SqliteLocked = 6;
    static constexpr int SqliteFull = 13;
    // Whether statements on the connection of driver must fail without running: the shared one's
    // transaction was lost. Safe on any thread.
    bool refusesStatements(const QSqlDriver *driver) const;

    // Quick integrity check on a private connection; safe on a worker thread.
    bool checkIntegrity();
    // Writes a compacted copy to a new file on a private connection; safe on a worker thread.
    bool snapshotTo(const QString &targetPath, QString *errorMessage = nullptr);
    // Moves the write-ahead log into the main file, on the shared connection.
    bool checkpointWAL();
    // The same on a private connection, without waiting for any other (what a reader still needs
    // stays in the log); safe on a worker thread.
    bool checkpointPrivately();

    // Runs the pending upgrade on a private connection; meant for a worker thread.
    bool upgradeSchema(const UpgradeProgress &progress);

    // How long statements on the shared connection wait for a lock another program holds. The
    // budget (60 s unless set) is shared by every statement: once it is spent, a statement that
    // meets the lock fails at once, until a transaction of ours gets through again and refills
    // it. A statement waits at most its own limit of it (5 s unless set; negative: the whole
    // budget left). Both hold from now on, for later connections too.
    void setLockWaitBudget(int ms);
    void setStatementLockWait(int ms);
    // True once a statement gave up waiting for another program's lock.
    bool gaveUpOnLock() const { return m_gaveUpOnLock; }

signals:
    void databaseError(const QString &error);

private:
    DatabaseManager();
    ~DatabaseManager() override;
    DatabaseManager(const DatabaseManager &) = delete;
    DatabaseManager &operator=(const DatabaseManager &) = delete;

    // Connection settings: foreign keys (required), WAL, synchronous, cache, temp store.
    static bool configureDatabase(QSqlDatabase &db);
    // Completion shared by initialize and completeInitialization; the caller holds the lock.
    bool finishInitialization();
    // The closing steps of close(); the caller holds the lock. Without tidy, nothing is written to
    // the file (for files that were refused).
    void closeLocked(bool tidy = true);
    // Rolls back the open transaction and clears the flag, whatever the outcome; lock held.
    bool rollbackLocked();
    // Puts back the settings useImportSettings changed, when it did; lock held.
    void restoreSettingsLocked();
    // Whether SQLite itself has no transaction open on the shared connection.
    bool sqliteInAutocommit() const;
    // Records a failed statement of the shared connection's open transaction.
    void noteTransactionFailure(const QString &context, const QSqlError &error);
    void markTransactionLost(const QString &reason);
    // SQLite's commit and rollback hooks on the shared connection.
    static int onCommit(void *manager);
    static void onRollback(void *manager);
    // SQLite's busy handler on the shared connection: waits out the lock within the budget.
    static int onBusy(void *manager, int attempt);
    void refillLockWait();

    QSqlDatabase m_database;
    QString m_connectionName;
    QString m_databasePath;
    bool m_initialized = false;
    int m_pendingUpgradeVersion = 0;
    bool m_inTransaction = false;
    // Set while this class's own COMMIT or ROLLBACK runs, which the hooks let through.
    bool m_endingTransaction = false;
    // useImportSettings changed the connection's settings for the open transaction.
    bool m_importSettings = false;
    // The connection's secure_delete before the import's settings.
    int m_secureDelete = 0;
    std::atomic<bool> m_transactionLost{false};
    QString m_transactionFailure;
    int m_transactionFailureCode = 0;
    // The error of the last transaction step that failed, for lastError.
    QSqlError m_stepError;
    std::atomic<const QSqlDriver *> m_sharedDriver{nullptr};
    std::atomic<bool> m_errorReported{false};   // checkQueryError runs on any thread, unlocked
    // The lock wait of the shared connection; its thread only.
    int m_lockWaitBudgetMs = 60000;
    int m_statementLockWaitMs = 5000;
    qint64 m_lockWaitLeftMs = 60000;
    QElapsedTimer m_statementWait;
    bool m_gaveUpOnLock = false;
    QMutex m_mutex;
};
