#include "dailyFixture.h"

#include "support/isolatedSettings.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include "pages/daily.h"
#include "pages/dailyLayout.h"
#include "pages/myTextBrowser.h"

#include "DormLib/common/constants.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/journal.h"
#include "graphs/gFlagsGroup.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gLabelArea.h"
#include "graphs/gLineChart.h"
#include "graphs/gSegmentChart.h"
#include "graphs/gSessionBarLayer.h"
#include "graphs/gShadowArea.h"
#include "graphs/gSleepStageChart.h"
#include "graphs/gXAxis.h"
#include "graphs/gXAxisPressure.h"
#include "graphs/gXGrid.h"
#include "graphs/gYAxis.h"
#include "graphs/minutesAtPressure.h"
#include "graphs/myLabel.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

const QDate kFirstNight(2024, 3, 9);
const QDate kSecondNight(2024, 3, 12);

// The layer classes of a graph in the order they were added.
QStringList layerKinds(gGraph *graph)
{
    QStringList kinds;
    for (Layer *layer : graph->layers()) {
        if (dynamic_cast<gFlagsGroup *>(layer))
            kinds << QStringLiteral("flags");
        else if (dynamic_cast<gShadowArea *>(layer))
            kinds << QStringLiteral("shadow");
        else if (dynamic_cast<gLabelArea *>(layer))
            kinds << QStringLiteral("label");
        else if (dynamic_cast<gXAxisPressure *>(layer))
            kinds << QStringLiteral("xPressure");
        else if (dynamic_cast<gXAxis *>(layer))
            kinds << QStringLiteral("x");
        else if (dynamic_cast<gYAxis *>(layer))
            kinds << QStringLiteral("y");
        else if (dynamic_cast<gXGrid *>(layer))
            kinds << QStringLiteral("grid");
        else if (dynamic_cast<gSleepStageChart *>(layer))
            kinds << QStringLiteral("stages");
        else if (dynamic_cast<gSessionBarLayer *>(layer))
            kinds << QStringLiteral("sessions");
        else if (dynamic_cast<MinutesAtPressure *>(layer))
            kinds << QStringLiteral("minutes");
        else if (dynamic_cast<gSegmentChart *>(layer))
            kinds << QStringLiteral("pie");
        else if (auto *chart = dynamic_cast<gLineChart *>(layer))
            kinds << QStringLiteral("line:") + schema::channel[chart->code()].code();
        else
            kinds << QStringLiteral("?");
    }
    return kinds;
}

QStringList graphNames(const gGraphView *view)
{
    QStringList names;
    for (gGraph *graph : view->graphs())
        names << graph->name();
    return names;
}

// Runs the zero-delay reload a date change queues.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// A CPAP machine with a night of flow on each of the two nights.
void addFlowNights(DailyProfile &fixture)
{
    CPAP *cpap = fixture.addMachine<CPAP>(QStringLiteral("C1"));
    fixture.addNight(cpap, kFirstNight, {QStringLiteral("FlowRate")});
    fixture.addNight(cpap, kSecondNight, {QStringLiteral("FlowRate")});
}

} // namespace

class tst_daily : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void graphSetFollowsRecordedChannels_data();
    void graphSetFollowsRecordedChannels();
    void layersOfTheGraphs_data();
    void layersOfTheGraphs();
    void ahiGraphFollowsRdiSetting_data();
    void ahiGraphFollowsRdiSetting();
    void incompleteProfileBuildsAndDestroys_data();
    void incompleteProfileBuildsAndDestroys();

    void formHasItsNamesAndStartValues();

    void reloadShowsMostRecentDay();
    void loadDateLoadsThroughEventLoop();
    void typedDateInTheCalendar_data();
    void typedDateInTheCalendar();
    void dayWithoutDataShowsEmptyTexts();
    void returningToADayReloadsItsEvents();
    void feelingsAreClamped_data();
    void feelingsAreClamped();
    void unloadStoresChangedJournal();
    void unloadWithoutDateClearsView();

    void dayButtons_data();
    void dayButtons();
    void viewSizeCentresWindow_data();
    void viewSizeCentresWindow();
    void lineCursorShowsTimeOrEmptyText();

    void pageRendersOffscreen();

private:
    IsolatedSettings m_settings;
};

