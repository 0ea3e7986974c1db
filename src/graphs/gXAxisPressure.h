#pragma once

#include "graphs/layer.h"

#include <QColor>

// Reserves the bottom margin of the time-at-pressure chart, which draws its own pressure labels.
class gXAxisPressure : public Layer
{
public:
    explicit gXAxisPressure(QColor color = Qt::black);
    ~gXAxisPressure() override;

    Layer *Clone() override;
    int minimumHeight() override;
    void paint(QPainter &, gGraph &, const QRegion &) override {}

private:
    QColor m_color;
};
