// The per-channel statistics of a Session: histograms, percentiles, counts, averages, extremes,
// rates, threshold times and point and range queries, each cached per channel where it says so.

#include "DormLib/model/ahiLeakCalcs.h"
#include "DormLib/model/calcCommon.h"
#include "DormLib/model/flowAnalysis.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/oximetryEvents.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kDefaultLeakRedline = 24.0F;

QString hexId(ChannelID code)
{
    return QString::number(code, 16);
}

// Every channel value weighted by the time spent at it, in ascending value order. total is the
// sum of the weights.
QVector<WeightedValue> sortedWeights(const TimeHistogram &times, float gain, quint64 &total)
{
    QVector<WeightedValue> list;
    list.reserve(times.size());
    total = 0;
    for (auto it = times.cbegin(); it != times.cend(); ++it) {
        list.append({float(it.key() * gain), it.value()});
        total += it.value();
    }
    std::sort(list.begin(), list.end(),
              [](const WeightedValue &a, const WeightedValue &b) { return a.value < b.value; });
    return list;
}

bool isWaveformOrRespEvent(ChannelID code)
{
    return code == ch::FlowRate || code == ch::MaskPressure || code == ch::MaskPressureHi || code == ch::RespEvent;
}

// Time between two events of a list in whole seconds; out-of-order times give nothing rather
// than wrapping the unsigned histogram.
quint32 secondsBetween(qint64 earlier, qint64 later)
{
    const qint64 seconds = (later - earlier) / 1000;
    return seconds > 0 ? quint32(seconds) : 0;
}

// A waveform's time in whole ms; a damaged rate can neither go below 0 nor wrap the 32-bit total.
quint32 creditedTime(float ms)
{
    if (!(ms > 0))
        return 0;
    return ms < 4294967296.0F ? quint32(ms) : std::numeric_limits<quint32>::max();
}

// Sum of all values of the lists in channel units; values, when given, receives their number.
double valueSum(const QList<EventList *> &lists, qint64 *values = nullptr)
{
    double total = 0;
    for (const EventList *list : lists) {
        if (!list)
            continue;
        const double gain = list->gain();
        const QVector<qint16> &raw = list->rawData();
        const quint32 n = samplesIn(list);
        for (quint32 i = 0; i < n; ++i)
            total += double(raw[i]) * gain;
        if (values)
            *values += n;
    }
    return total;
}

// The cached entry of the channel, or compute()'s answer, cached first.
template <typename T, typename Compute>
T cachedOr(QHash<ChannelID, T> &cache, ChannelID code, Compute compute)
{
    const auto cached = cache.constFind(code);
    if (cached != cache.cend())
        return *cached;
    const T value = compute();
    cache.insert(code, value);
    return value;
}

// The smallest list minimum or largest list maximum; lists whose range is 0..0 never recorded
// one and are passed over. 0 when no list qualifies.
float listExtreme(const QList<EventList *> &lists, bool largest)
{
    bool found = false;
    float result = 0;
    for (const EventList *list : lists) {
        if (!list || list->count() == 0 || (list->min() == 0 && list->max() == 0))
            continue;
        const float value = largest ? list->max() : list->min();
        if (!found || (largest ? value > result : value < result))
            result = value;
        found = true;
    }
    return result;
}

// The minutes kept for this threshold, when the last question was about the same one.
bool cachedThresholdTime(const QHash<ChannelID, float> &thresholds, const QHash<ChannelID, float> &times,
                         ChannelID code, float threshold, float &minutes)
{
    const auto cached = thresholds.constFind(code);
    if (cached == thresholds.cend() || std::fabs(*cached - threshold) >= 1e-8 || !times.contains(code))
        return false;
    minutes = times.value(code);
    return true;
}

} // namespace

