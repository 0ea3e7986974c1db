#include "DormLib/model/percentileSet.h"

#include <cmath>

float weightedPercentile(const QVector<WeightedValue> &sorted, quint64 total, double p)
{
    if (sorted.isEmpty() || total == 0)
        return 0;
    const double nth = std::floor(p * double(total));
    quint64 sum = 0;
    for (int i = 0; i < sorted.size(); ++i) {
        sum += sorted[i].weight;
        if (double(sum) > nth)
            return sorted[i].value;
        if (double(sum) < nth)
            continue;
        if (i == sorted.size() - 1)
            return sorted[i].value;
        const double a = sorted[i].value;
        const double b = sorted[i + 1].value;
        const double below = (double(sum) - double(sorted[i].weight) / 2.0) * 100.0 / double(total);
        const double above = (double(sum) + double(sorted[i + 1].weight) / 2.0) * 100.0 / double(total);
        if (above == below)
            return float(a);
        return float(a + (b - a) * (100.0 * p - below) / (above - below));
    }
    return sorted.last().value;
}
