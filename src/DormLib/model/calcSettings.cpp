#include "DormLib/model/calcSettings.h"

#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"

namespace {

// An empty store: every group over it answers its defaults. Never written, so save tasks on pool
// threads may read it together.
Preferences &defaultStore()
{
    static Preferences store;
    return store;
}

} // namespace

const CPAPSettings &calcCpapSettings()
{
    if (p_profile && p_profile->cpap)
        return *p_profile->cpap;
    static const CPAPSettings defaults(&defaultStore());
    return defaults;
}

const OximetrySettings &calcOximetrySettings()
{
    if (p_profile && p_profile->oxi)
        return *p_profile->oxi;
    static const OximetrySettings defaults(&defaultStore());
    return defaults;
}

const GeneralProfileSettings &calcGeneralSettings()
{
    if (p_profile && p_profile->general)
        return *p_profile->general;
    static const GeneralProfileSettings defaults(&defaultStore());
    return defaults;
}
