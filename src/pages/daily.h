#pragma once

#include "DormLib/schema/channel.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QWidget>

#include <array>
#include <bitset>
#include <functional>

class Day;
class DailySearchTab;
class Machine;
class MyLabel;
class MyScrollBar;
class MyTextBrowser;
class QHBoxLayout;
class QIcon;
class QPushButton;
class QTableWidgetItem;
class QVBoxLayout;
class QTreeWidget;
class QTreeWidgetItem;
class Session;
class SaveGraphLayoutSettings;
class SessionBar;
class gFlagsGroup;
class gGraph;
class gGraphView;
class gLineChart;

namespace Ui {
class Daily;
}

// What the page asks of the window that owns it. Each may be left empty; the page checks first.
struct DailyHooks
{
    // Rebuilds the statistics report (after each load).
    std::function<void()> generateStatistics;
    std::function<void()> refreshOverview;
    std::function<void()> updateBookmarks;
    std::function<void(const QString &text, const QString &title, int ms)> showNotification;
    // The overview page's graph view; null while there is none.
    std::function<gGraphView *()> overviewGraphView;
};

// The per-day page: calendar, tabs and side panel on the left, the stack of the day's graphs on
// the right. The graphs are chosen once, when the page is built, from the channels the profile's
// machines have recorded.
class Daily : public QWidget
{
    Q_OBJECT

public:
    explicit Daily(QWidget *parent, gGraphView *shared = nullptr);
    ~Daily() override;

    // Loading and leaving a day.
    void LoadDate(QDate date);
    void Load(QDate date);
    void Unload(QDate date = QDate());
    void ReloadGraphs();
    // Makes the graphs of channels that gained data since the page was made (an import while it
    // is open), with their charts, in the places the page gives them when it is made with them.
    void addNewChannelGraphs();
    void UpdateCalendarDays(const QList<QDate> &dates);
    void UpdateCalendarDay(QDate date);
    QString sidePanelHtml(bool withPie) const;
    void reloadSidebarHtml();
    void hideForScreenshot();
    void showAfterScreenshot();
    void ResetGraphLayout();
    void RedrawGraphs();
    void setSidebarVisible(bool visible);
    // Shows or hides the calendar as its own button does, and remembers the choice.
    void setCalendarVisible(bool visible);
    void initSectionFlags(bool keep);

    // Navigation and range.
    void RefreshGraphBounds();
    void clearLastDay();
    QString detailsHtml() const;

    // Side panel builders.
    void sectionHeaderHtml(QString &html, const QString &title, int section);
    QString deviceInformationHtml(Day *day);
    QString sessionInformationHtml(Day *day);
    QString deviceSettingsHtml(Day *day);
    QString oximeterInformationHtml(Day *day);
    QString oximeterReportedHtml(Day *day, Machine *oximeter);
    QString statisticsHtml(Day *day);
    QString eventBreakdownHtml(Day *day, float total);
    QString ahiBannerHtml(Day *day, bool complianceOnly);
    QString sleepTimesHtml(Day *day);
    QString eventIndicesHtml(Day *day, QHash<ChannelID, double> &eventIndexMap);

    // Event tree and the graph and event-type lists.
    void UpdateEventsTree(QTreeWidget *tree, Day *day);
    void updateEventsCombo(Day *day);
    void showAllGraphs(bool show);
    void showAllEvents(bool show);
    void setGraphVisible(int row, bool visible, bool apply);
    void updateGraphComboSummary();
    void updateEventsComboSummary();
    void updateEmptyGraphText();
    // The bottom label's text when the view gives no cursor time or drawn range.
    QString idleRangeText() const;
    void resetGraphOrder(int kind);