void tst_daily::initTestCase()
{
    QVERIFY(m_settings.install(QStringLiteral("tst_daily")));
    StoredProfile::prepareProcess();
}

void tst_daily::cleanupTestCase()
{
    StoredProfile::finishProcess();
}

void tst_daily::cleanup()
{
    sidePanelHtmlParts = {};
}

void tst_daily::graphSetFollowsRecordedChannels_data()
{
    QTest::addColumn<QStringList>("cpapChannels");
    QTest::addColumn<QStringList>("oximeterChannels");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("leak");

    QStringList everything = {QStringLiteral("SF")};
    everything << QStringList{"FlowRate", "Pressure", "Leak", "FLG", "Snore", "TidalVolume", "MaskPressure",
                              "RespRate", "MinuteVent", "PTB", "PRS1PeakFlow", "RespEvent", "Ti", "Te", "IE",
                              "SleepStage", "Inclination", "Orientation", "Motion", "TestChan1",
                              "Prisma_ObstructLevel", "Prisma_rRMV", "Prisma_rMVFluctuation",
                              "Prisma_PressureMeasured", "Prisma_FlowFull", "WM_rRMV", "PressureWave",
                              "FlowAbnormality", "IERatio", "RMVENT_AlvMinVent", "RMVENT_SpontCyc",
                              "RMVENT_SpontTrig", "SteadyBreathing"}
               << QStringList{"Pulse", "SPO2", "Perf. Index", "Plethy", "AWRespRate", "AWHRV"}
               << QStringList{"AHI", "TimeAtPressure"};

    QTest::newRow("no machines: every graph") << QStringList() << QStringList() << everything << true;
    // Recording order does not matter: the graphs keep the page's order.
    QTest::newRow("cpap") << QStringList{"Snore", "Leak", "Pressure", "Obstructive"} << QStringList()
                          << QStringList{"SF", "Pressure", "Leak", "Snore", "AHI", "TimeAtPressure"} << true;
    // The breathing channels the summaries derive from the flow are recorded channels too.
    QTest::newRow("cpap with flow")
        << QStringList{"FlowRate"} << QStringList()
        << QStringList{"SF", "FlowRate", "TidalVolume", "RespRate", "MinuteVent", "Ti", "Te", "AHI", "TimeAtPressure"}
        << false;
    QTest::newRow("oximeter only") << QStringList() << QStringList{"SPO2", "Pulse"}
                                   << QStringList{"SF", "Pulse", "SPO2", "AHI", "TimeAtPressure"} << false;
    QTest::newRow("cpap and oximeter")
        << QStringList{"Pressure", "Snore"} << QStringList{"Pulse"}
        << QStringList{"SF", "Pressure", "Snore", "Pulse", "AHI", "TimeAtPressure"} << false;
}

void tst_daily::graphSetFollowsRecordedChannels()
{
    QFETCH(QStringList, cpapChannels);
    QFETCH(QStringList, oximeterChannels);
    QFETCH(QStringList, expected);
    QFETCH(bool, leak);

    DailyProfile fixture;
    QVERIFY(fixture.open());
    if (!cpapChannels.isEmpty())
        fixture.addNight(fixture.addMachine<CPAP>(QStringLiteral("C1")), kFirstNight, cpapChannels);
    if (!oximeterChannels.isEmpty())
        fixture.addNight(fixture.addMachine<Oximeter>(QStringLiteral("O1")), kFirstNight, oximeterChannels);

    Daily page(nullptr);
    QCOMPARE(graphNames(page.graphView()), expected);
    QCOMPARE(graphNames(page.snapGraphView()), QStringList{QStringLiteral("EventBreakdown")});
    QCOMPARE(page.graphs().size(), expected.size() + 1);
    QCOMPARE(page.eventBreakdownGraph(), page.snapGraphView()->findGraph(QStringLiteral("EventBreakdown")));
    QCOMPARE(page.leakLineChart() != nullptr, leak);
    QVERIFY(page.graphView()->findGraph(QStringLiteral("SF"))->isPinned());

    // Channel graphs carry the channel's label and its name, description and unit.
    for (const QString &name : expected) {
        if (!schema::channel.contains(name))
            continue;
        const schema::Channel &channel = schema::channel[name];
        gGraph *graph = page.graphs().value(name);
        QCOMPARE(graph->title(), channel.label());
        QCOMPARE(graph->units(),
                 channel.fullname() + "\n" + channel.description() + "\n(" + channel.units() + ")");
    }
}

