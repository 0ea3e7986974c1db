#pragma once

#include "DormLib/schema/channel.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QtGlobal>

// A channel's histogram of raw stored values (before gain): how many samples or events had each
// value, and the time credited to it (milliseconds for waveforms, seconds for event channels, as
// the session filled it). Counts are 32-bit: ten hours of one steady value at 1 Hz is 36,000.
using ValueCounts = QHash<qint16, qint32>;
using ValueTimes = QHash<qint16, quint32>;
using ChannelValueCounts = QHash<ChannelID, ValueCounts>;
using ChannelValueTimes = QHash<ChannelID, ValueTimes>;

// One session_channel_values row.
struct SessionChannelValueRecord
{
    qint64 id = 0; // 0: not read from the table
    qint64 session_channel_id = 0;
    qint16 value = 0;
    qint32 count = 0;
    quint32 time_ms = 0;
    QDateTime created_at; // UTC; only in records read back
};

// One channel's histogram for SessionChannelValuesRepository::insertChannelSummaries.
struct ChannelSummaryRows
{
    qint64 sessionChannelId = 0;
    ValueCounts counts;
    ValueTimes times;
};

// The way into session_channel_values, on DatabaseManager's shared connection. Each histogram
// hangs off one session_channels row and goes when that row goes. Holds nothing between calls.
class SessionChannelValuesRepository
{
public:
    SessionChannelValuesRepository() = default;
    ~SessionChannelValuesRepository() = default;

    // New row id, or -1 (also when the row already has that value).
    qint64 create(const SessionChannelValueRecord &record);
    // Ascending value.
    QList<SessionChannelValueRecord> findBySessionChannel(qint64 sessionChannelId);
    // Writes the records under sessionChannelId (their own ids are ignored), replacing a stored row
    // of the same value. Joins DatabaseManager's open transaction, else commits or rolls back its own.
    bool saveBatch(qint64 sessionChannelId, const QList<SessionChannelValueRecord> &records);

    // Replaces the channel's histogram with one row per value of counts (its time from times, 0
    // when absent; values only in times are not stored). All or nothing: on failure the stored
    // histogram is as it was, whether or not the caller has a transaction open.
    bool saveChannelSummaries(qint64 sessionChannelId, const ValueCounts &counts, const ValueTimes &times);
    // Stores the histograms of session_channels rows that have none yet (rows just written), as
    // saveChannelSummaries would, without deleting first and in multi-row inserts. All or
    // nothing: on failure none of them is stored.
    bool insertChannelSummaries(const QList<ChannelSummaryRows> &histograms);
    // Empties both maps, then fills them; true when at least one row was read.
    bool loadChannelSummaries(qint64 sessionChannelId, ValueCounts &counts, ValueTimes &times);
    // Every histogram of a session (sessions row id), by channel; as loadChannelSummaries.
    bool loadAllChannelSummaries(qint64 sessionId, ChannelValueCounts &counts, ChannelValueTimes &times);
    // Every histogram of every session of one machine (machines row id), by session row id; the
    // maps are emptied first. True when the query ran, also without rows.
    bool loadAllChannelSummariesByMachine(qint64 machineId, QHash<qint64, ChannelValueCounts> &counts,
                                          QHash<qint64, ChannelValueTimes> &times);

    bool removeBySessionChannel(qint64 sessionChannelId);
    // 0 also on failure.
    int countBySessionChannel(qint64 sessionChannelId);
};
