#include "graphs/gLineOverlaySummary.h"

#include "graphs/gGraph.h"
#include "graphs/gLineOverlayBar.h"
#include "graphs/graphGlobals.h"

#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/schema.h"

#include <QObject>
#include <QRegion>

#include <algorithm>

gLineOverlaySummary::gLineOverlaySummary(QString text, int x, int y)
    : Layer(ch::Obstructive)
    , m_text(std::move(text))
    , m_x(x)
    , m_y(y)
{
}

gLineOverlaySummary::~gLineOverlaySummary() = default;

QString gLineOverlaySummary::caption(qint64 minx, qint64 maxx) const
{
    float count = 0;
    double total = 0;
    bool spans = false;
    for (const gLineOverlayBar *overlay : m_overlays) {
        count += float(overlay->count());
        total += overlay->sum();
        spans = spans || overlay->flagType() == Span;
    }

    qint64 time = 0;
    if (day()) {
        for (Session *sess : day()->sessions()) {
            if (!sess || !sess->enabled())
                continue;
            const qint64 first = sess->first();
            const qint64 last = sess->last();
            if (last < minx || first > maxx)
                continue;
            time += std::min(last, maxx) - std::max(first, minx);
        }
    }
    const double seconds = double(time) / 1000.0;
    const double hours = seconds / 3600.0;
    // No session time in view gives an index (and share) of 0, not a division by zero.
    const double index = hours > 0 ? count / hours : 0.0;

    QString text = QObject::tr("Events") + QStringLiteral(": ") + QString::number(count) + QStringLiteral(", ")
        + QObject::tr("Duration") + QStringLiteral(" ")
        + QString::asprintf("%02i:%02i:%02i", int(hours), int(seconds / 60) % 60, int(seconds) % 60)
        + QStringLiteral(", ") + m_text + QStringLiteral(": ") + QString::number(index, 'f', 2);
    if (spans) {
        const double share = hours > 0 ? std::min(100.0, (100.0 / hours) * (total / 3600.0)) : 0.0;
        text += QStringLiteral(" ") + QObject::tr("(% %1 in events)").arg(share, 0, 'f', 2);
    }
    return text;
}

void gLineOverlaySummary::paint(QPainter &, gGraph &graph, const QRegion &region)
{
    if (!visible() || !day())
        return;
    const QRect bounds = region.boundingRect();
    graph.renderText(caption(graph.minX(), graph.maxX()), short(bounds.left() + m_x), short(bounds.top() + m_y + 2), 0,
                     Qt::black, graphFont);
}
