#include "graphs/gFlagsGroup.h"

#include "graphs/gFlagsLine.h"
#include "graphs/gGraph.h"
#include "graphs/graphGlobals.h"

#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/viewSettings.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QRegion>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kStripHeight = 7;

QString tr(const char *text)
{
    return QCoreApplication::translate("gFlagsGroup", text);
}

bool isEventType(schema::ChanType type)
{
    return type == schema::FLAG || type == schema::MINOR_FLAG || type == schema::SPAN
        || type == schema::ALWAYS_MINOR;
}

} // namespace

gFlagsGroup::gFlagsGroup() = default;

gFlagsGroup::~gFlagsGroup()
{
    qDeleteAll(m_lines);
}

Layer *gFlagsGroup::Clone()
{
    auto *copy = new gFlagsGroup();
    CloneInto(copy);
    copy->m_availableChannels = m_availableChannels;
    copy->m_sessions = m_sessions;
    for (gFlagsLine *line : std::as_const(m_lines))
        copy->m_lines.append(static_cast<gFlagsLine *>(line->Clone()));
    copy->m_barHeight = m_barHeight;
    copy->m_empty = m_empty;
    copy->m_outdated = m_outdated;
    return copy;
}

void gFlagsGroup::SetDay(Day *day)
{
    LayerGroup::SetDay(day);
    if (!day) {
        m_empty = true;
        return;
    }
    m_sessions = day->getSessions(MT_CPAP);

    quint32 types = schema::FLAG | schema::MINOR_FLAG | schema::SPAN;
    if (p_profile && p_profile->general && p_profile->general->showUnknownFlags())
        types |= schema::ALWAYS_MINOR;
    m_availableChannels = day->getSortedMachineChannels(types);

    if (m_sessions.isEmpty()) {
        m_outdated = false;
    } else {
        m_outdated = m_availableChannels.isEmpty();
        // Machines stored before their channel lists were kept: find the channels in the data.
        if (m_outdated) {
            for (Session *sess : day->sessions()) {
                if (!sess)
                    continue;
                for (auto it = sess->eventlist().cbegin(); it != sess->eventlist().cend(); ++it) {
                    if (isEventType(schema::channel[it.key()].type()) && !m_availableChannels.contains(it.key()))
                        m_availableChannels.append(it.key());
                }
            }
        }
    }

    qDeleteAll(m_lines);
    m_lines.clear();
    for (ChannelID code : std::as_const(m_availableChannels)) {
        auto *line = new gFlagsLine(code);
        line->SetDay(day);
        m_lines.append(line);
    }
    m_empty = m_lines.isEmpty();
    if (m_empty && !m_sessions.isEmpty())
        m_empty = !day->hasEvents();
    m_barHeight = 0;
}

bool gFlagsGroup::isEmpty()
{
    return !(day() && !m_sessions.isEmpty() && day()->hasEnabledSessions() && day()->hasEvents());
}

qint64 gFlagsGroup::MinX()
{
    return day() ? day()->first() : 0;
}

qint64 gFlagsGroup::MaxX()
{
    return day() ? day()->last() : 0;
}

QList<gFlagsLine *> gFlagsGroup::shownLines() const
{
    QList<gFlagsLine *> shown;
    for (gFlagsLine *line : m_lines) {
        if (schema::channel[line->code()].enabled())
            shown.append(line);
    }
    return shown;
}

int gFlagsGroup::stripHeight() const
{
    return m_sessions.size() >= 2 ? kStripHeight : 0;
}

void gFlagsGroup::updateHeight(gGraph *graph)
{
    const int n = std::max<qsizetype>(1, shownLines().size());
    const QFontMetrics metrics(graphFont ? *graphFont : QFont());
    const float h = float(metrics.capHeight() + metrics.descent());
    const int height = int(float(n) * h) + stripHeight();
    setMinimumHeight(height);
    if (graph && float(height) > graph->height())
        graph->setHeight(float(height));
}

