#include "graphs/gLineChart.h"

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gLineOverlayBar.h"
#include "graphs/graphGlobals.h"

#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QLineF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QRegion>

#include <algorithm>

gLineChart::gLineChart(ChannelID code, bool square, bool disableAccel)
    : Layer(code)
    , m_squarePlot(square)
    , m_disableAccel(disableAccel)
{
    setLayerType(KindLineChart);
    addPlot(code, square);
    m_lines.reserve(50000);
    // The constructor wants this class's defaults, whatever a subclass adds later.
    gLineChart::enableDefaultLines();
}

gLineChart::~gLineChart()
{
    deleteFlagOverlays();
}

void gLineChart::deleteFlagOverlays()
{
    qDeleteAll(m_flagOverlays);
    m_flagOverlays.clear();
}

void gLineChart::addPlot(ChannelID code, bool square)
{
    m_codes.append(code);
    m_plotEnabled[code] = true;
    m_squareFlags.append(square);
}

void gLineChart::enableDefaultLines()
{
    if (code() == ch::Leak)
        m_dotEnabled[ch::Leak][UpperThresholdLine] = true;
}

Layer *gLineChart::Clone()
{
    auto *copy = new gLineChart(code(), false, false);
    Layer::CloneInto(copy);
    CloneInto(copy);
    return copy;
}

void gLineChart::CloneInto(gLineChart *target) const
{
    target->m_dotLines = m_dotLines;
    target->m_flagsEnabled = m_flagsEnabled;
    target->m_dotEnabled = m_dotEnabled;
    target->m_squarePlot = m_squarePlot;
    target->m_disableAccel = m_disableAccel;
    target->m_codes = m_codes;
    target->m_squareFlags = m_squareFlags;
    target->m_plotEnabled = m_plotEnabled;
    target->m_lines = m_lines;
    target->m_cursorText = m_cursorText;
    target->m_cursorTime = m_cursorTime;
}

void gLineChart::SetDay(Day *day)
{
    setDayPointer(day);
    setMinX(0);
    setMaxX(0);
    setMinY(0);
    setMaxY(0);
    setPhysMinY(0);
    setPhysMaxY(0);
    if (!day)
        return;

    bool first = true;
    for (int i = 0; i < m_codes.size(); ++i) {
        for (Session *sess : day->sessions()) {
            if (!sess || !sess->enabled())
                continue;
            // Bi-level and servo modes always show their pressures.
            if (sess->settings().value(ch::PAPMode, 0).toInt() >= 3) {
                m_plotEnabled[ch::Pressure] = true;
                m_plotEnabled[ch::IPAP] = true;
                m_plotEnabled[ch::EPAP] = true;
            }
            // The high-resolution mask pressure replaces the plain one for good once a day has it.
            if (m_codes[i] == ch::MaskPressure && sess->channelExists(ch::MaskPressureHi)) {
                m_codes[i] = ch::MaskPressureHi;
                m_plotEnabled[ch::MaskPressureHi] = schema::channel[ch::MaskPressureHi].enabled();
            } else if (!sess->channelExists(m_codes[i])) {
                continue;
            }
            const ChannelID c = m_codes[i];
            const float minY = sess->Min(c);
            const float maxY = sess->Max(c);
            const float physMin = sess->physMin(c);
            const float physMax = sess->physMax(c);
            const qint64 minX = sess->channelFirst(c);
            const qint64 maxX = sess->channelLast(c);
            if (first) {
                setMinY(minY);
                setMaxY(maxY);
                setPhysMinY(physMin);
                setPhysMaxY(physMax);
                setMinX(minX);
                setMaxX(maxX);
                first = false;
                continue;
            }
            if (minY < Layer::MinY())
                setMinY(minY);
            if (maxY > Layer::MaxY())
                setMaxY(maxY);
            if (physMin < physMinY())
                setPhysMinY(physMin);
            if (physMax > physMaxY())
                setPhysMaxY(physMax);
            if (minX < storedMinX())
                setMinX(minX);
            if (maxX > storedMaxX())
                setMaxX(maxX);
        }
    }

    deleteFlagOverlays();
    quint32 mask = schema::FLAG | schema::MINOR_FLAG | schema::SPAN;
    if (p_profile && p_profile->general && p_profile->general->showUnknownFlags())
        mask |= schema::ALWAYS_MINOR;
    const ChannelID lead = m_codes.isEmpty() ? ChannelID(0) : m_codes.first();
    const bool waveformLead = lead == ch::FlowRate || lead == ch::MaskPressureHi;
    for (ChannelID fc : day->getSortedMachineChannels(mask)) {
        const schema::Channel &chan = schema::channel[fc];
        if (!m_flagsEnabled.contains(fc)) {
            if (lead == ch::Leak && fc == ch::LeakSpan)
                m_flagsEnabled[fc] = true;
            else
                m_flagsEnabled[fc] = waveformLead && chan.machineType() == MT_CPAP;
        }
        if (!day->channelExists(fc))
            continue;
        OverlayFlagType type;
        switch (chan.type()) {
        case schema::FLAG:
            type = Flag;
            break;
        case schema::MINOR_FLAG:
        case schema::ALWAYS_MINOR:
            type = MinorFlag;
            break;
        case schema::SPAN:
            type = Span;
            break;
        default:
            continue;
        }
        auto *overlay = new gLineOverlayBar(fc, chan.defaultColor(), chan.label(), type);
        overlay->setDisplayMode(lead == ch::FlowRate ? (appSettings ? appSettings->overlayType() : 0) : 1);
        overlay->SetDay(day);
        m_flagOverlays.insert(fc, overlay);
    }

    buildDotLines();
}

