#include "DormLib/database/sessionRepository.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const char *const kClass = "SessionRepository";

const int kSqliteConstraint = 19;

const QString kSelect = QStringLiteral(
    "SELECT id, session_id, machine_id, start_time, end_time, duration, enabled, summary_only, no_settings, "
    "events_loaded, created_at, updated_at FROM sessions");

// The nine columns create and update write, in table order.
QVariantList rowValues(const SessionRecord &record)
{
    return {record.session_id, record.machine_id, record.start_time,   record.end_time,     record.duration,
            record.enabled,    record.summary_only, record.no_settings, record.events_loaded};
}

// A second row for the same machine and session number: expected on every re-import.
bool isSessionConflict(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    // The driver may hand over SQLite's extended code; its low byte is the primary one.
    return ok && (code & 0xff) == kSqliteConstraint && error.text().contains(QLatin1String("UNIQUE constraint failed"));
}

enum class TransactionStep { Begin, Commit, Rollback };

bool transactionStep(TransactionStep step, const char *operation)
{
    QSqlDatabase db = DatabaseManager::instance().database();
    if (!db.isOpen()) {
        qWarning() << notOpenWarning(kClass, operation).constData();
        return false;
    }
    const QByteArray failed = QByteArray(kClass) + "::" + operation + "() failed:";
    // Ending the manager's transaction from here would leave its flag set and its owner's
    // later commit or rollback acting on nothing.
    if (step != TransactionStep::Begin && DatabaseManager::instance().isInTransaction()) {
        qWarning() << failed.constData() << QStringLiteral("the open transaction belongs to DatabaseManager");
        return false;
    }
    bool ok = false;
    switch (step) {
    case TransactionStep::Begin:
        ok = db.transaction();
        break;
    case TransactionStep::Commit:
        ok = db.commit();
        break;
    case TransactionStep::Rollback:
        ok = db.rollback();
        break;
    }
    if (!ok)
        qWarning() << failed.constData() << db.lastError().text();
    return ok;
}

} // namespace

SessionRepository::SessionRepository() = default;

SessionRepository::~SessionRepository() = default;

SessionRecord SessionRepository::recordFromQuery(const QSqlQuery &query)
{
    SessionRecord record;
    record.id = query.value(0).toLongLong();
    record.session_id = query.value(1).toLongLong();
    record.machine_id = query.value(2).toLongLong();
    record.start_time = query.value(3).toLongLong();
    record.end_time = query.value(4).toLongLong();
    record.duration = query.value(5).toLongLong();
    record.enabled = query.value(6).toInt();
    record.summary_only = query.value(7).toInt();
    record.no_settings = query.value(8).toInt();
    record.events_loaded = query.value(9).toInt();
    record.created_at = storedTimestamp(query.value(10));
    record.updated_at = storedTimestamp(query.value(11));
    return record;
}

SessionRecord SessionRepository::findOne(const char *operation, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(DatabaseManager::instance().database());
    if (!execStatement(query, kClass, operation, sql, values) || !query.next())
        return SessionRecord();
    return recordFromQuery(query);
}

QList<SessionRecord> SessionRepository::findList(const char *operation, const QString &sql,
                                                 const QVariantList &values)
{
    QList<SessionRecord> records;
    QSqlQuery query(DatabaseManager::instance().database());
    if (!execStatement(query, kClass, operation, sql, values))
        return records;
    while (query.next())
        records.append(recordFromQuery(query));
    return records;
}

