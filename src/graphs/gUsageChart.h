#pragma once

#include "graphs/gSummaryChart.h"

// Hours of CPAP use per night, one bar coloured by compliance, with the range's low-usage and
// no-usage days, the compliance and the shortest, middle and longest night.
class gUsageChart : public gSummaryChart
{
    Q_OBJECT

public:
    gUsageChart();
    ~gUsageChart() override;

    void populate(Day *day, int index) override;
    void preCalc() override;
    void customCalc(Day *day, QList<SummaryChartSlice> &slices) override;
    void afterDraw(QPainter &painter, gGraph &graph, QRectF rect) override;
    QString tooltipData(Day *day, int index) override;
    Layer *Clone() override;

    int lowUsageDays() const { return m_lowUsageDays; }

private:
    int m_lowUsageDays = 0;
    float m_complianceHours = 0;
};
