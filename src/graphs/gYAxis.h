#pragma once

#include "graphs/layer.h"

#include <QColor>
#include <QString>

// The value axis in a graph's left margin: ticks, value labels, the y-scaling hint and the double
// click that switches the graph's y scaling.
class gYAxis : public Layer
{
public:
    explicit gYAxis(QColor color = Qt::black);
    ~gYAxis() override;

    Layer *Clone() override;
    int minimumWidth() override { return 60; }
    void paint(QPainter &painter, gGraph &graph, const QRegion &region) override;
    bool mouseMoveEvent(QMouseEvent *event, gGraph *graph) override;
    bool mouseDoubleClickEvent(QMouseEvent *event, gGraph *graph) override;
    virtual QString Format(float value, int decimals);

    const QColor &textColor() const { return m_textColor; }

protected:
    // Copies the base fields and the colour into a new axis of a subclass.
    void cloneAxisInto(gYAxis *target) const;

private:
    QColor m_textColor;
};

// The number of ticks a range of span gets when n lines would fit: the largest count from n down to
// floor that divides span into whole steps, else fallback.
int yTickCount(float span, int n, int floor, int fallback, bool exact);
