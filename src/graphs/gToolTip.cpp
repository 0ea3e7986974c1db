#include "graphs/gToolTip.h"

#include "graphs/gGraphView.h"
#include "graphs/graphGlobals.h"

#include "DormLib/profiles/applicationSettings.h"

#include <QFont>
#include <QPainter>
#include <QTimer>

gToolTip::gToolTip(gGraphView *graphView)
    : m_graphView(graphView)
    , m_timer(new QTimer(graphView))
    , m_font(graphFont)
{
    connect(m_timer, &QTimer::timeout, this, &gToolTip::timerDone);
}

gToolTip::~gToolTip()
{
    m_timer->disconnect();
    delete m_timer;
}

int gToolTip::effectiveTimeout(int ms)
{
    if (ms > 0)
        return ms;
    return appSettings ? appSettings->tooltipTimeout() : 2500;
}

void gToolTip::stopTimer()
{
    m_timer->stop();
}

void gToolTip::restartTimer(int ms)
{
    m_timer->stop();
    m_timer->setSingleShot(true);
    m_timer->start(ms);
}

void gToolTip::applyFont(QPainter &painter) const
{
    if (m_font)
        painter.setFont(*m_font);
}

void gToolTip::display(const QString &text, int x, int y, int placement, int timeout, bool force)
{
    if (!force && appSettings && !appSettings->graphTooltips())
        return;
    timeout = effectiveTimeout(timeout);
    m_alignment = placement;
    m_text = text;
    m_visible = true;
    m_pos = QPoint(x, y);
    restartTimer(timeout);
}

QRect gToolTip::calcRect(QPainter &painter)
{
    applyFont(painter);
    const QRect text = painter.boundingRect(QRect(m_pos.x(), m_pos.y(), 0, 0), Qt::AlignCenter, m_text);
    const int w = text.right() - text.left() + 2 * m_margin;
    const int h = text.bottom() - text.top() + 2 * m_margin;
    const int ax = m_pos.x();
    const int ay = m_pos.y();

    QRect box;
    if (m_alignment == 4)
        box = QRect(QPoint(ax, ay - h), QPoint(ax + w, ay));
    else if (m_alignment == 3)
        box = QRect(QPoint(ax - w, ay - h), QPoint(ax, ay));
    else
        box = QRect(QPoint(ax, ay), QPoint(ax + w, ay + h));

    const QRect bounds = m_graphView ? m_graphView->geometry() : box;
    if (box.right() > bounds.right() - 2)
        box.moveRight(bounds.right() - 2);
    if (box.left() < bounds.left())
        box.moveLeft(bounds.left());
    if (box.bottom() > bounds.bottom())
        box.moveBottom(bounds.bottom());
    if (box.top() < bounds.top())
        box.moveTop(bounds.top());
    return box;
}

void gToolTip::paint(QPainter &painter)
{
    if (!m_visible)
        return;
    const QRect box = calcRect(painter);
    const QRectF shape(box.left(), box.top(), box.right() - box.left() + 1, box.bottom() - box.top() + 1);
    painter.setBrush(QBrush(QColor(255, 255, 128, 230)));
    painter.setPen(QPen(QColor(0, 0, 0)));
    painter.drawRoundedRect(shape, 5, 5, Qt::AbsoluteSize);
    painter.setBrush(Qt::black);
    applyFont(painter);
    painter.drawText(box, Qt::AlignCenter, m_text);
}

void gToolTip::cancel()
{
    m_visible = false;
    m_timer->stop();
}

bool gToolTip::visible()
{
    return m_visible;
}

void gToolTip::timerDone()
{
    m_visible = false;
    if (m_graphView) {
        m_graphView->update();
        m_graphView->setLastMousePos(QPoint(0, 0));
    }
}
