#pragma once

#include <QList>
#include <QtGlobal>

class QSqlQuery;

// One row of session_slices: an interval of a stored session with the device's status code for
// it (2 is mask on). Times are milliseconds since the Unix epoch, as the session holds them.
struct SessionSliceRecord
{
    qint64 id = 0; // 0: not stored
    qint64 session_id = 0; // row id in sessions, not the device's session number
    qint64 start_time = 0;
    qint64 end_time = 0;
    int status = 0;
};

// The way into the session_slices table; stores slices as given and interprets none of them.
// Holds nothing; make one on the stack per use, on the connection's thread.
class SessionSlicesRepository
{
public:
    SessionSlicesRepository();
    ~SessionSlicesRepository();

    qint64 create(const SessionSliceRecord &record);
    // Rewrites start_time, end_time and status of the row record.id; never moves it to another session.
    bool update(const SessionSliceRecord &record);
    // Ascending start_time.
    QList<SessionSliceRecord> findBySession(qint64 sessionId);
    // The slices of every session of one machine (machines row id), by session row, then start_time.
    QList<SessionSliceRecord> findByMachine(qint64 machineId);
    // Each slice under its own session_id. All or nothing: a failing element undoes the ones
    // before it.
    bool saveBatch(const QList<SessionSliceRecord> &slices);
    bool remove(qint64 id);
    bool removeBySession(qint64 sessionId);
    int countBySession(qint64 sessionId);
};