void gLineChart::buildDotLines()
{
    m_dotLines.clear();
    for (ChannelID c : std::as_const(m_codes)) {
        if (c != ch::FlowRate)
            m_dotLines.append(DottedLine(c, MaximumLine));
        if (c != ch::FlowRate && c != ch::MaskPressure && c != ch::MaskPressureHi) {
            m_dotLines.append(DottedLine(c, PercentileLine));
            m_dotLines.append(DottedLine(c, MiddleLine));
        }
        if (c != ch::FlowRate && c != ch::Snore && c != ch::FlowLimit && c != ch::RDI && c != ch::AHI)
            m_dotLines.append(DottedLine(c, MinimumLine));
    }
    const ChannelID lead = m_codes.isEmpty() ? ChannelID(0) : m_codes.first();
    if (lead == ch::Leak) {
        m_dotLines.append(DottedLine(ch::Leak, UpperThresholdLine));
    } else if (lead == ch::FlowRate) {
        m_dotLines.append(DottedLine(ch::FlowRate, ZeroLine));
        // The flow chart's zero line comes back with every day, whatever the user chose.
        m_dotEnabled[code()][ZeroLine] = true;
    } else if (lead == ch::Pulse) {
        m_dotLines.append(DottedLine(ch::Pulse, UpperThresholdLine));
        m_dotLines.append(DottedLine(ch::Pulse, LowerThresholdLine));
    } else if (lead == ch::SPO2) {
        m_dotLines.append(DottedLine(ch::SPO2, LowerThresholdLine));
    }
    for (DottedLine &line : m_dotLines) {
        line.calc(day());
        // Adds the switch as off when missing; the user's choices stay.
        m_dotEnabled[line.code()][line.type()];
    }
}

bool gLineChart::isEmpty()
{
    if (!day())
        return true;
    for (Session *sess : day()->sessions()) {
        if (!sess)
            continue;
        for (ChannelID c : std::as_const(m_codes)) {
            if (sess->channelExists(c))
                return false;
        }
    }
    return true;
}

float gLineChart::plottedBound(bool lowest)
{
    bool found = false;
    float bound = 0;
    for (ChannelID c : std::as_const(m_codes)) {
        if (!m_plotEnabled[c] || !day()->channelExists(c))
            continue;
        const float value = lowest ? day()->Min(c) : day()->Max(c);
        if (!found || (lowest ? value < bound : value > bound))
            bound = value;
        found = true;
    }
    return bound;
}

float gLineChart::MinY()
{
    if (m_codes.isEmpty() || !day())
        return 0;
    const float lowest = plottedBound(true);
    setMinY(lowest);
    return lowest;
}

float gLineChart::MaxY()
{
    if (m_codes.isEmpty() || !day())
        return 0;
    const float highest = plottedBound(false);
    setMaxY(highest);
    return highest;
}

bool gLineChart::mouseMoveEvent(QMouseEvent *, gGraph *graph)
{
    if (graph)
        graph->timedRedraw(0);
    return false;
}

QString gLineChart::cursorText(qint64 time)
{
    if (!day())
        return m_cursorText;
    m_cursorText.clear();
    float ipap = 0;
    float epap = 0;
    bool haveIpap = false;
    for (ChannelID c : std::as_const(m_codes)) {
        if (!day()->channelHasData(c))
            continue;
        const float v = day()->valueAt(c, time, m_squarePlot);
        m_cursorText += QStringLiteral(" ") + QStringLiteral("%1: %2").arg(schema::channel[c].label()).arg(v, 0, 'f', 2);
        if (c == ch::IPAP || c == ch::IPAPSet) {
            ipap = v;
            haveIpap = true;
        }
        if (c == ch::EPAP || c == ch::EPAPSet)
            epap = v;
    }
    if (haveIpap) {
        m_cursorText += QStringLiteral(" ")
            + QStringLiteral("%1: %2").arg(schema::channel[ch::PS].label()).arg(ipap - epap, 0, 'f', 2);
    }
    m_cursorTime = time;
    return m_cursorText;
}

