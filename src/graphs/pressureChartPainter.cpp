#include "graphs/pressureChartPainter.h"

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/graphGlobals.h"
#include "graphs/pressureBuckets.h"

#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/schema/channelList.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr std::array<float, 3> kSteps = {1.0F, 2.0F, 5.0F};

float lineThickness()
{
    return appSettings ? appSettings->lineThickness() : 1.0F;
}

QPen solidPen(const QColor &color, qreal width)
{
    return QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

QColor gridColor()
{
    const int opacity = appSettings ? appSettings->gridLineOpacity() : 64;
    return opacity >= 256 ? QColor() : QColor(128, 128, 128, std::max(0, opacity));
}

QRect textSize(const QString &text)
{
    return QFontMetrics(graphFont ? *graphFont : QFont()).boundingRect(text);
}

} // namespace

PressureChartPainter::PressureChartPainter(QPainter *painter, gGraph *graph, QRectF *plot, QRectF *layer)
    : m_painter(painter),
      m_graph(graph),
      m_plot(plot),
      m_layer(layer)
{
}

void PressureChartPainter::setGeometry(float low, int factor, float pixelsPerBucket, int firstShown, int lastShown)
{
    m_low = low;
    m_factor = factor;
    m_pixelsPerBucket = pixelsPerBucket;
    m_firstShown = firstShown;
    m_lastShown = lastShown;
}

void PressureChartPainter::setSubdivisions(int n)
{
    m_subdivisions = std::max(1, n);
    m_subStep = 1.0F / float(m_subdivisions);
    m_subParameter = 0;
    m_subXStep = m_pixelsPerBucket / float(m_subdivisions);
}

void PressureChartPainter::computeYTicks(int peak)
{
    const QRect w = textSize(QStringLiteral("W"));
    m_labelWidth = w.width();
    m_labelHeight = std::max(1, w.height());
    const float topMinutes = float(peak + 1) / 60000.0F;
    const int plotHeight = int(m_plot->height());
    const int usable = plotHeight - std::min(std::max(12, m_labelHeight), int(m_plot->height() / 10));
    int n = std::min(usable / m_labelHeight, 15);
    if (n < 2)
        n = 1;
    const float minStep = topMinutes / float(n);

    // The smallest step of the 1-2-5 series above the minimum.
    float decade = 1.0F;
    while (decade > minStep)
        decade /= 10.0F;
    float step = 0;
    while (step <= minStep) {
        for (float s : kSteps) {
            if (s * decade > minStep) {
                step = s * decade;
                break;
            }
        }
        decade *= 10.0F;
    }
    const int k = std::max(1, int(std::ceil(topMinutes / step)));
    m_axisTop = float(k) * step;
    m_tickPixels = float(usable / k);
    m_timeScale = float(usable) / m_axisTop / 60000.0F;
    m_tickStep = step;
}

int PressureChartPainter::drawYAxis(int peak)
{
    computeYTicks(peak);
    const float limit = m_tickStep * 0.5F + m_axisTop;
    if (limit <= 0)
        return 2;
    const int x0 = int(m_layer->left());
    const int x1 = x0 + int(m_layer->width());
    float y = float(m_plot->top() + m_plot->height());
    float value = 0;
    int widest = 2;
    QList<QLine> ticks;
    QList<QLine> grid;
    while (limit > value) {
        ticks.append(QLine(x0, int(y), x0 - 4, int(y)));
        grid.append(QLine(x0, int(y), x1, int(y)));
        const QString label = QStringLiteral("%1").arg(double(value), 0, 'g', -1);
        const QRect size = textSize(label);
        widest = std::max(widest, size.width() + 8);
        m_graph->renderText(label, short(x0 - (size.width() + 8)), short(size.height() / 2.0F + y - 2), 0, Qt::black,
                            graphFont, true);
        value += m_tickStep;
        y -= m_tickPixels;
    }
    m_painter->setPen(Qt::black);
    m_painter->drawLines(ticks);
    m_painter->setPen(gridColor());
    m_painter->drawLines(grid);
    return widest;
}