    // Journal.
    Session *GetJournalSession(QDate date, bool create);
    Session *CreateJournalSession(QDate date);
    void deleteJournalSession(Session *session, QDate date);
    void clearJournalNotes();
    void set_JournalNotesHtml(QDate date, const QString &html);
    // Shows the stored weight of the shown date again in the profile's units and stores its BMI
    // for the profile's height: for the profile wizard, after units or height changed.
    void updateWeight();
    // The weight stored for the date in kilograms; 0 for none.
    double journalWeight(QDate date);
    void set_JournalWeight(QDate date, double kg);
    void set_JournalZombie(QDate date, int value);
    void addBookmark(qint64 start, qint64 end, const QString &note);
    void labelBlankBookmark(QTableWidgetItem *item);
    void saveBookmarks();

    bool rejectToggleSessionEnable(Session *session);

    void setHooks(const DailyHooks &hooks) { m_hooks = hooks; }
    const DailyHooks &hooks() const { return m_hooks; }

    // What the owner and the other pages look at.
    gGraph *eventBreakdownGraph() const;
    gGraphView *graphView() const { return GraphView; }
    gGraphView *snapGraphView() const { return snapGV; }
    const QHash<QString, gGraph *> &graphs() const { return graphlist; }
    gLineChart *leakLineChart() const { return leakChart; }
    gFlagsGroup *eventFlags() const { return flagsGroup; }
    QDate shownDate() const { return previous_date; }
    // The label under the graphs: the day, the shown range or the cursor's time.
    const MyLabel *rangeLabel() const { return dateDisplay; }
    Day *loadedDay() const { return lastLoadedDay; }

public slots:
    void set_ZombieUI(int value, bool setup = false);
    void setup_ZombieUIWidgets(int value, bool zombieMode, bool setup);
    void set_NotesUI(const QString &html);
    void set_WeightUI(double kg);
    void set_BmiUI(double kg);
    void set_BookmarksUI(const QVariantList &starts, const QVariantList &ends, const QStringList &notes,
                         qint64 drift = 0);
    void updateGraphCombo();
    void Link_clicked(const QUrl &url);
    void doToggleSession(Session *session);

    void on_calendar_selectionChanged();
    void on_calendar_currentPageChanged(int year, int month);
    void on_ReloadDay();

    void on_prevDayButton_clicked();
    void on_nextDayButton_clicked();
    void on_todayButton_clicked();
    void on_calButton_toggled(bool checked);
    void on_evViewSlider_valueChanged(int value);
    void on_LineCursorUpdate(double time);
    void on_RangeUpdate(double start, double end);
    void on_splitter_2_splitterMoved(int pos, int index);
    void on_graphHelp_clicked();
    void on_layout_clicked();

    void on_treeWidget_itemClicked(QTreeWidgetItem *item, int column);
    void on_treeWidget_itemSelectionChanged();

    void on_graphCombo_activated(int index);
    void on_eventsCombo_activated(int index);
    void graphtogglebutton_toggled(bool checked);

    void on_JournalNotesItalic_clicked();
    void on_JournalNotesBold_clicked();
    void on_JournalNotesUnderline_clicked();
    void on_JournalNotesColour_clicked();
    void on_JournalNotesFontsize_activated(int index);
    void on_ZombieSlider_valueChanged(int value);
    void on_ZombieSpinBox_valueChanged(double value);
    void on_Units10_100_clicked();
    void on_weightSpinBox_editingFinished();
    void on_weightSpinBox_valueChanged(double value);
    void on_addBookmarkButton_clicked();
    void on_removeBookmarkButton_clicked();
    void on_bookmarkTable_itemChanged(QTableWidgetItem *item);
    void on_bookmarkTable_currentItemChanged(QTableWidgetItem *current, QTableWidgetItem *previous);

signals:
    void dateLoaded(QDate date);
    // The calendar was shown or hidden, by its button or by setCalendarVisible.
    void calendarVisibilityChanged(bool visible);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The named-layout manager and graph short-cuts of this page, made on first use.
    SaveGraphLayoutSettings *layoutManager();
    // The channel graphs and their layers, once the profile is known.
    void addChannelGraphs(int defaultHeight);
    void addLayers();
    // The charts and axes of the graph of a channel.
    void addChannelLayers(gGraph *graph);
    // True when no AHI channel has data anywhere in the profile; sets the empty page to match.
    bool complianceOnly();
    void loadJournal(QDate date);
    // Leaves the shown date and loads the one step days away (skipping dates without data when
    // the profile asks).
    void stepDays(int step);
    // The calendar and the pie leave a screenshot and come back after it.
    void setScreenshotPartsVisible(bool visible);

