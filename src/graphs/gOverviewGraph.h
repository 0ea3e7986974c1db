#pragma once

#include "graphs/layer.h"

#include "DormLib/common/machineType.h"
#include "DormLib/model/summaryType.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

class Day;
class QDate;

// One value per calendar day and slice over the open profile's whole history (p_profile), drawn as
// bar tops or as a line chart (the OverviewLinechartMode setting) for whatever range the graph
// shows. The values are cached by SetDay, so painting and hovering need only hash lookups. Days
// are numbered from 1970-01-01 by their UTC midnight. Hovering highlights a day and shows its
// values; a Shift-click opens that day in the daily page.
class gOverviewGraph : public Layer
{
public:
    // Per day: key 0 the sum of the day's slice values, key j + 1 the value of slice j.
    using DayValues = QMap<qint16, float>;

    gOverviewGraph(const QString &label, int kind);
    ~gOverviewGraph() override;

    Layer *Clone() override;
    // Rebuilds the caches and bounds from the whole profile; the day is not used.
    void SetDay(Day *day) override;
    bool isEmpty() override { return m_empty; }
    // SetDay judges the whole history; the Overview sets the state for its range from
    // hasDataBetween.
    void setEmpty(bool empty) { m_empty = empty; }
    // Whether some day from first to last has a value of a slice.
    bool hasDataBetween(const QDate &first, const QDate &last) const;
    bool isSelected() override { return m_hoverDay >= 0; }
    void deselect() override { m_hoverDay = -1; }
    void paint(QPainter &painter, gGraph &graph, const QRegion &region) override;
    bool mouseMoveEvent(QMouseEvent *event, gGraph *graph) override;
    bool mousePressEvent(QMouseEvent *event, gGraph *graph) override;
    bool mouseReleaseEvent(QMouseEvent *event, gGraph *graph) override;
    bool keyPressEvent(QKeyEvent *event, gGraph *graph) override;

    // parameter is the fraction of SummaryType::GivenPercentile, else unused. Duplicates are kept.
    void addSlice(ChannelID code, QColor colour, SummaryType type, float parameter);

    // The machine type whose sessions give the hours and which a day needs to have values.
    MachineType machineType() const { return m_machineType; }
    void setMachineType(MachineType type) { m_machineType = type; }

    const QString &label() const { return m_label; }
    int kind() const { return m_kind; }
    const QList<QColor> &colors() const { return m_colors; }
    const QList<ChannelID> &codes() const { return m_codes; }
    const QList<SummaryType> &types() const { return m_types; }
    const QList<float> &typeValues() const { return m_typeValues; }
    // Per slice: whether any day has a value for it.
    const QList<bool> &goodCodes() const { return m_goodCodes; }
    const QHash<int, DayValues> &values() const { return m_values; }
    const QHash<int, float> &hours() const { return m_hours; }
    const QHash<int, Day *> &days() const { return m_days; }
    // The day number under the pointer, -1 when none.
    int hoverDay() const { return m_hoverDay; }

    // Geometry of the last paint, by which the pointer is mapped back to a day.
    float barWidth() const { return m_barWidth; }
    qint64 dayOffsetMs() const { return m_dayOffsetMs; }
    float dayOffsetPx() const { return m_dayOffsetPx; }
    int plotWidth() const { return m_plotWidth; }
    qint64 rangeStart() const { return m_rangeStart; }
    qint64 rangeEndPlusDay() const { return m_rangeEndPlusDay; }

    // Days since 1970-01-01 of the date's UTC midnight.
    static int dayNumber(const QDate &date);
    // The short type word of the legend (legend true) or of the tool tip.
    static QString typeLabel(SummaryType type, float parameter, bool legend);

protected:
    void CloneInto(gOverviewGraph *target) const;

private:
    // The day's value of slice j.
    float dayValue(Day *day, int j, SummaryType type) const;
    QString toolTipText(int day) const;
    // The legend along the top edge for the slices drawn, right-aligned at right.
    void paintLegend(QPainter &painter, gGraph &graph, int right, int top, const QList<bool> &shown, const QList<double> &acc,
                     const QList<double> &weight);

    QList<QColor> m_colors;
    QList<ChannelID> m_codes;
    QList<bool> m_goodCodes;
    QList<SummaryType> m_types;
    QList<float> m_typeValues;
    QHash<int, DayValues> m_values;
    QHash<int, float> m_hours;
    QHash<int, Day *> m_days;
    bool m_empty = true;
    QString m_label;
    float m_barWidth = 0;
    qint64 m_dayOffsetMs = 0;
    float m_dayOffsetPx = 0;
    int m_plotWidth = 0;
    qint64 m_rangeStart = 0;
    qint64 m_rangeEndPlusDay = 0;
    int m_hoverDay = -1;
    int m_kind;
    MachineType m_machineType = MT_CPAP;
};
