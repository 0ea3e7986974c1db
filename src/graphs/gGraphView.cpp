#include "graphs/gGraphView.h"

#include "graphs/gGraph.h"
#include "graphs/gParentToolTip.h"
#include "graphs/gToolTip.h"
#include "graphs/graphGlobals.h"
#include "graphs/graphHooks.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QFontMetrics>
#include <QGestureEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QLocale>
#include <QMap>
#include <QMenu>
#include <QPainter>
#include <QPinchGesture>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

gGraphView::gGraphView(QWidget *parent, gGraphView *shared, QWidget *owner)
    : QOpenGLWidget(parent)
    , m_shared(shared)
    , m_owner(owner)
{
    grabGesture(Qt::PinchGesture);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(true);

    m_emptyText = txtNoDataAvailable;
    initGraphGlobals();

    m_tooltip = new gToolTip(this);
    m_parentToolTip = new gParentToolTip(this);
    setFocusPolicy(Qt::StrongFocus);

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &gGraphView::refreshTimeout);
    setAutoFillBackground(false);

    createContextMenu();
    m_horizClock.start();
    m_vertClock.start();
}

gGraphView::~gGraphView()
{
    doneCurrent();
    qDeleteAll(m_graphs);
    m_graphs.clear();
    m_graphsByName.clear();
    delete m_tooltip;
    m_tooltip = nullptr;
    delete m_parentToolTip;
    m_parentToolTip = nullptr;
}

void gGraphView::createContextMenu()
{
    m_contextMenu = new QMenu(this);

    m_pinAction = m_contextMenu->addAction(QString());
    connect(m_pinAction, &QAction::triggered, this, &gGraphView::togglePin);
    m_pinImage = QPixmap(QStringLiteral(":/icons/pushpin.png"));
    m_popoutAction = m_contextMenu->addAction(tr("Pop out Graph"));
    connect(m_popoutAction, &QAction::triggered, this, &gGraphView::popoutGraph);
    m_snapshotAction = m_contextMenu->addAction(QString());
    connect(m_snapshotAction, &QAction::triggered, this, &gGraphView::onSnapshotGraphToggle);
    m_contextMenu->addSeparator();

    m_zoomAction = m_contextMenu->addAction(tr("100% zoom level"));
    connect(m_zoomAction, &QAction::triggered, this, &gGraphView::resetZoom);
    m_zoomAction->setToolTip(m_owner ? tr("Restore X-axis zoom to 100% to view entire selected period.")
                                     : tr("Restore X-axis zoom to 100% to view entire day's data."));
    QAction *heights = m_contextMenu->addAction(tr("Reset Graph Heights"));
    connect(heights, &QAction::triggered, this, &gGraphView::resetLayout);
    heights->setToolTip(tr("Resets all graphs to a uniform height."));
    m_contextMenu->addSeparator();

    m_limitsMenu = m_contextMenu->addMenu(tr("Y-Axis"));
    m_plotsMenu = m_contextMenu->addMenu(tr("Plots"));
    m_cpapOverlaysMenu = m_contextMenu->addMenu(tr("CPAP Overlays"));
    m_oximeterOverlaysMenu = m_contextMenu->addMenu(tr("Oximeter Overlays"));
    m_linesMenu = m_contextMenu->addMenu(tr("Dotted Lines"));
    connect(m_plotsMenu, &QMenu::triggered, this, &gGraphView::onPlotsClicked);
    connect(m_cpapOverlaysMenu, &QMenu::triggered, this, &gGraphView::onOverlaysClicked);
    connect(m_oximeterOverlaysMenu, &QMenu::triggered, this, &gGraphView::onOverlaysClicked);
    connect(m_linesMenu, &QMenu::triggered, this, &gGraphView::onLinesClicked);

    m_contextMenu->setStyleSheet(QStringLiteral("QMenu { background-color: #f0f0f0; border: 1px solid black; }"
                                                "QMenu::item { background-color: #f0f0f0; }"
                                                "QMenu::item:selected { background-color: #ABCDEF; }"));
}

// --- registration ---------------------------------------------------------------

