#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QtGlobal>

#include <functional>

class QSqlQuery;

// One row of the sessions table. Times are milliseconds since the Unix epoch as the device
// recorded them: the machine's clock correction is never applied to stored times.
struct SessionRecord
{
    qint64 id = 0; // 0: not found / not stored
    qint64 session_id = 0; // the device's session number
    qint64 machine_id = 0; // row id in machines
    qint64 start_time = 0;
    qint64 end_time = 0;
    qint64 duration = 0; // end_time - start_time, as the caller computed it
    int enabled = 1;
    int summary_only = 0;
    int no_settings = 0;
    int events_loaded = 0;
    QDateTime created_at; // filled only when read back
    QDateTime updated_at;
};

// The way into the sessions table, whose row ids every other session-data table refers to.
// Deleting a row deletes all of the session's stored data through the foreign keys. Holds
// nothing; make one on the stack per use, on the connection's thread.
class SessionRepository
{
public:
    SessionRepository();
    ~SessionRepository();

    // New row id, or -1. A row with the same machine_id and session_id already stored gives -1
    // without a log line: the caller finds that row and updates it in place, so its dependent
    // rows survive a re-import.
    qint64 create(const SessionRecord &record);
    // Rewrites every column but id of the row record.id.
    bool update(const SessionRecord &record);
    bool updateEnabled(qint64 id, bool enabled);
    // Gives the row id another device session number (a rebuild sets stored rows aside under
    // numbers no device gives, and back).
    bool renumber(qint64 id, qint64 sessionId);
    // renumber, with every stored time of the session moved by shiftMs: its start and end, its
    // channels' first and last times, its events, slices and event lists. Inside the caller's
    // transaction: the rows move together or the rollback brings them all back.
    bool move(qint64 id, qint64 sessionId, qint64 shiftMs);

    SessionRecord findById(qint64 id);
    SessionRecord findByMachineAndSessionId(qint64 machineId, qint64 sessionId);
    // Lists are in ascending start_time.
    QList<SessionRecord> findByMachine(qint64 machineId);
    QList<SessionRecord> findEnabledByMachine(qint64 machineId);
    // Sessions lying wholly inside [start, end], bounds included.
    QList<SessionRecord> findByTimeRange(qint64 machineId, qint64 start, qint64 end);

    bool remove(qint64 id);
    bool removeByMachine(qint64 machineId);
    int countByMachine(qint64 machineId);
    bool exists(qint64 machineId, qint64 sessionId);

    // Sessions of the profile's machines with this loader whose end lies more than thresholdMs
    // after the last time of their latest waveform list: session row id -> that waveform end.
    // ok (when given) tells an empty answer from a failed query.
    QHash<qint64, qint64> findSessionsEndingAfterWaveform(qint64 profileId, const QString &loaderName,
                                                          qint64 thresholdMs, bool *ok = nullptr);

    // A transaction straight on the shared connection, for batching one machine's session
    // stores. DatabaseManager does not know about it, so never call these while
    // DatabaseManager::isInTransaction(): beginning fails then, and committing or rolling back
    // refuses to end a transaction that belongs to the manager.
    bool beginTransaction();
    bool commitTransaction();
    bool rollbackTransaction();

private:
    static SessionRecord recordFromQuery(const QSqlQuery &query);
    static SessionRecord findOne(const char *operation, const QString &sql, const QVariantList &values);
    static QList<SessionRecord> findList(const char *operation, const QString &sql, const QVariantList &values);
};
