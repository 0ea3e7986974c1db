#include "graphs/gXGrid.h"

#include "graphs/gGraph.h"
#include "graphs/gYAxis.h"
#include "graphs/graphGlobals.h"

#include "DormLib/profiles/applicationSettings.h"

#include <QDebug>
#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QRegion>

#include <cmath>

gXGrid::gXGrid(QColor)
    : Layer(0)
{
}

gXGrid::~gXGrid() = default;

Layer *gXGrid::Clone()
{
    auto *copy = new gXGrid();
    CloneInto(copy);
    copy->m_showMajorLines = m_showMajorLines;
    copy->m_showMinorLines = m_showMinorLines;
    copy->m_majorColor = m_majorColor;
    copy->m_minorColor = m_minorColor;
    return copy;
}

void gXGrid::paint(QPainter &painter, gGraph &graph, const QRegion &region)
{
    const QRect bounds = region.boundingRect();
    const int left = bounds.left();
    const int top = bounds.top();
    const int w = bounds.width();
    const int h = bounds.height();

    float lo = graph.physMinY();
    float hi = graph.physMaxY();
    graph.roundY(lo, hi);
    if (h < 0)
        return;
    const float span = hi - lo;

    const int fontHeight = graphFont ? QFontMetrics(*graphFont).height() : painter.fontMetrics().height();
    const int n = int(std::lround(double(h) / (graph.printScaleY() * 14 + fontHeight)));
    const int count = yTickCount(span, n, 2, 2, true);
    double step = span / count;
    if (!(step > 0)) {
        qDebug() << "min_ytick error in gXGrid::paint() in" << graph.title();
        return;
    }
    if (step >= 1000000)
        step = 100;

    QList<QLineF> major;
    QList<QLineF> minor;
    if (lo <= hi + step + 0.001) {
        const double yb = top + 0.001 + h;
        const double ys = h / double(span);
        for (double v = lo; v <= hi + step + 0.001; v += step) {
            const double py = yb - (v - lo) * ys;
            if (m_showMajorLines && v > lo)
                major.append(QLineF(left, py, left + w, py));
            for (int k = 1; k <= 3; ++k) {
                const double y = py + k * step / 4 * ys;
                if (y > yb)
                    break;
                if (m_showMinorLines)
                    minor.append(QLineF(left, y, left + w, y));
            }
        }
    }

    const int opacity = appSettings ? appSettings->gridLineOpacity() : 64;
    m_majorColor.setAlpha(opacity);
    m_minorColor.setAlpha(opacity);
    QPen pen(m_majorColor, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.drawLines(major);
    pen.setColor(m_minorColor);
    painter.setPen(pen);
    painter.drawLines(minor);
}
