#include "graphs/gGraph.h"

#include "graphs/gGraphView.h"
#include "graphs/gLineChart.h"
#include "graphs/gToolTip.h"
#include "graphs/graphGlobals.h"

#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"

#include <QDebug>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

gGraph::gGraph(const QString &name, gGraphView *view, const QString &title, const QString &units, int height,
               qint16 group)
    : m_name(name)
    , m_graphView(view)
    , m_title(title)
    , m_units(units)
    , m_height(height)
    , m_group(group)
{
    if (view) {
        const QList<gGraph *> &graphs = view->graphs();
        for (gGraph *other : graphs) {
            if (other && other->name() == m_name) {
                qDebug() << "Trying to duplicate" << m_name << "when a graph with the same name already exists";
                m_name += QStringLiteral("-1");
                break;
            }
        }
        view->addGraph(this, group);
    }
    // The graph owns its timer: a graph made without a view would otherwise leak it.
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &gGraph::Timeout);
}

gGraph::~gGraph()
{
    for (Layer *layer : std::as_const(m_layers)) {
        if (layer->releaseRef())
            delete layer;
    }
    m_layers.clear();
    m_timer->stop();
    m_timer->disconnect();
    delete m_timer;
}

// --- layers ----------------------------------------------------------------------

void gGraph::AddLayer(Layer *layer, LayerPlacement placement, qint16 width, qint16 height, qint16 order, bool movable,
                      qint16 x, qint16 y)
{
    if (!layer)
        return;
    layer->setLayout(placement, width, height, order);
    layer->setMovable(movable);
    layer->setOffsets(x, y);
    layer->addRef();
    m_layers.append(layer);
    if (layer->layerType() == KindLineChart)
        m_lineChart = layer;
}

gLineChart *gGraph::getLineChart()
{
    if (!m_lineChart) {
        for (Layer *layer : std::as_const(m_layers)) {
            if (dynamic_cast<gLineChart *>(layer))
                m_lineChart = layer;
        }
    }
    return dynamic_cast<gLineChart *>(m_lineChart);
}

gLineChart *gGraph::firstLineChart() const
{
    for (Layer *layer : m_layers) {
        if (layer->layerType() == KindLineChart)
            return dynamic_cast<gLineChart *>(layer);
    }
    return nullptr;
}

void gGraph::setDay(Day *day)
{
    if (m_snapshot)
        return;
    m_day = day;
    for (Layer *layer : std::as_const(m_layers))
        layer->SetDay(day);
    m_fullMaxY = 0;
    m_fullMinY = 0;
}

void gGraph::dataChanged()
{
    for (Layer *layer : std::as_const(m_layers))
        layer->dataChanged();
}

bool gGraph::isEmpty()
{
    for (Layer *layer : std::as_const(m_layers)) {
        if (!layer->isEmpty())
            return false;
    }
    return true;
}

bool gGraph::isSelected()
{
    for (Layer *layer : std::as_const(m_layers)) {
        if (layer->isSelected())
            return true;
    }
    return false;
}

void gGraph::deselect()
{
    for (Layer *layer : std::as_const(m_layers))
        layer->deselect();
}

int gGraph::minimumHeight()
{
    const int margins = m_top + m_bottom;
    int inner = m_minGraphHeight - margins;
    for (Layer *layer : std::as_const(m_layers)) {
        if (layer->position() == PlaceCentre)
            inner = std::max(inner, std::max(m_minPlotHeight, layer->minimumHeight()));
    }
    return margins + inner;
}

void gGraph::resize(int width, int height)
{
    Q_UNUSED(width)
    Q_UNUSED(height)
    m_xAxisDirty = true;
}

void gGraph::setMargins(qint16 left, qint16 right, qint16 top, qint16 bottom)
{
    m_marginLeft = left;
    m_marginRight = right;
    m_marginTop = top;
    m_marginBottom = bottom;
}

void gGraph::setPaintMargins(qint16 left, qint16 right, qint16 top, qint16 bottom)
{
    m_left = left;
    m_right = right;
    m_top = top;
    m_bottom = bottom;
}

