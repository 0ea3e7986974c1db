#pragma once

#include <QVector>
#include <QtGlobal>

// Four time-weighted percentiles of one channel, in channel units, from one sort of its histogram.
// valid is false (and every value 0) when the channel has no histogram or no time at all.
struct PercentileSet
{
    float median = 0.0F;
    float p90 = 0.0F;
    float p95 = 0.0F;
    float p995 = 0.0F;
    bool valid = false;
};

// One value of a histogram (in channel units) with the time spent at it.
struct WeightedValue
{
    float value;
    quint64 weight;
};

// The value below which the share p (0 to 1) of the total weight lies, from values sorted in
// ascending order whose weights add up to total. Where p falls exactly on the boundary after a
// value, the answer is interpolated between the midpoints of that value's and the next one's
// weight. 0 when there is no value or no weight.
float weightedPercentile(const QVector<WeightedValue> &sorted, quint64 total, double p);
