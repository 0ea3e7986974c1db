#include "graphs/gGraphView.h"

#include "graphs/gGraph.h"
#include "graphs/gToolTip.h"
#include "graphs/graphHooks.h"

#include "DormLib/profiles/applicationSettings.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

// The view's mouse, wheel and key input: what it handles itself (resizing, reordering, pinning,
// scrolling, the zoom history, the context menu) and what it hands to the graph under the pointer.

namespace {

// Zoom history entries kept.
constexpr int kZoomHistorySize = 50;

QPoint truncatedPos(const QPointF &pos)
{
    return QPoint(int(pos.x()), int(pos.y()));
}

QPoint roundedPos(const QPointF &pos)
{
    return QPoint(int(std::lround(pos.x())), int(std::lround(pos.y())));
}

} // namespace

gGraph *gGraphView::selectedGraph() const
{
    return m_selectedGraph.data();
}

void gGraphView::setSelectedGraph(gGraph *graph)
{
    m_selectedGraph = graph;
}

gGraph *gGraphView::graphAt(int index) const
{
    return index >= 0 && index < m_graphs.size() ? m_graphs.at(index) : nullptr;
}

float gGraphView::inputScale() const
{
    // A view that has not been laid out yet has no scale: input then works in plain pixels.
    return m_scaleY > 0 ? m_scaleY : 1.0F;
}

void gGraphView::pushZoomHistory()
{
    m_zoomHistory.prepend(qMakePair(m_minX, m_maxX));
    while (m_zoomHistory.size() > kZoomHistorySize)
        m_zoomHistory.removeLast();
}

template <typename Visit>
bool gGraphView::inputPass(bool pinned, float &y, bool skipAbove, Visit visit)
{
    const float scale = inputScale();
    bool taken = false;
    for (int i = 0; i < m_graphs.size(); ++i) {
        gGraph *graph = m_graphs.at(i);
        if (!takesPart(graph) || graph->isPinned() != pinned)
            continue;
        const float top = y;
        const float h = graph->height() * scale;
        const float bottom = top + h;
        y += h + kGraphSpacing;
        if (top > height())
            break;
        if (skipAbove && bottom + kGraphSpacing < 0)
            continue;
        if (visit(graph, i, top, bottom))
            taken = true;
    }
    return taken;
}

template <typename Visit>
bool gGraphView::inputPasses(bool skipAbove, Visit visit)
{
    float y = 0;
    if (inputPass(true, y, skipAbove, visit))
        return true;
    float scrolled = y - m_offsetY;
    return inputPass(false, scrolled, skipAbove, visit);
}

void gGraphView::reorderStep(int y)
{
    gGraph *dragged = graphAt(m_graphSelected);
    if (!dragged)
        return;
    const float scale = inputScale();
    const float hD = dragged->height() * scale;
    const auto hidden = [](gGraph *graph) { return graph->isEmpty() || !graph->visible(); };

    if (y < m_sizerPoint.y()) {
        for (int j = m_graphSelected - 1; j >= 0; --j) {
            gGraph *other = m_graphs.at(j);
            if (!other || other->isPinned() != dragged->isPinned())
                continue;
            const bool otherHidden = hidden(other);
            const float hG = other->height() * scale;
            const int above = int(m_sizerPoint.y() - kGraphSpacing - hG);
            if (y < int(hD + above)) {
                m_graphs.swapItemsAt(m_graphSelected, j);
                if (!otherHidden) {
                    m_sizerPoint.setY(above);
                    update();
                }
                m_graphSelected = j;
            }
            if (!otherHidden)
                break;
        }
        return;
    }
    if (y <= hD + (m_sizerPoint.y() + kGraphSpacing))
        return;
    for (int j = m_graphSelected + 1; j < m_graphs.size(); ++j) {
        gGraph *other = m_graphs.at(j);
        if (!other || other->isPinned() != dragged->isPinned())
            continue;
        m_graphs.swapItemsAt(m_graphSelected, j);
        m_graphSelected = j;
        if (hidden(other))
            continue;
        m_sizerPoint.setY(int(other->height() * scale + m_sizerPoint.y() + kGraphSpacing));
        timedRedraw(0);
        break;
    }
}

