#include "support/legacySessionFiles.h"

#include <QDateTime>
#include <QMetaType>
#include <QtEndian>

namespace legacyfiles {

namespace {

// Appends values in the files' byte order.
class Writer
{
public:
    QByteArray bytes;

    template <typename T>
    void put(T value)
    {
        char raw[sizeof(T)];
        qToLittleEndian(value, raw);
        bytes.append(raw, sizeof(T));
    }

    void putBool(bool value) { put(quint8(value ? 1 : 0)); }

    // Floats travel as doubles.
    void putReal(double value)
    {
        quint64 bits = 0;
        static_assert(sizeof(bits) == sizeof(value), "a double is 8 bytes");
        memcpy(&bits, &value, sizeof(bits));
        put(bits);
    }

    void putText(const QString &text)
    {
        if (text.isNull()) {
            put(quint32(0xFFFFFFFF));
            return;
        }
        put(quint32(text.size() * 2));
        for (const QChar c : text)
            put(quint16(c.unicode()));
    }

    // Type id of stream version 12, null flag, value.
    void putVariant(const QVariant &value)
    {
        switch (value.typeId()) {
        case QMetaType::Bool:
            put(quint32(1));
            put(quint8(0));
            putBool(value.toBool());
            break;
        case QMetaType::Int:
            put(quint32(2));
            put(quint8(0));
            put(qint32(value.toInt()));
            break;
        case QMetaType::UInt:
            put(quint32(3));
            put(quint8(0));
            put(quint32(value.toUInt()));
            break;
        case QMetaType::LongLong:
            put(quint32(4));
            put(quint8(0));
            put(qint64(value.toLongLong()));
            break;
        case QMetaType::Double:
            put(quint32(6));
            put(quint8(0));
            putReal(value.toDouble());
            break;
        case QMetaType::QString:
            put(quint32(10));
            put(quint8(0));
            putText(value.toString());
            break;
        case QMetaType::Float:
            put(quint32(135)); // Qt 4's id of float
            put(quint8(0));
            putReal(value.toFloat());
            break;
        case QMetaType::QVariantList: // the journal's bookmark times
            put(quint32(9));
            put(quint8(0));
            put(quint32(value.toList().size()));
            for (const QVariant &item : value.toList())
                putVariant(item);
            break;
        case QMetaType::QStringList: // the journal's bookmark notes
            put(quint32(11));
            put(quint8(0));
            put(quint32(value.toStringList().size()));
            for (const QString &text : value.toStringList())
                putText(text);
            break;
        case QMetaType::QDateTime: { // Julian day, ms of the day, time spec (1: UTC)
            const QDateTime utc = value.toDateTime().toUTC();
            put(quint32(16));
            put(quint8(0));
            put(quint32(utc.date().toJulianDay()));
            put(quint32(utc.time().msecsSinceStartOfDay()));
            put(quint8(1));
            break;
        }
        default:
            qFatal("legacyfiles: no stream form for a setting of type %s", value.typeName());
        }
    }

    void putChannel(ChannelID id, bool byCode, const QHash<ChannelID, QString> &codes)
    {
        if (byCode)
            putText(codes.value(id, QStringLiteral("")));
        else
            put(quint32(id));
    }

    template <typename V, typename PutValue>
    void putMap(const QHash<ChannelID, V> &map, bool byCode, const QHash<ChannelID, QString> &codes, PutValue putValue)
    {
        put(quint32(map.size()));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            putChannel(it.key(), byCode, codes);
            putValue(it.value());
        }
    }

    void putFloats(const QHash<ChannelID, float> &map, bool byCode, const QHash<ChannelID, QString> &codes)
    {
        putMap(map, byCode, codes, [this](float v) { putReal(v); });
    }

    template <typename T>
    void putArray(const QVector<T> &values)
    {
        for (const T v : values)
            put(v);
    }

    void putHeader(const Header &header)
    {
        put(header.magic);
        put(header.version);
        put(header.fileType);
        put(header.machineId);
        put(header.sessionId);
        put(header.first);
        put(header.last);
    }
};

} // namespace

