#pragma once

#include "DormLib/schema/channel.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

class QSqlQuery;

// One row of session_settings: the value a setting channel had during a session.
struct SessionSettingRecord
{
    qint64 id = 0; // 0: not found / not stored
    qint64 session_id = 0; // row id in sessions
    qint64 profile_id = 0; // written, never read back (0 in found records)
    ChannelID channel_id = 0;
    double value = 0; // the setting for "numeric"; 0 otherwise
    QString data_type; // "numeric", "text" or "json"
    QString json_value; // the text or JSON array; a null string is stored as NULL, an empty one as ''
    QDateTime created_at; // filled only when read back
};

// The way into the session_settings table. Holds nothing; make one on the stack per use, on the
// connection's thread.
class SessionSettingsRepository
{
public:
    SessionSettingsRepository();
    ~SessionSettingsRepository();

    qint64 create(const SessionSettingRecord &record);
    // Rewrites value, data_type and json_value of the row record.id.
    bool update(const SessionSettingRecord &record);
    QList<SessionSettingRecord> findBySession(qint64 sessionId);
    // The rows of every session of one machine (machines row id), by session row, then row id.
    QList<SessionSettingRecord> findByMachine(qint64 machineId);
    SessionSettingRecord findBySetting(qint64 sessionId, ChannelID channelId);
    // Writes every setting for the session sessionId (the records' own session_id is not used);
    // a channel already stored for the session is replaced. All or nothing: a failing element
    // undoes the ones before it.
    bool saveBatch(qint64 sessionId, const QList<SessionSettingRecord> &settings);
    bool remove(qint64 id);
    bool removeBySession(qint64 sessionId);
    int countBySession(qint64 sessionId);

private:
    static SessionSettingRecord recordFromQuery(const QSqlQuery &query);
};