namespace {

QPen dottedPen(QColor color, qreal width)
{
    color.setAlpha(200);
    return QPen(QBrush(color), width, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

void gLineChart::drawDottedLines(QPainter &painter, ChannelID code, const QRect &plot, float miny, float maxy)
{
    if (!(maxy > miny))
        return;
    const float bottom = float(plot.top() + plot.height());
    const float ymult = float(plot.height() - 3) / (maxy - miny);
    const float w = (appSettings ? appSettings->lineThickness() : 1.0F) + 0.001F;
    const schema::Channel &chan = schema::channel[code];
    for (DottedLine &line : m_dotLines) {
        if (line.code() != code)
            continue;
        if (!m_dotEnabled[code][line.type()] || !line.available() || !m_plotEnabled[code])
            continue;
        line.setVisible(true);
        // A channel without this calculation line draws it in black.
        painter.setPen(dottedPen(chan.calc().value(calcType(line.type())).color, w));
        const int y = int(bottom - (line.value() - miny) * ymult);
        painter.drawLine(plot.left() + 1, y, plot.left() + plot.width(), y);
    }
}

int gLineChart::drawDottedLegends(QPainter &painter, int legendx, int top, float xs, float ys)
{
    for (const DottedLine &line : std::as_const(m_dotLines)) {
        if (!line.visible())
            continue;
        const schema::ChannelCalc &calc = schema::channel[line.code()].calc()[calcType(line.type())];
        const QString text = calc.label();
        QRectF r = painter.boundingRect(QRectF(0, top - 3 + 0.001, 0, 0), Qt::AlignLeft | Qt::AlignBottom, text);
        r.moveLeft(legendx - r.width());
        painter.setPen(Qt::black);
        painter.drawText(r, Qt::AlignRight | Qt::AlignBottom, text);
        painter.setPen(dottedPen(calc.color, std::max(1.0F, 2 * ys)));
        const int ymid = int(r.y() + r.height() * 0.5);
        painter.drawLine(QLineF(r.x() - int(10 * xs), ymid + 0.001, r.x() - 2 * xs, ymid));
        legendx = int(int(r.x()) - (int(10 * xs) + 2 * xs));
    }
    return legendx;
}

void gLineChart::drawLineCursor(QPainter &painter, gGraph &graph, const QRect &plot, qint64 minx, qint64 maxx)
{
    const double t = graph.currentTime();
    const int left = plot.left();
    const int top = plot.top();
    if (double(minx) < t && t < double(maxx)) {
        const double xmult = double(plot.width()) / double(maxx - minx);
        painter.setPen(QPen(QBrush(QColor(0, 255, 0)), 1.0));
        const int x = int((t - double(minx)) * xmult + left);
        painter.drawLine(x, top - graph.marginTop() - 2, x, top + plot.height() + graph.bottom());
    }
    if (t != double(m_cursorTime) || m_cursorText.isEmpty())
        cursorText(qint64(t));
    // The flow chart carries the readout in its caption instead.
    if (m_codes.isEmpty() || m_codes.first() != ch::FlowRate)
        graph.renderText(m_cursorText, short(left), short(top - 5), 0, Qt::black, graphFont, true);
}

void gLineChart::paint(QPainter &painter, gGraph &graph, const QRegion &region)
{
    const QRect plot = region.boundingRect();
    if (!visible() || !day() || plot.width() < 0)
        return;
    const qint64 minx = graph.zoomLocked() ? graph.fullMinX() : graph.minX();
    const qint64 maxx = graph.zoomLocked() ? graph.fullMaxX() : graph.maxX();
    float miny = physMinY();
    float maxy = physMaxY();
    graph.roundY(miny, maxy);
    if (maxx - minx < 0 || (miny == 0 && maxy - miny <= 0))
        return;

    QPaintDevice *device = painter.device();
    const float xs = float(device->physicalDpiX()) / float(device->logicalDpiX()) * graph.printScaleX();
    const float ys = float(device->physicalDpiY()) / float(device->logicalDpiY()) * graph.printScaleY();

    if (appSettings && appSettings->lineCursorMode() && maxx > minx)
        drawLineCursor(painter, graph, plot, minx, maxx);

    painter.setClipRect(QRect(QPoint(plot.left(), plot.top() + 1),
                              QPoint(plot.left() + plot.width() - 2, plot.top() + plot.height() - 1)));
    painter.setClipping(true);
    for (DottedLine &line : m_dotLines)
        line.setVisible(false);
    for (ChannelID c : std::as_const(m_codes))
        drawDottedLines(painter, c, plot, miny, maxy);
    painter.setClipping(false);
    if (graphFont)
        painter.setFont(*graphFont);
    drawDottedLegends(painter, plot.left() + plot.width() - 1, plot.top(), xs, ys);
}
