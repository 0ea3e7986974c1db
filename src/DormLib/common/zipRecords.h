#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

// The signatures and fixed lengths of a zip archive's records, as the writer completes them and the
// reader checks them.
namespace ziprecords {

constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kZip64EndSignature = 0x06064b50;
constexpr quint32 kZip64LocatorSignature = 0x07064b50;
constexpr quint32 kDirectorySignature = 0x02014b50;
constexpr quint32 kLocalSignature = 0x04034b50;
constexpr qint64 kEndLength = 22;
constexpr qint64 kZip64EndLength = 56;
constexpr qint64 kLocatorLength = 20;
constexpr qint64 kDirectoryRecordLength = 46;
constexpr qint64 kLocalHeaderLength = 30;
constexpr qint64 kLongestComment = 0xFFFF;
// What a field of the end record holds when the ZIP64 end record has the value.
constexpr quint32 kSaturated32 = 0xFFFFFFFF;

// length bytes of the archive from offset; fewer (or none) where the archive does not hold them.
using ReadBytes = std::function<QByteArray(qint64 offset, qint64 length)>;

// Where the end record that closes an archive of size bytes starts: the last one whose comment
// reaches exactly to the file's end. -1 when none does.
qint64 closingEndRecord(const ReadBytes &read, qint64 size);

// Where the ZIP64 end record of the end record at endAt starts, found through the locator right
// before the end record, which must point back at a ZIP64 end record before it. -1 when there is
// none: also when the directory the end record itself states ends right at it, for then the bytes
// before it are the directory's (an entry's name, say), whatever they look like.
qint64 zip64EndRecord(const ReadBytes &read, qint64 endAt);

} // namespace ziprecords