qint64 SessionRepository::create(const SessionRecord &record)
{
    QSqlDatabase db = DatabaseManager::instance().database();
    if (!db.isOpen()) {
        qWarning() << notOpenWarning(kClass, "create").constData();
        return -1;
    }
    QSqlQuery query(db);
    const bool prepared = query.prepare(QStringLiteral(
        "INSERT INTO sessions (session_id, machine_id, start_time, end_time, duration,  enabled, summary_only, "
        "no_settings, events_loaded) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const QVariant &value : rowValues(record))
        query.addBindValue(value);
    if (!prepared || !query.exec()) {
        if (!isSessionConflict(query.lastError()))
            reportQueryFailure(kClass, "create", query);
        return -1;
    }
    if (record.summary_only != 0 && record.machine_id != 0)
        qDebug() << "SessionRepository::create() summary only session" << record.session_id;
    return query.lastInsertId().toLongLong();
}

bool SessionRepository::update(const SessionRecord &record)
{
    QVariantList values = rowValues(record);
    values << record.id;
    return execStatement(kClass, "update",
               QStringLiteral("UPDATE sessions SET session_id = ?, machine_id = ?, start_time = ?, end_time = ?, "
                              "duration = ?, enabled = ?, summary_only = ?, no_settings = ?, events_loaded = ?, "
                              "updated_at = CURRENT_TIMESTAMP WHERE id = ?"),
               values);
}

bool SessionRepository::updateEnabled(qint64 id, bool enabled)
{
    // No open test here: a closed connection fails at prepare and takes the failure path.
    QSqlQuery query(DatabaseManager::instance().database());
    const bool prepared =
        query.prepare(QStringLiteral("UPDATE sessions SET enabled = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?"));
    query.addBindValue(enabled ? 1 : 0);
    query.addBindValue(id);
    if (!prepared || !query.exec()) {
        reportQueryFailure(kClass, "updateEnabled", query);
        return false;
    }
    return true;
}

SessionRecord SessionRepository::findById(qint64 id)
{
    return findOne("findById", kSelect + QStringLiteral(" WHERE id = ?"), {id});
}

SessionRecord SessionRepository::findByMachineAndSessionId(qint64 machineId, qint64 sessionId)
{
    return findOne("findByMachineAndSessionId", kSelect + QStringLiteral(" WHERE machine_id = ? AND session_id = ?"),
                   {machineId, sessionId});
}

QList<SessionRecord> SessionRepository::findByMachine(qint64 machineId)
{
    return findList("findByMachine", kSelect + QStringLiteral(" WHERE machine_id = ? ORDER BY start_time"), {machineId});
}

QList<SessionRecord> SessionRepository::findEnabledByMachine(qint64 machineId)
{
    return findList("findEnabledByMachine",
                    kSelect + QStringLiteral(" WHERE machine_id = ? AND enabled = 1 ORDER BY start_time"), {machineId});
}

QList<SessionRecord> SessionRepository::findByTimeRange(qint64 machineId, qint64 start, qint64 end)
{
    return findList("findByTimeRange",
                    kSelect
                        + QStringLiteral(" WHERE machine_id = ? AND start_time >= ? AND end_time <= ? ORDER BY start_time"),
                    {machineId, start, end});
}

bool SessionRepository::remove(qint64 id)
{
    return execStatement(kClass, "remove", QStringLiteral("DELETE FROM sessions WHERE id = ?"), {id});
}

bool SessionRepository::renumber(qint64 id, qint64 sessionId)
{
    return execStatement(kClass, "renumber", QStringLiteral("UPDATE sessions SET session_id = ? WHERE id = ?"),
                         {sessionId, id});
}

bool SessionRepository::move(qint64 id, qint64 sessionId, qint64 shiftMs)
{
    if (!execStatement(kClass, "move",
                       QStringLiteral("UPDATE sessions SET session_id = ?, start_time = start_time + ?, "
                                      "end_time = end_time + ? WHERE id = ?"),
                       {sessionId, shiftMs, shiftMs, id}))
        return false;
    // A channel's edge of 0 stands for none and stays so; event times are kept after their list's
    // first time, so the list's edges are all that move.
    const QList<QPair<const char *, const char *>> times = {
        {"session_channels", "first_time"}, {"session_channels", "last_time"},
        {"respiratory_events", "start_time"}, {"respiratory_events", "end_time"},
        {"session_slices", "start_time"}, {"session_slices", "end_time"},
        {"event_lists", "first_time"}, {"event_lists", "last_time"}};
    for (const auto &[table, column] : times) {
        const QString sql = QStringLiteral("UPDATE %1 SET %2 = %2 + ? WHERE session_id = ? AND %2 != 0")
                                .arg(QLatin1String(table), QLatin1String(column));
        if (!execStatement(kClass, "move", sql, {shiftMs, id}))
            return false;
    }
    return true;
}

bool SessionRepository::removeByMachine(qint64 machineId)
{
    return execStatement(kClass, "removeByMachine", QStringLiteral("DELETE FROM sessions WHERE machine_id = ?"), {machineId});
}

int SessionRepository::countByMachine(qint64 machineId)
{
    return countRows(kClass, "countByMachine", QStringLiteral("SELECT COUNT(*) FROM sessions WHERE machine_id = ?"),
                     {machineId});
}

bool SessionRepository::exists(qint64 machineId, qint64 sessionId)
{
    return countRows(kClass, "exists", QStringLiteral("SELECT COUNT(*) FROM sessions WHERE machine_id = ? AND session_id = ?"),
                     {machineId, sessionId})
           > 0;
}

QHash<qint64, qint64> SessionRepository::findSessionsEndingAfterWaveform(qint64 profileId, const QString &loaderName,
                                                                         qint64 thresholdMs, bool *ok)
{
    QHash<qint64, qint64> ends;
    if (ok)
        *ok = false;
    QSqlQuery query(DatabaseManager::instance().database());
    if (!execStatement(
            query, kClass, "findSessionsEndingAfterWaveform",
            QStringLiteral("SELECT s.id, MAX(el.last_time) AS waveform_end FROM sessions s JOIN machines m ON m.id = "
                           "s.machine_id JOIN event_lists el ON el.session_id = s.id AND el.event_type = 0 WHERE "
                           "m.profile_id = ? AND m.loader_name = ? GROUP BY s.id, s.end_time HAVING s.end_time - "
                           "MAX(el.last_time) > ?"),
            {profileId, loaderName, thresholdMs}))
        return ends;
    while (query.next())
        ends.insert(query.value(0).toLongLong(), query.value(1).toLongLong());
    if (ok)
        *ok = true;
    return ends;
}

bool SessionRepository::beginTransaction()
{
    return transactionStep(TransactionStep::Begin, "beginTransaction");
}

bool SessionRepository::commitTransaction()
{
    return transactionStep(TransactionStep::Commit, "commitTransaction");
}

bool SessionRepository::rollbackTransaction()
{
    return transactionStep(TransactionStep::Rollback, "rollbackTransaction");
}
