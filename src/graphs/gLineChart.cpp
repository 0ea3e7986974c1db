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
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QLineF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QRegion>

#include <algorithm>
#include <cmath>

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
    target->m_cursorEntries = m_cursorEntries;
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
    m_cursorEntries.clear();
    float ipap = 0;
    float epap = 0;
    bool haveIpap = false;
    for (ChannelID c : std::as_const(m_codes)) {
        if (!day()->channelHasData(c))
            continue;
        const float v = day()->valueAt(c, time, m_squarePlot);
        m_cursorEntries << QStringLiteral("%1: %2").arg(schema::channel[c].label()).arg(v, 0, 'f', 2);
        if (c == ch::IPAP || c == ch::IPAPSet) {
            ipap = v;
            haveIpap = true;
        }
        if (c == ch::EPAP || c == ch::EPAPSet)
            epap = v;
    }
    if (haveIpap)
        m_cursorEntries << QStringLiteral("%1: %2").arg(schema::channel[ch::PS].label()).arg(ipap - epap, 0, 'f', 2);
    m_cursorText.clear();
    for (const QString &entry : std::as_const(m_cursorEntries))
        m_cursorText += QLatin1Char(' ') + entry;
    m_cursorTime = time;
    return m_cursorText;
}

QString gLineChart::readoutWithin(const QPainter &painter, const QString &lead, int room) const
{
    const QFontMetrics metrics(graphFont ? *graphFont : painter.font(), painter.device());
    QString text = lead;
    for (const QString &entry : m_cursorEntries) {
        const QString longer = text + QLatin1Char(' ') + entry;
        if (metrics.horizontalAdvance(longer) > room)
            break;
        text = longer;
    }
    return text;
}

