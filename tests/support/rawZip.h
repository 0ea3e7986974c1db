#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// Writes a zip archive byte by byte (stored, no compression) with whatever entry names and
// attributes a test asks for, including ones no well-behaved writer would produce.
namespace rawzip {

struct Entry
{
    QString name;
    QByteArray data;
    bool link = false; // marked as a Unix symbolic link whose target is data
    // With runSize > 0 the entry is instead runSize copies of runByte (a multiple of 4 MiB),
    // deflated at level without ever being held whole: a gigabyte costs a few megabytes.
    qint64 runSize = 0;
    char runByte = 0;
    int level = 9;
    // Which fields the directory record keeps in a ZIP64 extra field, the record itself holding
    // 0xFFFFFFFF: both sizes (in the local header too), as writers do for 4 GiB and more and
    // some from 2 GiB on, or the local header's position, as for an entry beyond 4 GiB.
    enum Zip64 { NoZip64, Zip64Sizes, Zip64Position };
    Zip64 zip64 = NoZip64;
    // With holeSize > 0 the entry is instead that many zero bytes (a multiple of 4 MiB), stored
    // as a hole in a sparse file: an archive past 4 GiB costs no disk. Entries that then lie past
    // 4 GiB get their position in the ZIP64 form, and the archive a ZIP64 end record.
    qint64 holeSize = 0;
    // With dataOf >= 0 the entry has no data of its own: its directory record points at the local
    // header of that earlier entry, whose sizes and checksum it states.
    int dataOf = -1;
    // With claimedSize >= 0 the headers state that size, not the real one (below 4 GiB).
    qint64 claimedSize = -1;
};

// With declaredEntries >= 0 the end records (a ZIP64 end record among them) declare that many
// entries, whatever the directory holds.
bool write(const QString &path, const QList<Entry> &entries, qint64 declaredEntries = -1);
// An archive of one entry: what parts returns, call after call until it returns nothing, deflated
// at level as it comes (never held whole; past 4 GiB only with its sizes in the ZIP64 form).
bool writeParts(const QString &path, const QString &name, const std::function<QByteArray()> &parts, int level = 9,
                Entry::Zip64 zip64 = Entry::NoZip64);

} // namespace rawzip
