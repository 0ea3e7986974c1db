#include "DormLib/common/unzipFile.h"

#include "DormLib/common/fileUtils.h"
#include "DormLib/common/zipRecords.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>
#include <QtEndian>

#include <zip.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kBlockSize = 256 * 1024;
constexpr zip_uint32_t kDosFolderAttribute = 0x10;
constexpr zip_uint32_t kUnixTypeMask = 0170000;
constexpr zip_uint32_t kUnixLink = 0120000;
// The end record alone takes this much: anything shorter is no archive, not an empty one.
constexpr qint64 kSmallestArchive = 22;

// The archive's bytes as the checks before and beside the library read them: through the file's
// handle without moving its position (the library reads through a handle of its own on it), or
// from memory. A window of the bytes is kept, so that records read in order cost few reads.
class ArchiveBytes
{
public:
    ArchiveBytes(int fd, const QByteArray *bytes, qint64 size, qint64 window)
        : mFd(fd), mBytes(bytes), mSize(size), mWindowSize(window)
    {
    }

    qint64 size() const { return mSize; }
    // length bytes at offset, valid until the next call; null when the archive does not hold them.
    const uchar *at(qint64 offset, qint64 length)
    {
        if (offset < 0 || length < 0 || offset > mSize || length > mSize - offset)
            return nullptr;
        if (mBytes)
            return reinterpret_cast<const uchar *>(mBytes->constData()) + offset;
        if (offset < mWindowStart || offset + length > mWindowStart + mWindow.size()) {
            const qint64 want = std::min(std::max(length, mWindowSize), mSize - offset);
            mWindow.resize(qsizetype(want));
            qint64 done = 0;
            while (done < want) {
                const ssize_t got = ::pread(mFd, mWindow.data() + done, size_t(want - done), off_t(offset + done));
                if (got <= 0)
                    break;
                done += got;
            }
            mWindow.resize(qsizetype(done));
            mWindowStart = offset;
            if (done < length)
                return nullptr;
        }
        return reinterpret_cast<const uchar *>(mWindow.constData()) + (offset - mWindowStart);
    }

private:
    int mFd;
    const QByteArray *mBytes;
    qint64 mSize;
    qint64 mWindowSize;
    QByteArray mWindow;
    qint64 mWindowStart = 0;
};

quint16 get16(const uchar *p)
{
    return qFromLittleEndian<quint16>(p);
}
quint32 get32(const uchar *p)
{
    return qFromLittleEndian<quint32>(p);
}
quint64 get64(const uchar *p)
{
    return qFromLittleEndian<quint64>(p);
}

using namespace ziprecords;

// Where the central directory lies and how many records it declares, from the end records.
struct Directory
{
    qint64 entries = -1;
    qint64 offset = 0;
    qint64 size = 0;
};

// Whether a directory of dir's entries can start at its offset and end at end: its first record
// there (an empty one takes no bytes).
bool directoryFits(ArchiveBytes &in, const Directory &dir, qint64 end)
{
    if (dir.offset < 0 || dir.size < 0 || dir.offset + dir.size != end)
        return false;
    if (dir.entries == 0)
        return dir.size == 0;
    const uchar *first = dir.size >= kDirectoryRecordLength ? in.at(dir.offset, 4) : nullptr;
    return first && get32(first) == kDirectorySignature;
}

