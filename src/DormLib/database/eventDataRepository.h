#pragma once

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

#include <memory>

class EventList;
class QSqlQuery;

// The plain images of an EventList's arrays, little-endian, without header or padding: values
// (16-bit), second values (16-bit, only with the second field) and event times (32-bit, only for
// event lists), with the CRC-16 (ISO 3309) of the value image.
struct SerializedEventData
{
    QByteArray data;
    QByteArray data2;
    QByteArray time;
    quint16 checksum = 0;
};

// One image as it goes into its pair of columns: qCompress output, or the plain bytes.
struct EventDataImage
{
    QByteArray bytes; // empty: the image is absent and both its columns are NULL
    bool compressed = false;
};

// Everything an event_data row needs, built without the database so that it can be made on the
// thread that built the list; only the SQL runs on the connection's thread.
struct PreparedEventData
{
    enum class Refusal {
        None,        // ready to store
        Empty,       // no list, or a count of 0
        ShortArrays, // an array holds fewer elements than the count, so it could never be read back
    };
    Refusal refusal = Refusal::Empty;
    EventDataImage data;
    EventDataImage data2;
    EventDataImage time;
    quint16 checksum = 0;

    bool anyCompressed() const { return data.compressed || data2.compressed || time.compressed; }
    // Bytes as stored, the compressed length where an image is compressed.
    qint64 storedSize() const { return data.bytes.size() + data2.bytes.size() + time.bytes.size(); }
};

// Stores and loads the samples of EventLists: one event_data row per event_lists row. The SQL
// runs on the connection's thread only. One object serves the store of one session: its insert
// and its size update are prepared once and re-bound for every list.
class EventDataRepository
{
public:
    // Images shorter than this stay plain: short event lists are read back without inflating.
    static constexpr qsizetype kMinCompressBytes = 500;
    // A compressed image is kept only below this share of the plain size, in tenths.
    static constexpr qsizetype kMaxCompressedTenths = 9;
    // The session store never offers a list larger than this; no stored image can exceed it.
    static constexpr qint64 kMaxImageBytes = qint64(100) << 20;

    EventDataRepository();
    ~EventDataRepository();
    EventDataRepository(const EventDataRepository &) = delete;
    EventDataRepository &operator=(const EventDataRepository &) = delete;

    // Whether stored images may be compressed: always without an open profile, else only when the
    // profile's CompressSessionData setting is on. Reads the profile: call it on the GUI thread.
    static bool compressionAllowed();
    // Builds the images, compresses them where that pays and takes the checksum. Touches no
    // database and no shared state, so any thread may call it.
    static PreparedEventData prepareEventListData(const EventList &list, bool allowCompression);
    // Writes a prepared row for the event_lists row eventListId and records its stored size there.
    bool storePreparedEventData(qint64 eventListId, const PreparedEventData &prepared);
    // Both steps in turn, compressing as compressionAllowed() says.
    bool storeEventListData(qint64 eventListId, const EventList *list);

    // Fills the list's arrays from the row of eventListId, decoding list->count() elements. True
    // only when every image decoded and the checksum matched; otherwise the list is left as it was.
    bool loadEventListData(qint64 eventListId, EventList *list);
    bool deleteByEventList(qint64 eventListId);
    bool hasData(qint64 eventListId);

    static SerializedEventData serializeEventList(const EventList &list);
    static QByteArray serializeInt16Array(const QVector<qint16> &values);
    static QByteArray serializeUInt32Array(const QVector<quint32> &values);
    // count values from the start of the image; an empty array when the image is too short.
    static QVector<qint16> deserializeInt16Array(const QByteArray &image, qsizetype count);
    static QVector<quint32> deserializeUInt32Array(const QByteArray &image, qsizetype count);
    static quint16 calculateChecksum(const QByteArray &image);
    // The image as stored: compressed at level 6 when allowed, at least kMinCompressBytes long
    // and smaller than 90 % of the plain image; otherwise plain.
    static EventDataImage compressBlob(const QByteArray &image, bool allowCompression);

private:
    bool prepareStatements();
    void resetStatements();

    std::unique_ptr<QSqlQuery> m_insert;
    std::unique_ptr<QSqlQuery> m_updateSize;
    bool m_prepared = false;
};
