#pragma once

#include "graphs/gSpacer.h"

// The left-margin strip beside a band graph: draws nothing and hands pointer movement to the main
// layer, so hovering a band's label can explain the channel.
class gLabelArea : public gSpacer
{
public:
    explicit gLabelArea(Layer *mainLayer);
    ~gLabelArea() override;

    Layer *Clone() override;
    int minimumWidth() override { return 60; }
    void paint(QPainter &, gGraph &, const QRegion &) override {}
    bool mouseMoveEvent(QMouseEvent *event, gGraph *graph) override;

    Layer *mainLayer() const { return m_mainLayer; }

private:
    Layer *m_mainLayer; // not owned
};
