#include "DormLib/loaders/prisma/prismaVentArchive.h"

#include "DormLib/import/importedFiles.h"

#include <QFile>
#include <QFileInfo>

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

PrismaVentArchive::~PrismaVentArchive() = default;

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
    m_refusal.clear();
    if (!m_zip.OpenBytes(bytes)) {
        m_refusal = m_zip.refusalText();
        return false;
    }
    qint64 total = 0;
    m_zip.ForEachEntry(
        [&](const UnzipFile::EntryInfo &entry) {
            if (UnzipFile::InflatesTooFar(entry)) {
                m_refusal = QStringLiteral("its entry %1 would inflate from %2 to %3 bytes, more than %4 times")
                                .arg(entry.name)
                                .arg(entry.compressedSize)
                                .arg(entry.size)
                                .arg(UnzipFile::MaxInflateRatio);
                return false;
            }
            total += qMax<qint64>(0, entry.size);
            if (total > kMaxArchiveBytes) {
                m_refusal = QStringLiteral("its entries would unpack to more than %1 MB").arg(kMaxArchiveBytes >> 20);
                return false;
            }
            const QString key = entry.name.toLower();
            if (!m_entries.contains(key))
                m_entries.insert(key, entry);
            return true;
        },
        UnzipFile::Folders::Listed);
    if (!m_refusal.isEmpty()) {
        m_entries.clear();
        m_zip.Close();
        return false;
    }
    m_open = true;
    return true;
}

bool PrismaVentArchive::OpenFile(const QFileInfo &file, QByteArray &bytes, QString &why)
{
    bytes = readWholeFile(file, why);
    if (why.isEmpty() && !OpenBytes(bytes))
        why = m_refusal.isEmpty() ? QStringLiteral("it is no zip archive") : m_refusal;
    return why.isEmpty();
}

QByteArray PrismaVentArchive::ExtractEntry(const QString &name, bool *ok, qint64 limit)
{
    if (ok)
        *ok = true;
    const auto found = m_entries.constFind(name.toLower());
    if (!m_open || name.isEmpty() || found == m_entries.cend())
        return QByteArray();
    const auto fail = [ok] {
        if (ok)
            *ok = false;
        return QByteArray();
    };
    if (found->size < 0 || found->size > kMaxEntrySize)
        return fail();
    std::unique_ptr<UnzipEntryDevice> device = m_zip.OpenEntry(*found);
    if (!device)
        return fail();
    // The size in the directory is what the data must come to, and the checksum must match.
    QByteArray out(qsizetype(limit < 0 ? found->size : qMin(found->size, limit)), Qt::Uninitialized);
    if (device->read(out.data(), out.size()) != out.size() || device->damaged())
        return fail();
    return out;
}

bool PrismaVentArchive::EntryChecksum(const QString &name, qint64 &size, quint32 &crc)
{
    const auto found = m_entries.constFind(name.toLower());
    if (!m_open || name.isEmpty() || found == m_entries.cend())
        return false;
    size = found->size;
    crc = found->crc;
    return true;
}

QStringList PrismaVentArchive::ListEntries()
{
    QStringList names;
    if (!m_open)
        return names;
    const QList<UnzipFile::EntryInfo> entries = m_zip.ListEntries(UnzipFile::Folders::Listed);
    for (const UnzipFile::EntryInfo &entry : entries)
        names.append(entry.name);
    return names;
}
