#include "DormLib/common/gzip.h"

#include <QDebug>

#include <algorithm>
#include <zlib.h>

namespace {

constexpr qsizetype kPassSize = 0x100000;
// zlib counts in 32-bit units; larger inputs are offered in pieces.
constexpr qsizetype kMaxInputPiece = qsizetype(1) << 30;

enum class InflateMode { Strict, Peek };

bool isGzipMagicAt(const QByteArray &data, qsizetype offset)
{
    // A lone 0x1F at the very end is a cut-off member header, not stray data.
    if (offset >= data.size() || uchar(data[offset]) != 0x1F)
        return false;
    return offset + 1 >= data.size() || uchar(data[offset + 1]) == 0x8B;
}

bool allZero(const char *begin, const char *end)
{
    return std::all_of(begin, end, [](char c) { return c == 0; });
}

QByteArray inflateData(const QByteArray &data, qsizetype maxSize, InflateMode mode)
{
    if (data.size() <= 4) {
        qWarning() << "gUncompress: Input data is truncated";
        return QByteArray();
    }
    if (maxSize <= 0)
        return QByteArray();

    z_stream strm = {};
    // 15 window bits plus 32: a zlib or a gzip header is recognised automatically.
    if (inflateInit2(&strm, 15 + 32) != Z_OK)
        return QByteArray();

    const bool gzip = isGzipMagicAt(data, 0);
    const auto *base = reinterpret_cast<const Bytef *>(data.constData());
    strm.next_in = const_cast<Bytef *>(base);

    QByteArray result;
    QByteArray buffer(kPassSize, Qt::Uninitialized);
    bool ok = false;

    for (;;) {
        const qsizetype consumed = strm.next_in - base;
        if (strm.avail_in == 0)
            strm.avail_in = uInt(qMin(data.size() - consumed, kMaxInputPiece));

        // A peek never asks for more than it will keep; a strict read may overshoot its
        // limit by one pass before it notices.
        const qsizetype room = mode == InflateMode::Peek
                ? qMin(kPassSize, maxSize - result.size()) : kPassSize;
        strm.next_out = reinterpret_cast<Bytef *>(buffer.data());
        strm.avail_out = uInt(room);

        const int ret = inflate(&strm, Z_NO_FLUSH);
        if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR)
            break;
        if (ret == Z_STREAM_ERROR) {
            qWarning() << "ret == Z_STREAM_ERROR in gzUncompress in common";
            break;
        }
        result.append(buffer.constData(), room - strm.avail_out);

        if (mode == InflateMode::Strict && result.size() > maxSize) {
            qWarning() << "gUncompress: inflated data exceeds" << maxSize << "bytes";
            break;
        }
        if (mode == InflateMode::Peek && result.size() >= maxSize) {
            ok = true;
            break;
        }

        const qsizetype next = strm.next_in - base;
        if (ret == Z_STREAM_END) {
            if (next == data.size()) {
                ok = true;
                break;
            }
            // Concatenated gzip members form one file: go on with the next one.
            if (gzip && isGzipMagicAt(data, next)) {
                inflateReset(&strm);
                continue;
            }
            if (allZero(data.constData() + next, data.constData() + data.size())) {
                ok = true;
                break;
            }
            if (mode == InflateMode::Strict)
                qWarning() << "gUncompress: unexpected data after the compressed stream,"
                           << data.size() - next << "bytes";
            ok = mode == InflateMode::Peek;
            break;
        }

        // All input taken and the stream still wants more: it was cut short.
        if (next == data.size() && (ret == Z_BUF_ERROR || strm.avail_out > 0)) {
            if (mode == InflateMode::Strict)
                qWarning() << "gUncompress: Input data is truncated";
            ok = mode == InflateMode::Peek;
            break;
        }
        if (ret == Z_BUF_ERROR)
            break;
    }

    inflateEnd(&strm);
    return ok ? result : QByteArray();
}

} // namespace

QByteArray gUncompress(const QByteArray &data, qsizetype maxSize)
{
    return inflateData(data, maxSize, InflateMode::Strict);
}

QByteArray gUncompressPeek(const QByteArray &data, qsizetype maxSize)
{
    return inflateData(data, qMin(maxSize, kMaxInflatedSize), InflateMode::Peek);
}

QByteArray gCompress(const QByteArray &data)
{
    // Raw deflate at the default level, framed by hand so the header stays fixed:
    // no name, no time, operating system 11.
    z_stream strm = {};
    if (deflateInit2(&strm, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();

    QByteArray out;
    const char header[10] = { char(0x1F), char(0x8B), 8, 0, 0, 0, 0, 0, 0, 11 };
    out.append(header, sizeof(header));

    const auto *base = reinterpret_cast<const Bytef *>(data.constData());
    strm.next_in = const_cast<Bytef *>(base);
    QByteArray buffer(kPassSize, Qt::Uninitialized);
    int ret = Z_OK;
    do {
        const qsizetype consumed = strm.next_in - base;
        if (strm.avail_in == 0)
            strm.avail_in = uInt(qMin(data.size() - consumed, kMaxInputPiece));
        const bool last = consumed + strm.avail_in == data.size();
        strm.next_out = reinterpret_cast<Bytef *>(buffer.data());
        strm.avail_out = uInt(buffer.size());
        ret = deflate(&strm, last ? Z_FINISH : Z_NO_FLUSH);
        if (ret == Z_STREAM_ERROR) {
            deflateEnd(&strm);
            return QByteArray();
        }
        out.append(buffer.constData(), buffer.size() - strm.avail_out);
    } while (ret != Z_STREAM_END);
    deflateEnd(&strm);

    const quint32 crc = crc32(data);
    const quint32 length = quint32(data.size()); // modulo 2^32, as gzip defines it
    for (quint32 value : { crc, length }) {
        for (int shift = 0; shift < 32; shift += 8)
            out.append(char((value >> shift) & 0xFF));
    }
    return out;
}

quint32 crc32(const QByteArray &data)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
    qsizetype left = data.size();
    // Chained in 32-bit pieces so a large array is covered whole.
    uLong running = ::crc32(0L, Z_NULL, 0);
    while (left > 0) {
        const uInt piece = uInt(qMin(left, kMaxInputPiece));
        running = ::crc32(running, p, piece);
        p += piece;
        left -= piece;
    }
    return quint32(running);
}

quint32 crc32(const unsigned char *data, quint32 length)
{
    if (!data)
        return 0;
    return quint32(::crc32(::crc32(0L, Z_NULL, 0), data, length));
}
