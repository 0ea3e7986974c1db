#include "DormLib/migration/legacyFolders.h"

namespace legacyfolders {

QStringList entries(const QString &path, QDir::Filters kind, const QStringList &patterns)
{
    return QDir(path).entryList(patterns, kind | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                QDir::Name | QDir::IgnoreCase);
}

bool isJournalFolder(const QString &name)
{
    return name.startsWith(QLatin1String("Journal_"));
}

QStringList machineFolders(const QString &profilePath)
{
    QStringList folders;
    for (const QString &name : entries(profilePath, QDir::Dirs)) {
        if (!isJournalFolder(name) && name != QLatin1String("Summaries") && name != QLatin1String("Events"))
            folders.append(name);
    }
    return folders;
}

} // namespace legacyfolders
