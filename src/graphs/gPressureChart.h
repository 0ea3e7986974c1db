#pragma once

#include "graphs/gSummaryChart.h"

#include <QHash>
#include <QMultiMap>

// The night's pressures by therapy mode: settings, middle and percentile pressures and the peak,
// sorted so that each becomes the top of one segment. The legend gives each pressure's minimum,
// middle and maximum over the range.
class gPressureChart : public gSummaryChart
{
    Q_OBJECT

public:
    gPressureChart();
    ~gPressureChart() override;

    void populate(Day *day, int index) override;
    void customCalc(Day *day, QList<SummaryChartSlice> &slices) override;
    void afterDraw(QPainter &painter, gGraph &graph, QRectF rect) override;
    QString tooltipData(Day *day, int index) override;
    int addDefaultSlice(ChannelID code, SummaryType type) override;
    Layer *Clone() override;
    // One unit of headroom above the tallest bar.
    float MaxY() override;

    // The calc item registered for the channel and type; null when there is none.
    SummaryCalcItem *calcItem(ChannelID code, SummaryType type);

private:
    void addValue(ChannelID code, SummaryType type);
    void addPeak(QString label);
    void commitValues();
    // "name min/middle/max" of the channel's maximum-setting item.
    QString legendPart(const QString &name, ChannelID code);
    // The item has a value in the painted range.
    bool counted(ChannelID code, SummaryType type);

    QHash<ChannelID, QHash<SummaryType, int>> m_sliceIndex;
    Day *m_day = nullptr;
    QList<SummaryChartSlice> *m_daySlices = nullptr;
    QMultiMap<float, SummaryChartSlice> m_pending;
};
