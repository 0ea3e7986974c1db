#include "graphs/gXAxisDay.h"

#include "graphs/gGraph.h"
#include "graphs/gXAxis.h"
#include "graphs/graphGlobals.h"

#include "DormLib/common/formatting.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QRegion>

#include <algorithm>
#include <cmath>

gXAxisDay::gXAxisDay(QColor color)
    : Layer(0)
    , m_color(color)
{
}

gXAxisDay::~gXAxisDay() = default;

Layer *gXAxisDay::Clone()
{
    auto *copy = new gXAxisDay(m_color);
    CloneInto(copy);
    return copy;
}

int gXAxisDay::minimumHeight()
{
    return axisMinimumHeight();
}

void gXAxisDay::paint(QPainter &painter, gGraph &graph, const QRegion &region)
{
    const qint64 t0 = graph.minX();
    const qint64 t1 = graph.maxX();
    if (t1 - t0 <= 0)
        return;
    QDate date = QDateTime::fromMSecsSinceEpoch(t0).date();
    const int days = int(std::ceil(double(t1 - t0) / 86400000.0));

    const QFont font = graphFont ? *graphFont : painter.font();
    const QFontMetrics metrics(font);
    const int th = metrics.boundingRect(QStringLiteral("Mjj 00")).height();

    const QRect bounds = region.boundingRect();
    const int left = bounds.left();
    const int top = bounds.top();
    const int w = bounds.width();
    const float dw = float(w) / float(days);
    // Two blanks of the font at least: a font whose blank is wider than 4 pixels ran labels together.
    const float gap = std::max(8 * graph.printScaleX(), 2.0F * float(metrics.horizontalAdvance(QLatin1Char(' '))));

    QList<QLineF> ticks;
    float x = float(left);
    // The right edge of the last label drawn.
    float previous = -1e9F;
    for (int i = 0; i < days; ++i, date = date.addDays(1), x += dw) {
        if (x + dw > float(left + w + 1))
            break;
        const QString day = QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
        const QString &month = axisMonthName(date.month());
        const QString label = dayFirst ? QStringLiteral("%1 %2").arg(day, month)
                                       : QStringLiteral("%1 %2").arg(month, day);
        // Measured, not taken from a template: month names differ in width, and a label wider
        // than its room ran into the next one. Labels that would crowd the previous one or pass
        // the axis' right end (the view's edge is near) are left out with their tick.
        const float lw = float(metrics.horizontalAdvance(label));
        const float lx = x + dw / 2 - lw / 2;
        if (lx < previous + gap || lx + lw > float(left + w))
            continue;
        graph.renderText(label, short(lx), short(th + top + 8), 0, Qt::black, graphFont, true);
        ticks.append(QLineF(x + dw / 2, top, x + dw / 2, top + 6));
        previous = lx + lw;
    }
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLines(ticks);
}
