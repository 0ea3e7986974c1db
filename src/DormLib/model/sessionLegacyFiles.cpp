// Readers of the per-session summary (".000") and events (".001") files of release 1.x profile
// folders, used by the data migration. The files are outside input: every count is checked
// against the bytes left before anything is allocated or looped over, the stream is checked after
// every read, and a file that ends early or holds nonsense is refused with a logged line naming
// it; nothing of its content lands in the session.

#include "DormLib/common/crc16.h"
#include "DormLib/common/gzip.h"
#include "DormLib/common/logger.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QtEndian>

#include <climits>
#include <type_traits>
#include <vector>

namespace {

constexpr quint32 kLegacyMagic = 0xC73216AB;
constexpr quint16 kSummaryFileType = 0;
constexpr quint16 kEventsFileType = 1;
constexpr qsizetype kHeaderBytes = 32;
constexpr qsizetype kExtendedHeaderBytes = 42; // events files from version 10 on
constexpr qsizetype kCompressedLengthBytes = 4; // qCompress's big-endian length in front of the zlib stream
constexpr ChannelID kSummaryOnlyChannel = 0x1026;

// One session's files are far smaller; a larger file is not one of them, and the bound keeps
// every byte count below what a 32-bit read length holds.
constexpr qsizetype kMaxLegacyFileBytes = kMaxInflatedSize;
static_assert(kMaxLegacyFileBytes < qsizetype(INT_MAX), "block reads take an int length");

// Least stream sizes, to bound counts before anything is read.
constexpr quint64 kIdBytes = 4;
constexpr quint64 kStringMinBytes = 4; // the length of an empty or null text
constexpr quint64 kVariantMinBytes = 5; // type id and null flag
constexpr quint64 kSliceBytes = 14;

// At stream version 12 a float travels as a double.
template <typename T>
constexpr quint64 streamBytes()
{
    return std::is_same_v<T, float> ? 8 : sizeof(T);
}

// QVariant type ids of stream version 12 that are read: those of a fixed size or whose reading
// Qt grows only with the bytes actually present. Containers are left out because Qt reserves
// their stored counts before reading a single element.
bool isPlainVariantType(quint32 typeId)
{
    switch (typeId) {
    case 0: // invalid
    case 1: // bool
    case 2: // int
    case 3: // uint
    case 4: // qlonglong
    case 5: // qulonglong
    case 6: // double
    case 7: // QChar
    case 10: // QString
    case 12: // QByteArray
    case 14: // QDate
    case 15: // QTime
    case 16: // QDateTime
        return true;
    default:
        // Qt 4's long, short, char, ulong, ushort, uchar and float
        return typeId >= 129 && typeId <= 135;
    }
}

// A little-endian stream of version 12 over bytes in memory, refusing counts that the bytes
// left cannot hold. The first problem met sticks; every read after it fails.
class LegacyStream
{
public:
    explicit LegacyStream(const QByteArray &bytes) : m_in(bytes)
    {
        m_in.setVersion(QDataStream::Qt_4_6);
        m_in.setByteOrder(QDataStream::LittleEndian);
    }

    bool ok() const { return m_problem.isEmpty() && m_in.status() == QDataStream::Ok; }

    QString problem() const
    {
        if (!m_problem.isEmpty())
            return m_problem;
        if (m_in.status() == QDataStream::ReadPastEnd)
            return QStringLiteral("it ends early");
        return QStringLiteral("it holds an unreadable value");
    }

    bool corrupt(const QString &why)
    {
        if (m_problem.isEmpty())
            m_problem = why;
        return false;
    }

    qint64 remaining() const { return m_in.device()->bytesAvailable(); }

    template <typename T>
    bool read(T &value)
    {
        if (!ok())
            return false;
        m_in >> value;
        return ok();
    }

    // True when n items of at least itemBytes each fit in what is left.
    bool fits(quint64 n, quint64 itemBytes, const char *what)
    {
        if (!ok())
            return false;
        const quint64 left = quint64(remaining());
        if (itemBytes > 0 && n > left / itemBytes)
            return corrupt(QStringLiteral("it claims %1 %2 but only %3 bytes are left").arg(n).arg(what).arg(left));
        return true;
    }

