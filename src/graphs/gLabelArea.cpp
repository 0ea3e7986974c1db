#include "graphs/gLabelArea.h"

gLabelArea::gLabelArea(Layer *mainLayer)
    : gSpacer(20)
    , m_mainLayer(mainLayer)
{
    setLayerType(KindLabelArea);
}

gLabelArea::~gLabelArea() = default;

Layer *gLabelArea::Clone()
{
    // A clone lives in another graph, where the main layer is not ours to reach.
    auto *copy = new gLabelArea(nullptr);
    CloneInto(copy);
    return copy;
}

bool gLabelArea::mouseMoveEvent(QMouseEvent *event, gGraph *graph)
{
    return m_mainLayer ? m_mainLayer->mouseMoveEvent(event, graph) : false;
}
