// Day: per-channel figures over the counting sessions, covered time and the per-hour indices.
#include "DormLib/model/day.h"

#include "DormLib/model/machine.h"
#include "DormLib/model/percentileSet.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QMap>
#include <QMultiMap>

#include <algorithm>
#include <cmath>

namespace {

constexpr double msPerHour = 3600000.0;

// Composite ids for the apnea-hypopnea, obstructive and central groups.
constexpr ChannelID AllAHIChannels = 0xFFFF;
constexpr ChannelID ObstructiveAHIChannels = 0xFFFE;
constexpr ChannelID CentralAHIChannels = 0xFFFD;

} // namespace

float Day::overMembers(const QList<ChannelID> &members, float (Day::*figure)(ChannelID) const) const
{
    float total = 0;
    for (ChannelID member : members)
        total += (this->*figure)(member);
    return total;
}

float Day::count(ChannelID code) const
{
    if (const QList<ChannelID> *members = schema::compositeChannels(code))
        return overMembers(*members, &Day::count);
    float total = 0;
    // Summary-only sessions count a reported rate over their hours, rarely a whole number; only
    // a fraction among recorded events is worth a warning.
    float recorded = 0;
    for (Session *s : m_sessions) {
        if (counts(s) && s->s_count.contains(code)) {
            const float n = s->count(code);
            total += n;
            if (!s->summaryOnly())
                recorded += n;
        }
    }
    if (std::isnan(total) || std::trunc(recorded) != recorded)
        qWarning().noquote() << "Day::count for code" << code << "returning" << QString::number(total, 'g', 9);
    return total;
}

float Day::sum(ChannelID code) const
{
    if (const QList<ChannelID> *members = schema::compositeChannels(code))
        return overMembers(*members, &Day::sum);
    float total = 0;
    for (Session *s : m_sessions) {
        if (counts(s) && s->s_sum.contains(code))
            total = float(total + s->sum(code));
    }
    return total;
}

float Day::avg(ChannelID code) const
{
    double total = 0;
    qint32 n = 0;
    for (Session *s : m_sessions) {
        if (!counts(s))
            continue;
        total += s->sum(code);
        n = qint32(float(n) + s->count(code));
    }
    return n != 0 ? float(total / n) : 0.0F;
}

float Day::wavg(ChannelID code) const
{
    double weighted = 0;
    double hoursTotal = 0;
    for (Session *s : m_sessions) {
        if (!counts(s) || !s->s_wavg.contains(code))
            continue;
        const qint64 length = s->s_last - s->s_first;
        const double h = length > 0 ? double(length) / msPerHour : 0.0;
        if (h <= 0)
            continue;
        weighted += double(s->wavg(code)) * h;
        hoursTotal += h;
    }
    return hoursTotal != 0 ? float(weighted / hoursTotal) : 0.0F;
}

float Day::extreme(ChannelID code, Extreme kind) const
{
    bool seeded = false;
    float result = 0;
    for (Session *s : m_sessions) {
        if (!counts(s))
            continue;
        const bool low = kind == Extreme::Min || kind == Extreme::PhysMin;
        if (!(low ? s->s_min : s->s_max).contains(code))
            continue;
        float v = 0;
        switch (kind) {
        case Extreme::Min: v = s->Min(code); break;
        case Extreme::Max: v = s->Max(code); break;
        case Extreme::PhysMin: v = s->physMin(code); break;
        case Extreme::PhysMax: v = s->physMax(code); break;
        }
        if (!seeded || (low ? v < result : v > result))
            result = v;
        seeded = true;
    }
    return result;
}

float Day::Min(ChannelID code) const
{
    return extreme(code, Extreme::Min);
}

float Day::Max(ChannelID code) const
{
    return extreme(code, Extreme::Max);
}

float Day::physMin(ChannelID code) const
{
    return extreme(code, Extreme::PhysMin);
}

float Day::physMax(ChannelID code) const
{
    return extreme(code, Extreme::PhysMax);
}

