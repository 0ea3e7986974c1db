#include "DormLib/common/zipFile.h"

#include "DormLib/common/fileUtils.h"
#include "DormLib/common/leftoverFolders.h"
#include "DormLib/common/progressDialog.h"
#include "DormLib/common/zipRecords.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <minizip/ioapi.h>
#include <minizip/zip.h>
#include <zlib.h>

namespace {

constexpr qint64 kBlockSize = 1 << 20;
constexpr qint64 kReportEvery = 4194304;
// Entries this large get room for 64-bit sizes in their local header; deflate may grow data slightly.
constexpr qint64 kZip64From = 0xF0000000LL;
constexpr uLong kUtf8NameFlag = 0x0800;
constexpr uLong kDosFolderAttribute = 0x10;

// The name a file or folder has in its parent, also for "." or a path with a trailing separator.
QString ownName(const QFileInfo &info)
{
    return QFileInfo(QDir::cleanPath(info.absoluteFilePath())).fileName();
}

// Zip stores local date and time with two-second steps, from 1980 to 2107.
quint32 dosTime(const QDateTime &when)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(when.toSecsSinceEpoch()).toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    if (!local.isValid() || d.year() < 1980)
        return (1u << 21) | (1u << 16);
    if (d.year() > 2107)
        return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    return (quint32(d.year() - 1980) << 25) | (quint32(d.month()) << 21) | (quint32(d.day()) << 16)
         | (quint32(t.hour()) << 11) | (quint32(t.minute()) << 5) | quint32(t.second() / 2);
}

uLong nameFlags(const QByteArray &name)
{
    const bool ascii = std::all_of(name.cbegin(), name.cend(), [](char c) { return uchar(c) < 0x80; });
    return ascii ? 0 : kUtf8NameFlag;
}

QFile *asFile(voidpf stream) { return static_cast<QFile *>(stream); }

voidpf ZCALLBACK openFile(voidpf opaque, const void *, int) { return opaque; }
int ZCALLBACK closeFile(voidpf, voidpf) { return 0; }

uLong ZCALLBACK readFile(voidpf, voidpf stream, void *buf, uLong size)
{
    const qint64 got = asFile(stream)->read(static_cast<char *>(buf), qint64(size));
    return got > 0 ? uLong(got) : 0;
}

ZPOS64_T ZCALLBACK tellFile(voidpf, voidpf stream) { return ZPOS64_T(asFile(stream)->pos()); }

long ZCALLBACK seekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    QFile *file = asFile(stream);
    qint64 base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = file->pos();
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = file->size();
    return file->seek(base + qint64(offset)) ? 0 : -1;
}

int ZCALLBACK fileError(voidpf, voidpf stream) { return asFile(stream)->error() != QFileDevice::NoError ? 1 : 0; }

// Writes go through ZipFile::Write, which reports a short write.
uLong ZCALLBACK writeArchive(voidpf, voidpf stream, const void *buf, uLong size)
{
    const quint64 pos = stream ? quint64(static_cast<QFile *>(stream)->pos()) : 0;
    return uLong(ZipFile::Write(stream, pos, buf, size));
}

using namespace ziprecords;
// Version 4.5 of the format brought ZIP64.
constexpr quint16 kZip64Version = 45;

// The records of the central directory that lies at offset and takes size bytes; -1 when they do
// not fill it exactly.
qint64 directoryRecords(QFile &file, qint64 offset, qint64 size)
{
    if (!file.seek(offset))
        return -1;
    QByteArray buffer;
    qint64 read = 0;
    qint64 at = 0; // of the next record, in buffer
    qint64 records = 0;
    while (read < size || at < buffer.size()) {
        if (buffer.size() - at < kDirectoryRecordLength + 3 * 0xFFFF && read < size) {
            buffer.remove(0, at);
            at = 0;
            const qint64 want = qMin(kBlockSize, size - read);
            const QByteArray more = file.read(want);
            if (more.size() != want)
                return -1;
            buffer += more;
            read += want;
        }
        const auto *p = reinterpret_cast<const uchar *>(buffer.constData()) + at;
        if (buffer.size() - at < kDirectoryRecordLength || qFromLittleEndian<quint32>(p) != kDirectorySignature)
            return -1;
        at += kDirectoryRecordLength + qFromLittleEndian<quint16>(p + 28) + qFromLittleEndian<quint16>(p + 30)
            + qFromLittleEndian<quint16>(p + 32);
        if (at > buffer.size())
            return -1;
        ++records;
    }
    return records;
}

