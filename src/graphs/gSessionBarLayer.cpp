#include "graphs/gSessionBarLayer.h"

#include "graphs/gGraph.h"

#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/viewSettings.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>

namespace {

constexpr double barHeight = 7;

} // namespace

gSessionBarLayer::gSessionBarLayer()
    : Layer(0)
{
}

gSessionBarLayer::~gSessionBarLayer() = default;

Layer *gSessionBarLayer::Clone()
{
    auto *copy = new gSessionBarLayer();
    CloneInto(copy);
    return copy;
}

void gSessionBarLayer::SetDay(Day *day)
{
    Layer::SetDay(day);
    m_sessions.clear();
    if (day)
        m_sessions = day->getSessions(MT_CPAP, false);
}

void gSessionBarLayer::paint(QPainter &painter, gGraph &graph, const QRegion &region)
{
    if (!visible() || !day())
        return;
    if (!p_profile || !p_profile->appearance || !p_profile->appearance->eventFlagSessionBar())
        return;
    if (m_sessions.size() < 2)
        return;

    const QRect box = region.boundingRect();
    const double left = box.left();
    const double width = box.right() - box.left() + 1;
    const double minimum = double(graph.minX());
    const double range = double(graph.maxX()) - minimum;
    if (range <= 0 || width <= 0)
        return;
    const double scale = width / range;

    for (Session *session : std::as_const(m_sessions)) {
        if (!session)
            continue;
        const double xs = (double(session->first()) - minimum) * scale + left + 1;
        const double xe = (double(session->last()) - minimum) * scale + left + 1;
        if (xe < left + 1 || xs > left + 1 + width)
            continue;
        const double x = std::max(left + 1, xs);
        painter.fillRect(QRectF(x, box.top() + 1, std::min(xe, left + 1 + width) - x, barHeight), Qt::gray);
    }
}
