#include "graphs/gSegmentChart.h"

#include "graphs/gGraph.h"
#include "graphs/graphGlobals.h"

#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"

#include <QFontMetrics>
#include <QMap>
#include <QPainter>
#include <QRadialGradient>
#include <QRegion>

#include <algorithm>
#include <cmath>

void paintPieSlice(QPainter &painter, const QRect &rect, const QPoint &centre, double radius, const QColor &colour,
                   double start, double span, bool whole)
{
    QPen pen(colour, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    painter.setPen(pen);
    QRadialGradient gradient(centre, radius, centre);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, colour);
    painter.setBrush(gradient);
    painter.setBackgroundMode(Qt::OpaqueMode);
    // Qt counts sixteenths of a degree anticlockwise, so both angles are negated.
    const int qtStart = int(-start * 16);
    const int qtSpan = int(-span * 16);
    if (whole)
        painter.drawEllipse(rect);
    else
        painter.drawPie(rect, qtStart, qtSpan);
    painter.setBackgroundMode(Qt::TransparentMode);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    if (whole)
        painter.drawEllipse(rect);
    else
        painter.drawPie(rect, qtStart, qtSpan);
}

namespace {

QFont fontOr(QFont *font, const QPainter &painter)
{
    return font ? *font : painter.font();
}

} // namespace

gSegmentChart::gSegmentChart(SegmentChartStyle style, QColor secondColour, QColor outlineColour)
    : Layer(0), m_style(style), m_secondColour(secondColour), m_outlineColour(outlineColour)
{
}

gSegmentChart::~gSegmentChart() = default;

void gSegmentChart::addSlice(ChannelID code, QColor colour, QString name)
{
    m_codes.append(code);
    m_values.append(0);
    m_colours.append(colour);
    m_names.append(name);
    m_total = 0;
}

void gSegmentChart::setSlices(const QList<float> &values, const QStringList &names)
{
    m_values = values;
    m_names = names;
    m_total = 0;
    for (float v : values)
        m_total += v;
}

bool gSegmentChart::isEmpty()
{
    return m_empty;
}

void gSegmentChart::SetDay(Day *day)
{
    Layer::SetDay(day);
    m_total = 0;
    if (!day)
        return;
    for (int i = 0; i < m_codes.size(); ++i) {
        const ChannelID code = m_codes.at(i);
        m_values[i] = 0;
        for (Session *session : day->sessions()) {
            // Only counts the session already holds: the chart never loads event data.
            if (!session || !session->enabled() || !session->s_count.contains(code))
                continue;
            const float count = session->count(code);
            m_values[i] += count;
            m_total += count;
        }
    }
    m_empty = true;
    for (ChannelID code : std::as_const(m_codes)) {
        if (day->count(code) > 0) {
            m_empty = false;
            break;
        }
    }
}

void gSegmentChart::paint(QPainter &painter, gGraph &graph, const QRegion &region)
{
    if (!visible() || !day())
        return;
    const QRect box = region.boundingRect();
    const int left = box.left();
    const int top = box.top();
    const int w = box.width();
    const int h = box.height();
    const int m = std::min(w, h);
    const int x0 = left + (w > h ? w - h : 0);

    if (m_total == 0) {
        const QString smiley = QStringLiteral(":-)");
        const QRect size = QFontMetrics(fontOr(bigFont, painter)).boundingRect(smiley);
        graph.renderText(smiley, short(x0 + (m - 1) / 2 - size.width() / 2), short(top + m / 2 + size.height() / 2),
                         0, Qt::green, bigFont);
        return;
    }

    painter.setFont(fontOr(graphFont, painter));
    if (m_values.isEmpty())
        return;
    switch (m_style) {
    case Pie:
        paintPie(painter, graph, x0, top, m);
        break;
    case Bar:
        paintBar(painter, graph, x0, top, m);
        break;
    case Line:
        paintLine(painter, x0, top, m);
        break;
    }
}

void gSegmentChart::paintPie(QPainter &painter, gGraph &graph, int x0, int top, int m)
{
    const bool blackAndWhite = graph.printing() && appSettings && appSettings->printBW();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRect rect(QPoint(x0 + 1, top + 1), QPoint(x0 + m - 3, top + m - 2));
    const QPoint centre(rect.left() + rect.width() / 2, rect.top() + rect.height() / 2);
    const QFontMetrics metrics(fontOr(graphFont, painter));
    const double labelRadius = ((m - 1) - 8) * 0.5 / 1.65;
    double start = -90;
    for (int i = 0; i < m_values.size(); ++i) {
        const float v = m_values.at(i);
        if (v == 0)
            continue;
        // Slices without a channel (a time-at-pressure chart) take their own colour and name.
        QColor colour;
        QString label;
        if (i < m_codes.size()) {
            const schema::Channel &chan = schema::channel[m_codes.at(i)];
            colour = chan.defaultColor();
            label = chan.label();
        } else {
            colour = m_colours.isEmpty() ? QColor(Qt::gray) : m_colours.at(i % m_colours.size());
            label = m_names.value(i);
        }
        if (blackAndWhite)
            colour = Qt::white;
        const double span = v * (360.0 / m_total);
        paintPieSlice(painter, rect, centre, rect.width() / 2, colour, start, span, v == m_total);
        if (span > 20) {
            const double a = (180 - (start + 90 + span / 2)) * M_PI / 180.0;
            const int width = metrics.boundingRect(label).width();
            painter.setPen(Qt::black);
            painter.drawText(int(std::sin(a) * labelRadius + centre.x() - width / 2.0),
                             int(std::cos(a) * labelRadius + centre.y() + 3), label);
        }
        start += span;
    }
}

