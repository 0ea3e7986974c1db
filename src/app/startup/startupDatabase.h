#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class DataFolderLock;
class QObject;

// Runs work to its end on a thread of its own while this thread waits in a local event loop, so
// queued calls (progress labels) and repaints are still served.
void runOnWorkerThread(const std::function<void()> &work);

// The backup copy made before a schema upgrade: "quilm-backup-v<old>-<yyyyMMdd-HHmmss>.db" next to
// the database file.
QString upgradeBackupPath(const QString &databasePath, int oldVersion,
                          const QDateTime &when = QDateTime::currentDateTime());

// Upgrades a database opened with an older schema. Batch mode upgrades only when asked, always after
// a backup; with the window the user confirms and chooses whether a backup is made. True when the
// database is upgraded and fully open; false when it was not (refused, declined or failed).
bool confirmAndUpgradeDatabase(const QString &databasePath, int oldVersion, bool upgradeRequested, bool batch);

// Reports an error of DatabaseManager::databaseError: a critical log line, and a box with the window.
void handleDatabaseError(const QString &error, bool batch);
// Connects DatabaseManager::databaseError to handleDatabaseError, with context as the receiver.
void connectDatabaseErrors(QObject *context, bool batch);

// What shutdown cannot reach from here: the main window and the graph globals.
struct ShutdownHooks
{
    std::function<void()> deleteMainWindow;    // delete mainwin and set it to null
    std::function<void()> destroyGraphGlobals;
    // Ends what is still written into the data folder (device traffic, the debug log) just
    // before the lock goes.
    std::function<void()> beforeLockRelease;
};

// The orderly end of a run: stops device-traffic recording, detaches the loaders from their parent,
// deletes the window, saves and frees the preferences (Profiles::Shutdown), closes the database,
// records the clean shutdown, and only then gives the data folder's lock up, so no other process
// can open the folder while this one still writes to it.
void shutdownApplication(DataFolderLock &lock, const QString &databasePath, const ShutdownHooks &hooks = ShutdownHooks());