    bool readCount(quint32 &n, quint64 itemBytes, const char *what)
    {
        return read(n) && fits(n, itemBytes, what);
    }

    // A channel id, or in the oldest layouts its code; an unknown code is channel 0.
    bool readChannel(bool byCode, ChannelID &id)
    {
        if (!byCode)
            return read(id);
        QString code;
        if (!read(code))
            return false;
        const schema::ChannelList &registry = schema::channel;
        id = registry[code].id();
        return true;
    }

    bool readVariant(QVariant &value)
    {
        if (!ok())
            return false;
        const QByteArray head = m_in.device()->peek(sizeof(quint32));
        if (head.size() < qsizetype(sizeof(quint32))) {
            m_in.setStatus(QDataStream::ReadPastEnd);
            return false;
        }
        const quint32 typeId = qFromLittleEndian<quint32>(head.constData());
        if (!isPlainVariantType(typeId))
            return corrupt(QStringLiteral("it holds a setting of unsupported type %1").arg(typeId));
        return read(value);
    }

    // n packed little-endian values; the caller has bounded n.
    template <typename T>
    bool readArray(QVector<T> &values, qint32 n)
    {
        if (!fits(quint64(n), sizeof(T), "array values"))
            return false;
        values.resize(n);
        const int bytes = int(qsizetype(n) * qsizetype(sizeof(T)));
        if (m_in.readRawData(reinterpret_cast<char *>(values.data()), bytes) != bytes) {
            m_in.setStatus(QDataStream::ReadPastEnd);
            return false;
        }
        qFromLittleEndian<T>(values.constData(), n, values.data());
        return true;
    }

    // A hash from channel to value; valueBytes is the least size of one value.
    template <typename V, typename ReadValue>
    bool readMap(QHash<ChannelID, V> &map, bool byCode, quint64 valueBytes, ReadValue readValue)
    {
        quint32 n = 0;
        if (!readCount(n, (byCode ? kStringMinBytes : kIdBytes) + valueBytes, "map entries"))
            return false;
        map.clear();
        for (quint32 i = 0; i < n; ++i) {
            ChannelID id = 0;
            V value{};
            if (!readChannel(byCode, id) || !readValue(value))
                return false;
            map.insert(id, value);
        }
        return true;
    }

    template <typename V>
    bool readMap(QHash<ChannelID, V> &map, bool byCode)
    {
        return readMap(map, byCode, streamBytes<V>(), [this](V &value) { return read(value); });
    }

    // A hash from raw value to Count, stored as Stored.
    template <typename Stored, typename Count>
    bool readHistogram(QHash<qint16, Count> &histogram)
    {
        quint32 n = 0;
        if (!readCount(n, sizeof(qint16) + sizeof(Stored), "histogram entries"))
            return false;
        histogram.clear();
        for (quint32 i = 0; i < n; ++i) {
            qint16 value = 0;
            Stored count = 0;
            if (!read(value) || !read(count))
                return false;
            // Release 1.x kept sample counts in 16 bits; read them as unsigned so that a count
            // past 32,767 is not taken for a negative one.
            histogram.insert(value, Count(std::make_unsigned_t<Stored>(count)));
        }
        return true;
    }

private:
    QDataStream m_in;
    QString m_problem;
};

void logDamaged(const char *reader, const QString &filename, const QString &problem)
{
    qWarning().noquote() << reader << "- truncated or corrupt file" << filename + ":" << problem;
}

// The whole of an opened file, which is closed; false, logged, when it is larger than any
// session file.
bool readLegacyFile(QFile &file, const char *reader, QByteArray &bytes)
{
    const bool small = file.size() <= kMaxLegacyFileBytes;
    if (small)
        bytes = file.readAll();
    file.close();
    if (!small || bytes.size() > kMaxLegacyFileBytes) {
        logDamaged(reader, file.fileName(), QStringLiteral("it is larger than any session file"));
        return false;
    }
    return true;
}

// The 32 bytes both kinds of file begin with.
struct LegacyHeader
{
    quint32 magic = 0;
    quint16 version = 0;
    quint16 fileType = 0;
    quint32 machineId = 0;
    SessionID sessionId = 0;
    qint64 first = 0;
    qint64 last = 0;

