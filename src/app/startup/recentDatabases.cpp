#include "app/startup/recentDatabases.h"

#include "DormLib/common/dataFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString kRecentKey = QStringLiteral("RecentDatabases");
constexpr int kMaxRecent = 10;

QStringList withoutFolder(const QStringList &entries, const QString &normalized)
{
    QStringList kept;
    for (const QString &entry : entries) {
        if (normalizeDatabasePath(entry) != normalized)
            kept.append(entry);
    }
    return kept;
}

} // namespace

QString normalizeDatabasePath(const QString &path)
{
    const QString cleaned = QDir::cleanPath(fromPortableRelativePath(path));
    const QString canonical = QFileInfo(cleaned).canonicalFilePath();
    return canonical.isEmpty() ? cleaned : canonical;
}

void addRecentDatabase(const QString &folder)
{
    const QString normalized = normalizeDatabasePath(folder);
    QSettings settings;
    QStringList entries = withoutFolder(settings.value(kRecentKey).toStringList(), normalized);
    entries.prepend(toPortableRelativePath(normalized));
    while (entries.size() > kMaxRecent)
        entries.removeLast();
    settings.setValue(kRecentKey, entries);
}

void removeRecentDatabase(const QString &folder)
{
    QSettings settings;
    settings.setValue(kRecentKey,
                      withoutFolder(settings.value(kRecentKey).toStringList(), normalizeDatabasePath(folder)));
}

QStringList recentDatabases()
{
    QSettings settings;
    const QStringList stored = settings.value(kRecentKey).toStringList();
    QStringList result;
    QStringList keep;
    for (const QString &entry : stored) {
        const QString normalized = normalizeDatabasePath(entry);
        if (result.contains(normalized) || !QFileInfo::exists(normalized + QStringLiteral("/quilm.db")))
            continue;
        result.append(normalized);
        keep.append(toPortableRelativePath(normalized));
    }
    if (keep != stored)
        settings.setValue(kRecentKey, keep);
    return result;
}
