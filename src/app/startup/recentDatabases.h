#pragma once

#include <QString>
#include <QStringList>

// The data folders used lately, most recent first, kept in the application settings under
// "RecentDatabases" (portable-relative in portable mode).

// The folder resolved from its portable form, cleaned, and canonical when it exists.
QString normalizeDatabasePath(const QString &path);
// Puts the folder first; the list keeps at most ten entries.
void addRecentDatabase(const QString &folder);
void removeRecentDatabase(const QString &folder);
// The listed folders that still hold "quilm.db"; entries that lost it are dropped for good.
QStringList recentDatabases();