// --- bounds ----------------------------------------------------------------------

void gGraph::ResetBounds()
{
    if (m_snapshot)
        return;
    m_xAxisDirty = true;
    m_minX = MinX();
    m_maxX = MaxX();
    m_minY = MinY();
    m_maxY = MaxY();
}

void gGraph::SetXBounds(qint64 minx, qint64 maxx)
{
    m_xAxisDirty = true;
    m_minX = minx;
    m_maxX = maxx;
}

qint64 gGraph::MinX()
{
    const qint64 result = layersXBound(m_layers, true, true);
    if (result != 0)
        m_fullMinX = result;
    return result;
}

qint64 gGraph::MaxX()
{
    const qint64 result = layersXBound(m_layers, false, true);
    if (result != 0)
        m_fullMaxX = result;
    return result;
}

// Axes, spacers and other generic layers report no data range of their own.
float gGraph::MinY()
{
    if (m_forceMinY) {
        m_fullMinY = m_forcedMinY;
        return m_fullMinY;
    }
    bool found = false;
    float result = 0;
    for (Layer *layer : std::as_const(m_layers)) {
        if (layer->isEmpty() || layer->layerType() == KindGeneric)
            continue;
        const float value = layer->MinY();
        if (!found || value < result)
            result = value;
        found = true;
    }
    m_fullMinY = result;
    return result;
}

float gGraph::MaxY()
{
    if (m_forceMaxY) {
        m_fullMaxY = m_forcedMaxY;
        return m_fullMaxY;
    }
    bool found = false;
    float result = 0;
    for (Layer *layer : std::as_const(m_layers)) {
        if (layer->isEmpty() || layer->layerType() == KindGeneric)
            continue;
        const float value = layer->MaxY();
        if (!found || value > result)
            result = value;
        found = true;
    }
    m_fullMaxY = result;
    return result;
}

float gGraph::physMinY()
{
    bool found = false;
    float result = 0;
    for (Layer *layer : std::as_const(m_layers)) {
        if (layer->isEmpty())
            continue;
        const float low = layer->physMinY();
        if (low == 0 && layer->physMaxY() == 0)
            continue;
        if (!found || low < result)
            result = low;
        found = true;
    }
    m_physMinY = result;
    return result;
}

float gGraph::physMaxY()
{
    bool found = false;
    float result = 0;
    for (Layer *layer : std::as_const(m_layers)) {
        if (layer->isEmpty())
            continue;
        const float high = layer->physMaxY();
        if (high == 0 && layer->physMinY() == 0)
            continue;
        if (!found || high > result)
            result = high;
        found = true;
    }
    m_physMaxY = result;
    return result;
}

void gGraph::SetMinX(qint64 value)
{
    m_minX = value;
    m_fullMinX = value;
}

void gGraph::SetMaxX(qint64 value)
{
    m_maxX = value;
    m_fullMaxX = value;
}

void gGraph::SetMinY(float value)
{
    m_minY = value;
    m_fullMinY = value;
}

void gGraph::SetMaxY(float value)
{
    m_maxY = value;
    m_fullMaxY = value;
}

void gGraph::setForceMinY(float value)
{
    m_forcedMinY = value;
    m_forceMinY = true;
}

void gGraph::setForceMaxY(float value)
{
    m_forcedMaxY = value;
    m_forceMaxY = true;
}

// --- y scaling and zoom ------------------------------------------------------------