void tst_daily::layersOfTheGraphs_data()
{
    QTest::addColumn<QString>("graph");
    QTest::addColumn<QStringList>("layers");

    QTest::newRow("event flags") << "SF" << QStringList{"flags", "shadow", "label", "x"};
    QTest::newRow("flow") << "FlowRate" << QStringList{"grid", "line:FlowRate", "y", "x"};
    QTest::newRow("pressure") << "Pressure" << QStringList{"grid", "line:Pressure", "y", "x"};
    QTest::newRow("leak") << "Leak" << QStringList{"grid", "line:Leak", "y", "x"};
    QTest::newRow("ahi") << "AHI" << QStringList{"grid", "line:AHI", "y", "x"};
    QTest::newRow("sleep stages") << "SleepStage" << QStringList{"stages", "label", "x"};
    QTest::newRow("motion") << "Motion" << QStringList{"grid", "line:Motion", "sessions", "y", "x"};
    QTest::newRow("pulse") << "Pulse" << QStringList{"grid", "line:Pulse", "sessions", "y", "x"};
    QTest::newRow("SpO2") << "SPO2" << QStringList{"grid", "line:SPO2", "sessions", "y", "x"};
    // The steady-breathing chart needs the profile's setting; the graph exists all the same.
    QTest::newRow("steady breathing") << "SteadyBreathing" << QStringList{"grid", "y", "x"};
    QTest::newRow("time at pressure") << "TimeAtPressure" << QStringList{"minutes", "label", "xPressure"};
    QTest::newRow("event breakdown") << "EventBreakdown" << QStringList{"pie"};
}

void tst_daily::layersOfTheGraphs()
{
    QFETCH(QString, graph);
    QFETCH(QStringList, layers);

    DailyProfile fixture;
    QVERIFY(fixture.open());
    Daily page(nullptr);
    QVERIFY(page.graphs().contains(graph));
    QCOMPARE(layerKinds(page.graphs().value(graph)), layers);
}

void tst_daily::ahiGraphFollowsRdiSetting_data()
{
    QTest::addColumn<bool>("rdi");
    QTest::newRow("AHI") << false;
    QTest::newRow("RDI") << true;
}

void tst_daily::ahiGraphFollowsRdiSetting()
{
    QFETCH(bool, rdi);
    DailyProfile fixture;
    QVERIFY(fixture.open());
    fixture.profile()->general->setCalculateRDI(rdi);

    Daily page(nullptr);
    gGraph *graph = page.graphView()->findGraph(QStringLiteral("AHI"));
    QVERIFY(graph);
    QCOMPARE(graph->title(), rdi ? txtRDI : txtAHI);
    const ChannelID plotted = rdi ? ch::RDI : ch::AHI;
    QCOMPARE(graph->units(), channelGraphUnits(plotted));
    QVERIFY(graph->getLineChart());
    QCOMPARE(graph->getLineChart()->code(), plotted);
}

void tst_daily::incompleteProfileBuildsAndDestroys_data()
{
    QTest::addColumn<bool>("withProfile");
    QTest::addColumn<QStringList>("graphs");

    QTest::newRow("no profile") << false << QStringList{"SF"};
    QTest::newRow("no general settings") << true << QStringList{"SF", "Pressure"};
}

void tst_daily::incompleteProfileBuildsAndDestroys()
{
    QFETCH(bool, withProfile);
    QFETCH(QStringList, graphs);

    DailyProfile fixture;
    QVERIFY(fixture.open());
    fixture.addNight(fixture.addMachine<CPAP>(QStringLiteral("C1")), kFirstNight, {QStringLiteral("Pressure")});
    GeneralProfileSettings *general = fixture.profile()->general;
    if (withProfile)
        fixture.profile()->general = nullptr;
    else
        p_profile = nullptr;

    auto *page = new Daily(nullptr);
    QCOMPARE(graphNames(page->graphView()), graphs);
    QVERIFY(graphNames(page->snapGraphView()).isEmpty());
    QVERIFY(!page->eventBreakdownGraph());
    // The left column stays visible: nothing hides it before the early return.
    QVERIFY(!page->findChild<QSplitter *>(QStringLiteral("splitter"))->isHidden());
    delete page;
    // Only a profile has a place for the layout.
    QCOMPARE(QFile::exists(QStringLiteral("daily.dzg")), false);

    fixture.profile()->general = general;
    p_profile = fixture.profile();
}

