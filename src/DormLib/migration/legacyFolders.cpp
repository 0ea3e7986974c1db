#include "DormLib/migration/legacyFolders.h"

#include <QFile>
#include <QXmlStreamReader>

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

bool isPredecessorSettings(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            return xml.name() == QLatin1String("Drowsel");
    }
    return false;
}

} // namespace legacyfolders
