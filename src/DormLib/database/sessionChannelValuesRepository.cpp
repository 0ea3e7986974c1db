#include "DormLib/database/sessionChannelValuesRepository.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"

#include <QDebug>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <functional>

namespace {

const char *const kClass = "SessionChannelValuesRepository";

const QString kInsert = QStringLiteral(
    "INSERT INTO session_channel_values (session_channel_id, value, count, time_ms) VALUES (?, ?, ?, ?)");

struct HistogramRow
{
    qint64 sessionChannelId;
    qint16 value;
    qint32 count;
    quint32 timeMs;
};

// One histogram's rows in the order of its counts; a value's time is 0 where times has none.
void appendRows(QVector<HistogramRow> &rows, qint64 sessionChannelId, const ValueCounts &counts,
                const ValueTimes &times)
{
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        rows.append({sessionChannelId, it.key(), it.value(), times.value(it.key(), 0)});
}

// Inserts the rows in order; stops at the first failure and hands its error to report.
bool insertRows(const QVector<HistogramRow> &rows, const std::function<void(const QSqlError &)> &report)
{
    return insertPreparedRows(
        kInsert, rows.size(),
        [&rows](RowBinder &binder, qsizetype index) {
            const HistogramRow &row = rows.at(index);
            binder.bind(0, row.sessionChannelId);
            // Widened so that negative values stay negative.
            binder.bind(1, int(row.value));
            binder.bind(2, row.count);
            binder.bind(3, row.timeMs);
        },
        report);
}

bool isOpen()
{
    return DatabaseManager::instance().database().isOpen();
}

// Binds one histogram row; the value is widened so that negative values stay negative.
void bindRow(QSqlQuery &query, qint64 sessionChannelId, qint16 value, qint32 count, quint32 timeMs)
{
    query.bindValue(0, sessionChannelId);
    query.bindValue(1, int(value));
    query.bindValue(2, count);
    query.bindValue(3, timeMs);
}

// A histogram row's value, count and time, from three columns starting at first.
void readRow(const QSqlQuery &query, int first, qint16 &value, qint32 &count, quint32 &timeMs)
{
    value = qint16(query.value(first).toInt());
    count = query.value(first + 1).toInt();
    timeMs = query.value(first + 2).toUInt();
}

void reportSummariesFailure(const char *what, const QSqlError &error, const QSqlDriver *driver)
{
    qWarning() << (QByteArray("SessionChannelValuesRepository::saveChannelSummaries() - ") + what).constData()
               << error.text();
    DatabaseManager::instance().checkQueryError(QStringLiteral("SessionChannelValuesRepository::saveChannelSummaries"),
                                                error, driver);
}

void reportSummariesFailure(const char *what, const QSqlQuery &query)
{
    reportSummariesFailure(what, query.lastError(), query.driver());
}

// The delete and inserts of saveChannelSummaries; stops at the first failure.
bool replaceHistogram(qint64 sessionChannelId, const ValueCounts &counts, const ValueTimes &times)
{
    const QSqlDatabase db = DatabaseManager::instance().database();
    QSqlQuery remove(db);
    const bool prepared =
        remove.prepare(QStringLiteral("DELETE FROM session_channel_values WHERE session_channel_id = ?"));
    remove.addBindValue(sessionChannelId);
    if (!prepared || !remove.exec()) {
        reportSummariesFailure("Delete failed:", remove);
        return false;
    }
    QVector<HistogramRow> rows;
    rows.reserve(counts.size());
    appendRows(rows, sessionChannelId, counts, times);
    return insertRows(rows, [](const QSqlError &error) {
        reportSummariesFailure("Insert failed:", error, DatabaseManager::instance().database().driver());
    });
}

} // namespace

qint64 SessionChannelValuesRepository::create(const SessionChannelValueRecord &record)
{
    QSqlQuery query(DatabaseManager::instance().database());
    if (!execStatement(query, kClass, "create", kInsert,
                       {record.session_channel_id, int(record.value), record.count, record.time_ms}))
        return -1;
    return query.lastInsertId().toLongLong();
}

QList<SessionChannelValueRecord> SessionChannelValuesRepository::findBySessionChannel(qint64 sessionChannelId)
{
    QList<SessionChannelValueRecord> records;
    QSqlQuery query(DatabaseManager::instance().database());
    if (!execStatement(query, kClass, "findBySessionChannel",
                       QStringLiteral("SELECT id, session_channel_id, value, count, time_ms, created_at FROM "
                                      "session_channel_values WHERE session_channel_id = ? ORDER BY value"),
                       {sessionChannelId}))
        return records;
    while (query.next()) {
        SessionChannelValueRecord record;
        record.id = query.value(0).toLongLong();
        record.session_channel_id = query.value(1).toLongLong();
        readRow(query, 2, record.value, record.count, record.time_ms);
        record.created_at = storedTimestamp(query.value(5));
        records.append(record);
    }
    return records;
}

