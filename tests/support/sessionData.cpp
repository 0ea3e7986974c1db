#include "sessionData.h"

#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"

EventList *addEvents(Session &session, ChannelID code, const QList<TimedValue> &events, float gain)
{
    EventList *list = session.AddEventList(code, EventListType::Event, gain);
    for (const TimedValue &event : events)
        list->AddEvent(event.time, event.value);
    return list;
}

void announceChannel(Session &session, ChannelID code)
{
    session.setEventsLoaded(true);
    if (!session.s_availableChannels.contains(code))
        session.s_availableChannels.append(code);
    if (session.machine())
        session.machine()->registerSessionChannels(&session);
}

EventList *addFlagEvents(Session &session, ChannelID code, const QList<TimedValue> &events, bool registered)
{
    EventList *list = addEvents(session, code, events);
    if (registered)
        announceChannel(session, code);
    else
        session.setEventsLoaded(true);
    return list;
}

EventList *addWaveform(Session &session, ChannelID code, qint64 start, const QVector<qint16> &samples, float rateMs,
                       float gain)
{
    EventList *list = session.AddEventList(code, EventListType::Waveform, gain, 0.0F, 0.0F, 0.0F, rateMs);
    list->AddWaveform(start, samples.constData(), int(samples.size()), qint64(double(samples.size()) * rateMs));
    return list;
}

EventList *addSteadyWaveform(Session &session, ChannelID code, qint64 start, int n, qint16 value, float rateMs)
{
    return addWaveform(session, code, start, QVector<qint16>(n, value), rateMs);
}
