#include "dialogs/sessionStrip.h"

#include "DormLib/model/session.h"

#include <QMouseEvent>
#include <QPainter>

SessionStrip::SessionStrip(QWidget *parent) : QWidget(parent) {}

void SessionStrip::add(Session *session, const QColor &color)
{
    m_segments.append({session, color});
}

void SessionStrip::clear()
{
    m_segments.clear();
    selected = -1;
}

Session *SessionStrip::session(int index) const
{
    return index >= 0 && index < m_segments.size() ? m_segments.at(index).session : nullptr;
}

QColor SessionStrip::color(int index) const
{
    return index >= 0 && index < m_segments.size() ? m_segments.at(index).color : QColor();
}

QRect SessionStrip::segmentRect(int index) const
{
    qint64 start = 0;
    qint64 end = 0;
    for (const Segment &segment : m_segments) {
        if (start == 0 || segment.session->first() < start)
            start = segment.session->first();
        end = std::max(end, segment.session->last());
    }
    if (end <= start)
        return QRect();
    const double scale = double(width() - 1) / double(end - start);
    const Session *s = m_segments.at(index).session;
    const int left = int((s->first() - start) * scale);
    const int right = int((s->last() - start) * scale);
    return QRect(left, 0, std::max(right - left, 2), height() - 1);
}

void SessionStrip::mousePressEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_segments.size(); ++i) {
        if (segmentRect(i).contains(event->position().toPoint())) {
            selected = i;
            update();
            emit sessionClicked(m_segments.at(i).session);
            return;
        }
    }
}

void SessionStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (int i = 0; i < m_segments.size(); ++i) {
        const QRect rect = segmentRect(i);
        if (rect.isEmpty())
            continue;
        painter.fillRect(rect, m_segments.at(i).color);
        painter.setPen(QPen(i == selected ? QColor(Qt::red) : QColor(Qt::black), i == selected ? 3 : 1));
        painter.drawRect(rect);
        const qint64 minutes = (m_segments.at(i).session->last() - m_segments.at(i).session->first()) / 60000;
        painter.setPen(Qt::black);
        painter.drawText(rect, Qt::AlignCenter, QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60));
    }
}
