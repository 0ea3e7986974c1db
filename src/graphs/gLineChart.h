#pragma once

#include "graphs/dottedLine.h"
#include "graphs/layer.h"

#include <QMap>
#include <QLine>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

class EventList;
class gLineOverlayBar;
class Session;

// Plots channels of a day as curves against time, with the day's flag overlays and the channels'
// dotted reference lines. The per-channel switches (plots, overlays, dotted lines) outlive a day and
// only gain entries; reading a switch that has no entry adds it as off.
class gLineChart : public Layer
{
public:
    static constexpr int max_drawlist_size = 10000;

    explicit gLineChart(ChannelID code, bool square = false, bool disableAccel = false);
    ~gLineChart() override;

    Layer *Clone() override;
    void SetDay(Day *day) override;
    bool isEmpty() override;
    float MinY() override;
    float MaxY() override;
    void paint(QPainter &painter, gGraph &graph, const QRegion &region) override;
    bool mouseMoveEvent(QMouseEvent *event, gGraph *graph) override;
    float actualMinY() override { return m_actualMinY; }
    float actualMaxY() override { return m_actualMaxY; }
    // Switches on the dotted lines a chart of this channel starts with.
    virtual void enableDefaultLines();

    // Adds a further channel to plot, after the constructor's own.
    void addPlot(ChannelID code, bool square);

    // The readout of the chart's channels at time (ms), kept with the time; without a day the last
    // readout, unchanged.
    QString cursorText(qint64 time);
    const QString &lastCursorText() const { return m_cursorText; }
    qint64 cursorTime() const { return m_cursorTime; }

    const QList<ChannelID> &codes() const { return m_codes; }
    const QList<bool> &squareFlags() const { return m_squareFlags; }
    bool squarePlot() const { return m_squarePlot; }
    bool accelerationDisabled() const { return m_disableAccel; }
    const QList<DottedLine> &dotLines() const { return m_dotLines; }
    const QMap<ChannelID, gLineOverlayBar *> &flagOverlays() const { return m_flagOverlays; }

    bool plotEnabled(ChannelID code) { return m_plotEnabled[code]; }
    void setPlotEnabled(ChannelID code, bool on) { m_plotEnabled[code] = on; }
    bool flagsEnabled(ChannelID code) { return m_flagsEnabled[code]; }
    void setFlagsEnabled(ChannelID code, bool on) { m_flagsEnabled[code] = on; }
    bool dotEnabled(ChannelID code, CalcLineKind kind) { return m_dotEnabled[code][kind]; }
    void setDotEnabled(ChannelID code, CalcLineKind kind, bool on) { m_dotEnabled[code][kind] = on; }
    const QMap<ChannelID, bool> &plotSwitches() const { return m_plotEnabled; }
    const QMap<ChannelID, bool> &flagSwitches() const { return m_flagsEnabled; }
    const QMap<ChannelID, QMap<CalcLineKind, bool>> &dotSwitches() const { return m_dotEnabled; }

protected:
    // Copies the chart's own state (not its overlays or draw buffers) into a fresh chart.
    void CloneInto(gLineChart *target) const;

    // Steps of the paint. Dotted lines of one channel across the plot, in the y range miny..maxy.
    void drawDottedLines(QPainter &painter, ChannelID code, const QRect &plot, float miny, float maxy);
    // A value v of the range miny..maxy lies at y = bottom - (v - miny) * ymult in plot.
    static void verticalScale(const QRect &plot, float miny, float maxy, float &bottom, float &ymult);
    // The legends of the lines drawn this paint, right to left from legendx; returns the new edge.
    int drawDottedLegends(QPainter &painter, int legendx, int top, float xs, float ys);
    // The vertical cursor at the view's current time; brings the readout up to that time.
    void drawLineCursor(QPainter &painter, gGraph &graph, const QRect &plot, qint64 minx, qint64 maxx);
    // lead and then as many whole entries of the readout as fit within room pixels of the graph
    // font on the painter's device; a readout cut inside an entry would show a wrong number.
    QString readoutWithin(const QPainter &painter, const QString &lead, int room) const;

private:
    // The scales of one paint: time and value to plot position, and the range plotted so far.
    struct PlotFrame {
        int left = 0;
        int width = 0;
        int height = 0;
        double minx = 0;
        double maxx = 0;
        double xmult = 0;
        float miny = 0;
        float ymult = 0;
        float bottom = 0;
        float lo = 2147483648.0F;
        float hi = -2147483648.0F;
        double x(double t) const { return (t - minx) * xmult + (left + 1); }
        float y(float v) const { return bottom - (v - miny) * ymult; }
        void track(float v)
        {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    };

    // The lists of session s to plot for channel c: those of the first channel linked to c that s
    // holds, else c's own; null when s holds neither.
    const QList<EventList *> *plotLists(Session *s, ChannelID c) const;
    // Each returns true when the drawing passed the right edge of the range.
    bool plotTimedValues(EventList &list, qint64 drift, bool square, PlotFrame &frame);
    // Draws the lines of one list in the painter's pen.
    void drawCurve(QPainter &painter, bool reduced);
    // Appends a line to the draw list, or widens the last line when the new one runs along it.
    void addSegment(const QLine &line);
    bool plotWaveform(const EventList &list, qint64 drift, PlotFrame &frame);
    bool plotReduced(const EventList &list, qint64 drift, int skip, PlotFrame &frame);
    // Legend entry of channel c right-aligned at legendx; returns the new edge.
    int drawChannelLegend(QPainter &painter, ChannelID c, int legendx, int top, float xs, float ys);
    // Paints the switched-on flag overlays; returns the events of the AHI channels among them.
    int paintFlagOverlays(QPainter &painter, gGraph &graph, const QRegion &region);
    // The duration and AHI in view, with as much of the readout as fits room when the line cursor
    // is on.
    void drawFlowCaption(QPainter &painter, gGraph &graph, int count, int left, int top, int room);

    void buildDotLines();
    // The lowest (or highest) day value of the plotted channels the day has; 0 when none.
    float plottedBound(bool lowest);
    void deleteFlagOverlays();

    QList<DottedLine> m_dotLines;
    QMap<ChannelID, bool> m_flagsEnabled;
    QMap<ChannelID, QMap<CalcLineKind, bool>> m_dotEnabled;
    bool m_squarePlot;
    bool m_disableAccel;
    float m_actualMinY = 0;
    float m_actualMaxY = 0;
    // The per-pixel buffer of dense waveforms, kept with the chart rather than allocated per paint.
    std::array<std::pair<double, double>, max_drawlist_size> m_drawList{};
    QList<ChannelID> m_codes;
    QList<bool> m_squareFlags;
    QMap<ChannelID, bool> m_plotEnabled;
    QMap<ChannelID, gLineOverlayBar *> m_flagOverlays;
    QList<QLine> m_lines;
    QString m_cursorText;
    // The readout's entries, "label: value", each of which m_cursorText holds after a space.
    QStringList m_cursorEntries;
    qint64 m_cursorTime = 0;
};