void gGraph::roundY(float &miny, float &maxy)
{
    if (m_dynamicScaling && m_lineChart) {
        const double low = m_lineChart->actualMinY();
        const double high = m_lineChart->actualMaxY();
        const double span = high - low;
        maxy = float(high + 0.08 * span);
        miny = float(low - 0.04 * span);
        if (maxy > miny)
            return;
    }
    if (m_yScalingMode == 1) {
        miny = physMinY();
        maxy = physMaxY();
        if (maxy > miny)
            return;
    } else if (m_yScalingMode == 2) {
        miny = m_overrideMinY;
        maxy = m_overrideMaxY;
        if (maxy > miny)
            return;
    }
    miny = MinY();
    maxy = MaxY();

    if (maxy == miny) {
        // A flat range gets an even-numbered span around its value.
        const float autoMin = miny;
        const int i = int(std::ceil(maxy * 0.5));
        maxy = (maxy == float(2 * i)) ? float(2 * i + 2) : float(2 * i);
        const int j = int(std::floor(miny * 0.5));
        float candidate = (miny == float(2 * j)) ? float(2 * j - 2) : float(2 * j);
        if (autoMin >= 0 && candidate < 0)
            candidate = 0;
        miny = candidate;
        if (miny < 0) {
            const float m = std::max(std::fabs(maxy), -miny);
            miny = -m;
            maxy = m;
        }
        return;
    }

    const double step = maxy >= 400 ? 50 : (maxy >= 30 ? 5 : 1);
    maxy = float(int(std::ceil(maxy / step)) * step);
    miny = float(int(std::floor(miny / step)) * step);
    if (miny < 0 && maxy > 0) {
        const float m = std::max(std::fabs(miny), std::fabs(maxy));
        miny = -m;
        maxy = m;
    }
}

void gGraph::setYScalingMode(int mode)
{
    m_yScalingMode = mode;
    m_dynamicScaling = false;
    timedRedraw(0);
}

bool gGraph::yScalingAvailable()
{
    return m_lineChart && appSettings && appSettings->allowYAxisScaling();
}

void gGraph::cycleYScaling()
{
    if (yScalingAvailable()) {
        m_dynamicScaling = !m_dynamicScaling;
    } else {
        m_dynamicScaling = false;
        if (m_yScalingMode == 0)
            m_yScalingMode = 1;
        else if (m_yScalingMode == 1)
            m_yScalingMode = 0;
    }
    timedRedraw(0);
}

QString gGraph::yAxisToolTip()
{
    QString hint;
    if (!yScalingAvailable()) {
        if (m_yScalingMode == 0)
            hint = tr("Double click Y-axis: Select DEFAULT Scaling");
        else if (m_yScalingMode == 1)
            hint = tr("Double click Y-axis: Select AUTO-FIT Scaling");
        else
            return m_units;
    } else if (!m_dynamicScaling) {
        hint = tr("Double click Y-axis: For Dynamic Scaling");
    } else if (m_yScalingMode == 0) {
        hint = tr("Double click Y-axis: Return to AUTO-FIT Scaling");
    } else if (m_yScalingMode == 1) {
        hint = tr("Double click Y-axis: Return to DEFAULT Scaling");
    } else {
        hint = tr("Double click Y-axis: Return to OVERRIDE Scaling");
    }
    return QStringLiteral("%1%2%3").arg(m_units, QStringLiteral("\n"), hint);
}

void gGraph::ZoomX(double factor, int originX)
{
    const int width = m_rect.width() - m_left - m_right;
    // A graph not painted yet has no plot width: zoom about the middle.
    double fraction = 0.5;
    if (width > 0) {
        int p = originX == 0 ? width / 2 : originX - m_left;
        p = std::clamp(p, 0, width);
        fraction = double(p) / width;
    }
    const double current = double(m_maxX - m_minX);
    const double full = double(m_fullMaxX - m_fullMinX);
    double range = std::min(full, factor * current);
    range = std::max(full / 500.0, range);

    double start = m_minX + fraction * current - fraction * range;
    if (start < m_fullMinX)
        start = m_fullMinX;
    double end = start + range;
    if (end > m_fullMaxX) {
        end = m_fullMaxX;
        start = m_fullMaxX - range;
    }
    if (m_graphView)
        m_graphView->SetXBounds(qint64(start), qint64(end), m_group, true);
}

// --- view services -------------------------------------------------------------------

void gGraph::timedRedraw(int ms)
{
    if (m_graphView)
        m_graphView->timedRedraw(ms);
}

