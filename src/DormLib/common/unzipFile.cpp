#include "DormLib/common/unzipFile.h"

#include "DormLib/common/zipIo.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <minizip/unzip.h>

namespace {

constexpr int kBlockSize = 256 * 1024;
constexpr uLong kDosFolderAttribute = 0x10;
constexpr uLong kEncryptedFlag = 0x1;
constexpr uLong kUnixHost = 3;
constexpr uLong kUnixTypeMask = 0170000;
constexpr uLong kUnixLink = 0120000;

constexpr ZPOS64_T kZip64Mark = 0xFFFFFFFFu;
constexpr quint16 kZip64ExtraId = 0x0001;

struct Entry
{
    QByteArray name;
    qint64 size = 0;
    qint64 compressedSize = 0;
    bool folder = false;
    bool encrypted = false;
    bool link = false;
    bool zip64 = false;
};

// Whether the directory record keeps a size or the entry's position in its ZIP64 extra field.
// The archive library here never reads that field (it compares the 32-bit fields with a 64-bit
// all-ones value), so it would take the marker 0xFFFFFFFF for the value. Without a marked size,
// values in the field stand for the position.
bool usesZip64(const unz_file_info64 &info, const QByteArray &extra)
{
    if (info.uncompressed_size == kZip64Mark || info.compressed_size == kZip64Mark)
        return true;
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const auto byte = [&extra](qsizetype i) { return quint16(quint8(extra.at(i))); };
        const quint16 id = quint16(byte(at) | (byte(at + 1) << 8));
        const quint16 length = quint16(byte(at + 2) | (byte(at + 3) << 8));
        if (id == kZip64ExtraId && length >= 8)
            return true;
        at += 4 + length;
    }
    return false;
}

// Positions the reader on entry index (0 first, then each next in turn) and reads its record.
bool readEntry(unzFile reader, qint64 index, Entry &entry)
{
    if ((index == 0 ? unzGoToFirstFile(reader) : unzGoToNextFile(reader)) != UNZ_OK)
        return false;
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(reader, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    entry.name = QByteArray(int(info.size_filename), Qt::Uninitialized);
    QByteArray extra(qsizetype(info.size_file_extra), Qt::Uninitialized);
    if (unzGetCurrentFileInfo64(reader, &info, entry.name.data(), uLong(entry.name.size()), extra.data(),
                                uLong(extra.size()), nullptr, 0)
        != UNZ_OK)
        return false;
    entry.zip64 = usesZip64(info, extra);
    entry.size = qint64(info.uncompressed_size);
    entry.compressedSize = qint64(info.compressed_size);
    entry.folder = entry.name.endsWith('/') || (info.external_fa & kDosFolderAttribute);
    entry.encrypted = info.flag & kEncryptedFlag;
    entry.link = (info.version >> 8) == kUnixHost && ((info.external_fa >> 16) & kUnixTypeMask) == kUnixLink;
    return true;
}

// Decompresses the current entry into out. Fails unless exactly the stated size came out and the
// checksum matched.
bool extractCurrent(unzFile reader, const Entry &entry, QIODevice &out, const UnzipFile::ProgressFunction &progress,
                    const UnzipFile::BlockInspector &inspect)
{
    const QString name = inspect ? QString::fromUtf8(entry.name) : QString();
    if (entry.encrypted || unzOpenCurrentFile(reader) != UNZ_OK)
        return false;
    QByteArray buffer(kBlockSize, Qt::Uninitialized);
    qint64 written = 0;
    bool ok = true;
    for (;;) {
        const int got = unzReadCurrentFile(reader, buffer.data(), unsigned(buffer.size()));
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        // Never more than the entry says it holds, whatever the stream goes on to produce.
        if (written + got > entry.size) {
            ok = false;
            break;
        }
        if (inspect && !inspect(name, QByteArrayView(buffer.constData(), got))) {
            ok = false;
            break;
        }
        if (out.write(buffer.constData(), got) != got) {
            ok = false;
            break;
        }
        written += got;
        if (progress)
            progress(written, entry.size);
    }
    const bool checked = unzCloseCurrentFile(reader) == UNZ_OK;
    return ok && checked && written == entry.size && (!inspect || inspect(name, QByteArrayView()));
}

// Extracts the current entry to path under a temporary name that takes the real one only on success.
// where names the calling operation in the messages.
bool extractToFile(unzFile reader, const Entry &entry, const QString &path, const QString &shownName,
                   const UnzipFile::ProgressFunction &progress, const UnzipFile::BlockInspector &inspect,
                   const char *where)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        qWarning() << where << "cannot write" << path;
        return false;
    }
    if (!extractCurrent(reader, entry, out, progress, inspect)) {
        out.cancelWriting();
        qWarning() << where << "decompression failed for" << shownName;
        return false;
    }
    if (!out.commit()) {
        qWarning() << where << "cannot write" << path;
        return false;
    }
    return true;
}

