#pragma once

#include "graphs/gSummaryChart.h"

// Total time in apnea per night, in minutes: how long the night's apnea and hypopnea events last
// together, with the range's shortest, middle and longest night.
class gTTIAChart : public gSummaryChart
{
    Q_OBJECT

public:
    gTTIAChart();
    ~gTTIAChart() override;

    void populate(Day *day, int index) override;
    void customCalc(Day *day, QList<SummaryChartSlice> &slices) override;
    void afterDraw(QPainter &painter, gGraph &graph, QRectF rect) override;
    QString tooltipData(Day *day, int index) override;
    Layer *Clone() override;
};