float gGraph::printScaleX() const
{
    return m_graphView ? m_graphView->printScaleX() : 1.0F;
}

float gGraph::printScaleY() const
{
    return m_graphView ? m_graphView->printScaleY() : 1.0F;
}

double gGraph::currentTime() const
{
    return m_graphView ? m_graphView->currentTime() : 0.0;
}

void gGraph::startTimeout(int ms)
{
    m_timer->stop();
    m_timer->setSingleShot(true);
    m_timer->start(ms);
}

void gGraph::Timeout()
{
    deselect();
    timedRedraw(0);
}

void gGraph::ToolTip(const QString &text, int x, int y, int placement, int timeout)
{
    if (timeout < 1)
        timeout = appSettings ? appSettings->tooltipTimeout() : 2500;
    if (m_graphView && m_graphView->toolTip())
        m_graphView->toolTip()->display(text, x, y, placement, timeout, false);
}

void gGraph::renderText(const QString &text, short x, short y, float angle, QColor color, QFont *font,
                        bool antialias)
{
    if (m_graphView)
        m_graphView->queueText(text, x, y, angle, color, font, antialias);
}

void gGraph::renderTextRect(const QString &text, const QRectF &rect, int flags, float angle, QColor color,
                            QFont *font, bool antialias)
{
    if (m_graphView)
        m_graphView->queueTextRect(text, rect, flags, angle, color, font, antialias);
}

// --- painting --------------------------------------------------------------------------

namespace {

// Smaller, down to 7 points, until the text fits room pixels; a font set in pixels (as for
// printing) shrinks by pixels, down to 9.
void fitTitleFont(QFont &font, const QString &text, int room)
{
    const bool points = font.pointSize() > 0;
    while (QFontMetrics(font).horizontalAdvance(text) > room) {
        if (points && font.pointSize() >= 8)
            font.setPointSize(font.pointSize() - 1);
        else if (!points && font.pixelSize() >= 10)
            font.setPixelSize(font.pixelSize() - 1);
        else
            break;
    }
}

// The area of the painter's device, in the coordinates graphs paint in: a picture's pixels count
// by its pixel ratio, a widget's are already those.
QRect paintedArea(const QPainter &painter)
{
    const QPaintDevice *device = painter.device();
    if (!device)
        return painter.window();
    const int type = device->devType();
    if (type == QInternal::Pixmap || type == QInternal::Image) {
        const qreal ratio = device->devicePixelRatioF();
        return QRect(0, 0, qRound(device->width() / ratio), qRound(device->height() / ratio));
    }
    return QRect(0, 0, device->width(), device->height());
}

} // namespace

std::optional<int> titleMiddle(int preferred, int length, int graphTop, int graphBottom, int shownTop,
                               int shownBottom)
{
    const int highest = std::max(shownTop, graphTop) + length / 2;
    const int lowest = std::min(shownBottom, graphBottom) - length / 2;
    if (graphBottom - graphTop < length)
        return preferred;
    if (highest > lowest)
        return std::nullopt;
    return std::clamp(preferred, highest, lowest);
}

