#include "DormLib/loaders/weinmann/weinmannFlow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

namespace {

// Rounds to nearest, ties to even (the default rounding mode).
int roundEven(double v)
{
    return int(std::nearbyint(v));
}

int roundEvenF(float v)
{
    return int(std::nearbyintf(v));
}

// Follows the flow's baseline: slow while the deviation flips sign, faster while it stays large
// in one direction.
struct BaselineTracker
{
    float b = 0.0F;
    int c = 0;
    int p = 0;

    void step(int x)
    {
        const double dev = double(float(x) - b);
        const int r = roundEven(dev);
        int next;
        if ((p < 0 && 0 < r) || (r < 0 && 0 < p))
            next = 1;
        else
            next = std::abs(r) >= 400 ? c + 1 : 1;
        const double w = std::max((15 - 0.25 * next) * 10, 2.0);
        b = float(double(b) + dev / w);
        p = r;
        c = next;
    }
};

// A window's mean baseline and mean smoothed pressure.
struct CurvePoint
{
    int L = 0;
    int P = 0;
};

int referenceFlow(int pressure)
{
    return roundEven(std::sqrt(1122.0 * pressure + 22201.0) - 149.0);
}

int excess(const CurvePoint &point)
{
    return point.L - referenceFlow(point.P);
}

} // namespace

int decodeFlowByte(quint8 x)
{
    if (x <= 49)
        return 45 * x - 2478;
    if (x <= 199)
        return 10 * x - 745;
    return int((x - 200) * 1250 / 56.0 + 0.5) + 1261;
}

WeinmannFlow correctFlow(const quint8 *bytes, int count, int baselineLength)
{
    WeinmannFlow result;
    const int n = std::max(count, 0);
    const int s = std::max(baselineLength, 0);
    result.flow.resize(n);
    result.baseline.fill(0, s);
    if (n == 0)
        return result;

    QVector<int> fb(n);
    for (int k = 0; k < n; ++k)
        fb[k] = decodeFlowByte(bytes[k]);
    QVector<int> f2(2 * n);
    for (int k = 0; k < n; ++k) {
        f2[2 * k] = fb[k];
        f2[2 * k + 1] = k + 1 < n ? roundEven((fb[k] + fb[k + 1]) * 0.5) : fb[k];
    }

    BaselineTracker tracker;
    for (int i = 0; i < 100; ++i)
        tracker.step(f2[0]);
    int q = roundEvenF(tracker.b);
    for (int k = 0; k < 2 * n && k / 5 < s; ++k) {
        tracker.step(f2[k]);
        q = roundEven((roundEvenF(tracker.b) - q) * 0.03125 + q);
        if (k % 5 == 0)
            result.baseline[k / 5] = qint16(q);
    }
    for (int k = 0; k < n; ++k) {
        const int j = roundEven(2 * k / 5.0);
        result.flow[k] = qint16(fb[k] - (j < s ? result.baseline[j] : 0));
    }
    return result;
}

QVector<qint16> estimateLeak(const QVector<qint16> &baseline, const quint8 *pressure, int count)
{
    const int m = std::min(std::max(count, 0), int(baseline.size()));
    QVector<qint16> leak(std::max(count, 0), 0);
    if (m == 0)
        return leak;

    QVector<int> sp(m);
    float smooth = float(pressure[0]);
    for (int i = 0; i < m; ++i) {
        smooth = (float(pressure[i]) - smooth) * 0.0625F + smooth;
        sp[i] = roundEvenF(smooth);
    }

    // Per pressure step the quiet window that lies closest to the reference curve.
    std::map<int, CurvePoint> table;
    for (int w = 0; m >= 60 && w + 60 <= m; w += 30) {
        qint64 sumB = 0;
        qint64 sumP = 0;
        for (int j = w; j < w + 60; ++j) {
            sumB += baseline[j];
            sumP += sp[j];
        }
        const int mb = roundEven(sumB / 60.0);
        const int mp = roundEven(sumP / 60.0);
        qint64 devB = 0;
        qint64 devP = 0;
        for (int j = w; j < w + 60; ++j) {
            devB += std::abs(baseline[j] - mb);
            devP += std::abs(sp[j] - mp);
        }
        const int k = roundEven(mp / 5.0);
        if (k < 6 || k > 40 || devB > 1200 || devP > 250 || mb <= 0)
            continue;
        const CurvePoint point{mb, mp};
        const auto found = table.find(k);
        if (found == table.end())
            table.emplace(k, point);
        else if (excess(found->second) > excess(point))
            found->second = point;
    }

    double s = 1122.0;
    double c = 149.0;
    bool straight = false;
    float ratio = 0.0F;
    if (!table.empty()) {
        auto a = table.cbegin();
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            if (excess(it->second) < excess(a->second))
                a = it;
        }
        const CurvePoint A = a->second;
        const CurvePoint *bn = nullptr;
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            if (std::abs(it->second.P - A.P) < 15)
                continue;
            if (!bn || excess(it->second) < excess(*bn))
                bn = &it->second;
        }
        CurvePoint p1 = A;
        CurvePoint p2{A.L + 200, A.P + 100};
        if (bn) {
            const CurvePoint B = *bn;
            if (B.P < A.P) {
                if (A.L > B.L) {
                    p1 = B;
                    p2 = A;
                }
            } else if (B.L > A.L) {
                p2 = B;
            } else {
                p1 = B;
                p2 = {B.L + 200, B.P + 100};
            }
        }
        const double r1 = double(p1.P) / p1.L;
        const double r2 = double(p2.P) / p2.L;
        const double dr = r2 - r1;
        if (dr < 0.001) {
            straight = true;
            ratio = float(r2);
        } else {
            s = double(float((p2.L - p1.L) / dr));
            c = double(float((p2.L * r1 - p1.L * r2) / (2 * dr)));
        }
    }

    for (int i = 0; i < m; ++i) {
        double expected;
        if (straight) {
            expected = std::nearbyintf(float(sp[i]) / ratio);
        } else {
            // A curve fitted through odd points may give no root at low pressures.
            const double radicand = sp[i] * s + c * c;
            expected = std::nearbyint(std::sqrt(std::max(radicand, 0.0)) - c);
        }
        leak[i] = qint16(std::clamp(baseline[i] - expected, 0.0, 32767.0));
    }
    return leak;
}
