#include "support/profileFolder.h"

#include "support/testDatabase.h"

#include "DormLib/common/dataFolder.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/schema/schema.h"

#include <QSet>

namespace profilefolder {

App::App() = default;

App::~App()
{
    if (appSettings == m_settings.get())
        appSettings = nullptr;
}

bool App::install(const QString &name)
{
    if (!m_isolatedSettings.install(name))
        return false;
    initializeStrings();
    schema::init();
    m_settings = std::make_unique<ApplicationSettings>(nullptr);
    appSettings = m_settings.get();
    appSettings->setEnableMultithreading(false);
    return true;
}

bool open(TestDatabase &db)
{
    if (!db.open())
        return false;
    SetAppData(db.dir(), false);
    p_pref = new Preferences(QStringLiteral("Preferences"), QString());
    p_pref->Open();
    p_profile = nullptr;
    profileList.clear();
    return true;
}

void close()
{
    // One profile may be listed under more than one name.
    QSet<Profile *> owned;
    for (Profile *profile : std::as_const(profileList))
        owned.insert(profile);
    profileList.clear();
    p_profile = nullptr;
    qDeleteAll(owned);
    deleteLoaders();
    delete p_pref;
    p_pref = nullptr;
}

} // namespace profilefolder