void gGraph::paint(QPainter &painter, const QRegion &region)
{
    const QRect bounds = region.boundingRect();
    const int left = bounds.left();
    const int top = bounds.top();
    const int right = bounds.right();
    const int bottom = bounds.bottom();
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    const float sx = printScaleX();
    const float sy = printScaleY();
    const QFont &font = graphFont ? *graphFont : painter.font();

    m_rect = bounds;
    if (m_marginTop > 0)
        m_marginTop = qint16(QFontMetrics(font).boundingRect(QStringLiteral("Wg@")).height() + 2 * sy);
    m_left = qint16(m_marginLeft * sx);
    m_right = qint16(m_marginRight * sx);
    m_top = m_marginTop;
    m_bottom = qint16(m_marginBottom * sy);

    if (m_showTitle) {
        m_titleFont = ::titleFont ? *::titleFont : painter.font();
        fitTitleFont(m_titleFont, m_title, height - 8);
        const QFontMetrics metrics(m_titleFont);
        const int h = metrics.height();
        const int length = metrics.horizontalAdvance(m_title);
        // Read along the graph's height: kept inside the part of the graph the painter's device
        // shows, so a graph half scrolled out of the view still shows its title whole, or not at
        // all when too little of it is in view (a cut title read as another word).
        const QRect shown = paintedArea(painter);
        const std::optional<int> middle = titleMiddle(top + height / 2 - h / 2 + kRotatedTextShift, length, top,
                                                      bottom, shown.top(), shown.bottom());
        painter.setFont(m_titleFont);
        if (middle) {
            renderText(m_title, short(m_marginLeft + h + 8 * sx), short(*middle - kRotatedTextShift), 90, Qt::black,
                       &m_titleFont, true);
        }
        m_left = qint16(30 * sx + m_left);
    } else {
        m_left = 0;
    }

    if (m_snapshot) {
        QLinearGradient gradient(QPointF(100, 100), QPointF(width / 2, 100));
        gradient.setColorAt(0, QColor(255, 150, 150, 40));
        gradient.setColorAt(1, QColor(255, 255, 255, 20));
        painter.fillRect(m_rect, QBrush(gradient));
        painter.setFont(font);
        painter.setPen(QColor(0, 0, 0, 255));
        const QString text = tr("Snapshot %1").arg(m_name.section(QLatin1Char(';'), -1));
        const QRect reference(left, int(top + 6 * sy), width, 0);
        const QRect box = painter.boundingRect(reference, Qt::AlignCenter, text);
        painter.drawText(box, Qt::AlignCenter, text);
        m_marginTop = qint16(m_marginTop + box.height());
        m_top = qint16(m_top + box.height());
    }

    // First pass: the top and bottom layers only reserve their room, so the side layers know their height.
    for (Layer *layer : std::as_const(m_layers)) {
        if (!layer->visible())
            continue;
        const int h = layer->minimumHeight();
        if (layer->position() == PlaceTop)
            m_top = qint16(m_top + h);
        else if (layer->position() == PlaceBottom)
            m_bottom = qint16(h * sy + m_bottom);
    }
    for (Layer *layer : std::as_const(m_layers)) {
        if (!layer->visible())
            continue;
        const int w = int(layer->minimumWidth() * sx);
        if (layer->position() == PlaceLeft) {
            layer->setRect(QRect(QPoint(left + m_left, top + m_top), QPoint(left + m_left + w - 1, bottom - m_bottom)));
            m_left = qint16(m_left + w);
        } else if (layer->position() == PlaceRight) {
            m_right = qint16(m_right + w);
            const int x = right + 1 - m_right;
            layer->setRect(QRect(QPoint(x, top + m_top), QPoint(x + w - 1, bottom - m_bottom)));
        }
    }

    m_top = m_marginTop;
    m_bottom = qint16(m_marginBottom * sy);
    for (Layer *layer : std::as_const(m_layers)) {
        if (!layer->visible())
            continue;
        const int h = layer->minimumHeight();
        QRect rect;
        if (layer->position() == PlaceTop) {
            rect = QRect(QPoint(left + m_left, top + m_top), QPoint(right - m_right, top + m_top + h - 1));
            m_top = qint16(m_top + h);
        } else if (layer->position() == PlaceBottom) {
            m_bottom = qint16(h * sy + m_bottom);
            const int y = bottom + 1 - m_bottom;
            rect = QRect(QPoint(left + m_left, y), QPoint(right - m_right, y + h - 1));
        } else {
            continue;
        }
        layer->setRect(rect);
        layer->paint(painter, *this, QRegion(rect));
    }

    const QRect plot(QPoint(left + m_left, top + m_top), QPoint(right - m_right, bottom - m_bottom));
    if (m_pinned)
        painter.fillRect(plot, Qt::white);
    for (Layer *layer : std::as_const(m_layers)) {
        if (layer->visible() && layer->position() == PlaceCentre) {
            layer->setRect(plot);
            layer->paint(painter, *this, QRegion(plot));
        }
    }
    for (Layer *layer : std::as_const(m_layers)) {
        if (layer->visible() && (layer->position() == PlaceLeft || layer->position() == PlaceRight))
            layer->paint(painter, *this, QRegion(layer->rect()));
    }

    if (m_selecting && m_selection.width() > 0) {
        const QRect band(QPoint(left + m_selection.left(), top + m_top),
                         QPoint(left + m_selection.left() + m_selection.width() - 1, bottom - m_bottom));
        painter.fillRect(band, QColor(128, 128, 255, 128));
    }

    if (m_pinned && !m_printing && m_graphView) {
        const QPixmap &pin = m_graphView->pinImage();
        if (!pin.isNull())
            painter.drawPixmap(-5, top - 10, pin);
    }
}

