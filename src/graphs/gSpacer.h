#pragma once

#include "graphs/layer.h"

// An empty layer that only takes up the width or height it is added with.
class gSpacer : public Layer
{
public:
    explicit gSpacer(int size = 0);
    ~gSpacer() override;

    void paint(QPainter &, gGraph &, const QRegion &) override {}
    // The layout reads only the minimum sizes, so the spacer answers with the room it was added with
    // (its own size when added without one) in the margins where it is placed.
    int minimumWidth() override;
    int minimumHeight() override;

    int size() const { return m_size; }

private:
    int m_size;
};
