#include "DormLib/database/repositoryStatement.h"

#include "DormLib/database/databaseManager.h"

#include <QDebug>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>

QByteArray notOpenWarning(const char *className, const char *operation)
{
    return QByteArray(className) + "::" + operation + "() - Database not open";
}

void reportQueryFailure(const char *className, const char *operation, const QSqlQuery &query)
{
    const QByteArray context = QByteArray(className) + "::" + operation;
    // Noted first: a failure that lasts (a full disk) keeps its warning off a batch run's terminal.
    DatabaseManager::instance().checkQueryError(QString::fromLatin1(context), query);
    qWarning() << (context + "() failed:").constData() << query.lastError().text();
}

// After the shared connection's transaction was lost, its statements fail without running: the
// work they belong to is failing anyway, and nothing of it may land outside the transaction.
bool refusedAfterLostTransaction(const QSqlQuery &query, const QByteArray &context)
{
    if (!DatabaseManager::instance().refusesStatements(query.driver()))
        return false;
    qDebug() << (context + "() not run: the transaction was lost").constData();
    return true;
}

void reportOwnStatementFailure(const char *className, const char *operation, const QSqlQuery &query)
{
    const QByteArray context = QByteArray(className) + "::" + operation;
    DatabaseManager::instance().checkQueryError(QString::fromLatin1(context), query);
    qWarning() << (context + " failed:").constData() << query.lastError().text();
}

bool runOwnStatement(QSqlQuery &query, const char *className, const char *operation, const QString &sql,
                     const QVariantList &values)
{
    if (refusedAfterLostTransaction(query, QByteArray(className) + "::" + operation))
        return false;
    query.setForwardOnly(true);
    const bool prepared = query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (prepared && query.exec())
        return true;
    reportOwnStatementFailure(className, operation, query);
    return false;
}

bool execOnOpenConnection(QSqlQuery &query, const QString &sql, const QVariantList &values, const char *className,
                          const char *operation, const char *notOpenWarning)
{
    if (!DatabaseManager::instance().database().isOpen()) {
        if (notOpenWarning)
            qWarning() << notOpenWarning;
        return false;
    }
    if (refusedAfterLostTransaction(query, QByteArray(className) + "::" + operation))
        return false;
    // A statement the driver refuses to prepare is not executed: execution would replace the
    // driver's reason (and its error code) with a bare parameter-count complaint.
    const bool prepared = query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!prepared || !query.exec()) {
        reportQueryFailure(className, operation, query);
        return false;
    }
    return true;
}

bool execStatement(QSqlQuery &query, const char *className, const char *operation, const QString &sql,
                   const QVariantList &values)
{
    return execOnOpenConnection(query, sql, values, className, operation,
                                notOpenWarning(className, operation).constData());
}

bool execStatement(const char *className, const char *operation, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(DatabaseManager::instance().database());
    return execStatement(query, className, operation, sql, values);
}

int countRows(const char *className, const char *operation, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(DatabaseManager::instance().database());
    if (!execStatement(query, className, operation, sql, values) || !query.next())
        return 0;
    return query.value(0).toInt();
}

QDateTime storedTimestamp(const QVariant &value)
{
    const QString text = value.toString();
    const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    const QTime time = QTime::fromString(text.mid(11), Qt::ISODate);
    if (value.isNull() || text.size() != 19 || !date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

bool runInSavepoint(const char *name, const std::function<bool()> &work,
                    const std::function<void(const QSqlQuery &)> &onFailure)
{
    const QString savepoint = QString::fromLatin1(name);
    QSqlQuery query(DatabaseManager::instance().database());
    if (refusedAfterLostTransaction(query, QByteArray(name)))
        return false;
    if (!query.exec(QStringLiteral("SAVEPOINT ") + savepoint)) {
        onFailure(query);
        return false;
    }
    bool ok = work();
    if (ok && !query.exec(QStringLiteral("RELEASE ") + savepoint)) {
        onFailure(query);
        ok = false;
    }
    // A lost transaction took the savepoint with it; its owner's rollback undoes the rest.
    if (!ok && !DatabaseManager::instance().refusesStatements(query.driver())) {
        QSqlQuery undo(DatabaseManager::instance().database());
        if (!undo.exec(QStringLiteral("ROLLBACK TO ") + savepoint) || !undo.exec(QStringLiteral("RELEASE ") + savepoint))
            qWarning() << "Could not undo the writes of savepoint" << savepoint << undo.lastError().text();
    }
    return ok;
}

bool execBatch(const char *className, const char *operation, const QString &sql, const QList<QVariantList> &rows)
{
    if (!DatabaseManager::instance().database().isOpen()) {
        qWarning() << notOpenWarning(className, operation).constData();
        return false;
    }
    if (rows.isEmpty())
        return true;
    const auto report = [className, operation](const QSqlQuery &failed) {
        reportQueryFailure(className, operation, failed);
    };
    const QByteArray savepoint = QByteArray(className) + '_' + operation;
    return runInSavepoint(savepoint.constData(), [&]() {
        QSqlQuery query(DatabaseManager::instance().database());
        if (!query.prepare(sql)) {
            report(query);
            return false;
        }
        for (const QVariantList &values : rows) {
            for (int i = 0; i < values.size(); ++i)
                query.bindValue(i, values.at(i));
            if (!query.exec()) {
                report(query);
                return false;
            }
        }
        return true;
    }, report);
}

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

void reportQueryFailure(const char *className, const char *operation, const QSqlError &error)
{
    const QByteArray context = QByteArray(className) + "::" + operation;
    DatabaseManager::instance().checkQueryError(QString::fromLatin1(context), error,
                                                DatabaseManager::instance().database().driver());
    qWarning() << (context + "() failed:").constData() << error.text();
}

void RowBinder::bind(int index, qint64 value)
{
    sqlite3_bind_int64(m_statement, index + 1, value);
}

void RowBinder::bind(int index, double value)
{
    sqlite3_bind_double(m_statement, index + 1, value);
}

void RowBinder::bindNull(int index)
{
    sqlite3_bind_null(m_statement, index + 1);
}

namespace {

// An error in the form Qt's SQLite driver gives it, so that its readers need not know where it
// came from.
QSqlError sqliteError(sqlite3 *handle, const QString &what, int code)
{
    return QSqlError(what, QString::fromUtf8(sqlite3_errmsg(handle)), QSqlError::StatementError,
                     QString::number(code));
}

} // namespace

bool insertPreparedRows(const QString &singleRowInsert, qsizetype rowCount,
                        const std::function<void(RowBinder &binder, qsizetype row)> &bindRow,
                        const std::function<void(const QSqlError &)> &report)
{
    if (rowCount == 0)
        return true;
    sqlite3 *handle = sqliteHandle(DatabaseManager::instance().database());
    if (!handle) {
        report(QSqlError(QStringLiteral("The database is not open"), QString(), QSqlError::ConnectionError));
        return false;
    }
    sqlite3_stmt *statement = nullptr;
    const QByteArray sql = singleRowInsert.toUtf8();
    int code = sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &statement, nullptr);
    if (code != SQLITE_OK) {
        report(sqliteError(handle, QStringLiteral("Unable to execute statement"), code));
        sqlite3_finalize(statement);
        return false;
    }
    RowBinder binder(statement);
    bool ok = true;
    for (qsizetype row = 0; row < rowCount && ok; ++row) {
        bindRow(binder, row);
        code = sqlite3_step(statement);
        if (code != SQLITE_DONE) {
            report(sqliteError(handle, QStringLiteral("Unable to fetch row"), code));
            ok = false;
        }
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    return ok;
}