void Session::UpdateSummaries()
{
    // Each adds its channels only when its inputs are there and its outputs are missing.
    calcAHIGraph(this);
    calcFlowChannels(this);
    calcUnintentionalLeak(this);
    calcLeakSpans(this);
    calcSPO2DropForSession(this);
    calcPulseChangeForSession(this);

    s_availableChannels.clear();
    for (auto it = s_eventlist.cbegin(); it != s_eventlist.cend(); ++it) {
        const ChannelID code = it.key();
        s_availableChannels.append(code);
        if (std::as_const(schema::channelList)[code].type() == schema::SETTING)
            continue;
        for (const EventList *list : it.value()) {
            if (list) {
                s_gain[code] = list->gain();
                break;
            }
        }
        const bool plain = !isWaveformOrRespEvent(code);
        if (plain)
            buildValueSummary(code);
        Min(code);
        Max(code);
        count(code);
        channelLast(code);
        channelFirst(code);
        if (plain) {
            cph(code);
            sph(code);
            avg(code);
            wavg(code);
        }
    }

    const float redline = p_profile && p_profile->cpap ? p_profile->cpap->leakRedline() : kDefaultLeakRedline;
    timeAboveThreshold(ch::Leak, redline);

    if (s_machine)
        s_machine->registerSessionChannels(this);
}

void Session::buildValueSummary(ChannelID code)
{
    const auto lists = s_eventlist.constFind(code);
    if (lists == s_eventlist.cend()) {
        qDebug().noquote() << "No events for channel (hex)" << hexId(code);
        return;
    }
    if (s_valueSummary.contains(code))
        return;

    ValueHistogram values;
    TimeHistogram times;
    for (const EventList *list : *lists) {
        if (!list)
            continue;
        s_gain[code] = list->gain();
        const quint32 n = samplesIn(list);
        const QVector<qint16> &raw = list->rawData();
        if (list->type() == EventListType::Waveform) {
            QHash<qint16, quint32> samples;
            for (quint32 i = 0; i < n; ++i) {
                ++samples[raw[i]];
                ++values[raw[i]];
            }
            const float rate = list->rate();
            for (auto it = samples.cbegin(); it != samples.cend(); ++it) {
                quint32 &time = times[it.key()];
                time = creditedTime(float(time) + float(it.value()) * rate);
            }
        } else if (n == 1) {
            ++values[raw[0]];
            ++times[raw[0]];
        } else {
            // The first value gets no count and the last value no time: each gap is credited to
            // the value that held during it.
            for (quint32 k = 1; k < n; ++k) {
                ++values[raw[k]];
                times[raw[k - 1]] += secondsBetween(list->time(k - 1), list->time(k));
            }
        }
    }

    if (!values.isEmpty()) {
        s_valueSummary[code] = values;
        s_timeSummary[code] = times;
    } else if (std::as_const(schema::channelList)[code].isNull()) {
        qDebug().noquote() << "No valuesummary for channel (hex)" << hexId(code);
    }
}

float Session::percentile(ChannelID code, float p)
{
    if (p > 1.0F) {
        qWarning() << "Session::percentile() called with > 1.0";
        return 0;
    }
    buildValueSummary(code);
    if (!s_valueSummary.contains(code))
        return 0;
    const auto times = s_timeSummary.constFind(code);
    if (times == s_timeSummary.cend()) {
        qWarning().noquote() << "Session::percentile() - no time summary for channel" << hexId(code);
        return 0;
    }
    quint64 total = 0;
    const QVector<WeightedValue> list = sortedWeights(*times, s_gain.value(code, 1.0F), total);
    if (total == 0)
        return 0;
    return weightedPercentile(list, total, double(p));
}

PercentileSet Session::percentileSet(ChannelID code)
{
    PercentileSet set;
    buildValueSummary(code);
    const auto times = s_timeSummary.constFind(code);
    if (!s_valueSummary.contains(code) || times == s_timeSummary.cend())
        return set;
    quint64 total = 0;
    const QVector<WeightedValue> list = sortedWeights(*times, s_gain.value(code, 1.0F), total);
    if (total == 0)
        return set;
    set.median = weightedPercentile(list, total, 0.5);
    set.p90 = weightedPercentile(list, total, 0.9);
    set.p95 = weightedPercentile(list, total, 0.95);
    set.p995 = weightedPercentile(list, total, 0.995);
    set.valid = true;
    return set;
}

float Session::calcMiddle(ChannelID code)
{
    const int middle =
        p_profile && p_profile->general ? p_profile->general->prefCalcMiddle() : GeneralProfileSettings::kDefaultPrefCalcMiddle;
    if (middle == 0)
        return percentile(code, 0.5F);
    return middle == 1 ? wavg(code) : avg(code);
}