    bool read(LegacyStream &in)
    {
        return in.read(magic) && in.read(version) && in.read(fileType) && in.read(machineId) && in.read(sessionId)
            && in.read(first) && in.read(last);
    }
};

// Everything after the header of a summary file, gathered before any of it lands in the session.
struct SummaryContent
{
    QHash<ChannelID, QVariant> settings;
    QHash<ChannelID, float> count;
    QHash<ChannelID, double> sum;
    QHash<ChannelID, float> avg;
    QHash<ChannelID, float> wavg;
    QHash<ChannelID, float> min;
    QHash<ChannelID, float> max;
    QHash<ChannelID, float> physMin;
    QHash<ChannelID, float> physMax;
    QHash<ChannelID, float> cph;
    QHash<ChannelID, float> sph;
    QHash<ChannelID, qint64> firstTime;
    QHash<ChannelID, qint64> lastTime;
    QHash<ChannelID, ValueHistogram> valueSummary;
    QHash<ChannelID, TimeHistogram> timeSummary;
    QHash<ChannelID, float> gain;
    QList<ChannelID> channels;
    QHash<ChannelID, float> timeAboveThreshold;
    QHash<ChannelID, float> upperThreshold;
    QHash<ChannelID, float> timeBelowThreshold;
    QHash<ChannelID, float> lowerThreshold;
    bool summaryOnly = false;
    bool noSettings = false;
    QList<SessionSlice> slices;
};

bool readSummaryContent(LegacyStream &in, quint16 version, SummaryContent &c)
{
    const bool byCode = version <= 6;

    if (!in.readMap(c.settings, byCode, kVariantMinBytes, [&in](QVariant &value) { return in.readVariant(value); }))
        return false;

    if (version >= 13) {
        if (!in.readMap(c.count, false))
            return false;
    } else {
        QHash<ChannelID, qint32> counts;
        if (!in.readMap(counts, byCode))
            return false;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            c.count.insert(it.key(), float(it.value()));
    }

    if (!in.readMap(c.sum, byCode) || !in.readMap(c.avg, byCode) || !in.readMap(c.wavg, byCode))
        return false;

    // Maps of statistics that later releases dropped.
    const int unused = version <= 9 ? 1 : (version == 10 ? 3 : 0);
    for (int i = 0; i < unused; ++i) {
        QHash<ChannelID, float> skipped;
        if (!in.readMap(skipped, byCode))
            return false;
    }

    if (!in.readMap(c.min, byCode) || !in.readMap(c.max, byCode))
        return false;
    if (version >= 12 && (!in.readMap(c.physMin, false) || !in.readMap(c.physMax, false)))
        return false;
    if (!in.readMap(c.cph, byCode) || !in.readMap(c.sph, byCode) || !in.readMap(c.firstTime, byCode)
        || !in.readMap(c.lastTime, byCode))
        return false;
    if (byCode)
        return in.ok();

    if (version >= 8) {
        const bool histograms =
                in.readMap(c.valueSummary, false, kIdBytes,
                           [&in](ValueHistogram &h) { return in.readHistogram<qint16>(h); })
                && in.readMap(c.timeSummary, false, kIdBytes,
                              [&in](TimeHistogram &h) { return in.readHistogram<quint32>(h); });
        if (!histograms)
            return false;
    }
    if (version >= 9 && !in.readMap(c.gain, false))
        return false;

    if (version >= 15) {
        quint32 n = 0;
        if (!in.readCount(n, kIdBytes, "channels"))
            return false;
        for (quint32 i = 0; i < n; ++i) {
            ChannelID id = 0;
            if (!in.read(id))
                return false;
            c.channels.append(id);
        }
        if (!in.readMap(c.timeAboveThreshold, false) || !in.readMap(c.upperThreshold, false)
            || !in.readMap(c.timeBelowThreshold, false) || !in.readMap(c.lowerThreshold, false))
            return false;
    }
    if (version >= 14 && !in.read(c.summaryOnly))
        return false;
    if (version >= 18 && !in.read(c.noSettings))
        return false;

    if (version >= 16) {
        quint32 n = 0;
        if (!in.readCount(n, kSliceBytes, "slices"))
            return false;
        for (quint32 i = 0; i < n; ++i) {
            SessionSlice slice;
            if (!in.read(slice))
                return false;
            c.slices.append(slice);
        }
    }
    return in.ok();
}

// The oldest layouts add their entries to the session's maps; later ones replace the maps.
template <typename Map>
void land(Map &target, const Map &source, bool add)
{
    if (!add) {
        target = source;
        return;
    }
    for (auto it = source.cbegin(); it != source.cend(); ++it)
        target.insert(it.key(), it.value());
}

// One list header of an events file with the data read for it.
struct LegacyList
{
    ChannelID channel = 0;
    qint64 start = 0;
    qint64 end = 0;
    qint32 count = 0;
    qint8 type = 0;
    float rate = 0.0F;
    float gain = 0.0F;
    float offset = 0.0F;
    float min = 0.0F;
    float max = 0.0F;
    QString dimension;
    bool second = false;
    float min2 = 0.0F;
    float max2 = 0.0F;
    QVector<qint16> values;
    QVector<qint16> values2;
    QVector<quint32> times;

