#include "DormLib/common/unzipFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <cstdio>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kBlockSize = 256 * 1024;
constexpr zip_uint32_t kDosFolderAttribute = 0x10;
constexpr zip_uint32_t kUnixTypeMask = 0170000;
constexpr zip_uint32_t kUnixLink = 0120000;
// The end record alone takes this much: anything shorter is no archive, not an empty one.
constexpr qint64 kSmallestArchive = 22;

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
    return openArchive(source, path);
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
    return openArchive(source, QStringLiteral("(archive in memory)"));
}

bool UnzipFile::openArchive(void *source, const QString &shownName)
{
    auto *zipSource = static_cast<zip_source_t *>(source);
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
    entry.name = QString::fromUtf8(stat.name);
    entry.size = qint64(stat.size);
    entry.compressedSize = qint64(stat.comp_size);
    entry.crc = quint32(stat.crc);
    // Sizes past what a signed 64-bit number holds are no file's.
    if (entry.size < 0 || entry.compressedSize < 0)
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
    const qint64 count = EntryCount();
    for (qint64 i = 0; i < count; ++i) {
        const std::optional<EntryInfo> entry = entryAt(i);
        if (!entry) {
            qWarning() << "UnzipFile::ListEntries: file_stat failed for index" << i;
            continue;
        }
        if (!entry->folder || folders == Folders::Listed)
            list.append(*entry);
    }
    return list;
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

// Extracts the entry into a new file beside name in the folder open as folder, which takes the
// name only when its data checked out.
bool extractAt(zip_t *zip, const UnzipFile::EntryInfo &entry, int folder, const QByteArray &name,
               const UnzipFile::BlockInspector &inspect)
{
    QByteArray part;
    int fd = -1;
    for (int n = 0; fd < 0 && n < 100; ++n) {
        part = '.' + name + ".part" + QByteArray::number(n);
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
        // Only the folder of the entry stays open; each step is opened through the one before.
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
        const bool extracted = entry->folder || extractAt(archive(mArchive), *entry, at, leaf, inspect);
        if (at != folder)
            ::close(at);
        if (!extracted)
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
