#include "DormLib/database/sessionSlicesRepository.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

const char *const kClass = "SessionSlicesRepository";

const QString kInsert =
    QStringLiteral("INSERT INTO session_slices (session_id, start_time, end_time, status) VALUES (?, ?, ?, ?)");

QVariantList insertValues(const SessionSliceRecord &slice)
{
    return {slice.session_id, slice.start_time, slice.end_time, slice.status};
}

// The rows matching condition (with one placeholder bound to key), in the order it gives.
QList<SessionSliceRecord> findList(const char *operation, const QString &condition, qint64 key)
{
    QList<SessionSliceRecord> slices;
    QSqlQuery query(DatabaseManager::instance().database());
    query.setForwardOnly(true);
    if (!execStatement(query, kClass, operation,
                       QStringLiteral("SELECT id, session_id, start_time, end_time, status FROM session_slices WHERE ")
                           + condition,
                       {key}))
        return slices;
    while (query.next()) {
        SessionSliceRecord slice;
        slice.id = query.value(0).toLongLong();
        slice.session_id = query.value(1).toLongLong();
        slice.start_time = query.value(2).toLongLong();
        slice.end_time = query.value(3).toLongLong();
        slice.status = query.value(4).toInt();
        slices.append(slice);
    }
    return slices;
}

} // namespace

SessionSlicesRepository::SessionSlicesRepository() = default;

SessionSlicesRepository::~SessionSlicesRepository() = default;

qint64 SessionSlicesRepository::create(const SessionSliceRecord &record)
{
    QSqlQuery query(DatabaseManager::instance().database());
    if (!execStatement(query, kClass, "create", kInsert, insertValues(record)))
        return -1;
    return query.lastInsertId().toLongLong();
}

bool SessionSlicesRepository::update(const SessionSliceRecord &record)
{
    return execStatement(kClass, "update",
                         QStringLiteral("UPDATE session_slices SET start_time = ?, end_time = ?, status = ? WHERE id = ?"),
                         {record.start_time, record.end_time, record.status, record.id});
}

QList<SessionSliceRecord> SessionSlicesRepository::findBySession(qint64 sessionId)
{
    return findList("findBySession", QStringLiteral("session_id = ? ORDER BY start_time"), sessionId);
}

QList<SessionSliceRecord> SessionSlicesRepository::findByMachine(qint64 machineId)
{
    return findList("findByMachine",
                    QStringLiteral("session_id IN (SELECT id FROM sessions WHERE machine_id = ?) "
                                   "ORDER BY session_id, start_time"),
                    machineId);
}

bool SessionSlicesRepository::saveBatch(const QList<SessionSliceRecord> &slices)
{
    QList<QVariantList> rows;
    rows.reserve(slices.size());
    for (const SessionSliceRecord &slice : slices)
        rows.append(insertValues(slice));
    return execBatch(kClass, "saveBatch", kInsert, rows);
}

bool SessionSlicesRepository::remove(qint64 id)
{
    return execStatement(kClass, "remove", QStringLiteral("DELETE FROM session_slices WHERE id = ?"), {id});
}

bool SessionSlicesRepository::removeBySession(qint64 sessionId)
{
    return execStatement(kClass, "removeBySession", QStringLiteral("DELETE FROM session_slices WHERE session_id = ?"),
                         {sessionId});
}

int SessionSlicesRepository::countBySession(qint64 sessionId)
{
    return countRows(kClass, "countBySession", QStringLiteral("SELECT COUNT(*) FROM session_slices WHERE session_id = ?"),
                     {sessionId});
}
