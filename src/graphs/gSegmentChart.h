#pragma once

#include "graphs/layer.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

class QRect;

// How a segment chart shows its parts; any other value draws nothing.
enum SegmentChartStyle : qint32 { Pie = 0, Bar = 1, Line = 2 };

// One slice of a gradient-filled pie in rect, outlined in black; angles in degrees from three
// o'clock, running clockwise. whole draws the full ellipse, without edges to the centre.
void paintPieSlice(QPainter &painter, const QRect &rect, const QPoint &centre, double radius, const QColor &colour,
                   double start, double span, bool whole);

// How a total divides into parts, in a square at the right of the region: a pie, one bar cut into
// segments, or a line through the values. Each slice is a channel whose events the day counts; a
// day without any counted event shows a smiley.
class gSegmentChart : public Layer
{
public:
    gSegmentChart(SegmentChartStyle style, QColor secondColour, QColor outlineColour);
    ~gSegmentChart() override;

    void SetDay(Day *day) override;
    bool isEmpty() override;
    void paint(QPainter &painter, gGraph &graph, const QRegion &region) override;

    // Slices keep the order in which they are added.
    void addSlice(ChannelID code, QColor colour, QString name);

    const QList<ChannelID> &codes() const { return m_codes; }
    const QStringList &names() const { return m_names; }
    const QList<float> &values() const { return m_values; }
    const QList<QColor> &colours() const { return m_colours; }
    float total() const { return m_total; }
    SegmentChartStyle style() const { return m_style; }
    const QColor &secondColour() const { return m_secondColour; }
    const QColor &outlineColour() const { return m_outlineColour; }

protected:
    // Replaces the slices' sizes and names; the total follows.
    void setSlices(const QList<float> &values, const QStringList &names);
    void setTotal(float total) { m_total = total; }
    void setEmpty(bool empty) { m_empty = empty; }
    void setColours(const QList<QColor> &colours) { m_colours = colours; }

private:
    void paintPie(QPainter &painter, gGraph &graph, int x0, int top, int m);
    void paintBar(QPainter &painter, gGraph &graph, int x0, int top, int m);
    void paintLine(QPainter &painter, int x0, int top, int m);

    QList<ChannelID> m_codes;
    QStringList m_names;
    QList<float> m_values;
    QList<QColor> m_colours;
    float m_total = 0;
    SegmentChartStyle m_style;
    QColor m_secondColour;
    QColor m_outlineColour;
    bool m_empty = true;
};

// A segment chart of one channel's values, each slice sized by the whole seconds the channel held
// that value during the day.
class gTAPGraph : public gSegmentChart
{
public:
    gTAPGraph(ChannelID code, SegmentChartStyle style, QColor secondColour, QColor outlineColour);

    void SetDay(Day *day) override;

    ChannelID channel() const { return m_channel; }

private:
    ChannelID m_channel;
};