// The end record under which the archive's central directory lies, with the ZIP64 end record when
// a locator stands before it. The signature is looked for from the end back: a zip stored whole as
// the last entry, or a comment, holds it too, but only the archive's own has its directory ending
// right before it (or before the ZIP64 end record). Nothing is returned for an archive without one:
// the library then refuses it on its own.
std::optional<Directory> readEndRecords(ArchiveBytes &in)
{
    const qint64 tailStart = std::max<qint64>(0, in.size() - kEndLength - kLongestComment);
    const qint64 tailLength = in.size() - tailStart;
    const uchar *tail = in.at(tailStart, tailLength);
    if (!tail)
        return std::nullopt;
    const QByteArray copy(reinterpret_cast<const char *>(tail), qsizetype(tailLength));
    const auto *bytes = reinterpret_cast<const uchar *>(copy.constData());
    const ReadBytes read = [&in](qint64 offset, qint64 length) {
        const uchar *p = in.at(offset, length);
        return p ? QByteArray(reinterpret_cast<const char *>(p), qsizetype(length)) : QByteArray();
    };
    for (qint64 i = tailLength - kEndLength; i >= 0; --i) {
        if (get32(bytes + i) != kEndSignature)
            continue;
        const qint64 position = tailStart + i;
        Directory dir;
        dir.entries = get16(bytes + i + 10);
        dir.size = get32(bytes + i + 12);
        dir.offset = get32(bytes + i + 16);
        const qint64 recordAt = zip64EndRecord(read, position);
        if (recordAt >= 0) {
            const uchar *record = in.at(recordAt, kZip64EndLength);
            if (!record)
                continue;
            const quint64 entries = get64(record + 32);
            const quint64 size = get64(record + 40);
            const quint64 offset = get64(record + 48);
            if (size > quint64(in.size()) || offset > quint64(in.size()))
                continue;
            // Past what the archive holds, a count is no count: it is refused as too many.
            dir.entries = qint64(std::min<quint64>(entries, quint64(LLONG_MAX)));
            dir.size = qint64(size);
            dir.offset = qint64(offset);
            if (directoryFits(in, dir, recordAt))
                return dir;
            continue;
        }
        if (directoryFits(in, dir, position))
            return dir;
    }
    return std::nullopt;
}

// The bytes an entry's data takes, its local header included.
struct DataRange
{
    qint64 start = 0;
    qint64 end = 0;
    qint64 index = 0;
};

enum class Layout { Apart, Unreadable, Shared };

