#include "graphs/gParentToolTip.h"

#include "graphs/gGraphView.h"

#include <QPainter>

gParentToolTip::gParentToolTip(gGraphView *graphView)
    : gToolTip(graphView)
{
}

void gParentToolTip::display(gGraphView *graphView, const QString &text, int yOffset, int xPos, int placement,
                             int timeout, const QFont *font)
{
    setText(text);
    m_yOffset = yOffset;
    m_xPos = xPos;
    setPlacement(placement);
    m_timeout = timeout;
    setFont(font);
    m_parent = true;
    if (graphView)
        graphView->timedRedraw(0);
}

void gParentToolTip::paint(QPainter &painter, int x, int y)
{
    if (!m_parent)
        return;
    m_paintX = x;
    m_paintY = y;
    setVisibleFlag(true);
    setAnchor(QPoint(0, 0));
    // Every frame painted while the box is requested extends its life.
    restartTimer(effectiveTimeout(m_timeout));
    gToolTip::paint(painter);
}

QRect gParentToolTip::calcRect(QPainter &painter)
{
    applyFont(painter);
    const QRect text = painter.boundingRect(QRect(), placement(), this->text());
    const int w = text.right() - text.left() + 2 * margin();
    const int h = text.bottom() - text.top() + 2 * margin();

    QRect box(QPoint(m_xPos, m_paintY - m_yOffset - 1 - h), QPoint(m_xPos + w, m_paintY - m_yOffset - 1));
    if (placement() == 0) {
        box.translate(-(w + 1) / 2, 0);
    } else if (placement() == 2) {
        box.setLeft(m_xPos - (w + 1));
        box.setRight(m_xPos - 1);
    }
    if (box.top() < 0)
        box.setTop(0);
    if (box.left() < 0)
        box.setLeft(0);
    return box;
}

void gParentToolTip::timerDone()
{
    setVisibleFlag(false);
    if (gGraphView *view = graphView()) {
        view->update();
        view->setLastMousePos(QPoint(0, 0));
        if (m_parent)
            view->timedRedraw(0);
    }
    m_parent = false;
}

void gParentToolTip::cancel()
{
    setVisibleFlag(false);
    stopTimer();
    m_parent = false;
}

bool gParentToolTip::visible()
{
    return m_parent && visibleFlag();
}
