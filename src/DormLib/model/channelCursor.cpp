#include "DormLib/model/channelCursor.h"

#include "DormLib/model/calcCommon.h"
#include "DormLib/schema/eventList.h"

namespace {

// A list without samples has no value to give, whatever its times say.
bool covers(const EventList *list, qint64 time)
{
    return list && samplesIn(list) > 0 && list->first() <= time && time <= list->last();
}

} // namespace

ChannelCursor::ChannelCursor(const QList<EventList *> &lists)
    : m_lists(lists)
{
}

bool ChannelCursor::seek(qint64 time)
{
    if (covers(m_current, time)) {
        if (time < m_lastTime)
            m_index = 0;
        return true;
    }
    for (EventList *list : std::as_const(m_lists)) {
        if (covers(list, time)) {
            m_current = list;
            m_index = 0;
            return true;
        }
    }
    return false;
}

float ChannelCursor::valueAt(qint64 time)
{
    if (!m_current)
        return 0.0F;
    m_lastTime = time;
    const quint32 count = samplesIn(m_current);
    while (m_index + 1 < count && m_current->time(m_index + 1) <= time)
        ++m_index;
    return m_current->data(m_index);
}
