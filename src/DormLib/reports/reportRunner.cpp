#include "DormLib/reports/reportRunner.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"
#include "DormLib/reports/reportTempFiles.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QStorageInfo>
#include <QStringList>
#include <QTextStream>
#include <QThread>
#include <QVarLengthArray>
#include <QVariant>

#include <algorithm>

#include <sqlite3.h>

namespace {

// Parameter numbers the macros become; ?N may stand several times in one statement.
const struct
{
    const char *macro;
    const char *parameter;
} kMacros[] = {{"#PROFILE_ID", "?1"}, {"#START_DATE", "?2"}, {"#END_DATE", "?3"}};

QString isoDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// SQL functions a report may call: reading, formatting, dates, arithmetic and aggregates. Anything
// else (fts3_tokenizer, load_extension, functions an extension might add) is refused.
const char *const kAllowedFunctions[] = {
    "abs",          "acos",       "acosh",    "asin",        "asinh",        "atan",         "atan2",
    "atanh",        "avg",        "ceil",     "ceiling",     "char",         "coalesce",     "concat",
    "concat_ws",    "cos",        "cosh",     "count",       "cume_dist",    "date",         "datetime",
    "degrees",      "dense_rank", "exp",      "first_value", "floor",        "format",       "glob",
    "group_concat", "hex",        "ifnull",   "iif",         "instr",        "julianday",    "lag",
    "last_value",   "lead",       "length",   "like",        "likelihood",   "likely",       "ln",
    "log",          "log10",      "log2",     "lower",       "ltrim",        "max",          "min",
    "mod",          "nth_value",  "ntile",    "nullif",      "octet_length", "percent_rank", "pi",
    "pow",          "power",      "printf",   "quote",       "radians",      "random",       "randomblob",
    "rank",         "replace",    "round",    "row_number",  "rtrim",        "sign",         "sin",
    "sinh",         "sqrt",       "strftime", "string_agg",  "substr",       "substring",    "sum",
    "tan",          "tanh",       "time",     "timediff",    "total",        "trim",         "trunc",
    "typeof",       "unhex",      "unicode",  "unixepoch",   "unlikely",     "upper",        "zeroblob"};

// No row of a report needs more. SQLite builds a row's values one after the other without a look
// at the clock, so the row is bounded through the largest value it may build: this shared by the
// statement's columns.
const int kMaxRowBytes = 64 * 1024 * 1024;
// What a preview keeps of its rows as text, all together.
const qint64 kMaxPreviewBytes = 16 * 1024 * 1024;
// A CSV export looks at the free space of its disk after writing about this much.
const qint64 kDiskLookBytes = 8 * 1024 * 1024;
// What a number takes in a row, near enough.
const qint64 kNumberBytes = 24;
// Virtual machine steps between two looks at the clock and the Cancel flag: a step may build a
// value of tens of megabytes, so a look every thousand (or hundred) steps came seconds late. A
// look costs a read of the clock.
const int kProgressSteps = 10;

bool allowedFunction(const char *name)
{
    const QByteArray lower = QByteArray(name).toLower();
    return std::any_of(std::begin(kAllowedFunctions), std::end(kAllowedFunctions),
                       [&lower](const char *allowed) { return lower == allowed; });
}

// What the authorizer refused, for the message: SQLite's own return codes and texts differ by what
// was refused.
struct Refusal
{
    bool denied = false;
    QByteArray function;
};

// Lets a statement being prepared only read, with the allowed functions: anything that writes,
// changes the schema, attaches files, runs pragmas or transaction control makes the prepare fail.
int reportAuthorizer(void *refusal, int action, const char *, const char *function, const char *, const char *)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        if (function && allowedFunction(function))
            return SQLITE_OK;
        static_cast<Refusal *>(refusal)->function = function ? QByteArray(function) : QByteArray("?");
        static_cast<Refusal *>(refusal)->denied = true;
        return SQLITE_DENY;
    default:
        static_cast<Refusal *>(refusal)->denied = true;
        return SQLITE_DENY;
    }
}

// The clock and the Cancel flag of one run; SQLite asks it through the progress handler, the row
// loop between rows.
class RunWatch
{
public:
    enum Stop { Running, Cancelled, TimedOut };

