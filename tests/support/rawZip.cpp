#include "support/rawZip.h"

#include <QFile>
#include <QtEndian>

#include <zlib.h>

namespace {

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void put64(QByteArray &out, quint64 value)
{
    char bytes[8];
    qToLittleEndian(value, bytes);
    out.append(bytes, 8);
}

constexpr quint32 kZip64Mark = 0xFFFFFFFFu;

// A ZIP64 extra field holding values in their order (sizes, then the position).
QByteArray zip64Extra(const QList<quint64> &values)
{
    QByteArray extra;
    put16(extra, 0x0001);
    put16(extra, quint16(8 * values.size()));
    for (const quint64 value : values)
        put64(extra, value);
    return extra;
}

constexpr qint64 kRunChunk = 4 * 1024 * 1024;

QByteArray deflateStep(z_stream &stream, const QByteArray &input, int flush)
{
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = uInt(input.size());
    char buffer[65536];
    do {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof(buffer);
        deflate(&stream, flush);
        out.append(buffer, int(sizeof(buffer) - stream.avail_out));
    } while (stream.avail_out == 0);
    return out;
}

// A full flush resets the compressor, so every chunk of the run deflates to the same bytes: the
// stream is one chunk's output repeated, then the final block.
bool deflateRun(const rawzip::Entry &entry, QByteArray &compressed, quint32 &crc)
{
    if (entry.runSize % kRunChunk != 0)
        return false;
    const QByteArray chunk(kRunChunk, entry.runByte);
    z_stream stream{};
    if (deflateInit2(&stream, entry.level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    const QByteArray block = deflateStep(stream, chunk, Z_FULL_FLUSH);
    const QByteArray tail = deflateStep(stream, QByteArray(), Z_FINISH);
    deflateEnd(&stream);
    const uLong chunkCrc = crc32(0L, reinterpret_cast<const Bytef *>(chunk.constData()), uInt(chunk.size()));
    uLong all = chunkCrc;
    compressed = block;
    for (qint64 done = kRunChunk; done < entry.runSize; done += kRunChunk) {
        all = crc32_combine(all, chunkCrc, kRunChunk);
        compressed += block;
    }
    compressed += tail;
    crc = quint32(all);
    return true;
}

void deflateParts(const std::function<QByteArray()> &parts, int level, QByteArray &compressed, quint32 &crc,
                  qint64 &size)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    uLong all = crc32(0L, nullptr, 0);
    size = 0;
    for (QByteArray part = parts(); !part.isEmpty(); part = parts()) {
        all = crc32(all, reinterpret_cast<const Bytef *>(part.constData()), uInt(part.size()));
        size += part.size();
        compressed += deflateStep(stream, part, Z_NO_FLUSH);
    }
    compressed += deflateStep(stream, QByteArray(), Z_FINISH);
    deflateEnd(&stream);
    crc = quint32(all);
}

// An entry made already: its stored bytes (or the size of the hole that stands for them), method,
// checksum and size.
struct Made
{
    QByteArray stored;
    quint16 method = 0;
    quint32 crc = 0;
    quint64 size = 0;
    qint64 hole = 0;

    qint64 storedSize() const { return hole > 0 ? hole : stored.size(); }
};

// The checksum of size zero bytes, size a multiple of 4 MiB.
quint32 zerosCrc(qint64 size)
{
    const QByteArray chunk(kRunChunk, '\0');
    const uLong chunkCrc = crc32(0L, reinterpret_cast<const Bytef *>(chunk.constData()), uInt(chunk.size()));
    uLong all = chunkCrc;
    for (qint64 done = kRunChunk; done < size; done += kRunChunk)
        all = crc32_combine(all, chunkCrc, kRunChunk);
    return quint32(all);
}

bool writeMade(const QString &path, const QList<rawzip::Entry> &entries, const QList<Made> &made,
               qint64 declaredEntries = -1);

} // namespace

namespace rawzip {

bool writeParts(const QString &path, const QString &name, const std::function<QByteArray()> &parts, int level,
                Entry::Zip64 zip64)
{
    Made entry;
    qint64 size = 0;
    deflateParts(parts, level, entry.stored, entry.crc, size);
    if (entry.stored.isEmpty() || (size > qint64(0xFFFFFFFF) && zip64 != Entry::Zip64Sizes))
        return false;
    entry.method = 8;
    entry.size = quint64(size);
    return writeMade(path, {Entry{name, {}, false, 0, 0, level, zip64}}, {entry});
}

bool write(const QString &path, const QList<Entry> &entries, qint64 declaredEntries)
{
    QList<Made> made;
    for (const Entry &entry : entries) {
        const bool run = entry.runSize > 0;
        Made m;
        if (entry.dataOf >= 0) {
            if (entry.dataOf >= made.size())
                return false;
            made.append(made.at(entry.dataOf));
            continue;
        }
        if (entry.holeSize > 0) {
            if (entry.holeSize % kRunChunk != 0)
                return false;
            m.hole = entry.holeSize;
            m.crc = zerosCrc(entry.holeSize);
            m.size = quint64(entry.holeSize);
            made.append(m);
            continue;
        }
        m.stored = entry.data;
        m.crc = quint32(crc32(0L, reinterpret_cast<const Bytef *>(entry.data.constData()), uInt(entry.data.size())));
        if (run && !deflateRun(entry, m.stored, m.crc))
            return false;
        m.method = run ? 8 : 0;
        m.size = quint64(run ? entry.runSize : entry.data.size());
        if (entry.claimedSize >= 0)
            m.size = quint64(entry.claimedSize);
        made.append(m);
    }
    return writeMade(path, entries, made, declaredEntries);
}

} // namespace rawzip

namespace {

bool writeMade(const QString &path, const QList<rawzip::Entry> &entries, const QList<Made> &made,
               qint64 declaredEntries)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray directory;
    bool wideEnd = declaredEntries >= 0;
    QList<quint64> offsets;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const rawzip::Entry &entry = entries.at(i);
        const QByteArray name = entry.name.toUtf8();
        const Made &m = made.at(i);
        const quint64 storedSize = quint64(m.storedSize());
        const bool shared = entry.dataOf >= 0;
        const quint64 fullOffset = shared ? offsets.at(entry.dataOf) : quint64(file.pos());
        offsets.append(fullOffset);
        const bool wideSizes = entry.zip64 == rawzip::Entry::Zip64Sizes;
        const bool widePosition = entry.zip64 == rawzip::Entry::Zip64Position || fullOffset >= kZip64Mark;
        wideEnd = wideEnd || widePosition;
        const quint16 version = wideSizes || widePosition ? 45 : 20;
        const quint32 compressedSize = wideSizes ? kZip64Mark : quint32(storedSize);
        const quint32 size = wideSizes ? kZip64Mark : quint32(m.size);
        const QByteArray localExtra = wideSizes ? zip64Extra({m.size, storedSize}) : QByteArray();
        const QByteArray directoryExtra = wideSizes && widePosition ? zip64Extra({m.size, storedSize, fullOffset})
                                          : wideSizes               ? localExtra
                                          : widePosition            ? zip64Extra({fullOffset})
                                                                    : QByteArray();
        // A shared entry writes only its directory record.
        if (!shared) {
            QByteArray local;
            put32(local, 0x04034b50);
            put16(local, version);
            put16(local, 0);
            put16(local, m.method);
            put16(local, 0);
            put16(local, 0x21);
            put32(local, m.crc);
            put32(local, compressedSize);
            put32(local, size);
            put16(local, quint16(name.size()));
            put16(local, quint16(localExtra.size()));
            local += name;
            local += localExtra;
            local += m.stored;
            if (file.write(local) != local.size())
                return false;
            // Writing past the end leaves a hole that reads as zeros.
            if (m.hole > 0 && !file.seek(file.pos() + m.hole))
                return false;
        }

