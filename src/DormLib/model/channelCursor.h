#pragma once

#include <QList>
#include <QtGlobal>

class EventList;

// Looks up one channel's value at a run of mostly rising times, moving forward through its lists
// instead of searching them from the start for every time.
class ChannelCursor
{
public:
    explicit ChannelCursor(const QList<EventList *> &lists);

    // Makes the list covering time current; false when no list covers it. A time earlier than the
    // last one looked up starts the current list over.
    bool seek(qint64 time);
    // The value of the current list's latest sample at or before time (its first sample when none
    // is); call after a successful seek with the same time.
    float valueAt(qint64 time);

private:
    QList<EventList *> m_lists;
    EventList *m_current = nullptr;
    quint32 m_index = 0;
    qint64 m_lastTime = 0;
};
