#pragma once

#include "DormLib/schema/channel.h"

#include <QList>
#include <QVector>
#include <QtGlobal>

class EventList;
class Session;

// Builders of synthetic recordings inside a session, for the model tests.

constexpr qint64 T0 = 1700000000000; // 2023-11-14 22:13:20 UTC
constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr qint64 kHour = 60 * kMinute;

struct TimedValue
{
    qint64 time; // ms since the epoch
    qint16 value; // raw
};

// A new timed-event list of the channel holding the events in order; it tracks its own range.
EventList *addEvents(Session &session, ChannelID code, const QList<TimedValue> &events, float gain = 1.0F);

// Marks the session's events loaded and lists code among the session's channels and its machine's,
// so that the day and the graphs find the channel's lists.
void announceChannel(Session &session, ChannelID code);
// Flag or span events of the channel, with the session's events marked loaded; registered makes the
// channel one of the session's and its machine's available channels, as an import would.
EventList *addFlagEvents(Session &session, ChannelID code, const QList<TimedValue> &events, bool registered = true);

// A new waveform list of the channel: the samples from start, one every rateMs.
EventList *addWaveform(Session &session, ChannelID code, qint64 start, const QVector<qint16> &samples, float rateMs,
                       float gain = 1.0F);

// n samples of one value, one every rateMs, from start.
EventList *addSteadyWaveform(Session &session, ChannelID code, qint64 start, int n, qint16 value, float rateMs);
