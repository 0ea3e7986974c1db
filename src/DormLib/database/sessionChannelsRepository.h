#pragma once

#include "DormLib/schema/channel.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QtGlobal>

// One session_channels row: the statistics a session computed for one of its channels, stored
// unchanged.
struct SessionChannelRecord
{
    qint64 id = 0; // 0: not read from the table
    qint64 session_id = 0;
    qint64 profile_id = 0;
    ChannelID channel_id = 0;
    qint32 count = 0;
    double sum = 0;
    double avg = 0;
    double wavg = 0;
    double min = 0;
    double max = 0;
    double median = 0; // percentiles are 0 when the session computed none
    double p90 = 0;
    double p95 = 0;
    double phys_min = 0;
    double phys_max = 0;
    double cph = 0; // events per hour of on-time
    double sph = 0; // percent of on-time in events
    qint64 first_time = 0; // milliseconds since the Unix epoch
    qint64 last_time = 0;
    double gain = 1.0;
    QDateTime created_at; // UTC; only in records read back
};

// The way into session_channels, on DatabaseManager's shared connection. Holds nothing between
// calls and opens no transaction: a caller's open transaction decides what stays after a failure.
class SessionChannelsRepository
{
public:
    SessionChannelsRepository() = default;
    ~SessionChannelsRepository() = default;

    // New row id, or -1 (also for a second row of the same session and channel).
    qint64 create(const SessionChannelRecord &record);
    // Rewrites the statistics of the row record.id; ids and channel stay.
    bool update(const SessionChannelRecord &record);
    QList<SessionChannelRecord> findBySession(qint64 sessionId);
    // The rows of every session of one machine (machines row id), by session row, then channel.
    QList<SessionChannelRecord> findByMachine(qint64 machineId);
    // A default record (id 0, gain 1) when there is no row.
    SessionChannelRecord findByChannel(qint64 sessionId, ChannelID channelId);

    // Stores one row per record under sessionId and profileId (the records' own ids are ignored).
    // A channel the session already has keeps its row and row id, so its histogram rows stay.
    // Stops at the first failing record; the rows written before it stay.
    bool saveBatch(qint64 sessionId, qint64 profileId, const QList<SessionChannelRecord> &records);
    // As saveBatch, and fills rowIds (emptied first) with the row id of each channel written.
    bool saveBatchWithIds(qint64 sessionId, qint64 profileId, const QList<SessionChannelRecord> &records,
                          QHash<ChannelID, qint64> &rowIds);

    // Deleting rows deletes their histograms (session_channel_values) too.
    bool remove(qint64 id);
    bool removeBySession(qint64 sessionId);
    // 0 also on failure.
    int countBySession(qint64 sessionId);

private:
    static bool storeBatch(const char *operation, qint64 sessionId, qint64 profileId,
                           const QList<SessionChannelRecord> &records, QHash<ChannelID, qint64> *rowIds);
};