void gGraphView::mouseMoveEvent(QMouseEvent *event)
{
    takeFocus();
    const QPoint pos = truncatedPos(event->position());
    const int x = pos.x();
    const int y = pos.y();
    m_mouse = pos;

    if (m_sizer) {
        gGraph *graph = graphAt(m_sizerIndex);
        if (!graph)
            return;
        const float minimum = graph->minimumHeight();
        const float resized = std::max(minimum, (y - m_sizerPoint.y()) / inputScale() + graph->height());
        if (resized > minimum || graph->height() > minimum) {
            graph->setHeight(resized);
            m_sizerPoint = pos;
            updateScrollBar();
            timedRedraw(0);
        }
        return;
    }
    if (m_dragging) {
        reorderStep(y);
        return;
    }

    inputPasses(false, [&](gGraph *graph, int, float top, float bottom) {
        if ((y < top + graph->top() || y >= bottom - graph->bottom()) && graph->isSelected()) {
            graph->deselect();
            timedRedraw(150);
        }
        if (y >= bottom - 1 && y < bottom + kGraphSpacing) {
            setCursor(Qt::SplitVCursor);
            return true;
        }
        if (y < top + 1 || y >= bottom)
            return false;
        if (x < 40) {
            const int timeout = appSettings ? appSettings->tooltipTimeout() : 2500;
            m_tooltip->display(tr("Double click title to pin / unpin\nClick and drag to reorder graphs"), x + 10, y,
                               1, timeout);
            timedRedraw(0);
            setCursor(Qt::OpenHandCursor);
        } else {
            setCursor(Qt::ArrowCursor);
        }
        m_travel += std::abs(x - m_lastTravel.x()) + std::abs(y - m_lastTravel.y());
        m_lastTravel = pos;
        graph->mouseMoveEvent(event);
        return true;
    });
}

void gGraphView::mousePressEvent(QMouseEvent *event)
{
    m_focusWidget = nullptr;
    const QPoint pos = truncatedPos(event->position());
    const int x = pos.x();
    const int y = pos.y();

    float pinnedY = 0;
    const auto press = [&](bool pinned) {
        return [&, pinned](gGraph *graph, int i, float top, float bottom) {
            if (y >= bottom - 1 && y <= bottom + kGraphSpacing) {
                setCursor(Qt::SplitVCursor);
                m_sizer = true;
                m_sizerIndex = i;
                m_sizerPoint = pos;
                return true;
            }
            if (y < top || y >= bottom)
                return false;
            if (event->button() == Qt::LeftButton && x < 50) {
                m_dragging = true;
                m_tooltip->cancel();
                if (pinned)
                    timedRedraw(50);
                else
                    update();
                m_graphSelected = i;
                m_sizerPoint = QPoint(x, int(top));
                setCursor(Qt::ClosedHandCursor);
                return true;
            }
            if (event->button() == Qt::RightButton && x < 90) {
                setCursor(Qt::ArrowCursor);
                m_pinAction->setText((pinned ? tr("Unpin %1 Graph") : tr("Pin %1 Graph")).arg(graph->title()));
                m_popoutAction->setText(tr("Popout %1 Graph").arg(graph->title()));
                m_menuGraph = graph;
                m_popoutGraph = graph;
                populateMenus(graph);
                const QPointF global = event->globalPosition();
                const auto clamp = [](double v) { return int(std::clamp<double>(std::round(v), INT_MIN, INT_MAX)); };
                m_contextMenu->popup(QPoint(clamp(global.x()), clamp(global.y())));
                return true;
            }
            if (graph->selectionBlocked())
                return pinned;
            if (m_metaSelect && m_selectedGraph)
                m_selectedGraph->setSelecting(false);
            m_pressedPoint = roundedPos(event->position());
            m_buttonDown = true;
            m_metaSelect = event->modifiers() & Qt::AltModifier;
            m_travel = 0;
            m_graphSelected = i;
            m_selectedGraph = graph;
            graph->mousePressEvent(event);
            return true;
        };
    };
    if (inputPass(true, pinnedY, true, press(true)))
        return;
    float scrolledY = pinnedY - m_offsetY;
    inputPass(false, scrolledY, true, press(false));
}