// Reads the directory the library read, record by record, and each entry's local header, and
// finds entries whose data overlap. The library reads the same directory (its names and compressed
// sizes must match record for record), but says nothing of where each entry's data lies. An entry
// whose local header does not name it as the directory does is damaged: it is never read (so where
// that header says its data begins does not matter), and it takes the room its header should.
Layout checkLayout(ArchiveBytes &in, ArchiveBytes &headers, const Directory &dir, zip_t *zip, qint64 &first,
                   qint64 &second, QSet<qint64> &damaged)
{
    if (qint64(zip_get_num_entries(zip, 0)) != dir.entries)
        return Layout::Unreadable;
    std::vector<DataRange> ranges;
    ranges.reserve(size_t(dir.entries));
    qint64 record = dir.offset;
    const qint64 end = dir.offset + dir.size;
    for (qint64 i = 0; i < dir.entries; ++i) {
        const uchar *fixed = record + kDirectoryRecordLength <= end ? in.at(record, kDirectoryRecordLength) : nullptr;
        if (!fixed || get32(fixed) != kDirectorySignature)
            return Layout::Unreadable;
        quint64 compressed = get32(fixed + 20);
        const quint32 size = get32(fixed + 24);
        quint64 offset = get32(fixed + 42);
        const qint64 nameLength = get16(fixed + 28);
        const qint64 extraLength = get16(fixed + 30);
        const qint64 variable = nameLength + extraLength + get16(fixed + 32);
        const uchar *rest = record + kDirectoryRecordLength + variable <= end
            ? in.at(record + kDirectoryRecordLength, nameLength + extraLength)
            : nullptr;
        if (!rest)
            return Layout::Unreadable;
        zip_stat_t stat;
        if (zip_stat_index(zip, zip_uint64_t(i), ZIP_FL_ENC_RAW, &stat) != 0 || !stat.name
            || qint64(std::strlen(stat.name)) != nameLength
            || std::memcmp(stat.name, rest, size_t(nameLength)) != 0)
            return Layout::Unreadable;
        // The ZIP64 extra field holds, in this order, each of these that the record marks.
        for (qint64 e = nameLength; e + 4 <= nameLength + extraLength;) {
            const quint16 id = get16(rest + e);
            const qint64 length = get16(rest + e + 2);
            const qint64 fieldEnd = std::min(e + 4 + length, nameLength + extraLength);
            if (id == 0x0001) {
                qint64 p = e + 4;
                const auto take = [&](quint64 &value) {
                    if (p + 8 <= fieldEnd) {
                        value = get64(rest + p);
                        p += 8;
                    }
                };
                quint64 ignored = 0;
                if (size == 0xFFFFFFFFu)
                    take(ignored);
                if (compressed == 0xFFFFFFFFu)
                    take(compressed);
                if (offset == 0xFFFFFFFFu)
                    take(offset);
                break;
            }
            e += 4 + length;
        }
        if (compressed != quint64(stat.comp_size))
            return Layout::Unreadable;
        // A range past the archive's end is cut at it: it still overlaps whatever follows it.
        DataRange range;
        range.index = i;
        range.start = qint64(std::min<quint64>(offset, quint64(in.size())));
        qint64 header = kLocalHeaderLength + nameLength;
        const uchar *local = headers.at(range.start, kLocalHeaderLength);
        bool sound = local && get32(local) == kLocalSignature && get16(local + 26) == nameLength;
        const qint64 localExtra = sound ? get16(local + 28) : 0;
        if (sound) {
            const uchar *localName = headers.at(range.start + kLocalHeaderLength, nameLength);
            sound = localName && std::memcmp(localName, rest, size_t(nameLength)) == 0;
        }
        if (sound)
            header += localExtra;
        else
            damaged.insert(i);
        const quint64 length = std::min<quint64>(compressed, quint64(in.size())) + quint64(header);
        range.end = qint64(std::min<quint64>(quint64(range.start) + length, quint64(in.size()) + 1));
        ranges.push_back(range);
        record += kDirectoryRecordLength + variable;
    }
    std::sort(ranges.begin(), ranges.end(), [](const DataRange &a, const DataRange &b) {
        return a.start != b.start ? a.start < b.start : a.index < b.index;
    });
    // The entry reaching furthest so far: the next one must start at or after its end.
    const DataRange *furthest = nullptr;
    for (const DataRange &range : ranges) {
        if (furthest && range.start < furthest->end) {
            first = std::min(furthest->index, range.index);
            second = std::max(furthest->index, range.index);
            return Layout::Shared;
        }
        if (!furthest || range.end > furthest->end)
            furthest = &range;
    }
    return Layout::Apart;
}

zip_t *archive(void *handle)
{
    return static_cast<zip_t *>(handle);
}

// Decompresses the entry into out. Fails unless exactly the stated size came out and the
// checksum matched (the library checks it when it reaches the entry's end).
bool extractEntry(zip_t *zip, const UnzipFile::EntryInfo &entry, QIODevice &out,
                  const UnzipFile::ProgressFunction &progress, const UnzipFile::BlockInspector &inspect)
{
    if (entry.encrypted)
        return false;
    zip_file_t *file = zip_fopen_index(zip, zip_uint64_t(entry.index), 0);
    if (!file)
        return false;
    QByteArray buffer(kBlockSize, Qt::Uninitialized);
    qint64 written = 0;
    bool ok = true;
    for (;;) {
        const zip_int64_t got = zip_fread(file, buffer.data(), zip_uint64_t(buffer.size()));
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
        if (inspect && !inspect(entry.name, QByteArrayView(buffer.constData(), qsizetype(got)))) {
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
    zip_fclose(file);
    return ok && written == entry.size && (!inspect || inspect(entry.name, QByteArrayView()));
}

// Extracts the entry to path under a temporary name that takes the real one only on success.
// where names the calling operation in the messages.
bool extractToFile(zip_t *zip, const UnzipFile::EntryInfo &entry, const QString &path,
                   const UnzipFile::ProgressFunction &progress, const UnzipFile::BlockInspector &inspect,
                   const char *where)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        qWarning() << where << "cannot write" << path;
        return false;
    }
    if (!extractEntry(zip, entry, out, progress, inspect)) {
        out.cancelWriting();
        qWarning() << where << "decompression failed for" << entry.name;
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

} // namespace

UnzipFile::UnzipFile() = default;

UnzipFile::~UnzipFile()
{
    Close();
}

bool UnzipFile::Open(const QString &path)
{
    Close();
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        qWarning() << "UnzipFile::Open: cannot open" << path;
        return false;
    }
    // The library reads through a handle of its own on the file opened here (not passed on to
    // programs Quilm starts).
    const int fd = input.size() < kSmallestArchive ? -1 : ::fcntl(input.handle(), F_DUPFD_CLOEXEC, 0);
    FILE *stream = fd < 0 ? nullptr : ::fdopen(fd, "rb");
    if (!stream && fd >= 0)
        ::close(fd);
    zip_source_t *source = nullptr;
    if (stream) {
        zip_error_t error;
        zip_error_init(&error);
        source = zip_source_filep_create(stream, 0, -1, &error);
        zip_error_fini(&error);
        if (!source)
            std::fclose(stream);
    }
    return openArchive(source, path, input.handle(), input.size());
}

