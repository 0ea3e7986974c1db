#include "graphs/minutesAtPressure.h"

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gLineChart.h"
#include "graphs/graphGlobals.h"
#include "graphs/pressureChartPainter.h"
#include "graphs/recalcMAP.h"

#include "DormLib/model/day.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPainter>
#include <QRegion>
#include <QThreadPool>

#include <algorithm>

MinutesAtPressure::MinutesAtPressure()
    : Layer(NoChannel),
      m_control(std::make_shared<RecalcMAPControl>())
{
}

MinutesAtPressure::~MinutesAtPressure()
{
    stopJob();
}

void MinutesAtPressure::stopJob()
{
    {
        // Under the data mutex, so that a job's check of its generation and its hand-over are one step.
        QMutexLocker data(&m_dataMutex);
        m_control->newGeneration();
    }
    m_control->waitIdle();
}

bool MinutesAtPressure::deliver(const PressureBuckets &main, const PressureBuckets &expiratory, quint64 generation)
{
    QMutexLocker data(&m_dataMutex);
    if (generation != m_control->generation())
        return false;
    m_expiratory = expiratory;
    m_main = main;
    return true;
}

PressureBuckets MinutesAtPressure::mainBuckets() const
{
    QMutexLocker data(&m_dataMutex);
    return m_main;
}

PressureBuckets MinutesAtPressure::expiratoryBuckets() const
{
    QMutexLocker data(&m_dataMutex);
    return m_expiratory;
}

void MinutesAtPressure::SetDay(Day *day)
{
    // The running job reads the previous day's event lists, which the day change may free.
    stopJob();
    Layer::SetDay(day);
    m_empty = false;
    m_lastWindowStart = 0;
    m_lastWindowEnd = 0;
    if (!day) {
        m_empty = true;
        return;
    }
    m_empty = !(day->channelExists(ch::Pressure) || day->channelExists(ch::EPAP) ||
                day->channelExists(ch::PressureSet) || day->channelExists(ch::EPAPSet));
}

void MinutesAtPressure::recalculate(gGraph *graph)
{
    if (!graph)
        return;
    stopJob();
    auto *job = new RecalcMAP(this);
    job->setRange(*graph);
    m_graph = graph;
    if (graph->printing()) {
        m_refreshView = nullptr;
        job->setAutoDelete(false);
        job->run();
        delete job;
        return;
    }
    m_refreshView = graph->graphView();
    QThreadPool::globalInstance()->start(job);
    m_lastWindowStart = storedMinX();
    m_lastWindowEnd = storedMaxX();
}

void MinutesAtPressure::recalcFinished()
{
    if (gGraphView *view = m_refreshView)
        QMetaObject::invokeMethod(view, &gGraphView::refreshTimeout, Qt::QueuedConnection);
    m_ready.store(true, std::memory_order_release);
}

Layer *MinutesAtPressure::Clone()
{
    auto *clone = new MinutesAtPressure;
    Layer::CloneInto(clone);
    clone->setRecalculating(false);
    copyStateTo(*clone);
    return clone;
}

void MinutesAtPressure::copyStateTo(MinutesAtPressure &clone)
{
    QMutexLocker calc(&m_calcMutex);
    {
        QMutexLocker data(&m_dataMutex);
        clone.m_empty = m_empty;
        clone.m_minimumHeight = m_minimumHeight;
        clone.m_lastWindowStart = m_lastWindowStart;
        clone.m_lastWindowEnd = m_lastWindowEnd;
        clone.m_main = m_main;
        clone.m_expiratory = m_expiratory;
        clone.m_ready.store(isReady(), std::memory_order_release);
        clone.m_cloneGeneration = m_cloneGeneration + 1;
    }
    clone.m_shown = m_shown;
}

void MinutesAtPressure::updateEnabledChannels(gGraph &graph)
{
    QMutexLocker data(&m_dataMutex);
    updateShown(graph);
}

void MinutesAtPressure::updateShown(gGraph &graph)
{
    QList<ChannelID> channels{m_main.code(), m_expiratory.code()};
    channels.append(m_main.channels());
    gGraphView *view = graph.graphView();
    gGraph *pressureGraph = view ? view->findGraph(QStringLiteral("Pressure")) : nullptr;
    gLineChart *chart = pressureGraph ? pressureGraph->getLineChart() : nullptr;
    if (!chart || !pressureGraph->visible())
        return;
    m_shown.clear();
    for (ChannelID c : std::as_const(channels)) {
        const schema::Channel &chan = schema::channel[c];
        const bool shown = chan.type() == schema::WAVEFORM
                               ? chart->plotSwitches().value(c, false)
                               : chan.enabled() && chart->flagSwitches().value(c, false);
        m_shown[c] = shown;
    }
}

