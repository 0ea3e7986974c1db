#include "DormLib/profiles/viewSettings.h"

#include "DormLib/common/constants.h"
#include "DormLib/profiles/initPref.h"
#include "DormLib/profiles/preferences.h"

ViewSettings::ViewSettings(Preferences *profile)
    : m_profile(profile)
{
    initPref(m_profile, kKeyEventFlagSessionBar, false);
    initPref(m_profile, kKeyZombieMode, false);
    // Members from the store: the planted defaults, or the values already there.
    refreshCache();
}

const QStringList &ViewSettings::categoryKeys()
{
    static const QStringList keys = {
        kKeyEventFlagSessionBar,
        kKeyZombieMode,
    };
    return keys;
}

void ViewSettings::setEventFlagSessionBar(bool on)
{
    setCachedPref(m_profile, kKeyEventFlagSessionBar, m_eventFlagSessionBar, on);
}

void ViewSettings::setZombieMode(bool on) { setCachedPref(m_profile, kKeyZombieMode, m_zombieMode, on); }

void ViewSettings::refreshCache()
{
    m_eventFlagSessionBar = prefValue(m_profile, kKeyEventFlagSessionBar).toBool();
    m_zombieMode = prefValue(m_profile, kKeyZombieMode).toBool();
}