void tst_daily::formHasItsNamesAndStartValues()
{
    QWidget host;
    host.setObjectName(QStringLiteral("kept"));
    Ui::Daily form;
    form.setupUi(&host);

    QCOMPARE(host.objectName(), QStringLiteral("kept"));
    QCOMPARE(form.tabWidget->count(), 4);
    QStringList tabs;
    for (int i = 0; i < form.tabWidget->count(); ++i)
        tabs << form.tabWidget->tabText(i);
    QCOMPARE(tabs, (QStringList{"Events", "Notes", "Bookmarks", "Search"}));
    QCOMPARE(form.tabWidget->currentIndex(), 1);
    QVERIFY(form.calButton->isChecked());
    QCOMPARE(form.evViewSlider->minimum(), 1);
    QCOMPARE(form.evViewSlider->maximum(), 30);
    QCOMPARE(form.ZombieSlider->maximum(), 100);
    QCOMPARE(form.ZombieSlider->singleStep(), 10);
    QCOMPARE(form.weightSpinBox->maximum(), 1499.0);
    QCOMPARE(form.JournalNotesFontsize->currentText(), QStringLiteral("Small"));
    QCOMPARE(journalNotesFontSizes.value(2), 20);
    QCOMPARE(form.bookmarkTable->columnCount(), 2);
    QCOMPARE(form.bookmarkTable->horizontalHeaderItem(0)->text(), QStringLiteral("Starts"));
    QCOMPARE(form.bookmarkTable->horizontalHeaderItem(1)->text(), QStringLiteral("Notes"));
    QCOMPARE(standardGraphOrder.size(), 41);
    QCOMPARE(advancedGraphOrder.size(), 41);

    // A page without a profile is enough to see the slots tied to the form by name.
    Daily page(nullptr);
    QLCDNumber *lcd = page.findChild<QLCDNumber *>(QStringLiteral("evViewLCD"));
    page.findChild<QSlider *>(QStringLiteral("evViewSlider"))->setValue(7);
    QCOMPARE(lcd->intValue(), 7);
    QFrame *calendarFrame = page.findChild<QFrame *>(QStringLiteral("calendarFrame"));
    QToolButton *calButton = page.findChild<QToolButton *>(QStringLiteral("calButton"));
    calButton->setChecked(false);
    QVERIFY(calendarFrame->isHidden());
    QCOMPARE(calButton->arrowType(), Qt::DownArrow);
    QCOMPARE(appSettings->calendarVisible(), false);
}

void tst_daily::reloadShowsMostRecentDay()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    addFlowNights(fixture);

    Daily page(nullptr);
    QSplitter *left = page.findChild<QSplitter *>(QStringLiteral("splitter"));
    QVERIFY(left->isHidden());
    QVERIFY(!page.shownDate().isValid());
    QSignalSpy loaded(&page, &Daily::dateLoaded);

    page.ReloadGraphs();
    QVERIFY(!left->isHidden());
    QCOMPARE(page.shownDate(), kSecondNight);
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.first().first().toDate(), kSecondNight);
    QCOMPARE(page.findChild<QCalendarWidget *>()->selectedDate(), kSecondNight);
    QCOMPARE(page.graphView()->day(), fixture.profile()->GetDay(kSecondNight));
    QVERIFY(!page.graphView()->findGraph(QStringLiteral("FlowRate"))->isEmpty());
    // The day's mark in the calendar: CPAP without oximetry is blue and heavy.
    const QTextCharFormat mark = page.findChild<QCalendarWidget *>()->dateTextFormat(kSecondNight);
    QCOMPARE(mark.foreground().color(), QColor(Qt::blue));
    QCOMPARE(mark.fontWeight(), 900);
}