        put32(directory, 0x02014b50);
        put16(directory, (3 << 8) | version); // made on Unix
        put16(directory, version);
        put16(directory, 0);
        put16(directory, m.method);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, m.crc);
        put32(directory, compressedSize);
        put32(directory, size);
        put16(directory, quint16(name.size()));
        put16(directory, quint16(directoryExtra.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, (entry.link ? 0120777u : 0100644u) << 16);
        put32(directory, widePosition ? kZip64Mark : quint32(fullOffset));
        directory += name;
        directory += directoryExtra;
    }
    const quint64 directoryOffset = quint64(file.pos());
    wideEnd = wideEnd || directoryOffset >= kZip64Mark;
    const quint64 count = declaredEntries >= 0 ? quint64(declaredEntries) : quint64(entries.size());
    QByteArray end;
    if (wideEnd) {
        const quint64 recordOffset = directoryOffset + quint64(directory.size());
        put32(end, 0x06064b50);
        put64(end, 44);
        put16(end, (3 << 8) | 45);
        put16(end, 45);
        put32(end, 0);
        put32(end, 0);
        put64(end, count);
        put64(end, count);
        put64(end, quint64(directory.size()));
        put64(end, directoryOffset);
        put32(end, 0x07064b50);
        put32(end, 0);
        put64(end, recordOffset);
        put32(end, 1);
    }
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, count > 0xFFFF ? 0xFFFF : quint16(count));
    put16(end, count > 0xFFFF ? 0xFFFF : quint16(count));
    put32(end, quint32(directory.size()));
    put32(end, wideEnd ? kZip64Mark : quint32(directoryOffset));
    put16(end, 0);

    const QByteArray tail = directory + end;
    return file.write(tail) == tail.size();
}

} // namespace
