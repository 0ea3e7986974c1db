#include "graphs/gLineOverlayBar.h"

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/graphGlobals.h"

#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QFontMetrics>
#include <QLine>
#include <QPainter>
#include <QPen>
#include <QRegion>

#include <algorithm>

gLineOverlayBar::gLineOverlayBar(ChannelID code, QColor color, QString label, OverlayFlagType type)
    : Layer(code)
    , m_color(std::move(color))
    , m_label(std::move(label))
    , m_flagType(type)
{
}

gLineOverlayBar::~gLineOverlayBar() = default;

namespace {

QPen overlayPen(const QColor &color, qreal width)
{
    return QPen(QBrush(color), width);
}

} // namespace

void gLineOverlayBar::paint(QPainter &painter, gGraph &graph, const QRegion &region)
{
    m_hoverShown = false;
    const schema::Channel &chan = schema::channel[code()];
    if (!chan.enabled() || !visible() || !day())
        return;
    const qint64 minx = graph.minX();
    const qint64 maxx = graph.maxX();
    if (maxx <= minx)
        return;

    const QRect bounds = region.boundingRect();
    const int left = bounds.left();
    const int top = bounds.top();
    const int width = bounds.width();
    const int height = bounds.height();
    const float s = graph.printScaleY();
    const double scale = double(width) / double(maxx - minx);

    m_count = 0;
    m_sum = 0;
    m_color = chan.defaultColor();
    if (m_flagType == Span)
        m_color.setAlpha(128);
    painter.setPen(m_color);

    gGraphView *view = graph.graphView();
    const bool mayHover = view && !view->altSelect() && !m_blockHover;
    const QPoint mouse = view ? view->lastMousePos() : QPoint();
    const bool standardBars = m_flagType == Flag && m_displayMode == 0;
    const bool showLabels = maxx - minx < 3600000;
    const QFontMetrics metrics(graphFont ? *graphFont : painter.font());
    const QRect labelBox = metrics.boundingRect(m_label);

    QColor faint = m_color;
    faint.setAlpha(10);
    QList<QPoint> dots;
    QList<QLine> thinLines;
    QList<QLine> faintLines;

    for (Session *sess : day()->sessions()) {
        if (!sess || !sess->enabled())
            continue;
        const auto found = sess->eventlist().constFind(code());
        if (found == sess->eventlist().constEnd() || found->isEmpty())
            continue;
        const qint64 offset = sess->clockOffset();
        for (const EventList *list : *found) {
            const qint64 start = list->first() + offset;
            const QVector<quint32> &deltas = list->rawTimes();
            const QVector<qint16> &values = list->rawData();
            const int n = int(std::min<qsizetype>({qsizetype(list->count()), deltas.size(), values.size()}));
            // Deltas grow along the list: enter it at the first event inside the range.
            const auto firstInside = std::lower_bound(deltas.constBegin(), deltas.constBegin() + n, minx,
                                                      [start](quint32 d, qint64 t) { return start + d < t; });
            for (int i = int(firstInside - deltas.constBegin()); i < n; ++i) {
                const qint64 time = start + deltas[i];
                const qint16 value = values[i];
                if (m_flagType == Span) {
                    const double begin = double(time) - double(value) * 1000.0;
                    if (begin > double(maxx))
                        break;
                    ++m_count;
                    m_sum += value;
                    const double xe = std::min(double(width), double(time - minx) * scale) + left;
                    const double xb = std::max(0.0, (begin - double(minx)) * scale) + left;
                    int w = int(xe - xb);
                    if (w < 3)
                        w = 2;
                    painter.fillRect(QRect(int(xe - w), top, w, height), QBrush(m_color));
                    continue;
                }

                if (time > maxx)
                    break;
                ++m_count;
                m_sum += value;
                const double x = double(time - minx) * scale + left;
                const int ix = int(x);
                const double z = double(value) * 1000.0 * scale;

                if (standardBars) {
                    const int y = int(top + 25 * s);
                    const int y2 = int(top + height - 25 * s);
                    dots.append(QPoint(ix, y));
                    const QRect hoverRect(int(x - z), y, int(z + 4), height);
                    if (mayHover && !m_hoverShown && hoverRect.contains(mouse)) {
                        m_hoverShown = true;
                        QString text = chan.fullname();
                        if (value != 0)
                            text += QStringLiteral(" (%1)").arg(value);
                        graph.ToolTip(text, int(x - 10), int(3 * s + top + 24), 2,
                                      appSettings ? appSettings->tooltipTimeout() : 0);
                        const int hx = std::max(int(x - z), left);
                        const QRect shade(QPoint(hx, top + 2), QPoint(int(x - z) + int(z) - 1, top + height - 1));
                        painter.fillRect(shade, QColor(230, 230, 230, 128));
                        painter.setPen(overlayPen(m_color, 1));
                        painter.drawRect(shade);
                        painter.setPen(overlayPen(m_color, 3));
                        painter.drawLine(ix, y, ix, y2);
                    } else {
                        thinLines.append(QLine(ix, y, ix, y2));
                    }
                    if (showLabels)
                        graph.renderText(m_label, short(int(x - labelBox.width() / 2)),
                                         short(int(5 * s + top + 25 * s - labelBox.height())), 0, Qt::black, graphFont);
                    continue;
                }

                const QRect hoverRect(int(x - 2), top, 6, height);
                if (mayHover && !m_hoverShown && hoverRect.contains(mouse)) {
                    m_hoverShown = true;
                    graph.ToolTip(QStringLiteral("%1 (%2)").arg(chan.fullname()).arg(value), int(x - 10),
                                  int(3 * s + top + 24), 2, appSettings ? appSettings->tooltipTimeout() : 0);
                    QColor middle = m_color;
                    middle.setAlpha(60);
                    painter.setPen(overlayPen(middle, 4));
                    painter.drawLine(ix, top + 14, ix, top + height - 12);
                    painter.setPen(overlayPen(m_color, 4));
                    painter.drawLines(QList<QLine>{QLine(ix, top + height, ix, top + height - 14),
                                                   QLine(ix, top + 2, ix, top + 16)});
                } else {
                    faintLines.append(QLine(ix, top + 14, ix, top + height));
                    thinLines.append(QLine(ix, top + 2, ix, top + 14));
                }
            }
        }
    }

    if (!dots.isEmpty()) {
        painter.setPen(overlayPen(m_color, 4));
        painter.drawPoints(dots.constData(), int(dots.size()));
    }
    if (!faintLines.isEmpty()) {
        painter.setPen(overlayPen(faint, 1));
        painter.drawLines(faintLines);
    }
    if (!thinLines.isEmpty()) {
        painter.setPen(overlayPen(m_color, 1));
        painter.drawLines(thinLines);
    }
}
