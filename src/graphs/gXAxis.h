#pragma once

#include "graphs/layer.h"

#include <QColor>
#include <QString>

// The abbreviated name of month 1..12, translated.
const QString &axisMonthName(int month);
// The height every bottom axis asks for: the graph font's height and room for the ticks.
int axisMinimumHeight();

// The time axis under a daily graph: clock times within a night, dates when the range spans days.
class gXAxis : public Layer
{
public:
    explicit gXAxis(QColor color = Qt::black, bool fadeOut = true);
    ~gXAxis() override;

    Layer *Clone() override;
    void SetDay(Day *day) override;
    int minimumHeight() override;
    void paint(QPainter &painter, gGraph &graph, const QRegion &region) override;

    qint64 dayStart() const { return m_dayStart; }

private:
    qint64 m_dayStart = 0;
    QColor m_color;
    bool m_fadeOut;
};
