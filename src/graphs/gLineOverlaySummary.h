#pragma once

#include "graphs/layer.h"

#include <QList>
#include <QString>

class gLineOverlayBar;

// One line of text over a graph that sums the events its overlays drew: their count, the session
// time in view, an index per hour and, with span overlays, the share of that time in events.
class gLineOverlaySummary : public Layer
{
public:
    // text names the index; x and y place the line from the left and top of the painted region.
    gLineOverlaySummary(QString text, int x, int y);
    ~gLineOverlaySummary() override;

    bool isEmpty() override { return true; }
    float MinY() override { return 0; }
    float MaxY() override { return 0; }
    void paint(QPainter &painter, gGraph &graph, const QRegion &region) override;

    // Overlays to sum, painted earlier in the same frame; not owned.
    void addOverlay(gLineOverlayBar *overlay) { m_overlays.append(overlay); }
    const QList<gLineOverlayBar *> &overlays() const { return m_overlays; }
    const QString &text() const { return m_text; }
    // The line as the overlays' last paints and the range [minx, maxx] give it.
    QString caption(qint64 minx, qint64 maxx) const;

private:
    QList<gLineOverlayBar *> m_overlays;
    QString m_text;
    qint32 m_x;
    qint32 m_y;
};