void tst_daily::loadDateLoadsThroughEventLoop()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    CPAP *cpap = fixture.addMachine<CPAP>(QStringLiteral("C1"));
    fixture.addNight(cpap, kFirstNight, {QStringLiteral("FlowRate"), QStringLiteral("Obstructive")});
    fixture.addNight(cpap, kSecondNight, {QStringLiteral("FlowRate")});

    Daily page(nullptr);
    page.ReloadGraphs();
    QSignalSpy loaded(&page, &Daily::dateLoaded);

    page.LoadDate(kFirstNight);
    // Selected at once, loaded once the caller is back in the event loop.
    QCOMPARE(page.findChild<QCalendarWidget *>()->selectedDate(), kFirstNight);
    QCOMPARE(loaded.size(), 0);
    settle();
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(page.shownDate(), kFirstNight);
    QCOMPARE(page.loadedDay(), fixture.profile()->GetDay(kFirstNight));
    QCOMPARE(page.graphView()->day(), page.loadedDay());
    QCOMPARE(page.snapGraphView()->day(), page.loadedDay());

    const QString panel = page.sidePanelHtml(true);
    QVERIFY(panel.startsWith(QStringLiteral("<html><head><style>body { line-height: 0.95; }")));
    QVERIFY(panel.endsWith(QStringLiteral("</body></html>")));
    QVERIFY(!panel.contains(QStringLiteral("No data is available for this day.")));

    // An invalid date changes nothing.
    page.LoadDate(QDate());
    settle();
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(page.shownDate(), kFirstNight);

    // Two quick changes queue two reloads of the calendar's date; the last one stays.
    page.LoadDate(kSecondNight.addDays(-1));
    page.LoadDate(kSecondNight);
    settle();
    QCOMPARE(loaded.size(), 3);
    QCOMPARE(loaded.last().first().toDate(), kSecondNight);
    QCOMPARE(page.shownDate(), kSecondNight);
}

void tst_daily::typedDateInTheCalendar_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("shown"); // the day shown after Return
    QTest::newRow("day, month name, year") << "C" << "9 Mar 2024" << kFirstNight;
    QTest::newRow("a day without data") << "C" << "5 Dec 2024" << QDate(2024, 12, 5);
    QTest::newRow("month name first") << "C" << "Mar 9 2024" << kFirstNight;
    QTest::newRow("ISO") << "C" << "2024-03-09" << kFirstNight;
    QTest::newRow("no year") << "C" << "5 Dec" << kSecondNight;
    QTest::newRow("no such day") << "C" << "31 Feb 2024" << kSecondNight;
    QTest::newRow("words") << "C" << "yesterday" << kSecondNight;
    QTest::newRow("a two-digit year") << "C" << "9 Mar 24" << kFirstNight;
    // en_US shows "M/d/yy", de_DE "dd.MM.yy": the year is read with four digits or two, the day and
    // month with one or two.
    QTest::newRow("en_US, four-digit year") << "en_US" << "12/5/2024" << QDate(2024, 12, 5);
    QTest::newRow("en_US, two-digit year") << "en_US" << "3/9/24" << kFirstNight;
    QTest::newRow("en_US, leading zeros") << "en_US" << "03/09/2024" << kFirstNight;
    QTest::newRow("en_US, month name") << "en_US" << "Mar 9 2024" << kFirstNight;
    QTest::newRow("en_US, ISO") << "en_US" << "2024-03-09" << kFirstNight;
    QTest::newRow("en_US, no such month") << "en_US" << "13/5/2024" << kSecondNight;
    QTest::newRow("de_DE, four-digit year") << "de_DE" << "5.12.2024" << QDate(2024, 12, 5);
    QTest::newRow("de_DE, two-digit year") << "de_DE" << "09.03.24" << kFirstNight;
    QTest::newRow("de_DE, one-digit day and month") << "de_DE" << "9.3.24" << kFirstNight;
    QTest::newRow("de_DE, ISO") << "de_DE" << "2024-03-09" << kFirstNight;
    QTest::newRow("de_DE, the day and month of en_US") << "de_DE" << "12/5/2024" << kSecondNight;
}