    bool timed() const { return type != 0; }
    quint64 dataBytes() const
    {
        const quint64 perValue = sizeof(qint16) + (second ? sizeof(qint16) : 0) + (timed() ? sizeof(quint32) : 0);
        return quint64(count) * perValue;
    }
};

bool readListHeader(LegacyStream &in, quint16 version, LegacyList &list)
{
    if (!in.read(list.start) || !in.read(list.end) || !in.read(list.count) || !in.read(list.type)
        || !in.read(list.rate) || !in.read(list.gain) || !in.read(list.offset) || !in.read(list.min)
        || !in.read(list.max) || !in.read(list.dimension))
        return false;
    if (list.count < 0)
        return in.corrupt(QStringLiteral("it claims %1 values in a list").arg(list.count));
    if (version >= 7 && !in.read(list.second))
        return false;
    if (list.second && (!in.read(list.min2) || !in.read(list.max2)))
        return false;
    return true;
}

bool readEventsBody(LegacyStream &in, quint16 version, std::vector<LegacyList> &lists)
{
    const bool byCode = version < 8;
    // start, end, count, type, five floats, the dimension's length and, from version 7, the flag
    const quint64 listHeaderBytes = 8 + 8 + 4 + 1 + 5 * 8 + kStringMinBytes + (version >= 7 ? 1 : 0);

    qint16 channels = 0;
    if (!in.read(channels))
        return false;
    if (channels < 0)
        return in.corrupt(QStringLiteral("it claims %1 channels").arg(channels));
    if (!in.fits(quint64(channels), kIdBytes + sizeof(qint16), "channels"))
        return false;

    for (qint16 c = 0; c < channels; ++c) {
        ChannelID id = 0;
        qint16 listCount = 0;
        if (!in.readChannel(byCode, id) || !in.read(listCount))
            return false;
        if (listCount < 0)
            return in.corrupt(QStringLiteral("it claims %1 lists of a channel").arg(listCount));
        if (!in.fits(quint64(listCount), listHeaderBytes, "lists"))
            return false;
        for (qint16 j = 0; j < listCount; ++j) {
            LegacyList list;
            list.channel = id;
            if (!readListHeader(in, version, list))
                return false;
            lists.push_back(std::move(list));
        }
    }

    // The data blocks carry no counts of their own: all of them must fit before any is sized.
    quint64 needed = 0;
    const quint64 left = quint64(in.remaining());
    for (const LegacyList &list : lists) {
        needed += list.dataBytes();
        if (needed > left)
            return in.corrupt(QStringLiteral("its lists need more data than the %1 bytes left").arg(left));
    }

    for (LegacyList &list : lists) {
        if (!in.readArray(list.values, list.count))
            return false;
        if (list.second && !in.readArray(list.values2, list.count))
            return false;
        if (list.timed() && !in.readArray(list.times, list.count))
            return false;
    }
    return in.ok();
}

// qCompress output: the inflated length, big-endian, then a zlib stream that must inflate to
// exactly that length. Empty when it does not.
QByteArray inflateBody(const QByteArray &compressed)
{
    if (compressed.size() <= kCompressedLengthBytes)
        return QByteArray();
    const quint32 stated = qFromBigEndian<quint32>(compressed.constData());
    if (stated == 0 || qsizetype(stated) > kMaxInflatedSize)
        return QByteArray();
    const QByteArray body = gUncompress(compressed.mid(kCompressedLengthBytes), qsizetype(stated));
    return body.size() == qsizetype(stated) ? body : QByteArray();
}

} // namespace

