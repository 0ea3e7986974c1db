#pragma once

#include <QString>
#include <QStringList>

// Where the program keeps its data, and portable mode (settings and data in a movable folder next to the program).
// Portable mode is decided once by initPortableMode() at the very start of main, before any QSettings exists.

void initPortableMode(int argc, char *argv[]);
bool isPortableMode();
bool portableByOption();
QString portableAppDir();
QString portableDataDir();
QString portableSettingsDir();
bool portableDataDirCreated();
QString portablePackageDir();
QString portableUnwritableDir();
QStringList portableRestartArgs();
void portableBeforeExit();
void removeUnusedPortableDirs();

// In portable mode a path inside the portable data folder becomes relative to it; other paths pass unchanged.
QString toPortableRelativePath(const QString &path);
QString fromPortableRelativePath(const QString &path);

// The data folder of this run, without a trailing separator. Never fails; the folder need not exist yet.
QString GetAppData();
// Sets the data folder; with store, also remembers it in the bootstrap settings.
void SetAppData(const QString &path, bool store);

// The operating-system user name, or a translated placeholder.
const QString &GetUserName();
