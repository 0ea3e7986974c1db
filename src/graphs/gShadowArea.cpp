#include "graphs/gShadowArea.h"

#include "graphs/gGraph.h"

#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QRegion>

gShadowArea::gShadowArea(QColor shadowColor, QColor outlineColor)
    : Layer(0)
    , m_shadowColor(shadowColor)
    , m_outlineColor(outlineColor)
{
}

gShadowArea::~gShadowArea() = default;

void gShadowArea::paint(QPainter &painter, gGraph &graph, const QRegion &region)
{
    // An empty full range has no scale to place the window on.
    if (!visible() || graph.maxX() == graph.minX() || graph.fullMaxX() == graph.fullMinX())
        return;
    const QRect bounds = region.boundingRect();
    const int left = bounds.left();
    const int top = bounds.top();
    const int w = bounds.width();
    const int h = bounds.height();

    const double f = 1.0 / double(graph.fullMaxX() - graph.fullMinX());
    const double a = double(graph.minX() - graph.fullMinX()) * f * w;
    const double b = double(graph.maxX() - graph.fullMinX()) * f * w;

    painter.fillRect(QRect(left, top, int(a), h), QBrush(m_shadowColor));
    painter.fillRect(QRect(int(left + b), top, int(w + 1 - b), h), QBrush(m_shadowColor));

    painter.setPen(QPen(m_outlineColor, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const QLineF lines[2] = {
        QLineF(left + a, top + 0.001, left + b, top + 0.001),
        QLineF(left + a, top + h + 1.001, left + b, top + h + 1.001),
    };
    painter.drawLines(lines, 2);
}