namespace {

QPen dottedPen(QColor color, qreal width)
{
    color.setAlpha(200);
    return QPen(QBrush(color), width, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

void gLineChart::verticalScale(const QRect &plot, float miny, float maxy, float &bottom, float &ymult)
{
    // The range's ends lie two pixels inside the frame: a line at the lowest value sat on the
    // frame's bottom row, outside the clip, and was not drawn at all.
    bottom = float(plot.top() + plot.height() - 2);
    ymult = float(plot.height() - 4) / (maxy - miny);
}

void gLineChart::drawDottedLines(QPainter &painter, ChannelID code, const QRect &plot, float miny, float maxy)
{
    if (!(maxy > miny))
        return;
    float bottom = 0;
    float ymult = 0;
    verticalScale(plot, miny, maxy, bottom, ymult);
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
}

const QList<EventList *> *gLineChart::plotLists(Session *s, ChannelID c) const
{
    const auto &lists = s->eventlist();
    // A channel others link to is drawn from their data when the session has it.
    for (const schema::Channel *linked : schema::channel[c].linkedChannels()) {
        const auto it = lists.constFind(linked->id());
        if (it != lists.constEnd())
            return &it.value();
    }
    const auto it = lists.constFind(c);
    return it != lists.constEnd() ? &it.value() : nullptr;
}

namespace {

// A sample's value with the list's offset, the same in every drawing path.
float sampleValue(const EventList &list, int i)
{
    return (float(list.rawData()[i]) + list.offset()) * list.gain();
}

} // namespace

void gLineChart::drawCurve(QPainter &painter, bool reduced)
{
    const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
    if (!smooth) {
        painter.drawLines(m_lines);
        return;
    }
    // Upright and flat lines sit on whole pixels; smoothing would spread each over two pixel
    // columns or rows at half strength and wash the curve out. Reduced columns keep their short
    // joins with them.
    const auto split = reduced ? m_lines.end()
                               : std::stable_partition(m_lines.begin(), m_lines.end(), [](const QLine &line) {
                                     return line.x1() == line.x2() || line.y1() == line.y2();
                                 });
    const int straight = int(split - m_lines.begin());
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawLines(m_lines.constData(), straight);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawLines(m_lines.constData() + straight, int(m_lines.size()) - straight);
}

void gLineChart::addSegment(const QLine &line)
{
    // A straight line that starts on the last line and runs along it widens that line to cover
    // both: the same pixels, with far fewer lines for the raster engine to stroke when many
    // samples fall into one pixel column or row.
    if (!m_lines.isEmpty()) {
        QLine &last = m_lines.last();
        const auto within = [](int v, int a, int b) { return v >= std::min(a, b) && v <= std::max(a, b); };
        if (last.x1() == last.x2() && line.x1() == last.x1() && line.x2() == last.x1() &&
            within(line.y1(), last.y1(), last.y2())) {
            const int lo = std::min({last.y1(), last.y2(), line.y2()});
            const int hi = std::max({last.y1(), last.y2(), line.y2()});
            last = QLine(line.x1(), lo, line.x1(), hi);
            return;
        }
        if (last.y1() == last.y2() && line.y1() == last.y1() && line.y2() == last.y1() &&
            within(line.x1(), last.x1(), last.x2())) {
            const int lo = std::min({last.x1(), last.x2(), line.x2()});
            const int hi = std::max({last.x1(), last.x2(), line.x2()});
            last = QLine(lo, line.y1(), hi, line.y1());
            return;
        }
    }
    m_lines.append(line);
}

bool gLineChart::plotTimedValues(EventList &list, qint64 drift, bool square, PlotFrame &f)
{
    const int count = int(list.count());
    const qint64 t0 = list.first() + drift;
    const QVector<quint32> &times = list.rawTimes();
    int k = 0;
    if (count >= 16) {
        const auto end = times.begin() + count;
        const auto it = std::lower_bound(times.begin(), end, f.minx,
                                         [t0](quint32 offset, double minx) { return double(t0 + offset) < minx; });
        k = std::max(0, int(it - times.begin()) - 1);
    }
    float v = sampleValue(list, k);
    f.track(v);
    if (k >= count - 1)
        return false;
    double lastx = f.x(double(t0 + times[k]));
    double lasty = f.y(v);
    const int plotRight = f.left + f.width;
    for (int j = k + 1; j < count; ++j) {
        const qint64 t = t0 + times[j];
        const double x = f.x(double(t));
        v = sampleValue(list, j);
        const float y = f.y(v);
        double x1 = lastx;
        double x2 = x;
        if (double(y) == lasty) {
            // A flat run is cut to the plot, however far outside its ends lie.
            x1 = std::max(double(f.left + 1), lastx);
            x2 = std::min(x, double(plotRight));
        }
        if (square) {
            addSegment(QLine(int(x1), int(lasty), int(x2), int(lasty)));
            addSegment(QLine(int(x2), int(lasty), int(x2), int(y)));
        } else {
            addSegment(QLine(int(x1), int(lasty), int(x2), int(y)));
        }
        f.track(v);
        if (double(t) > f.maxx)
            return true;
        lastx = x2;
        lasty = y;
    }
    return false;
}

bool gLineChart::plotWaveform(const EventList &list, qint64 drift, PlotFrame &f)
{
    const int count = int(list.count());
    const double r = list.rate();
    const double start = double(list.first() + drift);
    int k = 0;
    if (f.minx > start) {
        k = int((f.minx - start) / r) + 1;
        if (k > 1)
            --k;
    }
    if (k >= count - 1)
        return false;
    double t = double(list.time(quint32(k)) + drift);
    double lastx = f.x(t);
    float lasty = f.y(sampleValue(list, k));
    for (int j = k + 1; j < count; ++j) {
        t += r;
        const double x = f.x(t);
        const float v = sampleValue(list, j);
        const float y = f.y(v);
        addSegment(QLine(int(lastx), int(lasty), int(x), int(y)));
        f.track(v);
        if (t >= f.maxx)
            return true;
        lastx = x;
        lasty = y;
    }
    return false;
}

bool gLineChart::plotReduced(const EventList &list, qint64 drift, int skip, PlotFrame &f)
{
    const int count = int(list.count());
    const double r = list.rate();
    const double start = double(list.first() + drift);
    int minz = f.width - 1;
    int maxz = 0;
    const int marked = std::min(f.width - 1, max_drawlist_size);
    for (int z = 0; z < marked; ++z)
        m_drawList[z] = {double(f.height - 2), 0.0};

    int k = 0;
    if (f.minx > start) {
        const int q = int((f.minx - start) / r);
        k = q + skip - (q % skip);
        if (k > skip)
            k -= skip;
    }
    if (k >= count)
        return false;
    const double t0 = double(list.time(quint32(k)) + drift);
    bool passed = false;
    for (int i = k, n = 0; i < count; i += skip, ++n) {
        const double t = t0 + double(n) * skip * r;
        const float v = sampleValue(list, i);
        const double yv = (v - f.miny) * f.ymult;
        // Rounded to the nearest column, so the reduced curve lies where the full one would.
        const double px = (t - f.minx) * f.xmult;
        const int z = int(std::clamp(std::floor(px + 0.5), -1.0, double(max_drawlist_size) + 1));
        minz = std::min(minz, z);
        maxz = std::max(maxz, z);
        if (minz < 0) {
            qDebug() << "gLineChart::Plot() minz<0  should never happen!! minz =" << minz;
            minz = 0;
        }
        if (maxz > max_drawlist_size) {
            qDebug() << "gLineChart::Plot() maxz>max_drawlist_size!!!! maxz = " << maxz
                     << " max_drawlist_size =" << max_drawlist_size;
            maxz = max_drawlist_size;
        }
        if (z >= 0 && z < max_drawlist_size) {
            auto &entry = m_drawList[z];
            if (entry.first > yv)
                entry.first = yv;
            if (yv > entry.second)
                entry.second = yv;
        }
        f.track(v);
        if (t > f.maxx) {
            passed = true;
            break;
        }
    }

    const int last = std::min(maxz, f.width - 1);
    bool joined = false;
    float prev = 0;
    for (int z = minz; z < last; ++z) {
        const float lowest = float(m_drawList[z].first);
        const float highest = float(m_drawList[z].second);
        if (lowest > highest)
            continue;
        if (joined) {
            const float c = std::clamp(prev, lowest, highest);
            m_lines.append(QLine(f.left + z, int(f.bottom - prev), f.left + z + 1, int(f.bottom - c)));
        }
        m_lines.append(QLine(f.left + 1 + z, int(f.bottom - lowest), f.left + 1 + z, int(f.bottom - highest)));
        prev = highest;
        joined = true;
    }
    return passed;
}

int gLineChart::drawChannelLegend(QPainter &painter, ChannelID c, int legendx, int top, float xs, float ys)
{
    const schema::Channel &chan = schema::channel[c];
    const QString text = chan.label();
    QRectF r = painter.boundingRect(QRectF(0, top - 3 + 0.001, 0, 0), Qt::AlignLeft | Qt::AlignBottom, text);
    r.moveLeft(legendx - r.width());
    painter.setClipping(false);
    painter.setPen(Qt::black);
    painter.drawText(r, Qt::AlignRight | Qt::AlignBottom, text);
    painter.setPen(QPen(QBrush(chan.defaultColor()), std::max(1.0F, 2 * ys), Qt::SolidLine));
    const int ymid = int(r.y() + r.height() * 0.5);
    painter.drawLine(QLineF(r.x() - int(10 * xs), ymid + 0.001, r.x() - 2 * xs, ymid));
    painter.setClipping(true);
    return int(int(r.x()) - (int(10 * xs) + 2 * xs));
}

int gLineChart::paintFlagOverlays(QPainter &painter, gGraph &graph, const QRegion &region)
{
    int count = 0;
    bool hoverSeen = false;
    for (auto it = m_flagOverlays.cbegin(); it != m_flagOverlays.cend(); ++it) {
        const ChannelID fc = it.key();
        if (!m_flagsEnabled[fc] || !day()->channelExists(fc))
            continue;
        gLineOverlayBar *overlay = it.value();
        // Only the first overlay that shows a hover text gets to show it.
        overlay->setBlockHover(hoverSeen);
        overlay->paint(painter, graph, region);
        hoverSeen = hoverSeen || overlay->hoverShown();
        if (ahiChannels.contains(fc))
            count += overlay->count();
    }
    return count;
}

void gLineChart::drawFlowCaption(QPainter &painter, gGraph &graph, int count, int left, int top, int room)
{
    qint64 duration = 0;
    for (Session *s : day()->sessions()) {
        if (!s || !s->enabled() || s->type() != MT_CPAP)
            continue;
        const qint64 first = s->first();
        const qint64 last = s->last();
        if (last < graph.minX() || first > graph.maxX())
            continue;
        duration += std::min(graph.maxX(), last) - std::max(graph.minX(), first);
    }
    const double seconds = double(duration) / 1000.0;
    const float hours = float(seconds / 3600.0);
    // No therapy time in view has no events per hour to speak of.
    const double ahi = hours > 0 ? count / hours : 0.0;
    QString text = QObject::tr("Duration %1:%2:%3")
                       .arg(int(seconds / 3600.0), 2, 10, QLatin1Char('0'))
                       .arg(int(seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                       .arg(int(seconds) % 60, 2, 10, QLatin1Char('0'))
        + QStringLiteral(" ") + QObject::tr("AHI %1").arg(ahi, 0, 'f', 2);
    if (appSettings && appSettings->lineCursorMode())
        text = readoutWithin(painter, text, room);
    graph.renderText(text, short(left), short(top - 4), 0, Qt::black, graphFont, true);
}

void gLineChart::paint(QPainter &painter, gGraph &graph, const QRegion &region)
{
    const QRect plot = region.boundingRect();
    if (!visible() || !day() || plot.width() < 0)
        return;
    const int left = plot.left();
    const int top = plot.top();
    const int width = plot.width();
    const int height = plot.height();
    const QRectF P(left, top + 0.001, width, height);
    const qint64 minx = graph.shownMinX();
    const qint64 maxx = graph.shownMaxX();
    float miny = physMinY();
    float maxy = physMaxY();
    graph.roundY(miny, maxy);
    // An empty time range has no pixels per millisecond; nothing can be placed on it.
    if (maxx - minx <= 0 || (miny == 0 && maxy - miny <= 0))
        return;

    QPaintDevice *device = painter.device();
    const float xs = float(device->physicalDpiX()) / float(device->logicalDpiX()) * graph.printScaleX();
    const float ys = float(device->physicalDpiY()) / float(device->logicalDpiY()) * graph.printScaleY();
    painter.setRenderHint(QPainter::Antialiasing, appSettings && appSettings->useAntiAliasing());

    gGraphView *view = graph.graphView();
    if (view && P.contains(view->lastMousePos()))
        painter.fillRect(P, QBrush(QColor(255, 255, 245, 128)));

    PlotFrame f;
    f.left = left;
    f.width = width;
    f.height = height;
    f.minx = double(minx);
    f.maxx = double(maxx);
    f.xmult = double(width) / double(maxx - minx);
    f.miny = miny;
    verticalScale(plot, miny, maxy, f.bottom, f.ymult);

    if (appSettings && appSettings->lineCursorMode())
        drawLineCursor(painter, graph, plot, minx, maxx);

    painter.setPen(Qt::black);
    painter.drawRect(P);
    painter.setClipRect(QRect(QPoint(left, top + 1), QPoint(left + width - 2, top + height - 1)));
    painter.setClipping(true);
    if (graphFont)
        painter.setFont(*graphFont);
    for (DottedLine &line : m_dotLines)
        line.setVisible(false);
    int legendx = left + width - 1;
    const float w = (appSettings ? appSettings->lineThickness() : 1.0F) + 0.001F;
    const bool blackAndWhite = graph.printing() && appSettings && appSettings->printBW();
    qint64 total = 0;

    for (int i = 0; i < m_codes.size(); ++i) {
        const ChannelID c = m_codes[i];
        bool square = m_squareFlags.value(i);
        drawDottedLines(painter, c, plot, miny, maxy);
        if (!m_plotEnabled[c])
            continue;
        m_lines.resize(0);
        qint64 channelTotal = 0;
        const QPen pen = blackAndWhite
            ? QPen(QBrush(Qt::black), w + 0.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin)
            : QPen(QBrush(schema::channel[c].defaultColor()), w, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        for (Session *s : day()->sessions()) {
            if (!s) {
                qWarning() << "gLineChart::Plot() nullptr Session Record.. This should not happen";
                continue;
            }
            const qint64 drift = s->clockOffset();
            if (!s->enabled())
                continue;
            if (!s->eventsLoaded())
                s->OpenEvents();
            const QList<EventList *> *lists = plotLists(s, c);
            if (!lists)
                continue;
            qint64 n = 0;
            for (const EventList *list : *lists)
                n += list->count();
            total += n;
            channelTotal += n;
            for (EventList *list : *lists) {
                const bool waveform = list->type() == EventListType::Waveform;
                if (waveform && !(list->rate() > 0)) {
                    qWarning() << "qLineChart::Plot() assert(sr>0)";
                    continue;
                }
                const bool accelerate = waveform && !m_disableAccel;
                square = square && n <= 20000 && !accelerate;
                const quint32 count = list->count();
                if (count < 2)
                    continue;
                qint64 start = list->time(0) + drift;
                qint64 end = list->time(count - 1) + drift;
                if (start > maxx || end < minx)
                    continue;
                if (start > end) {
                    if (count != 2) {
                        qDebug() << "Reversed order sample fed to gLineChart - ignored.";
                        continue;
                    }
                    // Two samples the wrong way round are put right for good.
                    std::swap(list->rawTimes()[0], list->rawTimes()[1]);
                    std::swap(list->rawData()[0], list->rawData()[1]);
                    std::swap(start, end);
                }
                bool passed = false;
                int skip = 0;
                if (accelerate) {
                    const double r = list->rate();
                    const double vs = std::max(double(minx), double(start));
                    const double ve = std::min(double(end), double(maxx));
                    const double pixels = ((ve - vs) / r) / ((f.maxx - f.minx) / r) * (width - 1);
                    const double spp = ((ve - vs) / r) / pixels;
                    // A plot one pixel wide has no columns to reduce into.
                    if (width > 1 && std::isfinite(spp) && spp >= 20)
                        skip = std::max(1, int(std::min(spp / 20, double(count))));
                }
                if (skip > 0)
                    passed = plotReduced(*list, drift, skip, f);
                else if (!waveform)
                    passed = plotTimedValues(*list, drift, square, f);
                else
                    passed = plotWaveform(*list, drift, f);
                painter.setPen(pen);
                drawCurve(painter, skip > 0);
                m_lines.resize(0);
                if (passed)
                    break;
            }
        }
        if (channelTotal > 0)
            legendx = drawChannelLegend(painter, c, legendx, top, xs, ys);
    }

    painter.setClipping(false);
    legendx = drawDottedLegends(painter, legendx, top, xs, ys);
    painter.setClipping(true);
    // The readout shares the line above the plot with the legends; the flow chart carries it in
    // its caption instead.
    const bool flowChart = !m_codes.isEmpty() && m_codes.first() == ch::FlowRate;
    const int readoutRoom = legendx - left - int(6 * xs);
    if (appSettings && appSettings->lineCursorMode() && !flowChart) {
        const QString readout = readoutWithin(painter, QString(), readoutRoom);
        if (!readout.isEmpty())
            graph.renderText(readout, short(left), short(top - 5), 0, Qt::black, graphFont, true);
    }

    if (total == 0) {
        graph.renderTextRect(QObject::tr("Plots Disabled"), P, Qt::AlignCenter, 0, Qt::gray, bigFont, true);
    }

    painter.setClipping(false);
    const int count = paintFlagOverlays(painter, graph, region);
    if (flowChart)
        drawFlowCaption(painter, graph, count, left, top, readoutRoom);

    if (f.hi > 0) {
        m_actualMinY = f.lo;
        m_actualMaxY = f.hi;
    }
}
