#include "DormLib/database/sessionChannelsRepository.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const char *const kClass = "SessionChannelsRepository";

const QString kColumns = QStringLiteral(
    "SELECT id, session_id, profile_id, channel_id, count, sum, avg, wavg, min, max, median, p90, p95, phys_min, "
    "phys_max, cph, sph, first_time, last_time, gain, created_at FROM session_channels");
const QString kSelect = kColumns + QStringLiteral(" WHERE session_id = ?");

// Rows of session_channels have histogram rows hanging off their id (ON DELETE CASCADE), so a
// channel stored again is updated in place, never deleted and re-inserted. RETURNING hands back
// the row id in both cases; lastInsertId would be stale after an update.
const QString kUpsert = QStringLiteral(
    "INSERT INTO session_channels (session_id, profile_id, channel_id, count, sum, avg, wavg, min, max, median, p90, "
    "p95,  phys_min, phys_max, cph, sph, first_time, last_time, gain) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?) ON CONFLICT(session_id, channel_id) DO UPDATE SET profile_id = excluded.profile_id, "
    "count = excluded.count, sum = excluded.sum, avg = excluded.avg, wavg = excluded.wavg, min = excluded.min, "
    "max = excluded.max, median = excluded.median, p90 = excluded.p90, p95 = excluded.p95, "
    "phys_min = excluded.phys_min, phys_max = excluded.phys_max, cph = excluded.cph, sph = excluded.sph, "
    "first_time = excluded.first_time, last_time = excluded.last_time, gain = excluded.gain RETURNING id");

// The sixteen statistics from count to gain, in column order.
QVariantList statistics(const SessionChannelRecord &r)
{
    return {r.count, r.sum,      r.avg,      r.wavg, r.min, r.max,        r.median,    r.p90,
            r.p95,   r.phys_min, r.phys_max, r.cph,  r.sph, r.first_time, r.last_time, r.gain};
}

SessionChannelRecord recordFromQuery(const QSqlQuery &query)
{
    SessionChannelRecord r;
    r.id = query.value(0).toLongLong();
    r.session_id = query.value(1).toLongLong();
    r.profile_id = query.value(2).toLongLong();
    r.channel_id = query.value(3).toUInt();
    r.count = query.value(4).toInt();
    double *const doubles[] = {&r.sum, &r.avg,      &r.wavg,     &r.min, &r.max, &r.median,
                               &r.p90, &r.p95,      &r.phys_min, &r.phys_max, &r.cph, &r.sph};
    int column = 5;
    for (double *field : doubles)
        *field = query.value(column++).toDouble();
    r.first_time = query.value(17).toLongLong();
    r.last_time = query.value(18).toLongLong();
    r.gain = query.value(19).toDouble();
    r.created_at = storedTimestamp(query.value(20));
    return r;
}

} // namespace

qint64 SessionChannelsRepository::create(const SessionChannelRecord &record)
{
    QSqlQuery query(DatabaseManager::instance().database());
    if (!execStatement(query, kClass, "create",
                       QStringLiteral("INSERT INTO session_channels (session_id, profile_id, channel_id, count, sum, "
                                      "avg, wavg, min, max, median, p90, p95,  phys_min, phys_max, cph, sph, "
                                      "first_time, last_time, gain) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                      "?, ?, ?, ?, ?)"),
                       QVariantList{record.session_id, record.profile_id, record.channel_id} + statistics(record)))
        return -1;
    return query.lastInsertId().toLongLong();
}

bool SessionChannelsRepository::update(const SessionChannelRecord &record)
{
    return execStatement(kClass, "update",
                         QStringLiteral("UPDATE session_channels SET count = ?, sum = ?, avg = ?, wavg = ?, min = ?, "
                                        "max = ?, median = ?, p90 = ?, p95 = ?, phys_min = ?, phys_max = ?, cph = ?, "
                                        "sph = ?, first_time = ?, last_time = ?, gain = ? WHERE id = ?"),
                         statistics(record) << record.id);
}

