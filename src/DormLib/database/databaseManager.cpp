#include "DormLib/database/databaseManager.h"

#include "DormLib/common/dataFolder.h"
#include "DormLib/common/logger.h"
#include "DormLib/database/databaseSchema.h"
#include "DormLib/database/reportsInitializer.h"
#include "DormLib/database/repositoryStatement.h"
#include "DormLib/database/schemaMigrations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QThread>

#include <sqlite3.h>

#include <utility>

namespace {

const int kCurrentSchemaVersion = DatabaseSchema::CURRENT_SCHEMA_VERSION;

// Page cache sizes (negative: in KiB) and SQLite's checkpoint threshold in pages.
const int kCacheSizeKiB = -64000;
const int kImportCacheSizeKiB = -256000;
const int kWalAutoCheckpointPages = 1000;

// SQLite primary result codes.
const int kSqliteBusy = DatabaseManager::SqliteBusy;
const int kSqliteLocked = DatabaseManager::SqliteLocked;
const int kSqliteNoMem = 7;
const int kSqliteReadOnly = 8;
const int kSqliteIoErr = 10;
const int kSqliteCorrupt = 11;
const int kSqliteFull = DatabaseManager::SqliteFull;
const int kSqliteCantOpen = 14;
const int kSqliteProtocol = 15;
const int kSqliteConstraint = 19;
const int kSqliteNotADb = 26;

int primaryCode(const QSqlError &error, bool *ok)
{
    const int code = error.nativeErrorCode().toInt(ok, 10);
    return *ok ? (code & 0xff) : 0;
}


QString absolutePath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Removes a database file this run created, with SQLite's side files.
void removeNewDatabaseFile(const QString &path)
{
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        const QString file = path + suffix;
        if (QFileInfo::exists(file) && !QFile::remove(file))
            qWarning() << "DatabaseManager::initialize: Could not remove" << file;
    }
}

} // namespace

DatabaseManager &DatabaseManager::instance()
{
    // Never destroyed: where the process ends by exit() without a return from main (Qt ends it so
    // when the display server goes away), the SQL module's objects are gone before it, and closing
    // then crashed. Every orderly end closes it first; SQLite keeps what was committed and drops
    // a transaction left open.
    static DatabaseManager *manager = new DatabaseManager;
    return *manager;
}

DatabaseManager::DatabaseManager()
    : m_connectionName(QStringLiteral("Quilm_DB_%1").arg(quintptr(QThread::currentThread())))
{
}

DatabaseManager::~DatabaseManager()
{
    close();
}

