#pragma once

#include <QtGlobal>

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

} // namespace ziprecords
