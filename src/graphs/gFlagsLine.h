#pragma once

#include "graphs/layer.h"

// One band of the event-flags graph: the channel's label in the left margin, a mark per event and
// a bar per span, and the tool tip of the event under the pointer.
class gFlagsLine : public Layer
{
public:
    explicit gFlagsLine(ChannelID code);
    ~gFlagsLine() override;

    Layer *Clone() override;
    void paint(QPainter &painter, gGraph &graph, const QRegion &region) override;
    bool mouseMoveEvent(QMouseEvent *, gGraph *) override { return false; }

    // The label's size in the graph font, measured at the last paint.
    int labelWidth() const { return m_labelWidth; }
    int labelHeight() const { return m_labelHeight; }

private:
    qint32 m_labelWidth = 0;
    qint32 m_labelHeight = 0;
};
