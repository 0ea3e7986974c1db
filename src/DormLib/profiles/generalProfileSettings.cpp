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

int GeneralProfileSettings::prefCalcMiddle() const
{
    return m_profile->contains(kKeyPrefCalcMiddle) ? (*m_profile)[kKeyPrefCalcMiddle].toInt()
                                                   : kDefaultPrefCalcMiddle;
}

int GeneralProfileSettings::prefCalcMax() const
{
    return m_profile->contains(kKeyPrefCalcMax) ? (*m_profile)[kKeyPrefCalcMax].toInt() : kDefaultPrefCalcMax;
}

double GeneralProfileSettings::prefCalcPercentile() const
{
    return m_profile->contains(kKeyPrefCalcPercentile) ? (*m_profile)[kKeyPrefCalcPercentile].toDouble()
                                                       : kDefaultPrefCalcPercentile;
}