    explicit RunWatch(const ReportLimits &limits) : m_limits(limits) { m_clock.start(); }

    bool stopped()
    {
        if (m_stop == Running) {
            if (m_limits.cancel && m_limits.cancel->load())
                m_stop = Cancelled;
            else if (m_limits.timeLimitMs > 0 && m_clock.elapsed() > m_limits.timeLimitMs)
                m_stop = TimedOut;
        }
        return m_stop != Running;
    }
    Stop stop() const { return m_stop; }
    QString reason() const
    {
        if (m_stop == Cancelled)
            return QStringLiteral("The report was cancelled.");
        return QStringLiteral("The report was stopped: it ran longer than the time limit of %1 seconds.")
            .arg(QString::number(double(m_limits.timeLimitMs) / 1000.0));
    }

    static int onProgress(void *watch) { return static_cast<RunWatch *>(watch)->stopped() ? 1 : 0; }

private:
    const ReportLimits &m_limits;
    QElapsedTimer m_clock;
    Stop m_stop = Running;
};

// A read-only connection of the run's own to the database file, opened and used on the calling
// thread, with the report's guards set; closed when it goes.
class ReportConnection
{
public:
    ReportConnection(const QString &path, RunWatch &watch, qint64 maxTempBytes)
        : m_name(
            QStringLiteral("Quilm_REPORT_%1_%2").arg(quintptr(QThread::currentThreadId())).arg(s_count.fetch_add(1))),
          m_tempFiles(maxTempBytes, [&watch] { return watch.stopped(); })
    {
        if (path.isEmpty()) {
            m_error = QStringLiteral("The database is not open.");
            return;
        }
        if (!m_tempFiles.isValid()) {
            m_error = QStringLiteral("The report's temporary files cannot be set up.");
            return;
        }
        m_database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_database.setDatabaseName(m_tempFiles.uri(path));
        m_database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        if (!m_database.open()) {
            m_error = m_database.lastError().text();
            return;
        }
        m_handle = sqliteHandle(m_database);
        if (!m_handle) {
            m_error = QStringLiteral("The database is not open.");
            return;
        }
        // fts3_tokenizer() with two arguments could overwrite a pointer inside SQLite.
        int tokenizer = 1;
        int extensions = 1;
        sqlite3_db_config(m_handle, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, &tokenizer);
        sqlite3_db_config(m_handle, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &extensions);
        sqlite3_limit(m_handle, SQLITE_LIMIT_LENGTH, kMaxRowBytes);
        // Sorts and groupings that outgrow memory go to temporary files, which the run counts, never
        // to memory without a bound.
        if (sqlite3_exec(m_handle, "PRAGMA query_only = 1; PRAGMA temp_store = FILE", nullptr, nullptr, nullptr)
                != SQLITE_OK
            || tokenizer != 0
            || extensions != 0) {
            m_error = QString::fromUtf8(sqlite3_errmsg(m_handle));
            m_handle = nullptr;
            return;
        }
        sqlite3_set_authorizer(m_handle, reportAuthorizer, &m_refusal);
        sqlite3_progress_handler(m_handle, kProgressSteps, &RunWatch::onProgress, &watch);
    }
    ~ReportConnection()
    {
        if (m_database.isValid()) {
            m_database.close();
            m_database = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
        }
    }
    ReportConnection(const ReportConnection &) = delete;
    ReportConnection &operator=(const ReportConnection &) = delete;

    sqlite3 *handle() const { return m_handle; }
    const QSqlDriver *driver() const { return m_database.driver(); }
    QString error() const { return m_error; }
    const Refusal &refusal() const { return m_refusal; }
    const ReportTempFiles &tempFiles() const { return m_tempFiles; }

private:
    static std::atomic<quint64> s_count;
    QString m_name;
    ReportTempFiles m_tempFiles;
    QSqlDatabase m_database;
    sqlite3 *m_handle = nullptr;
    QString m_error;
    Refusal m_refusal;
};

std::atomic<quint64> ReportConnection::s_count{0};