bool isInside(const QString &root, const QString &path)
{
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path == root || path.startsWith(prefix);
}

// The textual check cannot see links already on disk: resolve the deepest existing part of the
// target (the target itself when it is a link) and require that to lie inside the root as well.
bool resolvesInside(const QString &root, const QString &target)
{
    QString path = target;
    QFileInfo info(path);
    while (!info.exists() && !info.isSymLink()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return false;
        path = parent;
        info.setFile(path);
    }
    const QString resolved = info.canonicalFilePath();
    return !resolved.isEmpty() && isInside(root, resolved);
}

// Positions the reader on the entry named exactly wanted.
bool findEntry(unzFile reader, const QByteArray &wanted, Entry &entry)
{
    unz_global_info64 global;
    if (unzGetGlobalInfo64(reader, &global) != UNZ_OK)
        return false;
    for (qint64 i = 0; i < qint64(global.number_entry) && readEntry(reader, i, entry); ++i) {
        if (entry.name == wanted)
            return true;
    }
    return false;
}

} // namespace

UnzipFile::UnzipFile() = default;

UnzipFile::~UnzipFile()
{
    Close();
}

bool UnzipFile::Open(const QString &path)
{
    Close();
    mInput.setFileName(path);
    if (!mInput.open(QIODevice::ReadOnly)) {
        qWarning() << "UnzipFile::Open: cannot open" << path;
        return false;
    }
    zlib_filefunc64_def io;
    useOpenFile(io, mInput);
    mReader = unzOpen2_64(QFile::encodeName(path).constData(), &io);
    if (!mReader) {
        qWarning() << "UnzipFile::Open: not a valid ZIP:" << path;
        mInput.close();
        return false;
    }
    mOpen = true;
    return true;
}

void UnzipFile::Close()
{
    if (mOpen) {
        unzClose(static_cast<unzFile>(mReader));
        mReader = nullptr;
        mOpen = false;
    }
    mInput.close();
}

QList<UnzipFile::EntryInfo> UnzipFile::ListEntries()
{
    QList<EntryInfo> list;
    if (!mOpen) {
        qWarning() << "UnzipFile::ListEntries: archive not open";
        return list;
    }
    unz_global_info64 global;
    if (unzGetGlobalInfo64(static_cast<unzFile>(mReader), &global) != UNZ_OK)
        return list;
    for (qint64 i = 0; i < qint64(global.number_entry); ++i) {
        Entry entry;
        if (!readEntry(static_cast<unzFile>(mReader), i, entry)) {
            // Entries are found one after another, so nothing past a broken record can be reached.
            qWarning() << "UnzipFile::ListEntries: file_stat failed for index" << i;
            break;
        }
        if (!entry.folder)
            list.append({QString::fromUtf8(entry.name), entry.size, entry.compressedSize, entry.link, entry.zip64});
    }
    return list;
}

qint64 UnzipFile::EntryCount()
{
    unz_global_info64 global;
    if (!mOpen || unzGetGlobalInfo64(static_cast<unzFile>(mReader), &global) != UNZ_OK)
        return -1;
    return qint64(global.number_entry);
}

bool UnzipFile::InflatesTooFar(const EntryInfo &entry)
{
    constexpr qint64 checkedFrom = 1024 * 1024;
    return entry.size > checkedFrom && entry.size / qMax<qint64>(1, entry.compressedSize) >= MaxInflateRatio;
}

std::unique_ptr<UnzipEntryDevice> UnzipFile::OpenEntry(const QString &entryName)
{
    if (!mOpen) {
        qWarning() << "UnzipFile::OpenEntry: archive not open";
        return nullptr;
    }
    auto *reader = static_cast<unzFile>(mReader);
    Entry entry;
    if (!findEntry(reader, entryName.toUtf8(), entry)) {
        qWarning() << "UnzipFile::OpenEntry: entry not found:" << entryName;
        return nullptr;
    }
    if (entry.folder || entry.link || entry.encrypted || unzOpenCurrentFile(reader) != UNZ_OK) {
        qWarning() << "UnzipFile::OpenEntry: cannot read" << entryName;
        return nullptr;
    }
    std::unique_ptr<UnzipEntryDevice> device(new UnzipEntryDevice(mReader, entry.size));
    device->open(QIODevice::ReadOnly);
    return device;
}