QPixmap gGraph::renderPixmap(int width, int height, bool printing)
{
    QFont *const oldGraphFont = graphFont;
    QFont *const oldTitleFont = ::titleFont;
    QFont *const oldBigFont = bigFont;
    QFont graphCopy = oldGraphFont ? *oldGraphFont : QFont();
    QFont titleCopy = oldTitleFont ? *oldTitleFont : QFont();
    QFont bigCopy = oldBigFont ? *oldBigFont : QFont();

    m_printing = printing;
    if (printing) {
        graphCopy.setPixelSize(28);
        titleCopy.setPixelSize(32);
        bigCopy.setPixelSize(70);
        if (m_graphView)
            m_graphView->setPrintScale(2.5F, 2.2F);
    } else if (m_graphView) {
        m_graphView->setPrintScale(1.0F, 1.0F);
    }
    graphFont = &graphCopy;
    ::titleFont = &titleCopy;
    bigFont = &bigCopy;

    QPixmap pixmap(width, height);
    if (appSettings)
        appSettings->setUsePixmapCaching(false);
    {
        QPainter painter(&pixmap);
        painter.fillRect(0, 0, width, height, Qt::white);
        paint(painter, QRegion(0, 0, width, height));
        if (m_graphView)
            m_graphView->drawTextQueue(painter);
        painter.end();
    }
    if (appSettings)
        appSettings->setUsePixmapCaching(false);
    if (m_graphView)
        m_graphView->setPrintScale(1.0F, 1.0F);
    graphFont = oldGraphFont;
    ::titleFont = oldTitleFont;
    bigFont = oldBigFont;
    m_printing = false;
    return pixmap;
}

// --- input ---------------------------------------------------------------------------

namespace {

QPoint truncatedPos(const QPointF &pos)
{
    return QPoint(int(pos.x()), int(pos.y()));
}

} // namespace

bool gGraph::isAltSelect() const
{
    return m_selecting || (m_graphView && m_graphView->altSelect());
}

void gGraph::inputRange(qint64 &lo, qint64 &hi) const
{
    lo = m_zoomLocked ? m_fullMinX : m_minX;
    hi = m_zoomLocked ? m_fullMaxX : m_maxX;
}

template <typename Event>
bool gGraph::offerToLayers(bool (Layer::*handler)(Event *, gGraph *), Event *event, const QPoint &p,
                           bool stopWhenTaken)
{
    bool taken = false;
    for (Layer *layer : std::as_const(m_layers)) {
        if (!layer->rect().contains(p))
            continue;
        if ((layer->*handler)(event, this)) {
            taken = true;
            if (stopWhenTaken)
                break;
        }
    }
    return taken;
}

void gGraph::mouseMoveEvent(QMouseEvent *event)
{
    if (m_rect.width() == 0)
        return;
    const QPoint p = truncatedPos(event->position());
    timedRedraw(0);
    if (offerToLayers(&Layer::mouseMoveEvent, event, p, true))
        return;
    // No plot area left between the margins: no time lies under the pointer.
    const int w = plotWidth();
    if (w <= 0 || !m_graphView)
        return;
    qint64 lo;
    qint64 hi;
    inputRange(lo, hi);
    const double k = double(hi - lo) / w;
    const int rx = p.x() - m_rect.left();
    m_graphView->setCurrentTime(lo + (std::clamp(rx, int(m_left), m_left + w) - m_left) * k);

    if (m_graphView->selectedGraph() != this)
        return;
    if (event->buttons() & Qt::LeftButton)
        dragSelection(p, w, k);
    else if (event->buttons() & Qt::RightButton)
        pan(event, w, k);
}

