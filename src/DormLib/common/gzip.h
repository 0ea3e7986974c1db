#pragma once

#include <QByteArray>
#include <QtGlobal>

// Inflating never sizes a buffer from a length stored in the data; this is how far
// gUncompress lets a result grow before it gives up on the input as a bomb.
constexpr qsizetype kMaxInflatedSize = qsizetype(256) * 1024 * 1024;

// Inflates gzip or zlib data held in memory, the header kind recognised by itself.
// Strict: every member of a multi-member gzip is inflated and checked; truncated input,
// a corrupt stream, data after the last member or a result above maxSize gives an empty
// array. Trailing zero bytes (padding) are accepted.
QByteArray gUncompress(const QByteArray &data, qsizetype maxSize = kMaxInflatedSize);

// Inflates at most maxSize bytes from the start of gzip or zlib data, for readers that only
// need a file's header and may hold just a prefix of it. Input that ends mid-stream is not
// an error here: the bytes decoded so far are returned, so the result may be shorter than
// maxSize and callers check the length they need. Corrupt data gives an empty array.
QByteArray gUncompressPeek(const QByteArray &data, qsizetype maxSize);

// One gzip member holding the bytes.
QByteArray gCompress(const QByteArray &data);

// CRC-32 as used by gzip (polynomial 0xEDB88320, reflected, complemented).
quint32 crc32(const QByteArray &data);
quint32 crc32(const unsigned char *data, quint32 length);