void MinutesAtPressure::paint(QPainter &painter, gGraph &graph, const QRegion &region)
{
    const QRect bounds = region.boundingRect();
    QRectF r(bounds.left(), bounds.top(), bounds.width(), bounds.height());

    setMinX(graph.minX());
    setMaxX(graph.maxX());
    if (graph.printing() || storedMinX() != m_lastWindowStart || storedMaxX() != m_lastWindowEnd)
        recalculate(&graph);
    // On screen the first chart comes with the job's refresh.
    if (!isReady())
        return;
    if (graph.printing()) {
        // Waits for a job that is still running.
        m_calcMutex.lock();
        m_calcMutex.unlock();
    }

    QMutexLocker data(&m_dataMutex);
    updateShown(graph);
    const bool mainShown = m_shown.value(m_main.code(), false);
    const bool expShown = m_shown.value(m_expiratory.code(), false);
    if (!mainShown && !expShown) {
        graph.renderTextRect(QCoreApplication::translate("MinutesAtPressure", "Plots Disabled"), r, Qt::AlignCenter, 0,
                             Qt::gray, bigFont, true);
        return;
    }
    const bool drawMain = mainShown && m_main.lastBucket() != 0;
    const bool drawExp = expShown && m_expiratory.lastBucket() != 0;
    if (!drawMain && !drawExp) {
        graph.renderTextRect(QCoreApplication::translate("MinutesAtPressure", "No Data"), r, Qt::AlignCenter, 0,
                             Qt::gray, bigFont, true);
        return;
    }
    m_lastWindowStart = storedMinX();
    m_lastWindowEnd = storedMaxX();
    if (!painter.isActive())
        return;

    float low = m_main.prescribedLow();
    float high = m_main.prescribedHigh();
    if (high < 0.5F || high < low) {
        low = 60;
        high = 0;
    }
    int peak = 0;
    if (drawMain) {
        low = std::min(low, m_main.minPressure());
        high = std::max(high, m_main.maxPressure());
        peak = std::max(0, m_main.peakTime());
    }
    if (drawExp) {
        low = std::min(low, m_expiratory.minPressure());
        high = std::max(high, m_expiratory.maxPressure());
        peak = std::max(peak, m_expiratory.peakTime());
    }
    if (m_main.minPressure() <= 0.01F)
        return;

    if (graphFont)
        painter.setFont(*graphFont);
    painter.setPen(Qt::black);
    painter.drawRects(&r, 1);
    if (!(high - low > 3.0F)) {
        low -= 3;
        high += 3;
    }

    const int f = m_main.factor();
    const int d = m_main.divisions();
    const float span = high * float(f) - low * float(f);
    const float margin = float(f) * (float(r.width()) / span) / float(d);
    QRectF plot(r.left() + margin, r.top(), r.width() - 2 * margin, r.height() - 2);
    const float pixelsPerBucket = float(r.width() - 2 * margin) / span;

    PressureChartPainter chart(&painter, &graph, &plot, &r);
    chart.setGeometry(low, f, pixelsPerBucket, int(float(f) * low), int(float(f) * high));
    chart.setSubdivisions(5);
    chart.drawYAxis(peak);
    chart.drawXAxis(d, int(low * float(f)), int(high * float(f)));
    chart.drawHover(m_lastMouse, m_header, m_main, m_expiratory, m_shown, low, high);
    for (ChannelID c : m_main.channels()) {
        if (!m_shown.value(c, false))
            continue;
        if (schema::channel[c].type() == schema::FLAG && m_main.total(c) <= 0)
            continue;
        chart.setEvents(c, m_main.counts(c));
        chart.drawEvents();
    }
    if (drawMain) {
        chart.setSeries(m_main.code(), m_main.times(), m_main.firstBucket(), m_main.lastBucket(), chart.timeScale());
        chart.drawCurve();
    }
    if (drawExp) {
        chart.setSeries(m_expiratory.code(), m_expiratory.times(), m_expiratory.firstBucket(),
                        m_expiratory.lastBucket(), chart.timeScale());
        chart.drawCurve();
    }
}

bool MinutesAtPressure::mouseMoveEvent(QMouseEvent *, gGraph *graph)
{
    // The hover readout follows the mouse.
    if (graph)
        graph->timedRedraw(0);
    return false;
}

bool MinutesAtPressure::mousePressEvent(QMouseEvent *, gGraph *)
{
    return false;
}

bool MinutesAtPressure::mouseReleaseEvent(QMouseEvent *, gGraph *)
{
    return false;
}
