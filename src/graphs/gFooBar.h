#pragma once

#include "graphs/layer.h"

#include <QColor>

// An empty bar layer with a size and two colours; it draws nothing.
class gFooBar : public Layer
{
public:
    gFooBar(int size = 10, QColor color1 = Qt::green, QColor color2 = Qt::red);
    ~gFooBar() override;

    void paint(QPainter &, gGraph &, const QRegion &) override {}

    int size() const { return m_size; }

private:
    int m_size;
    QColor m_color1;
    QColor m_color2;
};
