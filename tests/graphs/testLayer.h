#pragma once

#include "graphs/layer.h"

#include <QList>

// A layer whose bounds, emptiness and answers a test sets; counts its paints and deletions.
class TestLayer : public Layer
{
public:
    explicit TestLayer(ChannelID code = 0, int *deletions = nullptr)
        : Layer(code)
        , m_deletions(deletions)
    {
    }
    ~TestLayer() override
    {
        if (m_deletions)
            ++*m_deletions;
    }

    Layer *Clone() override
    {
        auto *copy = new TestLayer(code());
        copy->setMinimumHeight(7);
        CloneInto(copy);
        return copy;
    }
    bool isEmpty() override { return empty; }
    void paint(QPainter &, gGraph &, const QRegion &) override {}
    bool mousePressEvent(QMouseEvent *, gGraph *) override
    {
        ++presses;
        return takesPress;
    }
    float actualMinY() override { return actualMin; }
    float actualMaxY() override { return actualMax; }

    void setBounds(qint64 minX, qint64 maxX, float minY, float maxY)
    {
        setMinX(minX);
        setMaxX(maxX);
        setMinY(minY);
        setMaxY(maxY);
    }
    void setPhys(float low, float high)
    {
        setPhysMinY(low);
        setPhysMaxY(high);
    }

    bool empty = false;
    bool takesPress = false;
    int presses = 0;
    float actualMin = 0;
    float actualMax = 0;

private:
    int *m_deletions;
};
