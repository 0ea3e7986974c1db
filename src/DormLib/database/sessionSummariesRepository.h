#pragma once

#include "DormLib/database/summaryFigures.h"

#include <QDateTime>
#include <QList>
#include <QtGlobal>

#include <optional>

class QSqlDatabase;

// One session_summaries row.
struct SessionSummaryRecord : SummaryFigures
{
    qint64 id = 0; // 0: not read from the table
    qint64 session_id = 0;
    qint64 profile_id = 0; // written by create only; not read back
    double hours_used = 0;
    QDateTime created_at; // UTC; only in records read back
    QDateTime updated_at;
};

// The way into the session_summaries table: one row per stored session with its headline figures.
// Holds nothing between calls and opens no transaction.
class SessionSummariesRepository
{
public:
    SessionSummariesRepository() = default;
    ~SessionSummariesRepository() = default;

    // New row id, or -1 (also when the session has a row already).
    qint64 create(const SessionSummaryRecord &record);
    // Rewrites the figures of row record.id; session_id and profile_id stay.
    bool update(const SessionSummaryRecord &record);
    // A default record (id 0) when the session has no row.
    SessionSummaryRecord findBySession(qint64 sessionId);
    // The rows of every session of one machine (machines row id), by session row.
    QList<SessionSummaryRecord> findByMachine(qint64 machineId);
    bool remove(qint64 id);
    bool removeBySession(qint64 sessionId);
    // False also on failure.
    bool exists(qint64 sessionId);
    // Creates the session's row, or rewrites it in place (same id, first profile_id kept).
    // Refuses session_id 0.
    bool createOrUpdate(const SessionSummaryRecord &record);

    // Recomputes the event counts and indices of the summaries of one machine's sessions (or of
    // every session when machineId is 0 or less) from their session_channels rows. Columns of
    // channels the machine never reported become NULL. Runs on the given connection and opens no
    // transaction, so it joins one the caller has open; true when every statement succeeded.
    static bool rebuildFromChannels(const QSqlDatabase &db, qint64 machineId);
};