// The bytes the current row holds as SQLite states them, before any value is copied out (a
// zeroblob is not built by asking); types gets each column's type, which must be read before the
// size (asking a number's size turns it into text).
qint64 rowBytes(sqlite3_stmt *statement, QVarLengthArray<int, 64> &types)
{
    const int columns = sqlite3_column_count(statement);
    types.resize(columns);
    qint64 bytes = 0;
    for (int column = 0; column < columns; ++column) {
        types[column] = sqlite3_column_type(statement, column);
        if (types[column] == SQLITE_TEXT || types[column] == SQLITE_BLOB)
            bytes += sqlite3_column_bytes(statement, column);
        else
            bytes += kNumberBytes;
    }
    return bytes;
}

QVariant columnValue(sqlite3_stmt *statement, int column, int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                                          sqlite3_column_bytes(statement, column)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)));
    default:
        return QVariant();
    }
}

class Statement
{
public:
    ~Statement() { sqlite3_finalize(m_statement); }
    sqlite3_stmt *m_statement = nullptr;
};

// True when the text left after a statement holds nothing but blanks, comments and empty
// statements.
bool onlyCommentsLeft(sqlite3 *handle, const char *tail)
{
    while (tail && *tail) {
        sqlite3_stmt *next = nullptr;
        const char *rest = nullptr;
        if (sqlite3_prepare_v2(handle, tail, -1, &next, &rest) != SQLITE_OK)
            return false;
        if (next) {
            sqlite3_finalize(next);
            return false;
        }
        if (!rest || rest == tail)
            return true;
        tail = rest;
    }
    return true;
}

} // namespace

QString ReportRunner::substituteMacros(const QString &sql, const ReportParameters &parameters)
{
    QString text = sql;
    text.replace(QLatin1String("#PROFILE_ID"), QString::number(parameters.profileId));
    text.replace(QLatin1String("#START_DATE"), QStringLiteral("'%1'").arg(isoDate(parameters.startDate)));
    text.replace(QLatin1String("#END_DATE"), QStringLiteral("'%1'").arg(isoDate(parameters.endDate)));
    return text;
}

