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

// An entry made already: its stored bytes, method, checksum and size.
struct Made
{
    QByteArray stored;
    quint16 method = 0;
    quint32 crc = 0;
    quint64 size = 0;
};

bool writeMade(const QString &path, const QList<rawzip::Entry> &entries, const QList<Made> &made);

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

bool write(const QString &path, const QList<Entry> &entries)
{
    QList<Made> made;
    for (const Entry &entry : entries) {
        const bool run = entry.runSize > 0;
        Made m;
        m.stored = entry.data;
        m.crc = quint32(crc32(0L, reinterpret_cast<const Bytef *>(entry.data.constData()), uInt(entry.data.size())));
        if (run && !deflateRun(entry, m.stored, m.crc))
            return false;
        m.method = run ? 8 : 0;
        m.size = quint64(run ? entry.runSize : entry.data.size());
        made.append(m);
    }
    return writeMade(path, entries, made);
}

} // namespace rawzip

namespace {

bool writeMade(const QString &path, const QList<rawzip::Entry> &entries, const QList<Made> &made)
{
    QByteArray body;
    QByteArray directory;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const rawzip::Entry &entry = entries.at(i);
        const QByteArray name = entry.name.toUtf8();
        const QByteArray &stored = made.at(i).stored;
        const quint16 method = made.at(i).method;
        const quint32 crc = made.at(i).crc;
        const quint64 fullSize = made.at(i).size;
        const quint64 fullOffset = quint64(body.size());
        const bool wideSizes = entry.zip64 == rawzip::Entry::Zip64Sizes;
        const bool widePosition = entry.zip64 == rawzip::Entry::Zip64Position;
        const quint16 version = entry.zip64 == rawzip::Entry::NoZip64 ? 20 : 45;
        const quint32 compressedSize = wideSizes ? kZip64Mark : quint32(stored.size());
        const quint32 size = wideSizes ? kZip64Mark : quint32(fullSize);
        const QByteArray localExtra = wideSizes ? zip64Extra({fullSize, quint64(stored.size())}) : QByteArray();
        const QByteArray directoryExtra = wideSizes      ? localExtra
                                          : widePosition ? zip64Extra({fullOffset})
                                                         : QByteArray();
        put32(body, 0x04034b50);
        put16(body, version);
        put16(body, 0);
        put16(body, method);
        put16(body, 0);
        put16(body, 0x21);
        put32(body, crc);
        put32(body, compressedSize);
        put32(body, size);
        put16(body, quint16(name.size()));
        put16(body, quint16(localExtra.size()));
        body += name;
        body += localExtra;
        body += stored;

        put32(directory, 0x02014b50);
        put16(directory, (3 << 8) | version); // made on Unix
        put16(directory, version);
        put16(directory, 0);
        put16(directory, method);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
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
    QByteArray end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, quint16(entries.size()));
    put16(end, quint16(entries.size()));
    put32(end, quint32(directory.size()));
    put32(end, quint32(body.size()));
    put16(end, 0);

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray all = body + directory + end;
    return file.write(all) == all.size();
}

} // namespace
