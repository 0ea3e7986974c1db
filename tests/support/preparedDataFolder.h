#pragma once

#include <QString>
#include <QStringList>

// A data folder as a user's first run leaves it: the database with the named profiles, made
// through the library. For a child process of a test or benchmark (it sets up the program's
// globals and leaves them shut down); 0 on success.
int makeDataFolderWithProfiles(const QString &folder, const QStringList &names, bool autoOpenLastUsed);