void gGraphView::addGraph(gGraph *graph, qint16 group)
{
    if (!graph) {
        qDebug() << "Attempted to add an empty graph!";
        return;
    }
    if (m_graphs.contains(graph))
        return;
    graph->setGroup(group);
    m_graphs.append(graph);
    if (m_graphsByName.contains(graph->name())) {
        qDebug() << "Can't have two graphs with the same code string in the same GraphView!!";
        return;
    }
    m_graphsByName.insert(graph->name(), graph);
}

gGraph *gGraphView::findGraphTitle(const QString &title) const
{
    for (gGraph *graph : m_graphs) {
        if (graph && graph->title() == title)
            return graph;
    }
    return nullptr;
}

void gGraphView::setDay(Day *day)
{
    m_day = day;
    m_currentTime = 0;
    for (gGraph *graph : std::as_const(m_graphs)) {
        if (graph)
            graph->setDay(day);
    }
    ResetBounds();
}

void gGraphView::dataChanged()
{
    for (gGraph *graph : std::as_const(m_graphs)) {
        if (graph)
            graph->dataChanged();
    }
}

void gGraphView::setPrintScale(float x, float y)
{
    m_printScaleX = x;
    m_printScaleY = y;
}

// --- x range ----------------------------------------------------------------------

void gGraphView::SetXBounds(qint64 start, qint64 end, qint16 group, bool redraw)
{
    const bool changed = start != m_minX || end != m_maxX;
    if (end <= start) {
        qDebug() << "Request Failed to setXbounds maxx<=minx" << end << start;
        return;
    }
    for (gGraph *graph : std::as_const(m_graphs)) {
        if (graph && graph->group() == group)
            graph->SetXBounds(start, end);
    }
    m_minX = start;
    m_maxX = end;
    if (redraw)
        timedRedraw(0);
    if (changed)
        emit XBoundsChanged(start, end);
}

void gGraphView::GetXBounds(qint64 &start, qint64 &end) const
{
    start = m_minX;
    end = m_maxX;
}

void gGraphView::ResetBounds()
{
    if (m_graphs.isEmpty())
        return;
    gGraph *source = nullptr;
    for (gGraph *graph : std::as_const(m_graphs)) {
        if (!graph)
            continue;
        graph->ResetBounds();
        if (graph->minX() != 0)
            source = graph;
    }
    if (!source)
        source = m_graphs.first();
    if (source) {
        m_minX = source->minX();
        m_maxX = source->maxX();
    }
    updateScale();
}

void gGraphView::resetZoom()
{
    const GraphHooks &hooks = graphHooks();
    if (m_owner && hooks.overviewZoom && hooks.overviewZoom(m_owner))
        return;
    ResetBounds();
}

// --- layout and scrolling -----------------------------------------------------------

bool gGraphView::takesPart(gGraph *graph) const
{
    return graph && graph->visible() && !graph->isEmpty();
}

float gGraphView::totalHeight() const
{
    float total = 0;
    for (gGraph *graph : m_graphs) {
        if (takesPart(graph))
            total += graph->height() + kGraphSpacing;
    }
    return std::ceil(total);
}

float gGraphView::scaledTotalHeight() const
{
    float total = 0;
    for (gGraph *graph : m_graphs) {
        if (takesPart(graph))
            total += graph->height() * m_scaleY + kGraphSpacing;
    }
    return std::ceil(total);
}

void gGraphView::updateScale()
{
    if (!isVisible()) {
        m_scaleY = 0;
        return;
    }
    const float total = totalHeight();
    const int h = height();
    // Without a graph height to stretch (no graph takes part) the scale stays 1.
    if (h > total && total - kGraphSpacing > 0)
        m_scaleY = h / (total - kGraphSpacing);
    else
        m_scaleY = 1.0F;
    updateScrollBar();
}

void gGraphView::updateScrollBar()
{
    if (!m_scrollBar || m_graphs.isEmpty())
        return;
    const float total = scaledTotalHeight();
    const int h = height();
    int count = 0;
    for (gGraph *graph : std::as_const(m_graphs)) {
        if (takesPart(graph))
            ++count;
    }
    if (h > total || count == 0) {
        m_scrollBar->setMaximum(0);
        return;
    }
    const float average = total / count;
    m_scrollBar->setPageStep(int(average));
    m_scrollBar->setSingleStep(int(average * 0.125F));
    m_scrollBar->setMaximum(int(total - h));
    if (m_offsetY > total - h)
        m_offsetY = int(total - h);
}