void gGraphView::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasDown = m_buttonDown;
    m_buttonDown = false;
    const QPoint pos = truncatedPos(event->position());
    const int x = pos.x();
    const int y = pos.y();

    inputPasses(false, [&](gGraph *, int, float top, float bottom) {
        if (y >= bottom - 1 && y < bottom + kGraphSpacing) {
            setCursor(Qt::SplitVCursor);
            return true;
        }
        if (y < top + 1 || y > bottom)
            return false;
        setCursor(x < 40 ? Qt::OpenHandCursor : Qt::ArrowCursor);
        return true;
    });

    if (m_sizer) {
        m_sizer = false;
        return;
    }
    if (m_dragging) {
        m_dragging = false;
        setCursor(x < 40 ? Qt::OpenHandCursor : Qt::ArrowCursor);
        return;
    }
    if (wasDown) {
        m_metaSelect = event->modifiers() & Qt::AltModifier;
        pushZoomHistory();
        if (m_metaSelect)
            m_releasedPoint = roundedPos(event->position());
        else if (gGraph *graph = graphAt(m_graphSelected))
            graph->mouseReleaseEvent(event);
    }
    timedRedraw(0);
}

void gGraphView::mouseDoubleClickEvent(QMouseEvent *event)
{
    mousePressEvent(event);
    const QPoint pos = truncatedPos(event->position());
    const int x = pos.x();
    const int y = pos.y();

    const auto doubleClick = [&](bool pinned) {
        return [&, pinned](gGraph *graph, int, float top, float bottom) {
            if (y >= top && y <= bottom) {
                graph->mouseDoubleClickEvent(event);
                if (x < 30) {
                    graph->setPinned(!pinned);
                    update();
                }
                return true;
            }
            // The gap under a pinned graph belongs to the pinned band.
            return pinned && y >= bottom && y <= bottom + 5;
        };
    };
    float pinnedY = 0;
    if (inputPass(true, pinnedY, true, doubleClick(true)))
        return;
    float scrolledY = pinnedY - m_offsetY;
    inputPass(false, scrolledY, true, doubleClick(false));
}

// --- wheel and keys ---------------------------------------------------------------------------

void gGraphView::panTo(double start, qint64 span, qint64 fullMin, qint64 fullMax, qint16 group)
{
    qint64 newStart = qint64(start);
    qint64 newEnd = qint64(newStart + span);
    if (newStart < fullMin) {
        newStart = fullMin;
        newEnd = fullMin + span;
    }
    if (newEnd > fullMax) {
        newEnd = fullMax;
        newStart = fullMax - span;
    }
    pushZoomHistory();
    SetXBounds(newStart, newEnd, group, true);
}

void gGraphView::wheelEvent(QWheelEvent *event)
{
    if (m_buttonDown)
        return;
    const bool plain = event->modifiers() == Qt::NoModifier;
    if (plain) {
        const int dampening = appSettings ? appSettings->scrollDampening() : 50;
        if (event->angleDelta().x() == 0) {
            if (m_horizClock.elapsed() < dampening)
                return;
            if (m_scrollBar)
                QCoreApplication::sendEvent(m_scrollBar, event);
            m_tooltip->cancel();
            m_vertClock.restart();
            return;
        }
        if (m_vertClock.elapsed() < dampening)
            return;
        m_horizClock.restart();
    }

    const int y = int(event->position().y());
    gGraph *found = nullptr;
    inputPasses(true, [&](gGraph *graph, int, float top, float bottom) {
        if (found || y < top || y > bottom + 5)
            return false;
        found = graph;
        return true;
    });

    if (plain) {
        gGraph *graph = found;
        for (int i = 0; !graph && i < m_graphs.size(); ++i) {
            if (m_graphs.at(i) && !m_graphs.at(i)->isEmpty())
                graph = m_graphs.at(i);
        }
        if (!graph)
            return;
        // Positive deltas, leftwards, move toward earlier times: a notch moves half the span.
        const qint64 span = graph->maxX() - graph->minX();
        const double w = event->angleDelta().x();
        panTo(graph->minX() - w * double(span) / 240.0, span, graph->fullMinX(), graph->fullMaxX(), graph->group());
        return;
    }
    if ((event->modifiers() & Qt::ControlModifier) && found)
        found->wheelEvent(event);
}

