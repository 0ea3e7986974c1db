#include "graphs/recalcMAP.h"

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/minutesAtPressure.h"
#include "graphs/pressureBuckets.h"

#include "DormLib/import/cpapLoader.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QMutexLocker>

#include <algorithm>

// --- RecalcMAPControl ---------------------------------------------------------

bool RecalcMAPControl::enter(quint64 generation)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (generation != m_generation.load(std::memory_order_acquire))
        return false;
    ++m_running;
    return true;
}

void RecalcMAPControl::leave()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_running;
    m_idle.notify_all();
}

void RecalcMAPControl::waitIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_running == 0; });
}

int RecalcMAPControl::running() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

// --- RecalcMAP ----------------------------------------------------------------

namespace {

const QList<EventList *> &listsOf(const Session &s, ChannelID code)
{
    static const QList<EventList *> none;
    const auto it = s.eventlist().constFind(code);
    return it == s.eventlist().constEnd() ? none : *it;
}

} // namespace

float sessionSettingValue(const Session &session, ChannelID code)
{
    const schema::DataType type = schema::channel[code].dataType();
    if (type != schema::DEFAULT && type != schema::DOUBLE)
        return -1;
    const auto it = session.settings().constFind(code);
    if (it == session.settings().constEnd())
        return -1;
    return float(it->toDouble());
}

RecalcMAP::RecalcMAP(MinutesAtPressure *layer)
    : m_layer(layer),
      m_control(layer->jobControl()),
      m_generation(m_control->generation())
{
    setAutoDelete(true);
    const Day *day = layer->day();
    if (!day)
        return;
    m_hasDay = true;

    m_channels = day->getSortedMachineChannels(schema::FLAG);
    m_channels.removeIf([](ChannelID c) {
        return c == ch::VSnore || c == ch::VSnore2 || c == ch::FlowLimit || c == ch::RERA;
    });
    QList<ChannelID> spans = day->getSortedMachineChannels(schema::SPAN);
    spans.removeAll(ch::Ramp);
    m_channels.append(spans);

    m_mainCode = ch::Pressure;
    for (ChannelID c : {ch::IPAPSet, ch::IPAP, ch::PressureSet}) {
        if (day->channelExists(c)) {
            m_mainCode = c;
            break;
        }
    }
    m_expCode = NoChannel;
    if (day->channelExists(ch::EPAPSet))
        m_expCode = ch::EPAPSet;
    else if (day->channelExists(ch::EPAP))
        m_expCode = ch::EPAP;

    for (const Session *s : day->sessions()) {
        // Disabled sessions do not count, unless clinical mode counts every session as enabled.
        if (!s || s->type() != MT_CPAP || !s->enabled())
            continue;
        const CPAPLoader *loader = cpapLoaderForMachine(s->machine());
        m_sessions.append({s, loader ? loader->pressureStepsPerUnit() : 5});
    }
}

RecalcMAP::~RecalcMAP() = default;

bool RecalcMAP::stopRequested() const
{
    return m_stopRequested.load(std::memory_order_relaxed) || m_control->generation() != m_generation;
}

void RecalcMAP::setRange(gGraph &graph)
{
    if (gGraphView *view = graph.graphView())
        view->GetXBounds(m_windowStart, m_windowEnd);
    Day *day = m_layer->day();
    if (!day)
        return;
    for (Session *s : day->sessions()) {
        if (s && s->type() == MT_CPAP) {
            const qint64 offset = s->clockOffset();
            m_windowStart -= offset;
            m_windowEnd -= offset;
            break;
        }
    }
}

void RecalcMAP::run()
{
    // A newer job, a day change or the layer's end came first: the layer may be gone.
    if (!m_control->enter(m_generation))
        return;
    {
        QMutexLocker calc(&m_layer->m_calcMutex);
        m_layer->setRecalculating(true);
        calculate();
        m_layer->setRecalculating(false);
        m_done = true;
    }
    m_control->leave();
}

void RecalcMAP::calculate()
{
    if (!m_hasDay)
        return;

    PressureBuckets main(m_mainCode, m_windowStart, m_windowEnd);
    PressureBuckets expiratory(m_expCode, m_windowStart, m_windowEnd);
    m_factorSource = &main;
    for (ChannelID c : std::as_const(m_channels))
        main.addChannel(c);

    float lowestMin = 60.0F;
    float highestMax = 0.0F;
    for (const Counted &counted : std::as_const(m_sessions)) {
        const Session &s = *counted.session;
        main.setFactor(counted.factor);
        expiratory.setFactor(main.factor());
        main.setPressureLists(listsOf(s, m_mainCode));
        expiratory.setPressureLists(listsOf(s, m_expCode));
        accumulateTimes(main);
        accumulateTimes(expiratory);
        const float v = sessionSettingValue(s, ch::PressureMin);
        if (v >= 0.1F)
            lowestMin = std::min(lowestMin, v);
        const float w = sessionSettingValue(s, ch::PressureMax);
        countChannelEvents(s, main);
        if (w >= 0.1F)
            highestMax = std::max(highestMax, w);
        if (stopRequested())
            break;
    }
    main.setPrescribedRange(std::min(lowestMin, highestMax), highestMax);
    // The records keep no pointers into the day once they leave the job.
    main.setPressureLists({});
    expiratory.setPressureLists({});
    m_factorSource = nullptr;
    if (stopRequested())
        return;

    main.summarize();
    expiratory.summarize();
    if (m_layer->deliver(main, expiratory, m_generation))
        m_layer->recalcFinished();
}

