#pragma once

// A fresh quilm.db in a temporary folder with one profile row, for the benchmarks that store and load,
// and the start-up steps they need.

#include "DormLib/common/dataFolder.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTime>

#include <cstdio>
#include <memory>

namespace benchdb {

// As at start-up: display strings, channels, the ResMed channels and application settings
// (appSettings points at the returned object while it lives).
inline std::unique_ptr<ApplicationSettings> prepareAsAtStartup()
{
    initializeStrings();
    schema::init();
    ResmedLoader().registerChannels();
    auto settings = std::make_unique<ApplicationSettings>(nullptr);
    appSettings = settings.get();
    return settings;
}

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

// The profile's own folder in dir ("Profiles/<user>"), made; empty when it could not be.
inline QString makeProfileFolder(const QTemporaryDir &dir, const QString &user)
{
    const QString folder = dir.filePath(QStringLiteral("Profiles/") + user);
    return QDir().mkpath(folder) ? folder : QString();
}

// As the application makes a profile: the day split at noon, the profile current, saved, then
// opened once empty (which runs the one-time repairs on nothing and records them) and saved
// again. False when a step failed.
inline bool saveAsNew(Profile &profile)
{
    profile.session->setDaySplitTime(QTime(12, 0));
    p_profile = &profile;
    if (!profile.Save())
        return false;
    profile.LoadMachineData(nullptr);
    return profile.Save();
}

} // namespace benchdb