bool Session::LoadSummaryFromFile(const QString &filename)
{
    static const char reader[] = "Session::LoadSummaryFromFile()";
    if (filename.isEmpty()) {
        qDebug() << "Empty summary filename";
        return false;
    }

    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Could not open summary file" << terminalSafe(filename) << "for reading, error code"
                             << int(file.error()) << file.errorString();
        return false;
    }
    QByteArray bytes;
    if (!readLegacyFile(file, reader, bytes))
        return false;

    LegacyStream in(bytes);
    LegacyHeader header;
    if (!header.read(in)) {
        logDamaged(reader, filename, in.problem());
        return false;
    }
    const quint16 version = header.version;
    if (header.magic != kLegacyMagic) {
        qWarning().noquote() << "Wrong magic number in " + filename;
        return false;
    }
    if (version <= 5) {
        qWarning().noquote() << QStringLiteral("Old dbversion %1").arg(version)
                             << "summary file.. Sorry, you need to purge and reimport";
        return false;
    }
    if (header.fileType != kSummaryFileType) {
        qDebug() << "Wrong file type";
        return false;
    }
    const MachineID ownId = s_machine ? s_machine->id() : 0;
    if (header.machineId != ownId)
        qWarning().noquote() << "Machine ID does not match in"
                             << filename + " I will try to load anyway in case you know what your doing.";

    SummaryContent c;
    if (!readSummaryContent(in, version, c)) {
        logDamaged(reader, filename, in.problem());
        return false;
    }

    // Nothing lands in the session before the whole file has been read.
    s_session = header.sessionId;
    s_first = header.first;
    s_last = header.last;

    const bool add = version <= 6;
    if (add)
        s_settings.clear();
    land(s_settings, c.settings, add);
    land(s_count, c.count, add);
    land(s_sum, c.sum, add);
    land(s_avg, c.avg, add);
    land(s_wavg, c.wavg, add);
    land(s_min, c.min, add);
    land(s_max, c.max, add);
    land(s_cph, c.cph, add);
    land(s_sph, c.sph, add);
    land(s_firstTime, c.firstTime, add);
    land(s_lastTime, c.lastTime, add);
    if (version >= 12) {
        s_physMin = c.physMin;
        s_physMax = c.physMax;
    }
    if (version >= 8) {
        s_valueSummary = c.valueSummary;
        s_timeSummary = c.timeSummary;
    }
    if (version >= 9)
        s_gain = c.gain;
    if (version >= 15) {
        s_availableChannels = c.channels;
        s_timeAboveThreshold = c.timeAboveThreshold;
        s_upperThreshold = c.upperThreshold;
        s_timeBelowThreshold = c.timeBelowThreshold;
        s_lowerThreshold = c.lowerThreshold;
    }
    if (version >= 16)
        s_slices = c.slices;

    if (version >= 14)
        s_summaryOnly = c.summaryOnly;
    else if (version == 13)
        s_summaryOnly = s_settings.value(kSummaryOnlyChannel, false).toBool();
    if (version >= 18)
        s_noSettings = c.noSettings;
    else if (version >= 7)
        s_noSettings = s_settings.isEmpty();

    // Files before version 15 carry no channel list: take the channels of the counts and rates.
    if (s_availableChannels.isEmpty()) {
        for (auto it = s_count.cbegin(); it != s_count.cend(); ++it)
            s_availableChannels.append(it.key());
        for (auto it = s_cph.cbegin(); it != s_cph.cend(); ++it) {
            if (!s_availableChannels.contains(it.key()))
                s_availableChannels.append(it.key());
        }
    }

    s_summaryLoaded = true;
    s_enabled = true;
    return true;
}