void gGraphView::setScrollBar(QScrollBar *scrollBar)
{
    m_scrollBar = scrollBar;
    if (!scrollBar)
        return;
    scrollBar->setMinimum(0);
    updateScrollBar();
    connect(scrollBar, &QScrollBar::valueChanged, this, &gGraphView::scrollbarValueChanged);
}

void gGraphView::scrollbarValueChanged(int value)
{
    if (value == m_offsetY)
        return;
    m_offsetY = value;
    update();
}

int gGraphView::layoutPass(float y, bool pinned, QList<gGraph *> &drawList)
{
    int counted = 0;
    for (gGraph *graph : std::as_const(m_graphs)) {
        if (!takesPart(graph) || graph->isPinned() != pinned)
            continue;
        ++counted;
        if (y > height())
            break;
        const float h = graph->height() * m_scaleY;
        if (y + h + kGraphSpacing >= 0) {
            graph->setRect(QRect(0, int(y), width(), int(h)));
            drawList.append(graph);
        }
        y = std::ceil(y + h + kGraphSpacing);
    }
    return counted;
}

bool gGraphView::layoutGraphs(QList<gGraph *> &scrolled, QList<gGraph *> &pinned)
{
    scrolled.clear();
    pinned.clear();
    if (height() < 40)
        return false;
    if (m_scaleY < 1e-7F)
        updateScale();

    float pinnedBand = 0;
    for (gGraph *graph : std::as_const(m_graphs)) {
        if (!graph)
            continue;
        const int minimum = graph->minimumHeight();
        if (graph->height() < minimum)
            graph->setHeight(minimum);
        if (takesPart(graph) && graph->isPinned())
            pinnedBand += graph->height() * m_scaleY + kGraphSpacing;
    }
    int counted = layoutPass(pinnedBand - m_offsetY, false, scrolled);
    counted += layoutPass(0, true, pinned);
    m_pinnedBand = pinnedBand;
    return counted > 0;
}

void gGraphView::togglePin()
{
    if (!m_menuGraph)
        return;
    m_menuGraph->setPinned(!m_menuGraph->isPinned());
    timedRedraw(0);
}

void gGraphView::resetLayout()
{
    const int height = appSettings ? appSettings->graphHeight() : 180;
    for (gGraph *graph : std::as_const(m_graphs)) {
        if (graph)
            graph->setHeight(height);
    }
    updateScale();
    timedRedraw(0);
}

// --- repaints ------------------------------------------------------------------------

void gGraphView::timedRedraw(int ms)
{
    // A closed view has let its timer go.
    if (!m_timer)
        return;
    if (m_timer->isActive() && ms != 0 && m_timer->remainingTime() <= ms)
        return;
    m_timer->stop();
    m_timer->setSingleShot(true);
    m_timer->start(ms);
}

void gGraphView::refreshTimeout()
{
    if (isVisible())
        update();
}

void gGraphView::redraw()
{
    update();
}

void gGraphView::paintGL()
{
    if (!isVisible())
        return;
    if (width() > 0 && height() > 0) {
        QPainter painter(this);
        paintView(painter);
        painter.end();
    }
}

QPixmap gGraphView::renderPixmap()
{
    const qreal ratio = devicePixelRatioF();
    const auto scaled = [ratio](int length) {
        return int(std::clamp<double>(std::round(length * ratio), INT_MIN, INT_MAX));
    };
    QPixmap pixmap(scaled(width()), scaled(height()));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    paintView(painter);
    painter.end();
    return pixmap;
}

