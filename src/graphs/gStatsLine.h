#pragma once

#include "graphs/layer.h"

#include <QString>

// One line of a channel's day statistics: a label, then minimum, maximum, time-weighted average
// and 90th percentile in equal columns.
class gStatsLine : public Layer
{
public:
    gStatsLine(ChannelID code, const QString &label);
    ~gStatsLine() override;

    void SetDay(Day *day) override;
    void paint(QPainter &painter, gGraph &graph, const QRegion &region) override;
    // A line of the graph font at least, so the line has a band of its own at the top or bottom.
    int minimumHeight() override;

    const QString &label() const { return m_label; }
    float minimum() const { return m_min; }
    float maximum() const { return m_max; }
    float average() const { return m_avg; }
    float percentile90() const { return m_p90; }
    const QString &minText() const { return m_minText; }
    const QString &maxText() const { return m_maxText; }
    const QString &avgText() const { return m_avgText; }
    const QString &p90Text() const { return m_p90Text; }

private:
    QString m_label;
    float m_min = 0;
    float m_max = 0;
    float m_avg = 0;
    float m_p90 = 0;
    QString m_minText;
    QString m_maxText;
    QString m_avgText;
    QString m_p90Text;
};
