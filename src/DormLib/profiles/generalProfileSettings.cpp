#include "DormLib/profiles/generalProfileSettings.h"

#include "DormLib/common/constants.h"
#include "DormLib/profiles/preferences.h"

GeneralProfileSettings::GeneralProfileSettings(Preferences *profile)
    : m_profile(profile)
{
}

int GeneralProfileSettings::unitSystem() const
{
    return m_profile->contains(kKeyUnitSystem) ? (*m_profile)[kKeyUnitSystem].toInt() : 0;
}