float Session::calcMax(ChannelID code)
{
    const int max =
        p_profile && p_profile->general ? p_profile->general->prefCalcMax() : GeneralProfileSettings::kDefaultPrefCalcMax;
    return max != 0 ? percentile(code, 0.995F) : Max(code);
}

float Session::count(ChannelID code)
{
    if (const QList<ChannelID> *members = schema::compositeChannels(code)) {
        float total = 0;
        for (ChannelID member : *members)
            total += count(member);
        return total;
    }
    const auto cached = s_count.constFind(code);
    if (cached != s_count.cend())
        return *cached;

    // Nothing is cached without events, so a count stored or set later still shows.
    float total = 0;
    for (const EventList *list : s_eventlist.value(code)) {
        if (list)
            total += float(list->count());
    }
    if (total == 0)
        return 0;
    s_count[code] = total;
    return total;
}

double Session::sum(ChannelID code)
{
    return cachedOr(s_sum, code, [&] { return valueSum(s_eventlist.value(code)); });
}

float Session::avg(ChannelID code)
{
    return cachedOr(s_avg, code, [&] {
        qint64 values = 0;
        const double total = valueSum(s_eventlist.value(code), &values);
        return float(values > 0 ? total / double(values) : total);
    });
}

float Session::wavg(ChannelID code)
{
    const auto cached = s_wavg.constFind(code);
    if (cached != s_wavg.cend())
        return *cached;
    buildValueSummary(code);
    const auto times = s_timeSummary.constFind(code);
    const auto gain = s_gain.constFind(code);
    if (times == s_timeSummary.cend() || gain == s_gain.cend())
        return 0;
    double weighted = 0;
    double total = 0;
    for (auto it = times->cbegin(); it != times->cend(); ++it) {
        const float value = float(it.key() * *gain);
        weighted += double(value) * double(it.value());
        total += double(it.value());
    }
    const float result = total > 0 ? float(weighted / total) : 0.0F;
    s_wavg[code] = result;
    return result;
}

float Session::Min(ChannelID code)
{
    return cachedOr(s_min, code, [&] { return listExtreme(s_eventlist.value(code), false); });
}

float Session::Max(ChannelID code)
{
    return cachedOr(s_max, code, [&] { return listExtreme(s_eventlist.value(code), true); });
}

float Session::physMin(ChannelID code)
{
    return cachedOr(s_physMin, code,
                    [&] { return s_eventlist.contains(code) ? std::floor(Min(code)) : 0.0F; });
}

float Session::physMax(ChannelID code)
{
    return cachedOr(s_physMax, code, [&] {
        return s_eventlist.contains(code) ? float(std::ceil(double(Max(code)) + 0.5)) : 0.0F;
    });
}

qint64 Session::channelFirst(ChannelID code)
{
    return channelEdge(code, s_firstTime, false);
}

qint64 Session::channelLast(ChannelID code)
{
    return channelEdge(code, s_lastTime, true);
}

qint64 Session::channelEdge(ChannelID code, QHash<ChannelID, qint64> &cache, bool latest)
{
    const auto cached = cache.constFind(code);
    if (cached != cache.cend())
        return *cached + clockOffset();
    bool found = false;
    qint64 edge = 0;
    for (const EventList *list : s_eventlist.value(code)) {
        // A list without values has no time of its own.
        if (!list || list->count() == 0)
            continue;
        const qint64 time = latest ? list->last() : list->first();
        if (!found || (latest ? time > edge : time < edge))
            edge = time;
        found = true;
    }
    // Nothing is cached without lists.
    if (!found)
        return 0;
    cache[code] = edge;
    return edge + clockOffset();
}

float Session::cph(ChannelID code)
{
    return cachedOr(s_cph, code, [&] {
        const double h = hours();
        return h > 0 ? float(double(count(code)) / h) : 0.0F;
    });
}

float Session::sph(ChannelID code)
{
    // The channel's values read as durations in seconds, as a share of the on-time.
    return cachedOr(s_sph, code, [&] {
        const double h = hours();
        return h > 0 ? float(sum(code) / 3600.0) * float(100.0 / h) : 0.0F;
    });
}