QString ReportRunner::csvField(const QVariant &value)
{
    if (value.isNull())
        return QString();
    QString text = value.typeId() == QMetaType::Double
        ? QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest)
        : value.toString();
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))) {
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

namespace {

const QString kReadOnly = QStringLiteral("Only statements that read the database can run as a report.");

// Prepares sql on the run's connection as a report may run: one statement that only reads, with
// the macros bound. False with error ("Query failed:\n" and the reason) otherwise.
bool prepareReport(ReportConnection &connection, const QString &sql, const ReportParameters &parameters,
                   Statement &statement, QString &error)
{
    sqlite3 *handle = connection.handle();
    if (!handle) {
        error = QStringLiteral("Query failed:\n%1").arg(connection.error());
        qWarning().noquote() << "ReportRunner: Cannot open the report's connection:" << connection.error();
        return false;
    }
    QString bound = sql;
    for (const auto &macro : kMacros)
        bound.replace(QLatin1String(macro.macro), QLatin1String(macro.parameter));
    const QByteArray text = bound.toUtf8();

    const char *tail = nullptr;
    const int prepared = sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &statement.m_statement, &tail);
    const bool single = prepared == SQLITE_OK && onlyCommentsLeft(handle, tail);
    if (prepared != SQLITE_OK || !statement.m_statement) {
        QString reason;
        if (!connection.refusal().function.isEmpty())
            reason = QStringLiteral("The function %1 cannot be used in a report.")
                         .arg(QString::fromUtf8(connection.refusal().function));
        else if (connection.refusal().denied || prepared == SQLITE_AUTH)
            reason = kReadOnly;
        else
            reason = prepared == SQLITE_OK ? QStringLiteral("The report holds no statement.")
                                           : QString::fromUtf8(sqlite3_errmsg(handle));
        error = QStringLiteral("Query failed:\n%1").arg(reason);
        qWarning().noquote() << "ReportRunner: Refused or failed statement:" << reason;
        return false;
    }
    if (!single || !sqlite3_stmt_readonly(statement.m_statement) || sqlite3_column_count(statement.m_statement) == 0) {
        error = QStringLiteral("Query failed:\n%1")
                    .arg(single ? kReadOnly : QStringLiteral("A report runs one statement only."));
        qWarning().noquote() << "ReportRunner: Refused statement:" << error.mid(14);
        return false;
    }
    // Every value of a row may together take the row's room, no more.
    sqlite3_limit(handle, SQLITE_LIMIT_LENGTH,
                  qMax(1, kMaxRowBytes / sqlite3_column_count(statement.m_statement)));
    const int parameterCount = sqlite3_bind_parameter_count(statement.m_statement);
    for (int index = 1; index <= parameterCount; ++index) {
        const QByteArray name = sqlite3_bind_parameter_name(statement.m_statement, index);
        if (index == 1 && name == "?1") {
            sqlite3_bind_int64(statement.m_statement, index, parameters.profileId);
        } else if ((index == 2 && name == "?2") || (index == 3 && name == "?3")) {
            const QByteArray date = isoDate(index == 2 ? parameters.startDate : parameters.endDate).toUtf8();
            sqlite3_bind_text(statement.m_statement, index, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        }
        // Any other parameter the SQL itself holds stays NULL.
    }
    return true;
}

QString megabytes(double bytes)
{
    const double mb = bytes / (1024 * 1024);
    return mb >= 10 ? QString::number(qRound64(mb)) : QString::number(mb, 'g', 2);
}

// A report stopped for what it would hold; logged.
QString stoppedFor(const QString &reason)
{
    qWarning().noquote() << "ReportRunner:" << reason;
    return QStringLiteral("Query failed:\n%1").arg(reason);
}

QString rowTooLarge(int columns)
{
    const int valueBytes = qMax(1, kMaxRowBytes / qMax(1, columns));
    if (columns <= 1)
        return stoppedFor(QStringLiteral("The report was stopped: a value of its result would be larger than %1 MB.")
                              .arg(megabytes(valueBytes)));
    return stoppedFor(QStringLiteral("The report was stopped: a value of its result would be larger than %1 MB (a "
                                     "row holds at most %2 MB, shared by the report's %3 columns).")
                          .arg(megabytes(valueBytes), megabytes(kMaxRowBytes))
                          .arg(columns));
}

// The common ending of a statement that failed or was stopped while its rows were read.
QString stepFailure(const ReportConnection &connection, RunWatch &watch, int code, int columns)
{
    if (watch.stop() != RunWatch::Running)
        return stoppedFor(watch.reason());
    if (connection.tempFiles().exceeded())
        return stoppedFor(QStringLiteral("The report was stopped: it would need more than %1 MB of temporary space.")
                              .arg(megabytes(double(connection.tempFiles().maxBytes()))));
    if (code == SQLITE_TOOBIG)
        return rowTooLarge(columns);
    const QString reason = QString::fromUtf8(sqlite3_errmsg(connection.handle()));
    qWarning().noquote() << "ReportRunner: Statement failed:" << reason;
    DatabaseManager::instance().checkQueryError(
        QStringLiteral("ReportRunner"),
        QSqlError(QStringLiteral("Unable to fetch row"), reason, QSqlError::StatementError, QString::number(code)),
        connection.driver());
    return QStringLiteral("Query failed:\n%1").arg(reason);
}

// Empty when no database is open.
QString databasePath(const ReportLimits &limits)
{
    if (!limits.databasePath.isEmpty())
        return limits.databasePath;
    DatabaseManager &manager = DatabaseManager::instance();
    return manager.isInitialized() ? manager.databasePath() : QString();
}

QStringList columnNames(sqlite3_stmt *statement)
{
    QStringList names;
    for (int column = 0; column < sqlite3_column_count(statement); ++column)
        names << QString::fromUtf8(sqlite3_column_name(statement, column));
    return names;
}

} // namespace

bool ReportRunner::exportCsv(const QString &sql, const ReportParameters &parameters, const QString &filePath, int &rows,
                             QString &error, const ReportLimits &limits)
{
    rows = 0;
    RunWatch watch(limits);
    ReportConnection connection(databasePath(limits), watch, limits.maxTempBytes);
    Statement statement;
    if (!prepareReport(connection, sql, parameters, statement, error))
        return false;

    // Written beside the target and renamed at the end, so a failing statement leaves an
    // existing file alone.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        error = QStringLiteral("Cannot write file:\n%1").arg(filePath);
        qWarning().noquote() << "ReportRunner::exportCsv: Cannot write" << filePath << ":" << file.errorString();
        return false;
    }
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    const int columns = sqlite3_column_count(statement.m_statement);
    out << columnNames(statement.m_statement).join(QLatin1Char(',')) << '\n';

    const QString folder = QFileInfo(filePath).absolutePath();
    const auto freeBytes = limits.freeBytes ? limits.freeBytes : [](const QString &path) {
        const QStorageInfo disk(path);
        return disk.isValid() ? disk.bytesAvailable() : qint64(-1);
    };
    qint64 sinceLook = kDiskLookBytes;
    int code = SQLITE_ROW;
    QVarLengthArray<int, 64> types;
    while ((code = sqlite3_step(statement.m_statement)) == SQLITE_ROW) {
        // At most twice the values' bytes once quoted, and a separator after each.
        const qint64 lineBytes = 2 * rowBytes(statement.m_statement, types) + columns;
        if (sinceLook + lineBytes >= kDiskLookBytes) {
            // Enough room left for what may be written before the next look.
            const qint64 free = freeBytes(folder);
            if (free >= 0 && free - kDiskLookBytes - lineBytes < limits.keepFreeBytes) {
                file.cancelWriting();
                error = stoppedFor(QStringLiteral("The report was stopped: the disk that holds %1 would have less "
                                                  "than %2 MB free.")
                                       .arg(QDir::toNativeSeparators(folder), megabytes(limits.keepFreeBytes)));
                rows = 0;
                return false;
            }
            sinceLook = 0;
        }
        sinceLook += lineBytes;
        for (int column = 0; column < columns; ++column) {
            if (column > 0)
                out << ',';
            out << csvField(columnValue(statement.m_statement, column, types[column]));
        }
        out << '\n';
        ++rows;
        // Rows that cost SQLite little may still fill the disk.
        if (watch.stopped()) {
            code = SQLITE_INTERRUPT;
            break;
        }
    }
    if (code != SQLITE_DONE) {
        file.cancelWriting();
        error = stepFailure(connection, watch, code, columns);
        rows = 0;
        return false;
    }
    out.flush();
    if (!file.commit()) {
        error = QStringLiteral("Cannot write file:\n%1").arg(filePath);
        qWarning().noquote() << "ReportRunner::exportCsv: Cannot write" << filePath << ":" << file.errorString();
        rows = 0;
        return false;
    }
    qDebug() << "ReportRunner::exportCsv: Wrote" << rows << "rows to" << filePath;
    return true;
}

