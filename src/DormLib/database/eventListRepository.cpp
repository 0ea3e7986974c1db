#include "DormLib/database/eventListRepository.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"
#include "DormLib/schema/eventList.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const QString kInsert = QStringLiteral(
    "INSERT INTO event_lists (    session_id, profile_id, channel_id, eventlist_index,    event_type, first_time, "
    "last_time, count, rate,    gain, offset, min_value, max_value, dimension,    has_second_field, min2_value, "
    "max2_value,    data_size, compressed_size) VALUES (    :session_id, :profile_id, :channel_id, :eventlist_index,    "
    ":event_type, :first_time, :last_time, :count, :rate,    :gain, :offset, :min_value, :max_value, :dimension,    "
    ":has_second_field, :min2_value, :max2_value,    :data_size, :compressed_size)");

const QString kUpdate = QStringLiteral(
    "UPDATE event_lists SET    session_id = :session_id,    channel_id = :channel_id,    eventlist_index = "
    ":eventlist_index,    event_type = :event_type,    first_time = :first_time,    last_time = :last_time,    "
    "count = :count,    rate = :rate,    gain = :gain,    offset = :offset,    min_value = :min_value,    "
    "max_value = :max_value,    dimension = :dimension,    has_second_field = :has_second_field,    "
    "min2_value = :min2_value,    max2_value = :max2_value,    data_size = :data_size,    compressed_size = "
    ":compressed_size WHERE id = :id");

const QString kColumns = QStringLiteral(
    "SELECT id, session_id, channel_id, eventlist_index,    event_type, first_time, last_time, count, rate,    "
    "gain, offset, min_value, max_value, dimension,    has_second_field, min2_value, max2_value,    data_size, "
    "compressed_size ");

QSqlQuery newQuery()
{
    return QSqlQuery(DatabaseManager::instance().database());
}

// The columns create and update share. Without a second field its range is NULL, whatever the
// record holds; a size not yet known is NULL as well.
void bindRecord(QSqlQuery &query, const EventListRecord &record)
{
    const QVariant nullReal(QMetaType::fromType<float>());
    query.bindValue(QStringLiteral(":session_id"), record.session_id);
    query.bindValue(QStringLiteral(":channel_id"), record.channel_id);
    query.bindValue(QStringLiteral(":eventlist_index"), record.eventlist_index);
    query.bindValue(QStringLiteral(":event_type"), record.event_type);
    query.bindValue(QStringLiteral(":first_time"), record.first_time);
    query.bindValue(QStringLiteral(":last_time"), record.last_time);
    query.bindValue(QStringLiteral(":count"), record.count);
    query.bindValue(QStringLiteral(":rate"), record.rate);
    query.bindValue(QStringLiteral(":gain"), record.gain);
    query.bindValue(QStringLiteral(":offset"), record.offset);
    query.bindValue(QStringLiteral(":min_value"), record.min_value);
    query.bindValue(QStringLiteral(":max_value"), record.max_value);
    query.bindValue(QStringLiteral(":dimension"), record.dimension);
    query.bindValue(QStringLiteral(":has_second_field"), record.has_second_field ? 1 : 0);
    query.bindValue(QStringLiteral(":min2_value"), record.has_second_field ? QVariant(record.min2_value) : nullReal);
    query.bindValue(QStringLiteral(":max2_value"), record.has_second_field ? QVariant(record.max2_value) : nullReal);
    query.bindValue(QStringLiteral(":data_size"), record.data_size);
    query.bindValue(QStringLiteral(":compressed_size"),
                    record.compressed_size > 0 ? QVariant(record.compressed_size)
                                               : QVariant(QMetaType::fromType<qint64>()));
}

} // namespace

EventListRepository::EventListRepository() = default;

EventListRepository::~EventListRepository() = default;

EventListRecord EventListRepository::recordForList(const EventList &list, qint64 sessionId, qint64 profileId,
                                                   quint32 channelId, qint32 eventlistIndex)
{
    EventListRecord record;
    record.session_id = sessionId;
    record.profile_id = profileId;
    record.channel_id = channelId;
    record.eventlist_index = eventlistIndex;
    record.event_type = qint32(list.type());
    record.first_time = list.first();
    record.last_time = list.last();
    record.count = qint32(list.count());
    record.rate = list.rate();
    record.gain = list.gain();
    record.offset = list.offset();
    record.min_value = list.min();
    record.max_value = list.max();
    record.dimension = list.dimension();
    record.has_second_field = list.hasSecondField();
    record.min2_value = list.min2();
    record.max2_value = list.max2();
    const qint64 count = list.count();
    record.data_size = count * 2 + (list.hasSecondField() ? count * 2 : 0)
        + (list.type() == EventListType::Waveform ? 0 : count * 4);
    return record;
}

