#pragma once

#include "DormLib/schema/channel.h"

class EventList;
class Session;
struct EDFSignalInfo;

// Adds one raw value at time (ms) to a time-delta list when value * gain lies in [t_min, t_max],
// widening the running min and max. A value out of range closes a list that holds events (one more
// event repeating its last value, plus the unit text) and returns a new empty list for the channel;
// an empty list is cleared and returned. The out-of-range value itself is never stored.
EventList *addEventInRange(qint16 value, const EDFSignalInfo &es, float &min, float &max, EventList *el,
                           Session *sess, float t_min, float t_max, double time, ChannelID code);

// Widens the session's minimum and maximum of the channel by a signal's values (the first values
// set them) and takes the signal's physical range.
void widenChannelRange(Session *sess, ChannelID code, float min, float max, const EDFSignalInfo &es);