bool SessionChannelValuesRepository::saveBatch(qint64 sessionChannelId,
                                               const QList<SessionChannelValueRecord> &records)
{
    if (!isOpen()) {
        qWarning() << "SessionChannelValuesRepository::saveBatch() - Database not open";
        return false;
    }
    DatabaseManager &manager = DatabaseManager::instance();
    const bool ownTransaction = !manager.isInTransaction();
    if (ownTransaction && !manager.transaction()) {
        qWarning() << "SessionChannelValuesRepository::saveBatch() - Failed to start transaction";
        return false;
    }
    // No rows depend on a histogram row, so replacing one is harmless.
    QSqlQuery query(manager.database());
    bool stored = query.prepare(QStringLiteral("INSERT OR REPLACE INTO session_channel_values (session_channel_id, "
                                               "value, count, time_ms) VALUES (?, ?, ?, ?)"));
    for (auto it = records.cbegin(); stored && it != records.cend(); ++it) {
        bindRow(query, sessionChannelId, it->value, it->count, it->time_ms);
        stored = query.exec();
    }
    if (!stored) {
        reportQueryFailure(kClass, "saveBatch", query);
        if (ownTransaction)
            manager.rollback();
        return false;
    }
    if (ownTransaction && !manager.commit()) {
        qWarning() << "SessionChannelValuesRepository::saveBatch() - Failed to commit transaction";
        return false;
    }
    return true;
}

bool SessionChannelValuesRepository::saveChannelSummaries(qint64 sessionChannelId, const ValueCounts &counts,
                                                          const ValueTimes &times)
{
    if (!isOpen()) {
        qWarning() << "SessionChannelValuesRepository::saveChannelSummaries() - Database not open";
        return false;
    }
    // The old histogram goes only together with the new one in place, inside a caller's
    // transaction or not.
    return runInSavepoint(
        "save_channel_summaries", [&]() { return replaceHistogram(sessionChannelId, counts, times); },
        [](const QSqlQuery &failed) { reportQueryFailure(kClass, "saveChannelSummaries", failed); });
}

bool SessionChannelValuesRepository::insertChannelSummaries(const QList<ChannelSummaryRows> &histograms)
{
    if (!isOpen()) {
        qWarning() << "SessionChannelValuesRepository::insertChannelSummaries() - Database not open";
        return false;
    }
    QVector<HistogramRow> rows;
    qsizetype total = 0;
    for (const ChannelSummaryRows &histogram : histograms)
        total += histogram.counts.size();
    if (total == 0)
        return true;
    rows.reserve(total);
    for (const ChannelSummaryRows &histogram : histograms)
        appendRows(rows, histogram.sessionChannelId, histogram.counts, histogram.times);
    // One savepoint for all of them: a failure leaves none behind, in a caller's transaction or not.
    return runInSavepoint(
        "insert_channel_summaries",
        [&]() {
            return insertRows(rows, [](const QSqlError &error) {
                reportQueryFailure(kClass, "insertChannelSummaries", error);
            });
        },
        [](const QSqlQuery &failed) { reportQueryFailure(kClass, "insertChannelSummaries", failed); });
}

bool SessionChannelValuesRepository::loadChannelSummaries(qint64 sessionChannelId, ValueCounts &counts,
                                                          ValueTimes &times)
{
    counts.clear();
    times.clear();
    QSqlQuery query(DatabaseManager::instance().database());
    if (!execStatement(query, kClass, "loadChannelSummaries",
                       QStringLiteral("SELECT value, count, time_ms FROM session_channel_values WHERE "
                                      "session_channel_id = ?"),
                       {sessionChannelId}))
        return false;
    while (query.next()) {
        qint16 value;
        qint32 count;
        quint32 timeMs;
        readRow(query, 0, value, count, timeMs);
        counts.insert(value, count);
        times.insert(value, timeMs);
    }
    return !counts.isEmpty();
}