float Session::timeAboveThreshold(ChannelID code, float threshold)
{
    float minutes = 0;
    if (cachedThresholdTime(s_upperThreshold, s_timeAboveThreshold, code, threshold, minutes))
        return minutes;

    // From the histogram when the channel has one: no event data needed.
    const auto times = s_timeSummary.constFind(code);
    const auto gain = s_gain.constFind(code);
    if (times != s_timeSummary.cend() && gain != s_gain.cend()) {
        quint64 total = 0;
        quint64 above = 0;
        for (auto it = times->cbegin(); it != times->cend(); ++it) {
            total += it.value();
            if (float(it.key() * *gain) >= threshold)
                above += it.value();
        }
        const auto first = s_firstTime.constFind(code);
        const auto last = s_lastTime.constFind(code);
        if (total > 0 && first != s_firstTime.cend() && last != s_lastTime.cend() && *last > *first) {
            const float result = float(double(*last - *first) / 60000.0 * double(above) / double(total));
            s_upperThreshold[code] = threshold;
            s_timeAboveThreshold[code] = result;
            return result;
        }
    }
    return timeBeyondThreshold(code, threshold, true);
}

float Session::timeBelowThreshold(ChannelID code, float threshold)
{
    float minutes = 0;
    if (cachedThresholdTime(s_lowerThreshold, s_timeBelowThreshold, code, threshold, minutes))
        return minutes;
    return timeBeyondThreshold(code, threshold, false);
}

float Session::timeBeyondThreshold(ChannelID code, float threshold, bool above)
{
    // Lists already in memory stay, whether or not their flag says so: freeing freshly imported
    // lists that are not stored yet would lose them.
    const bool wasInMemory = s_eventsLoaded || !s_eventlist.isEmpty();
    OpenEvents(false);
    const auto lists = s_eventlist.constFind(code);
    if (lists == s_eventlist.cend()) {
        if (!wasInMemory)
            FreeEvents();
        return 0;
    }

    // One span may run on from one list into the next.
    qint64 total = 0;
    qint64 spanStart = 0;
    bool open = false;
    qint64 lastTime = 0;
    for (const EventList *list : *lists) {
        if (!list)
            continue;
        for (quint32 i = 0, n = samplesIn(list); i < n; ++i) {
            const qint64 time = list->time(i);
            const float value = list->data(i);
            const bool inside = above ? value >= threshold : value <= threshold;
            if (open && !inside) {
                total += time - spanStart;
                open = false;
            } else if (!open && inside) {
                spanStart = time;
                open = true;
            }
            lastTime = time;
        }
    }
    if (open)
        total += lastTime - spanStart;

    const float result = float(double(total) / 60000.0);
    if (above) {
        s_upperThreshold[code] = threshold;
        s_timeAboveThreshold[code] = result;
    } else {
        s_lowerThreshold[code] = threshold;
        s_timeBelowThreshold[code] = result;
    }
    if (!wasInMemory)
        FreeEvents();
    return result;
}

float Session::valueAt(ChannelID code, qint64 time, bool square)
{
    const qint64 t = time - clockOffset();
    for (const EventList *list : s_eventlist.value(code)) {
        if (!list || t < list->first() || t >= list->last())
            continue;
        const quint32 n = samplesIn(list);
        if (list->type() == EventListType::Waveform) {
            const float rate = list->rate();
            const float u = float(t - list->first()) / rate;
            if (!(u >= 0 && u < float(n))) {
                qWarning().noquote() << "Session" << s_session << "time bounds are broken.. There is a fault in the"
                                     << (s_machine ? s_machine->m_info.loadername : QString()) << "loader";
                return 0;
            }
            const auto w = quint32(std::floor(u));
            const auto a = quint32(std::ceil(u));
            if (a < n && a != w) {
                const auto e = qint64(float(w) * rate);
                const auto f = qint64(float(a) * rate);
                if (e != f) {
                    const float vw = list->data(w);
                    const float va = list->data(a);
                    return va + (vw - va) * float(f + list->first() - t) / float(f - e);
                }
            }
            return list->data(w);
        }
        for (quint32 j = 0; j + 1 < n; ++j) {
            const qint64 next = list->time(j + 1);
            if (t >= next)
                continue;
            const float vj = list->data(j);
            const float vn = list->data(j + 1);
            if (square || vn == vj)
                return vj;
            const qint64 span = next - list->time(j);
            if (span <= 0)
                return vj;
            return vn + (vj - vn) * float(next - t) / float(span);
        }
    }
    return 0;
}

