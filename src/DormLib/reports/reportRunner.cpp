#include "DormLib/reports/reportRunner.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"

#include <QDebug>
#include <QLocale>
#include <QSaveFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>
#include <QTextStream>
#include <QVariant>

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

// Lets a statement being prepared only read: anything that writes, changes the schema, attaches
// files, runs pragmas or transaction control makes the prepare fail.
int readOnlyAuthorizer(void *, int action, const char *, const char *, const char *, const char *)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

QVariant columnValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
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

// Prepares sql on the shared connection as a report may run: one statement that only reads,
// with the macros bound. False with error ("Query failed:\n" and the reason) otherwise.
bool prepareReport(const QString &sql, const ReportParameters &parameters, Statement &statement, QString &error)
{
    sqlite3 *handle = sqliteHandle(DatabaseManager::instance().database());
    if (!handle) {
        error = QStringLiteral("Query failed:\nThe database is not open.");
        return false;
    }
    QString bound = sql;
    for (const auto &macro : kMacros)
        bound.replace(QLatin1String(macro.macro), QLatin1String(macro.parameter));
    const QByteArray text = bound.toUtf8();

    const char *tail = nullptr;
    sqlite3_set_authorizer(handle, readOnlyAuthorizer, nullptr);
    const int prepared = sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &statement.m_statement, &tail);
    const bool single = prepared == SQLITE_OK && onlyCommentsLeft(handle, tail);
    sqlite3_set_authorizer(handle, nullptr, nullptr);
    if (prepared != SQLITE_OK || !statement.m_statement) {
        const QString reason = prepared == SQLITE_AUTH
            ? QStringLiteral("Only statements that read the database can run as a report.")
            : (prepared == SQLITE_OK ? QStringLiteral("The report holds no statement.")
                                     : QString::fromUtf8(sqlite3_errmsg(handle)));
        error = QStringLiteral("Query failed:\n%1").arg(reason);
        qWarning().noquote() << "ReportRunner: Refused or failed statement:" << reason;
        return false;
    }
    if (!single || !sqlite3_stmt_readonly(statement.m_statement) || sqlite3_column_count(statement.m_statement) == 0) {
        error = QStringLiteral("Query failed:\n%1")
                    .arg(single ? QStringLiteral("Only statements that read the database can run as a report.")
                                : QStringLiteral("A report runs one statement only."));
        qWarning().noquote() << "ReportRunner: Refused statement:" << error.mid(14);
        return false;
    }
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

// The common ending of a statement that failed while its rows were read.
QString stepFailure(int code)
{
    sqlite3 *handle = sqliteHandle(DatabaseManager::instance().database());
    const QString reason = QString::fromUtf8(sqlite3_errmsg(handle));
    qWarning().noquote() << "ReportRunner: Statement failed:" << reason;
    DatabaseManager::instance().checkQueryError(
        QStringLiteral("ReportRunner"),
        QSqlError(QStringLiteral("Unable to fetch row"), reason, QSqlError::StatementError, QString::number(code)),
        DatabaseManager::instance().database().driver());
    return QStringLiteral("Query failed:\n%1").arg(reason);
}

QStringList columnNames(sqlite3_stmt *statement)
{
    QStringList names;
    for (int column = 0; column < sqlite3_column_count(statement); ++column)
        names << QString::fromUtf8(sqlite3_column_name(statement, column));
    return names;
}

} // namespace

bool ReportRunner::exportCsv(const QString &sql, const ReportParameters &parameters, const QString &filePath,
                             int &rows, QString &error)
{
    rows = 0;
    Statement statement;
    if (!prepareReport(sql, parameters, statement, error))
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

    int code = SQLITE_ROW;
    QStringList fields;
    while ((code = sqlite3_step(statement.m_statement)) == SQLITE_ROW) {
        fields.clear();
        for (int column = 0; column < columns; ++column)
            fields << csvField(columnValue(statement.m_statement, column));
        out << fields.join(QLatin1Char(',')) << '\n';
        ++rows;
    }
    if (code != SQLITE_DONE) {
        file.cancelWriting();
        error = stepFailure(code);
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
                           QList<QStringList> &rows, QString &error)
{
    columns.clear();
    rows.clear();
    Statement statement;
    if (!prepareReport(sql, parameters, statement, error))
        return false;
    columns = columnNames(statement.m_statement);
    int code = SQLITE_ROW;
    while (rows.size() < maxRows && (code = sqlite3_step(statement.m_statement)) == SQLITE_ROW) {
        QStringList values;
        for (int column = 0; column < columns.size(); ++column)
            values << columnValue(statement.m_statement, column).toString();
        rows.append(values);
    }
    if (code != SQLITE_ROW && code != SQLITE_DONE) {
        error = stepFailure(code);
        rows.clear();
        return false;
    }
    return true;
}