bool DatabaseManager::initialize(const QString &path)
{
    QMutexLocker lock(&m_mutex);

    if (m_initialized || m_database.isOpen()) {
        // The open connection is kept; only a call for the same file counts as success.
        if (absolutePath(path) != absolutePath(m_databasePath)) {
            qWarning() << "DatabaseManager::initialize: Another database is open:" << m_databasePath
                       << "- close it before opening" << path;
            return false;
        }
        qDebug() << "DatabaseManager::initialize: Already initialized";
        return true;
    }

    m_databasePath = path;

    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        qCritical() << "DatabaseManager::initialize: Failed to create directory:" << folder;
        emit databaseError(QStringLiteral("Failed to create database directory"));
        return false;
    }

    // Opening creates the file, so look first.
    const bool existed = QFileInfo::exists(path);

    m_database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_database.setDatabaseName(path);
    if (!m_database.open()) {
        const QString errorText = m_database.lastError().text();
        qCritical() << "DatabaseManager::initialize: Failed to open database:" << errorText;
        emit databaseError(QStringLiteral("Failed to open database: ") + errorText);
        m_database = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        return false;
    }
    qDebug() << "DatabaseManager::initialize: Database opened:" << path;
    if (sqlite3 *handle = sqliteHandle(m_database)) {
        m_sharedDriver = m_database.driver();
        sqlite3_commit_hook(handle, &DatabaseManager::onCommit, this);
        sqlite3_rollback_hook(handle, &DatabaseManager::onRollback, this);
        // Replaces the driver's fixed wait per statement.
        sqlite3_busy_handler(handle, &DatabaseManager::onBusy, this);
        refillLockWait();
    } else {
        qWarning() << "DatabaseManager::initialize: No SQLite handle; a transaction SQLite ends by itself goes unnoticed";
    }

    if (!existed) {
        if (!configureDatabase(m_database)) {
            qCritical() << "DatabaseManager::initialize: Failed to configure database settings";
            closeLocked(false);
            removeNewDatabaseFile(path);
            return false;
        }
        qDebug() << "DatabaseManager::initialize: Creating new database schema";
        if (!DatabaseSchema::createSchema(m_database)) {
            qCritical() << "DatabaseManager::initialize: Failed to create database schema";
            // A half-built file would later pass for a Quilm database.
            closeLocked(false);
            removeNewDatabaseFile(path);
            return false;
        }
        return finishInitialization();
    }

    qDebug() << "DatabaseManager::initialize: Using existing database";

    // A refused file is closed without any statement that could write to it.
    auto refuse = [this](const QString &message) {
        emit databaseError(message);
        closeLocked(false);
        return false;
    };
    auto notQuilm = [&path](const char *title, const char *what) {
        return QStringLiteral("%1\n\nThe file %2 %3.\n\n"
                              "Quilm has not changed it. Restore it from a backup or choose another data folder.")
            .arg(QLatin1String(title), QDir::toNativeSeparators(path), QLatin1String(what));
    };

    // Decide whether this is a Quilm database before any setting or statement writes to it.
    {
        QSqlQuery probe(m_database);
        if (!probe.exec(QStringLiteral(
                "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'"))) {
            const QSqlError error = probe.lastError();
            probe.finish();
            bool ok = false;
            const int code = primaryCode(error, &ok);
            if (ok && (code == kSqliteNotADb || code == kSqliteCorrupt)) {
                qCritical() << "DatabaseManager::initialize: Not a database or damaged:" << path << error.text();
                return refuse(notQuilm("Database Damaged", "is damaged or is not a database") +
                              QStringLiteral("\n\nError: ") + error.text());
            }
            qCritical() << "DatabaseManager::initialize: Failed to open database:" << error.text();
            return refuse(QStringLiteral("Failed to open database: ") + error.text());
        }
        const bool hasVersionTable = probe.next();
        probe.finish();
        if (!hasVersionTable) {
            qCritical() << "DatabaseManager::initialize: No Quilm schema in" << path;
            return refuse(notQuilm("Not a Quilm Database", "is not a Quilm database"));
        }
    }

    const int version = DatabaseSchema::getSchemaVersion(m_database);
    qDebug() << "DatabaseManager::initialize: Current schema version:" << version;

    if (version <= 0) {
        // The version table exists but says nothing: an unfinished creation or a damaged file.
        qCritical() << "DatabaseManager::initialize: No schema version recorded in" << path;
        return refuse(notQuilm("Not a Quilm Database", "holds no complete Quilm database"));
    }
    if (version > kCurrentSchemaVersion) {
        qCritical() << "DatabaseManager::initialize: DB version" << version
                    << "is newer than this build's schema" << kCurrentSchemaVersion;
        return refuse(QStringLiteral("Database Version Too New\n\nYour database is version %1, but this version of "
                                     "Quilm only supports up to version %2.\n\nPlease update Quilm to a newer "
                                     "version.\n\nQuilm will now close.")
                          .arg(version)
                          .arg(kCurrentSchemaVersion));
    }
    // No migration leads from versions older than the first step; refuse them now rather than
    // offer an upgrade (and write a backup) that can never succeed.
    const int oldestUpgradable = schemaMigrations().first().fromVersion;
    if (version < oldestUpgradable) {
        qCritical() << "DatabaseManager::initialize: DB version" << version
                    << "is too old to upgrade; the oldest upgradable version is" << oldestUpgradable;
        return refuse(QStringLiteral("Database Version Too Old\n\nYour database is version %1, but this version of "
                                     "Quilm can only upgrade databases of version %2 or later.\n\n"
                                     "Quilm will now close.")
                          .arg(version)
                          .arg(oldestUpgradable));
    }

    // SQLite opens a file it may not write read-only, and every change would then fail on its own.
    if (sqlite3 *handle = sqliteHandle(m_database); handle && sqlite3_db_readonly(handle, "main") == 1) {
        // The refusal's own text names the file; it is the one message of this cause.
        qDebug() << "DatabaseManager::initialize: The database file cannot be written:" << path;
        return refuse(QStringLiteral("Database Read-Only\n\nThe file %1 cannot be written: it is read-only, or "
                                     "Quilm may not write to it.\n\nQuilm has not changed it. Make it writable for "
                                     "your user account, or choose another data folder.")
                          .arg(QDir::toNativeSeparators(path)));
    }

    if (!configureDatabase(m_database)) {
        qCritical() << "DatabaseManager::initialize: Failed to configure database settings";
        closeLocked();
        return false;
    }

    if (version < kCurrentSchemaVersion) {
        qDebug() << "DatabaseManager::initialize: Schema needs upgrade from" << version << "to"
                 << kCurrentSchemaVersion << "- awaiting confirmation";
        m_pendingUpgradeVersion = version;
        return true;
    }

    qDebug() << "DatabaseManager: Schema version is correct";
    return finishInitialization();
}

