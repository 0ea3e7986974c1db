#include "DormLib/profiles/viewSettings.h"

#include "DormLib/common/constants.h"
#include "DormLib/profiles/initPref.h"
#include "DormLib/profiles/preferences.h"

ViewSettings::ViewSettings(Preferences *profile)
    : m_profile(profile)
{
    m_eventFlagSessionBar = initPref(m_profile, kKeyEventFlagSessionBar, false).toBool();
    m_zombieMode = initPref(m_profile, kKeyZombieMode, false).toBool();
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