float Session::rangeCount(ChannelID code, qint64 start, qint64 end)
{
    if (const QList<ChannelID> *members = schema::compositeChannels(code)) {
        qint64 total = 0;
        for (ChannelID member : *members)
            total += qint64(rangeCount(member, start, end));
        return float(total);
    }
    qint64 total = 0;
    for (const EventList *list : s_eventlist.value(code)) {
        if (!list || list->last() < start || list->first() > end)
            continue;
        if (list->type() == EventListType::Waveform) {
            const qint64 from = qMax(list->first(), start);
            const qint64 to = qMin(list->last(), end);
            if (list->rate() > 0)
                total += qint64(float(to - from) / list->rate());
            continue;
        }
        for (quint32 i = 0, n = samplesIn(list); i < n; ++i) {
            const qint64 time = list->time(i);
            if (time > end)
                break;
            if (time >= start)
                ++total;
        }
    }
    return float(total);
}

double Session::rangeSum(ChannelID code, qint64 start, qint64 end)
{
    double total = 0;
    for (const EventList *list : s_eventlist.value(code)) {
        if (!list || list->last() < start || list->first() > end)
            continue;
        const double gain = list->gain();
        const QVector<qint16> &raw = list->rawData();
        const quint32 n = samplesIn(list);
        if (list->type() != EventListType::Waveform) {
            for (quint32 i = 0; i < n; ++i) {
                const qint64 time = list->time(i);
                if (time > end)
                    break;
                if (time >= start)
                    total += double(raw[i]) * gain;
            }
            continue;
        }
        // Whole-millisecond steps; a sub-millisecond interval steps by its exact value instead
        // of dividing by zero.
        const double step = list->rate() >= 1.0F ? double(qint64(list->rate())) : double(list->rate());
        if (step <= 0)
            continue;
        const qint64 first = list->first();
        const double from = first < start ? std::floor(double(start - first) / step) : 0.0;
        if (from >= double(n))
            continue;
        auto i = quint32(from);
        total += double(raw[i]) * gain;
        for (++i; i < n && first + qint64(double(i) * step) <= end; ++i)
            total += double(raw[i]) * gain;
    }
    return total;
}

float Session::countInsideSpans(ChannelID spancode, ChannelID code)
{
    const auto spanLists = s_eventlist.constFind(spancode);
    if (spanLists == s_eventlist.cend())
        return 0;
    // Each span ends at its event and lasts the event's value in seconds.
    QVector<QPair<qint64, qint64>> spans;
    for (const EventList *list : *spanLists) {
        if (!list)
            continue;
        for (quint32 i = 0, n = samplesIn(list); i < n; ++i) {
            const qint64 end = list->time(i);
            spans.append({end - qint64(list->data(i)) * 1000, end});
        }
    }
    qint64 total = 0;
    for (const EventList *list : s_eventlist.value(code)) {
        if (!list)
            continue;
        for (quint32 i = 0, n = samplesIn(list); i < n; ++i) {
            const qint64 time = list->time(i);
            const bool inside = std::any_of(spans.cbegin(), spans.cend(), [time](const QPair<qint64, qint64> &span) {
                return span.first <= time && time <= span.second;
            });
            if (inside)
                ++total;
        }
    }
    return float(total);
}

bool Session::channelExists(ChannelID code)
{
    if (!enabled())
        return false;
    if (s_eventsLoaded)
        return s_eventlist.contains(code);
    return s_count.value(code, 0.0F) != 0.0F;
}

bool Session::channelDataExists(ChannelID code)
{
    if (s_eventsLoaded)
        return s_eventlist.contains(code);
    qDebug() << "Calling channelDataExists without open eventdata! id=" << code;
    return false;
}
