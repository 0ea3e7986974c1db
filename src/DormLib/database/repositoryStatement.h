#pragma once

#include <QVariantList>

#include <functional>

class QByteArray;
class QDateTime;
class QSqlDatabase;
class QSqlError;
class QSqlQuery;
class QString;
class QVariant;
struct sqlite3;
struct sqlite3_stmt;

// Steps shared by the repositories' statements.

// "<className>::<operation>() - Database not open".
QByteArray notOpenWarning(const char *className, const char *operation);

// The common ending of a statement that failed to run: logs the warning
// "<className>::<operation>() failed:" with the driver's error text, then hands the query to
// DatabaseManager::checkQueryError with the context "<className>::<operation>", which tells the
// user about a damaged or unreadable file. The caller still returns its own failure value.
void reportQueryFailure(const char *className, const char *operation, const QSqlQuery &query);

// For statements run another way than the helpers here: true, with a debug line, when the query's
// connection refuses statements because its transaction was lost; the caller then runs nothing.
// context is "<className>::<operation>".
bool refusedAfterLostTransaction(const QSqlQuery &query, const QByteArray &context);

// For repositories that keep a connection of their own and test nothing first: prepares sql on
// query, binds values by position and runs it forward-only. A failure logs
// "<className>::<operation> failed:" with the driver's reason and hands the query to
// DatabaseManager::checkQueryError; a closed connection fails like any other statement.
bool runOwnStatement(QSqlQuery &query, const char *className, const char *operation, const QString &sql,
                     const QVariantList &values);
// The failure report of runOwnStatement, for statements run another way.
void reportOwnStatementFailure(const char *className, const char *operation, const QSqlQuery &query);

// For repositories that test the shared connection first. When it is not open, logs
// notOpenWarning (nothing when it is null) and runs nothing. Otherwise prepares sql on query (made on the shared
// connection), adds values as positional input values for the "?" placeholders and executes;
// a statement that cannot be prepared or executed takes the failure path above, with the
// driver's own reason. True when the statement ran.
bool execOnOpenConnection(QSqlQuery &query, const QString &sql, const QVariantList &values, const char *className,
                          const char *operation, const char *notOpenWarning);

// A time stamp the database wrote with CURRENT_TIMESTAMP or datetime('now'): UTC text
// "yyyy-MM-dd HH:mm:ss". Null when the column is NULL or not such a text.
QDateTime storedTimestamp(const QVariant &value);

// Runs work inside an SQLite savepoint on the shared connection, so that what it writes goes in
// whole or not at all. Outside any transaction the savepoint is a transaction of its own; inside
// one (DatabaseManager's, or SessionRepository::beginTransaction's) it nests and ends with it.
// When work returns false, or the savepoint cannot be taken or released, its writes are undone
// and the result is false; onFailure gets the query of a savepoint statement that failed.
bool runInSavepoint(const char *name, const std::function<bool()> &work,
                    const std::function<void(const QSqlQuery &)> &onFailure);

// The repositories' common form of one statement: execOnOpenConnection with the not-open warning
// "<className>::<operation>() - Database not open". True when the statement ran.
bool execStatement(QSqlQuery &query, const char *className, const char *operation, const QString &sql,
                   const QVariantList &values);
// The same on a query of its own, for statements whose rows are not read.
bool execStatement(const char *className, const char *operation, const QString &sql, const QVariantList &values);
// The integer in the first column of the statement's first row; 0 on any failure or without a row.
int countRows(const char *className, const char *operation, const QString &sql, const QVariantList &values);

// SQLite's own handle of an open connection; null when it is closed or not SQLite.
sqlite3 *sqliteHandle(const QSqlDatabase &db);

// The failure report of a statement run on SQLite's own handle of the shared connection: the
// warning "<className>::<operation>() failed:" with the error text, then
// DatabaseManager::checkQueryError.
void reportQueryFailure(const char *className, const char *operation, const QSqlError &error);

// Binds one row's values by position, from 0, to a statement prepared on SQLite's own handle,
// as Qt's SQLite driver binds the same values.
class RowBinder
{
public:
    explicit RowBinder(sqlite3_stmt *statement) : m_statement(statement) {}
    void bind(int index, qint64 value);
    void bind(int index, int value) { bind(index, qint64(value)); }
    void bind(int index, quint32 value) { bind(index, qint64(value)); }
    void bind(int index, double value);
    void bindNull(int index);

private:
    sqlite3_stmt *m_statement;
};

// Inserts rowCount rows in order on the shared connection with one single-row statement,
// prepared once on SQLite's own handle and run once per row: an import stores over a million
// such rows, and binding them through QSqlQuery cost more than inserting them. Single-row
// inserts also need no statement journal, which inside a savepoint SQLite trims from its start
// after every statement, ever slower as the transaction grows. singleRowInsert ends in its
// "(?, ..., ?)"; bindRow binds the values of row. Stops at the first row that fails, hands its
// error to report and returns false. Opens no savepoint: callers that need all or nothing run
// it in runInSavepoint.
bool insertPreparedRows(const QString &singleRowInsert, qsizetype rowCount,
                        const std::function<void(RowBinder &binder, qsizetype row)> &bindRow,
                        const std::function<void(const QSqlError &)> &report);

// A batch write in the repositories' common form: when the shared connection is not open, the
// warning "<className>::<operation>() - Database not open"; else sql is prepared once and run
// once per row of values (bound by position) inside runInSavepoint, stopping at the first row
// that fails with the common failure report. True for an empty list.
bool execBatch(const char *className, const char *operation, const QString &sql, const QList<QVariantList> &rows);
