#include "DormLib/common/backupBatch.h"

#include "DormLib/common/gzip.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

std::filesystem::path nativePath(const QString &path)
{
    return std::filesystem::u8path(path.toStdString());
}

#ifndef Q_OS_WIN
// Opens path for a sync; -1 when it cannot be opened.
int openForSync(const QString &path, bool folder)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
}
#endif

// Asks the system to start writing a file's data without waiting for it, so the syncs that
// follow find most of the batch already on its way.
void startWriteback(const QString &path)
{
#ifdef Q_OS_LINUX
    const int fd = openForSync(path, false);
    if (fd < 0)
        return;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
#else
    Q_UNUSED(path);
#endif
}

bool syncFile(const QString &path)
{
#ifdef Q_OS_WIN
    QFile file(path);
    return file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) && _commit(file.handle()) == 0;
#else
    const int fd = openForSync(path, false);
    if (fd < 0)
        return false;
#ifdef Q_OS_LINUX
    const bool synced = ::fdatasync(fd) == 0;
#else
    const bool synced = ::fsync(fd) == 0;
#endif
    return ::close(fd) == 0 && synced;
#endif
}

// Makes a folder's entries (new names, renames) durable.
bool syncFolder(const QString &folder)
{
#ifdef Q_OS_WIN
    // The file system keeps its own metadata consistent; a folder cannot be synced there.
    Q_UNUSED(folder);
    return true;
#else
    const int fd = openForSync(folder, true);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
#endif
}

// Creates a new, empty file beside target under a name no other file has.
bool createTemporary(const QString &target, QFile &file)
{
    const QFileInfo info(target);
    const QString base = info.absolutePath() + QLatin1Char('/') + BackupBatch::temporaryPrefix() + info.fileName();
    for (int attempt = 0; attempt < 16; ++attempt) {
        file.setFileName(base + QLatin1Char('.') + QString::number(QRandomGenerator::global()->generate(), 36));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        if (file.exists())
            continue;
        return false;
    }
    return false;
}

// Writes from (packed or unpacked as the forms differ) into out.
bool writeCopy(const QString &from, QFile &out, bool gzip, bool fromGzip)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    if (gzip != fromGzip) {
        // Packing or unpacking works on the whole file: what reaches the target is complete.
        const QByteArray source = in.readAll();
        if (in.error() != QFileDevice::NoError)
            return false;
        const QByteArray result = gzip ? gCompress(source) : gUncompress(source);
        return !result.isEmpty() && out.write(result) == result.size();
    }
    QByteArray buffer(0x100000, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (out.write(buffer.constData(), got) != got)
            return false;
    }
}

// When this process began staging: a temporary file older than that was left by a batch that
// never ended (a crash or a power cut) and holds nothing anyone will commit.
QDateTime stagingBegan()
{
    static const QDateTime began = QDateTime::currentDateTimeUtc();
    return began;
}

// Removes the temporary files that earlier processes left in folder.
void removeStaleTemporaries(const QString &folder)
{
    const QDateTime began = stagingBegan();
    const QFileInfoList leftovers =
        QDir(folder).entryInfoList({BackupBatch::temporaryPrefix() + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : leftovers) {
        if (file.lastModified().toUTC() >= began)
            continue;
        if (QFile::remove(file.absoluteFilePath()))
            qDebug() << "BackupBatch: removed an unfinished copy" << file.absoluteFilePath();
        else
            qWarning() << "BackupBatch: could not remove the unfinished copy" << file.absoluteFilePath();
    }
}

} // namespace

BackupBatch::~BackupBatch()
{
    discard();
}

bool BackupBatch::stage(const QString &from, const QString &to, bool gzip, bool fromGzip, const QStringList &replaces)
{
    // A folder (or anything but a file) in the target's place would not be replaced.
    const QFileInfo existing(to);
    if (existing.exists() && !existing.isFile())
        return false;
    const QString folder = existing.absolutePath();
    if (!m_cleanedFolders.contains(folder)) {
        m_cleanedFolders.insert(folder);
        removeStaleTemporaries(folder);
    }
    QFile out;
    if (!createTemporary(to, out))
        return false;
    bool written = writeCopy(from, out, gzip, fromGzip);
    // An older copy keeps its permissions, as a replaced file would.
    if (written && existing.exists())
        written = out.setPermissions(existing.permissions());
    out.close();
    if (!written || out.error() != QFileDevice::NoError) {
        out.remove();
        return false;
    }

    const QString target = QFileInfo(to).absoluteFilePath();
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).target == target) {
            QFile::remove(m_entries.at(i).temporary);
            m_entries.removeAt(i);
            break;
        }
    }
    m_entries.append({QFileInfo(from).absoluteFilePath(), target, out.fileName(), replaces});
    return true;
}