void PressureChartPainter::drawXAxis(int divisions, int firstBucket, int lastBucket)
{
    m_pixelsPerCm = float(m_factor) * m_pixelsPerBucket;
    const int d = std::max(1, divisions);
    const float tick = m_pixelsPerCm / float(d);
    const float offset = (std::ceil(m_low) - m_low) * m_pixelsPerCm;
    const float remainder = tick > 0 ? std::fmod(offset, tick) : 0;
    const int q = tick > 0 ? int(std::floor(offset / tick)) : 0;
    const int phase = (d / 2 + q) % d;
    const float y0 = float(m_layer->top() + m_layer->height() + 1);
    float x = float(m_plot->left()) + remainder;
    const float xEnd = float(int(m_plot->left() + m_plot->width() + 1));
    float value = m_low + (m_pixelsPerCm > 0 ? remainder / m_pixelsPerCm : 0);
    if (lastBucket < firstBucket || xEnd < x || tick <= 0)
        return;
    QList<QLine> lines;
    for (int unit = 0; unit < lastBucket - firstBucket + 1 && x <= xEnd; ++unit) {
        for (int i = 1; i <= d && x <= xEnd; ++i) {
            if (i == q + 1) {
                const QString label = QStringLiteral("%1").arg(double(value), 0, 'f', 0);
                const QRect size = textSize(label);
                m_graph->renderText(label, short(int(x - int(size.width() / 2))), short(int(size.height() + y0 + 4)), 0,
                                    Qt::black, graphFont, true);
            }
            const int length = i == phase + 1 ? 12 : 6;
            lines.append(QLine(int(x), int(y0), int(x), int(y0 + float(length))));
            x += tick;
            value += 1.0F / float(d);
        }
    }
    m_painter->setPen(Qt::black);
    m_painter->drawLines(lines);
}

void PressureChartPainter::drawHover(QPoint &last, QString &header, const PressureBuckets &main,
                                     const PressureBuckets &expiratory, const QHash<ChannelID, bool> &shown, float low,
                                     float high)
{
    const float top = float(m_layer->top());
    const float bottom = float(m_layer->top() + m_layer->height());
    m_hoverBucket = -1;
    QPoint p = m_graph->graphView() ? m_graph->graphView()->lastMousePos() : QPoint();
    bool fresh = false;
    if (!p.isNull()) {
        last = p;
        fresh = true;
    } else {
        p = last;
    }
    m_mouseInRows = top <= float(p.y()) && float(p.y()) <= bottom;
    const QString mainLabel = main.channel().label();

    if (p.x() < m_plot->left() || p.x() > m_plot->right()) {
        m_mouseInRows = false;
        header = hoverHeaderText(mainLabel, formatBucketTime(float(main.totalTime())), QString(), QString(), low, low,
                                 high);
    } else {
        const float pressure = m_low + (float(p.x()) - float(m_plot->left())) / m_pixelsPerCm;
        m_hoverBucket = int(std::floor((pressure + 0.1F) * float(m_factor)));
        const float bp = float(m_hoverBucket) / float(m_factor);
        const float cx = float(m_plot->left()) + (bp - m_low) * m_pixelsPerCm;
        m_painter->setPen(solidPen(QColor(128, 128, 128, 30), lineThickness() * 1.5));
        m_painter->drawLine(int(cx), int(top), int(cx), int(bottom));

        const QString a = formatBucketTime(float(main.time(m_hoverBucket)));
        QString b;
        QString c;
        if (shown.value(expiratory.code(), false)) {
            b = expiratory.channel().label();
            c = formatBucketTime(float(expiratory.time(m_hoverBucket)));
        }
        header = hoverHeaderText(mainLabel, a, b, c, bp, bp - 0.1F, bp + 0.1F);

        QString tip;
        bool listed = false;
        for (ChannelID e : main.channels()) {
            if (!shown.value(e, false) || schema::channel[e].type() != schema::FLAG || main.total(e) == 0)
                continue;
            const int n = main.count(e, m_hoverBucket);
            if (n == 0)
                continue;
            header += QStringLiteral("    %1(%2)").arg(schema::channel[e].label()).arg(n);
            tip += QStringLiteral("%1 %2\n").arg(schema::channel[e].fullname()).arg(n);
            listed = true;
        }
        tip.remove(QRegularExpression(QStringLiteral("\\n+$")));
        if (fresh && listed && m_mouseInRows && !m_graph->isAltSelect())
            m_graph->ToolTip(tip, int(cx) - 10, int(m_plot->top() + 10), 2, 0);
    }
    m_graph->renderText(header, short(int(m_layer->left())), short(int(m_layer->top() - 5)), 0, Qt::black, graphFont,
                        true);
}

