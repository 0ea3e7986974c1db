#include "dailyFixture.h"

#include "support/isolatedSettings.h"
#include "support/testMain.h"

#include "pages/daily.h"
#include "pages/myTextBrowser.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/profiles/applicationSettings.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/myLabel.h"

#include <QSplitter>
#include <QTest>

namespace {

const QDate kNight(2024, 3, 9);
const QDate kOtherNight(2024, 3, 12);

} // namespace

// How the page fills its panel and empty view for each kind of day, and what it keeps between
// loads and pages.
class tst_dailyDays : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void sidePanelForDayKinds_data();
    void sidePanelForDayKinds();
    void pieChartFollowsSetting_data();
    void pieChartFollowsSetting();
    void graphLayoutOutlivesPage();
    void refitAfterTimeCorrection_data();
    void refitAfterTimeCorrection();
    void sidebarWidthIsRemembered();
    void emptyTextFollowsTheDay();

private:
    IsolatedSettings m_settings;
};

void tst_dailyDays::initTestCase()
{
    QVERIFY(m_settings.install(QStringLiteral("tst_dailyDays")));
    StoredProfile::prepareProcess();
}

void tst_dailyDays::cleanupTestCase()
{
    StoredProfile::finishProcess();
}

void tst_dailyDays::cleanup()
{
    sidePanelHtmlParts = {};
    appSettings->setEnablePieChart(true);
}

void tst_dailyDays::sidePanelForDayKinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<QString>("emptyText");
    QTest::addColumn<QString>("emptyImage");

    const QString logo = QStringLiteral(":/icons/logo-md.png");
    const QString nothing = QStringLiteral("No data is available for this day.");
    const QString noCpap = QStringLiteral("No CPAP data is available for this day");
    const QString allOff = QStringLiteral("Sessions all off!");

    // A device that records hours only, with no AHI events anywhere in the profile.
    QTest::newRow("compliance only") << "summary" << QStringList() << QStringList{nothing, noCpap, allOff}
                                     << txtSettingsAndComplianceOnly << QStringLiteral(":/icons/sadface.png");
    QTest::newRow("summary night, events elsewhere")
        << "summary+events" << QStringList() << QStringList{nothing, allOff} << txtSummaryDataOnly << logo;
    QTest::newRow("sessions switched off")
        << "disabled" << QStringList{allOff, QStringLiteral("Sessions exist for this day but are switched off.")}
        << QStringList{nothing} << txtSessionsSwitchedOff << logo;
    QTest::newRow("oximetry only") << "oximetry" << QStringList{noCpap} << QStringList{nothing, allOff}
                                   << txtNoDataAvailable << logo;
}

void tst_dailyDays::sidePanelForDayKinds()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, absent);
    QFETCH(QString, emptyText);
    QFETCH(QString, emptyImage);

    DailyProfile fixture;
    QVERIFY(fixture.open());
    if (kind == QLatin1String("oximetry")) {
        fixture.addNight(fixture.addMachine<Oximeter>(QStringLiteral("O1")), kNight, {QStringLiteral("SPO2")});
    } else {
        CPAP *cpap = fixture.addMachine<CPAP>(QStringLiteral("C1"));
        const QStringList codes =
            kind == QLatin1String("disabled") ? QStringList{QStringLiteral("Pressure")} : QStringList();
        Session *night = fixture.addNight(cpap, kNight, codes);
        if (kind == QLatin1String("disabled"))
            night->setEnabled(false);
        if (kind == QLatin1String("summary+events"))
            fixture.addNight(cpap, kOtherNight, {QStringLiteral("Obstructive")});
    }

    Daily page(nullptr);
    page.LoadDate(kNight);
    QCoreApplication::processEvents();
    QCOMPARE(page.shownDate(), kNight);

    const QString panel = page.sidePanelHtml(true);
    for (const QString &text : shown)
        QVERIFY2(panel.contains(text), qPrintable(text));
    for (const QString &text : absent)
        QVERIFY2(!panel.contains(text), qPrintable(text));
    QCOMPARE(page.graphView()->emptyText(), emptyText);
    QCOMPARE(page.graphView()->emptyImage(), emptyImage);
}

void tst_dailyDays::pieChartFollowsSetting_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("pie on") << true;
    QTest::newRow("pie off") << false;
}

void tst_dailyDays::pieChartFollowsSetting()
{
    QFETCH(bool, enabled);
    DailyProfile fixture;
    QVERIFY(fixture.open());
    appSettings->setEnablePieChart(enabled);
    appSettings->setCalendarVisible(true);

    Daily page(nullptr);
    page.ReloadGraphs();
    const QString pie = QStringLiteral("the pie");
    sidePanelHtmlParts[5] = pie;
    MyTextBrowser *browser = page.findChild<MyTextBrowser *>();
    QFrame *calendar = page.findChild<QFrame *>(QStringLiteral("calendarFrame"));

    page.reloadSidebarHtml();
    QCOMPARE(browser->toPlainText().contains(pie), enabled);
    QVERIFY(!page.sidePanelHtml(false).contains(pie));

    // A screenshot goes without the calendar and the pie, which come back afterwards.
    page.hideForScreenshot();
    QVERIFY(calendar->isHidden());
    QVERIFY(!browser->toPlainText().contains(pie));
    page.showAfterScreenshot();
    QVERIFY(!calendar->isHidden());
    QCOMPARE(browser->toPlainText().contains(pie), enabled);
}