QByteArray summaryFile(const Summary &s)
{
    Writer w;
    w.putHeader(s);
    const quint16 v = s.version;
    const bool byCode = v <= 6;
    const QHash<ChannelID, QString> &codes = s.codes;

    w.putMap(s.settings, byCode, codes, [&w](const QVariant &value) { w.putVariant(value); });
    if (v >= 13)
        w.putFloats(s.counts, false, codes);
    else
        w.putMap(s.counts, byCode, codes, [&w](float count) { w.put(qint32(count)); });
    w.putMap(s.sums, byCode, codes, [&w](double sum) { w.putReal(sum); });
    w.putFloats(s.avg, byCode, codes);
    w.putFloats(s.wavg, byCode, codes);
    const int unusedMaps = v <= 9 ? 1 : (v == 10 ? 3 : 0);
    for (int i = 0; i < unusedMaps; ++i)
        w.putFloats(s.unused, byCode, codes);
    w.putFloats(s.min, byCode, codes);
    w.putFloats(s.max, byCode, codes);
    if (v >= 12) {
        w.putFloats(s.physMin, false, codes);
        w.putFloats(s.physMax, false, codes);
    }
    w.putFloats(s.cph, byCode, codes);
    w.putFloats(s.sph, byCode, codes);
    w.putMap(s.firstTimes, byCode, codes, [&w](qint64 t) { w.put(t); });
    w.putMap(s.lastTimes, byCode, codes, [&w](qint64 t) { w.put(t); });
    if (byCode)
        return w.bytes;

    if (v >= 8) {
        w.putMap(s.valueSummary, false, codes, [&w](const QHash<qint16, qint16> &h) {
            w.put(quint32(h.size()));
            for (auto it = h.cbegin(); it != h.cend(); ++it) {
                w.put(it.key());
                w.put(it.value());
            }
        });
        w.putMap(s.timeSummary, false, codes, [&w](const QHash<qint16, quint32> &h) {
            w.put(quint32(h.size()));
            for (auto it = h.cbegin(); it != h.cend(); ++it) {
                w.put(it.key());
                w.put(it.value());
            }
        });
    }
    if (v >= 9)
        w.putFloats(s.gains, false, codes);
    if (v >= 15) {
        w.put(quint32(s.channels.size()));
        for (const ChannelID id : s.channels)
            w.put(quint32(id));
        w.putFloats(s.timeAboveThreshold, false, codes);
        w.putFloats(s.upperThreshold, false, codes);
        w.putFloats(s.timeBelowThreshold, false, codes);
        w.putFloats(s.lowerThreshold, false, codes);
    }
    if (v >= 14)
        w.putBool(s.summaryOnly);
    if (v >= 18)
        w.putBool(s.noSettings);
    if (v >= 16) {
        w.put(quint32(s.slices.size()));
        for (const SessionSlice &slice : s.slices) {
            w.put(qint64(slice.start));
            w.put(quint32(slice.end - slice.start));
            w.put(quint16(slice.status));
        }
    }
    return w.bytes;
}

QByteArray eventsBody(const Events &e)
{
    Writer w;
    const bool byCode = e.version < 8;
    w.put(qint16(e.channels.size()));
    for (const Channel &channel : e.channels) {
        if (byCode)
            w.putText(channel.code);
        else
            w.put(quint32(channel.id));
        w.put(qint16(channel.lists.size()));
        for (const List &list : channel.lists) {
            w.put(list.start);
            w.put(list.end);
            w.put(qint32(list.values.size()));
            w.put(list.type);
            w.putReal(list.rate);
            w.putReal(list.gain);
            w.putReal(list.offset);
            w.putReal(list.min);
            w.putReal(list.max);
            w.putText(list.dimension);
            if (e.version >= 7) {
                w.putBool(list.secondField);
                if (list.secondField) {
                    w.putReal(list.min2);
                    w.putReal(list.max2);
                }
            }
        }
    }
    for (const Channel &channel : e.channels) {
        for (const List &list : channel.lists) {
            w.putArray(list.values);
            if (e.version >= 7 && list.secondField)
                w.putArray(list.values2);
            if (list.type != 0)
                w.putArray(list.times);
        }
    }
    return w.bytes;
}

QByteArray eventsFile(const Events &e)
{
    Writer w;
    w.putHeader(e);
    const QByteArray body = eventsBody(e);
    if (e.version < 10)
        return w.bytes + body;

    w.put(quint16(e.compressed ? 1 : 0));
    w.put(quint16(0));
    w.put(qint32(body.size() + e.sizeError));
    w.put(quint16(qChecksum(body) ^ e.crcError));
    return w.bytes + (e.compressed ? qCompress(body) : body);
}

} // namespace legacyfiles
