#pragma once

#include "graphs/gSummaryChart.h"

#include <QTime>

// When therapy took place: a column per day holding a bar per CPAP session, or per mask-on and
// mask-off period, placed at its start and as tall as its length, in hours from the day's split
// time. The legend gives sessions per day, session lengths and the longest session per day.
class gSessionTimesChart : public gSummaryChart
{
    Q_OBJECT

public:
    gSessionTimesChart();
    ~gSessionTimesChart() override;

    void paint(QPainter &painter, gGraph &graph, const QRegion &region) override;
    void SetDay(Day *day) override;
    void preCalc() override;
    void customCalc(Day *day, QList<SummaryChartSlice> &slices) override;
    void afterDraw(QPainter &painter, gGraph &graph, QRectF rect) override;
    Layer *Clone() override;

    QTime splitTime() const { return m_splitTime; }

private:
    // The bars of the day at position index, built once into the cache.
    void buildDay(Day *day, int index);

    QTime m_splitTime;
    float m_minValue = 0;
};