void tst_dailyDays::graphLayoutOutlivesPage()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    fixture.addNight(fixture.addMachine<CPAP>(QStringLiteral("C1")), kNight,
                     {QStringLiteral("Pressure"), QStringLiteral("Leak")});
    {
        Daily page(nullptr);
        page.graphView()->findGraph(QStringLiteral("Leak"))->setVisible(false);
        page.graphView()->setGraphOrder(true, {QStringLiteral("SF"), QStringLiteral("Leak")});
    }
    Daily page(nullptr);
    QVERIFY(!page.graphView()->findGraph(QStringLiteral("Leak"))->visible());
    QCOMPARE(page.graphView()->graphs().value(1)->name(), QStringLiteral("Leak"));
}

void tst_dailyDays::refitAfterTimeCorrection_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    // Minutes after 22:00; the data runs from 0 to 360.
    QTest::newRow("inside stays") << 60 << 120 << 60 << 120;
    QTest::newRow("overlap is clipped") << 300 << 420 << 300 << 360;
    QTest::newRow("outside becomes the whole night") << 400 << 460 << 0 << 360;
}

void tst_dailyDays::refitAfterTimeCorrection()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, start);
    QFETCH(int, end);

    DailyProfile fixture;
    QVERIFY(fixture.open());
    fixture.addNight(fixture.addMachine<CPAP>(QStringLiteral("C1")), kNight, {QStringLiteral("Pressure")});
    Daily page(nullptr);
    page.ReloadGraphs();
    const qint64 base = evening(kNight);
    // As after a correction that moved the data under the window.
    for (gGraph *graph : page.graphView()->graphs()) {
        graph->SetMinX(base + from * kMinute);
        graph->SetMaxX(base + to * kMinute);
    }

    page.RefreshGraphBounds();
    gGraph *pressure = page.graphView()->findGraph(QStringLiteral("Pressure"));
    QCOMPARE(pressure->minX(), base + start * kMinute);
    QCOMPARE(pressure->maxX(), base + end * kMinute);
}

void tst_dailyDays::sidebarWidthIsRemembered()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    appSettings->setDailyPanelWidth(300);
    Daily page(nullptr);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(1000, 600);
    page.show();
    page.ReloadGraphs();
    auto *splitter = page.findChild<QSplitter *>(QStringLiteral("splitter_2"));

    splitter->setSizes({320, 680});
    emit splitter->splitterMoved(320, 1);
    QCOMPARE(appSettings->dailyPanelWidth(), 320);

    // Closing the panel keeps the width it had.
    page.setSidebarVisible(false);
    QCOMPARE(splitter->sizes().value(0), 0);
    emit splitter->splitterMoved(0, 1);
    QCOMPARE(appSettings->dailyPanelWidth(), 320);
    page.setSidebarVisible(true);
    QCOMPARE(splitter->sizes().value(0), 320);
}

// The empty view's text belongs to the day shown: a night with graphs after a summary-only one
// neither keeps nor shows the summary-only text.
void tst_dailyDays::emptyTextFollowsTheDay()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    CPAP *cpap = fixture.addMachine<CPAP>(QStringLiteral("C1"));
    fixture.addNight(cpap, kNight, {});
    fixture.addNight(cpap, kOtherNight, {QStringLiteral("Pressure"), QStringLiteral("Obstructive")});
    Daily page(nullptr);

    page.LoadDate(kNight);
    QCoreApplication::processEvents();
    QCOMPARE(page.graphView()->emptyText(), txtSummaryDataOnly);
    page.on_LineCursorUpdate(0);
    QCOMPARE(page.rangeLabel()->text(), txtSummaryDataOnly);

    page.LoadDate(kOtherNight);
    QCoreApplication::processEvents();
    QVERIFY(page.graphView()->visibleGraphs() > 0);
    QVERIFY(page.graphView()->emptyText() != txtSummaryDataOnly);
    page.on_LineCursorUpdate(0);
    QCOMPARE(page.rangeLabel()->text(), page.graphView()->timeRangeText());
    page.on_RangeUpdate(0, 0);
    QCOMPARE(page.rangeLabel()->text(), page.graphView()->timeRangeText());

    page.LoadDate(kNight);
    QCoreApplication::processEvents();
    page.on_RangeUpdate(0, 0);
    QCOMPARE(page.rangeLabel()->text(), txtSummaryDataOnly);
}

QUILM_TEST_MAIN(tst_dailyDays)
#include "tst_dailyDays.moc"
