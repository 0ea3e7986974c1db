#pragma once

#include "graphs/layer.h"

#include <QColor>

// Over a zoom-locked graph that always shows the whole range: shades what lies outside the range the
// other graphs show and outlines the window that is shown.
class gShadowArea : public Layer
{
public:
    explicit gShadowArea(QColor shadowColor = QColor(40, 40, 40, 40), QColor outlineColor = Qt::blue);
    ~gShadowArea() override;

    void paint(QPainter &painter, gGraph &graph, const QRegion &region) override;

    const QColor &shadowColor() const { return m_shadowColor; }
    const QColor &outlineColor() const { return m_outlineColor; }

private:
    QColor m_shadowColor;
    QColor m_outlineColor;
};
