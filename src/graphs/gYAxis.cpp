#include "graphs/gYAxis.h"

#include "graphs/gGraph.h"
#include "graphs/graphGlobals.h"

#include "DormLib/profiles/applicationSettings.h"

#include <QDebug>
#include <QFontMetrics>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include <cmath>

int yTickCount(float span, int n, int floor, int fallback, bool exact)
{
    for (int count = n; count >= floor; --count) {
        const float step = span / float(count);
        const bool whole = exact ? step == std::trunc(step) : std::fabs(step - std::round(step)) < 0.000001F;
        if (whole)
            return count;
    }
    return fallback;
}

gYAxis::gYAxis(QColor color)
    : Layer(0)
    , m_textColor(color)
{
}

gYAxis::~gYAxis() = default;

void gYAxis::cloneAxisInto(gYAxis *target) const
{
    CloneInto(target);
    target->m_textColor = m_textColor;
}

Layer *gYAxis::Clone()
{
    auto *copy = new gYAxis(m_textColor);
    cloneAxisInto(copy);
    return copy;
}

QString gYAxis::Format(float value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

void gYAxis::paint(QPainter &painter, gGraph &graph, const QRegion &region)
{
    const QRect bounds = region.boundingRect();
    const int left = bounds.left();
    const int top = bounds.top();
    const int w = bounds.width();
    const int h = bounds.height();
    if (h > 4000 || h < 0)
        return;

    float lo = graph.physMinY();
    float hi = graph.physMaxY();
    graph.roundY(lo, hi);
    const float span = hi - lo;

    const QFont font = graphFont ? *graphFont : painter.font();
    const QFontMetrics metrics(font);
    const int n = int(std::lround(double(h) / double(metrics.height() + 14)));
    // A graph too low for even one label still gets one step, not a division by zero.
    const int count = qMax(1, yTickCount(span, n, 3, n, false));
    double step = span / count;
    if (!(step > 0)) {
        qDebug() << "min_ytick error in gYAxis::paint() in" << graph.title();
        return;
    }
    if (step >= 1000000)
        step = 100;

    const int decimals = span < 5 ? 2 : 1;
    const float tick = 4 * graph.printScaleX();
    const double yb = h + top + 0.001;
    const double ys = h / double(span);
    const double minorSpacing = step / 4 * ys;
    const int right = left + w;

    QList<QLineF> ticks;
    for (double v = lo; v <= hi + step + 0.001; v += step) {
        const QString label = Format(float(v), decimals);
        const double py = yb - (v - lo) * ys;
        if (py < top - 0.001)
            continue;
        const QRect labelRect = metrics.boundingRect(label);
        graph.renderText(label, short(right - 2 * tick - labelRect.width()), short(labelRect.height() / 2.0 + py), 0,
                         m_textColor, graphFont, true);
        ticks.append(QLineF(right - tick, py, right, py));
        for (int i = 1; i <= 3; ++i) {
            const double y = py + i * minorSpacing;
            if (y > yb + 0.002)
                break;
            ticks.append(QLineF(right - tick / 2, y, right, y));
        }
    }
    painter.setPen(Qt::black);
    painter.drawLines(ticks);
}

bool gYAxis::mouseMoveEvent(QMouseEvent *event, gGraph *graph)
{
    if (!graph || (appSettings && !appSettings->graphTooltips()))
        return false;
    graph->timedRedraw(0);
    if (!graph->units().isEmpty()) {
        const QPoint pos = event->position().toPoint();
        graph->ToolTip(graph->yAxisToolTip(), pos.x() + 10, pos.y() + 10, 1, 0);
    }
    return false;
}

bool gYAxis::mouseDoubleClickEvent(QMouseEvent *, gGraph *graph)
{
    if (graph)
        graph->cycleYScaling();
    return false;
}
