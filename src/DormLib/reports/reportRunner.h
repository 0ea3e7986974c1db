#pragma once

#include <QDate>
#include <QList>
#include <QStringList>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>

class QVariant;

// What a report's query macros stand for.
struct ReportParameters
{
    qint64 profileId = 0;
    QDate startDate;
    QDate endDate;
};

// Where a report runs, how long it may run and what stops it early.
struct ReportLimits
{
    // The database file; empty: the file of the shared connection.
    QString databasePath;
    // From the start of the run; 0 or less: no limit.
    qint64 timeLimitMs = 60000;
    // Set from another thread (the dialog's Cancel) to stop the run.
    const std::atomic<bool> *cancel = nullptr;
    // Room a CSV export leaves free on the disk it writes to; it stops before taking more.
    qint64 keepFreeBytes = qint64(256) * 1024 * 1024;
    // The free bytes of the disk that holds a folder, -1 when unknown; empty: the disk's own count.
    // A test gives a disk of its own, which no other program fills or frees meanwhile.
    std::function<qint64(const QString &folder)> freeBytes;
    // What the run's sorts and groupings may write to temporary files, all together.
    qint64 maxTempBytes = qint64(256) * 1024 * 1024;
};

// Runs a report of the report tree to a CSV file. The report's SQL comes from the user or from a
// report file, so it runs only when SQLite judges it a single statement that reads the database,
// and the macros "#PROFILE_ID", "#START_DATE" and "#END_DATE" reach it as bound parameters, not
// as text pasted into the SQL.
//
// Each run opens a read-only connection of its own (so it may run on a worker thread), on which
// only an allow list of SQL functions may be used, and the run stops at the time limit or when
// cancelled. A row of the result holds at most 64 MiB (its columns share that: SQLite builds the
// whole row before anything can stop it), a preview's rows 16 MiB together, its temporary files
// (sorts, groupings) the limits' room, and a CSV export stops before the disk it writes to runs out
// of room.
class ReportRunner
{
public:
    // The SQL with every macro replaced by its value as text: the profile id in decimal, the
    // dates as quoted ISO dates. For showing a query; running binds the values instead.
    static QString substituteMacros(const QString &sql, const ReportParameters &parameters);

    // Runs sql and writes its result to filePath: the column names, then a line per row.
    // False with error set when the statement is refused or fails (error begins with
    // "Query failed:"), or the file cannot be written ("Cannot write file:"); an existing file of
    // that name is then left as it was. rows gets the number of data rows written.
    static bool exportCsv(const QString &sql, const ReportParameters &parameters, const QString &filePath, int &rows,
                          QString &error, const ReportLimits &limits = ReportLimits());

    // Runs sql as exportCsv does and takes the column names and, as text, at most maxRows rows.
    static bool preview(const QString &sql, const ReportParameters &parameters, int maxRows, QStringList &columns,
                        QList<QStringList> &rows, QString &error, const ReportLimits &limits = ReportLimits());

    // One CSV field: empty for NULL; quoted, with inner quotes doubled, when it holds a comma, a
    // double quote or a line feed.
    static QString csvField(const QVariant &value);
};
