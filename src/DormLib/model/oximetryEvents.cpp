#include "DormLib/model/oximetryEvents.h"

#include "DormLib/import/machineLoader.h"
#include "DormLib/model/calcCommon.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QHash>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// One reading, lasting until the next reading of its list.
struct OxiSample
{
    qint64 start;
    qint64 end;
    float value;
};

// time is the end of the event; length in whole seconds.
struct OxiEvent
{
    qint64 time;
    float length;
    float value;
};

enum BaselineMethod {
    RollingBaseline = 0,
    PercentileOfAll = 1,
    PercentileOfFirstHour = 2,
    ManualBaseline = 3,
};

constexpr qint64 kFirstHour = 3600000;

bool areSpotChecks(const QList<Session *> &sessions)
{
    const Session *session = sessions.first();
    return session && loaderTrait(session->machine(), &MachineLoader::recordsSpotChecks);
}

// A setting in seconds as whole milliseconds, held to a sane range so the product cannot overflow.
qint64 wholeSecondsMs(double seconds)
{
    if (!(seconds > 0.0))
        return 0;
    return qint64(std::trunc(std::min(seconds, 1.0e9))) * 1000;
}

QList<Session *> sortedByStart(const QList<Session *> &sessions)
{
    QList<Session *> sorted;
    sorted.reserve(sessions.size());
    for (Session *session : sessions) {
        if (session)
            sorted.append(session);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const Session *a, const Session *b) { return a->realFirst() < b->realFirst(); });
    return sorted;
}

QVector<OxiSample> collectSamples(const QList<Session *> &sorted, ChannelID code)
{
    QVector<OxiSample> samples;
    for (Session *session : sorted) {
        const QList<EventList *> lists = session->eventlist().value(code);
        for (const EventList *list : lists) {
            if (!list)
                continue;
            const quint32 count = samplesIn(list);
            samples.reserve(samples.size() + count);
            for (quint32 i = 0; i < count; ++i) {
                const qint64 start = list->time(i);
                const qint64 end = i + 1 < count ? list->time(i + 1) : std::max(list->last(), start);
                samples.append({start, end, list->data(i)});
            }
        }
    }
    std::stable_sort(samples.begin(), samples.end(),
                     [](const OxiSample &a, const OxiSample &b) { return a.start < b.start; });
    return samples;
}

// Each event goes to the last session starting at or before it; one before every session goes
// to the first.
void distributeEvents(const QList<Session *> &sorted, ChannelID code, const QVector<OxiEvent> &events)
{
    if (sorted.isEmpty())
        return;
    QHash<Session *, EventList *> lists;
    QList<Session *> receivers;
    for (const OxiEvent &event : events) {
        auto after = std::upper_bound(sorted.begin(), sorted.end(), event.time,
                                      [](qint64 time, const Session *session) { return time < session->realFirst(); });
        Session *session = after == sorted.begin() ? sorted.first() : *(after - 1);
        EventList *&list = lists[session];
        if (!list) {
            list = session->AddEventList(code, EventListType::Event, 1.0F, 0.0F, 0.0F, 0.0F, 0.0F, true);
            receivers.append(session);
        }
        list->AddEvent(event.time, toRaw16(event.length), toRaw16(event.value));
    }
    for (Session *session : std::as_const(receivers)) {
        const EventList *list = lists.value(session);
        session->setMin(code, list->min());
        session->setMax(code, list->max());
        session->setCount(code, float(list->count()));
        session->setChannelFirst(code, list->first());
        session->setChannelLast(code, list->last());
    }
}

// The value below which percentile percent of the reading time lies; readings of 0 (none taken)
// are left out. With a cutoff only the time before it counts.
float percentileBaseline(const QVector<OxiSample> &samples, std::optional<qint64> cutoff, int percentile)
{
    struct Weighted
    {
        float value;
        qint64 weight;
    };
    QVector<Weighted> kept;
    qint64 total = 0;
    for (const OxiSample &sample : samples) {
        if (cutoff && sample.start >= *cutoff)
            break;
        const qint64 end = cutoff ? std::min(sample.end, *cutoff) : sample.end;
        const qint64 length = end - sample.start;
        if (sample.value > 0.0F && length > 0) {
            kept.append({sample.value, length});
            total += length;
        }
    }
    if (total == 0)
        return 0.0F;

    std::sort(kept.begin(), kept.end(), [](const Weighted &a, const Weighted &b) { return a.value < b.value; });
    const qint64 limit = qint64(double(percentile) * double(total) / 100.0);
    qint64 sum = 0;
    for (const Weighted &entry : std::as_const(kept)) {
        sum += entry.weight;
        if (sum > limit)
            return entry.value;
    }
    return kept.last().value;
}

} // namespace

int calcPulseChange(const QList<Session *> &sessions)
{
    if (sessions.isEmpty() || areSpotChecks(sessions))
        return 0;
    const QList<Session *> sorted = sortedByStart(sessions);
    const QVector<OxiSample> samples = collectSamples(sorted, ch::Pulse);
    if (samples.isEmpty())
        return 0;

    const OximetrySettings &settings = calcOximetrySettings();
    const qint64 window = wholeSecondsMs(settings.pulseChangeDuration());
    const float threshold = float(settings.pulseChangeBPM());

    QVector<OxiEvent> events;
    const int n = int(samples.size());
    int i = 0;
    while (i < n) {
        const float reference = samples[i].value;
        if (reference == 0.0F) {
            ++i;
            continue;
        }
        int lastChange = -1;
        qint64 endTime = 0;
        float largest = 0.0F;
        for (int j = i + 1; j < n && samples[j].start <= samples[i].start + window; ++j) {
            if (samples[j].value == 0.0F)
                continue;
            const float change = std::fabs(samples[j].value - reference);
            if (change >= threshold) {
                lastChange = j;
                endTime = samples[j].start;
                largest = std::max(largest, change);
            }
        }
        if (lastChange < 0) {
            ++i;
            continue;
        }
        events.append({endTime, float((endTime - samples[i].start) / 1000), largest});
        // Readings inside a found change are not examined again.
        i = lastChange + 1;
    }

    distributeEvents(sorted, ch::PulseChange, events);
    return int(events.size());
}

