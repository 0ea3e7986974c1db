#include "support/zipListing.h"

#include <QFile>
#include <QtEndian>

namespace testzip {

namespace {

quint16 u16(const QByteArray &b, qint64 at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32(const QByteArray &b, qint64 at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint64 u64(const QByteArray &b, qint64 at)
{
    return qFromLittleEndian<quint64>(b.constData() + at);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

EndRecords endRecords(const QByteArray &bytes)
{
    EndRecords records;
    qint64 end = -1;
    for (qint64 at = bytes.size() - 22; at >= 0 && at >= bytes.size() - 22 - 65535; --at) {
        if (u32(bytes, at) == 0x06054b50u) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return records;
    records.found = true;
    records.endEntries = records.entries = u16(bytes, end + 10);
    records.directorySize = u32(bytes, end + 12);
    records.directoryOffset = u32(bytes, end + 16);
    if (end >= 20 && u32(bytes, end - 20) == 0x07064b50u) {
        const qint64 zip64 = qint64(u64(bytes, end - 20 + 8));
        if (zip64 < 0 || zip64 + 56 > end - 20 || u32(bytes, zip64) != 0x06064b50u)
            return records;
        records.zip64 = true;
        records.entries = qint64(u64(bytes, zip64 + 32));
        records.directorySize = qint64(u64(bytes, zip64 + 40));
        records.directoryOffset = qint64(u64(bytes, zip64 + 48));
    }
    return records;
}

} // namespace

EndRecords endRecords(const QString &path)
{
    return endRecords(readAll(path));
}

QList<CentralEntry> centralDirectory(const QString &path)
{
    const QByteArray bytes = readAll(path);
    const EndRecords end = endRecords(bytes);
    if (!end.found)
        return {};

    qint64 at = end.directoryOffset;
    QList<CentralEntry> entries;
    for (qint64 i = 0; i < end.entries; ++i) {
        if (at + 46 > bytes.size() || u32(bytes, at) != 0x02014b50u)
            return {};
        CentralEntry e;
        e.flags = u16(bytes, at + 8);
        e.method = u16(bytes, at + 10);
        e.dosTime = (quint32(u16(bytes, at + 14)) << 16) | u16(bytes, at + 12);
        e.crc = u32(bytes, at + 16);
        e.compressedSize = u32(bytes, at + 20);
        e.size = u32(bytes, at + 24);
        const int nameLength = u16(bytes, at + 28);
        const int extraLength = u16(bytes, at + 30);
        const int commentLength = u16(bytes, at + 32);
        e.externalAttributes = u32(bytes, at + 38);
        const qint64 local = u32(bytes, at + 42);
        e.name = QString::fromUtf8(bytes.mid(at + 46, nameLength));
        if (local + 30 > bytes.size() || u32(bytes, local) != 0x04034b50u)
            return {};
        e.dataOffset = local + 30 + u16(bytes, local + 26) + u16(bytes, local + 28);
        entries.append(e);
        at += 46 + nameLength + extraLength + commentLength;
    }
    return entries;
}

QStringList entryNames(const QString &path)
{
    QStringList names;
    for (const CentralEntry &e : centralDirectory(path))
        names << e.name;
    return names;
}

} // namespace testzip