void gGraph::dragSelection(const QPoint &p, int w, double k)
{
    const int rx = p.x() - m_rect.left();
    const int c = m_graphView->pressedPoint().x() - m_rect.left();
    const int a = std::max(std::min(rx, c), int(m_left));
    const int b = std::min(std::max(rx, c), m_left + w);
    m_selecting = true;
    m_selection = QRect(a - 1, 0, b - a, m_rect.height());

    const qint64 d = qint64((b - a) * k);
    const float days = float(d) / 86400000.0F;
    QString text;
    if (days > 1) {
        text = tr("%1 days").arg(std::floor(days), 0, 'g');
    } else {
        text = QString::asprintf("%02i:%02i:%02i:%03i", int(d / 3600000), int((d / 60000) % 60),
                                 int((d / 1000) % 60), int(d % 1000));
    }
    if (m_graphView->toolTip()) {
        const bool leftOfPress = p.x() < m_graphView->pressedPoint().x();
        const int timeout = appSettings ? appSettings->tooltipTimeout() : 2500;
        m_graphView->toolTip()->display(text, leftOfPress ? p.x() - 20 : p.x() + 20, p.y() + 20,
                                        leftOfPress ? 2 : 1, timeout, false);
    }
}

void gGraph::pan(QMouseEvent *event, int w, double k)
{
    Q_UNUSED(w)
    const int c = m_graphView->pressedPoint().x() - m_rect.left();
    m_graphView->setPressedPoint(event->position().toPoint());
    const int px = int(event->position().x()) - m_rect.left() - m_left;

    qint64 span = m_maxX - m_minX;
    if (m_zoomLocked) {
        if (span == m_fullMaxX - m_fullMinX)
            span = 1800000;
        m_minX = qint64(m_fullMinX + qint64(px * k) - 0.5 * span);
        m_maxX = m_minX + span;
    } else {
        const qint64 shift = qint64((c - m_left) * k) - qint64(px * k);
        m_minX += shift;
        m_maxX += shift;
    }
    if (m_minX < m_fullMinX) {
        m_minX = m_fullMinX;
        m_maxX = m_fullMinX + span;
    }
    if (m_maxX > m_fullMaxX) {
        m_maxX = m_fullMaxX;
        m_minX = m_fullMaxX - span;
    }
    m_graphView->SetXBounds(m_minX, m_maxX, m_group, false);
}

void gGraph::mousePressEvent(QMouseEvent *event)
{
    offerToLayers(&Layer::mousePressEvent, event, truncatedPos(event->position()), true);
}

void gGraph::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint p = truncatedPos(event->position());
    if (offerToLayers(&Layer::mouseReleaseEvent, event, p, true))
        return;
    const int w = plotWidth();
    if (!m_graphView || w <= 0) {
        m_selecting = false;
        m_selection.setWidth(0);
        return;
    }
    qint64 lo;
    qint64 hi;
    inputRange(lo, hi);
    const double k = double(hi - lo) / w;
    const int px = p.x() - m_rect.left() - m_left;
    const bool shift = event->modifiers() & Qt::ShiftModifier;

    if (m_selecting) {
        m_selecting = false;
        m_selection.setWidth(0);
        if (shift)
            return;
        if (m_graphView->travel() >= 7) {
            const int s = std::clamp(px, 0, w);
            const int q = std::clamp(m_graphView->pressedPoint().x() - m_rect.left() - m_left, 0, w);
            const qint64 t1 = qint64(s * k + lo);
            const qint64 t2 = qint64(q * k + lo);
            const qint64 a = std::min(t1, t2);
            qint64 b = std::min(std::max(t1, t2), m_fullMaxX);
            const bool beforeStart = a <= m_fullMinX && b <= m_fullMinX;
            if (m_zoomLocked && beforeStart) {
                qDebug() << "Foo2??";
                return;
            }
            if (!m_zoomLocked && (a == b || beforeStart))
                return;
            // The narrowest zoom is half a second.
            if (b - a < 500)
                b = a + 500;
            m_graphView->SetXBounds(a, b, m_group, true);
            return;
        }
        m_graphView->redraw();
    }
    if (m_graphView->travel() > 5)
        return;
    const int y = p.y() - m_rect.top();
    if (px <= 0 || px >= w || y <= m_top || y >= m_rect.height() - m_bottom)
        return;
    click(event, p, w, k, lo);
}

