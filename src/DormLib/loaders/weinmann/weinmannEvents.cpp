#include "DormLib/loaders/weinmann/weinmannEvents.h"

#include "DormLib/loaders/weinmann/weinmannChannels.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <cmath>

namespace {

// o ends after e begins and begins no later than e ends.
bool overlaps(const WeinmannEvent &o, const WeinmannEvent &e)
{
    return o.time > e.time - 1000LL * e.duration && o.time - 1000LL * o.duration <= e.time;
}

bool overlappedByAny(const WeinmannEvent &e, const QList<WeinmannEvent> &events,
                     std::initializer_list<ChannelID> channels)
{
    for (const WeinmannEvent &o : events) {
        for (ChannelID channel : channels) {
            if (o.channel == channel && overlaps(o, e))
                return true;
        }
    }
    return false;
}

} // namespace

ChannelID weinmannEventChannel(int type)
{
    switch (type) {
    case 3:
        return WM_EpSevereObs;
    case 4:
        return WM_EpMildObs;
    case 8:
        return ch::FlowLimit;
    case 9:
    case 11:
    case 12:
        return ch::RERA;
    case 10:
        return WM_EpFlowLimit;
    case 16:
        return ch::ObstructiveHypopnea;
    case 17:
        return ch::CentralHypopnea;
    case 34:
        return WM_EpSnore;
    case 64:
        return ch::ClearAirway;
    case 65:
        return ch::Obstructive;
    default:
        return 0;
    }
}

QList<WeinmannEvent> filterOverlappingEvents(const QList<WeinmannEvent> &events)
{
    QList<WeinmannEvent> pass1;
    for (const WeinmannEvent &e : events) {
        if (e.channel == ch::RERA && overlappedByAny(e, events, {ch::Obstructive, ch::ObstructiveHypopnea}))
            continue;
        pass1.append(e);
    }
    QList<WeinmannEvent> pass2;
    for (const WeinmannEvent &e : pass1) {
        if ((e.channel == ch::CentralHypopnea || e.channel == ch::ClearAirway)
            && overlappedByAny(e, pass1, {ch::Obstructive, ch::ObstructiveHypopnea, ch::RERA}))
            continue;
        pass2.append(e);
    }
    return pass2;
}

EventList *eventListFor(Session *session, QHash<ChannelID, EventList *> &cache, ChannelID channel)
{
    EventList *&list = cache[channel];
    if (!list)
        list = session->AddEventList(channel, EventListType::Event, 1.0F, 0.0F, 0.0F, 0.0F, 0.0F);
    return list;
}

void addWeinmannEvent(Session *session, QHash<ChannelID, EventList *> &cache, const WeinmannEvent &event)
{
    eventListFor(session, cache, event.channel)->AddEvent(event.time, event.duration);
}

QList<WeinmannEvent> statusRunEvents(const quint8 *flags, int first, int count, qint64 base)
{
    QList<WeinmannEvent> runs;
    int start = -1;
    for (int i = 0; i <= count; ++i) {
        if (i < count && flags[first + i] != 0) {
            if (start < 0)
                start = i;
        } else if (start >= 0) {
            runs.append({base + 500LL * i, qint16(std::round((i - start) * 0.5)), 0});
            start = -1;
        }
    }
    return runs;
}
