#include "DormLib/profiles/profileUnits.h"

#include "DormLib/common/formatting.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"

QString weightString(float kg, int unitSystem, bool wholeNumbers)
{
    // Without an open profile there is no choice to fall back on: report it instead of crashing.
    if (unitSystem == 0 && p_profile && p_profile->general)
        unitSystem = p_profile->general->unitSystem();
    return weightText(kg, unitSystem, wholeNumbers);
}
