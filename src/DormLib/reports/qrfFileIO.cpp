#include "DormLib/reports/qrfFileIO.h"

#include "DormLib/common/logger.h"
#include "DormLib/reports/reportTreeRepository.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTextStream>

namespace {

// Report files are small text; anything far larger is not one and is not read into memory.
const qint64 kMaxFileSize = 16 * 1024 * 1024;

// A header path from a file becomes node names: every level must hold a name without control
// characters ("A//B" or "A/" would make nameless nodes).
bool usablePath(const QString &path)
{
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (part.trimmed().isEmpty())
            return false;
        for (const QChar c : part) {
            if (c.category() == QChar::Other_Control)
                return false;
        }
    }
    return true;
}

const QString kFolderPrefix = QStringLiteral("=== Folder:");
const QString kReportPrefix = QStringLiteral("=== Report:");

QrfEntry folderEntry(const QString &path)
{
    QrfEntry entry;
    entry.path = path;
    entry.name = QrfFileIO::nameFromPath(path);
    entry.isFolder = true;
    return entry;
}

// The first child of that name that is a folder; 0 when the node of that name is something else.
qint64 childFolderId(ReportTreeRepository &repository, qint64 parentId, const QString &name)
{
    for (const ReportTreeNode &child : repository.findChildren(parentId)) {
        if (child.name == name && child.nodeType == QLatin1String("folder"))
            return child.id;
    }
    return 0;
}

} // namespace

QString QrfFileIO::extractHeaderPath(const QString &line, const QString &prefix)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(prefix) || !trimmed.endsWith(QLatin1String("===")))
        return QString();
    const qsizetype length = trimmed.size() - prefix.size() - 3;
    // "=== Folder:===" overlaps itself: nothing lies between the two marks.
    if (length <= 0)
        return QString();
    return trimmed.mid(prefix.size(), length).trimmed();
}

bool QrfFileIO::isHeredocStart(const QString &line)
{
    return line.trimmed().contains(QLatin1String("<<SQL"));
}

bool QrfFileIO::isHeredocEnd(const QString &line)
{
    return line.trimmed() == QLatin1String("SQL");
}

QString QrfFileIO::nameFromPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString QrfFileIO::parentPathOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

bool QrfFileIO::readFile(const QString &path, QList<QrfEntry> &entries, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("Failed to open file: %1").arg(file.errorString());
        qCritical().noquote() << "QrfFileIO::readFile:" << error;
        return false;
    }
    if (file.size() > kMaxFileSize) {
        error = QStringLiteral("File is too large to be a report file: %1 bytes").arg(file.size());
        qCritical().noquote() << "QrfFileIO::readFile:" << error << terminalSafe(path);
        return false;
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    entries.clear();

    int lineNumber = 0;
    QSet<QString> knownFolders;
    QrfEntry current;
    QString buffer;
    bool inBlock = false;
    QString line;
    while (in.readLineInto(&line)) {
        ++lineNumber;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (inBlock) {
            if (isHeredocEnd(line)) {
                current.query = buffer;
                entries.append(current);
                current = QrfEntry();
                buffer.clear();
                inBlock = false;
            } else {
                if (!buffer.isEmpty())
                    buffer += QLatin1Char('\n');
                buffer += line;
            }
            continue;
        }
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(kFolderPrefix) && trimmed.endsWith(QLatin1String("==="))) {
            const QString folderPath = extractHeaderPath(trimmed, kFolderPrefix);
            if (folderPath.isEmpty() || !usablePath(folderPath)) {
                error = QStringLiteral("Line %1: Invalid folder declaration").arg(lineNumber);
                return false;
            }
            if (knownFolders.contains(folderPath))
                continue;
            entries.append(folderEntry(folderPath));
            knownFolders.insert(folderPath);
            for (QString parent = parentPathOf(folderPath); !parent.isEmpty() && !knownFolders.contains(parent);
                 parent = parentPathOf(parent)) {
                entries.prepend(folderEntry(parent));
                knownFolders.insert(parent);
            }
        } else if (trimmed.startsWith(kReportPrefix) && trimmed.endsWith(QLatin1String("==="))) {
            const QString reportPath = extractHeaderPath(trimmed, kReportPrefix);
            if (reportPath.isEmpty() || !usablePath(reportPath)) {
                error = QStringLiteral("Line %1: Invalid report declaration").arg(lineNumber);
                return false;
            }
            current.path = reportPath;
            current.name = nameFromPath(reportPath);
            current.isFolder = false;
            const QString parent = parentPathOf(reportPath);
            if (!parent.isEmpty() && !knownFolders.contains(parent)) {
                QString prefix;
                for (const QString &part : parent.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                    prefix = prefix.isEmpty() ? part : prefix + QLatin1Char('/') + part;
                    if (!knownFolders.contains(prefix)) {
                        entries.append(folderEntry(prefix));
                        knownFolders.insert(prefix);
                    }
                }
            }
        } else if (trimmed.startsWith(QLatin1String("Description:"))) {
            current.description = trimmed.mid(12).trimmed();
        } else if (trimmed.startsWith(QLatin1String("Query:")) && isHeredocStart(trimmed)) {
            buffer.clear();
            inBlock = true;
        }
    }
    if (inBlock) {
        error = QStringLiteral("Unexpected end of file: unterminated SQL heredoc block");
        qCritical().noquote() << "QrfFileIO::readFile:" << error;
        return false;
    }
    file.close();
    qDebug() << "QrfFileIO::readFile: Successfully parsed" << entries.size() << "entries from" << path;
    return true;
}

