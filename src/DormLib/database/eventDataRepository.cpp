#include "DormLib/database/eventDataRepository.h"

#include "DormLib/common/constants.h"
#include "DormLib/common/crc16.h"
#include "DormLib/common/logger.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QtEndian>

#include <zlib.h>

namespace {

const QString kInsert = QStringLiteral(
    "INSERT INTO event_data (    eventlist_id,    data_blob, data_compressed,    data2_blob, data2_compressed,    "
    "time_blob, time_compressed,    compression_method, checksum) VALUES (    :eventlist_id,    :data_blob, "
    ":data_compressed,    :data2_blob, :data2_compressed,    :time_blob, :time_compressed,    :compression_method, "
    ":checksum)");

const QString kUpdateSize = QStringLiteral("UPDATE event_lists SET compressed_size = :size WHERE id = :id");

const QString kLoad = QStringLiteral(
    "SELECT data_blob, data_compressed,    data2_blob, data2_compressed,    time_blob, time_compressed,    "
    "compression_method, checksum FROM event_data WHERE eventlist_id = :eventlist_id");

constexpr int kCompressionLevel = 6;
constexpr qsizetype kLengthHeaderBytes = 4; // qCompress's big-endian length of the plain image

// One image into its plain/compressed pair of columns; an absent image leaves both NULL.
void bindImage(QSqlQuery &query, const QString &plainName, const QString &compressedName, const EventDataImage &image)
{
    const QVariant null(QMetaType::fromType<QByteArray>());
    const bool present = !image.bytes.isEmpty();
    query.bindValue(plainName, present && !image.compressed ? QVariant(image.bytes) : null);
    query.bindValue(compressedName, present && image.compressed ? QVariant(image.bytes) : null);
}

// Reads qCompress output. The stated length must be one the store can have written, and the
// stream must inflate to exactly that length: qUncompress would keep growing its buffer for a
// damaged stream that inflates to more. Empty for anything else.
QByteArray inflateImage(const QByteArray &stored)
{
    if (stored.size() <= kLengthHeaderBytes)
        return QByteArray();
    const quint32 length = qFromBigEndian<quint32>(stored.constData());
    if (length == 0 || length > EventDataRepository::kMaxImageBytes)
        return QByteArray();
    QByteArray image(qsizetype(length), Qt::Uninitialized);
    uLongf produced = length;
    const int result = ::uncompress(reinterpret_cast<Bytef *>(image.data()), &produced,
                                    reinterpret_cast<const Bytef *>(stored.constData() + kLengthHeaderBytes),
                                    uLong(stored.size() - kLengthHeaderBytes));
    if (result != Z_OK || produced != length)
        return QByteArray();
    return image;
}

// The image of a pair of columns: inflated when the compressed column holds bytes, else the plain
// one. False when the compressed bytes do not inflate.
bool readImage(const QSqlQuery &query, const QString &plainName, const QString &compressedName, QByteArray &image)
{
    const QByteArray compressed = query.value(compressedName).toByteArray();
    if (compressed.isEmpty()) {
        image = query.value(plainName).toByteArray();
        return true;
    }
    image = inflateImage(compressed);
    return !image.isEmpty();
}

template <typename T>
QByteArray serializeArray(const QVector<T> &values)
{
    QByteArray image(values.size() * qsizetype(sizeof(T)), Qt::Uninitialized);
    qToLittleEndian<T>(values.constData(), values.size(), image.data());
    return image;
}

template <typename T>
QVector<T> deserializeArray(const QByteArray &image, qsizetype count, const char *tooShort)
{
    const qsizetype needed = count * qsizetype(sizeof(T));
    if (image.size() < needed) {
        qWarning() << tooShort << needed << "got" << image.size();
        return QVector<T>();
    }
    QVector<T> values(count);
    qFromLittleEndian<T>(image.constData(), count, values.data());
    return values;
}

} // namespace

EventDataRepository::EventDataRepository() = default;

EventDataRepository::~EventDataRepository() = default;

bool EventDataRepository::compressionAllowed()
{
    if (!p_profile)
        return true;
    // A value read, so that an unset key is not planted in the profile's store.
    return p_profile->p_preferences.value(kKeyCompressSessionData).toBool();
}

QByteArray EventDataRepository::serializeInt16Array(const QVector<qint16> &values)
{
    return serializeArray(values);
}

QByteArray EventDataRepository::serializeUInt32Array(const QVector<quint32> &values)
{
    return serializeArray(values);
}

QVector<qint16> EventDataRepository::deserializeInt16Array(const QByteArray &image, qsizetype count)
{
    return deserializeArray<qint16>(image, count, "EventDataRepository::deserializeInt16Array: data too short, expected");
}

QVector<quint32> EventDataRepository::deserializeUInt32Array(const QByteArray &image, qsizetype count)
{
    return deserializeArray<quint32>(image, count,
                                     "EventDataRepository::deserializeUInt32Array: data too short, expected");
}

quint16 EventDataRepository::calculateChecksum(const QByteArray &image)
{
    return crc16Iso3309(image);
}

