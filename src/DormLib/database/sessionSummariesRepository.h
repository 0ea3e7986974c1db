#pragma once

#include <QtGlobal>

class QSqlDatabase;

// The way into the session_summaries table: one row per stored session with its headline figures.
class SessionSummariesRepository
{
public:
    // Recomputes the event counts and indices of the summaries of one machine's sessions (or of
    // every session when machineId is 0 or less) from their session_channels rows. Columns of
    // channels the machine never reported become NULL. Runs on the given connection and opens no
    // transaction, so it joins one the caller has open; true when every statement succeeded.
    static bool rebuildFromChannels(const QSqlDatabase &db, qint64 machineId);
};
