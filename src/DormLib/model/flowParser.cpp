#include "DormLib/model/flowParser.h"

#include "DormLib/model/ahiLeakCalcs.h"
#include "DormLib/model/calcCommon.h"
#include "DormLib/model/flowAnalysis.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// A float count of samples as an int, saturating instead of overflowing.
int samplesOf(float value)
{
    if (!(value > 0.0F))
        return 0;
    return value >= float(INT_MAX) ? INT_MAX : int(value);
}

// A flow restriction the device or an earlier pass already flagged near the same time. Apnea
// events it overlaps may be moved onto it, when the profile asks for that.
bool alreadyFlagged(Session *session, qint64 time, int duration)
{
    if (const QList<ChannelID> *group = schema::compositeChannels(kAhiChannelGroup)) {
        for (ChannelID code : *group) {
            if (SearchEvent(session, code, time, duration, true))
                return true;
        }
    }
    return SearchEvent(session, ch::UserFlag1, time, duration, false)
           || SearchEvent(session, ch::UserFlag2, time, duration, false);
}

} // namespace

FlowParser::FlowParser()
    : m_buffer(new float[max_filter_buf_size_entries])
{
}

FlowParser::~FlowParser() = default;

void FlowParser::openFlow(Session *session, EventList *flow)
{
    if (!flow) {
        qDebug() << "called FlowParser::processFlow() with a null EventList!";
        // Nothing of the list opened before may be taken for this one.
        m_flow = nullptr;
        m_sampleCount = 0;
        m_breaths.clear();
        return;
    }

    m_session = session;
    m_flow = flow;
    m_gain = flow->gain();
    m_rate = flow->rate();

    // A count beyond the samples actually held would read past them.
    qint64 count = samplesIn(flow);
    if (count > max_filter_buf_size_entries) {
        const qint64 start = session ? session->realFirst() : 0;
        qDebug().noquote() << "Error: Sample size exceeds max_filter_buf_size_entries in FlowParser::openFlow().. "
                              "Capping!!!  \n"
                           << QDateTime::fromMSecsSinceEpoch(start).toString(Qt::TextDate) << "   " << count
                           << "  >  " << max_filter_buf_size_entries;
        count = max_filter_buf_size_entries;
    }
    m_sampleCount = int(count);

    const qint16 *raw = flow->rawData().constData();
    float *buffer = m_buffer.get();
    for (int i = 0; i < m_sampleCount; ++i)
        buffer[i] = float(raw[i]) * m_gain;

    findBreaths(buffer, m_sampleCount);
}

void FlowParser::findBreaths(const float *samples, int count)
{
    m_breaths.clear();
    // Without a sample interval there is no breath length to judge.
    if (!samples || count <= 0 || !(m_rate > 0.0F))
        return;

    if (m_flow) {
        const float minutes = float(m_flow->last() - m_flow->first()) / 60000.0F;
        m_breaths.reserve(std::min(samplesOf(minutes * 20.0F), count));
    }

    const int minLength = samplesOf(1000.0F / m_rate);
    float peak = samples[0];
    float trough = samples[0];
    int start = 0;
    int middle = 0;
    float previous = samples[0];

    for (int i = 0; i < count; ++i) {
        const float x = samples[i];
        if (x >= 0.0F) {
            if (previous < 0.0F) {
                // A rising crossing ends the candidate breath only when it was a real breath;
                // otherwise its samples stay part of the next candidate.
                if (peak > 3.0F && peak - trough > 8.0F && i - start > minLength && middle > start) {
                    m_breaths.append(BreathRecord{trough, peak, start, middle, i});
                    peak = x;
                    start = i;
                }
            } else {
                peak = std::max(peak, x);
            }
        } else if (previous >= 0.0F) {
            middle = i;
            trough = x;
        } else {
            trough = std::min(trough, x);
        }
        previous = x;
    }
}

