#include "app/startup/dataFolderKind.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <climits>

namespace {

// The longest name and path the file system takes, in bytes of the file-name encoding. PATH_MAX
// counts the terminating zero.
#ifdef NAME_MAX
constexpr int kNameMaxBytes = NAME_MAX;
#else
constexpr int kNameMaxBytes = 255;
#endif
#ifdef PATH_MAX
constexpr int kPathMaxBytes = PATH_MAX - 1;
#else
constexpr int kPathMaxBytes = 4095;
#endif

QString tr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

const QString &forbiddenCharacters()
{
    static const QString characters = QStringLiteral("\\/:*?\"<>|");
    return characters;
}

const QRegularExpression &reservedNames()
{
    static const QRegularExpression expression(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
                                               QRegularExpression::CaseInsensitiveOption);
    return expression;
}

} // namespace

DataFolderKind classifyDataFolder(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return DataFolderKind::Missing;
    if (!info.isDir())
        return DataFolderKind::Unusable;
    const QDir dir(path);
    // Existence only: even a folder named quilm.db marks a data folder someone should look at.
    if (QFileInfo::exists(dir.filePath(QStringLiteral("quilm.db"))))
        return DataFolderKind::Database;
    if (QFileInfo::exists(dir.filePath(QStringLiteral("Preferences.xml")))
        && QFileInfo(dir.filePath(QStringLiteral("Profiles"))).isDir())
        return DataFolderKind::LegacyData;
    if (dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty())
        return DataFolderKind::Empty;
    return DataFolderKind::Unusable;
}

QString validateDataFolderName(const QString &name)
{
    if (name.isEmpty())
        return tr("Enter a name for the data folder.");
    if (name != name.trimmed())
        return tr("A folder name cannot begin or end with a space.");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return tr("\"%1\" is not a valid folder name.").arg(name);
    if (name.endsWith(QLatin1Char('.')))
        return tr("A folder name cannot end with a period.");
    for (const QChar c : name) {
        if (forbiddenCharacters().contains(c) || c.category() == QChar::Other_Control)
            return tr("A folder name cannot contain any of these characters: %1")
                .arg(QStringLiteral("\\ / : * ? \" < > |"));
    }
    if (reservedNames().match(name).hasMatch())
        return tr("\"%1\" is a name reserved by Windows and cannot be used.").arg(name);
    if (const qsizetype bytes = QFile::encodeName(name).size(); bytes > kNameMaxBytes)
        return tr("The folder name is too long: it has %1 bytes, and a folder name may have at most %2.")
            .arg(bytes)
            .arg(kNameMaxBytes);
    return QString();
}

QString validateDataFolderPath(const QString &path)
{
    if (const qsizetype bytes = QFile::encodeName(path).size(); bytes > kPathMaxBytes)
        return tr("The folder's path is too long: it has %1 bytes, and a path may have at most %2. Choose a "
                  "shorter name or location.")
            .arg(bytes)
            .arg(kPathMaxBytes);
    return QString();
}

QString cloudServiceForPath(const QString &path)
{
    static const struct {
        const char *pattern;
        const char *service;
    } kServices[] = {
        {"OneDrive", "OneDrive"},   {"Google Drive", "Google Drive"}, {"GoogleDrive", "Google Drive"},
        {"Dropbox", "Dropbox"},     {"iCloud", "iCloud Drive"},       {"Mobile Documents", "iCloud Drive"},
    };
    const QStringList components = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &component : components) {
        for (const auto &row : kServices) {
            if (component.contains(QLatin1String(row.pattern), Qt::CaseInsensitive))
                return QLatin1String(row.service);
        }
    }
    return QString();
}