bool DatabaseManager::configureDatabase(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA foreign_keys = ON"))) {
        qWarning() << "DatabaseManager: Failed to enable foreign keys:" << query.lastError().text();
        return false;
    }
    if (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL"))) {
        qWarning() << "DatabaseManager: Failed to enable WAL mode:" << query.lastError().text();
    } else if (query.next()) {
        const QString mode = query.value(0).toString();
        if (mode != QLatin1String("wal"))
            qWarning() << "DatabaseManager: WAL mode not active (journal_mode =" << mode
                       << ") — possibly on a network filesystem";
    }
    if (!query.exec(QStringLiteral("PRAGMA synchronous = NORMAL")))
        qWarning() << "DatabaseManager: Failed to set synchronous mode:" << query.lastError().text();
    if (!query.exec(QStringLiteral("PRAGMA cache_size = %1").arg(kCacheSizeKiB)))
        qWarning() << "DatabaseManager: Failed to set cache size:" << query.lastError().text();
    if (!query.exec(QStringLiteral("PRAGMA temp_store = MEMORY")))
        qWarning() << "DatabaseManager: Failed to set temp_store:" << query.lastError().text();
    qDebug() << "DatabaseManager: Database settings configured";
    return true;
}

bool DatabaseManager::finishInitialization()
{
    qDebug() << "DatabaseManager::initialize: Checking CSV report versions...";
    if (!ReportsInitializer::checkReportsVersion(m_database))
        qWarning() << "DatabaseManager::initialize: Failed to check/update report versions";
    m_initialized = true;
    qDebug() << "DatabaseManager::initialize: Initialization complete";
    return true;
}

int DatabaseManager::pendingUpgradeVersion()
{
    QMutexLocker lock(&m_mutex);
    return m_pendingUpgradeVersion;
}

bool DatabaseManager::completeInitialization()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_pendingUpgradeVersion != 0) {
            qWarning() << "DatabaseManager::completeInitialization: schema upgrade still pending";
            return false;
        }
    }
    QMutexLocker lock(&m_mutex);
    if (!m_database.isOpen()) {
        qWarning() << "DatabaseManager::completeInitialization: Database is not open";
        return false;
    }
    return finishInitialization();
}

bool DatabaseManager::isInitialized()
{
    QMutexLocker lock(&m_mutex);
    return m_initialized && m_database.isOpen();
}

QSqlDatabase DatabaseManager::database() const
{
    return m_database;
}

QSqlError DatabaseManager::lastError() const
{
    return m_stepError.isValid() ? m_stepError : m_database.lastError();
}

QString DatabaseManager::databasePath() const
{
    return m_databasePath;
}

void DatabaseManager::close()
{
    QMutexLocker lock(&m_mutex);
    closeLocked();
}

