#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class UnzipEntryDevice;

// Reads a zip archive, ZIP64 included: lists it, reads or extracts one entry by its name, or
// extracts everything into a folder without letting any entry land outside that folder. A file is
// written under a temporary name and takes its own only when its data checked out, so a failed
// entry neither leaves a partial file nor removes one that was there before. The archive is read
// from its file as needed, or from bytes already in memory; an entry is never held whole.
class UnzipFile : public QObject
{
    Q_OBJECT

public:
    struct EntryInfo
    {
        QString name; // full name inside the archive
        bool textName = true; // false: the stored name is no UTF-8 text, and name shows it with U+FFFD
        qint64 size = 0; // uncompressed bytes; -1 (as compressedSize) for an entry that cannot be read
        qint64 compressedSize = 0; // bytes stored in the archive
        quint32 crc = 0; // CRC-32 of the uncompressed bytes, as the directory states it
        bool link = false; // stored as a symbolic link by a Unix zip tool
        bool folder = false;
        bool encrypted = false;
        qint64 index = -1; // position in the archive's directory
    };
    enum class Folders { Left, Listed };
    // Called after each block written: (bytes written so far, the entry's size).
    using ProgressFunction = std::function<void(qint64, qint64)>;
    // Sees each block of an entry as it is unpacked, then an empty block at its end: (entry name,
    // block). Returning false stops the extraction; the entry's file is not left behind.
    using BlockInspector = std::function<bool(const QString &, QByteArrayView)>;

    UnzipFile();
    ~UnzipFile() override;

    // The library keeps a few hundred bytes for every entry of the directory it reads: an archive
    // whose end records declare more entries than this is refused before its directory is read.
    static constexpr qint64 MaxEntries = 500000;
    // Why Open refused an archive it could read; None when it did not.
    enum class Refusal { None, TooManyEntries, SharedData };

    // An archive is refused as well when two of its entries' data overlap (two directory records
    // naming one entry's data would unpack it twice). An entry whose local header does not name it
    // as the directory does is damaged: it is listed with a size of -1 and cannot be read.
    bool Open(const QString &path);
    // The same over an archive in memory; the bytes are shared, not copied.
    bool OpenBytes(const QByteArray &bytes);
    // For the archives opened from now on; MaxEntries until set.
    void SetMaxEntries(qint64 maxEntries) { mMaxEntries = maxEntries; }
    Refusal refusal() const { return mRefusal; }
    // The refusal's cause for a message ("its entries a and b share their data"); empty for None.
    QString refusalText() const { return mRefusalText; }
    // The entries the end records declare, as read before the directory; -1 when they were not read.
    qint64 DeclaredEntries() const { return mDeclaredEntries; }
    // In archive order; folders only when asked for.
    QList<EntryInfo> ListEntries(Folders folders = Folders::Left);
    // Hands each entry to visit in archive order, one at a time, until it returns false; folders
    // only when asked for. False when no archive is open.
    bool ForEachEntry(const std::function<bool(const EntryInfo &)> &visit, Folders folders = Folders::Left);
    // Every entry the archive's directory declares, folders included; -1 when it cannot be read.
    qint64 EntryCount();
    // The first entry of that name, case-sensitively unless asked otherwise.
    std::optional<EntryInfo> FindEntry(const QString &entryName, Qt::CaseSensitivity cs = Qt::CaseSensitive);
    // Deflate cannot do much better than 1000:1, and only on a run of one byte: an entry over
    // 1 MiB that claims to inflate that far is a bomb, not data.
    static constexpr qint64 MaxInflateRatio = 1000;
    static bool InflatesTooFar(const EntryInfo &entry);
    // The entry of that exact name, read as it inflates, with no copy on disk; null (logged) when
    // there is none or it cannot be read. It reads from this archive, which must stay open while
    // it is used.
    std::unique_ptr<UnzipEntryDevice> OpenEntry(const QString &entryName);
    // The same for an entry this archive listed or found.
    std::unique_ptr<UnzipEntryDevice> OpenEntry(const EntryInfo &entry);
    // Looks the entry up by its full name, case-sensitively.
    bool ExtractEntry(const QString &entryName, const QString &destPath,
                      const ProgressFunction &progress = ProgressFunction());
    bool ExtractAll(const QString &destDir, const BlockInspector &inspect = BlockInspector());
    // The same into a folder held open as the descriptor folder: every folder and file is made
    // and opened through the one above it, never by a path and never through a link, so a folder
    // renamed or swapped for a link meanwhile leads nothing elsewhere.
    bool ExtractAllAt(int folder, const BlockInspector &inspect = BlockInspector());
    void Close();

private:
    // source: the library's source of the archive; fd: the file's handle the checks read through
    // (-1: they read mBytes); size: the archive's length.
    bool openArchive(void *source, const QString &shownName, int fd, qint64 size);
    void refuse(Refusal refusal, const QString &text, const QString &shownName);
    std::optional<EntryInfo> entryAt(qint64 index);

    void *mArchive = nullptr; // libzip handle while open
    QByteArray mBytes; // the archive, when it is read from memory
    // Entries whose local header does not name them as the directory does: read as having no size.
    QSet<qint64> mDamagedEntries;
    qint64 mMaxEntries = MaxEntries;
    qint64 mDeclaredEntries = -1;
    Refusal mRefusal = Refusal::None;
    QString mRefusalText;
};

// One entry of an open archive as a read-only device: never more than the size the archive
// states, and the read that ends it fails (-1, damaged()) when less came out or the checksum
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
    UnzipEntryDevice(void *file, qint64 size);
    qint64 fail();
    bool finish();

    void *mFile; // libzip's open entry, closed with the device
    qint64 mSize;
    qint64 mRead = 0;
    bool mOpen = true;
    bool mDamaged = false;
};
