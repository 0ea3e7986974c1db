#include "DormLib/schema/eventList.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <limits>

namespace {

// Start values of a tracked range: any real value replaces them.
constexpr float kRangeStartMin = 1000000000.0F;
constexpr float kRangeStartMax = -1000000000.0F;

constexpr quint64 kMaxOffset = std::numeric_limits<quint32>::max();

// Makes room for needed values. The spare room is at most a sixteenth of the array (or a small
// constant), so a night of waveform costs little more than its 2 bytes a sample, while appending
// still copies the array only a logarithmic number of times.
template <typename T>
void reserveFor(QVector<T> &array, qsizetype needed)
{
    if (needed <= array.capacity() && array.isDetached())
        return;
    array.reserve(needed + std::max<qsizetype>(needed / 16, 1024));
}

template <typename T>
void appendValue(QVector<T> &array, T value)
{
    reserveFor(array, array.size() + 1);
    array.append(value);
}

QString isoText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODate);
}

} // namespace

EventList::EventList(EventListType type, float gain, float offset, float min, float max, double rate,
                     bool second_field)
    : mType(type)
    , mGain(gain)
    , mOffset(offset)
    , mMin(min)
    , mMax(max)
    , mRate(float(rate))
    , mSecondField(second_field)
{
    if (min == max) {
        resetRange();
        mTrackMinMax = true;
    } else {
        // A fixed range; the second values still track theirs, which needs these start values.
        mMin2 = kRangeStartMin;
        mMax2 = kRangeStartMax;
    }
    mData.reserve(2048);
}

void EventList::resetRange()
{
    mMin = mMin2 = kRangeStartMin;
    mMax = mMax2 = kRangeStartMax;
}

void EventList::clear()
{
    resetRange();
    mTrackMinMax = true;
    mCount = 0;
    mFirst = mLast = 0;
    mData.clear();
    mData2.clear();
    mTimes.clear();
}

qint64 EventList::time(quint32 i) const
{
    Q_ASSERT(i < mCount);
    if (mType == EventListType::Event) {
        Q_ASSERT(i < quint32(mTimes.size()));
        return mFirst + mTimes[i];
    }
    return mFirst + qint64(float(i) * mRate);
}

float EventList::data(quint32 i) const
{
    Q_ASSERT(i < quint32(mData.size()));
    return float(mData[i]) * mGain;
}

float EventList::data2(quint32 i) const
{
    // A list fed through both AddEvent forms holds fewer second values than values.
    return i < quint32(mData2.size()) ? float(mData2[i]) : 0.0F;
}

void EventList::AddEvent(qint64 time, qint16 value)
{
    addEventValue(time, value);
}

void EventList::AddEvent(qint64 time, qint16 value, qint16 value2)
{
    if (!addEventValue(time, value) || !mSecondField)
        return;
    const float second = float(value2);
    mMin2 = std::min(mMin2, second);
    mMax2 = std::max(mMax2, second);
    appendValue(mData2, value2);
}

bool EventList::addEventValue(qint64 time, qint16 value)
{
    if (mFirst != 0) {
        // Offsets are 32-bit: an event that would not fit (a bad device clock) would wrap to a
        // wrong time, so it is refused instead.
        const qint64 low = std::min(mFirst, time);
        const qint64 high = std::max(mLast, time);
        if (quint64(high) - quint64(low) > kMaxOffset) {
            qWarning() << "EventList::AddEvent: Event time out of the list's range, event dropped" << mCount
                       << isoText(mFirst) << isoText(time) << value;
            return false;
        }
    }

    if (mTrackMinMax) {
        const float scaled = float(value) * mGain;
        if (mCount == 0) {
            mMin = mMax = scaled;
        } else {
            mMin = std::min(mMin, scaled);
            mMax = std::max(mMax, scaled);
        }
    }

    if (mFirst == 0) {
        mFirst = mLast = time;
    } else if (time < mFirst) {
        qDebug() << "Unordered time detected in AddEvent()" << mCount << isoText(mFirst) << isoText(time)
                 << value;
        if (mCount != 0) {
            const quint32 shift = quint32(mFirst - time);
            for (quint32 &offset : mTimes)
                offset += shift;
        }
        mFirst = time;
    }
    if (time > mLast)
        mLast = time;

    appendValue(mData, value);
    appendValue(mTimes, quint32(time - mFirst));
    ++mCount;
    return true;
}

void EventList::AddWaveform(qint64 start, const qint16 *samples, int n, qint64 duration)
{
    addSamples(start, samples, n, duration, true);
}

void EventList::AddWaveform(qint64 start, const quint8 *samples, int n, qint64 duration)
{
    addSamples(start, samples, n, duration, false);
}

void EventList::AddWaveform(qint64 start, const qint8 *samples, int n, qint64 duration)
{
    addSamples(start, samples, n, duration, true);
}

template <typename Sample>
void EventList::addSamples(qint64 start, const Sample *samples, int n, qint64 duration, bool applyOffset)
{
    if (mType != EventListType::Waveform) {
        qWarning() << "Attempted to add waveform data to non-waveform object";
        return;
    }
    if (mRate == 0.0F) {
        qWarning() << "Attempted to add waveform without setting sample rate";
        return;
    }
    if (!samples || n < 0 || quint64(mCount) + quint64(n) > kMaxOffset) {
        qWarning() << "EventList::AddWaveform: Invalid sample block dropped, samples" << n << "count" << mCount;
        return;
    }

    const qint64 end = start + duration;
    if (mFirst == 0) {
        mFirst = start;
        mLast = end;
    } else if (mLast < end) {
        mLast = end;
    }

    const quint32 old = mCount;
    mCount = old + quint32(n);
    reserveFor(mData, mCount);
    mData.resize(mCount);
    qint16 *out = mData.data() + old;
    std::copy(samples, samples + n, out);

    if (mTrackMinMax) {
        const float offset = applyOffset ? mOffset : 0.0F;
        float low = mMin;
        float high = mMax;
        for (int k = 0; k < n; ++k) {
            const float scaled = float(out[k]) * mGain + offset;
            low = std::min(low, scaled);
            high = std::max(high, scaled);
        }
        mMin = low;
        mMax = high;
    }
}