// A date typed on the calendar (its first key opens the editor) shows that day once Return is
// pressed; one that cannot be read leaves the day shown, and the editor keeps the text.
void tst_daily::typedDateInTheCalendar()
{
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(QDate, shown);
    const QLocale previous;
    QLocale::setDefault(QLocale(locale));
    const auto restore = qScopeGuard([&previous] { QLocale::setDefault(previous); });
    DailyProfile fixture;
    QVERIFY(fixture.open());
    addFlowNights(fixture);

    Daily page(nullptr);
    page.ReloadGraphs();
    settle();
    QCOMPARE(page.shownDate(), kSecondNight);
    auto *calendar = page.findChild<QCalendarWidget *>();
    auto *days = calendar->findChild<QAbstractItemView *>();
    QSignalSpy loaded(&page, &Daily::dateLoaded);

    QTest::keyClick(days, typed.at(0).toLatin1());
    auto *editor = calendar->findChild<QLineEdit *>(QStringLiteral("calendarDateEntry"));
    QVERIFY(editor && !editor->isHidden());
    QTest::keyClicks(editor, typed.mid(1));
    QCOMPARE(editor->text(), typed);
    if (QTest::currentDataTag() == QLatin1String("a day without data")) {
        calendar->resize(320, 240);
        QVERIFY(calendar->grab().save(testfiles::picturePath(QStringLiteral("dailyCalendarTypedDate.png"))));
    }
    QTest::keyClick(editor, Qt::Key_Return);
    settle();

    QCOMPARE(page.shownDate(), shown);
    QCOMPARE(calendar->selectedDate(), shown);
    QCOMPARE(loaded.size(), shown == kSecondNight ? 0 : 1);
    QCOMPARE(!editor->isHidden(), shown == kSecondNight);
    if (shown != kSecondNight)
        QCOMPARE(calendar->monthShown(), shown.month());
    // Escape drops what was typed.
    QTest::keyClick(editor, Qt::Key_Escape);
    QVERIFY(editor->isHidden());
    QCOMPARE(page.shownDate(), shown);
}

void tst_daily::dayWithoutDataShowsEmptyTexts()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    fixture.addNight(fixture.addMachine<CPAP>(QStringLiteral("C1")), kFirstNight, {QStringLiteral("FlowRate")});

    Daily page(nullptr);
    page.ReloadGraphs();
    page.LoadDate(kFirstNight.addDays(1));
    settle();

    QCOMPARE(page.shownDate(), kFirstNight.addDays(1));
    QVERIFY(!page.loadedDay());
    QVERIFY(!page.graphView()->day());
    QVERIFY(page.graphView()->isEmpty());
    QCOMPARE(page.graphView()->emptyText(), txtNoDataAvailable);
    QCOMPARE(page.graphView()->emptyImage(), QStringLiteral(":/icons/logo-md.png"));
    const QString panel = page.sidePanelHtml(true);
    QVERIFY(panel.contains(QStringLiteral("\"Nothing's here!\"")));
    QVERIFY(panel.contains(QStringLiteral("No data is available for this day.")));
    QVERIFY(!panel.contains(QStringLiteral("No CPAP data is available for this day")));
    QVERIFY(page.findChild<MyTextBrowser *>()->toPlainText().contains(QStringLiteral("No data is available")));
}

void tst_daily::returningToADayReloadsItsEvents()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    addFlowNights(fixture);
    Day *first = fixture.profile()->GetDay(kFirstNight);

    Daily page(nullptr);
    page.ReloadGraphs();
    page.LoadDate(kFirstNight);
    settle();
    QVERIFY(first->eventsLoaded());

    // Leaving it frees its events; coming back reads them from the database again.
    page.LoadDate(kSecondNight);
    settle();
    QVERIFY(!first->eventsLoaded());
    page.LoadDate(kFirstNight);
    settle();
    QVERIFY(first->eventsLoaded());
    QVERIFY(!page.graphView()->findGraph(QStringLiteral("FlowRate"))->isEmpty());
}

void tst_daily::feelingsAreClamped_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("slider");
    QTest::addColumn<double>("spin");

    QTest::newRow("in range") << 70 << 70 << 7.0;
    QTest::newRow("above") << 150 << 100 << 10.0;
    QTest::newRow("negative") << -5 << 0 << 0.0;
}

