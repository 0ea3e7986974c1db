#pragma once

#include "graphs/layer.h"

#include <QList>

class Session;

// A gray strip along the top of the plot area for each enabled CPAP session of the day, so that
// the gaps between sessions show on any graph. Draws only with two or more such sessions.
class gSessionBarLayer : public Layer
{
public:
    gSessionBarLayer();
    ~gSessionBarLayer() override;

    Layer *Clone() override;
    void SetDay(Day *day) override;
    float MinY() override { return 0; }
    float MaxY() override { return 0; }
    void paint(QPainter &painter, gGraph &graph, const QRegion &region) override;

    const QList<Session *> &sessions() const { return m_sessions; }

private:
    QList<Session *> m_sessions; // not owned
};