void FlowParser::calcBreathChannels(bool respRate, bool tidalVolume, bool ti, bool te, bool minuteVent)
{
    const int breaths = int(m_breaths.size());
    if (!m_session || !m_flow || breaths < 4)
        return;

    const qint64 t0 = m_flow->first();
    const float rate = m_rate;
    const float sps = 1000.0F / rate;
    const float *v = m_buffer.get();

    EventList *rrList = nullptr;
    EventList *tvList = nullptr;
    EventList *mvList = nullptr;
    EventList *tiList = nullptr;
    EventList *teList = nullptr;
    // Rate and volume get one value per breath: sized once and filled by index.
    if (respRate) {
        rrList = addDerivedList(m_session, ch::RespRate, 0.2F);
        rrList->rawTimes().resize(breaths);
        rrList->rawData().resize(breaths);
    }
    if (tidalVolume) {
        tvList = addDerivedList(m_session, ch::TidalVolume, 20.0F);
        tvList->rawTimes().resize(breaths);
        tvList->rawData().resize(breaths);
    }
    if (respRate && tidalVolume && minuteVent)
        mvList = addDerivedList(m_session, ch::MinuteVent, 0.125F);
    if (ti)
        tiList = addDerivedList(m_session, ch::Ti, 0.02F);
    if (te)
        teList = addDerivedList(m_session, ch::Te, 0.02F);

    // Histories of the smoothing: the last two inspiration and expiration times (x50) and the
    // last three smoothed volumes.
    double ti1 = 0.0, ti2 = 0.0, te1 = 0.0, te2 = 0.0;
    double f1 = 0.0, f2 = 0.0, f3 = 0.0;
    float tvMin = 0.0F, tvMax = 0.0F, rrMin = 0.0F, rrMax = 0.0F;
    qint64 lastEnd = t0;

    for (int i = 0; i < breaths; ++i) {
        const BreathRecord &b = m_breaths[i];
        const double tStart = double(t0) + double(float(b.startIndex) * rate);
        const double tMid = double(t0) + double(float(b.middleIndex) * rate);
        const qint64 endOffset = qint64(float(b.endIndex) * rate);
        const qint64 tEnd = t0 + endOffset;
        lastEnd = tEnd;

        if (tiList) {
            const double j = (tMid - tStart) / 1000.0 * 50.0;
            tiList->AddEvent(qint64(tMid), toRaw16((ti2 + ti1 + 2.0 * j) * 0.25));
            ti2 = ti1;
            ti1 = j;
        }
        if (teList) {
            const double j = (double(tEnd) - tMid) / 1000.0 * 50.0;
            teList->AddEvent(qint64(tMid), toRaw16((te2 + te1 + 2.0 * j) * 0.25));
            te2 = te1;
            te1 = j;
        }

        // Inspired volume in mL: flow (L/min) over the inspiration, per sample.
        double volume = 0.0;
        const int inspirationEnd = std::min(b.middleIndex, m_sampleCount);
        for (int k = b.startIndex; k < inspirationEnd; ++k)
            volume += double(std::fabs(v[k]) * 1000.0F / 60.0F / sps);
        double smoothed;
        if (i == 0) {
            // A first breath that big is an artefact of the recording's start.
            smoothed = volume > 800.0 ? 300.0 : volume;
            f1 = f2 = f3 = smoothed;
        } else {
            smoothed = (2.0 * volume + f1 + f2 + f3) / 5.0;
            f3 = f2;
            f2 = f1;
            f1 = smoothed;
        }
        if (tvList) {
            tvList->rawTimes()[i] = quint32(endOffset);
            tvList->rawData()[i] = toRaw16(smoothed / 20.0);
            tvMin = i == 0 ? float(smoothed) : std::min(tvMin, float(smoothed));
            tvMax = i == 0 ? float(smoothed) : std::max(tvMax, float(smoothed));
        }

        // Breaths per minute over the last 60 s, scaled up while less than 60 s is covered.
        const qint64 windowStart = std::max(t0, tEnd - 60000);
        double covered = 0.0;
        double counted = 0.0;
        for (int k = i; k >= 0; --k) {
            const double end = double(t0) + double(m_breaths[k].endIndex) * double(rate);
            if (end < double(windowStart))
                break;
            const double start = double(t0) + double(m_breaths[k].startIndex) * double(rate);
            if (start < double(windowStart)) {
                covered += end - double(windowStart);
                if (end > start)
                    counted += (end - double(windowStart)) / (end - start);
            } else {
                covered += end - start;
                counted += 1.0;
            }
        }
        double perMinute = counted;
        if (covered < 60000.0)
            perMinute = covered > 0.0 ? 60000.0 / covered * counted : 0.0;
        if (rrList) {
            rrList->rawTimes()[i] = quint32(endOffset);
            rrList->rawData()[i] = toRaw16(perMinute * 5.0);
            rrMin = i == 0 ? float(perMinute) : std::min(rrMin, float(perMinute));
            rrMax = i == 0 ? float(perMinute) : std::max(rrMax, float(perMinute));
        }

        if (mvList) {
            const float minuteVolume = float(smoothed / 1000.0 * perMinute);
            mvList->AddEvent(tEnd, toRaw16(double(minuteVolume) * 8.0));
        }
    }

    for (EventList *list : {rrList, tvList}) {
        if (!list)
            continue;
        list->setFirst(t0);
        list->setLast(lastEnd);
        list->setCount(quint32(breaths));
    }
    if (rrList) {
        rrList->setMin(rrMin);
        rrList->setMax(rrMax);
    }
    if (tvList) {
        tvList->setMin(tvMin);
        tvList->setMax(tvMax);
    }
}