bool UnzipFile::OpenBytes(const QByteArray &bytes)
{
    Close();
    mBytes = bytes;
    zip_source_t *source = nullptr;
    if (mBytes.size() >= kSmallestArchive) {
        zip_error_t error;
        zip_error_init(&error);
        source = zip_source_buffer_create(mBytes.constData(), zip_uint64_t(mBytes.size()), 0, &error);
        zip_error_fini(&error);
    }
    return openArchive(source, QStringLiteral("(archive in memory)"), -1, mBytes.size());
}

void UnzipFile::refuse(Refusal refusal, const QString &text, const QString &shownName)
{
    mRefusal = refusal;
    mRefusalText = text;
    qWarning().noquote() << QStringLiteral("UnzipFile::Open: refusing %1: %2").arg(shownName, text);
}

bool UnzipFile::openArchive(void *source, const QString &shownName, int fd, qint64 size)
{
    auto *zipSource = static_cast<zip_source_t *>(source);
    const QByteArray *bytes = fd < 0 ? &mBytes : nullptr;
    ArchiveBytes in(fd, bytes, size, 256 * 1024);
    const std::optional<Directory> dir = zipSource ? readEndRecords(in) : std::nullopt;
    if (dir) {
        mDeclaredEntries = dir->entries;
        if (dir->entries > mMaxEntries) {
            refuse(Refusal::TooManyEntries,
                   tr("its directory declares %1 entries, more than the %2 an archive may hold")
                       .arg(dir->entries)
                       .arg(mMaxEntries),
                   shownName);
            zip_source_free(zipSource);
            mBytes.clear();
            return false;
        }
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_t *zip = zipSource ? zip_open_from_source(zipSource, ZIP_RDONLY, &error) : nullptr;
    if (!zip) {
        qWarning() << "UnzipFile::Open: not a valid ZIP:" << shownName
                   << (zipSource ? zip_error_strerror(&error) : "too short or unreadable");
        zip_error_fini(&error);
        zip_source_free(zipSource);
        mBytes.clear();
        return false;
    }
    zip_error_fini(&error);
    // Small reads spread over the archive: one local header each.
    ArchiveBytes headers(fd, bytes, size, 16 * 1024);
    qint64 first = -1;
    qint64 second = -1;
    const Layout layout = dir ? checkLayout(in, headers, *dir, zip, first, second, mDamagedEntries) : Layout::Unreadable;
    if (layout != Layout::Apart) {
        mDamagedEntries.clear();
        if (layout == Layout::Shared) {
            const auto name = [zip](qint64 index) {
                const char *raw = zip_get_name(zip, zip_uint64_t(index), ZIP_FL_ENC_RAW);
                return raw ? QString::fromUtf8(raw) : QString::number(index);
            };
            refuse(Refusal::SharedData, tr("its entries %1 and %2 share their data").arg(name(first), name(second)),
                   shownName);
        } else {
            qWarning() << "UnzipFile::Open: not a valid ZIP:" << shownName << "its directory cannot be read";
        }
        zip_discard(zip);
        mBytes.clear();
        return false;
    }
    mArchive = zip;
    return true;
}

void UnzipFile::Close()
{
    if (mArchive) {
        zip_discard(archive(mArchive));
        mArchive = nullptr;
    }
    mBytes.clear();
    mDamagedEntries.clear();
    mDeclaredEntries = -1;
    mRefusal = Refusal::None;
    mRefusalText.clear();
}

std::optional<UnzipFile::EntryInfo> UnzipFile::entryAt(qint64 index)
{
    zip_stat_t stat;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // Names as they are stored: the writer stores UTF-8, and no guess at another encoding.
    if (zip_stat_index(archive(mArchive), zip_uint64_t(index), ZIP_FL_ENC_RAW, &stat) != 0
        || zip_file_get_external_attributes(archive(mArchive), zip_uint64_t(index), 0, &system, &attributes) != 0)
        return std::nullopt;
    EntryInfo entry;
    entry.index = index;
    // A first U+FEFF is kept, as it is kept in a file's name.
    entry.name = decodedFileName(QByteArray(stat.name));
    entry.textName = !entry.name.isNull();
    if (!entry.textName)
        entry.name = QString::fromUtf8(stat.name);
    entry.size = qint64(stat.size);
    entry.compressedSize = qint64(stat.comp_size);
    entry.crc = quint32(stat.crc);
    // Sizes past what a signed 64-bit number holds are no file's; a damaged entry has none.
    if (entry.size < 0 || entry.compressedSize < 0 || mDamagedEntries.contains(index))
        entry.size = entry.compressedSize = -1;
    entry.folder = entry.name.endsWith(QLatin1Char('/')) || (attributes & kDosFolderAttribute);
    entry.encrypted = stat.encryption_method != ZIP_EM_NONE;
    entry.link = system == ZIP_OPSYS_UNIX && ((attributes >> 16) & kUnixTypeMask) == kUnixLink;
    return entry;
}

QList<UnzipFile::EntryInfo> UnzipFile::ListEntries(Folders folders)
{
    QList<EntryInfo> list;
    if (!mArchive) {
        qWarning() << "UnzipFile::ListEntries: archive not open";
        return list;
    }
    ForEachEntry(
        [&list](const EntryInfo &entry) {
            list.append(entry);
            return true;
        },
        folders);
    return list;
}

bool UnzipFile::ForEachEntry(const std::function<bool(const EntryInfo &)> &visit, Folders folders)
{
    if (!mArchive)
        return false;
    const qint64 count = EntryCount();
    for (qint64 i = 0; i < count; ++i) {
        const std::optional<EntryInfo> entry = entryAt(i);
        if (!entry) {
            qWarning() << "UnzipFile::ListEntries: file_stat failed for index" << i;
            continue;
        }
        if ((!entry->folder || folders == Folders::Listed) && !visit(*entry))
            break;
    }
    return true;
}

qint64 UnzipFile::EntryCount()
{
    return mArchive ? qint64(zip_get_num_entries(archive(mArchive), 0)) : -1;
}

std::optional<UnzipFile::EntryInfo> UnzipFile::FindEntry(const QString &entryName, Qt::CaseSensitivity cs)
{
    if (!mArchive)
        return std::nullopt;
    const qint64 count = EntryCount();
    for (qint64 i = 0; i < count; ++i) {
        // The full name and nothing else: no library lookup, which may strip or fold it.
        std::optional<EntryInfo> entry = entryAt(i);
        if (entry && entry->name.compare(entryName, cs) == 0)
            return entry;
    }
    return std::nullopt;
}

bool UnzipFile::InflatesTooFar(const EntryInfo &entry)
{
    constexpr qint64 checkedFrom = 1024 * 1024;
    return entry.size > checkedFrom && entry.size / qMax<qint64>(1, entry.compressedSize) >= MaxInflateRatio;
}

std::unique_ptr<UnzipEntryDevice> UnzipFile::OpenEntry(const QString &entryName)
{
    if (!mArchive) {
        qWarning() << "UnzipFile::OpenEntry: archive not open";
        return nullptr;
    }
    const std::optional<EntryInfo> entry = FindEntry(entryName);
    if (!entry) {
        qWarning() << "UnzipFile::OpenEntry: entry not found:" << entryName;
        return nullptr;
    }
    return OpenEntry(*entry);
}

std::unique_ptr<UnzipEntryDevice> UnzipFile::OpenEntry(const EntryInfo &entry)
{
    zip_file_t *file = nullptr;
    if (mArchive && !entry.folder && !entry.link && !entry.encrypted && entry.size >= 0)
        file = zip_fopen_index(archive(mArchive), zip_uint64_t(entry.index), 0);
    if (!file) {
        qWarning() << "UnzipFile::OpenEntry: cannot read" << entry.name;
        return nullptr;
    }
    std::unique_ptr<UnzipEntryDevice> device(new UnzipEntryDevice(file, entry.size));
    device->open(QIODevice::ReadOnly);
    return device;
}

bool UnzipFile::ExtractEntry(const QString &entryName, const QString &destPath, const ProgressFunction &progress)
{
    if (!mArchive) {
        qWarning() << "UnzipFile::ExtractEntry: archive not open";
        return false;
    }
    const std::optional<EntryInfo> entry = FindEntry(entryName);
    if (!entry) {
        qWarning() << "UnzipFile::ExtractEntry: entry not found:" << entryName;
        return false;
    }
    if (!QDir().mkpath(QFileInfo(destPath).absolutePath())) {
        qWarning() << "UnzipFile::ExtractEntry: cannot create destination directory for" << destPath;
        return false;
    }
    return extractToFile(archive(mArchive), *entry, destPath, progress, BlockInspector(), "UnzipFile::ExtractEntry:");
}

bool UnzipFile::ExtractAll(const QString &destDir, const BlockInspector &inspect)
{
    if (!mArchive) {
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

    const qint64 count = EntryCount();
    for (qint64 i = 0; i < count; ++i) {
        const std::optional<EntryInfo> entry = entryAt(i);
        if (!entry) {
            qWarning() << "UnzipFile::ExtractAll: file_stat failed for index" << i;
            return false;
        }
        const QString &name = entry->name;
        if (QDir::isAbsolutePath(name)) {
            qWarning() << "UnzipFile::ExtractAll: rejecting absolute entry path:" << name;
            return false;
        }
        const QString target = QDir::cleanPath(root + QLatin1Char('/') + name);
        if (!isInside(root, target) || !resolvesInside(root, target)) {
            qWarning() << "UnzipFile::ExtractAll: rejecting entry that escapes extraction root:" << name;
            return false;
        }
        if (entry->folder) {
            QDir().mkpath(target);
            continue;
        }
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!extractToFile(archive(mArchive), *entry, target, ProgressFunction(), inspect, "UnzipFile::ExtractAll:"))
            return false;
    }
    return true;
}

namespace {

// The folder name inside parent, made when missing; never a link.
int folderAt(int parent, const QByteArray &name)
{
    if (::mkdirat(parent, name.constData(), 0700) != 0 && errno != EEXIST)
        return -1;
    return ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The folder the last entry went to, open for the next one: entries come folder by folder, and
// walking down from the top again for each file of a deep tree costs more than the file.
struct OpenFolder
{
    int top;
    int fd;
    QStringList parts; // its path below top
    ~OpenFolder() { release(); }
    void release()
    {
        if (fd != top)
            ::close(fd);
        fd = top;
        parts.clear();
    }
};

// Extracts the entry into a new file beside name in the folder open as folder, which takes the
// name only when its data checked out.
bool extractAt(zip_t *zip, const UnzipFile::EntryInfo &entry, int folder, const QByteArray &name,
               const UnzipFile::BlockInspector &inspect)
{
    QByteArray part;
    int fd = -1;
    for (int n = 0; fd < 0 && n < 100; ++n) {
        // A short name of its own: one made from the entry's would not fit beside a name that
        // takes nearly all the bytes a name may take.
        part = ".unzip" + QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".part";
        fd = ::openat(folder, part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    QFile out;
    if (fd < 0 || !out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        qWarning() << "UnzipFile::ExtractAllAt: cannot write" << entry.name;
        return false;
    }
    const bool extracted = extractEntry(zip, entry, out, UnzipFile::ProgressFunction(), inspect);
    const bool written = out.flush() && out.error() == QFileDevice::NoError;
    out.close();
    if (extracted && written && ::renameat(folder, part.constData(), folder, name.constData()) == 0)
        return true;
    ::unlinkat(folder, part.constData(), 0);
    qWarning() << "UnzipFile::ExtractAllAt:" << (extracted ? "cannot write" : "decompression failed for") << entry.name;
    return false;
}

} // namespace

bool UnzipFile::ExtractAllAt(int folder, const BlockInspector &inspect)
{
    if (!mArchive) {
        qWarning() << "UnzipFile::ExtractAllAt: archive not open";
        return false;
    }
    OpenFolder current{folder, folder, {}};
    const qint64 count = EntryCount();
    for (qint64 i = 0; i < count; ++i) {
        const std::optional<EntryInfo> entry = entryAt(i);
        if (!entry) {
            qWarning() << "UnzipFile::ExtractAllAt: file_stat failed for index" << i;
            return false;
        }
        QStringList parts = entry->name.split(QLatin1Char('/'));
        if (entry->folder && parts.size() > 1 && parts.last().isEmpty())
            parts.removeLast();
        // Each part one plain name: nothing absolute, no way up, no empty step.
        for (const QString &part : std::as_const(parts)) {
            if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) {
                qWarning() << "UnzipFile::ExtractAllAt: rejecting entry that escapes extraction root:" << entry->name;
                return false;
            }
        }
        const QByteArray leaf = QFile::encodeName(entry->folder ? QString() : parts.takeLast());
        // Each step is opened through the one before; only the entry's folder stays open.
        if (parts != current.parts) {
            current.release();
            int at = folder;
            for (const QString &part : std::as_const(parts)) {
                const int next = folderAt(at, QFile::encodeName(part));
                if (at != folder)
                    ::close(at);
                at = next;
                if (at < 0) {
                    qWarning() << "UnzipFile::ExtractAllAt: cannot create folder for" << entry->name;
                    return false;
                }
            }
            current.fd = at;
            current.parts = parts;
        }
        if (!entry->folder && !extractAt(archive(mArchive), *entry, current.fd, leaf, inspect))
            return false;
    }
    return true;
}

UnzipEntryDevice::UnzipEntryDevice(void *file, qint64 size) : mFile(file), mSize(size) {}

UnzipEntryDevice::~UnzipEntryDevice()
{
    zip_fclose(static_cast<zip_file_t *>(mFile));
}

bool UnzipEntryDevice::seek(qint64 pos)
{
    return pos == QIODevice::pos() && QIODevice::seek(pos);
}

qint64 UnzipEntryDevice::fail()
{
    mOpen = false;
    mDamaged = true;
    setErrorString(tr("The archive entry is damaged"));
    return -1;
}

// The stated size came out: the library checks the checksum on the read that finds the end.
bool UnzipEntryDevice::finish()
{
    mOpen = false;
    char more = 0;
    return zip_fread(static_cast<zip_file_t *>(mFile), &more, 1) == 0;
}

qint64 UnzipEntryDevice::readData(char *data, qint64 maxSize)
{
    if (mDamaged)
        return -1;
    auto *file = static_cast<zip_file_t *>(mFile);
    qint64 done = 0;
    while (mOpen && done < maxSize) {
        if (mRead == mSize) {
            if (!finish())
                return fail();
            break;
        }
        const qint64 want = qMin(qMin(maxSize - done, mSize - mRead), kBlockSize);
        const zip_int64_t got = zip_fread(file, data + done, zip_uint64_t(want));
        // Less than the stated size before the end is a damaged entry.
        if (got <= 0)
            return fail();
        mRead += got;
        done += got;
    }
    // Checked as soon as the last byte is handed on, so a reader that stops there still learns it.
    if (mOpen && mRead == mSize && !finish())
        return fail();
    return done;
}
