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

void GeneralProfileSettings::setPrefCalcMiddle(int choice) { (*m_profile)[kKeyPrefCalcMiddle] = choice; }
void GeneralProfileSettings::setPrefCalcMax(int choice) { (*m_profile)[kKeyPrefCalcMax] = choice; }
void GeneralProfileSettings::setPrefCalcPercentile(double percent) { (*m_profile)[kKeyPrefCalcPercentile] = percent; }
bool GeneralProfileSettings::calculateRDI() const { return m_profile->value(kKeyCalculateRDI, false).toBool(); }
void GeneralProfileSettings::setCalculateRDI(bool on) { (*m_profile)[kKeyCalculateRDI] = on; }
