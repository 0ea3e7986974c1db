#include "DormLib/import/importedFiles.h"

#include <QDateTime>
#include <QFile>
#include <QHash>

#include <zlib.h>

namespace {

// The file name without a ".gz" ending.
QString plainName(const QString &name)
{
    return name.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive) ? name.chopped(3) : name;
}

qint64 modifiedMs(const QFileInfo &file)
{
    return file.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
}

QString hashText(uLong crc)
{
    return QStringLiteral("%1").arg(quint32(crc), 8, 16, QLatin1Char('0'));
}

// CRC-32 of the bytes: any change of up to four neighbouring bytes is always seen, others but
// for one in four billion, which is what telling a damaged copy from the intact one takes.
QString contentHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    uLong crc = ::crc32(0L, Z_NULL, 0);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            return QString();
        if (got == 0)
            break;
        crc = ::crc32(crc, reinterpret_cast<const Bytef *>(buffer.constData()), uInt(got));
    }
    return hashText(crc);
}

} // namespace

void ImportedFiles::load(qint64 machineId)
{
    m_nights = machineId > 0 ? ImportedFilesRepository().findByMachine(machineId) : QMap<QDate, QList<FileFingerprint>>();
}

QString ImportedFiles::change(const QDate &night, const QList<QFileInfo> &files) const
{
    const auto known = m_nights.constFind(night);
    if (known == m_nights.cend())
        return QString();
    QHash<QString, const FileFingerprint *> byName;
    for (const FileFingerprint &f : *known)
        byName.insert(plainName(f.fileName), &f);
    for (const QFileInfo &file : files) {
        const QString name = file.fileName();
        const FileFingerprint *read = byName.value(plainName(name));
        if (!read)
            return name + QStringLiteral(" was added");
        if (read->fileName != name)
            continue;
        if (read->size != file.size())
            return name + QStringLiteral(" changed its size");
        if (read->modified == modifiedMs(file))
            continue;
        if (contentHash(file.absoluteFilePath()) != read->hash)
            return name + QStringLiteral(" changed");
    }
    return QString();
}

FileFingerprint ImportedFiles::of(const QFileInfo &file)
{
    return {file.fileName(), file.size(), modifiedMs(file), contentHash(file.absoluteFilePath())};
}

bool ImportedFiles::matches(const FileFingerprint &read, const QFileInfo &file)
{
    if (read.size != file.size())
        return false;
    return read.modified == modifiedMs(file) || contentHash(file.absoluteFilePath()) == read.hash;
}

FileFingerprint ImportedFiles::ofBytes(const QString &name, const QByteArray &bytes)
{
    const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.constData()),
                              uInt(bytes.size()));
    return {name, bytes.size(), 0, hashText(crc)};
}
