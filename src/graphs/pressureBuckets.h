#pragma once

#include "DormLib/schema/channel.h"

#include <QHash>
#include <QList>
#include <QtGlobal>

class EventList;

// The histogram of one pressure channel over one time window: milliseconds spent in each pressure
// bucket and, per event channel, how many events happened while the pressure was in each bucket.
// A value type, copied whole.
class PressureBuckets
{
public:
    static constexpr int kLastBucket = 300;
    static constexpr int kBucketCount = kLastBucket + 1;

    PressureBuckets();
    PressureBuckets(ChannelID code, qint64 windowStart, qint64 windowEnd);

    // The bucket of a pressure (cmH2O) at factor buckets per cmH2O, as a 16-bit value: negative for
    // pressures below zero, not capped at the last bucket.
    static qint16 rawBucket(float pressure, int factor);
    // The same capped at the last bucket; negative stays negative.
    static int bucket(float pressure, int factor);

    // Appends an event channel with zero counts.
    void addChannel(ChannelID code);
    // Buckets per cmH2O (2 or 5) and the axis sub-ticks that go with it.
    void setFactor(int factor);
    void setPrescribedRange(float low, float high);
    void setWindow(qint64 start, qint64 end);
    void setPressureLists(const QList<EventList *> &lists) { m_pressureLists = lists; }
    // Adds ms to a bucket and to the total time.
    void addTime(int bucket, qint64 ms);
    void addEvent(ChannelID code, int bucket);
    // Works out peaks, first and last buckets, pressure range and flag totals.
    void summarize();

    ChannelID code() const { return m_code; }
    const schema::Channel &channel() const { return m_channel; }
    qint64 windowStart() const { return m_windowStart; }
    qint64 windowEnd() const { return m_windowEnd; }
    const QList<qint32> &times() const { return m_times; }
    qint32 time(int bucket) const;
    qint32 peakTime() const { return m_peakTime; }
    qint32 peakEvents() const { return m_peakEvents; }
    const QHash<ChannelID, QList<qint32>> &events() const { return m_events; }
    // The counts of an event channel; all zero for a channel the record does not hold.
    QList<qint32> counts(ChannelID code) const;
    qint32 count(ChannelID code, int bucket) const;
    qint32 total(ChannelID code) const { return m_totals.value(code, 0); }
    const QList<ChannelID> &channels() const { return m_channels; }
    const QList<EventList *> &pressureLists() const { return m_pressureLists; }
    int factor() const { return m_factor; }
    int divisions() const { return m_divisions; }
    float minPressure() const { return m_minPressure; }
    float maxPressure() const { return m_maxPressure; }
    qint64 totalTime() const { return m_totalTime; }
    float prescribedLow() const { return m_prescribedLow; }
    float prescribedHigh() const { return m_prescribedHigh; }
    int firstBucket() const { return m_firstBucket; }
    int lastBucket() const { return m_lastBucket; }

private:
    ChannelID m_code;
    schema::Channel m_channel;
    qint64 m_windowStart = 0;
    qint64 m_windowEnd = 0;
    QList<qint32> m_times;
    qint32 m_peakTime = 0;
    qint32 m_peakEvents = 0;
    QHash<ChannelID, QList<qint32>> m_events;
    QHash<ChannelID, qint32> m_totals;
    QList<ChannelID> m_channels;
    // Working data of a calculation: the session's lists of the pressure channel (not owned).
    QList<EventList *> m_pressureLists;
    int m_factor = 1;
    int m_divisions = 10;
    float m_minPressure = 0;
    float m_maxPressure = 0;
    qint64 m_totalTime = 0;
    float m_prescribedLow = 0;
    float m_prescribedHigh = 0;
    int m_firstBucket = 0;
    int m_lastBucket = 0;
};