bool ReportRunner::preview(const QString &sql, const ReportParameters &parameters, int maxRows, QStringList &columns,
                           QList<QStringList> &rows, QString &error, const ReportLimits &limits)
{
    columns.clear();
    rows.clear();
    RunWatch watch(limits);
    ReportConnection connection(databasePath(limits), watch, limits.maxTempBytes);
    Statement statement;
    if (!prepareReport(connection, sql, parameters, statement, error))
        return false;
    columns = columnNames(statement.m_statement);
    int code = SQLITE_ROW;
    qint64 kept = 0;
    QVarLengthArray<int, 64> types;
    while (rows.size() < maxRows && (code = sqlite3_step(statement.m_statement)) == SQLITE_ROW) {
        // Measured before a value is copied out: the rows shown are text, twice their bytes.
        kept += rowBytes(statement.m_statement, types);
        if (kept > kMaxPreviewBytes) {
            error = stoppedFor(QStringLiteral("The report was stopped: the rows to show hold more than %1 MB.")
                                   .arg(megabytes(kMaxPreviewBytes)));
            rows.clear();
            return false;
        }
        QStringList values;
        for (int column = 0; column < columns.size(); ++column)
            values << columnValue(statement.m_statement, column, types[column]).toString();
        rows.append(values);
    }
    if (code != SQLITE_ROW && code != SQLITE_DONE) {
        error = stepFailure(connection, watch, code, int(columns.size()));
        rows.clear();
        return false;
    }
    return true;
}