void tst_daily::feelingsAreClamped()
{
    QFETCH(int, stored);
    QFETCH(int, slider);
    QFETCH(double, spin);

    DailyProfile fixture;
    QVERIFY(fixture.open());
    fixture.addNight(fixture.addMachine<CPAP>(QStringLiteral("C1")), kFirstNight, {QStringLiteral("FlowRate")});
    Session *journal = GetOrCreateJournalSession(kFirstNight);
    QVERIFY(journal);
    journal->settings()[ch::FeelingMeter] = stored;

    Daily page(nullptr);
    page.ReloadGraphs();
    QCOMPARE(page.shownDate(), kFirstNight);
    QCOMPARE(page.findChild<QSlider *>(QStringLiteral("ZombieSlider"))->value(), slider);
    QCOMPARE(page.findChild<QDoubleSpinBox *>(QStringLiteral("ZombieSpinBox"))->value(), spin);
}

void tst_daily::unloadStoresChangedJournal()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    fixture.addNight(fixture.addMachine<CPAP>(QStringLiteral("C1")), kFirstNight, {QStringLiteral("FlowRate")});

    Daily page(nullptr);
    page.ReloadGraphs();
    Session *journal = GetOrCreateJournalSession(kFirstNight);
    QVERIFY(journal);
    journal->settings()[ch::Weight] = 81.5;
    journal->setChanged(true);

    page.Unload(kFirstNight);
    QVERIFY(!journal->IsChanged());
    QVERIFY(journal->settings().value(ch::LastUpdated).toDateTime().isValid());
    QCOMPARE(fixture.stored->db()
                 .scalar(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE machine_id = ?"),
                         {journal->machine()->m_databaseId})
                 .toInt(),
             1);
}

void tst_daily::unloadWithoutDateClearsView()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    fixture.addNight(fixture.addMachine<CPAP>(QStringLiteral("C1")), kFirstNight, {QStringLiteral("FlowRate")});

    Daily page(nullptr);
    page.graphView()->setDay(fixture.profile()->GetDay(kFirstNight));
    page.Unload(QDate());
    QVERIFY(!page.graphView()->day());
}

void tst_daily::dayButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("skipEmpty");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("journalOnly");
    QTest::addColumn<QDate>("expected");

    const QDate none;
    QTest::newRow("next, skipping") << "nextDayButton" << true << kFirstNight << none << kSecondNight;
    QTest::newRow("previous, skipping") << "prevDayButton" << true << kSecondNight << none << kFirstNight;
    QTest::newRow("next, day by day") << "nextDayButton" << false << kFirstNight << none << kFirstNight.addDays(1);
    QTest::newRow("previous, day by day")
        << "prevDayButton" << false << kSecondNight << none << kSecondNight.addDays(-1);
    QTest::newRow("journal day is not skipped")
        << "nextDayButton" << true << kFirstNight << kFirstNight.addDays(1) << kFirstNight.addDays(1);
    const QDate lastOximetry = kSecondNight.addDays(2);
    QTest::newRow("90 days back is reached")
        << "prevDayButton" << true << lastOximetry.addDays(90) << none << lastOximetry;
    QTest::newRow("91 days back is too far")
        << "prevDayButton" << true << lastOximetry.addDays(91) << none << lastOximetry.addDays(91);
    QTest::newRow("most recent day") << "todayButton" << true << kFirstNight << none << kSecondNight.addDays(2);
}

void tst_daily::dayButtons()
{
    QFETCH(QString, button);
    QFETCH(bool, skipEmpty);
    QFETCH(QDate, from);
    QFETCH(QDate, journalOnly);
    QFETCH(QDate, expected);

    DailyProfile fixture;
    QVERIFY(fixture.open());
    addFlowNights(fixture);
    // Oximetry ends two days after the last CPAP night.
    fixture.addNight(fixture.addMachine<Oximeter>(QStringLiteral("O1")), kSecondNight.addDays(2),
                     {QStringLiteral("SPO2")});
    if (journalOnly.isValid())
        QVERIFY(GetOrCreateJournalSession(journalOnly));
    (*fixture.profile())[kKeySkipEmptyDays] = skipEmpty;

    Daily page(nullptr);
    page.ReloadGraphs();
    page.LoadDate(from);
    settle();
    QCOMPARE(page.shownDate(), from);

    QTest::mouseClick(page.findChild<QToolButton *>(button), Qt::LeftButton);
    settle();
    QCOMPARE(page.shownDate(), expected);
}