    // Widgets and layers whose classes are being written elsewhere; the lead wires them in.
    void addPendingLayers(gGraph *eventBreakdown, gGraph *timeAtPressure);
    void addSessionBar(QVBoxLayout *details);
    void fillSessionBar(Day *day);
    void addComboDelegates();
    void addSearchTab();
    void releasePendingWidgets();

    // Event tree, check lists and journal.
    // The channel types the event tree and the event-type list show.
    static quint32 flagChannelTypes();
    // Flips the enabled flag of the event type on the row of eventsCombo and shows it on the row.
    void toggleEventType(int row);
    // Lists an event type of the loaded day in the day search.
    void addSearchEventTopic(ChannelID code, const QString &fullName);
    // The date's journal session, created when missing; null when none can be had.
    Session *journalSessionToStore(QDate date);
    // Bookmarks are stored in device time: the clock correction of the date's first CPAP session.
    qint64 bookmarkDrift(QDate date) const;
    void appendBookmarkRow(qint64 shownStart, qint64 start, qint64 end, const QString &note);
    // The Overview's weight and BMI graphs read the journal again.
    void refreshWeightGraphs();

    // Side panel: what its links do, and the rows its builders share.
    void toggleSessionFromLink(int machineType, quint32 sessionId);
    void zoomToSession(int machineType, quint32 sessionId);
    void showEventType(ChannelID id);
    void toggleSection(int section);
    QString settingsRowHtml(ChannelID id, const QString &value) const;
    QString unmaskedSleepHtml(Day *day) const;

    QString hideAllEventsText;
    QString showAllEventsText;
    QString hideAllGraphsText;
    QString showAllGraphsText;
    DailySearchTab *searchTab = nullptr;
    QHash<QString, gGraph *> graphlist;
    QHash<QString, QPushButton *> graphToggleButtons;
    Ui::Daily *ui = nullptr;
    QDate previous_date;
    gGraphView *GraphView = nullptr;
    gGraphView *snapGV = nullptr;
    gGraph *sleepFlagsGraph = nullptr;
    gFlagsGroup *flagsGroup = nullptr;
    MyScrollBar *scrollbar = nullptr;
    QHBoxLayout *graphLayout = nullptr;
    QIcon *icon_on = nullptr;
    QIcon *icon_off = nullptr;
    QIcon *icon_up_down = nullptr;
    QIcon *icon_warning = nullptr;
    SessionBar *sessionbar = nullptr;
    MyLabel *dateDisplay = nullptr;
    MyTextBrowser *webView = nullptr;
    Day *lastLoadedDay = nullptr;
    gLineChart *leakChart = nullptr;
    int sessionStartItemType = 1001;
    int sessionEndItemType = 1002;
    double userHeight = 0.0;
    SaveGraphLayoutSettings *graphLayoutManager = nullptr;
    std::bitset<8> sectionOpen;
    bool lastSectionOpen = true;
    DailyHooks m_hooks;
};

// The channel's full name, description and "(unit)" on three lines: the units text of its graph.
QString channelGraphUnits(ChannelID id);

// The graph orders resetGraphOrder arranges; names without a graph are passed over.
extern const QStringList standardGraphOrder;
extern const QStringList advancedGraphOrder;
// CPAP modes (the PAPMode channel's values) whose days get the advanced order.
extern const QList<int> advancedGraphOrderModes;
// Point sizes of the journal's "Small", "Medium" and "Big".
extern const QList<int> journalNotesFontSizes;
// A bookmark note that matches counts as blank.
extern const QRegularExpression blankTextPattern;
// The twelve parts the side panel is joined from; part N is element N - 1.
extern std::array<QString, 12> sidePanelHtmlParts;