// minizip 1.1 writes the ZIP64 end records only for a directory that starts past 4 GiB: with 65,535
// entries or more its end record holds 0xFFFF for their count, and nothing says how many there are.
// Zip tools then refuse the archive. The records are put before the end record here; a minizip that
// wrote them itself is left alone. They are put there as well when the directory's last bytes (the
// last entry's name) read as a locator's signature: readers that take them for one refuse the
// archive, and a real locator ends the guessing.
bool addZip64EndRecords(QFile &file)
{
    const ReadBytes read = [&file](qint64 offset, qint64 length) {
        return file.seek(offset) ? file.read(length) : QByteArray();
    };
    const qint64 end = closingEndRecord(read, file.size());
    const QByteArray closing = end < 0 ? QByteArray() : read(end, file.size() - end);
    if (closing.size() < kEndLength)
        return false;
    if (zip64EndRecord(read, end) >= 0)
        return true;
    const auto *p = reinterpret_cast<const uchar *>(closing.constData());
    const QByteArray before = end >= kLocatorLength ? read(end - kLocatorLength, 4) : QByteArray();
    const bool looksLikeLocator
        = before.size() == 4 && qFromLittleEndian<quint32>(before.constData()) == kZip64LocatorSignature;
    if (qFromLittleEndian<quint16>(p + 10) != 0xFFFF && !looksLikeLocator)
        return true;
    const qint64 size = qFromLittleEndian<quint32>(p + 12);
    const qint64 offset = qFromLittleEndian<quint32>(p + 16);
    const qint64 entries = directoryRecords(file, offset, size);
    if (entries < 0 || offset + size != end)
        return false;

    QByteArray tail(kZip64EndLength + kLocatorLength, '\0');
    uchar *zip64 = reinterpret_cast<uchar *>(tail.data());
    qToLittleEndian<quint32>(kZip64EndSignature, zip64);
    qToLittleEndian<quint64>(kZip64EndLength - 12, zip64 + 4);
    qToLittleEndian<quint16>(kZip64Version, zip64 + 12);
    qToLittleEndian<quint16>(kZip64Version, zip64 + 14);
    qToLittleEndian<quint64>(entries, zip64 + 24);
    qToLittleEndian<quint64>(entries, zip64 + 32);
    qToLittleEndian<quint64>(size, zip64 + 40);
    qToLittleEndian<quint64>(offset, zip64 + 48);
    uchar *locator = zip64 + kZip64EndLength;
    qToLittleEndian<quint32>(kZip64LocatorSignature, locator);
    qToLittleEndian<quint64>(end, locator + 8);
    qToLittleEndian<quint32>(1, locator + 16);
    tail += closing;
    return file.seek(end) && file.write(tail) == tail.size();
}

// Feeds what the stream holds to the open entry; Z_FINISH also ends the deflate stream.
bool pumpDeflate(z_stream &zs, zipFile writer, QByteArray &out, int flush)
{
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = uInt(out.size());
        const int rc = deflate(&zs, flush);
        if (rc == Z_STREAM_ERROR)
            return false;
        const uInt produced = uInt(out.size()) - zs.avail_out;
        if (produced > 0 && zipWriteInFileInZip(writer, out.constData(), produced) != ZIP_OK)
            return false;
        if (flush == Z_FINISH ? rc == Z_STREAM_END : zs.avail_out != 0)
            return true;
        if (produced == 0)
            return false;
    }
}

} // namespace

// --- FileQueue --------------------------------------------------------------

bool FileQueue::AddFile(const QString &path, const QString &name)
{
    const QFileInfo info(path);
    return addEntry(info, info.canonicalFilePath(), name);
}

bool FileQueue::addEntry(const QFileInfo &info, const QString &canonical, const QString &name)
{
    const QString entryName = name.isEmpty() ? ownName(info) : name;
    if (info.isDir()) {
        ++folders;
    } else if (!info.exists()) {
        qWarning() << "file doesn't exist" << info.filePath();
        unqueued << entryName;
        return false;
    } else {
        ++files;
        bytes += info.size();
    }
    entries.append(qMakePair(canonical, entryName));
    // A folder is written with its "/".
    const int depth = entryFolderDepth(info.isDir() ? entryName + QLatin1Char('/') : entryName);
    if (depth > deepest) {
        deepest = depth;
        deepestName = entryName;
    }
    QCoreApplication::processEvents();
    return true;
}

