#pragma once

#include "graphs/layer.h"

#include "DormLib/common/machineType.h"
#include "DormLib/model/summaryType.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRectF>
#include <QString>

#include <exception>

class Day;
class QTime;

// The open profile's settings the summary charts read while painting, with their defaults when no
// profile is open.
namespace summarySettings {
int calcMiddle();
int calcMax();
double calcPercentile();
bool calculateRDI();
float complianceHours();
QTime daySplitTime();
} // namespace summarySettings

// Thrown by median() for an empty range; the chart's paint catches it.
class median_of_empty_list_exception : public std::exception
{
public:
    const char *what() const noexcept override;
};

// The median of [begin, end), reordering the range; the mean of the two middle values for an even
// count. Throws median_of_empty_list_exception for an empty range.
float median(QList<float>::iterator begin, QList<float>::iterator end);

// Duration texts "hh:mm:ss"; from a day upwards the total hours lead ("25:01:01").
QString formatTime(double seconds);
QString formatHours(double hours);
QString formatMinutes(double minutes);

// One slice of a summary chart with its accumulators over the painted range of days.
struct SummaryCalcItem {
    SummaryCalcItem();
    SummaryCalcItem(ChannelID code, SummaryType type, QColor color);
    // A copy is a fresh definition: it keeps code, type and colour only.
    SummaryCalcItem(const SummaryCalcItem &other);
    SummaryCalcItem(SummaryCalcItem &&other) = default;
    SummaryCalcItem &operator=(const SummaryCalcItem &other);
    SummaryCalcItem &operator=(SummaryCalcItem &&other) = default;

    // Starts a range; room for days values when the median is the middle calculation.
    void reset(int days, int midcalc);
    // Adds a day value v with weight w to every accumulator.
    void take(float v, double w);
    // The middle value of the range by the given middle calculation; 0 when nothing was taken.
    float middle(int calculation);
    // The same by the class-wide midcalc.
    float mid() { return middle(midcalc); }

    ChannelID code = 0;
    SummaryType type = SummaryType::Count;
    QColor color;
    double wavgSum = 0;
    double wavgDivisor = 0;
    double sum = 0;
    int count = 0;
    float min = 0;
    float max = 0;
    QList<float> medianData;

    // The profile's middle calculation, shared by every chart's items.
    static qint16 midcalc;
};

// One segment of one day's bar.
struct SummaryChartSlice {
    SummaryCalcItem *calc = nullptr;
    float value = 0;
    float height = 0;
    QString name;
    QColor color;
    // False when the day holds no such figure: value and height are a stand-in 0, and the range
    // figures leave the day out.
    bool held = true;
};

// The base of the overview's per-day bar charts: one stacked bar per calendar day of the profile
// in the graph's visible range, a range text above the plot and a tool tip for the hovered day.
// Each day's slices are computed once and cached by position in the day list.
class gSummaryChart : public QObject, public Layer
{
    Q_OBJECT

public:
    gSummaryChart(const QString &label, MachineType machineType);
    // A chart of the channel's minimum, middle, percentile and maximum, darkest at the bottom.
    gSummaryChart(ChannelID code, MachineType machineType);
    ~gSummaryChart() override;

    void paint(QPainter &painter, gGraph &graph, const QRegion &region) override;
    // Rebuilds the day list from the open profile; the argument is ignored.
    void SetDay(Day *day) override;
    bool isEmpty() override;
    virtual void populate(Day *day, int index);
    virtual void preCalc();
    virtual void customCalc(Day *day, QList<SummaryChartSlice> &slices);
    virtual void afterDraw(QPainter &painter, gGraph &graph, QRectF rect);
    // The base range text that afterDraw draws: the slices' minimum, middle and maximum over the
    // painted days; empty when no painted day has a Day.
    QString rangeText();
    virtual QString tooltipData(Day *day, int index);
    void dataChanged() override;
    virtual int addSlice(ChannelID code, SummaryType type, QColor color);
    virtual int addDefaultSlice(ChannelID code, SummaryType type);
    Layer *Clone() override;
    bool keyPressEvent(QKeyEvent *event, gGraph *graph) override;
    bool mouseMoveEvent(QMouseEvent *event, gGraph *graph) override;
    bool mousePressEvent(QMouseEvent *event, gGraph *graph) override;
    // Shift-click opens the clicked day on the daily page.
    bool mouseReleaseEvent(QMouseEvent *event, gGraph *graph) override;

    // Whether some day from first to last gives the chart a bar, its slices made (and kept) as a
    // paint makes them. The Overview lists the chart by this for its range.
    bool hasDataBetween(const QDate &first, const QDate &last);

    const QString &label() const { return m_label; }
    MachineType machineType() const { return m_machineType; }
    void setEmpty(bool empty) { m_empty = empty; }
    QDate firstDay() const { return m_firstDay; }
    QDate lastDay() const { return m_lastDay; }
    const QList<Day *> &dayList() const { return m_dayList; }
    const QMap<QDate, int> &dayIndex() const { return m_dayIndex; }
    const QHash<int, QList<SummaryChartSlice>> &cache() const { return m_cache; }
    const QList<SummaryCalcItem> &calcItems() const { return m_calcItems; }
    int noDataDays() const { return m_noDataDays; }
    int totalDays() const { return m_totalDays; }
    float peakValue() const { return m_peakValue; }
    int idxStart() const { return m_idxStart; }
    int idxEnd() const { return m_idxEnd; }

signals:
    void summaryChartEmpty(gSummaryChart *chart, qint64 minX, qint64 maxX, bool empty);

protected:
    // The day columns of the graph's visible range, as both paints lay them out.
    struct Columns {
        QDate date1;
        QDate date2;
        int days = 0;
        int leftPad = 0;
        // False when nothing but the frame may be drawn.
        bool drawable = false;
    };
    // Takes the graph's x range and sets idxStart and idxEnd.
    Columns layoutColumns(gGraph &graph);
    // The day's entry as one slice of the first calc item, as tall as its value.
    void addSingleSlice(int index, float value, const QString &name, const QColor &color);
    // Copies the chart state every clone shares (not the cache).
    void copyStateTo(gSummaryChart *clone) const;
    // The range text of the derived charts, queued just above the plot.
    static void queueRangeText(gGraph &graph, const QRectF &rect, const QString &text);
    // A segment filled by column width: gradient and outline above 8 pixels, flat and outlined
    // above 3, plain below.
    static void fillSegment(QPainter &painter, const QRectF &segment, const QColor &color, float barW, float x1,
                            QList<QRectF> &outlines);
    static void drawOutlines(QPainter &painter, const QList<QRectF> &outlines);

    QString m_label;
    MachineType m_machineType;
    bool m_empty = false;
    bool m_firstDraw = true;
    QDate m_firstDay;
    QDate m_lastDay;
    QMap<QDate, int> m_dayIndex;
    QList<Day *> m_dayList;
    QHash<int, QList<SummaryChartSlice>> m_cache;
    QList<SummaryCalcItem> m_calcItems;
    int m_slicesPerDay = 5;
    int m_noDataDays = 0;
    int m_totalDays = 0;
    float m_peakValue = 0;
    int m_idxStart = 0;
    int m_idxEnd = 0;
    qint16 m_midcalc = 0;

private:
    // The same over positions from to to of the day list.
    bool hasDataAt(int from, int to);
    // found: whether the painted days hold data.
    void updateEmptyState(gGraph &graph, bool found);
};