void gFlagsGroup::paint(QPainter &painter, gGraph &graph, const QRegion &region)
{
    if (!visible() || !day())
        return;
    const QRect bounds = region.boundingRect();
    const int left = bounds.left();
    const int top = bounds.top();
    const int width = bounds.width();
    const int height = bounds.height();

    const QList<gFlagsLine *> shown = shownLines();
    const int strip = stripHeight();
    m_barHeight = shown.isEmpty() ? 0 : float(height - strip) / float(shown.size());

    const qint64 minx = graph.minX();
    const qint64 maxx = graph.maxX();
    const QString timeFormat = QStringLiteral("hh:mm:ss");
    const QString shownRange = QStringLiteral("%1 -> %2").arg(QDateTime::fromMSecsSinceEpoch(minx).time().toString(timeFormat),
                                                          QDateTime::fromMSecsSinceEpoch(maxx).time().toString(timeFormat));
    const QString readout = QStringLiteral("%1       %2: %3")
                                .arg(shownRange, tr("Selection Length"),
                                     QTime(0, 0, 0, 0).addMSecs(int(maxx - minx)).toString(QStringLiteral("H:mm:ss.zzz")));
    // On a narrow graph the length goes rather than running past the graph's edge.
    const QFontMetrics readoutMetrics(graphFont ? *graphFont : painter.font(), painter.device());
    graph.renderText(readoutMetrics.horizontalAdvance(readout) <= width ? readout : shownRange, short(left + 1), short(top - 4),
                     0, Qt::black, graphFont);

    const bool blackAndWhite = graph.printing() && appSettings && appSettings->printBW();
    const QColor oddColor = blackAndWhite ? QColor(228, 228, 228) : QColor(200, 255, 200, 127);
    float y = float(top + strip - 1);
    for (int i = 0; i < shown.size(); ++i) {
        const int fy = int(std::floor(y));
        painter.fillRect(QRect(QPoint(left + 1, fy), QPoint(left + width - 1, fy + int(std::ceil(m_barHeight)) - 1)),
                         i % 2 == 0 ? QColor(Qt::white) : oddColor);
        const QRect band(QPoint(left + 1, int(y)), QPoint(left + width, int(y) + int(m_barHeight) - 1));
        shown[i]->setRect(band);
        shown[i]->paint(painter, graph, QRegion(band));
        y += m_barHeight;
    }

    const qint64 range = maxx - minx;
    if (strip > 0 && range > 0 && p_profile && p_profile->appearance
        && p_profile->appearance->eventFlagSessionBar()) {
        const double scale = double(width) / double(range);
        const double lo = left + 1;
        const double hi = left + 1 + width;
        for (Session *sess : std::as_const(m_sessions)) {
            const double xe = double(sess->last() - minx) * scale + lo;
            const double xs = double(sess->first() - minx) * scale + lo;
            if (xe < lo || xs > hi)
                continue;
            const double x = std::max(lo, xs);
            painter.fillRect(QRectF(x, top + 1, std::min(xe, hi) - x, kStripHeight), Qt::gray);
        }
    }

    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(left, top + 0.001, width, height));

    if (appSettings && appSettings->lineCursorMode()) {
        const double t = graph.currentTime();
        if (double(minx) < t && t < double(maxx)) {
            painter.setPen(QPen(QBrush(QColor(0, 255, 0)), 1));
            const int x = int(left + 1 + (t - double(minx)) * width / double(range));
            painter.drawLine(x, top - graph.marginTop() - 2, x, top + height + graph.bottom());
        }
    }

    if (m_outdated) {
        painter.setFont(bigFont ? *bigFont : painter.font());
        painter.setPen(QColor(0, 0, 0, 32));
        painter.drawText(bounds, Qt::AlignCenter, tr("Database Outdated\nPlease Rebuild CPAP Data"));
    }
}

bool gFlagsGroup::mouseMoveEvent(QMouseEvent *event, gGraph *graph)
{
    graph->timedRedraw(0);
    if (!appSettings || !appSettings->graphTooltips())
        return false;
    const double x = event->position().x();
    const double y = event->position().y();
    const QPoint point{int(x), int(y)};
    for (gFlagsLine *line : std::as_const(m_lines)) {
        const QRect &r = line->rect();
        if (r.contains(point)) {
            if (line->mouseMoveEvent(event, graph))
                return true;
        } else if (y > r.top() && y < r.bottom() + 1 && x < r.left()) {
            const schema::Channel &chan = schema::channel[line->code()];
            graph->ToolTip(chan.fullname() + QStringLiteral("\n") + chan.description(), int(x + 15), int(y), 1);
            graph->timedRedraw(0);
        }
    }
    return false;
}