SerializedEventData EventDataRepository::serializeEventList(const EventList &list)
{
    SerializedEventData serialized;
    serialized.data = serializeInt16Array(list.rawData());
    if (list.hasSecondField())
        serialized.data2 = serializeInt16Array(list.rawData2());
    if (list.type() != EventListType::Waveform)
        serialized.time = serializeUInt32Array(list.rawTimes());
    serialized.checksum = calculateChecksum(serialized.data);
    return serialized;
}

EventDataImage EventDataRepository::compressBlob(const QByteArray &image, bool allowCompression)
{
    EventDataImage stored{image, false};
    if (!allowCompression || image.size() < kMinCompressBytes)
        return stored;
    QByteArray compressed = qCompress(image, kCompressionLevel);
    // Kept only when it saves more than a tenth: reading it back costs an inflate.
    if (compressed.size() * 10 < image.size() * kMaxCompressedTenths)
        stored = EventDataImage{compressed, true};
    return stored;
}

PreparedEventData EventDataRepository::prepareEventListData(const EventList &list, bool allowCompression)
{
    PreparedEventData prepared;
    const qsizetype count = list.count();
    if (count == 0)
        return prepared;
    const bool withTimes = list.type() != EventListType::Waveform;
    const bool withSecond = list.hasSecondField() && !list.rawData2().isEmpty();
    if (list.rawData().size() < count || (withTimes && list.rawTimes().size() < count)
        || (withSecond && list.rawData2().size() < count)) {
        prepared.refusal = PreparedEventData::Refusal::ShortArrays;
        return prepared;
    }
    const SerializedEventData serialized = serializeEventList(list);
    prepared.refusal = PreparedEventData::Refusal::None;
    prepared.checksum = serialized.checksum;
    prepared.data = compressBlob(serialized.data, allowCompression);
    if (!serialized.data2.isEmpty())
        prepared.data2 = compressBlob(serialized.data2, allowCompression);
    if (!serialized.time.isEmpty())
        prepared.time = compressBlob(serialized.time, allowCompression);
    return prepared;
}

bool EventDataRepository::storeEventListData(qint64 eventListId, const EventList *list)
{
    if (!list) {
        qWarning() << "EventDataRepository: Cannot store empty EventList";
        return false;
    }
    return storePreparedEventData(eventListId, prepareEventListData(*list, compressionAllowed()));
}

bool EventDataRepository::prepareStatements()
{
    if (m_prepared)
        return true;
    const QSqlDatabase db = DatabaseManager::instance().database();
    m_insert = std::make_unique<QSqlQuery>(db);
    if (!m_insert->prepare(kInsert)) {
        qCritical() << "EventDataRepository: Failed to prepare INSERT statement:" << m_insert->lastError().text();
        return false;
    }
    m_updateSize = std::make_unique<QSqlQuery>(db);
    if (!m_updateSize->prepare(kUpdateSize)) {
        qCritical() << "EventDataRepository: Failed to prepare UPDATE statement:" << m_updateSize->lastError().text();
        return false;
    }
    m_prepared = true;
    return true;
}

void EventDataRepository::resetStatements()
{
    m_insert.reset();
    m_updateSize.reset();
    m_prepared = false;
}

bool EventDataRepository::storePreparedEventData(qint64 eventListId, const PreparedEventData &prepared)
{
    switch (prepared.refusal) {
    case PreparedEventData::Refusal::None:
        break;
    case PreparedEventData::Refusal::Empty:
        qWarning() << "EventDataRepository: Cannot store empty EventList";
        return false;
    case PreparedEventData::Refusal::ShortArrays:
        qWarning() << "EventDataRepository: Cannot store EventList with fewer values than its count";
        return false;
    }
    if (!prepareStatements()) {
        qCritical() << "EventDataRepository: Prepared statements not available";
        return false;
    }

    QSqlQuery &insert = *m_insert;
    insert.bindValue(QStringLiteral(":eventlist_id"), eventListId);
    bindImage(insert, QStringLiteral(":data_blob"), QStringLiteral(":data_compressed"), prepared.data);
    bindImage(insert, QStringLiteral(":data2_blob"), QStringLiteral(":data2_compressed"), prepared.data2);
    bindImage(insert, QStringLiteral(":time_blob"), QStringLiteral(":time_compressed"), prepared.time);
    insert.bindValue(QStringLiteral(":compression_method"), prepared.anyCompressed() ? 1 : 0);
    insert.bindValue(QStringLiteral(":checksum"), int(prepared.checksum));
    if (!insert.exec()) {
        // The database learns of the failure first: a full disk keeps this line from a batch run's terminal.
        DatabaseManager::instance().checkQueryError(QStringLiteral("EventDataRepository::storeEventListData"), insert);
        qCCritical(storageDetail) << "EventDataRepository: Failed to store event data:" << insert.lastError().text();
        resetStatements();
        return false;
    }

    // The size is informative only: the samples are stored whether or not it is recorded.
    QSqlQuery &update = *m_updateSize;
    update.bindValue(QStringLiteral(":size"), prepared.storedSize());
    update.bindValue(QStringLiteral(":id"), eventListId);
    if (!update.exec()) {
        qWarning() << "EventDataRepository: Failed to update compressed_size:" << update.lastError().text();
        // Informative, but a full disk here still ends the transaction.
        DatabaseManager::instance().checkQueryError(QStringLiteral("EventDataRepository::storeEventListData"), update);
    }
    return true;
}