bool gGraphView::paintView(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(0, 0, width(), height(), Qt::white);

    const bool drawn = renderGraphs(painter);
    if (!drawn) {
        qDebug() << "gGraphView: No graphs drawn";
        QString message;
        if (m_showEmptyMessage) {
            message = m_emptyText == txtSettingsAndComplianceOnly
                          ? tr("Your machine doesn't record data to graph in Daily View")
                          : tr("There is no data to graph");
        }
        qDebug().noquote() << "gGraphView:" + message;
        painter.setPen(Qt::black);
        if (titleFont)
            painter.setFont(*titleFont);
        QRect box = painter.boundingRect(QRect(0, 0, width(), 0), Qt::AlignHCenter | Qt::AlignBottom, message);
        box.moveTop(height() - 15 - box.height());
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, message);
    }

    // A time left from another day or range is no time of what is shown.
    const bool shownTime = m_currentTime >= double(m_minX) && m_currentTime <= double(m_maxX);
    if (appSettings && appSettings->lineCursorMode())
        emit updateCurrentTime(drawn && shownTime ? m_currentTime : 0.0);
    else
        emit updateRange(drawn ? double(m_minX) : 0.0, double(m_maxX));

    drawTextQueue(painter);
    m_tooltip->paint(painter);
    m_parentToolTip->paint(painter, width(), height());
    return drawn;
}

void gGraphView::drawSeparators(QPainter &painter, const QList<gGraph *> &drawList, const QColor (&colors)[3])
{
    if (m_graphs.size() <= 1 || !m_showSeparators)
        return;
    for (gGraph *graph : drawList) {
        const float b = graph->rect().top() + graph->height() * m_scaleY;
        for (int i = 0; i < 3; ++i) {
            painter.setPen(colors[i]);
            const int y = int(b + i);
            painter.drawLine(0, y, width(), y);
        }
    }
}

bool gGraphView::renderGraphs(QPainter &painter)
{
    const gGraphView *daily = graphHooks().dailyGraphView ? graphHooks().dailyGraphView() : nullptr;
    if (daily == this && appSettings && height() >= 40) {
        const bool show = !appSettings->disableDailyGraphTitles();
        for (gGraph *graph : std::as_const(m_graphs)) {
            if (graph)
                graph->setShowTitle(show);
        }
    }

    QList<gGraph *> scrolled;
    QList<gGraph *> pinned;
    const bool counted = layoutGraphs(scrolled, pinned);
    if (height() < 40)
        return false;

    static const QColor scrolledLines[3] = {QColor(220, 220, 220), QColor(158, 158, 158), QColor(240, 240, 240)};
    static const QColor pinnedLines[3] = {QColor(220, 220, 220), QColor(128, 128, 128), QColor(190, 190, 190)};

    drawSeparators(painter, scrolled, scrolledLines);
    for (gGraph *graph : std::as_const(scrolled))
        graph->paint(painter, QRegion(graph->rect()));

    if (m_graphs.size() > 1) {
        // The scrolled graphs' texts go under the pinned band.
        drawTextQueue(painter);
        const int band = int(m_pinnedBand);
        if (band > 0) {
            QLinearGradient gradient(QPointF(100, 100), QPointF(width() / 2, 100));
            gradient.setColorAt(0, QColor(216, 216, 216));
            gradient.setColorAt(1, Qt::white);
            gradient.setSpread(QGradient::PadSpread);
            painter.fillRect(QRect(0, 0, width(), band), QBrush(gradient));
        }
    }

    drawSeparators(painter, pinned, pinnedLines);
    for (gGraph *graph : std::as_const(pinned))
        graph->paint(painter, QRegion(graph->rect()));

    drawTextQueue(painter);
    return counted;
}

// --- text queue ------------------------------------------------------------------------

void gGraphView::queueText(const QString &text, short x, short y, float angle, QColor color, QFont *font,
                           bool antialias)
{
    m_textQue.append(TextQue{x, y, angle, text, color, font, antialias});
}

void gGraphView::queueTextRect(const QString &text, const QRectF &rect, int flags, float angle, QColor color,
                               QFont *font, bool antialias)
{
    m_textQueRect.append(TextQueRect{rect, flags, text, angle, color, font, antialias});
}

namespace {

void applyTextStyle(QPainter &painter, const QColor &color, const QFont *font)
{
    painter.setPen(color);
    if (font)
        painter.setFont(*font);
    else if (graphFont)
        painter.setFont(*graphFont);
}

// Draws text rotated about the anchor, centred on it along the rotated axis and shifted back by backShift.
void drawRotated(QPainter &painter, const QPointF &anchor, float angle, const QString &text, int backShift)
{
    const QFontMetrics metrics = painter.fontMetrics();
    const double w = metrics.horizontalAdvance(text);
    const double xh = metrics.xHeight();
    painter.translate(anchor);
    painter.rotate(-angle);
    painter.drawText(int(std::floor(-w * 0.5) - backShift), int(std::floor((-2 - xh) * 0.5)), text);
    painter.rotate(angle);
    painter.translate(-anchor);
}

} // namespace

