#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class UnzipEntryDevice;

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
        // Its sizes or position are kept in the ZIP64 form (files or archives of 4 GiB and more, or
        // large files of some writers), which this reader cannot follow: it cannot be extracted.
        bool zip64 = false;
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
    // Every entry the archive's directory declares, folders included; -1 when it cannot be read.
    qint64 EntryCount();
    // Deflate cannot do much better than 1000:1, and only on a run of one byte: an entry over
    // 1 MiB that claims to inflate that far is a bomb, not data.
    static constexpr qint64 MaxInflateRatio = 1000;
    static bool InflatesTooFar(const EntryInfo &entry);
    // The entry of that exact name, read as it inflates, with no copy on disk; null (logged) when
    // there is none or it cannot be read. It reads from this archive, which must stay open while
    // it is used, and only one entry may be open at a time.
    std::unique_ptr<UnzipEntryDevice> OpenEntry(const QString &entryName);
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

// One entry of an open archive as a read-only device: never more than the size the archive
// states, and the read that would end it fails (-1, damaged()) when less came out or the checksum
// does not match. Only reading forward works.
class UnzipEntryDevice : public QIODevice
{
    Q_OBJECT

public:
    ~UnzipEntryDevice() override;

    bool isSequential() const override { return false; }
    qint64 size() const override { return mSize; }
    bool seek(qint64 pos) override;
    bool atEnd() const override { return mDamaged || QIODevice::atEnd(); }
    bool damaged() const { return mDamaged; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    friend class UnzipFile;
    UnzipEntryDevice(void *reader, qint64 size);
    qint64 fail();

    void *mReader;
    qint64 mSize;
    qint64 mRead = 0;
    bool mOpen = true;
    bool mDamaged = false;
};
