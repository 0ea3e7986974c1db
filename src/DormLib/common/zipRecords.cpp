#include "DormLib/common/zipRecords.h"

#include <QtEndian>

namespace ziprecords {

namespace {

quint32 get32(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

} // namespace

qint64 closingEndRecord(const ReadBytes &read, qint64 size)
{
    const qint64 tailStart = qMax<qint64>(0, size - kEndLength - kLongestComment);
    const QByteArray tail = read(tailStart, size - tailStart);
    if (tail.size() != size - tailStart)
        return -1;
    for (qsizetype i = tail.size() - kEndLength; i >= 0; --i) {
        if (get32(tail, i) == kEndSignature
            && kEndLength + qFromLittleEndian<quint16>(tail.constData() + i + 20) == tail.size() - i)
            return tailStart + i;
    }
    return -1;
}

qint64 zip64EndRecord(const ReadBytes &read, qint64 endAt)
{
    const QByteArray end = read(endAt, kEndLength);
    if (end.size() != kEndLength || get32(end, 0) != kEndSignature)
        return -1;
    const quint32 size = get32(end, 12);
    const quint32 offset = get32(end, 16);
    if (size != kSaturated32 && offset != kSaturated32 && qint64(offset) + size == endAt)
        return -1;
    if (endAt < kLocatorLength + kZip64EndLength)
        return -1;
    const QByteArray locator = read(endAt - kLocatorLength, kLocatorLength);
    if (locator.size() != kLocatorLength || get32(locator, 0) != kZip64LocatorSignature)
        return -1;
    const quint64 recordAt = qFromLittleEndian<quint64>(locator.constData() + 8);
    if (recordAt > quint64(endAt - kLocatorLength - kZip64EndLength))
        return -1;
    const QByteArray record = read(qint64(recordAt), 4);
    return record.size() == 4 && get32(record, 0) == kZip64EndSignature ? qint64(recordAt) : -1;
}

} // namespace ziprecords
