#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

enum class EventListType : quint32 {
    Waveform = 0, // samples at a fixed interval (the rate); no time array
    Event = 1,    // each value has its own time offset
};

// The recorded values of one channel within one session: waveform samples at a fixed rate, or
// values each with its own time. Values are kept raw (16-bit) with a gain to channel units; event
// times are 32-bit millisecond offsets from first(), so a list spans at most about 49.7 days.
// No lock: one import task fills a list, readers use it afterwards.
class EventList
{
public:
    // Equal min and max make the list track its range from the data; different ones are kept fixed.
    // rate is milliseconds between two waveform samples, 0 for none yet.
    explicit EventList(EventListType type, float gain = 1.0F, float offset = 0.0F, float min = 0.0F,
                       float max = 0.0F, double rate = 0.0, bool second_field = false);

    // Empties the list and makes it track its range from the data it gets next.
    void clear();

    // Time of value i in ms since the epoch; i must be below count().
    qint64 time(quint32 i) const;
    // Value i in channel units (raw times gain, no offset); i must be below count().
    float data(quint32 i) const;
    // Raw second value i, without gain; 0 when no second value was recorded for i.
    float data2(quint32 i) const;

    void AddEvent(qint64 time, qint16 value);
    // value2 is kept only when the list was made with the second-field flag.
    void AddEvent(qint64 time, qint16 value, qint16 value2);

    // Appends n samples covering start to start + duration. Needs a waveform list with a rate set.
    void AddWaveform(qint64 start, const qint16 *samples, int n, qint64 duration);
    void AddWaveform(qint64 start, const quint8 *samples, int n, qint64 duration);
    void AddWaveform(qint64 start, const qint8 *samples, int n, qint64 duration);

    EventListType type() const { return mType; }
    bool hasSecondField() const { return mSecondField; }
    bool tracksMinMax() const { return mTrackMinMax; }

    // The fields below are also set directly by importers and by the code restoring a stored list.
    quint32 count() const { return mCount; }
    float gain() const { return mGain; }
    float offset() const { return mOffset; }
    float min() const { return mMin; }
    float max() const { return mMax; }
    float min2() const { return mMin2; }
    float max2() const { return mMax2; }
    float rate() const { return mRate; }
    const QString &dimension() const { return mDimension; }
    qint64 first() const { return mFirst; }
    qint64 last() const { return mLast; }

    void setCount(quint32 count) { mCount = count; }
    void setGain(float gain) { mGain = gain; }
    void setOffset(float offset) { mOffset = offset; }
    void setMin(float min) { mMin = min; }
    void setMax(float max) { mMax = max; }
    void setMin2(float min2) { mMin2 = min2; }
    void setMax2(float max2) { mMax2 = max2; }
    void setRate(float rate) { mRate = rate; }
    void setDimension(const QString &dimension) { mDimension = dimension; }
    void setFirst(qint64 first) { mFirst = first; }
    void setLast(qint64 last) { mLast = last; }

    // The stored arrays: time offsets (ms after first, event lists only), raw values and raw second values.
    // Whoever fills them directly keeps count() in step.
    const QVector<quint32> &rawTimes() const { return mTimes; }
    const QVector<qint16> &rawData() const { return mData; }
    const QVector<qint16> &rawData2() const { return mData2; }
    QVector<quint32> &rawTimes() { return mTimes; }
    QVector<qint16> &rawData() { return mData; }
    QVector<qint16> &rawData2() { return mData2; }

private:
    bool addEventValue(qint64 time, qint16 value);
    template <typename Sample>
    void addSamples(qint64 start, const Sample *samples, int n, qint64 duration, bool applyOffset);
    void resetRange();

    QVector<quint32> mTimes;
    QVector<qint16> mData;
    QVector<qint16> mData2;
    EventListType mType;
    quint32 mCount = 0;
    float mGain;
    float mOffset;
    float mMin;
    float mMin2;
    float mMax;
    float mMax2;
    float mRate;
    QString mDimension;
    qint64 mFirst = 0;
    qint64 mLast = 0;
    bool mTrackMinMax = false;
    bool mSecondField;
};