EventList EventListRepository::restoreList(const EventListRecord &record)
{
    EventList list(EventListType(record.event_type), record.gain, record.offset, record.min_value, record.max_value,
                   record.rate, record.has_second_field);
    // Equal min and max make the constructor track the range from new data: the stored range is
    // the one that holds.
    list.setMin(record.min_value);
    list.setMax(record.max_value);
    list.setFirst(record.first_time);
    list.setLast(record.last_time);
    list.setCount(quint32(record.count));
    list.setDimension(record.dimension);
    if (record.has_second_field) {
        list.setMin2(record.min2_value);
        list.setMax2(record.max2_value);
    }
    return list;
}

EventListRecord EventListRepository::recordFromQuery(const QSqlQuery &query)
{
    EventListRecord record;
    record.id = query.value(QStringLiteral("id")).toLongLong();
    record.session_id = query.value(QStringLiteral("session_id")).toLongLong();
    record.channel_id = query.value(QStringLiteral("channel_id")).toUInt();
    record.eventlist_index = query.value(QStringLiteral("eventlist_index")).toInt();
    record.event_type = query.value(QStringLiteral("event_type")).toInt();
    record.first_time = query.value(QStringLiteral("first_time")).toLongLong();
    record.last_time = query.value(QStringLiteral("last_time")).toLongLong();
    record.count = query.value(QStringLiteral("count")).toInt();
    record.rate = float(query.value(QStringLiteral("rate")).toDouble());
    record.gain = float(query.value(QStringLiteral("gain")).toDouble());
    record.offset = float(query.value(QStringLiteral("offset")).toDouble());
    record.min_value = float(query.value(QStringLiteral("min_value")).toDouble());
    record.max_value = float(query.value(QStringLiteral("max_value")).toDouble());
    record.dimension = query.value(QStringLiteral("dimension")).toString();
    record.has_second_field = query.value(QStringLiteral("has_second_field")).toInt() != 0;
    record.min2_value = float(query.value(QStringLiteral("min2_value")).toDouble());
    record.max2_value = float(query.value(QStringLiteral("max2_value")).toDouble());
    record.data_size = query.value(QStringLiteral("data_size")).toLongLong();
    record.compressed_size = query.value(QStringLiteral("compressed_size")).toLongLong();
    return record;
}

bool EventListRepository::run(QSqlQuery &query, bool prepared, QtMsgType level, const char *failure,
                              const char *context)
{
    if (refusedAfterLostTransaction(query, context))
        return false;
    if (prepared && query.exec())
        return true;
    (level == QtCriticalMsg ? qCritical() : qWarning()) << failure << query.lastError().text();
    DatabaseManager::instance().checkQueryError(QString::fromLatin1(context), query);
    return false;
}

QList<EventListRecord> EventListRepository::findAll(QSqlQuery &query, bool prepared, const char *failure,
                                                    const char *context)
{
    QList<EventListRecord> records;
    if (!run(query, prepared, QtWarningMsg, failure, context))
        return records;
    while (query.next())
        records.append(recordFromQuery(query));
    return records;
}

qint64 EventListRepository::create(const EventListRecord &record)
{
    if (!m_insertPrepared) {
        m_insert = std::make_unique<QSqlQuery>(DatabaseManager::instance().database());
        if (m_insert->prepare(kInsert))
            m_insertPrepared = true;
        else
            qCritical() << "EventListRepository: Failed to prepare CREATE statement:" << m_insert->lastError().text();
    }
    if (!m_insertPrepared) {
        qCritical() << "EventListRepository: Prepared statement not available";
        return -1;
    }
    QSqlQuery &query = *m_insert;
    query.bindValue(QStringLiteral(":profile_id"), record.profile_id);
    bindRecord(query, record);
    if (!run(query, true, QtCriticalMsg, "EventListRepository: Failed to create event_list:",
             "EventListRepository::create"))
        return -1;
    return query.lastInsertId().toLongLong();
}