bool SessionChannelValuesRepository::loadAllChannelSummaries(qint64 sessionId, ChannelValueCounts &counts,
                                                             ChannelValueTimes &times)
{
    counts.clear();
    times.clear();
    QSqlQuery query(DatabaseManager::instance().database());
    if (!execStatement(query, kClass, "loadAllChannelSummaries",
                       QStringLiteral("SELECT sc.channel_id, scv.value, scv.count, scv.time_ms FROM "
                                      "session_channel_values scv INNER JOIN session_channels sc ON sc.id = "
                                      "scv.session_channel_id WHERE sc.session_id = ? ORDER BY sc.channel_id, "
                                      "scv.value"),
                       {sessionId}))
        return false;
    while (query.next()) {
        const ChannelID channel = query.value(0).toUInt();
        qint16 value;
        qint32 count;
        quint32 timeMs;
        readRow(query, 1, value, count, timeMs);
        counts[channel].insert(value, count);
        times[channel].insert(value, timeMs);
    }
    return !counts.isEmpty();
}

bool SessionChannelValuesRepository::loadAllChannelSummariesByMachine(qint64 machineId,
                                                                      QHash<qint64, ChannelValueCounts> &counts,
                                                                      QHash<qint64, ChannelValueTimes> &times)
{
    counts.clear();
    times.clear();
    // No index holds a histogram row's count and time, so a join would visit the table once per
    // row through the unique index. Instead: the machine's channel rows (from an index alone),
    // the span of histogram row ids they own (from the unique index alone), then that span of
    // the table read in row order, keeping the rows of the machine's channels.
    const QSqlDatabase db = DatabaseManager::instance().database();
    const QString ofMachine = QStringLiteral("session_id IN (SELECT id FROM sessions WHERE machine_id = ?)");
    QSqlQuery channels(db);
    channels.setForwardOnly(true);
    if (!execStatement(channels, kClass, "loadAllChannelSummariesByMachine",
                       QStringLiteral("SELECT id, session_id, channel_id FROM session_channels WHERE ") + ofMachine,
                       {machineId}))
        return false;
    struct Owner
    {
        qint64 session;
        ChannelID channel;
    };
    QHash<qint64, Owner> owners;
    while (channels.next())
        owners.insert(channels.value(0).toLongLong(), {channels.value(1).toLongLong(), channels.value(2).toUInt()});
    if (owners.isEmpty())
        return true;

    QSqlQuery span(db);
    if (!execStatement(span, kClass, "loadAllChannelSummariesByMachine",
                       QStringLiteral("SELECT MIN(id), MAX(id) FROM session_channel_values WHERE session_channel_id "
                                      "IN (SELECT id FROM session_channels WHERE ")
                           + ofMachine + QLatin1Char(')'),
                       {machineId})
        || !span.next())
        return false;
    if (span.value(0).isNull())
        return true;

    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!execStatement(query, kClass, "loadAllChannelSummariesByMachine",
                       QStringLiteral("SELECT session_channel_id, value, count, time_ms FROM session_channel_values "
                                      "WHERE id BETWEEN ? AND ?"),
                       {span.value(0).toLongLong(), span.value(1).toLongLong()}))
        return false;
    // Rows of one channel come together: look its two histograms up once per run of rows.
    qint64 lastChannelRow = 0;
    ValueCounts *channelCounts = nullptr;
    ValueTimes *channelTimes = nullptr;
    while (query.next()) {
        const qint64 channelRow = query.value(0).toLongLong();
        if (!channelCounts || channelRow != lastChannelRow) {
            const auto owner = owners.constFind(channelRow);
            // Another machine's row inside the span.
            if (owner == owners.cend()) {
                channelCounts = nullptr;
                continue;
            }
            channelCounts = &counts[owner->session][owner->channel];
            channelTimes = &times[owner->session][owner->channel];
            lastChannelRow = channelRow;
        }
        qint16 value;
        qint32 count;
        quint32 timeMs;
        readRow(query, 1, value, count, timeMs);
        channelCounts->insert(value, count);
        channelTimes->insert(value, timeMs);
    }
    return true;
}

bool SessionChannelValuesRepository::removeBySessionChannel(qint64 sessionChannelId)
{
    return execStatement(kClass, "removeBySessionChannel",
                         QStringLiteral("DELETE FROM session_channel_values WHERE session_channel_id = ?"),
                         {sessionChannelId});
}

int SessionChannelValuesRepository::countBySessionChannel(qint64 sessionChannelId)
{
    return countRows(kClass, "countBySessionChannel",
                     QStringLiteral("SELECT COUNT(*) FROM session_channel_values WHERE session_channel_id = ?"),
                     {sessionChannelId});
}
