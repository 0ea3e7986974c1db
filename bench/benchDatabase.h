#pragma once

// A fresh quilm.db in a temporary folder with one profile row, for the benchmarks that store and load.

#include "DormLib/common/dataFolder.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/profileRepository.h"

#include <QTemporaryDir>

#include <cstdio>

namespace benchdb {

// Points the data folder at dir, opens its database and stores a profile row for user.
// The row id, or -1 when the database or the row could not be made.
inline qint64 openWithProfile(const QTemporaryDir &dir, const QString &user)
{
    SetAppData(dir.path(), false);
    if (!dir.isValid() || !DatabaseManager::instance().initialize(dir.filePath(QStringLiteral("quilm.db")))) {
        std::fprintf(stderr, "cannot open the database\n");
        return -1;
    }
    ProfileRecord row;
    row.username = user;
    row.data_folder = QStringLiteral("%PROFDIR%/") + user;
    return ProfileRepository().create(row);
}

} // namespace benchdb
