#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

class DateErrorDisplay;
class MyLabel;
class MyScrollBar;
class QDateEdit;
class QHBoxLayout;
class QIcon;
class SaveGraphLayoutSettings;
class gAHIChart;
class gGraph;
class gGraphView;
class gOverviewGraph;
class gPressureChart;
class gSessionTimesChart;
class gSummaryChart;
class gTTIAChart;
class gUsageChart;

namespace Ui {
class Overview;
}

// The start of date in local time plus the given time of day, in ms since the epoch.
qint64 timeOfDayMSecs(const QDate &date, int hours, int minutes, int seconds);
// The date edits' display format made from a locale's short format: years with four digits.
QString fourDigitYearFormat(QString format);

// The overview page: the open profile (p_profile) as a stack of per-day summary graphs over a
// range of days chosen from a list, with two date edits or by zooming. The view has no day: each
// chart builds its own list of days. A chart that has nothing to draw in the shown range leaves
// the view and the graph list; which ones do depends on the range's days alone.
class Overview : public QWidget
{
    Q_OBJECT

public:
    // shared: the daily page's graph view.
    Overview(QWidget *parent, gGraphView *shared);
    ~Overview() override;

    // Applies the selected range entry again, for data that changed.
    void refreshGraphs();
    // Builds the chart set anew; with reset, keeps the x range and resets the heights.
    void rebuildGraphs(bool reset);
    void resetFont();
    void resetGraphLayout();
    // kind 1 (standard) and 2 (advanced) are alike here.
    void resetGraphOrder(int kind);
    // Ignored when start is after end; applyRange also sets the graphs' x range.
    void setDateRange(QDate start, QDate end, bool applyRange);

    gGraphView *graphView = nullptr;

    // For the owner and tests.
    Ui::Overview *form() const { return ui; }
    QDate startDate() const { return uiStartDate; }
    QDate endDate() const { return uiEndDate; }
    bool isCustomRange() const { return customDate; }
    const QString &displayDateFormat() const { return dateFormat; }
    const QHash<gSummaryChart *, gGraph *> &summaryCharts() const { return monitoredCharts; }
    MyLabel *dateDisplay() const { return dateLabel; }
    SaveGraphLayoutSettings *graphLayoutManager() const { return layoutManager; }
    DateErrorDisplay *dateError() const { return dateErrorDisplay; }

public slots:
    void onRebuildGraphs();
    void on_zoomButton_clicked();
    void updateGraphCombo();
    void on_XBoundsChanged(qint64 minx, qint64 maxx);
    void on_summaryChartEmpty(gSummaryChart *chart, qint64 first, qint64 last, bool empty);
    void on_dateStart_dateChanged(const QDate &date);
    void on_dateEnd_dateChanged(const QDate &date);
    void dateStart_currentPageChanged(int year, int month);
    void dateEnd_currentPageChanged(int year, int month);
    void on_rangeCombo_activated(int index);
    void on_graphCombo_activated(int index);
    void on_LineCursorUpdate(double time);
    void on_RangeUpdate(double minx, double maxx);
    void setGraphText();
    void on_layout_clicked();
    void on_graphHelp_clicked();

private:
    friend class DateErrorDisplay;

    // The date label's text when the view gives no cursor time or drawn range.
    QString idleRangeText() const;

    void createCharts();
    gGraph *createGraph(const QString &name, const QString &title, const QString &units, int yAxisKind);
    void connectSummaryCharts();
    void disconnectSummaryCharts();
    void updateEmptyText();
    // Empties the summary and journal graphs without data from uiStartDate to uiEndDate and
    // brings back those with data.
    void markGraphsByRange();
    void setGraphVisible(int index, bool visible, bool applyToGraph);
    void setUpDateEdits();
    void formatCalendarDay(QDateEdit *edit, QDate date, bool startEdit);
    void formatCalendarMonth(QDateEdit *edit, int year, int month, bool startEdit);
    void updateDateEdits();
    void makeLayoutManager();

    gGraph *ahiGraph = nullptr;
    gGraph *usageGraph = nullptr;
    gGraph *pressureGraph = nullptr;
    gGraph *weightGraph = nullptr;
    gGraph *feelingGraph = nullptr;
    gGraph *bmiGraph = nullptr;
    gGraph *sessionTimesGraph = nullptr;
    gGraph *ttiaGraph = nullptr;
    gOverviewGraph *weightLayer = nullptr;
    gOverviewGraph *feelingLayer = nullptr;
    gOverviewGraph *bmiLayer = nullptr;
    gSessionTimesChart *sessionTimesChart = nullptr;
    gUsageChart *usageChart = nullptr;
    gAHIChart *ahiChart = nullptr;
    gPressureChart *pressureChart = nullptr;
    gTTIAChart *ttiaChart = nullptr;
    Ui::Overview *ui = nullptr;
    MyScrollBar *scrollbar = nullptr;
    QHBoxLayout *graphLayout = nullptr;
    gGraphView *sharedView = nullptr;
    QIcon *iconOn = nullptr;
    QIcon *iconOff = nullptr;
    QIcon *iconUpDown = nullptr;
    QIcon *iconWarning = nullptr;
    MyLabel *dateLabel = nullptr;
    bool customDate = false;
    DateErrorDisplay *dateErrorDisplay = nullptr;
    QString dateFormat;
    QHash<gSummaryChart *, gGraph *> monitoredCharts;
    bool graphsBuilt = false;
    QDate uiStartDate;
    QDate uiEndDate;
    bool turnCalendarPages = false;
    SaveGraphLayoutSettings *layoutManager = nullptr;
    QString hideAllText;
    QString showAllText;
    // The default order by graph name: a rebuild replaces the graphs the view remembered.
    QStringList defaultGraphNames;
};