bool EventListRepository::update(const EventListRecord &record)
{
    QSqlQuery query = newQuery();
    const bool prepared = query.prepare(kUpdate);
    bindRecord(query, record);
    query.bindValue(QStringLiteral(":id"), record.id);
    return run(query, prepared, QtCriticalMsg, "EventListRepository: Failed to update event_list:",
               "EventListRepository::update");
}

QList<EventListRecord> EventListRepository::findBySession(qint64 sessionId)
{
    QSqlQuery query = newQuery();
    const bool prepared = query.prepare(
        kColumns + QStringLiteral("FROM event_lists WHERE session_id = :session_id ORDER BY channel_id, eventlist_index"));
    query.bindValue(QStringLiteral(":session_id"), sessionId);
    return findAll(query, prepared, "EventListRepository: Failed to find by session:",
                   "EventListRepository::findBySession");
}

QList<EventListRecord> EventListRepository::findByChannel(qint64 sessionId, quint32 channelId)
{
    QSqlQuery query = newQuery();
    const bool prepared = query.prepare(kColumns + QStringLiteral("FROM event_lists WHERE session_id = :session_id AND "
                                                                  "channel_id = :channel_id ORDER BY eventlist_index"));
    query.bindValue(QStringLiteral(":session_id"), sessionId);
    query.bindValue(QStringLiteral(":channel_id"), channelId);
    return findAll(query, prepared, "EventListRepository: Failed to find by channel:",
                   "EventListRepository::findByChannel");
}

EventListRecord EventListRepository::findByIndex(qint64 sessionId, quint32 channelId, qint32 eventlistIndex)
{
    QSqlQuery query = newQuery();
    const bool prepared = query.prepare(kColumns + QStringLiteral("FROM event_lists WHERE session_id = :session_id   "
                                                                  "AND channel_id = :channel_id   AND eventlist_index = "
                                                                  ":eventlist_index"));
    query.bindValue(QStringLiteral(":session_id"), sessionId);
    query.bindValue(QStringLiteral(":channel_id"), channelId);
    query.bindValue(QStringLiteral(":eventlist_index"), eventlistIndex);
    if (!run(query, prepared, QtWarningMsg, "EventListRepository: Failed to find by index:",
             "EventListRepository::findByIndex")
        || !query.next())
        return EventListRecord();
    return recordFromQuery(query);
}

bool EventListRepository::deleteById(qint64 id)
{
    QSqlQuery query = newQuery();
    const bool prepared = query.prepare(QStringLiteral("DELETE FROM event_lists WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), id);
    return run(query, prepared, QtCriticalMsg, "EventListRepository: Failed to delete event_list:",
                     "EventListRepository::deleteById");
}

bool EventListRepository::deleteBySession(qint64 sessionId)
{
    QSqlQuery query = newQuery();
    const bool prepared = query.prepare(QStringLiteral("DELETE FROM event_lists WHERE session_id = :session_id"));
    query.bindValue(QStringLiteral(":session_id"), sessionId);
    return run(query, prepared, QtCriticalMsg, "EventListRepository: Failed to delete event_lists for session:",
                     "EventListRepository::deleteBySession");
}

// The two aggregates warn without the error check, and also when no row came back.
qint64 EventListRepository::sumOrCount(const QString &sql, qint64 sessionId, const char *failure)
{
    QSqlQuery query = newQuery();
    const bool prepared = query.prepare(sql);
    query.bindValue(QStringLiteral(":session_id"), sessionId);
    if (!prepared || !query.exec() || !query.next()) {
        qWarning() << failure << query.lastError().text();
        return 0;
    }
    return query.value(0).toLongLong();
}

int EventListRepository::countBySession(qint64 sessionId)
{
    return int(sumOrCount(QStringLiteral("SELECT COUNT(*) FROM event_lists WHERE session_id = :session_id"), sessionId,
                          "EventListRepository: Failed to count event_lists:"));
}

qint64 EventListRepository::getTotalSize(qint64 sessionId, bool compressed)
{
    const QString sql = QStringLiteral("SELECT SUM(%1) FROM event_lists WHERE session_id = :session_id")
                            .arg(compressed ? QStringLiteral("compressed_size") : QStringLiteral("data_size"));
    return sumOrCount(sql, sessionId, "EventListRepository: Failed to get total size:");
}
