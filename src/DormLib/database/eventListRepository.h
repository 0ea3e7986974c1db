#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

class EventList;
class QSqlQuery;

// The header of one stored EventList: one row of event_lists. Its samples are in event_data.
struct EventListRecord
{
    qint64 id = 0; // 0: no row
    qint64 session_id = 0;
    qint64 profile_id = 0; // written by create only; rows read back carry 0
    quint32 channel_id = 0;
    qint32 eventlist_index = 0; // position among the session's lists of the channel, from 0
    qint32 event_type = 0;      // 0 waveform, 1 event list
    qint64 first_time = 0;      // ms since the epoch
    qint64 last_time = 0;
    qint32 count = 0; // samples or events
    float rate = 0.0F; // ms between waveform samples
    float gain = 1.0F;
    float offset = 0.0F;
    float min_value = 0.0F;
    float max_value = 0.0F;
    QString dimension;
    bool has_second_field = false;
    float min2_value = 0.0F; // stored only with a second field
    float max2_value = 0.0F;
    qint64 data_size = 0;       // bytes of the plain arrays
    qint64 compressed_size = 0; // bytes as stored; 0 (NULL) until the samples are stored
};

// Reads and writes event_lists over the shared connection, on the connection's thread. One object
// serves the store of one session: its insert is prepared once and re-bound for every list.
class EventListRepository
{
public:
    EventListRepository();
    ~EventListRepository();
    EventListRepository(const EventListRepository &) = delete;
    EventListRepository &operator=(const EventListRepository &) = delete;

    // The header of a list at position eventlistIndex among the session's lists of its channel:
    // its header values, and data_size the bytes of its arrays (values, second values, times).
    static EventListRecord recordForList(const EventList &list, qint64 sessionId, qint64 profileId, quint32 channelId,
                                         qint32 eventlistIndex);
    // A new list with the header values of a stored row and no samples yet: its count is set, so
    // EventDataRepository::loadEventListData can fill it.
    static EventList restoreList(const EventListRecord &record);

    // New row id, or -1 (for example a second row for the same session, channel and index).
    qint64 create(const EventListRecord &record);
    // Rewrites the row record.id; profile_id stays. True when the statement ran.
    bool update(const EventListRecord &record);
    // Ordered by channel_id, then eventlist_index: the order a session's lists are rebuilt in.
    QList<EventListRecord> findBySession(qint64 sessionId);
    // Ordered by eventlist_index.
    QList<EventListRecord> findByChannel(qint64 sessionId, quint32 channelId);
    // A record with id 0 when there is no such row.
    EventListRecord findByIndex(qint64 sessionId, quint32 channelId, qint32 eventlistIndex);
    // Deleting a row deletes its event_data row too.
    bool deleteById(qint64 id);
    bool deleteBySession(qint64 sessionId);
    int countBySession(qint64 sessionId);
    // Sum of compressed_size (stored) or of data_size (plain) over the session's rows; 0 for none.
    qint64 getTotalSize(qint64 sessionId, bool compressed);

private:
    static EventListRecord recordFromQuery(const QSqlQuery &query);
    // Runs a statement; when it fails, logs failure at level with the driver's text, hands the
    // query to the error check under context and returns false.
    static bool run(QSqlQuery &query, bool prepared, QtMsgType level, const char *failure, const char *context);
    static QList<EventListRecord> findAll(QSqlQuery &query, bool prepared, const char *failure, const char *context);
    static qint64 sumOrCount(const QString &sql, qint64 sessionId, const char *failure);

    std::unique_ptr<QSqlQuery> m_insert; // the kept insert; made on the connection when first prepared
    bool m_insertPrepared = false;
};
