#pragma once

#include "graphs/layer.h"

// An empty layer that only takes up the width or height it is added with.
class gSpacer : public Layer
{
public:
    explicit gSpacer(int size = 0);
    ~gSpacer() override;

    void paint(QPainter &, gGraph &, const QRegion &) override {}

    int size() const { return m_size; }

private:
    int m_size;
};
