#pragma once

#include "graphs/layer.h"

#include <QColor>

// The date axis under the overview charts: one cell per calendar day, labelled where there is room.
class gXAxisDay : public Layer
{
public:
    explicit gXAxisDay(QColor color = Qt::black);
    ~gXAxisDay() override;

    Layer *Clone() override;
    int minimumHeight() override;
    void paint(QPainter &painter, gGraph &graph, const QRegion &region) override;

private:
    QColor m_color;
};