void gGraphView::drawTextQueue(QPainter &painter)
{
    for (const TextQue &item : std::as_const(m_textQue)) {
        applyTextStyle(painter, item.color, item.font);
        if (item.angle == 0)
            painter.drawText(item.x, item.y, item.text);
        else
            drawRotated(painter, QPointF(item.x, item.y), item.angle, item.text, kRotatedTextShift);
    }
    m_textQue.clear();

    for (const TextQueRect &item : std::as_const(m_textQueRect)) {
        applyTextStyle(painter, item.color, item.font);
        if (item.angle == 0)
            painter.drawText(item.rect, item.flags, item.text);
        else
            drawRotated(painter, item.rect.topLeft(), item.angle, item.text, 0);
    }
    m_textQueRect.clear();
}

// --- captions and the channel dump ---------------------------------------------------------

QString gGraphView::dateRangeText() const
{
    const QLocale locale;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(m_minX);
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(m_maxX);
    const QString startFormat = start.date().year() == end.date().year() ? QStringLiteral(" d MMM")
                                                                         : QStringLiteral(" d MMM yyyy");
    return locale.toString(start, startFormat) + QStringLiteral(" - ")
           + locale.toString(end, QStringLiteral("d MMM yyyy"));
}

QString gGraphView::timeRangeText() const
{
    const QLocale locale;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(m_minX);
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(m_maxX);
    if (start.date() == end.date()) {
        const QString timeFormat = m_maxX - m_minX <= 60000 ? QStringLiteral("HH:mm:ss:zzz")
                                                            : QStringLiteral("HH:mm:ss");
        const QString pattern = tr("d MMM yyyy [ %1 - %2 ]").arg(timeFormat, end.toString(timeFormat));
        return locale.toString(start, pattern);
    }
    if (start.date().year() == end.date().year())
        return locale.toString(start, QStringLiteral(" d MMM [ HH:mm:ss")) + QStringLiteral(" - ")
               + locale.toString(end, QStringLiteral("HH:mm:ss ] d MMM yyyy"));
    return locale.toString(start, QStringLiteral(" d MMM yyyy [ HH:mm:ss")) + QStringLiteral(" - ")
           + locale.toString(end, QStringLiteral("HH:mm:ss ] d MMM yyyy"));
}

void gGraphView::dumpInfo()
{
    const auto log = [](const QString &line) {
        if (graphHooks().appendLog)
            graphHooks().appendLog(line);
        else
            qDebug().noquote() << line;
    };
    log(QStringLiteral("==================== CPAP Information Dump ===================="));
    if (!p_profile || !graphHooks().dailyDate)
        return;
    Day *day = p_profile->GetEnabledDay(graphHooks().dailyDate(), MT_CPAP);
    if (!day)
        return;
    const QLocale locale;
    log(QStringLiteral("Available Channels for %1")
            .arg(locale.toString(QDateTime::fromMSecsSinceEpoch(day->first()), QStringLiteral("MMM dd yyyy"))));

    QHash<quint32, QStringList> codesByType;
    for (Session *session : day->sessions()) {
        const auto &lists = session->eventlist();
        for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
            const schema::Channel &chan = schema::channel[it.key()];
            codesByType[quint32(chan.type())].append(chan.code());
        }
    }
    for (auto it = codesByType.begin(); it != codesByType.end(); ++it) {
        QString prefix;
        switch (it.key()) {
        case schema::DATA: prefix = QStringLiteral("DATA: "); break;
        case schema::SETTING: prefix = QStringLiteral("SETTING: "); break;
        case schema::FLAG: prefix = QStringLiteral("FLAG: "); break;
        case schema::MINOR_FLAG: prefix = QStringLiteral("MINOR_FLAG: "); break;
        case schema::SPAN: prefix = QStringLiteral("SPAN: "); break;
        case schema::WAVEFORM: prefix = QStringLiteral("WAVEFORM: "); break;
        case schema::ALWAYS_MINOR: prefix = QStringLiteral("UNKNOWN: "); break;
        default: break;
        }
        QStringList codes = it.value();
        codes.sort(Qt::CaseSensitive);
        log(prefix + codes.join(QStringLiteral(", ")));
    }
}

