#include "pages/sessionBar.h"

#include "DormLib/model/session.h"
#include "graphs/graphGlobals.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

constexpr int kHoverMs = 50;

// Left and right edge of a segment in pixels from the bar's start, the right one cut at limit.
std::pair<double, double> extent(const SessionBarSegment &segment, qint64 start, double scale, double limit)
{
    const double left = double(segment.session->first() - start) * scale;
    const double right = std::min(limit, double(segment.session->last() - start) * scale);
    return {left, right};
}

} // namespace

SessionBar::SessionBar(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(kHoverMs);
    connect(m_timer, &QTimer::timeout, this, &SessionBar::updateTimer);
}

void SessionBar::add(Session *session, QColor color)
{
    m_segments.append(SessionBarSegment(session, color));
}

void SessionBar::clear()
{
    m_segments.clear();
    selected = -1;
}

Session *SessionBar::session(int index) const
{
    if (index < 0 || index >= m_segments.size()) {
        qCritical() << "SessionBar::session called with out of range index";
        return nullptr;
    }
    return m_segments.at(index).session;
}

qint64 SessionBar::earliestStart() const
{
    if (m_segments.isEmpty())
        return 0;
    qint64 start = std::numeric_limits<qint64>::max();
    for (const SessionBarSegment &segment : m_segments)
        start = std::min(start, segment.session->first());
    return start;
}

qint64 SessionBar::latestEnd() const
{
    if (m_segments.isEmpty())
        return 0;
    qint64 end = std::numeric_limits<qint64>::min();
    for (const SessionBarSegment &segment : m_segments)
        end = std::max(end, segment.session->last());
    return end;
}

QString SessionBar::lengthText(qint64 ms)
{
    const qint64 secs = ms / 1000;
    return tr("%1h %2m").arg(secs / 3600).arg((secs / 60) % 60);
}

bool SessionBar::timeScale(double pixels, qint64 &start, double &scale) const
{
    start = earliestStart();
    const qint64 end = latestEnd();
    if (end < start)
        return false;
    // Sessions that all start and end at one instant would divide by zero: take 1 ms.
    scale = pixels / double(std::max<qint64>(end - start, 1));
    return true;
}

void SessionBar::updateTimer()
{
    if (underMouse()) {
        m_timer->start(kHoverMs);
    } else {
        for (SessionBarSegment &segment : m_segments)
            segment.highlight = false;
    }
    update();
}

void SessionBar::mouseMoveEvent(QMouseEvent *event)
{
    qint64 start = 0;
    double scale = 0;
    if (!timeScale(width() - 5, start, scale))
        return;
    const QPointF pos = event->position();
    for (SessionBarSegment &segment : m_segments) {
        const auto [left, right] = extent(segment, start, scale, width() - 5);
        segment.highlight = pos.x() > left && pos.y() > 0 && pos.x() < right && pos.y() < height();
    }
    m_timer->start(kHoverMs);
}

void SessionBar::mousePressEvent(QMouseEvent *event)
{
    qint64 start = 0;
    double scale = 0;
    if (!timeScale(width(), start, scale))
        return;
    const QPointF pos = event->position();
    for (int i = 0; i < m_segments.size(); ++i) {
        const auto [left, right] = extent(m_segments.at(i), start, scale, width());
        if (pos.x() >= left && pos.y() > 0 && pos.x() < right && pos.y() < height()) {
            selected = i;
            emit sessionClicked(m_segments.at(i).session);
            break;
        }
    }
    m_timer->start(kHoverMs);
}

void SessionBar::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    const int w = width();
    const int h = height();
    painter.drawRect(QRect(1, 1, w - 2, h - 2));

    qint64 start = 0;
    double scale = 0;
    if (!timeScale(w - 5, start, scale))
        return;

    for (int i = 0; i < m_segments.size(); ++i) {
        const SessionBarSegment &segment = m_segments.at(i);
        const auto [left, right] = extent(segment, start, scale, w - 5);
        const QRect rect(int(left + 3), 3, int(right - left), h - 6);

        const QString text = lengthText(segment.session->last() - segment.session->first());

        const bool isSelected = selectMode && i == selected;
        if (segment.session->enabled()) {
            QColor base = segment.color;
            if (segment.highlight && !isSelected)
                base = brightenColor(base, 2.0F);
            QLinearGradient gradient(QPointF(0, 0), QPointF(0, h / 2));
            gradient.setSpread(QGradient::ReflectSpread);
            gradient.setColorAt(0, base);
            gradient.setColorAt(1, brightenColor(base, 2.0F));
            painter.fillRect(rect, QBrush(gradient));
        } else if (segment.highlight) {
            painter.fillRect(rect, QColor(QStringLiteral("#f0f0f0")));
        }

        const QRect textRect = painter.boundingRect(rect, Qt::AlignCenter, text);
        if (textRect.width() < rect.width()) {
            painter.setPen(Qt::black);
            painter.drawText(rect, Qt::AlignCenter, text);
        }

        QPen pen(isSelected ? selectColor : QColor(Qt::black), isSelected ? 3 : 1, Qt::SolidLine,
                 Qt::SquareCap, Qt::BevelJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect);
    }

    if (m_segments.isEmpty()) {
        painter.setPen(Qt::black);
        painter.drawText(rect(), Qt::AlignCenter, tr("No Sessions Present"));
    }
}
