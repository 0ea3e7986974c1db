#include "graphs/pressureBuckets.h"

#include "DormLib/schema/channelList.h"

#include <algorithm>
#include <cmath>

PressureBuckets::PressureBuckets()
    : m_code(ChannelID(-1))
{
}

PressureBuckets::PressureBuckets(ChannelID code, qint64 windowStart, qint64 windowEnd)
    : m_code(code),
      m_channel(schema::channel[code]),
      m_windowStart(windowStart),
      m_windowEnd(windowEnd),
      m_times(kBucketCount, 0)
{
}

qint16 PressureBuckets::rawBucket(float pressure, int factor)
{
    return qint16(std::floor((pressure + 0.1F) * float(factor)));
}

int PressureBuckets::bucket(float pressure, int factor)
{
    return std::min<int>(rawBucket(pressure, factor), kLastBucket);
}

void PressureBuckets::addChannel(ChannelID code)
{
    m_channels.append(code);
    m_events.insert(code, QList<qint32>(kBucketCount, 0));
}

void PressureBuckets::setFactor(int factor)
{
    m_factor = factor;
    m_divisions = std::min(2 * factor, 10);
}

void PressureBuckets::setPrescribedRange(float low, float high)
{
    m_prescribedLow = low;
    m_prescribedHigh = high;
}

void PressureBuckets::setWindow(qint64 start, qint64 end)
{
    m_windowStart = start;
    m_windowEnd = end;
}

void PressureBuckets::addTime(int bucket, qint64 ms)
{
    if (bucket < 0 || bucket >= m_times.size())
        return;
    m_times[bucket] += qint32(ms);
    m_totalTime += ms;
}

void PressureBuckets::addEvent(ChannelID code, int bucket)
{
    auto it = m_events.find(code);
    if (it == m_events.end() || bucket < 0 || bucket >= it->size())
        return;
    ++(*it)[bucket];
}

qint32 PressureBuckets::time(int bucket) const
{
    return bucket >= 0 && bucket < m_times.size() ? m_times[bucket] : 0;
}

QList<qint32> PressureBuckets::counts(ChannelID code) const
{
    return m_events.value(code, QList<qint32>(kBucketCount, 0));
}

qint32 PressureBuckets::count(ChannelID code, int bucket) const
{
    const auto it = m_events.constFind(code);
    if (it == m_events.constEnd() || bucket < 0 || bucket >= it->size())
        return 0;
    return (*it)[bucket];
}

void PressureBuckets::summarize()
{
    m_peakTime = 0;
    m_peakEvents = 0;
    m_firstBucket = 0;
    m_lastBucket = 0;
    for (int i = 0; i < m_times.size(); ++i) {
        if (m_times[i] <= 0)
            continue;
        m_peakTime = std::max(m_peakTime, m_times[i]);
        // 0 doubles as "unset", so time in bucket 0 gives way to the next non-empty bucket.
        if (m_firstBucket == 0)
            m_firstBucket = i;
        m_lastBucket = i;
    }
    m_minPressure = float(m_firstBucket) / float(m_factor);
    m_maxPressure = float(m_lastBucket) / float(m_factor);
    for (ChannelID c : std::as_const(m_channels)) {
        qint32 total = 0;
        if (schema::channel[c].type() == schema::FLAG) {
            for (qint32 n : std::as_const(m_events[c])) {
                if (n > 0)
                    total += n;
                m_peakEvents = std::max(m_peakEvents, n);
            }
        }
        m_totals[c] = total;
    }
}