bool UnzipFile::ExtractEntry(const QString &entryName, const QString &destPath, const ProgressFunction &progress)
{
    if (!mOpen) {
        qWarning() << "UnzipFile::ExtractEntry: archive not open";
        return false;
    }
    auto *reader = static_cast<unzFile>(mReader);
    // Own lookup: exact bytes of the full name, with no limit on its length.
    Entry entry;
    if (!findEntry(reader, entryName.toUtf8(), entry)) {
        qWarning() << "UnzipFile::ExtractEntry: entry not found:" << entryName;
        return false;
    }
    if (!QDir().mkpath(QFileInfo(destPath).absolutePath())) {
        qWarning() << "UnzipFile::ExtractEntry: cannot create destination directory for" << destPath;
        return false;
    }
    return extractToFile(reader, entry, destPath, entryName, progress, BlockInspector(), "UnzipFile::ExtractEntry:");
}

bool UnzipFile::ExtractAll(const QString &destDir, const BlockInspector &inspect)
{
    if (!mOpen) {
        qWarning() << "UnzipFile::ExtractAll: archive not open";
        return false;
    }
    if (!QDir().mkpath(destDir)) {
        qWarning() << "UnzipFile::ExtractAll: cannot create destination:" << destDir;
        return false;
    }
    const QString root = QFileInfo(destDir).canonicalFilePath();
    if (root.isEmpty()) {
        qWarning() << "UnzipFile::ExtractAll: cannot resolve destination:" << destDir;
        return false;
    }

    auto *reader = static_cast<unzFile>(mReader);
    unz_global_info64 global;
    if (unzGetGlobalInfo64(reader, &global) != UNZ_OK)
        return false;
    for (qint64 i = 0; i < qint64(global.number_entry); ++i) {
        Entry entry;
        if (!readEntry(reader, i, entry)) {
            // Entries are found one after another: the rest of the archive cannot be reached.
            qWarning() << "UnzipFile::ExtractAll: file_stat failed for index" << i;
            return false;
        }
        const QString name = QString::fromUtf8(entry.name);
        if (QDir::isAbsolutePath(name)) {
            qWarning() << "UnzipFile::ExtractAll: rejecting absolute entry path:" << name;
            return false;
        }
        const QString target = QDir::cleanPath(root + QLatin1Char('/') + name);
        if (!isInside(root, target) || !resolvesInside(root, target)) {
            qWarning() << "UnzipFile::ExtractAll: rejecting entry that escapes extraction root:" << name;
            return false;
        }
        if (entry.folder) {
            QDir().mkpath(target);
            continue;
        }
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!extractToFile(reader, entry, target, name, ProgressFunction(), inspect, "UnzipFile::ExtractAll:"))
            return false;
    }
    return true;
}

UnzipEntryDevice::UnzipEntryDevice(void *reader, qint64 size) : mReader(reader), mSize(size) {}

UnzipEntryDevice::~UnzipEntryDevice()
{
    if (mOpen)
        unzCloseCurrentFile(static_cast<unzFile>(mReader));
}

bool UnzipEntryDevice::seek(qint64 pos)
{
    return pos == QIODevice::pos() && QIODevice::seek(pos);
}

qint64 UnzipEntryDevice::fail()
{
    mDamaged = true;
    setErrorString(tr("The archive entry is damaged"));
    return -1;
}

qint64 UnzipEntryDevice::readData(char *data, qint64 maxSize)
{
    if (mDamaged)
        return -1;
    auto *reader = static_cast<unzFile>(mReader);
    qint64 done = 0;
    while (mOpen && done < maxSize) {
        const int got = unzReadCurrentFile(reader, data + done, unsigned(qMin<qint64>(maxSize - done, kBlockSize)));
        if (got < 0)
            return fail();
        if (got == 0) {
            // The checksum is only known once the stated size came out whole.
            mOpen = false;
            if (mRead != mSize || unzCloseCurrentFile(reader) != UNZ_OK)
                return fail();
            break;
        }
        mRead += got;
        done += got;
    }
    return done;
}
