#pragma once

#include "DormLib/common/machineInfo.h"
#include "DormLib/schema/channel.h"

#include <QList>
#include <QTime>
#include <QtGlobal>

class EventList;
class Session;

// The instants (ms) of the split time, in the system time zone, strictly between start and end;
// at most 400 of them.
QList<qint64> daySplitPoints(qint64 start, qint64 end, const QTime &split);

// Whether the split time may have cut at the instant (ms) in some zone: zone offsets are whole
// quarter hours, so it lies at the split time's place within a quarter hour.
bool daySplitMayCutAt(qint64 instant, const QTime &split);

// Cuts s at the raw instant r: s keeps what lies before it, the returned new session (id id) what
// lies from it on. Null when r is outside s or no data lies on one of its sides.
Session *splitSessionAt(Session *s, qint64 r, SessionID id);

// A new list of samples [first, end) of e, each at its old time.
EventList *copyEventRange(const EventList *e, quint32 first, quint32 end);

// A new, empty list configured as e is; it tracks its own range when e does.
EventList *cloneEmptyEventList(const EventList *e);

// Empties the per-channel statistics caches of s so they are computed from its data again.
void clearSessionCaches(Session *s);

// Whether the channel carries values (no flag, minor-flag or span bits).
bool isValueChannel(ChannelID code);
