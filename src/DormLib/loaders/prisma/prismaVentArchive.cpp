#include "DormLib/loaders/prisma/prismaVentArchive.h"

#include "DormLib/import/importedFiles.h"

#include <QFile>
#include <QFileInfo>

#include <minizip/unzip.h>

#include <cstring>

namespace {

// minizip reads the archive through these callbacks, from memory, never from disk.
struct MemoryStream
{
    const QByteArray *bytes = nullptr;
    ZPOS64_T position = 0;
};

voidpf ZCALLBACK memOpen(voidpf opaque, const void *, int)
{
    return opaque;
}

uLong ZCALLBACK memRead(voidpf, voidpf stream, void *buf, uLong size)
{
    auto *m = static_cast<MemoryStream *>(stream);
    const ZPOS64_T total = ZPOS64_T(m->bytes->size());
    if (m->position >= total)
        return 0;
    const ZPOS64_T n = qMin<ZPOS64_T>(size, total - m->position);
    std::memcpy(buf, m->bytes->constData() + m->position, size_t(n));
    m->position += n;
    return uLong(n);
}

uLong ZCALLBACK memWrite(voidpf, voidpf, const void *, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK memTell(voidpf, voidpf stream)
{
    return static_cast<MemoryStream *>(stream)->position;
}

long ZCALLBACK memSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *m = static_cast<MemoryStream *>(stream);
    const ZPOS64_T total = ZPOS64_T(m->bytes->size());
    ZPOS64_T base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = m->position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = total;
    else if (origin != ZLIB_FILEFUNC_SEEK_SET)
        return -1;
    if (offset > total || base + offset > total)
        return -1;
    m->position = base + offset;
    return 0;
}

int ZCALLBACK memClose(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK memError(voidpf, voidpf)
{
    return 0;
}

constexpr uLong kEncryptedFlag = 0x1;
// Case-insensitive name lookup in unzLocateFile.
constexpr int kIgnoreCase = 2;

} // namespace

QByteArray readWholeFile(const QFileInfo &file, QString &why)
{
    why = notAReadableFile(file);
    if (!why.isEmpty())
        return QByteArray();
    QFile in(file.absoluteFilePath());
    if (!in.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("it cannot be opened: ") + in.errorString();
        return QByteArray();
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError || bytes.size() != file.size()) {
        why = QStringLiteral("it cannot be read: ") + in.errorString();
        return QByteArray();
    }
    return bytes;
}

PrismaVentArchive::PrismaVentArchive() = default;

PrismaVentArchive::~PrismaVentArchive()
{
    if (m_open)
        unzClose(static_cast<unzFile>(zipReader));
    delete static_cast<MemoryStream *>(m_stream);
}

bool PrismaVentArchive::Open(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return OpenBytes(file.readAll());
}

bool PrismaVentArchive::OpenBytes(const QByteArray &bytes)
{
    if (m_open)
        return false;
    archiveBytes = bytes;
    auto *stream = static_cast<MemoryStream *>(m_stream);
    if (!stream) {
        stream = new MemoryStream;
        m_stream = stream;
    }
    stream->bytes = &archiveBytes;
    stream->position = 0;
    zlib_filefunc64_def io;
    io.zopen64_file = memOpen;
    io.zread_file = memRead;
    io.zwrite_file = memWrite;
    io.ztell64_file = memTell;
    io.zseek64_file = memSeek;
    io.zclose_file = memClose;
    io.zerror_file = memError;
    io.opaque = stream;
    zipReader = unzOpen2_64("memory", &io);
    m_open = zipReader != nullptr;
    return m_open;
}

bool PrismaVentArchive::OpenFile(const QFileInfo &file, QByteArray &bytes, QString &why)
{
    bytes = readWholeFile(file, why);
    if (why.isEmpty() && !OpenBytes(bytes))
        why = QStringLiteral("it is no zip archive");
    return why.isEmpty();
}

QByteArray PrismaVentArchive::ExtractEntry(const QString &name, bool *ok)
{
    if (ok)
        *ok = true;
    if (!m_open || name.isEmpty())
        return QByteArray();
    auto *reader = static_cast<unzFile>(zipReader);
    if (unzLocateFile(reader, name.toUtf8().constData(), kIgnoreCase) != UNZ_OK)
        return QByteArray();
    const auto fail = [ok] {
        if (ok)
            *ok = false;
        return QByteArray();
    };
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(reader, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return fail();
    if ((info.flag & kEncryptedFlag) || info.uncompressed_size > ZPOS64_T(kMaxEntrySize))
        return fail();
    if (unzOpenCurrentFile(reader) != UNZ_OK)
        return fail();
    QByteArray out(qsizetype(info.uncompressed_size), Qt::Uninitialized);
    qint64 got = 0;
    bool whole = true;
    while (got < out.size()) {
        const int n = unzReadCurrentFile(reader, out.data() + got, unsigned(qMin<qint64>(out.size() - got, 1 << 20)));
        if (n <= 0) {
            whole = false;
            break;
        }
        got += n;
    }
    // The size in the directory is what the data must come to, and the checksum must match.
    char extra;
    if (whole && unzReadCurrentFile(reader, &extra, 1) != 0)
        whole = false;
    if (unzCloseCurrentFile(reader) != UNZ_OK)
        whole = false;
    return whole ? out : fail();
}

bool PrismaVentArchive::EntryChecksum(const QString &name, qint64 &size, quint32 &crc)
{
    if (!m_open || name.isEmpty())
        return false;
    if (!m_checksums.isEmpty()) {
        const auto found = m_checksums.constFind(name.toLower());
        if (found == m_checksums.cend())
            return false;
        size = found->size;
        crc = found->crc;
        return true;
    }
    auto *reader = static_cast<unzFile>(zipReader);
    unz_file_info64 info;
    if (unzLocateFile(reader, name.toUtf8().constData(), kIgnoreCase) != UNZ_OK
        || unzGetCurrentFileInfo64(reader, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    size = qint64(info.uncompressed_size);
    crc = quint32(info.crc);
    return true;
}

QStringList PrismaVentArchive::ListEntries()
{
    QStringList names;
    if (!m_open)
        return names;
    auto *reader = static_cast<unzFile>(zipReader);
    for (int status = unzGoToFirstFile(reader); status == UNZ_OK; status = unzGoToNextFile(reader)) {
        char name[512];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(reader, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK)
            continue;
        const size_t length = qMin<size_t>(info.size_filename, sizeof(name));
        names.append(QString::fromUtf8(name, qsizetype(strnlen(name, length))));
        // The first of two names that differ only in case, as the lookup by name finds it.
        if (!m_checksums.contains(names.last().toLower()))
            m_checksums.insert(names.last().toLower(), {qint64(info.uncompressed_size), quint32(info.crc)});
    }
    return names;
}
