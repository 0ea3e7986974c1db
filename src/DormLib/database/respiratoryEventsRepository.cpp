#include "DormLib/database/respiratoryEventsRepository.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"

#include <QDebug>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const QString kInsert = QStringLiteral(
    "INSERT INTO respiratory_events (session_id, profile_id, channel_id, event_type, start_time, end_time, "
    "duration, desaturation, severity) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");

const QString kSelect = QStringLiteral(
    "SELECT id, session_id, event_type, start_time, end_time, duration, desaturation, severity FROM "
    "respiratory_events WHERE session_id = ? ");

QByteArray context(const char *operation)
{
    return QByteArray("RespiratoryEventsRepository::") + operation;
}

bool connectionOpen(const char *operation)
{
    if (DatabaseManager::instance().database().isOpen())
        return true;
    qWarning() << (context(operation) + "() - Database not open").constData();
    return false;
}

// failure is the text after "<class>::<operation>() - ", for instance "Query failed:".
void reportFailure(const char *operation, const char *failure, const QSqlError &error, const QSqlDriver *driver)
{
    qWarning() << (context(operation) + "() - " + failure).constData() << error.text();
    DatabaseManager::instance().checkQueryError(QString::fromLatin1(context(operation)), error, driver);
}

void reportFailure(const char *operation, const char *failure, const QSqlQuery &query)
{
    reportFailure(operation, failure, query.lastError(), query.driver());
}

void bindAll(QSqlQuery &query, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
}

// The common steps: the open test, one statement with its values bound by position, execution.
bool run(QSqlQuery &query, const char *operation, const char *failure, const QString &sql, const QVariantList &values)
{
    if (!connectionOpen(operation))
        return false;
    const bool prepared = query.prepare(sql);
    bindAll(query, values);
    if (!prepared || !query.exec()) {
        reportFailure(operation, failure, query);
        return false;
    }
    return true;
}

} // namespace

QVariantList RespiratoryEventsRepository::recordValues(const RespiratoryEventRecord &record)
{
    return {record.session_id,
            record.profile_id,
            record.channel_id,
            record.event_type,
            record.start_time,
            record.end_time,
            record.duration,
            record.desaturation > 0 ? QVariant(record.desaturation) : QVariant(QMetaType::fromType<double>()),
            record.severity > 0 ? QVariant(record.severity) : QVariant(QMetaType::fromType<int>())};
}

RespiratoryEventRecord RespiratoryEventsRepository::recordFromQuery(const QSqlQuery &query)
{
    RespiratoryEventRecord record;
    record.id = query.value(QStringLiteral("id")).toLongLong();
    record.session_id = query.value(QStringLiteral("session_id")).toLongLong();
    record.event_type = query.value(QStringLiteral("event_type")).toInt();
    record.start_time = query.value(QStringLiteral("start_time")).toLongLong();
    record.end_time = query.value(QStringLiteral("end_time")).toLongLong();
    record.duration = query.value(QStringLiteral("duration")).toInt();
    record.desaturation = query.value(QStringLiteral("desaturation")).toDouble();
    record.severity = query.value(QStringLiteral("severity")).toInt();
    return record;
}

QList<RespiratoryEventRecord> RespiratoryEventsRepository::findRecords(const char *operation, const QString &sql,
                                                                       const QVariantList &values)
{
    QList<RespiratoryEventRecord> records;
    QSqlQuery query(DatabaseManager::instance().database());
    if (!run(query, operation, "Query failed:", sql, values))
        return records;
    while (query.next())
        records.append(recordFromQuery(query));
    return records;
}

qint64 RespiratoryEventsRepository::create(const RespiratoryEventRecord &record)
{
    QSqlQuery query(DatabaseManager::instance().database());
    if (!run(query, "create", "Failed to insert:", kInsert, recordValues(record)))
        return -1;
    return query.lastInsertId().toLongLong();
}