bool EventDataRepository::loadEventListData(qint64 eventListId, EventList *list)
{
    if (!list) {
        qWarning() << "EventDataRepository: Cannot load into null EventList";
        return false;
    }
    QSqlQuery query(DatabaseManager::instance().database());
    const bool prepared = query.prepare(kLoad);
    query.bindValue(QStringLiteral(":eventlist_id"), eventListId);
    if (!prepared || !query.exec()) {
        qCritical() << "EventDataRepository: Failed to load event data:" << query.lastError().text();
        DatabaseManager::instance().checkQueryError(QStringLiteral("EventDataRepository::loadEventListData"), query);
        return false;
    }
    if (!query.next()) {
        qWarning() << "EventDataRepository: No data found for eventlist_id" << eventListId;
        return false;
    }

    // compression_method does not steer decoding: a filled compressed column does.
    const quint16 storedChecksum = quint16(query.value(QStringLiteral("checksum")).toUInt() & 0xFFFFU);
    SerializedEventData images;
    if (!readImage(query, QStringLiteral("data_blob"), QStringLiteral("data_compressed"), images.data)) {
        qCritical() << "EventDataRepository: Failed to decompress primary data";
        return false;
    }
    if (!readImage(query, QStringLiteral("data2_blob"), QStringLiteral("data2_compressed"), images.data2)) {
        qCritical() << "EventDataRepository: Failed to decompress secondary data";
        return false;
    }
    if (!readImage(query, QStringLiteral("time_blob"), QStringLiteral("time_compressed"), images.time)) {
        qCritical() << "EventDataRepository: Failed to decompress time data";
        return false;
    }
    query.finish();

    // Everything is decoded and checked before the list is touched, so a failed load leaves
    // no partial arrays behind.
    const qsizetype count = list->count();
    if (images.data.isEmpty()) {
        qWarning() << "EventDataRepository: Cannot deserialize empty primary data";
        return false;
    }
    QVector<qint16> data = deserializeInt16Array(images.data, count);
    if (data.size() != count) {
        qCritical() << "EventDataRepository: Primary data size mismatch. Expected:" << count << "Got:" << data.size();
        return false;
    }
    QVector<qint16> data2;
    if (!images.data2.isEmpty()) {
        data2 = deserializeInt16Array(images.data2, count);
        if (data2.size() != count) {
            qCritical() << "EventDataRepository: Secondary data size mismatch. Expected:" << count
                        << "Got:" << data2.size();
            return false;
        }
    }
    QVector<quint32> times;
    // An event list is read by its times: without them every lookup would run past the array.
    if (images.time.isEmpty() && list->type() != EventListType::Waveform && count > 0) {
        qCritical() << "EventDataRepository: Time data size mismatch. Expected:" << count << "Got:" << 0;
        return false;
    }
    if (!images.time.isEmpty()) {
        times = deserializeUInt32Array(images.time, count);
        if (times.size() != count) {
            qCritical() << "EventDataRepository: Time data size mismatch. Expected:" << count << "Got:" << times.size();
            return false;
        }
    }
    // Samples that fail their checksum are not shown as if they were recorded.
    const quint16 checksum = calculateChecksum(images.data);
    if (checksum != storedChecksum) {
        qWarning() << "EventDataRepository: Checksum mismatch!" << "Expected:" << uint(storedChecksum)
                   << "Got:" << uint(checksum);
        return false;
    }

    list->rawData() = std::move(data);
    if (!images.data2.isEmpty())
        list->rawData2() = std::move(data2);
    if (!images.time.isEmpty())
        list->rawTimes() = std::move(times);
    return true;
}

bool EventDataRepository::deleteByEventList(qint64 eventListId)
{
    QSqlQuery query(DatabaseManager::instance().database());
    const bool prepared = query.prepare(QStringLiteral("DELETE FROM event_data WHERE eventlist_id = :eventlist_id"));
    query.bindValue(QStringLiteral(":eventlist_id"), eventListId);
    if (!prepared || !query.exec()) {
        qCritical() << "EventDataRepository: Failed to delete event_data:" << query.lastError().text();
        DatabaseManager::instance().checkQueryError(QStringLiteral("EventDataRepository::deleteByEventList"), query);
        return false;
    }
    return true;
}

bool EventDataRepository::hasData(qint64 eventListId)
{
    QSqlQuery query(DatabaseManager::instance().database());
    const bool prepared = query.prepare(QStringLiteral("SELECT COUNT(*) FROM event_data WHERE eventlist_id = :eventlist_id"));
    query.bindValue(QStringLiteral(":eventlist_id"), eventListId);
    return prepared && query.exec() && query.next() && query.value(0).toLongLong() > 0;
}