float Day::percentile(ChannelID code, float p) const
{
    // Merge the sessions' histograms: time spent at each raw value where known, else counts.
    QMap<qint16, quint64> weights;
    quint64 totalWeight = 0;
    float gain = 0;
    float previousGain = 0;
    for (Session *s : m_sessions) {
        if (!counts(s) || !s->s_valueSummary.contains(code))
            continue;
        gain = s->s_gain.value(code, 0.0F);
        if (previousGain > 0 && gain != previousGain)
            qDebug() << "Gains differ across sessions: " << gain << previousGain;
        const auto merge = [&](const auto &histogram) {
            for (auto it = histogram.cbegin(); it != histogram.cend(); ++it) {
                weights[it.key()] += it.value();
                totalWeight += it.value();
            }
        };
        const auto timeIt = s->s_timeSummary.constFind(code);
        if (timeIt != s->s_timeSummary.constEnd())
            merge(timeIt.value());
        else
            merge(s->s_valueSummary.constFind(code).value());
        previousGain = gain;
    }
    QVector<WeightedValue> values;
    values.reserve(weights.size());
    for (auto it = weights.cbegin(); it != weights.cend(); ++it)
        values.append({float(it.key()) * gain, it.value()});
    std::stable_sort(values.begin(), values.end(),
                     [](const WeightedValue &a, const WeightedValue &b) { return a.value < b.value; });
    // Every weight 0 leaves nothing to place the percentile on: 0.
    return weightedPercentile(values, totalWeight, double(p));
}

float Day::p90(ChannelID code) const
{
    return percentile(code, 0.9F);
}

qint64 Day::coveredTime(MachineType type, bool allTypes) const
{
    enum Marker { End, Start };
    // Later markers of equal time go first, so a session starting where another ends joins it.
    QMultiMap<qint64, Marker> markers;
    for (const Session *s : m_sessions) {
        if (!countsAs(s, type, allTypes))
            continue;
        if (!s->s_slices.isEmpty()) {
            // Slices hold raw device times: they take the same clock correction as first() and last().
            const qint64 offset = s->clockOffset();
            for (const SessionSlice &slice : s->s_slices) {
                if (slice.status != SessionSlice::MaskOn)
                    continue;
                if (slice.end > slice.start) {
                    markers.insert(slice.start + offset, Start);
                    markers.insert(slice.end + offset, End);
                } else if (slice.end == slice.start) {
                    qWarning() << s->s_session << "0 length slice";
                }
            }
        } else {
            const qint64 first = s->first();
            const qint64 last = s->last();
            if (last > first) {
                markers.insert(first, Start);
                markers.insert(last, End);
            }
            if (s->s_last <= s->s_first)
                qWarning() << s->s_session << "0 length session";
        }
    }

    int depth = 0;
    qint64 open = 0;
    qint64 total = 0;
    for (auto it = markers.cbegin(); it != markers.cend(); ++it) {
        if (it.value() == Start) {
            if (open == 0)
                open = it.key();
            ++depth;
        } else {
            if (depth <= 1) {
                total += it.key() - open;
                open = 0;
            }
            --depth;
        }
    }
    return total;
}

qint64 Day::totalTime() const
{
    return coveredTime(MT_UNKNOWN, true);
}

qint64 Day::totalTimeOfType(MachineType type) const
{
    return coveredTime(type, false);
}

float Day::hours()
{
    if (m_totalHoursStale) {
        m_totalHoursStale = false;
        m_totalHours = float(double(totalTime()) / msPerHour);
    }
    return m_totalHours;
}

float Day::hours(MachineType type)
{
    const auto it = m_hoursByType.constFind(type);
    if (it != m_hoursByType.constEnd())
        return it.value();
    const float h = float(double(totalTimeOfType(type)) / msPerHour);
    m_hoursByType.insert(type, h);
    return h;
}

float Day::sph(ChannelID code)
{
    float seconds = 0;
    for (Session *s : std::as_const(m_sessions)) {
        if (counts(s) && s->s_sum.contains(code))
            seconds = float(seconds + s->sum(code) / 3600.0);
    }
    const float h = hours();
    return h > 0 ? float(100.0 / h * seconds) : 0.0F;
}