int calcSPO2Drop(const QList<Session *> &sessions)
{
    if (sessions.isEmpty() || areSpotChecks(sessions))
        return 0;
    const QList<Session *> sorted = sortedByStart(sessions);
    const QVector<OxiSample> s = collectSamples(sorted, ch::SPO2);
    const int n = int(s.size());
    if (n == 0)
        return 0;

    const OximetrySettings &settings = calcOximetrySettings();
    const qint64 minLength = wholeSecondsMs(settings.spo2DropDuration());
    const float drop = float(settings.spo2DropPercentage());
    const int method = settings.spo2BaselineMethod();
    const qint64 window = settings.spo2BaselineWindow();

    float baseline = 0.0F;
    switch (method) {
    case RollingBaseline:
        break;
    case PercentileOfAll:
        baseline = percentileBaseline(s, std::nullopt, settings.spo2BaselinePercentile());
        break;
    case PercentileOfFirstHour:
        baseline = percentileBaseline(s, s[0].start + kFirstHour, settings.spo2BaselinePercentile());
        break;
    case ManualBaseline:
        baseline = float(settings.spo2ManualBaseline());
        break;
    default:
        return 0;
    }
    if (method != RollingBaseline && !(baseline > 0.0F))
        return 0;

    // The rolling baseline leaves out readings inside drops already found, and keeps a
    // time-weighted mean of the baselines it used as the recording's baseline.
    QVector<bool> inDrop(method == RollingBaseline ? n : 0, false);
    double baselineTime = 0.0;
    double totalTime = 0.0;

    QVector<OxiEvent> events;
    int i = 0;
    while (i < n) {
        int c = i;
        float reference = baseline;
        if (method != RollingBaseline) {
            while (c < n && s[c].value == 0.0F)
                ++c;
            if (c >= n)
                break;
        } else {
            // Readings in the first half window have too little history for a baseline.
            if (c == 0 || s[c].start - s[0].start < 500 * window) {
                ++i;
                continue;
            }
            const qint64 windowStart = s[c].start - 1000 * window;
            double weightedSum = 0.0;
            double weights = 0.0;
            for (int k = c - 1; k >= 0; --k) {
                if (s[k].end <= windowStart)
                    break;
                if (s[k].value <= 0.0F || inDrop[k])
                    continue;
                const qint64 overlap = std::min(s[k].end, s[c].start) - std::max(s[k].start, windowStart);
                if (overlap > 0) {
                    weightedSum += double(s[k].value) * double(overlap);
                    weights += double(overlap);
                }
            }
            if (weights <= 0.0 || s[c].value == 0.0F) {
                ++i;
                continue;
            }
            reference = float(weightedSum / weights);
            const qint64 length = s[c].end - s[c].start;
            if (length > 0) {
                baselineTime += double(reference) * double(length);
                totalTime += double(length);
            }
        }

        const float threshold = reference - drop;
        if (s[c].value > threshold) {
            i = c + 1;
            continue;
        }

        float minimum = s[c].value;
        int last = c;
        qint64 endTime;
        for (;;) {
            const int next = last + 1;
            if (next >= n || s[next].start > s[last].end) {
                // Out of data, or a gap: the drop ends with its last reading.
                endTime = s[last].end;
                break;
            }
            if (s[next].value == 0.0F || s[next].value > threshold) {
                endTime = s[next].start;
                break;
            }
            last = next;
            minimum = std::min(minimum, s[next].value);
        }

        const qint64 length = endTime - s[c].start;
        if (length < minLength) {
            i = c + 1;
            continue;
        }
        events.append({endTime, float(length / 1000), reference - minimum});
        if (method == RollingBaseline) {
            for (int k = c; k <= last; ++k)
                inDrop[k] = true;
        }
        i = last + 1;
    }

    if (method == RollingBaseline)
        baseline = totalTime > 0.0 ? float(baselineTime / totalTime) : 0.0F;
    if (baseline > 0.0F) {
        for (Session *session : sorted)
            session->settings()[ch::SPO2Drop] = baseline;
    }
    qDebug() << "calcSPO2Drop: baseline method" << method << "baseline" << baseline;

    distributeEvents(sorted, ch::SPO2Drop, events);
    return int(events.size());
}

int calcPulseChangeForSession(Session *session)
{
    if (!session || session->eventlist().contains(ch::PulseChange))
        return 0;
    return calcPulseChange({session});
}

int calcSPO2DropForSession(Session *session)
{
    if (!session || session->eventlist().contains(ch::SPO2Drop) || session->settings().contains(ch::SPO2Drop))
        return 0;
    return calcSPO2Drop({session});
}

void clearOximetryEvents(Session *session)
{
    if (!session)
        return;
    session->removeChannel(ch::SPO2Drop);
    session->removeChannel(ch::PulseChange);
    session->settings().remove(ch::SPO2Drop);
}