void PressureChartPainter::setPens(ChannelID code, int alpha)
{
    QColor color = schema::channel[code].defaultColor();
    if (alpha >= 1 && alpha <= 255)
        color.setAlpha(alpha);
    const float lt = lineThickness();
    m_curvePen = solidPen(color, lt);
    m_markerPen = solidPen(color, lt * 1.5);
    m_hoveredMarkerPen = solidPen(Qt::black, lt * 2.5);
}

void PressureChartPainter::setSeries(ChannelID code, const QList<qint32> &values, int first, int last, float scale)
{
    m_seriesCode = code;
    m_seriesType = schema::channel[code].type();
    m_values = values;
    m_seriesFirst = first;
    m_seriesLast = last;
    m_seriesScale = scale;
    setPens(code, m_seriesType == schema::WAVEFORM ? 255 : 50);
}

void PressureChartPainter::setEvents(ChannelID code, const QList<qint32> &values)
{
    m_seriesCode = code;
    m_seriesType = schema::channel[code].type();
    m_values = values;
    setPens(code, m_seriesType == schema::WAVEFORM ? 255 : 50);
}

int PressureChartPainter::value(int i) const
{
    return i >= 0 && i < m_values.size() ? m_values[i] : 0;
}

float PressureChartPainter::clampY(float y) const
{
    if (float(m_plot->top()) >= y)
        return float(m_plot->top()) + 2;
    return std::min(y, float(m_plot->bottom()));
}

float PressureChartPainter::yFor(int v) const
{
    return clampY(float(m_plot->bottom()) - float(v) * m_seriesScale);
}

void PressureChartPainter::drawEvents()
{
    if (m_seriesType == schema::SPAN) {
        drawSpans();
    } else if (m_seriesType == schema::FLAG) {
        const float lt = lineThickness();
        m_thinBlackPen = solidPen(Qt::black, 1.0);
        m_flagHighlightPen = solidPen(QColor(0, 0, 255), lt * 3.5);
        m_faintFlagHighlightPen = solidPen(QColor(0, 0, 255, 60), lt * 3.5);
        drawFlags();
    }
}

void PressureChartPainter::drawSpans()
{
    if (m_values.isEmpty())
        return;
    QColor color = schema::channel[m_seriesCode].defaultColor();
    color.setAlpha(128);
    float x = float(m_plot->left());
    // Half columns at both ends, so each bucket's column is centred on its position.
    for (int i = m_firstShown; i <= m_lastShown && i < m_values.size(); ++i) {
        const float width = i == m_firstShown || i == m_lastShown ? m_pixelsPerBucket / 2 : m_pixelsPerBucket;
        if (value(i) > 0)
            m_painter->fillRect(QRectF(x, int(m_layer->top()), width, int(m_layer->height())), color);
        x += width;
    }
}

void PressureChartPainter::drawFlags()
{
    float x = float(m_plot->left());
    const int yt = int(m_layer->top());
    const int yb = int(m_layer->top() + m_layer->height());
    QList<QLine> black;
    QList<QLine> faintGrey;
    QList<QLine> highlight;
    QList<QLine> faintHighlight;
    for (int i = m_firstShown; i < m_values.size(); ++i) {
        const int xi = int(x);
        if (value(i) > 0 && i == m_hoverBucket && m_mouseInRows) {
            highlight << QLine(xi, yt, xi, yt + 12) << QLine(xi, yb, xi, yb - 12);
            faintHighlight << QLine(xi, yt + 12, xi, yb - 12);
        } else if (value(i) > 0) {
            faintGrey << QLine(xi, yt + 12, xi, yb);
            black << QLine(xi, yt, xi, yt + 12);
        }
        x += m_pixelsPerBucket;
    }
    m_painter->setPen(solidPen(QColor(128, 128, 128, 30), 1.0));
    m_painter->drawLines(faintGrey);
    m_painter->setPen(m_thinBlackPen);
    m_painter->drawLines(black);
    m_painter->setPen(m_faintFlagHighlightPen);
    m_painter->drawLines(faintHighlight);
    m_painter->setPen(m_flagHighlightPen);
    m_painter->drawLines(highlight);
    m_painter->setPen(m_thinBlackPen);
}

