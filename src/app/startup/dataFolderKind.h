#pragma once

#include <QString>

// What a candidate data folder holds. The values are stable: they are compared and logged as numbers.
enum class DataFolderKind : int {
    Missing = 0,     // nothing at the path
    Empty = 1,       // a folder without visible entries
    Database = 2,    // holds "quilm.db"
    LegacyData = 3,  // holds a 1.x data set: "Preferences.xml" and the folder "Profiles"
    Unusable = 4,    // not a folder, or a non-empty folder of neither kind
};

// None of these touch the file system beyond looking.
DataFolderKind classifyDataFolder(const QString &path);
// Empty when name may be used as a folder name; otherwise the reason, ready to show.
QString validateDataFolderName(const QString &name);
// Empty when the file system takes a path of this length; otherwise why not, ready to show.
QString validateDataFolderPath(const QString &path);
// The cloud-synchronisation service whose folder holds path, or empty.
QString cloudServiceForPath(const QString &path);
