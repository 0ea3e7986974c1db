#include "DormLib/common/fileUtils.h"

#include "DormLib/common/logger.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

constexpr QDir::Filters kCountFilter = QDir::Dirs | QDir::Files | QDir::Drives | QDir::NoDotAndDotDot;


bool copyTree(const QString &source, const QString &destination, bool overwrite,
              QSet<QString> &ancestors)
{
    bool ok = true;
    const QDir src(source);
    const QStringList folders = src.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString &name : folders) {
        const QString from = source + QLatin1Char('/') + name;
        const QString to = destination + QLatin1Char('/') + name;
        // A folder linked back into its own tree, or the destination met inside the
        // source, would make the copy endless.
        const QString canonical = QFileInfo(from).canonicalFilePath();
        if (ancestors.contains(canonical)) {
            qWarning() << "copyPath: not copying a folder into itself" << from;
            ok = false;
            continue;
        }
        if (!QDir().mkpath(to)) {
            qWarning() << "copyPath: could not create folder" << to;
            ok = false;
            continue;
        }
        ancestors.insert(canonical);
        ok = copyTree(from, to, overwrite, ancestors) && ok;
        ancestors.remove(canonical);
    }

    const QStringList files = src.entryList(QDir::Files, QDir::NoSort);
    for (const QString &name : files) {
        const QString from = source + QLatin1Char('/') + name;
        const QString to = destination + QLatin1Char('/') + name;
        // Without overwrite an existing file (or folder) of that name is left as it is.
        if (!overwrite && QFileInfo::exists(to))
            continue;
        if (!copyFileSafely(from, to)) {
            qWarning() << "copyPath: could not copy" << from << "to" << to;
            ok = false;
        }
        QCoreApplication::processEvents();
    }
    return ok;
}

} // namespace

bool copyPath(const QString &source, const QString &destination, bool overwrite)
{
    if (!QDir(source).exists()) {
        qWarning() << "copyPath: source folder does not exist" << source;
        return false;
    }
    const QString sourceCanonical = QFileInfo(source).canonicalFilePath();
    const QString destinationCanonical = QFileInfo(destination).canonicalFilePath();
    if (sourceCanonical == destinationCanonical) {
        qWarning() << "copyPath: not copying a folder into itself" << source;
        return false;
    }
    QSet<QString> ancestors = { sourceCanonical };
    if (!destinationCanonical.isEmpty())
        ancestors.insert(destinationCanonical);
    return copyTree(source, destination, overwrite, ancestors);
}

bool removeDir(const QString &folder, QProgressDialog *progress, int first, int last)
{
    const int count = countDirEntries(folder);
    QDir dir(folder);
    if (!dir.exists())
        return true;

    const QFileInfoList entries = dir.entryInfoList(
            QDir::Files | QDir::Hidden | QDir::System | QDir::AllDirs | QDir::NoDotAndDotDot,
            QDir::Name | QDir::DirsFirst);
    int removed = 0;
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        // A link to a folder is removed as a link; what it points to is not ours.
        const bool ok = entry.isDir() && !entry.isSymLink() ? QDir(path).removeRecursively()
                                                            : QFile::remove(path);
        if (!ok)
            return false;
        if (progress && count > 0)
            progress->setValue(first + ((last - first) / count) * ++removed);
    }
    return dir.rmdir(dir.absolutePath());
}

bool removeDirRecursively(const QString &folder)
{
    return QDir(folder).removeRecursively();
}

int countDirEntries(const QString &folder)
{
    return int(QDir(folder).entryList(kCountFilter).size());
}

namespace {

qint64 entriesBelow(const QString &folder, QDir::Filters filters)
{
    qint64 count = 0;
    QDirIterator it(folder, filters, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

} // namespace

int countDirEntriesRecursive(const QString &folder)
{
    return int(entriesBelow(folder, kCountFilter));
}

qint64 countFilesRecursive(const QString &folder)
{
    return entriesBelow(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
}

bool sameFileContent(const QString &a, const QString &b)
{
    QFile left(a);
    QFile right(b);
    if (!left.open(QIODevice::ReadOnly) || !right.open(QIODevice::ReadOnly) || left.size() != right.size())
        return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!left.atEnd()) {
        const QByteArray chunk = left.read(kChunk);
        if (chunk.isEmpty() || chunk != right.read(kChunk))
            return false;
    }
    return right.atEnd();
}

bool copyFileSafely(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray buffer(0x100000, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0) {
            out.cancelWriting();
            break;
        }
        if (got == 0)
            break;
        if (out.write(buffer.constData(), got) != got)
            break;
    }
    // A cancelled or failed write makes commit() discard the temporary file.
    return out.commit();
}

bool writeFileSafely(const QString &to, const QByteArray &data)
{
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(data) != data.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

bool liesInside(const QString &path, const QString &root)
{
    const QString cleanRoot = QDir::cleanPath(root) + QLatin1Char('/');
    const QString cleanPath = QDir::cleanPath(path) + QLatin1Char('/');
    return cleanPath.startsWith(cleanRoot) && cleanPath.size() > cleanRoot.size();
}

bool canonicallyInside(const QString &path, const QString &root)
{
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    return !canonicalRoot.isEmpty() && !canonicalPath.isEmpty() && liesInside(canonicalPath, canonicalRoot);
}

QString documentsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!folder.isEmpty() && !QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        qWarning().noquote() << QStringLiteral("documentsFolder: could not make %1").arg(terminalSafe(folder));
    return folder;
}

QString fittedFileName(const QString &prefix, const QString &part, const QString &suffix)
{
    qsizetype room = kMaxFileNameBytes - prefix.toUtf8().size() - suffix.toUtf8().size();
    qsizetype kept = 0;
    while (kept < part.size()) {
        // A surrogate pair is one character: never split.
        const qsizetype length =
            part.at(kept).isHighSurrogate() && kept + 1 < part.size() && part.at(kept + 1).isLowSurrogate() ? 2 : 1;
        const qsizetype bytes = part.mid(kept, length).toUtf8().size();
        if (bytes > room)
            break;
        room -= bytes;
        kept += length;
    }
    return prefix + part.left(kept) + suffix;
}

QString decodedFileName(const QByteArray &bytes)
{
    // The default decoder drops a byte order mark that starts the name: the copy would then look
    // for a file of another name.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(bytes);
    if (decoder.hasError() || text.toUtf8() != bytes)
        return QString();
    return text;
}
