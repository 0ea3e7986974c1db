#pragma once

#include "DormLib/schema/channel.h"

#include <QHash>
#include <QList>
#include <QtGlobal>

class EventList;
class Session;

// A device event waiting to be stored: it covers time - 1000 * duration up to time (ms).
struct WeinmannEvent
{
    qint64 time = 0;
    qint16 duration = 0; // seconds
    ChannelID channel = 0;
};

// The channel of a device event type, 0 for none.
ChannelID weinmannEventChannel(int type);

// Drops RERA events overlapped by obstructive ones, then central events overlapped by what is
// left of obstructive events and RERAs; the survivors in input order.
QList<WeinmannEvent> filterOverlappingEvents(const QList<WeinmannEvent> &events);

// The session's event list of the channel, made on first use and kept in cache.
EventList *eventListFor(Session *session, QHash<ChannelID, EventList *> &cache, ChannelID channel);

// Adds the event to the session's list of its channel.
void addWeinmannEvent(Session *session, QHash<ChannelID, EventList *> &cache, const WeinmannEvent &event);

// One event per run of non-zero flags among count samples from first (500 ms apart, the first
// at base ms); each ends at the first sample after its run. The channel is left for the caller.
QList<WeinmannEvent> statusRunEvents(const quint8 *flags, int first, int count, qint64 base);