bool FileQueue::AddDirectory(const QString &path, const QString &prefix)
{
    const QFileInfo info(path);
    return addDirectory(info.canonicalFilePath(), prefix.isEmpty() ? ownName(info) : prefix, info);
}

bool FileQueue::addDirectory(const QString &folder, const QString &base, const QFileInfo &info)
{
    if (!info.isDir() || !info.isReadable()) {
        qWarning() << info.filePath() << "can't read directory";
        unqueued << base;
        return false;
    }
    if (!addEntry(info, folder, base))
        return false;

    // Listed through the folder's handle, as the bytes the file system holds: a path made from a
    // name decoded on its own may lead to another file (a first U+FEFF dropped, or a name that is no
    // UTF-8 text taken for the one that is its replacement text), and such a file would be missed or
    // packed twice without a word.
    const HeldFolder held = HeldFolder::open(folder);
    if (!held.isOpen()) {
        qWarning() << info.filePath() << "can't read directory";
        unqueued << base;
        return false;
    }
    QStringList notTextHere;
    QStringList names = held.names(&notTextHere);
    std::sort(names.begin(), names.end());

    // What is no link in a resolved folder has its resolved path beside it: resolving each entry's
    // whole path again would cost, 200 folders deep, more than writing the file.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    bool ok = true;
    for (const QString &name : std::as_const(notTextHere)) {
        qWarning() << "skipping a name that is no UTF-8 text:" << prefix + name;
        notText << base + QLatin1Char('/') + name;
        ok = false;
    }
    for (const QString &name : std::as_const(names)) {
        const QString canonical = prefix + name;
        const QString entryName = base + QLatin1Char('/') + name;
        const QFileInfo child(canonical);
        if (child.isSymLink())
            qWarning() << "skipping symlink" << child.absoluteFilePath() << child.symLinkTarget();
        else if (child.isDir())
            ok = addDirectory(canonical, entryName, child) && ok;
        else if (child.isFile())
            ok = addEntry(child, canonical, entryName) && ok;
        // Pipes and other special files are left out: reading one would block.
    }
    return ok;
}

int FileQueue::Remove(const QString &path, QString *name)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        return 0;

    int removed = 0;
    for (int i = 0; i < entries.size();) {
        if (entries.at(i).first != canonical) {
            ++i;
            continue;
        }
        if (name)
            *name = entries.at(i).second;
        else
            qDebug() << "skipping file:" << path;
        if (info.isDir()) {
            --folders;
        } else {
            --files;
            bytes -= info.size();
        }
        entries.removeAt(i);
        ++removed;
    }
    if (removed > 1)
        qWarning() << removed << "copies found in zip queue:" << path;
    return removed;
}

QString FileQueue::toString() const
{
    return QStringLiteral("%1 directories, %2 files, %3 bytes").arg(folders).arg(files).arg(bytes);
}

// --- ZipFile ----------------------------------------------------------------

ZipFile::ZipFile() = default;

ZipFile::~ZipFile()
{
    Close();
    if (mDeflate) {
        deflateEnd(mDeflate);
        delete mDeflate;
    }
}

bool ZipFile::Open(const QString &filepath)
{
    if (mWriter)
        Close();
    mPath = filepath;

    if (QFileInfo(filepath).isDir()) {
        qWarning() << "Could not open" << filepath << "for writing, error code" << int(QFileDevice::OpenError)
                   << QStringLiteral("Is a directory");
        return false;
    }
    // Built under a name of its own beside the target; an older file there stays until Close.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Cut so that a target name of 255 bytes still has a temporary name beside it.
        const QFileInfo target(filepath);
        mFile.setFileName(target.path() + QLatin1Char('/')
                          + fittedFileName(QString(), target.fileName(),
                                           QStringLiteral(".%1.part")
                                               .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))));
        if (mFile.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered) || !mFile.exists())
            break;
    }
    if (!mFile.isOpen()) {
        qWarning() << "Could not open" << filepath << "for writing, error code" << int(mFile.error())
                   << mFile.errorString();
        return false;
    }

    // The archive library writes through the file opened here.
    zlib_filefunc64_def io = {};
    io.zopen64_file = openFile;
    io.zread_file = readFile;
    io.zwrite_file = writeArchive;
    io.ztell64_file = tellFile;
    io.zseek64_file = seekFile;
    io.zclose_file = closeFile;
    io.zerror_file = fileError;
    io.opaque = &mFile;
    mWriter = zipOpen2_64(QFile::encodeName(mFile.fileName()).constData(), APPEND_STATUS_CREATE, nullptr, &io);
    if (!mWriter) {
        qWarning() << "unable to initialize miniz writer" << "10.1.0" << mFile.errorString();
        discard();
        return false;
    }
    return true;
}

