#pragma once

#include <QList>
#include <QString>

// Reads an archive's central directory by hand, independent of the code under test.
namespace testzip {

struct CentralEntry
{
    QString name;
    quint16 flags = 0;
    quint16 method = 0;
    quint32 dosTime = 0; // date in the high 16 bits, time in the low ones
    quint32 crc = 0;
    qint64 compressedSize = 0;
    qint64 size = 0;
    quint32 externalAttributes = 0;
    qint64 dataOffset = 0; // where the entry's stored bytes begin
};

// What the end records say of the central directory.
struct EndRecords
{
    bool found = false;    // an end record closes the file
    qint64 endEntries = 0; // the count the plain end record holds (0xFFFF: see the ZIP64 one)
    bool zip64 = false;    // a locator and the ZIP64 end record it points at precede it
    qint64 entries = 0;    // the count that holds: the ZIP64 one when there is one
    qint64 directoryOffset = 0;
    qint64 directorySize = 0;
};
EndRecords endRecords(const QString &path);

// The entries in stored order; empty when the file has no readable central directory.
QList<CentralEntry> centralDirectory(const QString &path);

// Just the names, in stored order.
QStringList entryNames(const QString &path);

} // namespace testzip
