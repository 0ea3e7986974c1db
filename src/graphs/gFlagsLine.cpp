#include "graphs/gFlagsLine.h"

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/graphGlobals.h"

#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLine>
#include <QPainter>
#include <QPen>
#include <QRegion>

#include <algorithm>
#include <cmath>

gFlagsLine::gFlagsLine(ChannelID code)
    : Layer(code)
{
}

gFlagsLine::~gFlagsLine() = default;

Layer *gFlagsLine::Clone()
{
    auto *copy = new gFlagsLine(code());
    CloneInto(copy);
    copy->m_labelWidth = m_labelWidth;
    copy->m_labelHeight = m_labelHeight;
    return copy;
}

namespace {

// " (m min, s sec)" for a span of value seconds, or " (s sec)" under a minute.
QString spanSuffix(qint16 value)
{
    const double minutes = std::floor(value / 60.0);
    const double seconds = (value / 60.0 - minutes) * 60.0;
    if (minutes > 0)
        return QCoreApplication::translate("gFlagsLine", " (%2 min, %3 sec)")
            .arg(minutes, 0, 'g', 6)
            .arg(seconds, 0, 'g', 6);
    return QCoreApplication::translate("gFlagsLine", " (%3 sec)").arg(seconds, 0, 'g', 6);
}

} // namespace

void gFlagsLine::paint(QPainter &painter, gGraph &graph, const QRegion &region)
{
    if (!visible() || !day())
        return;
    // A zoom-locked graph shows its whole range, whatever window the other graphs show.
    const qint64 minx = graph.shownMinX();
    const qint64 maxx = graph.shownMaxX();
    if (maxx - minx <= 0)
        return;

    const QRect bounds = region.boundingRect();
    const int left = bounds.left();
    const int top = bounds.top();
    const int width = bounds.width();
    const int height = bounds.height();
    const double scale = double(width) / double(maxx - minx);
    const auto xOf = [=](double t) { return (t - double(minx)) * scale + left; };

    const schema::Channel &chan = schema::channel[code()];
    const QFontMetrics metrics(graphFont ? *graphFont : painter.font());
    const QRect labelBox = metrics.boundingRect(chan.label());
    m_labelWidth = labelBox.width();
    m_labelHeight = labelBox.height();
    graph.renderText(chan.label(), short(left - m_labelWidth - 10), short(top + height / 2 + m_labelHeight / 2), 0,
                     Qt::black, graphFont);

    const bool blackAndWhite = graph.printing() && appSettings && appSettings->printBW();
    const QColor color = blackAndWhite ? QColor(Qt::black) : chan.defaultColor();
    const QBrush brush(color);
    const bool isSpan = chan.type() == schema::SPAN;

    gGraphView *view = graph.graphView();
    const QPoint mouse = view ? view->lastMousePos() : QPoint();
    bool hoverShown = graph.isAltSelect();
    const int timeout = appSettings ? appSettings->tooltipTimeout() : 0;
    const int tipY = int(3 * graph.printScaleY() + top + 2);
    QList<QLine> marks;

    for (Session *sess : day()->sessions()) {
        if (!sess || !sess->enabled())
            continue;
        const auto found = sess->eventlist().constFind(code());
        if (found == sess->eventlist().constEnd())
            continue;
        const qint64 offset = sess->clockOffset();
        for (const EventList *list : *found) {
            const qint64 start = list->first() + offset;
            const QVector<quint32> &deltas = list->rawTimes();
            const QVector<qint16> &values = list->rawData();
            const int n = int(std::min<qsizetype>({qsizetype(list->count()), deltas.size(), values.size()}));
            int i = 0;
            // A span still reaches into the range when its end is past the minimum.
            while (i < n && start + deltas[i] < minx && start + deltas[i] - qint64(values[i]) * 1000 < minx)
                ++i;
            for (; i < n; ++i) {
                const qint64 time = start + deltas[i];
                const qint16 value = values[i];
                if (isSpan) {
                    const double begin = double(time) - double(value) * 1000.0;
                    if (begin > double(maxx))
                        break;
                    const double x1 = xOf(begin);
                    int w = int(xOf(double(time)) - x1);
                    if (w < 3)
                        w = 2;
                    const QRect bar(QPoint(int(x1), top + 2), QPoint(int(x1) + w - 1, top + height - 3));
                    painter.fillRect(bar, brush);
                    if (!hoverShown && bar.contains(mouse)) {
                        hoverShown = true;
                        painter.setPen(QPen(QBrush(Qt::red), 1));
                        painter.drawRect(bar);
                        graph.ToolTip(chan.fullname() + spanSuffix(value), int(x1 - 10), tipY, 2, timeout);
                    }
                    continue;
                }
                if (time > maxx)
                    break;
                const double x = xOf(double(time));
                marks.append(QLine(int(x), top + 2, int(x), int(top + height - 2)));
                const QRect hit(QPoint(int(x - 3), top), QPoint(int(x - 3) + 5, top + height - 1));
                if (!hoverShown && hit.contains(mouse)) {
                    hoverShown = true;
                    painter.setPen(QPen(QBrush(Qt::red), 1));
                    painter.drawRect(QRect(QPoint(int(x - 2), top), QPoint(int(x - 2) + 3, top + height - 1)));
                    QString text = chan.fullname();
                    if (value != 0)
                        text += QStringLiteral(" (%2)").arg(value);
                    graph.ToolTip(text, int(x - 10), tipY, 2, timeout);
                }
            }
        }
    }

    if (!marks.isEmpty()) {
        painter.setPen(blackAndWhite ? QPen(QBrush(Qt::black), 1.5) : QPen(color));
        painter.drawLines(marks);
    }
}