bool RespiratoryEventsRepository::createBatch(const QList<RespiratoryEventRecord> &records)
{
    if (records.isEmpty())
        return true;
    if (!connectionOpen("createBatch"))
        return false;
    const auto report = [](const QSqlQuery &failed) {
        reportFailure("createBatch", "Failed to insert event:", failed);
    };
    return runInSavepoint(
        "create_respiratory_events",
        [&records]() {
            return insertPreparedRows(
                kInsert, records.size(),
                [&records](RowBinder &binder, qsizetype row) {
                    const RespiratoryEventRecord &record = records.at(row);
                    binder.bind(0, record.session_id);
                    binder.bind(1, record.profile_id);
                    binder.bind(2, record.channel_id);
                    binder.bind(3, record.event_type);
                    binder.bind(4, record.start_time);
                    binder.bind(5, record.end_time);
                    binder.bind(6, record.duration);
                    // As recordValues gives them: NULL unless above 0.
                    if (record.desaturation > 0)
                        binder.bind(7, record.desaturation);
                    else
                        binder.bindNull(7);
                    if (record.severity > 0)
                        binder.bind(8, record.severity);
                    else
                        binder.bindNull(8);
                },
                [](const QSqlError &error) {
                    reportFailure("createBatch", "Failed to insert event:", error,
                                  DatabaseManager::instance().database().driver());
                });
        },
        report);
}

QList<RespiratoryEventRecord> RespiratoryEventsRepository::findBySession(qint64 sessionId)
{
    return findRecords("findBySession", kSelect + QStringLiteral("ORDER BY start_time"), {sessionId});
}

QList<RespiratoryEventRecord> RespiratoryEventsRepository::findByType(qint64 sessionId, int eventType)
{
    return findRecords("findByType", kSelect + QStringLiteral("AND event_type = ? ORDER BY start_time"),
                       {sessionId, eventType});
}

QList<RespiratoryEventRecord> RespiratoryEventsRepository::findInTimeRange(qint64 sessionId, qint64 rangeStart,
                                                                           qint64 rangeEnd)
{
    // Overlap: starts no later than the range ends and ends no earlier than it starts.
    return findRecords("findInTimeRange",
                       kSelect + QStringLiteral("AND start_time <= ? AND end_time >= ? ORDER BY start_time"),
                       {sessionId, rangeEnd, rangeStart});
}

bool RespiratoryEventsRepository::deleteBySession(qint64 sessionId)
{
    QSqlQuery query(DatabaseManager::instance().database());
    return run(query, "deleteBySession", "Failed:", QStringLiteral("DELETE FROM respiratory_events WHERE session_id = ?"),
               {sessionId});
}

QMap<int, int> RespiratoryEventsRepository::countByType(qint64 sessionId)
{
    QMap<int, int> counts;
    QSqlQuery query(DatabaseManager::instance().database());
    if (!run(query, "countByType", "Query failed:",
             QStringLiteral("SELECT event_type, COUNT(*) as count FROM respiratory_events WHERE session_id = ? GROUP BY "
                            "event_type"),
             {sessionId}))
        return counts;
    while (query.next())
        counts.insert(query.value(0).toInt(), query.value(1).toInt());
    return counts;
}

QList<qint64> RespiratoryEventsRepository::findSessionsWithExcessRows(qint64 profileId)
{
    QList<qint64> sessions;
    QSqlQuery query(DatabaseManager::instance().database());
    if (!run(query, "findSessionsWithExcessRows", "Failed:",
             QStringLiteral("SELECT DISTINCT r.session_id FROM   (SELECT session_id, channel_id, COUNT(*) AS n FROM "
                            "respiratory_events    WHERE profile_id = ? GROUP BY session_id, channel_id) r LEFT JOIN   "
                            "(SELECT session_id, channel_id, SUM(count) AS n FROM event_lists    WHERE profile_id = ? "
                            "AND event_type = 1 GROUP BY session_id, channel_id) e ON r.session_id = e.session_id AND "
                            "r.channel_id = e.channel_id WHERE r.n > COALESCE(e.n, 0)"),
             {profileId, profileId}))
        return sessions;
    while (query.next())
        sessions.append(query.value(0).toLongLong());
    return sessions;
}
