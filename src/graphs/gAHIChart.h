#pragma once

#include "graphs/gSummaryChart.h"

// The apnea-hypopnea index per night: a segment per event channel of its events per hour, so the
// whole bar is the night's index (with RERA on top when the profile counts the RDI).
class gAHIChart : public gSummaryChart
{
    Q_OBJECT

public:
    gAHIChart();
    ~gAHIChart() override;

    void populate(Day *day, int index) override;
    void preCalc() override;
    void customCalc(Day *day, QList<SummaryChartSlice> &slices) override;
    void afterDraw(QPainter &painter, gGraph &graph, QRectF rect) override;
    QString tooltipData(Day *day, int index) override;
    Layer *Clone() override;

    // "RDI" or "AHI", by the profile's setting at the time of asking.
    static QString indexWord();

private:
    double m_eventSum = 0;
    double m_indexSum = 0;
    double m_hoursSum = 0;
    float m_maxIndex = 0;
    float m_minIndex = 0;
    int m_dayCount = 0;
    QList<float> m_indexList;
};
