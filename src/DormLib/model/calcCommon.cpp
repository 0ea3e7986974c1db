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

// Groups over a store of their own defaults, for calculations run without an open profile. Building
// a group plants its defaults in the store, so all three are built together, once (a thread-safe
// static), and only read afterwards: save tasks on pool threads may share them.
struct DefaultGroups
{
    Preferences store;
    const CPAPSettings cpap{&store};
    const OximetrySettings oxi{&store};
    const GeneralProfileSettings general{&store};
};

const DefaultGroups &defaultGroups()
{
    static const DefaultGroups groups;
    return groups;
}

} // namespace

const CPAPSettings &calcCpapSettings()
{
    if (p_profile && p_profile->cpap)
        return *p_profile->cpap;
    return defaultGroups().cpap;
}

const OximetrySettings &calcOximetrySettings()
{
    if (p_profile && p_profile->oxi)
        return *p_profile->oxi;
    return defaultGroups().oxi;
}

const GeneralProfileSettings &calcGeneralSettings()
{
    if (p_profile && p_profile->general)
        return *p_profile->general;
    return defaultGroups().general;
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