void FlowParser::flagUserEvents(ChannelID channel, float restriction, float duration)
{
    if (!m_session || !m_flow || m_breaths.isEmpty())
        return;

    // The reference is a typical breath's peak: the 60th percentile of all peaks and troughs.
    QVector<float> peaks;
    peaks.reserve(m_breaths.size() * 2);
    for (const BreathRecord &b : std::as_const(m_breaths)) {
        peaks.append(std::fabs(b.peakFlow));
        peaks.append(std::fabs(b.troughFlow));
    }
    const int k = int(float(peaks.size()) * 0.6F);
    std::nth_element(peaks.begin(), peaks.begin() + k, peaks.end());
    const float threshold = restriction / 100.0F * peaks[k];

    const float *v = m_buffer.get();
    auto above = [v, threshold](int index) { return std::fabs(v[index]) > threshold; };

    // Stretches of flow above the threshold: up to two per breath, inspiration and expiration.
    struct Segment
    {
        int first;
        int last;
    };
    QVector<Segment> segments;
    segments.reserve(m_breaths.size() * 2);
    // First: the lowest index in [from, to) above, else to. Last: the first above going down
    // from top to floor + 1, else floor. Kept when it holds any sample.
    auto addSegment = [&segments, &above](int from, int to, int top, int floor) {
        int first = to;
        for (int i = from; i < to; ++i) {
            if (above(i)) {
                first = i;
                break;
            }
        }
        int last = floor;
        for (int i = top; i > floor; --i) {
            if (above(i)) {
                last = i;
                break;
            }
        }
        if (last >= first)
            segments.append({first, last});
    };
    for (const BreathRecord &b : std::as_const(m_breaths)) {
        const int s = b.startIndex;
        const int m = b.middleIndex;
        const int e = std::min(b.endIndex, m_sampleCount - 1);

        addSegment(s, e, m, s); // inspiration
        addSegment(m, e, e, m); // expiration
    }

    const CPAPSettings &settings = calcCpapSettings();
    const bool duplicates = settings.userEventDuplicates();
    const qint64 t0 = m_flow->first();
    EventList *flags = nullptr;
    for (int i = 1; i < segments.size(); ++i) {
        const double gapStart = double(t0) + double(float(segments[i - 1].last) * m_rate);
        const double gapEnd = double(t0) + double(float(segments[i].first) * m_rate);
        const qint64 length = qint64(gapEnd - gapStart);
        const float seconds = float(length) / 1000.0F;
        if (seconds < duration)
            continue;
        const qint64 at = qint64(gapEnd);
        if (!duplicates && alreadyFlagged(m_session, at, int(seconds)))
            continue;
        if (!flags)
            flags = addDerivedList(m_session, channel, 1.0F);
        flags->AddEvent(at, toRaw16(seconds));
    }
}

void FlowParser::calcSteadyBreathing()
{
    if (!m_session || !m_flow || m_session->eventlist().contains(ch::SteadyBreathing))
        return;

    EventList *steady = m_session->AddEventList(ch::SteadyBreathing, EventListType::Waveform);
    steady->setGain(0.125F);
    steady->setFirst(m_flow->first());
    steady->setLast(m_flow->last());
    steady->setRate(20000.0F);

    if (!(m_rate > 0.0F))
        return;
    const int window = samplesOf(1000.0F / m_rate * 20.0F);
    if (window < 1 || m_sampleCount < window)
        return;
    const int windows = m_sampleCount / window;

    const float *v = m_buffer.get();
    QVector<float> changes(6, 30.0F);
    int position = 0;
    float previous = v[0];
    float stability = 0.0F;
    float maximum = v[0];
    QVector<qint16> values(windows);
    for (int w = 0; w < windows; ++w) {
        const float deviation = stdDev(v + qint64(w) * window, window);
        const float base = previous > 0.0F ? previous : deviation;
        // Flat flow has no deviation to compare with: no change.
        const float change = base != 0.0F ? (deviation - base) * 100.0F / base : 0.0F;
        previous = deviation;
        changes[position] = change;
        position = (position + 1) % 6;
        stability += (stdDev(changes) - stability) * (1.0F / 6.0F);
        values[w] = toRaw16(double(stability) * 8.0);
        maximum = std::max(maximum, stability);
    }

    steady->AddWaveform(m_flow->first(), values.constData(), windows, m_flow->last() - m_flow->first());
    steady->setMin(0.0F);
    steady->setMax(maximum);
}
