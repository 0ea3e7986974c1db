#include "support/profileFolder.h"

#include "DormLib/common/dataFolder.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"

#include <QSet>

bool ProfileFolder::open()
{
    m_db = std::make_unique<TestDatabase>();
    if (!m_db->open())
        return false;
    SetAppData(m_db->dir(), false);
    p_pref = new Preferences(QStringLiteral("Preferences"), QString());
    p_pref->Open();
    p_profile = nullptr;
    profileList.clear();
    return true;
}

void ProfileFolder::close()
{
    // The list does not own its profiles, and a profile may stand under more than one name.
    QSet<Profile *> owned;
    for (Profile *profile : std::as_const(profileList))
        owned.insert(profile);
    profileList.clear();
    p_profile = nullptr;
    qDeleteAll(owned);
    delete p_pref;
    p_pref = nullptr;
    m_db.reset();
}