void DatabaseManager::closeLocked(bool tidy)
{
    if (m_database.isOpen()) {
        if (m_inTransaction) {
            // Whatever the owner did not commit is not kept; the next database starts clean.
            qWarning() << "DatabaseManager::close: Rolling back an open transaction";
            rollbackLocked();
        }
        if (tidy) {
            QSqlQuery query(m_database);
            if (query.exec(QStringLiteral("PRAGMA optimize")))
                qDebug() << "DatabaseManager::close: PRAGMA optimize complete";
            else
                // Only speed depends on it; a database that takes no writes was said so before.
                qDebug() << "DatabaseManager::close: PRAGMA optimize failed:" << query.lastError().text();
            if (query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")))
                qDebug() << "DatabaseManager::close: WAL checkpoint complete";
            else
                qDebug() << "DatabaseManager::close: WAL checkpoint failed:" << query.lastError().text();
        }
        qDebug() << "DatabaseManager::close: Closing database connection";
        m_sharedDriver = nullptr;
        m_database.close();
    }
    m_sharedDriver = nullptr;
    m_inTransaction = false;
    m_transactionLost = false;
    m_transactionFailure.clear();
    m_transactionFailureCode = 0;

    if (QCoreApplication::instance()) {
        m_database = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    m_initialized = false;
    m_pendingUpgradeVersion = 0;
}

void DatabaseManager::markCleanShutdown(const QString &path)
{
    QSettings settings;
    settings.setValue(QStringLiteral("db/CleanShutdown"), true);
    settings.setValue(QStringLiteral("db/LastShutdownPath"), toPortableRelativePath(path));
    settings.sync();
    qDebug() << "DatabaseManager::markCleanShutdown: clean shutdown marked for" << path;
}

bool DatabaseManager::checkQueryError(const QString &context, const QSqlQuery &query)
{
    return checkQueryError(context, query.lastError(), query.driver());
}

bool DatabaseManager::checkQueryError(const QString &context, const QSqlError &error, const QSqlDriver *driver)
{
    if (!error.isValid())
        return false;
    if (driver && driver == m_sharedDriver.load())
        noteTransactionFailure(context, error);
    bool ok = false;
    const int code = primaryCode(error, &ok);
    if (!ok || (code != kSqliteIoErr && code != kSqliteCorrupt))
        return false;

    qCritical() << "DatabaseManager::checkQueryError: corruption/IO error in" << context
                << "— native code:" << error.nativeErrorCode() << "—" << error.text();

    if (!m_errorReported.exchange(true)) {
        emit databaseError(tr("A database corruption or I/O error was detected in %1.\n\nError: %2\n\n"
                              "Recommended actions:\n"
                              "  • Run Help → Troubleshooting → Check Database Integrity\n"
                              "  • Restore from a recent backup if problems are found")
                               .arg(context, error.text()));
    }
    return true;
}

bool DatabaseManager::transaction()
{
    QMutexLocker lock(&m_mutex);
    if (m_inTransaction)
        return true;
    m_stepError = QSqlError();
    // IMMEDIATE takes the write lock now: a writer elsewhere is met within the busy timeout here,
    // not at some write deep inside the work.
    QSqlQuery begin(m_database);
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        m_stepError = begin.lastError();
        qWarning() << "DatabaseManager::transaction(): Failed to start transaction:" << m_stepError.text();
        return false;
    }
    qDebug() << "DatabaseManager::transaction(): started transaction";
    // The write lock is ours: whatever held it has let go.
    refillLockWait();
    m_transactionLost = false;
    m_transactionFailure.clear();
    m_transactionFailureCode = 0;
    m_inTransaction = true;
    return true;
}

bool DatabaseManager::commit()
{
    QMutexLocker lock(&m_mutex);
    if (!m_inTransaction)
        return true;
    m_stepError = QSqlError();
    if (m_transactionLost || sqliteInAutocommit()) {
        // What is left of the transaction is part of the work at best: none of it may be kept.
        const QString reason = m_transactionFailure.isEmpty()
            ? QStringLiteral("SQLite ended it before the commit")
            : m_transactionFailure;
        m_stepError = QSqlError(QStringLiteral("the transaction was lost: ") + reason, QString(),
                                QSqlError::TransactionError);
        qWarning().noquote() << "DatabaseManager::commit: Not committing: the transaction was lost:" << reason;
        rollbackLocked();
        return false;
    }
    m_endingTransaction = true;
    const bool committed = m_database.commit();
    m_endingTransaction = false;
    if (committed) {
        qDebug() << "DatabaseManager::commit: committed transaction";
        m_inTransaction = false;
        restoreSettingsLocked();
        return true;
    }
    m_stepError = m_database.lastError();
    // The driver's commit error carries no SQLite code, and what the user is told follows it (a
    // disk that fills at the commit is a full disk as much as one that fills before).
    if (m_stepError.nativeErrorCode().isEmpty()) {
        if (sqlite3 *handle = sqliteHandle(m_database))
            m_stepError = QSqlError(m_stepError.driverText(), m_stepError.databaseText(), m_stepError.type(),
                                    QString::number(sqlite3_extended_errcode(handle)));
    }
    if (sqliteCode(m_stepError) == SqliteFull)
        storageFailed();
    qWarning() << "DatabaseManager::commit: Failed to commit transaction:" << m_stepError.text();
    // SQLite keeps the transaction open after a failed COMMIT; end it here so that no later
    // write joins a transaction nobody will commit. The owner's rollback then has nothing to do.
    rollbackLocked();
    return false;
}

bool DatabaseManager::rollback()
{
    QMutexLocker lock(&m_mutex);
    if (!m_inTransaction)
        return true;
    m_stepError = QSqlError();
    return rollbackLocked();
}

bool DatabaseManager::rollbackLocked()
{
    bool ok = true;
    if (sqliteInAutocommit()) {
        // SQLite already rolled the lost transaction back: there is nothing left to undo.
        qDebug() << "DatabaseManager::rollback: the transaction was already rolled back by SQLite";
    } else {
        m_endingTransaction = true;
        ok = m_database.rollback();
        m_endingTransaction = false;
        if (ok) {
            qDebug() << "DatabaseManager::rollback: rolled back transaction";
        } else {
            m_stepError = m_database.lastError();
            qWarning() << "DatabaseManager::rollback: Failed to rollback transaction:" << m_stepError.text();
        }
    }
    m_inTransaction = false;
    m_transactionLost = false;
    m_transactionFailure.clear();
    m_transactionFailureCode = 0;
    restoreSettingsLocked();
    return ok;
}

bool DatabaseManager::useImportSettings()
{
    QMutexLocker lock(&m_mutex);
    if (!m_inTransaction)
        return false;
    QSqlQuery query(m_database);
    m_importSettings = true;
    // Where deleted content is overwritten (SQLite's secure_delete, on in some builds), an import
    // that replaces stored sessions would write their pages twice: once zeroed, once with what
    // takes their place. The zeroing that costs no writes of its own stays.
    m_secureDelete = query.exec(QStringLiteral("PRAGMA secure_delete")) && query.next() ? query.value(0).toInt() : 0;
    if (!query.exec(QStringLiteral("PRAGMA cache_size = %1").arg(kImportCacheSizeKiB))
        || !query.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"))
        || (m_secureDelete == 1 && !query.exec(QStringLiteral("PRAGMA secure_delete = FAST")))) {
        qWarning() << "DatabaseManager::useImportSettings: Failed to change the settings:" << query.lastError().text();
        restoreSettingsLocked();
        return false;
    }
    return true;
}

void DatabaseManager::restoreSettingsLocked()
{
    if (!std::exchange(m_importSettings, false))
        return;
    QSqlQuery query(m_database);
    if (!query.exec(QStringLiteral("PRAGMA cache_size = %1").arg(kCacheSizeKiB))
        || !query.exec(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(kWalAutoCheckpointPages))
        || (m_secureDelete == 1 && !query.exec(QStringLiteral("PRAGMA secure_delete = 1"))))
        qWarning() << "DatabaseManager: Failed to restore the settings after an import:" << query.lastError().text();
}

bool DatabaseManager::flushWrites()
{
    QMutexLocker lock(&m_mutex);
    sqlite3 *handle = sqliteHandle(m_database);
    return m_inTransaction && handle && sqlite3_db_cacheflush(handle) == SQLITE_OK;
}

bool DatabaseManager::isInTransaction() const
{
    return m_inTransaction;
}

bool DatabaseManager::transactionLost()
{
    if (!m_transactionLost && m_inTransaction && !m_endingTransaction && sqliteInAutocommit())
        markTransactionLost(QStringLiteral("SQLite has no transaction open"));
    return m_transactionLost;
}

QString DatabaseManager::transactionFailure() const
{
    return m_transactionFailure;
}

bool DatabaseManager::refusesStatements(const QSqlDriver *driver) const
{
    return driver && m_transactionLost.load() && driver == m_sharedDriver.load();
}

int DatabaseManager::sqliteCode(const QSqlError &error)
{
    bool ok = false;
    return primaryCode(error, &ok);
}

bool DatabaseManager::sqliteInAutocommit() const
{
    sqlite3 *handle = sqliteHandle(m_database);
    return handle && sqlite3_get_autocommit(handle) != 0;
}

void DatabaseManager::noteTransactionFailure(const QString &context, const QSqlError &error)
{
    bool ok = false;
    const int code = primaryCode(error, &ok);
    if (ok && code == kSqliteFull)
        storageFailed();
    if (!m_inTransaction || m_endingTransaction)
        return;
    // After these SQLite may have rolled back the statement or the whole transaction: either
    // way the work cannot be completed, so none of it may be kept.
    const bool ends = (ok && (code == kSqliteFull || code == kSqliteIoErr || code == kSqliteCorrupt
                              || code == kSqliteNoMem || code == kSqliteNotADb))
        || sqliteInAutocommit();
    const bool databaseFault = ends
        || (ok && (code == kSqliteBusy || code == kSqliteLocked || code == kSqliteReadOnly || code == kSqliteCantOpen
                   || code == kSqliteProtocol));
    // A constraint failure after the loss is the refused statement, not the reason.
    const bool refused = ok && code == kSqliteConstraint;
    if (databaseFault && !refused && m_transactionFailure.isEmpty()) {
        m_transactionFailure = error.text();
        m_transactionFailureCode = code;
    }
    if (ends)
        markTransactionLost(context + QStringLiteral(": ") + error.text());
}

void DatabaseManager::markTransactionLost(const QString &reason)
{
    if (m_transactionLost.exchange(true))
        return;
    // Nothing more is stored until the owner rolls back and says why, in its own line.
    storageFailed();
    qCCritical(storageDetail).noquote() << QStringLiteral("DatabaseManager: Transaction lost (%1); nothing more is "
                                                          "written until its owner rolls it back")
                                               .arg(reason);
}

void DatabaseManager::setLockWaitBudget(int ms)
{
    m_lockWaitBudgetMs = qMax(0, ms);
    refillLockWait();
}

void DatabaseManager::setStatementLockWait(int ms)
{
    m_statementLockWaitMs = ms;
}

void DatabaseManager::refillLockWait()
{
    m_lockWaitLeftMs = m_lockWaitBudgetMs;
}

int DatabaseManager::onBusy(void *manager, int attempt)
{
    auto *self = static_cast<DatabaseManager *>(manager);
    if (attempt == 0)
        self->m_statementWait.start();
    const qint64 statementLeft = self->m_statementLockWaitMs < 0
        ? self->m_lockWaitLeftMs
        : qMin<qint64>(self->m_lockWaitLeftMs, self->m_statementLockWaitMs - self->m_statementWait.elapsed());
    if (statementLeft <= 0) {
        storageFailed();
        if (!self->m_gaveUpOnLock)
            qWarning().noquote() << QStringLiteral("DatabaseManager: Gave up waiting for the database lock another "
                                                   "program holds (%1 s of %2 s waited in all)")
                                        .arg((self->m_lockWaitBudgetMs - self->m_lockWaitLeftMs) / 1000.0, 0, 'f', 1)
                                        .arg(self->m_lockWaitBudgetMs / 1000.0, 0, 'f', 1);
        self->m_gaveUpOnLock = true;
        return 0;
    }
    // Short naps first, for a lock that is about to go; at most 100 ms later on.
    const qint64 nap = qMin<qint64>(statementLeft, attempt < 10 ? 10 : 100);
    QElapsedTimer slept;
    slept.start();
    QThread::msleep(static_cast<unsigned long>(nap));
    self->m_lockWaitLeftMs -= qMax<qint64>(nap, slept.elapsed());
    return 1;
}

int DatabaseManager::onCommit(void *manager)
{
    auto *self = static_cast<DatabaseManager *>(manager);
    if (!self->m_inTransaction || self->m_endingTransaction) {
        // A write of ours went through: no other program holds the database now.
        self->refillLockWait();
        return 0;
    }
    // While the transaction is believed open, a commit can only be a statement that ran on its
    // own because SQLite ended the transaction: refused, so it writes nothing.
    self->markTransactionLost(QStringLiteral("a statement ran outside it"));
    return 1;
}

void DatabaseManager::onRollback(void *manager)
{
    auto *self = static_cast<DatabaseManager *>(manager);
    if (self->m_inTransaction && !self->m_endingTransaction)
        self->markTransactionLost(QStringLiteral("SQLite rolled it back"));
}
