#pragma once

#include <QList>
#include <QMap>
#include <QVariantList>
#include <QtGlobal>

class QSqlQuery;

// One row of respiratory_events: a flagged event of a stored session.
struct RespiratoryEventRecord
{
    qint64 id = 0;
    qint64 session_id = 0;
    qint64 profile_id = 0; // not read back: finds return 0
    qint32 channel_id = 0; // not read back: finds return 0
    qint32 event_type = 0; // 1 for the apnea, hypopnea and arousal flags, 0 for other flags
    qint64 start_time = 0; // ms since the epoch
    qint64 end_time = 0;   // start_time + duration × 1000
    qint32 duration = 0;   // seconds
    double desaturation = 0.0; // stored as NULL unless above 0
    qint32 severity = 0;       // stored as NULL unless above 0
};

// Reads and writes respiratory_events over the shared connection, on the connection's thread, so
// that reports can count and select events without decoding event data. Holds nothing between
// calls; createBatch alone runs in a savepoint of its own.
class RespiratoryEventsRepository
{
public:
    // New row id, or -1.
    qint64 create(const RespiratoryEventRecord &record);
    // Inserts in list order, all or none of them. An empty list is a success without touching
    // the database.
    bool createBatch(const QList<RespiratoryEventRecord> &records);
    // Ordered by start_time.
    QList<RespiratoryEventRecord> findBySession(qint64 sessionId);
    QList<RespiratoryEventRecord> findByType(qint64 sessionId, int eventType);
    // Events overlapping [rangeStart, rangeEnd], both bounds inclusive, ordered by start_time.
    QList<RespiratoryEventRecord> findInTimeRange(qint64 sessionId, qint64 rangeStart, qint64 rangeEnd);
    bool deleteBySession(qint64 sessionId);
    // event_type → number of rows of the session.
    QMap<int, int> countByType(qint64 sessionId);
    // Sessions of the profile where some channel has more rows than events in its stored event
    // lists (type 1), channels without any such list included.
    QList<qint64> findSessionsWithExcessRows(qint64 profileId);

private:
    static QVariantList recordValues(const RespiratoryEventRecord &record);
    static RespiratoryEventRecord recordFromQuery(const QSqlQuery &query);
    QList<RespiratoryEventRecord> findRecords(const char *operation, const QString &sql, const QVariantList &values);
};
