#include "support/preparedDataFolder.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/dataFolder.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/schema/schema.h"

#include <QDir>

int makeDataFolderWithProfiles(const QString &folder, const QStringList &names, bool autoOpenLastUsed)
{
    initializeStrings();
    QDir().mkpath(folder);
    SetAppData(folder, false);
    const QString database = folder + QStringLiteral("/quilm.db");
    if (!DatabaseManager::instance().initialize(database))
        return 2;
    p_pref = new Preferences(QStringLiteral("Preferences"), QString());
    p_pref->Open();
    appSettings = new ApplicationSettings(p_pref);
    appSettings->setAutoOpenLastUsed(autoOpenLastUsed);
    schema::init();
    for (const QString &name : names) {
        if (!Profiles::Create(name))
            return 3;
    }
    Profiles::Shutdown();
    DatabaseManager::instance().close();
    DatabaseManager::markCleanShutdown(database);
    return 0;
}