bool BackupBatch::isStaged(const QString &target) const
{
    const QString path = QFileInfo(target).absoluteFilePath();
    for (const Entry &entry : m_entries) {
        if (entry.target == path)
            return true;
    }
    return false;
}

bool BackupBatch::commit(const std::function<void(int done, int total)> &progress)
{
    m_failed.clear();
    const int total = 2 * int(m_entries.size());
    int done = 0;
    const auto step = [&progress, &done, total] {
        ++done;
        if (progress)
            progress(done, total);
    };
    // Writing all the data at once and then waiting for each file costs about one sync for the
    // batch instead of one per file.
    for (const Entry &entry : std::as_const(m_entries))
        startWriteback(entry.temporary);
    for (int i = int(m_entries.size()) - 1; i >= 0; --i) {
        if (!syncFile(m_entries.at(i).temporary))
            drop(i, "could not be synced");
        step();
    }

    QSet<QString> folders;
    for (const Entry &entry : std::as_const(m_entries))
        folders.insert(QFileInfo(entry.target).absolutePath());
    QSet<QString> unsynced;
    for (const QString &folder : std::as_const(folders)) {
        if (!syncFolder(folder))
            unsynced.insert(folder);
    }
    for (int i = int(m_entries.size()) - 1; i >= 0; --i) {
        if (unsynced.contains(QFileInfo(m_entries.at(i).target).absolutePath()))
            drop(i, "could not be synced (folder)");
    }

    // Copies dropped before their rename count as done.
    done = total - int(m_entries.size());
    // rename replaces the target in one step: it holds the old copy or the whole new one.
    for (int i = int(m_entries.size()) - 1; i >= 0; --i) {
        std::error_code error;
        std::filesystem::rename(nativePath(m_entries.at(i).temporary), nativePath(m_entries.at(i).target), error);
        if (error)
            drop(i, "could not be renamed into place");
        step();
    }
    bool renamesSynced = true;
    for (const QString &folder : std::as_const(folders)) {
        if (!syncFolder(folder)) {
            qWarning() << "BackupBatch::commit: The backup folder" << folder << "could not be synced";
            renamesSynced = false;
        }
    }

    for (const Entry &entry : std::as_const(m_entries)) {
        for (const QString &other : entry.replaces) {
            if (QFileInfo(other).absoluteFilePath() != entry.target && QFileInfo::exists(other)
                && !QFile::remove(other))
                qWarning() << "BackupBatch::commit: Could not remove" << other << "replaced by" << entry.target;
        }
    }
    m_entries.clear();
    return m_failed.isEmpty() && renamesSynced;
}

void BackupBatch::discard()
{
    for (const Entry &entry : std::as_const(m_entries))
        QFile::remove(entry.temporary);
    m_entries.clear();
}

void BackupBatch::discardIf(const std::function<bool(const QString &, const QString &)> &drop)
{
    discardIf([&drop](const QString &source, const QString &target, const QString &) { return drop(source, target); });
}

void BackupBatch::discardIf(const std::function<bool(const QString &, const QString &, const QString &)> &drop)
{
    for (int i = int(m_entries.size()) - 1; i >= 0; --i) {
        const Entry &entry = m_entries.at(i);
        if (!drop(entry.source, entry.target, entry.temporary))
            continue;
        QFile::remove(entry.temporary);
        m_entries.removeAt(i);
    }
}

void BackupBatch::drop(int index, const char *why)
{
    const Entry entry = m_entries.takeAt(index);
    qWarning().noquote() << "BackupBatch::commit: The backup copy" << entry.target << why << "- the older copy is kept";
    QFile::remove(entry.temporary);
    m_failed.prepend(entry.target);
}