size_t ZipFile::Write(void *handle, quint64 offset, const void *data, size_t count)
{
    Q_UNUSED(offset); // the archive positions the file itself before writing
    auto *file = static_cast<QFile *>(handle);
    if (!file) {
        qCritical() << "null pointer passed to ZipFile::Write!";
        return 0;
    }
    const qint64 written = file->write(static_cast<const char *>(data), qint64(count));
    if (written < qint64(count))
        qWarning() << "error writing to" << file->fileName();
    return written > 0 ? size_t(written) : 0;
}

bool ZipFile::AddFile(const QString &path, const QString &name)
{
    if (!mWriter) {
        qWarning() << mPath << "has not been opened for writing";
        return false;
    }
    const QFileInfo info(path);
    QString entryName = name.isEmpty() ? ownName(info) : name;
    const quint32 when = dosTime(info.lastModified());

    bool ok = false;
    if (info.isDir()) {
        entryName += QLatin1Char('/');
        mProgress += 1;
        const QByteArray encoded = entryName.toLocal8Bit();
        zip_fileinfo zi = {};
        zi.dosDate = when;
        zi.external_fa = kDosFolderAttribute;
        ok = zipOpenNewFileInZip4_64(mWriter, encoded.constData(), &zi, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0,
                                     -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                     nameFlags(encoded), 0) == ZIP_OK;
        ok = zipCloseFileInZip(mWriter) == ZIP_OK && ok;
        if (!ok)
            qWarning() << "unable to add" << entryName << ":" << 0 << "bytes" << "file write failed";
    } else {
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly)) {
            qWarning() << path << "can't open";
            return false;
        }
        const qint64 base = mProgress;
        const qint64 size = source.size();
        QString error;
        ok = writeFileEntry(source, entryName.toLocal8Bit(), when, base, error);
        if (!ok)
            qWarning() << "unable to add" << entryName << ":" << size << "bytes" << error;
        mProgress = base + size;
    }

    emit setProgressValue(int(mProgress >> 10));
    QCoreApplication::processEvents();
    return ok;
}

