#pragma once

#include "graphs/layer.h"

#include <QColor>
#include <QString>

// The kind of events an overlay draws: instants stamped at their end (a flag's value is its
// duration in seconds), minor flags, or spans shaded over their duration.
enum OverlayFlagType { Flag = 0, MinorFlag = 1, Span = 2 };

// The events of one flag channel drawn over a waveform's plot area. Counts what it draws, so its
// owner and gLineOverlaySummary can read the count and the summed durations after a paint.
class gLineOverlayBar : public Layer
{
public:
    gLineOverlayBar(ChannelID code, QColor color, QString label, OverlayFlagType type = Flag);
    ~gLineOverlayBar() override;

    bool isEmpty() override { return true; }
    float MinY() override { return 0; }
    float MaxY() override { return 0; }
    void paint(QPainter &painter, gGraph &graph, const QRegion &region) override;
    bool mouseMoveEvent(QMouseEvent *, gGraph *) override { return false; }

    const QColor &color() const { return m_color; }
    const QString &label() const { return m_label; }
    OverlayFlagType flagType() const { return m_flagType; }
    // 0 draws flags as standard bars, anything else as top markers.
    int displayMode() const { return m_displayMode; }
    void setDisplayMode(int mode) { m_displayMode = mode; }
    // Events drawn by the last full paint and the sum of their raw values (seconds).
    int count() const { return m_count; }
    double sum() const { return m_sum; }
    // Whether the last paint showed a tool tip.
    bool hoverShown() const { return m_hoverShown; }
    // Set by the owner when an overlay painted earlier already showed one.
    bool blockHover() const { return m_blockHover; }
    void setBlockHover(bool block) { m_blockHover = block; }

private:
    QColor m_color;
    QString m_label;
    OverlayFlagType m_flagType;
    qint32 m_displayMode = 1;
    qint32 m_count = 0;
    double m_sum = 0;
    bool m_hoverShown = false;
    bool m_blockHover = false;
};
