#pragma once

#include "graphs/layer.h"

class gFlagsLine;
class Session;

// The event-flags graph: one gFlagsLine band per event channel of the day, laid out one under the
// other, with the selection readout, the session strip, the time cursor and the outline around
// them. The bands are kept in a list of its own, so the inherited child handlers find none.
class gFlagsGroup : public LayerGroup
{
public:
    gFlagsGroup();
    ~gFlagsGroup() override;

    Layer *Clone() override;
    void SetDay(Day *day) override;
    bool isEmpty() override;
    qint64 MinX() override;
    qint64 MaxX() override;
    void paint(QPainter &painter, gGraph &graph, const QRegion &region) override;
    bool mouseMoveEvent(QMouseEvent *event, gGraph *graph) override;

    // Grows the graph to fit one band per shown channel (and the session strip).
    void updateHeight(gGraph *graph);

    const QList<ChannelID> &availableChannels() const { return m_availableChannels; }
    const QList<Session *> &sessions() const { return m_sessions; }
    const QList<gFlagsLine *> &lines() const { return m_lines; }
    float barHeight() const { return m_barHeight; }
    bool empty() const { return m_empty; }
    // True while the day has CPAP sessions but its machines name no event channel.
    bool outdated() const { return m_outdated; }

private:
    // The lines whose channel the user has switched on.
    QList<gFlagsLine *> shownLines() const;
    // Room above the bands for the session strip: only worth it with two sessions or more.
    int stripHeight() const;

    QList<ChannelID> m_availableChannels;
    QList<Session *> m_sessions; // not owned
    QList<gFlagsLine *> m_lines;
    float m_barHeight = 0;
    bool m_empty = true;
    bool m_outdated = false;
};
