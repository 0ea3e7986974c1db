#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// Reads a zip archive: lists it, extracts one entry by its exact name, or extracts everything into a
// folder without letting any entry land outside that folder. A file is written under a temporary name
// and takes its own only when its data checked out, so a failed entry neither leaves a partial file
// nor removes one that was there before.
class UnzipFile : public QObject
{
    Q_OBJECT

public:
    struct EntryInfo
    {
        QString name; // full name inside the archive
        qint64 size = 0; // uncompressed bytes
        qint64 compressedSize = 0; // bytes stored in the archive
        bool link = false; // stored as a symbolic link by a Unix zip tool
    };
    // Called after each block written: (bytes written so far, the entry's size).
    using ProgressFunction = std::function<void(qint64, qint64)>;
    // Sees each block of an entry as it is unpacked, then an empty block at its end: (entry name,
    // block). Returning false stops the extraction; the entry's file is not left behind.
    using BlockInspector = std::function<bool(const QString &, QByteArrayView)>;

    UnzipFile();
    ~UnzipFile() override;

    bool Open(const QString &path);
    // Files only, in archive order.
    QList<EntryInfo> ListEntries();
    // Looks the entry up by its full name, case-sensitively.
    bool ExtractEntry(const QString &entryName, const QString &destPath,
                      const ProgressFunction &progress = ProgressFunction());
    bool ExtractAll(const QString &destDir, const BlockInspector &inspect = BlockInspector());
    void Close();

private:
    void *mReader = nullptr; // minizip handle while open
    bool mOpen = false;
    QFile mInput;
};
