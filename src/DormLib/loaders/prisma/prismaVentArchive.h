#pragma once

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include "DormLib/common/unzipFile.h"

class QFileInfo;

// The bytes of a file read whole; empty, with why (for a message), when it is no plain file with
// bytes or cannot be read whole.
QByteArray readWholeFile(const QFileInfo &file, QString &why);

// A zip archive held whole in memory: lists its entries and extracts single entries by name, the
// name matched without regard to letter case (the zip reader of common/ underneath). Reads prisma VENT day archives and the prisma LINE
// configuration and therapy archives.
class PrismaVentArchive
{
public:
    PrismaVentArchive();
    ~PrismaVentArchive();
    PrismaVentArchive(const PrismaVentArchive &) = delete;
    PrismaVentArchive &operator=(const PrismaVentArchive &) = delete;

    // Reads the file and sets the reader up; false when it cannot be read or is no zip archive, or
    // is refused (refusal() says why).
    bool Open(const QString &path);
    // The same over bytes already in memory. An archive is refused, as backup packages are, when
    // an entry claims to inflate more than UnzipFile::MaxInflateRatio times, its entries together
    // claim more than kMaxArchiveBytes, or the reader refuses it (entries sharing their data, a
    // directory of too many entries).
    bool OpenBytes(const QByteArray &bytes);
    // The same over a file's bytes read whole (readWholeFile): false, with why, when they cannot
    // be read, are no zip archive or are refused.
    bool OpenFile(const QFileInfo &file, QByteArray &bytes, QString &why);
    // Why the last Open refused an archive, for a message; empty when it did not.
    QString refusal() const { return m_refusal; }
    // The entry's uncompressed bytes; empty when there is no such entry or it cannot be inflated.
    // ok, when given, is false for an entry that is there and cannot be read whole (its bytes do
    // not inflate, or come to another size or checksum than the archive's directory says).
    // limit, when not negative, reads no more than its first bytes (unchecked by the checksum).
    QByteArray ExtractEntry(const QString &name, bool *ok = nullptr, qint64 limit = -1);
    // What the archive's directory says of an entry's bytes: their size and CRC-32, which its
    // bytes are checked against when they are extracted. False when there is no such entry.
    bool EntryChecksum(const QString &name, qint64 &size, quint32 &crc);
    // All entry names (folders too), in the archive's order; records that cannot be read are left out.
    QStringList ListEntries();

    bool isOpen() const { return m_open; }

    // An entry claiming more than this is not inflated: no device file comes near it.
    static constexpr qint64 kMaxEntrySize = qint64(512) * 1024 * 1024;
    // A device's archive of a year of nights unpacks to a few gigabytes at most.
    static constexpr qint64 kMaxArchiveBytes = qint64(16) * 1024 * 1024 * 1024;

private:
    // By lower-case name, the first of names that differ only in case: one pass over the directory.
    QHash<QString, UnzipFile::EntryInfo> m_entries;
    UnzipFile m_zip;
    bool m_open = false;
    QString m_refusal;
};
