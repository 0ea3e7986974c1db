#include "DormLib/model/calcCommon.h"

#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"

#include <algorithm>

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

quint32 samplesIn(const EventList *list)
{
    quint32 count = std::min<quint32>(list->count(), quint32(list->rawData().size()));
    if (list->type() == EventListType::Event)
        count = std::min<quint32>(count, quint32(list->rawTimes().size()));
    return count;
}

EventList *addDerivedList(Session *session, ChannelID code, float gain)
{
    EventList *list = session->AddEventList(code, EventListType::Event);
    list->setGain(gain);
    return list;
}