QList<SessionChannelRecord> SessionChannelsRepository::findBySession(qint64 sessionId)
{
    QList<SessionChannelRecord> records;
    QSqlQuery query(DatabaseManager::instance().database());
    if (!execStatement(query, kClass, "findBySession", kSelect, {sessionId}))
        return records;
    while (query.next())
        records.append(recordFromQuery(query));
    return records;
}

QList<SessionChannelRecord> SessionChannelsRepository::findByMachine(qint64 machineId)
{
    QList<SessionChannelRecord> records;
    QSqlQuery query(DatabaseManager::instance().database());
    query.setForwardOnly(true);
    if (!execStatement(query, kClass, "findByMachine",
                       kColumns + QStringLiteral(" WHERE session_id IN (SELECT id FROM sessions WHERE machine_id = ?) "
                                                 "ORDER BY session_id, channel_id"),
                       {machineId}))
        return records;
    while (query.next())
        records.append(recordFromQuery(query));
    return records;
}

SessionChannelRecord SessionChannelsRepository::findByChannel(qint64 sessionId, ChannelID channelId)
{
    QSqlQuery query(DatabaseManager::instance().database());
    if (!execStatement(query, kClass, "findByChannel", kSelect + QStringLiteral(" AND channel_id = ?"),
                       {sessionId, channelId})
        || !query.next())
        return SessionChannelRecord();
    return recordFromQuery(query);
}

bool SessionChannelsRepository::saveBatch(qint64 sessionId, qint64 profileId,
                                          const QList<SessionChannelRecord> &records)
{
    return storeBatch("saveBatch", sessionId, profileId, records, nullptr);
}

bool SessionChannelsRepository::saveBatchWithIds(qint64 sessionId, qint64 profileId,
                                                 const QList<SessionChannelRecord> &records,
                                                 QHash<ChannelID, qint64> &rowIds)
{
    // The caller keys histograms by this map: it holds exactly the rows this call wrote.
    rowIds.clear();
    return storeBatch("saveBatchWithIds", sessionId, profileId, records, &rowIds);
}

bool SessionChannelsRepository::storeBatch(const char *operation, qint64 sessionId, qint64 profileId,
                                           const QList<SessionChannelRecord> &records,
                                           QHash<ChannelID, qint64> *rowIds)
{
    const QByteArray context = QByteArray(kClass) + "::" + operation;
    const QSqlDatabase db = DatabaseManager::instance().database();
    if (!db.isOpen()) {
        qWarning() << (context + "() - Database not open").constData();
        return false;
    }
    QSqlQuery query(db);
    if (!query.prepare(kUpsert)) {
        qWarning() << (context + "() - Failed to prepare statement:").constData() << query.lastError().text();
        return false;
    }
    for (const SessionChannelRecord &record : records) {
        const QVariantList values = QVariantList{sessionId, profileId, record.channel_id} + statistics(record);
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        if (!query.exec() || !query.next()) {
            qWarning() << (context + "() failed:").constData() << query.lastError().text();
            if (!rowIds)
                qWarning() << "Channel ID:" << record.channel_id;
            DatabaseManager::instance().checkQueryError(QString::fromLatin1(context), query);
            return false;
        }
        if (rowIds)
            rowIds->insert(record.channel_id, query.value(0).toLongLong());
    }
    return true;
}

bool SessionChannelsRepository::remove(qint64 id)
{
    return execStatement(kClass, "remove", QStringLiteral("DELETE FROM session_channels WHERE id = ?"), {id});
}

bool SessionChannelsRepository::removeBySession(qint64 sessionId)
{
    return execStatement(kClass, "removeBySession",
                         QStringLiteral("DELETE FROM session_channels WHERE session_id = ?"), {sessionId});
}

int SessionChannelsRepository::countBySession(qint64 sessionId)
{
    return countRows(kClass, "countBySession",
                     QStringLiteral("SELECT COUNT(*) FROM session_channels WHERE session_id = ?"), {sessionId});
}