void gSegmentChart::paintBar(QPainter &painter, gGraph &graph, int x0, int top, int m)
{
    const QFontMetrics metrics(fontOr(graphFont, painter));
    double xpos = x0;
    for (int i = 0; i < m_values.size(); ++i) {
        const float v = m_values.at(i);
        if (v == 0)
            continue;
        const QColor colour = m_colours.isEmpty() ? QColor(Qt::gray) : m_colours.at(i % m_colours.size());
        const double wi = v * (m - 1) / m_total;
        // The gradient runs across the segment itself, so that every segment starts in its colour.
        QLinearGradient gradient(xpos, 0, xpos + wi, 0);
        gradient.setColorAt(0, colour);
        gradient.setColorAt(1, Qt::white);
        painter.fillRect(QRect(QPoint(int(xpos), top), QPoint(int(xpos) + int(wi) - 1, top + m - 1)), gradient);
        painter.setPen(m_outlineColour);
        painter.drawLine(int(xpos), top, int(xpos + wi), top);
        painter.drawLine(int(xpos + wi), top + m, int(xpos), top + m);
        const QString &name = m_names.at(i);
        if (!name.isEmpty()) {
            const QRect size = metrics.boundingRect(name);
            if (wi > size.width() + 5)
                graph.renderText(name, short(int(xpos + wi / 2 - size.width() / 2.0)),
                                 short(top + m / 2 - size.height() / 2), 0, Qt::black, graphFont);
        }
        xpos += wi;
    }
}

void gSegmentChart::paintLine(QPainter &painter, int x0, int top, int m)
{
    painter.setPen(Qt::black);
    const double step = double(m - 1) / m_values.size();
    double xpos = x0;
    int lastY = 0;
    bool first = true;
    for (float v : std::as_const(m_values)) {
        if (v == 0)
            continue;
        const double y = (m + top) - v * m / m_total;
        if (!first) {
            painter.drawLine(int(xpos), lastY, int(xpos + step), int(y));
            xpos += step;
        }
        first = false;
        lastY = int(y);
    }
}

gTAPGraph::gTAPGraph(ChannelID code, SegmentChartStyle style, QColor secondColour, QColor outlineColour)
    : gSegmentChart(style, secondColour, outlineColour), m_channel(code)
{
    setColours({QColor(Qt::red), QColor(Qt::green)});
}

void gTAPGraph::SetDay(Day *day)
{
    Layer::SetDay(day);
    setTotal(0);
    if (!day)
        return;

    QMap<qint16, qint64> msAtValue;
    float gain = 1;
    float offset = 0;
    bool scaleKnown = false;
    for (Session *session : day->sessions()) {
        if (!session || !session->enabled())
            continue;
        const auto found = session->eventlist().constFind(m_channel);
        if (found == session->eventlist().constEnd())
            continue;
        for (EventList *list : *found) {
            if (!list || list->count() == 0)
                continue;
            if (!scaleKnown) {
                gain = list->gain();
                offset = list->offset();
                scaleKnown = true;
            }
            const QVector<qint16> &raw = list->rawData();
            // A list whose values fall short of its count is measured as far as its values go.
            const quint32 count = std::min<quint32>(list->count(), quint32(raw.size()));
            if (count == 0)
                continue;
            qint64 lastTime = list->time(0);
            qint16 last = raw.at(0);
            for (quint32 i = 1; i < count; ++i) {
                const qint16 v = raw.at(int(i));
                if (v == last)
                    continue;
                const qint64 time = list->time(i);
                msAtValue[last] += time - lastTime;
                last = v;
                lastTime = time;
            }
            const qint64 tail = list->time(count - 1) - lastTime;
            if (tail != 0)
                msAtValue[last] += tail;
        }
    }

    QList<float> values;
    QStringList names;
    for (auto it = msAtValue.constBegin(); it != msAtValue.constEnd(); ++it) {
        values.append(float(it.value() / 1000));
        names.append(QString::number(it.key() * gain + offset, 'f', 2));
    }
    setSlices(values, names);
    setEmpty(values.isEmpty());
}