void PressureChartPainter::drawMarker(bool hovered, int x, int y)
{
    if (!m_mouseInRows || (float(y) >= float(m_plot->bottom()) && m_seriesType != schema::WAVEFORM))
        return;
    m_painter->setPen(hovered ? m_hoveredMarkerPen : m_markerPen);
    m_painter->drawEllipse(QRect(QPoint(x - 1, y - 1), QPoint(x, y)));
    m_painter->setPen(m_curvePen);
}

float PressureChartPainter::drawSegment(int i, float x, float y)
{
    const float p0 = yFor(value(i - 1));
    float p1 = yFor(value(i));
    const float p2 = yFor(value(i + 1));
    const float p3 = yFor(value(i + 2));
    m_subParameter = m_subStep;
    for (int s = 0; s < m_subdivisions; ++s) {
        if (m_subdivisions >= 2)
            p1 = catmullRomSpline(p0, p1, p2, p3, m_subParameter);
        const float newY = clampY(p1);
        const float newX = x + m_subXStep;
        m_painter->drawLine(int(x), int(y), int(newX), int(newY));
        x = newX;
        y = newY;
        m_subParameter += m_subStep;
    }
    return y;
}

void PressureChartPainter::drawCurve()
{
    m_thinBlackPen = solidPen(Qt::black, 1.0);
    m_painter->setPen(m_curvePen);
    const float bottom = float(m_plot->bottom());
    float x = float(m_plot->left());
    float y = bottom;
    int i = m_firstShown;
    bool drawing = false;
    if (i > m_seriesLast)
        return;
    while (i <= m_seriesLast) {
        if (!drawing) {
            if (value(i) > 0 && i >= m_seriesFirst) {
                y = yFor(value(i));
                m_painter->drawLine(int(x), int(bottom), int(x), int(y));
                drawMarker(i == m_hoverBucket, int(x), int(bottom));
            } else {
                x += m_pixelsPerBucket;
                ++i;
                continue;
            }
        }
        if (i == m_seriesLast) {
            QPointF start(x, bottom);
            QPointF end(x, y);
            if (y >= bottom) {
                end = QPointF(x, yFor(value(i)));
                start = QPointF(x - m_pixelsPerBucket, bottom);
            }
            drawMarker(i == m_hoverBucket, int(end.x()), int(end.y()));
            m_painter->drawLine(QLine(int(start.x()), int(start.y()), int(end.x()), int(end.y())));
            break;
        }
        drawMarker(i == m_hoverBucket, int(x), int(y));
        y = drawSegment(i, x, y);
        drawing = true;
        x += m_pixelsPerBucket;
        ++i;
    }
}

QString formatBucketTime(float ms)
{
    if (ms < 0)
        return QString();
    const float minutesTotal = ms / 60000.0F;
    const float wholeMinutes = std::floor(minutesTotal);
    const float seconds = (minutesTotal - wholeMinutes) * 60.0F;
    const float hoursTotal = wholeMinutes / 60.0F;
    const float hours = std::floor(hoursTotal);
    const float minutes = (hoursTotal - hours) * 60.0F;
    if (hours > 0) {
        return QStringLiteral(" (%1)").arg(
            QCoreApplication::translate("MinutesAtPressure", "%1 hours, %2 minutes and %3 seconds")
                .arg(double(hours), 0, 'f', 0)
                .arg(double(minutes), 0, 'f', 0)
                .arg(double(seconds), 2, 'f', 0));
    }
    if (minutes > 0) {
        return QCoreApplication::translate("MinutesAtPressure", " (%2 min, %3 sec)")
            .arg(double(minutes), 0, 'f', 0)
            .arg(double(seconds), 0, 'f', 0);
    }
    const bool fraction = seconds > 0.01F && seconds < 3.0F;
    return QCoreApplication::translate("MinutesAtPressure", " (%3 sec)")
        .arg(double(seconds), fraction ? 1 : 0, 'f', fraction ? 1 : 0);
}

QString hoverHeaderText(const QString &name, const QString &a, const QString &b, const QString &c, float p, float lo,
                        float hi)
{
    const auto number = [](float v) { return QStringLiteral("%1").arg(double(v), 3, 'f', 1); };
    return QStringLiteral("%1:%2[%3-%4]%5    %6%7").arg(name, number(p), number(lo), number(hi), a, b, c);
}
