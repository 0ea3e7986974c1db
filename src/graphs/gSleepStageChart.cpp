#include "graphs/gSleepStageChart.h"

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/graphGlobals.h"

#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/schema/eventList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace {

// Same-stage stretches closer than this fuse into one.
constexpr qint64 mergeGap = 1000;
// Stage changes further apart than this get no joining line.
constexpr qint64 transitionGap = 300000;

QPen plainPen(const QColor &color)
{
    return QPen(color, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

const QColor sleepStageColors[4] = {QColor(0xFF, 0x7D, 0x6B), QColor(0x65, 0xC5, 0xF4), QColor(0x3A, 0x7D, 0xFF),
                                    QColor(0x4F, 0x2A, 0x93)};

QString sleepStageName(int stage)
{
    // Translated once for the life of the process.
    static const QString names[4] = {QCoreApplication::translate("QObject", "Awake"),
                                     QCoreApplication::translate("QObject", "REM"),
                                     QCoreApplication::translate("QObject", "Light"),
                                     QCoreApplication::translate("QObject", "Deep")};
    if (stage < 0 || stage > 3)
        return QString();
    return names[stage];
}

gSleepStageChart::gSleepStageChart(ChannelID code)
    : Layer(code)
{
    setMinimumHeight(76);
}

gSleepStageChart::~gSleepStageChart() = default;

Layer *gSleepStageChart::Clone()
{
    auto *copy = new gSleepStageChart(code());
    CloneInto(copy);
    copy->m_spans = m_spans;
    return copy;
}

int gSleepStageChart::stageOf(float value)
{
    // std::round takes halves away from zero.
    const double r = -std::round(double(value));
    if (r < 1 || r > 4)
        return -1;
    return int(r) - 1;
}

QString gSleepStageChart::spanText(const StageSpan &span)
{
    const QString t1 = QDateTime::fromMSecsSinceEpoch(span.start).time().toString(QStringLiteral("HH:mm:ss"));
    const QString t2 = QDateTime::fromMSecsSinceEpoch(span.end).time().toString(QStringLiteral("HH:mm:ss"));
    const qint64 seconds = std::max<qint64>(0, (span.end - span.start) / 1000);
    const QString duration = QStringLiteral("%1:%2:%3")
                                 .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                                 .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                                 .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1\n%2 \u2013 %3\n%4")
        .arg(sleepStageName(span.stage), t1, t2, QCoreApplication::translate("QObject", "Duration: %1").arg(duration));
}

void gSleepStageChart::SetDay(Day *day)
{
    Layer::SetDay(day);
    m_spans.clear();
    if (!day)
        return;

    QList<StageSpan> raw;
    for (Session *session : day->sessions()) {
        if (!session || !session->enabled() || !session->channelExists(code()))
            continue;
        if (!session->eventsLoaded())
            session->OpenEvents();
        const auto found = session->eventlist().constFind(code());
        if (found == session->eventlist().constEnd() || found->isEmpty())
            continue;
        const qint64 offset = session->clockOffset();
        for (EventList *list : *found) {
            if (!list || list->count() == 0)
                continue;
            const quint32 count = list->count();
            for (quint32 i = 0; i < count; ++i) {
                const int stage = stageOf(list->data(i));
                if (stage < 0)
                    continue;
                const qint64 start = list->time(i) + offset;
                qint64 end = 0;
                if (i + 1 < count) {
                    end = list->time(i + 1) + offset;
                } else {
                    end = list->last() + offset;
                    if (count == 1)
                        end = std::max(end, session->last());
                }
                if (end > start)
                    raw.append(StageSpan{start, end, stage});
            }
        }
    }
    std::sort(raw.begin(), raw.end(), [](const StageSpan &a, const StageSpan &b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    for (const StageSpan &span : std::as_const(raw)) {
        if (!m_spans.isEmpty()) {
            StageSpan &last = m_spans.last();
            if (last.stage == span.stage && span.start <= last.end + mergeGap) {
                last.end = std::max(last.end, span.end);
                continue;
            }
        }
        m_spans.append(span);
    }
}

void gSleepStageChart::paint(QPainter &painter, gGraph &graph, const QRegion &region)
{
    if (!visible() || !day())
        return;
    const QRect box = region.boundingRect();
    const double left = box.left();
    const double top = box.top();
    const double right = box.right();
    const double width = right + 1 - left;
    const double height = box.bottom() + 1 - top;
    if (width <= 0 || height <= 0)
        return;
    const double minimum = double(graph.minX());
    const double maximum = double(graph.maxX());
    if (maximum - minimum <= 0)
        return;
    const double scale = width / (maximum - minimum);
    auto xOf = [&](qint64 t) { return (double(t) - minimum) * scale + left; };

    const double band = height * 0.25;
    const double bar = std::min(0.55 * band, 14.0 * graph.printScaleY());
    const double pad = (band - bar) * 0.5;
    auto centreOf = [&](int stage) { return top + stage * band + pad + bar * 0.5; };

    const QPainter::RenderHints hints = painter.renderHints();
    painter.setRenderHint(QPainter::Antialiasing, true);

    const QFontMetrics metrics(graphFont ? *graphFont : painter.font());
    for (int s = 0; s < 4; ++s) {
        const QString name = sleepStageName(s);
        const QRect extent = metrics.boundingRect(name);
        graph.renderText(name, short(left - 8 - extent.width()), short(int(centreOf(s) + extent.height() * 0.5 - 1)),
                         0, Qt::black, graphFont, true);
    }

    painter.setClipRect(box);
    painter.setClipping(true);

    QColor changeColor(Qt::black);
    changeColor.setAlpha(60);
    painter.setPen(plainPen(changeColor));
    QList<QLineF> changes;
    for (int i = 1; i < m_spans.size(); ++i) {
        const StageSpan &before = m_spans.at(i - 1);
        const StageSpan &after = m_spans.at(i);
        const qint64 gap = after.start - before.end;
        if (before.stage == after.stage || gap < 0 || gap > transitionGap)
            continue;
        const double x = xOf(after.start);
        if (x < left || x > right + 1)
            continue;
        changes.append(QLineF(x, centreOf(before.stage), x, centreOf(after.stage)));
    }
    if (!changes.isEmpty())
        painter.drawLines(changes);

    const bool printing = graph.printing();
    const bool blackAndWhite = printing && appSettings && appSettings->printBW();
    gGraphView *view = graph.graphView();
    const QPointF mouse = view ? QPointF(view->lastMousePos()) : QPointF(-1e9, -1e9);
    bool hovered = false;
    for (const StageSpan &span : std::as_const(m_spans)) {
        if (double(span.end) < minimum || double(span.start) > maximum)
            continue;
        const double xs = xOf(span.start);
        const double w = std::max(xOf(span.end) - xs, 2.0);
        const double y = top + span.stage * band + pad;
        const QRectF rect(xs, y, w, bar);
        const double radius = std::min(bar * 0.5, w * 0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(blackAndWhite ? QColor(Qt::black) : sleepStageColors[span.stage]);
        painter.drawRoundedRect(rect, radius, radius, Qt::AbsoluteSize);

        if (printing || graph.isAltSelect() || hovered)
            continue;
        const double e = w < 6 ? 3 : 0;
        if (!QRectF(xs - e, y - 2, w + 2 * e, bar + 4).contains(mouse))
            continue;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(plainPen(Qt::red));
        painter.drawRoundedRect(rect, radius, radius, Qt::AbsoluteSize);
        graph.ToolTip(spanText(span), int(xs - 10), int(3 * graph.printScaleY() + y), 2,
                      appSettings ? appSettings->tooltipTimeout() : 0);
        hovered = true;
    }

    painter.setClipping(false);
    painter.setRenderHints(hints, true);
    painter.setRenderHint(QPainter::Antialiasing, hints.testFlag(QPainter::Antialiasing));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(Qt::black);
    painter.drawRect(box);

    if (appSettings && appSettings->lineCursorMode()) {
        const double t = graph.currentTime();
        if (minimum < t && t < maximum) {
            painter.setPen(plainPen(QColor(0, 255, 0)));
            const int x = int((t - minimum) * scale + left);
            painter.drawLine(x, int(top) - graph.top() - 3, x, box.bottom() + graph.bottom());
        }
    }
}