float Day::cph(ChannelID code)
{
    double events = 0;
    for (Session *s : std::as_const(m_sessions)) {
        if (counts(s) && s->s_count.contains(code))
            events += s->count(code);
    }
    const float h = hours();
    return h > 0 ? float(events / h) : 0.0F;
}

float Day::perCPAPHour(float events)
{
    const float minutes = hours(MT_CPAP) * 60.0F;
    return minutes > 0 ? float(double(events) * 60.0 / double(minutes)) : 0.0F;
}

float Day::obstructiveIndex()
{
    return perCPAPHour(count(ObstructiveAHIChannels));
}

float Day::centralIndex()
{
    return perCPAPHour(count(CentralAHIChannels));
}

float Day::apneaHypopneaIndex()
{
    return perCPAPHour(count(AllAHIChannels));
}

float Day::disturbanceIndex()
{
    return perCPAPHour(count(AllAHIChannels) + count(ch::RERA));
}

float Day::eventsPerCPAPHour(ChannelID code)
{
    return perCPAPHour(count(code));
}

float Day::percentOfCPAPTime(ChannelID code)
{
    const float minutes = hours(MT_CPAP) * 60.0F;
    if (minutes <= 0)
        return 0;
    return float((double(sum(code)) / 60.0) * (100.0 / double(minutes)));
}

float Day::timeAboveThreshold(ChannelID code, float threshold) const
{
    float minutes = 0;
    for (Session *s : m_sessions) {
        if (counts(s) && s->s_availableChannels.contains(code))
            minutes += s->timeAboveThreshold(code, threshold);
    }
    return minutes;
}

float Day::timeBelowThreshold(ChannelID code, float threshold) const
{
    float minutes = 0;
    for (Session *s : m_sessions) {
        if (counts(s))
            minutes += s->timeBelowThreshold(code, threshold);
    }
    return minutes;
}

qint64 Day::channelEdge(ChannelID code, bool latest) const
{
    qint64 result = 0;
    for (Session *s : m_sessions) {
        if (!counts(s))
            continue;
        const qint64 t = latest ? s->channelLast(code) : s->channelFirst(code);
        if (t != 0 && (result == 0 || (latest ? t > result : t < result)))
            result = t;
    }
    return result;
}

qint64 Day::channelFirst(ChannelID code) const
{
    return channelEdge(code, false);
}

qint64 Day::channelLast(ChannelID code) const
{
    return channelEdge(code, true);
}

float Day::valueAt(ChannelID code, qint64 time, bool square) const
{
    for (Session *s : m_sessions) {
        if (counts(s) && s->first() < time && time < s->last() && s->channelExists(code))
            return s->valueAt(code, time, square);
    }
    return 0;
}

float Day::rangeCount(ChannelID code, qint64 start, qint64 end) const
{
    qint32 n = 0;
    for (Session *s : m_sessions) {
        if (counts(s))
            n = qint32(float(n) + s->rangeCount(code, start, end));
    }
    return float(n);
}

float Day::rangeSum(ChannelID code, qint64 start, qint64 end) const
{
    double total = 0;
    for (Session *s : m_sessions) {
        if (counts(s))
            total += s->rangeSum(code, start, end);
    }
    return float(total);
}

float Day::rangeAvg(ChannelID code, qint64 start, qint64 end) const
{
    double total = 0;
    qint32 n = 0;
    for (Session *s : m_sessions) {
        if (!counts(s))
            continue;
        total += s->rangeSum(code, start, end);
        n = qint32(float(n) + s->rangeCount(code, start, end));
    }
    return n != 0 ? float(total / n) : 0.0F;
}

float Day::countInsideSpans(ChannelID spanCode, ChannelID code) const
{
    qint32 n = 0;
    for (Session *s : m_sessions) {
        if (counts(s))
            n = qint32(float(n) + s->countInsideSpans(spanCode, code));
    }
    return float(n);
}