bool ZipFile::writeFileEntry(QFile &source, const QByteArray &name, quint32 dosTime, qint64 base, QString &error)
{
    // Deflated here rather than by the archive library so that a failed entry can be closed with a
    // checksum that does not verify: readers then refuse it instead of taking a cut-off file as whole.
    // One deflate state and one pair of buffers serve every entry: made anew for each of many
    // small files, they cost more than the files.
    if (!mDeflate) {
        auto *state = new z_stream{};
        if (deflateInit2(state, 1, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK) {
            delete state;
            error = QStringLiteral("compression failed");
            return false;
        }
        mDeflate = state;
        mIn.resize(int(kBlockSize));
        mOut.resize(int(kBlockSize));
    } else if (deflateReset(mDeflate) != Z_OK) {
        error = QStringLiteral("compression failed");
        return false;
    }
    z_stream &zs = *mDeflate;
    QByteArray &in = mIn;
    QByteArray &out = mOut;
    const qint64 size = source.size();
    zip_fileinfo zi = {};
    zi.dosDate = dosTime;
    if (zipOpenNewFileInZip4_64(mWriter, name.constData(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 1,
                                -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, nameFlags(name),
                                size >= kZip64From ? 1 : 0) != ZIP_OK) {
        error = QStringLiteral("file write failed");
        return false;
    }

    uLong crc = crc32(0L, Z_NULL, 0);
    qint64 offset = 0;
    bool ok = true;
    while (offset < size) {
        if (mAbort) {
            error = QStringLiteral("file read failed: aborted");
            ok = false;
            break;
        }
        const qint64 got = source.read(in.data(), qMin(kBlockSize, size - offset));
        if (got <= 0) {
            error = QStringLiteral("file read failed");
            ok = false;
            break;
        }
        crc = crc32(crc, reinterpret_cast<const Bytef *>(in.constData()), uInt(got));
        offset += got;
        zs.next_in = reinterpret_cast<Bytef *>(in.data());
        zs.avail_in = uInt(got);
        if (!pumpDeflate(zs, static_cast<zipFile>(mWriter), out, Z_NO_FLUSH)) {
            error = QStringLiteral("file write failed");
            ok = false;
            break;
        }
        reportProgress(base + offset);
    }

    zs.avail_in = 0;
    if (!pumpDeflate(zs, static_cast<zipFile>(mWriter), out, Z_FINISH) && ok) {
        error = QStringLiteral("file write failed");
        ok = false;
    }
    const uLong storedCrc = ok ? crc : (crc ^ 0xFFFFFFFFUL);
    if (zipCloseFileInZipRaw64(mWriter, ZPOS64_T(offset), storedCrc) != ZIP_OK && ok) {
        error = QStringLiteral("file write failed");
        ok = false;
    }
    return ok;
}

void ZipFile::reportProgress(qint64 position)
{
    if (position - mLastReported < kReportEvery)
        return;
    mLastReported = position;
    mProgress = position;
    emit setProgressValue(int(position >> 10));
    // Where an Abort click is noticed during a large file.
    QCoreApplication::processEvents();
}

bool ZipFile::AddDirectory(const QString &path, const QString &prefix, ProgressDialog *progress)
{
    FileQueue queue;
    queue.AddDirectory(path, prefix);
    return AddFiles(queue, progress);
}

bool ZipFile::AddFiles(FileQueue &queue, ProgressDialog *progress)
{
    // Neither the archive being built nor an older one it will replace belongs inside it.
    queue.Remove(mFile.fileName());
    queue.Remove(mPath);
    qDebug().noquote() << "Adding" << queue.toString();

    mAbort = false;
    mProgress = 0;
    mLastReported = 0;

    QPointer<ProgressDialog> dialog(progress);
    QList<QMetaObject::Connection> connections;
    if (dialog) {
        dialog->addAbortButton();
        // Shown without blocking; QDialog::open() would narrow it to window-modal.
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        connections << connect(this, &ZipFile::setProgressMax, dialog, &ProgressDialog::setProgressMax)
                    << connect(this, &ZipFile::setProgressValue, dialog, &ProgressDialog::setProgressValue)
                    << connect(dialog, &ProgressDialog::abortClicked, this, &ZipFile::abort);
    }

    emit setProgressValue(int(mProgress >> 10));
    emit setProgressMax(int((queue.bytes + queue.folders) >> 10));
    QCoreApplication::processEvents();

    bool ok = true;
    const auto entries = queue.entries;
    for (const auto &entry : entries) {
        ok = AddFile(entry.first, entry.second);
        if (!ok || mAbort)
            break;
    }

    for (const auto &connection : std::as_const(connections))
        disconnect(connection);
    if (dialog) {
        dialog->close();
        dialog->deleteLater();
    }

    if (ok && !mAbort) {
        qDebug() << "Created" << mPath << mFile.size() << "bytes";
        return true;
    }
    // An abort is an abort wherever it was noticed, between entries or inside one.
    if (mAbort)
        qDebug() << "User canceled zip creation.";
    else
        qWarning() << "Unable to create" << mPath;
    discard();
    return false;
}

void ZipFile::abort()
{
    mAbort = true;
}

bool ZipFile::Close(const std::function<bool(const QString &finished)> &accept)
{
    if (!mWriter)
        return false;
    bool ok = zipClose(static_cast<zipFile>(mWriter), nullptr) == ZIP_OK;
    mWriter = nullptr;
    ok = ok && addZip64EndRecords(mFile);
    ok = ok && mFile.error() == QFileDevice::NoError;
    mFile.close();
    ok = ok && mFile.error() == QFileDevice::NoError;
    if (!ok) {
        qWarning() << "ZipFile::Close: could not finish" << mPath << mFile.errorString();
        mFile.remove();
        return false;
    }
    if (accept && !accept(mFile.fileName())) {
        qWarning() << "ZipFile::Close: the finished archive was not accepted for" << mPath;
        mFile.remove();
        return false;
    }
    // rename() replaces an existing file in one step, so the target is never missing.
    if (std::rename(QFile::encodeName(mFile.fileName()).constData(), QFile::encodeName(mPath).constData()) != 0) {
        qWarning() << "ZipFile::Close: could not move" << mFile.fileName() << "to" << mPath << qt_error_string(errno);
        mFile.remove();
        return false;
    }
    return true;
}

void ZipFile::discard()
{
    if (mWriter) {
        zipClose(static_cast<zipFile>(mWriter), nullptr);
        mWriter = nullptr;
    }
    mFile.close();
    mFile.remove();
}