int RecalcMAP::sampleBucket(const EventList &list, int i, qint16 *raw) const
{
    const float pressure = float(list.rawData()[i]) * list.gain();
    const qint16 b = PressureBuckets::rawBucket(pressure, m_factorSource->factor());
    if (raw)
        *raw = b;
    return std::min<int>(b, PressureBuckets::kLastBucket);
}

void RecalcMAP::accumulateTimes(PressureBuckets &b)
{
    for (EventList *list : b.pressureLists()) {
        const EventList &l = *list;
        const int n = int(l.count());
        if (n <= 0)
            continue;
        // A clone whose view gives no range counts its whole data.
        if (m_layer->cloneGeneration() > 0 && b.windowStart() == 0)
            b.setWindow(l.first(), std::max(b.windowEnd(), l.last()));
        if (l.first() > b.windowEnd() || l.last() < b.windowStart())
            continue;
        const qint64 lo = std::max(b.windowStart(), l.first());
        const qint64 hi = std::min(b.windowEnd(), l.last());
        if (stopRequested())
            return;
        qint64 runStart = l.time(0);
        int runBucket = sampleBucket(l, 0);
        for (int j = 1; j < n; ++j) {
            if (stopRequested())
                return;
            const qint64 t = l.time(j);
            const int bj = sampleBucket(l, j);
            if (t < lo) {
                runStart = t;
                runBucket = bj;
                continue;
            }
            // A steady pressure only extends the run: one addition per run, not per sample.
            if (bj != runBucket) {
                b.addTime(runBucket, std::min(hi, t) - std::max(lo, runStart));
                runStart = t;
                runBucket = bj;
            }
            if (t > hi)
                break;
        }
        if (runStart > 0 && runStart <= hi)
            b.addTime(runBucket, std::min(hi, l.last()) - std::max(lo, runStart));
    }
}

void RecalcMAP::countChannelEvents(const Session &s, PressureBuckets &b)
{
    if (!s.eventlist().contains(b.code()))
        return;
    for (ChannelID c : b.channels()) {
        countEventList(s, c, b);
        if (stopRequested())
            return;
    }
}

void RecalcMAP::countEventList(const Session &s, ChannelID c, PressureBuckets &b)
{
    m_currentChannel = c;
    const quint32 type = schema::channel[c].type();
    const QList<EventList *> &lists = listsOf(s, c);
    for (const EventList *e : lists) {
        m_listIndex = 0;
        m_sampleIndex = 0;
        m_lastBucket = -1;
        for (quint32 k = 0; k < e->count(); ++k) {
            if (stopRequested())
                return;
            const qint64 t = e->time(k);
            if (t < m_windowStart)
                continue;
            if (type == schema::SPAN) {
                // A span is stamped at its end and its value is its length in seconds.
                const qint64 d = qint64(float(e->rawData()[int(k)]) * e->gain() * 1000.0F);
                qint64 start = t - d;
                if (start > m_windowEnd)
                    continue;
                start = std::max(start, m_windowStart);
                countSpan(start, std::min(t, m_windowEnd), c, b);
            } else {
                if (t > m_windowEnd)
                    continue;
                if (type == schema::FLAG)
                    countFlag(t, c, b);
            }
        }
    }
}

void RecalcMAP::countFlag(qint64 t, ChannelID c, PressureBuckets &b)
{
    const QList<EventList *> &lists = b.pressureLists();
    while (m_listIndex < lists.size()) {
        const EventList &p = *lists[m_listIndex];
        if (m_sampleIndex >= int(p.count())) {
            m_sampleIndex = 0;
            ++m_listIndex;
            continue;
        }
        if (stopRequested())
            return;
        const qint64 pt = p.time(quint32(m_sampleIndex));
        const int bk = sampleBucket(p, m_sampleIndex);
        int use;
        if (pt > t) {
            // The pressure in effect is the sample before t.
            use = m_lastBucket;
        } else {
            m_lastBucket = bk;
            if (pt != t) {
                ++m_sampleIndex;
                continue;
            }
            use = bk;
        }
        if (use < 0) {
            // Before the first sample: the first sample's pressure counts.
            m_lastBucket = bk;
            use = bk;
            if (bk < 0)
                return;
        }
        b.addEvent(c, use);
        return;
    }
}

void RecalcMAP::countSpan(qint64 start, qint64 end, ChannelID c, PressureBuckets &b)
{
    int previous = -1;
    const QList<EventList *> &lists = b.pressureLists();
    while (m_listIndex < lists.size()) {
        const EventList &p = *lists[m_listIndex];
        while (m_sampleIndex < int(p.count())) {
            if (stopRequested())
                return;
            const qint64 pt = p.time(quint32(m_sampleIndex));
            qint16 raw = 0;
            const int bk = sampleBucket(p, m_sampleIndex, &raw);
            if (pt < start) {
                m_lastBucket = bk;
                ++m_sampleIndex;
                continue;
            }
            int cur = m_lastBucket;
            if (cur < 0)
                m_lastBucket = cur = bk;
            if (cur != previous && cur > 0) {
                b.addEvent(c, cur);
                previous = cur;
            }
            // Pressure off: the rest of this list does not belong to the span.
            if (raw <= 0)
                break;
            if (pt >= end)
                return;
            m_lastBucket = bk;
            ++m_sampleIndex;
        }
        m_sampleIndex = 0;
        ++m_listIndex;
    }
}