float Day::rangeWavg(ChannelID code, qint64 start, qint64 end) const
{
    double weighted = 0;
    double duration = 0;
    for (const Session *s : m_sessions) {
        if (!s)
            continue;
        const auto lists = s->s_eventlist.constFind(code);
        if (lists == s->s_eventlist.constEnd())
            continue;
        for (const EventList *el : lists.value()) {
            if (!el || el->count() < 2)
                continue;
            qint64 prev = std::max(el->time(0), start);
            for (quint32 i = 1; i < el->count(); ++i) {
                const qint64 t = el->time(i);
                if (t < start) {
                    prev = start;
                    continue;
                }
                const qint64 upto = std::min(t, end);
                const double dt = double(upto - prev) / 1000.0;
                weighted += double(el->data(i)) * dt;
                duration += dt;
                prev = upto;
                if (t >= end)
                    break;
            }
        }
    }
    return duration < 0.000001 ? 0.0F : float(weighted / duration);
}

float Day::rangePercentile(ChannelID code, qint64 start, qint64 end, float p) const
{
    QList<float> values;
    values.reserve(qMax(0, int(rangeCount(code, start, end))));
    for (const Session *s : m_sessions) {
        if (!s)
            continue;
        const auto lists = s->s_eventlist.constFind(code);
        if (lists == s->s_eventlist.constEnd())
            continue;
        for (const EventList *el : lists.value()) {
            if (!el)
                continue;
            for (quint32 i = 0; i < el->count(); ++i) {
                const qint64 t = el->time(i);
                if (start <= t && t <= end)
                    values.append(el->data(i));
            }
        }
    }
    const int n = int(values.size());
    if (n == 0)
        return 0;
    std::sort(values.begin(), values.end());
    float x = float(n) * p;
    if (!(x >= 0)) // a negative or NaN fraction
        x = 0;
    else if (x > float(n))
        x = float(n);
    const int lo = qBound(0, int(std::floor(x)), n - 1);
    const int hi = int(std::ceil(x));
    if (lo != hi && hi < n)
        return float(double(values[lo]) + double(values[hi] - values[lo]) * double(x - float(lo)));
    return values[lo];
}

bool Day::sessionHasKind(const Session *s, ChannelID code, SummaryType type)
{
    switch (type) {
    case SummaryType::Count: return s->s_count.contains(code);
    case SummaryType::Sum: return s->s_sum.contains(code);
    case SummaryType::Average: return s->s_avg.contains(code);
    case SummaryType::WeightedAverage: return s->s_wavg.contains(code);
    case SummaryType::Percentile: return s->s_valueSummary.contains(code);
    case SummaryType::Minimum: return s->s_min.contains(code);
    case SummaryType::Maximum: return s->s_max.contains(code);
    case SummaryType::CountPerHour: return s->s_cph.contains(code);
    case SummaryType::PercentOfTime: return s->s_sph.contains(code);
    case SummaryType::FirstTime: return s->s_firstTime.contains(code);
    case SummaryType::LastTime: return s->s_lastTime.contains(code);
    default: return false; // kinds computed from other figures have no map of their own
    }
}

bool Day::hasData(ChannelID code, SummaryType type) const
{
    for (const Session *s : m_sessions) {
        if (counts(s) && s->s_machineType != MT_JOURNAL && sessionHasKind(s, code, type))
            return true;
    }
    return false;
}

bool Day::holdsFigure(ChannelID code, SummaryType type) const
{
    for (const Session *s : m_sessions) {
        if (!counts(s) || s->s_machineType == MT_JOURNAL)
            continue;
        if (s->summaryOnly()) {
            if (type != SummaryType::Percentile && sessionHasKind(s, code, type))
                return true;
        } else if (sessionHasKind(s, code, type) || s->s_count.contains(code) || s->s_eventlist.contains(code)
                   || s->s_valueSummary.contains(code)) {
            return true;
        } else if (type == SummaryType::Count && s->machine() && s->machine()->hasChannel(code)) {
            // A device that records the events and flagged none counted 0 of them.
            return true;
        }
    }
    return false;
}

bool Day::channelHasData(ChannelID code) const
{
    for (const Session *s : m_sessions) {
        if (counts(s)
            && (s->s_count.contains(code) || s->s_eventlist.contains(code) || s->s_valueSummary.contains(code)))
            return true;
    }
    return false;
}

bool Day::channelExists(ChannelID code) const
{
    for (const Session *s : m_sessions) {
        if (counts(s) && s->s_eventlist.contains(code))
            return true;
    }
    return false;
}
