#pragma once

#include <QByteArray>
#include <QStringList>

// A zip archive held whole in memory: lists its entries and extracts single entries by name, the
// name matched without regard to letter case. Reads prisma VENT day archives and the prisma LINE
// configuration and therapy archives.
class PrismaVentArchive
{
public:
    PrismaVentArchive();
    ~PrismaVentArchive();
    PrismaVentArchive(const PrismaVentArchive &) = delete;
    PrismaVentArchive &operator=(const PrismaVentArchive &) = delete;

    // Reads the file and sets the reader up; false when it cannot be read or is no zip archive.
    bool Open(const QString &path);
    // The same over bytes already in memory.
    bool OpenBytes(const QByteArray &bytes);
    // The entry's uncompressed bytes; empty when there is no such entry or it cannot be inflated.
    QByteArray ExtractEntry(const QString &name);
    // All entry names (folders too), in the archive's order; records that cannot be read are left out.
    QStringList ListEntries();

    bool isOpen() const { return m_open; }

    // An entry claiming more than this is not inflated: no device file comes near it.
    static constexpr qint64 kMaxEntrySize = qint64(512) * 1024 * 1024;

private:
    QByteArray archiveBytes;
    void *m_stream = nullptr; // the read position over archiveBytes, for the zip library
    void *zipReader = nullptr;
    bool m_open = false;
};
