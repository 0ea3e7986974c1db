#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DataFolderLock;
class Version;

// The clean-shutdown marker as the previous run left it.
struct CleanShutdownMarker
{
    bool clean = true;
    QString lastPath;
};

// Reads the marker, then marks databasePath as open and not yet closed cleanly (synced at once).
CleanShutdownMarker readAndSetCleanShutdownMarker(const QString &databasePath);
// Puts the marker back as it was read.
void restoreCleanShutdownMarker(const CleanShutdownMarker &marker);

// After a run that did not close this database cleanly, checks it on a worker thread. Returns the
// exit code when start-up must end: 1 in batch mode (database closed, marker left false), 0 when the
// user chooses Close.
std::optional<int> checkIntegrityAfterUncleanShutdown(const CleanShutdownMarker &marker, const QString &databasePath,
                                                      bool batch);

// What the migration offer needs of the main window and the legacy migration.
struct MigrationHooks
{
    std::function<void(const QString &folder)> migrate;   // migrateLegacyData and the legacy layout imports
    std::function<void(const QString &folder)> removeRecentDatabase;
    std::function<QStringList()> recentDatabases;
};

// The offer to migrate 1.x data into a data folder that was new; only with the window. Cancel
// undoes the new folder (see undoNewDataFolder) and returns 0.
std::optional<int> offerLegacyMigration(bool batch, bool folderWasEmpty, DataFolderLock &lock, const QString &folder,
                                        const QString &previousSetting, const CleanShutdownMarker &marker,
                                        const MigrationHooks &hooks);

// Removes the data folder this start created and points the settings back at the previous one.
// The database is closed and the folder emptied while the lock is still held; the lock goes last,
// and only then the empty folder itself, so another process can never lose data it put there.
void undoNewDataFolder(DataFolderLock &lock, const QString &folder, const QString &previousSetting,
                       const CleanShutdownMarker &marker, const MigrationHooks &hooks);

// Adjusts the update-check settings for a pre-release; true when a check is due.
bool applyUpdateCheckSettings(const Version &current, const QDateTime &now = QDateTime::currentDateTime());

// Guards against an older program on newer data, then records the running version. Returns the
// exit code when start-up must end. In batch mode nobody can answer: the refusal is a critical
// log line and exit code 1.
std::optional<int> checkProgramVersion(bool batch, const Version &current);
