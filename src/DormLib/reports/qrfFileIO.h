#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class ReportTreeRepository;

// One folder or report of a report file; path is "/"-separated below the file's root.
struct QrfEntry
{
    QString path;
    QString name;
    QString description;
    QString query;
    bool isFolder = false;
};

// Report files (".qrf", "QRF 1.0"): reading them into entries, writing entries, and moving entries
// in and out of the report tree through ReportTreeRepository. Static operations only.
class QrfFileIO
{
public:
    static bool readFile(const QString &path, QList<QrfEntry> &entries, QString &error);
    static bool writeFile(const QString &path, const QList<QrfEntry> &entries, const QString &source, QString &error);
    // Number of reports created below parentId, -1 on failure (error set).
    static int importToDatabase(const QList<QrfEntry> &entries, qint64 parentId, const QString &source,
                                QString &error);
    // The same through the repository given (a connection other than the shared one).
    static int importToDatabase(const QList<QrfEntry> &entries, qint64 parentId, const QString &source,
                                QString &error, ReportTreeRepository &repository);
    static QList<QrfEntry> exportFromDatabase(qint64 nodeId);
    static void exportNodeRecursive(qint64 nodeId, const QString &parentPath, QList<QrfEntry> &entries);
    // Id of the deepest folder of path below parentId, created where missing; 0 on failure.
    static qint64 ensureFolderPath(const QString &path, qint64 parentId, const QString &source);

    static QString extractHeaderPath(const QString &line, const QString &prefix);
    static bool isHeredocStart(const QString &line);
    static bool isHeredocEnd(const QString &line);
    static QString nameFromPath(const QString &path);
    static QString parentPathOf(const QString &path);
};
