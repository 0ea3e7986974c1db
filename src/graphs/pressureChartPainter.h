#pragma once

#include "DormLib/schema/channel.h"

#include <QHash>
#include <QList>
#include <QPen>
#include <QString>

class gGraph;
class PressureBuckets;
class QPainter;
class QPoint;
class QRectF;

// Draws one frame of the time-at-pressure chart: minutes axis, pressure axis, hover readout, event
// marks and the time curves. Built on the stack for one paint; owns only its pens.
class PressureChartPainter
{
public:
    PressureChartPainter(QPainter *painter, gGraph *graph, QRectF *plot, QRectF *layer);

    // The pressure at the plot's left edge, buckets per cmH2O, and the shown bucket range.
    void setGeometry(float low, int factor, float pixelsPerBucket, int firstShown, int lastShown);
    void setSubdivisions(int n);

    // Returns the widest label plus 8, at least 2.
    int drawYAxis(int peak);
    void drawXAxis(int divisions, int firstBucket, int lastBucket);
    void drawHover(QPoint &last, QString &header, const PressureBuckets &main, const PressureBuckets &expiratory,
                   const QHash<ChannelID, bool> &shown, float low, float high);
    void setSeries(ChannelID code, const QList<qint32> &values, int first, int last, float scale);
    // An event channel's counts for drawEvents.
    void setEvents(ChannelID code, const QList<qint32> &values);
    void drawEvents();
    void drawCurve();

    float clampY(float y) const;
    float yFor(int value) const;

    int hoverBucket() const { return m_hoverBucket; }
    bool mouseInRows() const { return m_mouseInRows; }
    float timeScale() const { return m_timeScale; }
    float tickStep() const { return m_tickStep; }
    float axisTop() const { return m_axisTop; }
    float tickPixels() const { return m_tickPixels; }

private:
    void computeYTicks(int peak);
    void setPens(ChannelID code, int alpha);
    void drawSpans();
    void drawFlags();
    float drawSegment(int i, float x, float y);
    void drawMarker(bool hovered, int x, int y);
    // The series value at i; 0 outside the list.
    int value(int i) const;

    QPainter *m_painter;
    gGraph *m_graph;
    QRectF *m_plot;
    QRectF *m_layer;
    int m_hoverBucket = -1;
    bool m_mouseInRows = false;
    int m_firstShown = 0;
    int m_lastShown = 0;
    float m_pixelsPerBucket = 0;
    float m_low = 0;
    int m_factor = 1;
    QPen m_curvePen;
    QPen m_markerPen;
    QPen m_hoveredMarkerPen;
    QPen m_thinBlackPen;
    QPen m_flagHighlightPen;
    QPen m_faintFlagHighlightPen;
    ChannelID m_seriesCode = 0;
    quint32 m_seriesType = 0;
    float m_seriesScale = 0;
    QList<qint32> m_values;
    int m_seriesFirst = 0;
    int m_seriesLast = -1;
    float m_subStep = 1;
    float m_subParameter = 0;
    int m_subdivisions = 1;
    float m_subXStep = 0;
    float m_timeScale = 0;
    float m_pixelsPerCm = 0;
    float m_tickPixels = 0;
    float m_tickStep = 0;
    float m_axisTop = 0;
    int m_labelWidth = 0;
    int m_labelHeight = 0;
};

// " (h hours, m minutes and s seconds)", " (m min, s sec)" or " (s sec)"; empty for a negative time.
QString formatBucketTime(float ms);
// The readout line above the chart.
QString hoverHeaderText(const QString &name, const QString &a, const QString &b, const QString &c, float p, float lo,
                        float hi);
