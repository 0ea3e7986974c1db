#pragma once

#include "graphs/layer.h"
#include "graphs/pressureBuckets.h"

#include <QHash>
#include <QMutex>
#include <QPoint>
#include <QString>

#include <atomic>
#include <memory>

class gGraphView;
class RecalcMAPControl;

// The time-at-pressure chart of the visible range: minutes spent at each pressure of the main and
// the expiratory pressure channel, with the events that happened at each pressure. A RecalcMAP job
// computes the histograms in the background whenever the range changes; paint draws the newest.
class MinutesAtPressure : public Layer
{
public:
    MinutesAtPressure();
    ~MinutesAtPressure() override;

    void recalculate(gGraph *graph) override;
    Layer *Clone() override;
    void SetDay(Day *day) override;
    bool isEmpty() override { return m_empty; }
    int minimumHeight() override { return m_minimumHeight; }
    void paint(QPainter &painter, gGraph &graph, const QRegion &region) override;
    bool mouseMoveEvent(QMouseEvent *event, gGraph *graph) override;
    bool mousePressEvent(QMouseEvent *event, gGraph *graph) override;
    bool mouseReleaseEvent(QMouseEvent *event, gGraph *graph) override;
    // Called by a job, on its thread, once its results are in place.
    virtual void recalcFinished();

    void copyStateTo(MinutesAtPressure &clone);
    // Which of the listed pressure and event channels the "Pressure" graph's line chart shows.
    void updateEnabledChannels(gGraph &graph);

    // Copies taken under the data mutex.
    PressureBuckets mainBuckets() const;
    PressureBuckets expiratoryBuckets() const;
    bool isReady() const { return m_ready.load(std::memory_order_acquire); }
    int cloneGeneration() const { return m_cloneGeneration; }
    const QHash<ChannelID, bool> &shownChannels() const { return m_shown; }
    qint64 lastWindowStart() const { return m_lastWindowStart; }
    qint64 lastWindowEnd() const { return m_lastWindowEnd; }
    const QString &headerText() const { return m_header; }
    const std::shared_ptr<RecalcMAPControl> &jobControl() const { return m_control; }

private:
    friend class RecalcMAP;

    // Stops the running job, if any, and waits until it has let go of the layer.
    void stopJob();
    // Swaps in a job's results unless a newer generation has begun; true when they were taken.
    bool deliver(const PressureBuckets &main, const PressureBuckets &expiratory, quint64 generation);
    void updateShown(gGraph &graph);

    int m_cloneGeneration = 0;
    std::atomic<bool> m_ready{false};
    bool m_empty = true;
    QMutex m_calcMutex;
    mutable QMutex m_dataMutex;
    int m_minimumHeight = 0;
    PressureBuckets m_expiratory;
    PressureBuckets m_main;
    QHash<ChannelID, bool> m_shown;
    gGraph *m_graph = nullptr;
    // Where a delivered result asks for a repaint; set before a job starts, null while printing.
    gGraphView *m_refreshView = nullptr;
    qint64 m_lastWindowStart = 0;
    qint64 m_lastWindowEnd = 0;
    QPoint m_lastMouse;
    QString m_header;
    std::shared_ptr<RecalcMAPControl> m_control;
};