void gGraph::click(QMouseEvent *event, const QPoint &p, int w, double k, qint64 lo)
{
    Q_UNUSED(w)
    const int px = p.x() - m_rect.left() - m_left;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->modifiers() & Qt::ShiftModifier) {
        // The event window: n minutes before the clicked time and a tenth of that after it.
        if (!p_profile || !p_profile->general)
            return;
        const qint64 t = qint64(lo + px * k);
        const qint64 n = qint64(p_profile->general->eventWindowSize());
        m_graphView->SetXBounds(t - n * 60000, t + n * 6000, 0, true);
        return;
    }

    double factor = 1;
    if (event->button() == Qt::RightButton)
        factor = ctrl ? 1.995 : 1.33;
    else if (event->button() == Qt::LeftButton)
        factor = ctrl ? 0.5 : 0.75;

    if (m_zoomLocked) {
        const qint64 current = m_maxX - m_minX;
        const qint64 full = m_fullMaxX - m_fullMinX;
        double span = double(current);
        if (current == full || px == m_lastClickX)
            span = std::min(double(full), std::max(full / 500.0, factor * current));
        m_minX = qint64(m_fullMinX + px * k - 0.5 * span);
        m_maxX = qint64(m_minX + span);
        if (m_minX < m_fullMinX) {
            m_minX = m_fullMinX;
            m_maxX = qint64(span + m_fullMinX);
        } else if (m_maxX > m_fullMaxX) {
            m_maxX = m_fullMaxX;
            m_minX = qint64(m_fullMaxX - span);
        }
        m_graphView->SetXBounds(m_minX, m_maxX, m_group, true);
        m_lastClickX = qint16(px);
        return;
    }
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        ZoomX(factor, p.x() - m_rect.left());
}

void gGraph::mouseDoubleClickEvent(QMouseEvent *event)
{
    offerToLayers(&Layer::mouseDoubleClickEvent, event, event->position().toPoint(), false);
}

void gGraph::wheelEvent(QWheelEvent *event)
{
    const int d = event->angleDelta().y();
    if (d == 0)
        return;
    double factor = 0;
    if (std::abs(d) >= 120) {
        m_wheelDelta = 0;
        factor = d > 0 ? 0.75 : 1.5;
    } else {
        // Touchpads send part steps: collect them until they make a whole one.
        if (event->phase() == Qt::ScrollBegin || (m_wheelDelta > 0 && d < 0) || (m_wheelDelta < 0 && d > 0))
            m_wheelDelta = 0;
        m_wheelDelta += d;
        if (m_wheelDelta >= 120) {
            m_wheelDelta -= 120;
            factor = 0.75;
        } else if (m_wheelDelta <= -120) {
            m_wheelDelta += 120;
            factor = 1.5;
        }
    }
    if (factor != 0)
        ZoomX(factor, int(event->position().x() - 30));
    offerToLayers(&Layer::wheelEvent, event, truncatedPos(event->position()), false);
}

void gGraph::keyPressEvent(QKeyEvent *event)
{
    for (Layer *layer : std::as_const(m_layers))
        layer->keyPressEvent(event, this);
}

void gGraph::keyReleaseEvent(QKeyEvent *event)
{
    Q_UNUSED(event)
}