bool Session::LoadEventsFromFile(const QString &filename)
{
    static const char reader[] = "Session::LoadEventsFromFile()";
    const MachineType machineType = s_machine ? s_machine->m_info.type : s_machineType;
    // The journal keeps no event lists in files.
    if (machineType == MT_JOURNAL)
        return true;
    if (filename.isEmpty()) {
        qDebug() << "Session::LoadEventsFromFile() Filename is empty";
        return false;
    }

    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "No Event/Waveform data available for" << s_session << "filename"
                           << terminalSafe(filename);
        return false;
    }
    QByteArray bytes;
    if (!readLegacyFile(file, reader, bytes))
        return false;

    // The body of files before version 10 starts inside the 42 bytes taken for the header.
    LegacyStream headerIn(bytes.left(kExtendedHeaderBytes));
    LegacyHeader header;
    if (!header.read(headerIn)) {
        logDamaged(reader, filename, headerIn.problem());
        return false;
    }
    const quint16 version = header.version;
    if (header.fileType != kEventsFileType) {
        qDebug().noquote() << "Wrong File Type in " + filename;
        return false;
    }
    if (header.magic != kLegacyMagic) {
        qWarning().noquote() << "Wrong Magic number in " + filename;
        return false;
    }
    if (version <= 5) {
        qDebug() << "Old File Version, can't open file";
        return false;
    }

    quint16 compression = 0;
    quint16 unused = 0;
    qint32 bodySize = 0;
    quint16 crc = 0;
    if (version >= 10
        && (!headerIn.read(compression) || !headerIn.read(unused) || !headerIn.read(bodySize)
            || !headerIn.read(crc))) {
        logDamaged(reader, filename, headerIn.problem());
        return false;
    }
    s_first = header.first;
    s_last = header.last;

    QByteArray body = bytes.mid(version >= 10 ? kExtendedHeaderBytes : kHeaderBytes);
    bytes.clear();
    if (version >= 10 && compression != 0) {
        body = inflateBody(body);
        if (body.isEmpty()) {
            logDamaged(reader, filename, QStringLiteral("its compressed body does not inflate"));
            return false;
        }
        if (!s_checksumChecked) {
            if (body.size() != bodySize) {
                qDebug().noquote() << "File" << terminalSafe(filename) << "has returned wrong datasize";
                return false;
            }
            if (crc16Iso3309(body) != crc) {
                qDebug().noquote() << "CRC Doesn't match in " + filename;
                return false;
            }
            s_checksumChecked = true;
        }
    }

    LegacyStream in(body);
    std::vector<LegacyList> lists;
    if (!readEventsBody(in, version, lists)) {
        logDamaged(reader, filename, in.problem());
        return false;
    }

    for (LegacyList &l : lists) {
        const EventListType type = l.timed() ? EventListType::Event : EventListType::Waveform;
        EventList *list = AddEventList(l.channel, type, l.second, l.gain, l.offset, l.min, l.max, l.rate);
        // Equal min and max make the list track its range from new data; the stored range holds.
        list->setMin(l.min);
        list->setMax(l.max);
        list->setDimension(l.dimension);
        list->setCount(quint32(l.count));
        list->setFirst(l.start);
        list->setLast(l.end);
        if (l.second) {
            list->setMin2(l.min2);
            list->setMax2(l.max2);
        }
        list->rawData().swap(l.values);
        list->rawData2().swap(l.values2);
        list->rawTimes().swap(l.times);
    }
    s_eventsLoaded = true;
    return true;
}