bool QrfFileIO::writeFile(const QString &path, const QList<QrfEntry> &entries, const QString &source,
                          QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        error = QStringLiteral("Failed to create file: %1").arg(file.errorString());
        qCritical().noquote() << "QrfFileIO::writeFile:" << error;
        return false;
    }
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    out << "# Quilm Report File\n"
        << "# Format: QRF 1.0\n"
        << "# Exported: " << QDateTime::currentDateTime().toString(Qt::ISODate) << '\n'
        << "# Source: " << source << "\n\n";

    QSet<QString> written;
    auto writeFolder = [&](const QString &folderPath) {
        if (written.contains(folderPath))
            return;
        written.insert(folderPath);
        out << "=== Folder: " << folderPath << " ===\n\n";
    };
    for (const QrfEntry &entry : entries) {
        if (entry.isFolder) {
            writeFolder(entry.path);
            continue;
        }
        const QString parent = parentPathOf(entry.path);
        if (!parent.isEmpty())
            writeFolder(parent);
        out << "=== Report: " << entry.path << " ===\n";
        if (!entry.description.isEmpty())
            out << "Description: " << entry.description << '\n';
        out << "Query: <<SQL\n" << entry.query;
        if (!entry.query.endsWith(QLatin1Char('\n')))
            out << '\n';
        out << "SQL\n\n";
    }
    out.flush();
    file.close();
    qDebug() << "QrfFileIO::writeFile: Successfully wrote" << entries.size() << "entries to" << path;
    return true;
}

int QrfFileIO::importToDatabase(const QList<QrfEntry> &entries, qint64 parentId, const QString &source,
                                QString &error)
{
    ReportTreeRepository repository;
    return importToDatabase(entries, parentId, source, error, repository);
}

int QrfFileIO::importToDatabase(const QList<QrfEntry> &entries, qint64 parentId, const QString &source,
                                QString &error, ReportTreeRepository &repository)
{
    QHash<QString, qint64> ids;
    ids.insert(QString(), parentId);
    int created = 0;
    for (const QrfEntry &entry : entries) {
        const qint64 parent = ids.value(parentPathOf(entry.path), parentId);
        if (entry.isFolder) {
            if (repository.exists(parent, entry.name)) {
                const qint64 existing = childFolderId(repository, parent, entry.name);
                if (existing != 0)
                    ids.insert(entry.path, existing);
                qDebug() << "QrfFileIO::importToDatabase: Reusing existing folder" << entry.path;
                continue;
            }
            ReportTreeNode node;
            node.parentId = parent;
            node.name = entry.name;
            node.nodeType = QStringLiteral("folder");
            node.source = source;
            const qint64 id = repository.create(node);
            if (id == 0) {
                error = QStringLiteral("Failed to create folder: %1").arg(entry.path);
                return -1;
            }
            ids.insert(entry.path, id);
            qDebug() << "QrfFileIO::importToDatabase: Created folder" << entry.path << "with ID" << id;
            continue;
        }
        if (repository.exists(parent, entry.name)) {
            qWarning() << "QrfFileIO::importToDatabase: Report" << entry.name << "already exists, skipping";
            continue;
        }
        ReportTreeNode node;
        node.parentId = parent;
        node.name = entry.name;
        node.nodeType = QStringLiteral("report");
        node.source = source;
        node.description = entry.description;
        node.query = entry.query;
        const qint64 id = repository.create(node);
        if (id == 0) {
            error = QStringLiteral("Failed to create report: %1").arg(entry.path);
            return -1;
        }
        ++created;
        qDebug() << "QrfFileIO::importToDatabase: Created report" << entry.path << "with ID" << id;
    }
    qDebug() << "QrfFileIO::importToDatabase: Successfully imported" << created << "reports";
    return created;
}

QList<QrfEntry> QrfFileIO::exportFromDatabase(qint64 nodeId)
{
    QList<QrfEntry> entries;
    exportNodeRecursive(nodeId, QString(), entries);
    return entries;
}

void QrfFileIO::exportNodeRecursive(qint64 nodeId, const QString &parentPath, QList<QrfEntry> &entries)
{
    ReportTreeRepository repository;
    const ReportTreeNode node = repository.findById(nodeId);
    if (node.id == 0) {
        qWarning() << "QrfFileIO::exportNodeRecursive: Node" << nodeId << "not found";
        return;
    }
    if (node.nodeType == QLatin1String("root")) {
        for (const ReportTreeNode &child : repository.findChildrenOrdered(node.id))
            exportNodeRecursive(child.id, QString(), entries);
        return;
    }
    const QString path = parentPath.isEmpty() ? node.name : parentPath + QLatin1Char('/') + node.name;
    if (node.nodeType == QLatin1String("folder")) {
        QrfEntry entry = folderEntry(path);
        entry.name = node.name;
        entries.append(entry);
        for (const ReportTreeNode &child : repository.findChildrenOrdered(node.id))
            exportNodeRecursive(child.id, path, entries);
    } else if (node.nodeType == QLatin1String("report")) {
        QrfEntry entry;
        entry.path = path;
        entry.name = node.name;
        entry.description = node.description;
        entry.query = node.query;
        entries.append(entry);
    }
}

qint64 QrfFileIO::ensureFolderPath(const QString &path, qint64 parentId, const QString &source)
{
    if (path.isEmpty())
        return parentId;
    ReportTreeRepository repository;
    qint64 current = parentId;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (repository.exists(current, part)) {
            const qint64 folder = childFolderId(repository, current, part);
            if (folder != 0)
                current = folder;
            continue;
        }
        ReportTreeNode node;
        node.parentId = current;
        node.name = part;
        node.nodeType = QStringLiteral("folder");
        node.source = source;
        const qint64 id = repository.create(node);
        if (id == 0) {
            qCritical() << "QrfFileIO::ensureFolderPath: Failed to create folder" << part;
            return 0;
        }
        current = id;
    }
    return current;
}