void gGraphView::keyPressEvent(QKeyEvent *event)
{
    const bool alt = event->modifiers() & Qt::AltModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    m_metaSelect = alt;
    if (alt) {
        if (event->key() == Qt::Key_B || event->key() == 0x222B) {
            const GraphHooks &hooks = graphHooks();
            if (hooks.dailyGraphView && hooks.dailyGraphView() == this) {
                if (m_graphSelected >= 0) {
                    if (hooks.addBookmark)
                        hooks.addBookmark(m_minX, m_maxX, QString());
                    timedRedraw(0);
                }
                event->accept();
                return;
            }
        } else if (event->key() >= Qt::Key_0 && event->key() <= Qt::Key_9) {
            m_metaSelect = false;
            timedRedraw(0);
        }
    }
    if (event->key() == Qt::Key_F3) {
        if (appSettings)
            appSettings->setLineCursorMode(!appSettings->lineCursorMode());
        timedRedraw(0);
    }
    if (event->key() == Qt::Key_F1)
        dumpInfo();
    if (event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp) {
        if (m_scrollBar) {
            const int graphHeight = appSettings ? appSettings->graphHeight() : 180;
            const float page = 3.0F * graphHeight * m_scaleY;
            m_offsetY = event->key() == Qt::Key_PageDown ? std::max(0, int(page + m_offsetY)) : int(m_offsetY - page);
            m_scrollBar->setValue(m_offsetY);
            m_offsetY = m_scrollBar->value();
            update();
        }
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Tab) {
        event->ignore();
        return;
    }
    event->accept();

    gGraph *keyGraph = nullptr;
    for (gGraph *graph : std::as_const(m_graphs)) {
        if (graph && graph->group() == 0 && !graph->isEmpty() && graph->visible()) {
            keyGraph = graph;
            break;
        }
    }
    for (int i = 0; !keyGraph && i < m_graphs.size(); ++i) {
        if (m_graphs.at(i) && !m_graphs.at(i)->isEmpty())
            keyGraph = m_graphs.at(i);
    }
    if (!keyGraph)
        return;
    keyGraph->keyPressEvent(event);

    const qint64 span = keyGraph->maxX() - keyGraph->minX();
    const double step = ctrl ? span / 2.0 : span / 8.0;
    switch (event->key()) {
    case Qt::Key_Left:
        panTo(keyGraph->minX() - step, span, keyGraph->fullMinX(), LLONG_MAX, keyGraph->group());
        break;
    case Qt::Key_Right:
        panTo(keyGraph->minX() + step, span, LLONG_MIN, keyGraph->fullMaxX(), keyGraph->group());
        break;
    case Qt::Key_Up:
        keyGraph->ZoomX(ctrl ? 0.5 : 0.75, 0);
        break;
    case Qt::Key_Down:
        keyGraph->ZoomX(ctrl ? 1.995F : 1.33F, 0);
        break;
    default:
        break;
    }
}

void gGraphView::keyReleaseEvent(QKeyEvent *event)
{
    if (m_metaSelect && !(event->modifiers() & Qt::AltModifier)) {
        QMouseEvent release(QEvent::MouseButtonRelease, m_releasedPoint, m_releasedPoint, Qt::LeftButton,
                            Qt::LeftButton, event->modifiers(), QPointingDevice::primaryPointingDevice());
        if (gGraph *graph = graphAt(m_graphSelected))
            graph->mouseReleaseEvent(&release);
        m_metaSelect = false;
        timedRedraw(50);
    }
    if (event->key() != Qt::Key_Escape) {
        QOpenGLWidget::keyReleaseEvent(event);
        return;
    }
    if (m_zoomHistory.isEmpty()) {
        ResetBounds();
        return;
    }
    const QPair<qint64, qint64> previous = m_zoomHistory.takeFirst();
    SetXBounds(previous.first, previous.second, 0, true);
}