void tst_daily::viewSizeCentresWindow_data()
{
    QTest::addColumn<int>("centre");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    // Minutes after 22:00 of the night; the data runs from 0 to 360.
    QTest::newRow("centred") << 240 << 10 << 235 << 245;
    QTest::newRow("near the start") << 1 << 10 << 0 << 10;
    QTest::newRow("near the end") << 359 << 10 << 350 << 360;
}

void tst_daily::viewSizeCentresWindow()
{
    QFETCH(int, centre);
    QFETCH(int, minutes);
    QFETCH(int, start);
    QFETCH(int, end);

    DailyProfile fixture;
    QVERIFY(fixture.open());
    fixture.addNight(fixture.addMachine<CPAP>(QStringLiteral("C1")), kFirstNight,
                     {QStringLiteral("FlowRate"), QStringLiteral("Obstructive")});
    Daily page(nullptr);
    page.ReloadGraphs();
    gGraph *flags = page.graphView()->findGraph(QStringLiteral("SF"));
    const qint64 middle = evening(kFirstNight) + centre * kMinute;
    page.graphView()->SetXBounds(middle - kMinute, middle + kMinute, 0, false);
    QCOMPARE(flags->MinX(), evening(kFirstNight));
    QCOMPARE(flags->MaxX(), evening(kFirstNight, 6));

    page.findChild<QSlider *>(QStringLiteral("evViewSlider"))->setValue(minutes);
    QCOMPARE(fixture.profile()->general->eventWindowSize(), double(minutes));
    gGraph *flow = page.graphView()->findGraph(QStringLiteral("FlowRate"));
    QCOMPARE(flow->minX(), evening(kFirstNight) + start * kMinute);
    QCOMPARE(flow->maxX(), evening(kFirstNight) + end * kMinute);
}

void tst_daily::lineCursorShowsTimeOrEmptyText()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    Daily page(nullptr);
    page.ReloadGraphs();
    MyLabel *label = page.findChild<MyLabel *>();
    QVERIFY(label);

    page.on_LineCursorUpdate(0);
    QCOMPARE(label->text(), txtNoDataAvailable);
    const QDateTime when(kFirstNight, QTime(23, 4, 5, 678));
    page.on_LineCursorUpdate(double(when.toMSecsSinceEpoch()));
    QCOMPARE(label->text(), QLocale().toString(when, QStringLiteral("MMM dd HH:mm:ss.zzz")));
    page.on_RangeUpdate(0, 0);
    QCOMPARE(label->text(), txtNoDataAvailable);
}

void tst_daily::pageRendersOffscreen()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    CPAP *cpap = fixture.addMachine<CPAP>(QStringLiteral("C1"));
    fixture.addNight(cpap, kFirstNight,
                     {QStringLiteral("FlowRate"), QStringLiteral("Pressure"), QStringLiteral("Leak"),
                      QStringLiteral("Obstructive"), QStringLiteral("Hypopnea")});
    fixture.addNight(fixture.addMachine<Oximeter>(QStringLiteral("O1")), kFirstNight,
                     {QStringLiteral("Pulse"), QStringLiteral("SPO2")});
    appSettings->setDailyPanelWidth(330);
    appSettings->setCalendarVisible(true);

    Daily page(nullptr);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(1280, 800);
    page.show();
    page.ReloadGraphs();
    page.setSidebarVisible(true);
    page.graphView()->updateScale();
    settle();

    // The graph view draws through its own frame function, which a widget grab does not reach.
    QImage image = page.grab().toImage();
    {
        QPainter painter(&image);
        painter.drawPixmap(page.graphView()->mapTo(&page, QPoint(0, 0)), page.graphView()->renderPixmap());
    }
    QVERIFY(image.save(testfiles::picturePath(QStringLiteral("dailyPage.png"))));
    for (const char *name : {"SF", "FlowRate", "Pressure", "Leak", "Pulse", "SPO2"})
        QVERIFY2(!page.graphView()->findGraph(QString::fromLatin1(name))->isEmpty(), name);
}

QUILM_TEST_MAIN(tst_daily)
#include "tst_daily.moc"
