#pragma once

#include "graphs/layer.h"

#include <QColor>

// Horizontal grid lines across a graph's plot area, at the value axis's steps.
class gXGrid : public Layer
{
public:
    explicit gXGrid(QColor color = Qt::black);
    ~gXGrid() override;

    Layer *Clone() override;
    void paint(QPainter &painter, gGraph &graph, const QRegion &region) override;

    void setShowMinorLines(bool show) { m_showMinorLines = show; }
    void setShowMajorLines(bool show) { m_showMajorLines = show; }
    bool showMinorLines() const { return m_showMinorLines; }
    bool showMajorLines() const { return m_showMajorLines; }

private:
    bool m_showMajorLines = true;
    bool m_showMinorLines = true;
    QColor m_majorColor = QColor(180, 180, 180, 64);
    QColor m_minorColor = QColor(230, 230, 230, 64);
};
