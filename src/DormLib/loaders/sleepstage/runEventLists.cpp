#include "DormLib/loaders/sleepstage/runEventLists.h"

#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"

void RunEventLists::begin(Session *session)
{
    m_session = session;
    m_open.clear();
    m_lastValues.clear();
}

void RunEventLists::add(ChannelID channel, qint64 time, qint16 raw, const Shape &shape)
{
    if (!m_session)
        return;
    EventList *&list = m_open[channel];
    if (!list)
        list = m_session->AddEventList(channel, EventListType::Event, shape.gain, 0.0F, shape.min, shape.max);
    list->AddEvent(time, raw);
    m_lastValues.insert(channel, raw);
}

void RunEventLists::endAt(ChannelID channel, qint64 time)
{
    EventList *list = m_open.value(channel, nullptr);
    if (!list)
        return;
    list->AddEvent(time, m_lastValues.value(channel));
    m_open.remove(channel);
}

void RunEventLists::close(ChannelID channel)
{
    m_open.remove(channel);
}