// --- events ----------------------------------------------------------------------------

void gGraphView::resizeEvent(QResizeEvent *event)
{
    QOpenGLWidget::resizeEvent(event);
    if (isVisible()) {
        updateScale();
        if (m_scaleY > 0.0001F) {
            for (gGraph *graph : std::as_const(m_graphs)) {
                if (graph)
                    graph->resize(event->size().width(), int(graph->height() * m_scaleY));
            }
        }
    } else {
        m_scaleY = 0;
    }
    event->accept();
}

bool gGraphView::event(QEvent *event)
{
    if (event->type() == QEvent::Gesture) {
        auto *gestureEvent = static_cast<QGestureEvent *>(event);
        event->accept();
        if (auto *pinch = static_cast<QPinchGesture *>(gestureEvent->gesture(Qt::PinchGesture)))
            pinchTriggered(pinch);
        return true;
    }
    return QOpenGLWidget::event(event);
}

void gGraphView::pinchTriggered(QPinchGesture *gesture)
{
    gGraph *graph = nullptr;
    for (gGraph *candidate : std::as_const(m_graphs)) {
        if (candidate && !candidate->isEmpty()) {
            graph = candidate;
            break;
        }
    }
    if (!graph)
        return;
    if (gesture->state() == Qt::GestureStarted) {
        m_pinchStartMinX = m_minX;
        m_pinchStartMaxX = m_maxX;
    }
    const int p = int(gesture->centerPoint().x() - 30);
    const int w = graph->rect().width() - graph->left() - graph->right();
    // A graph not painted yet has no plot width: pinch about the middle.
    const double fraction = w > 0 ? double(p) / w : 0.5;
    const double full = double(graph->fullMaxX() - graph->fullMinX());
    const double startRange = double(m_pinchStartMaxX - m_pinchStartMinX);
    double range = std::min(full, startRange / gesture->totalScaleFactor());
    range = std::max(full / 500.0, range);
    qint64 start = qint64(m_pinchStartMinX + fraction * startRange - fraction * range);
    start = std::max(start, graph->fullMinX());
    if (qint64(start + range) > graph->fullMaxX())
        SetXBounds(qint64(graph->fullMaxX() - range), graph->fullMaxX(), graph->group(), true);
    else
        SetXBounds(start, qint64(start + range), graph->group(), true);
}

void gGraphView::takeFocus()
{
    if (hasFocus() || !isActiveWindow())
        return;
    QWidget *focused = QApplication::focusWidget();
    // Leave the caret where the user is typing.
    if (auto *line = qobject_cast<QLineEdit *>(focused); line && !line->isReadOnly())
        return;
    if (auto *text = qobject_cast<QTextEdit *>(focused); text && !text->isReadOnly())
        return;
    if (auto *plain = qobject_cast<QPlainTextEdit *>(focused); plain && !plain->isReadOnly())
        return;
    if (auto *combo = qobject_cast<QComboBox *>(focused); combo && combo->isEditable())
        return;
    if (qobject_cast<QAbstractSpinBox *>(focused))
        return;
    m_focusWidget = focused;
    setFocus(Qt::MouseFocusReason);
}

void gGraphView::enterEvent(QEnterEvent *event)
{
    takeFocus();
    QOpenGLWidget::enterEvent(event);
}

void gGraphView::leaveEvent(QEvent *event)
{
    if (m_metaSelect) {
        m_metaSelect = false;
        timedRedraw(0);
    }
    QPointer<QWidget> previous = m_focusWidget;
    m_focusWidget = nullptr;
    if (hasFocus() && previous && previous->isVisible() && previous->isEnabled())
        previous->setFocus(Qt::OtherFocusReason);
    QOpenGLWidget::leaveEvent(event);
}

void gGraphView::closeEvent(QCloseEvent *event)
{
    if (m_timer) {
        m_timer->stop();
        m_timer->disconnect();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    QPixmapCache::clear();
    if (m_scrollBar)
        disconnect(m_scrollBar, &QScrollBar::sliderMoved, nullptr, nullptr);
    QOpenGLWidget::closeEvent(event);
}
