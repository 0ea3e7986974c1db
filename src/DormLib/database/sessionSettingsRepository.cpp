#include "DormLib/database/sessionSettingsRepository.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"

#include <QDebug>
#include <QSqlQuery>
#include <QVariant>

namespace {

const char *const kClass = "SessionSettingsRepository";

const QString kSelect =
    QStringLiteral("SELECT id, session_id, channel_id, value, data_type, json_value, created_at FROM session_settings");

// A null text goes in as SQL NULL; an empty one stays an empty text.
QVariant jsonValue(const QString &text)
{
    return text.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

} // namespace

SessionSettingsRepository::SessionSettingsRepository() = default;

SessionSettingsRepository::~SessionSettingsRepository() = default;

SessionSettingRecord SessionSettingsRepository::recordFromQuery(const QSqlQuery &query)
{
    SessionSettingRecord record;
    record.id = query.value(0).toLongLong();
    record.session_id = query.value(1).toLongLong();
    record.channel_id = query.value(2).toUInt();
    record.value = query.value(3).toDouble();
    record.data_type = query.value(4).toString();
    record.json_value = query.value(5).toString();
    record.created_at = storedTimestamp(query.value(6));
    return record;
}

qint64 SessionSettingsRepository::create(const SessionSettingRecord &record)
{
    QSqlQuery query(DatabaseManager::instance().database());
    if (!execStatement(query, kClass, "create",
                      QStringLiteral("INSERT INTO session_settings (session_id, profile_id, channel_id, value, "
                                     "data_type, json_value) VALUES (?, ?, ?, ?, ?, ?)"),
                      {record.session_id, record.profile_id, record.channel_id, record.value, record.data_type,
                       jsonValue(record.json_value)}))
        return -1;
    return query.lastInsertId().toLongLong();
}

bool SessionSettingsRepository::update(const SessionSettingRecord &record)
{
    return execStatement(kClass, "update",
                        QStringLiteral("UPDATE session_settings SET value = ?, data_type = ?, json_value = ? WHERE id = ?"),
                        {record.value, record.data_type, jsonValue(record.json_value), record.id});
}

QList<SessionSettingRecord> SessionSettingsRepository::findBySession(qint64 sessionId)
{
    QList<SessionSettingRecord> records;
    QSqlQuery query(DatabaseManager::instance().database());
    if (!execStatement(query, kClass, "findBySession", kSelect + QStringLiteral(" WHERE session_id = ?"), {sessionId}))
        return records;
    while (query.next())
        records.append(recordFromQuery(query));
    return records;
}

QList<SessionSettingRecord> SessionSettingsRepository::findByMachine(qint64 machineId)
{
    QList<SessionSettingRecord> records;
    QSqlQuery query(DatabaseManager::instance().database());
    query.setForwardOnly(true);
    if (!execStatement(query, kClass, "findByMachine",
                       kSelect + QStringLiteral(" WHERE session_id IN (SELECT id FROM sessions WHERE machine_id = ?) "
                                                "ORDER BY session_id, id"),
                       {machineId}))
        return records;
    while (query.next())
        records.append(recordFromQuery(query));
    return records;
}

SessionSettingRecord SessionSettingsRepository::findBySetting(qint64 sessionId, ChannelID channelId)
{
    QSqlQuery query(DatabaseManager::instance().database());
    if (!execStatement(query, kClass, "findBySetting", kSelect + QStringLiteral(" WHERE session_id = ? AND channel_id = ?"),
                      {sessionId, channelId})
        || !query.next())
        return SessionSettingRecord();
    return recordFromQuery(query);
}

bool SessionSettingsRepository::saveBatch(qint64 sessionId, const QList<SessionSettingRecord> &settings)
{
    // Replacing is safe here: setting rows have no dependent rows.
    QList<QVariantList> rows;
    rows.reserve(settings.size());
    for (const SessionSettingRecord &setting : settings) {
        rows.append({sessionId, setting.profile_id, setting.channel_id, setting.value, setting.data_type,
                     jsonValue(setting.json_value)});
    }
    return execBatch(kClass, "saveBatch",
                     QStringLiteral("INSERT OR REPLACE INTO session_settings (session_id, profile_id, channel_id, "
                                    "value, data_type, json_value) VALUES (?, ?, ?, ?, ?, ?)"),
                     rows);
}

bool SessionSettingsRepository::remove(qint64 id)
{
    return execStatement(kClass, "remove", QStringLiteral("DELETE FROM session_settings WHERE id = ?"), {id});
}

bool SessionSettingsRepository::removeBySession(qint64 sessionId)
{
    return execStatement(kClass, "removeBySession", QStringLiteral("DELETE FROM session_settings WHERE session_id = ?"),
                        {sessionId});
}

int SessionSettingsRepository::countBySession(qint64 sessionId)
{
    return countRows(kClass, "countBySession", QStringLiteral("SELECT COUNT(*) FROM session_settings WHERE session_id = ?"),
                     {sessionId});
}
