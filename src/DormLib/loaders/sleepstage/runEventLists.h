#pragma once

#include "DormLib/schema/channel.h"

#include <QHash>
#include <QtGlobal>

class EventList;
class Session;

// Builds a session's timed event lists value by value, one list per unbroken run of a channel's
// values: a value opens a list when the channel has none open, and a run is ended either by
// repeating its last value at the time it ends (so the run shows its whole length) or by closing
// it without a point.
class RunEventLists
{
public:
    struct Shape
    {
        float gain = 1.0F;
        float min = 0.0F;
        float max = 0.0F;
    };

    // Forgets the open lists; the next values go to session.
    void begin(Session *session);
    // Appends raw at time to the channel's open list, opening one of that shape when none is.
    void add(ChannelID channel, qint64 time, qint16 raw, const Shape &shape);
    // Ends the channel's run with its last value repeated at time; nothing when none is open.
    void endAt(ChannelID channel, qint64 time);
    // Ends the channel's run where its last value stands.
    void close(ChannelID channel);

private:
    Session *m_session = nullptr;
    QHash<ChannelID, EventList *> m_open;
    QHash<ChannelID, qint16> m_lastValues;
};
