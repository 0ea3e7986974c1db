#include "overviewFixture.h"

#include "support/isolatedSettings.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include "pages/comboCheckDelegate.h"
#include "pages/saveGraphLayoutSettings.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/formatting.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "graphs/gAHIChart.h"
#include "graphs/gOverviewGraph.h"
#include "graphs/gPressureChart.h"
#include "graphs/gSessionTimesChart.h"
#include "graphs/gSummaryChart.h"
#include "graphs/gTTIAChart.h"
#include "graphs/gUsageChart.h"
#include "graphs/gXAxisDay.h"
#include "graphs/gXGrid.h"
#include "graphs/gYAxis.h"
#include "graphs/gYAxisTime.h"
#include "graphs/gYAxisWeight.h"
#include "graphs/myLabel.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace {

const QStringList kFixedGraphs = {"AHIBreakdown", "Usage", "New Session", "Pressure Settings", "TTIA"};
const QStringList kJournalGraphs = {"Weight", "BMI", "Feeling"};

// Four weeks of nights up to 28 March 2024, each a little different.
void fillWeeks(OverviewProfile &profile)
{
    const QDate last(2024, 3, 28);
    for (int i = 0; i < 28; ++i) {
        const QDate date = last.addDays(-i);
        if (i % 9 == 4)
            continue; // a night off
        profile.night(date, 4.5 + (i % 5) * 0.8, i % 7, (i * 3) % 11);
        if (i % 6 == 0)
            profile.weight(date, 82.0 - i * 0.1);
    }
}

// The per-channel graphs of the view, by name, in view order.
QStringList channelGraphs(const gGraphView *view)
{
    QStringList names = graphNames(view);
    for (const QString &name : kFixedGraphs + kJournalGraphs)
        names.removeOne(name);
    return names;
}

// The texts of the graph list.
QStringList comboTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

template <typename T>
T *layerOf(gGraph *graph)
{
    for (Layer *layer : graph->layers()) {
        if (auto *found = dynamic_cast<T *>(layer))
            return found;
    }
    return nullptr;
}

template <typename T>
bool hasLayer(gGraph *graph)
{
    return layerOf<T>(graph) != nullptr;
}

gSummaryChart *chartOf(gGraph *graph)
{
    return layerOf<gSummaryChart>(graph);
}

// Shows page, off the screen, over the whole range of the records: every graph is listed before
// the first layout, as when the window opens a profile.
void showEverything(Overview &page, const QSize &size)
{
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.form()->rangeCombo->setCurrentIndex(7);
    page.refreshGraphs();
    page.resize(size);
    page.show();
    QCoreApplication::processEvents();
}

// The first control of the tool bar given less than its size (its text would show cut); the
// painted date label shrinks its text by design.
QString squeezedWithin(const QWidget *bar)
{
    for (const QWidget *control : bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (control->isVisible() && control->sizeHint().isValid() && control->width() < control->sizeHint().width())
            return QStringLiteral("%1: %2 < %3")
                .arg(control->objectName())
                .arg(control->width())
                .arg(control->sizeHint().width());
    }
    return {};
}

} // namespace

class tst_overview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void formHasItsNamesAndTexts();
    void chartSet_data();
    void chartSet();
    void channelTitleByLength_data();
    void channelTitleByLength();
    void waveformChannelsWithOwnCharts();
    void rebuildKeepsRangeAndLayout();
    void graphListFollowsEmptyReports();
    void hideAndShowGraphs();
    void chartsEmptyByRange_data();
    void chartsEmptyByRange();
    void cursorAndRangeLabels();
    void layoutButtonsShareOneManager();
    void graphOrderResetAfterRebuild();
    void pageRendersOffscreen();
    void toolBarKeepsItsControlsWhole();
    void graphListFollowsTheRange();
    void yearAxesStayApart_data();
    void yearAxesStayApart();

private:
    IsolatedSettings m_settings;
};

void tst_overview::initTestCase()
{
    QVERIFY(m_settings.install(QStringLiteral("tst_overview")));
    StoredProfile::prepareProcess();
}

void tst_overview::cleanupTestCase()
{
    StoredProfile::finishProcess();
}

void tst_overview::formHasItsNamesAndTexts()
{
    OverviewProfile profile;
    QVERIFY(profile.open());
    Overview page(nullptr, nullptr);
    const Ui::Overview *ui = page.form();

    QCOMPARE(page.objectName(), QStringLiteral("Overview"));
    QCOMPARE(comboTexts(ui->rangeCombo),
             (QStringList{"Last Week", "Last Two Weeks", "Last Month", "Last Two Months", "Last Three Months",
                          "Last 6 Months", "Last Year", "Everything", "Custom", "Snapshot"}));
    // The stored entry is selected, not applied.
    QCOMPARE(ui->rangeCombo->currentIndex(), 4);
    QVERIFY(!page.startDate().isValid());
    QCOMPARE(comboTexts(ui->graphCombo), QStringList{"Graphs"});
    QCOMPARE(ui->zoomButton->text(), QStringLiteral("..."));
    QVERIFY(!ui->zoomButton->icon().isNull());
    QCOMPARE(QString::fromLatin1(overviewZoomButtonStyle).size(), 226);
    QCOMPARE(ui->layout->text(), QStringLiteral("Layout"));
    QCOMPARE(ui->graphHelp->text(), QStringLiteral("Hint"));
    QVERIFY(ui->dateStart->calendarPopup());
    QVERIFY(dynamic_cast<ComboCheckDelegate *>(ui->graphCombo->view()->itemDelegate()));

    // Left to right below the graphs.
    QStringList bar;
    for (int i = 0; i < ui->horizontalLayout->count(); ++i) {
        QLayoutItem *item = ui->horizontalLayout->itemAt(i);
        bar << (item->widget() ? item->widget()->objectName() : item->layout() ? item->layout()->objectName()
                                                                                : QStringLiteral("spacer"));
    }
    QCOMPARE(bar, (QStringList{"label_3", "rangeCombo", "dateStartLabel", "dateStart", "dateEndLabel", "dateEnd",
                               "zoomButton", "spacer", "dateLayout", "graphHelp", "layout", "graphCombo"}));
    QCOMPARE(ui->verticalLayout->indexOf(ui->graphArea), 0);
    QCOMPARE(ui->verticalLayout->indexOf(ui->frame), 1);
    QCOMPARE(ui->dateLayout->indexOf(page.dateDisplay()), 0);
    QCOMPARE(page.dateDisplay()->text(), QStringLiteral("[Date Widget]"));
    QCOMPARE(page.graphView->emptyImage(), QStringLiteral(":/icons/logo-md.png"));
}

void tst_overview::chartSet_data()
{
    QTest::addColumn<bool>("rdi");
    QTest::addColumn<int>("steadyBreathing");
    QTest::addColumn<QStringList>("channels");

    const QStringList standard = {"Leak", "RespRate", "MinuteVent", "TidalVolume", "CSR", "PB", "LeakSpan", "FLG"};
    QTest::newRow("AHI") << false << 0 << standard;
    QTest::newRow("RDI") << true << 0 << standard;
    QTest::newRow("steady breathing 1") << false << 1 << standard;
    QTest::newRow("steady breathing 2") << false << 2 << standard + QStringList{"SteadyBreathing", "SteadyBreathingSpan"};
}

void tst_overview::chartSet()
{
    QFETCH(bool, rdi);
    QFETCH(int, steadyBreathing);
    QFETCH(QStringList, channels);

    OverviewProfile profile;
    QVERIFY(profile.open());
    (*p_profile)[QStringLiteral("CalculateRDI")] = rdi;
    (*p_profile)[QStringLiteral("SteadyBreathing")] = steadyBreathing;
    p_profile->general->refreshCache();
    p_profile->cpap->refreshCache();
    Overview page(nullptr, nullptr);
    gGraphView *view = page.graphView;

    const QStringList names = graphNames(view);
    QCOMPARE(names.mid(0, 5), kFixedGraphs);
    QCOMPARE(names.mid(names.size() - 3), kJournalGraphs);
    QStringList found = channelGraphs(view);
    QStringList expected = channels;
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);

    struct Graph {
        const char *name;
        QString title;
        QString units;
        bool (*chart)(gGraph *);
    };
    const Graph graphs[] = {
        {"AHIBreakdown", rdi ? txtRDI : txtAHI,
         rdi ? QStringLiteral("Respiratory\nDisturbance\nIndex") : QStringLiteral("Apnea\nHypopnea\nIndex"),
         hasLayer<gAHIChart>},
        {"Usage", "Usage", "Usage\n(hours)", hasLayer<gUsageChart>},
        {"New Session", "Session Times", "Session Times", hasLayer<gSessionTimesChart>},
        {"Pressure Settings", txtPressure, txtPressure + "\n(" + txtUnitCmH2O + ")", hasLayer<gPressureChart>},
        {"TTIA", "Total Time in Apnea", "Total Time in Apnea\n(Minutes)", hasLayer<gTTIAChart>},
        {"Weight", txtWeight, txtWeight, hasLayer<gOverviewGraph>},
        {"BMI", txtBMI, "Body\nMass\nIndex", hasLayer<gOverviewGraph>},
        {"Feeling", txtFeeling, "How you felt\n(1-10)", hasLayer<gOverviewGraph>},
    };
    for (const Graph &g : graphs) {
        gGraph *graph = view->findGraph(QString::fromLatin1(g.name));
        QVERIFY2(graph, g.name);
        QCOMPARE(graph->title(), g.title);
        QCOMPARE(graph->units(), g.units);
        QVERIFY2(g.chart(graph), g.name);
        QVERIFY(hasLayer<gXAxisDay>(graph));
        QVERIFY(hasLayer<gXGrid>(graph));
    }
    QVERIFY(hasLayer<gYAxisTime>(view->findGraph("New Session")));
    QVERIFY(hasLayer<gYAxisWeight>(view->findGraph("Weight")));

    // Every channel graph has its chart, followed for empty reports.
    QCOMPARE(page.summaryCharts().size(), channels.size());
    for (const QString &name : channels) {
        gGraph *graph = view->findGraph(name);
        gSummaryChart *chart = chartOf(graph);
        QVERIFY2(chart, qPrintable(name));
        QCOMPARE(page.summaryCharts().value(chart), graph);
        QCOMPARE(graph->units(), schema::channel[name].description());
    }
    const auto *weight = layerOf<gOverviewGraph>(view->findGraph("Weight"));
    QVERIFY(weight);
    QCOMPARE(weight->machineType(), MT_JOURNAL);
    QCOMPARE(weight->codes(), QList<ChannelID>{ch::Weight});
    QCOMPARE(weight->types(), QList<SummaryType>{SummaryType::SettingAvg});
}

void tst_overview::channelTitleByLength_data()
{
    QTest::addColumn<QString>("fullname");
    QTest::addColumn<bool>("keepsName");
    QTest::newRow("16 characters") << QStringLiteral("Sixteen chars ok") << true;
    QTest::newRow("17 characters") << QStringLiteral("Seventeen chars!!") << false;
}

void tst_overview::channelTitleByLength()
{
    QFETCH(QString, fullname);
    QFETCH(bool, keepsName);

    OverviewProfile profile;
    QVERIFY(profile.open());
    schema::Channel &leak = schema::channel[ch::Leak];
    const QString oldName = leak.fullname();
    leak.setFullname(fullname);
    Overview page(nullptr, nullptr);
    const QString title = page.graphView->findGraph(leak.code())->title();
    leak.setFullname(oldName);
    QCOMPARE(title, keepsName ? fullname : leak.label());
}

void tst_overview::waveformChannelsWithOwnCharts()
{
    OverviewProfile profile;
    QVERIFY(profile.open());
    schema::Channel &ahi = schema::channel[ch::AHI];
    schema::Channel &pressure = schema::channel[ch::Pressure];
    schema::Channel &snore = schema::channel[ch::Snore];
    for (schema::Channel *channel : {&ahi, &pressure, &snore})
        channel->setShowInOverview(true);
    Overview page(nullptr, nullptr);
    for (schema::Channel *channel : {&ahi, &pressure, &snore})
        channel->setShowInOverview(false);

    // The AHI and therapy-pressure waveforms keep a graph without a chart, which stays empty.
    for (const QString &code : {ahi.code(), pressure.code()}) {
        gGraph *graph = page.graphView->findGraph(code);
        QVERIFY2(graph, qPrintable(code));
        QVERIFY(!chartOf(graph));
        QVERIFY(graph->isEmpty());
    }
    gSummaryChart *chart = chartOf(page.graphView->findGraph(snore.code()));
    QVERIFY(chart);
    QCOMPARE(chart->code(), ch::Snore);
    QVERIFY(page.summaryCharts().contains(chart));
}

void tst_overview::rebuildKeepsRangeAndLayout()
{
    OverviewProfile profile;
    QVERIFY(profile.open());
    fillWeeks(profile);
    {
        Overview page(nullptr, nullptr);
        page.setDateRange(QDate(2024, 3, 1), QDate(2024, 3, 10), true);
        page.graphView->findGraph("Usage")->setHeight(333);
        page.graphView->findGraph("TTIA")->setVisible(false);
        page.rebuildGraphs(true);
        // The graphs are new; the layout stored before the rebuild comes back, the heights reset.
        QCOMPARE(page.graphView->findGraph("TTIA")->visible(), false);
        qint64 minx = 0;
        qint64 maxx = 0;
        page.graphView->GetXBounds(minx, maxx);
        QCOMPARE(localDate(minx), QDate(2024, 3, 1));
        QCOMPARE(localDate(maxx), QDate(2024, 3, 10));
        QVERIFY(!page.graphView->findGraph("Leak")->isEmpty());
        QVERIFY(page.graphView->findGraph("FLG")->isEmpty());
        page.graphView->findGraph("BMI")->setVisible(false);
    }
    // The page stores its layout when it goes, under "Overview".
    Overview page(nullptr, nullptr);
    QCOMPARE(page.graphView->findGraph("BMI")->visible(), false);
    QCOMPARE(page.graphView->findGraph("TTIA")->visible(), false);
}

void tst_overview::graphListFollowsEmptyReports()
{
    OverviewProfile profile;
    QVERIFY(profile.open());
    fillWeeks(profile);
    Overview page(nullptr, nullptr);
    page.refreshGraphs();
    page.setDateRange(QDate(2024, 3, 10), QDate(2024, 3, 20), true);
    gSummaryChart *leak = chartOf(page.graphView->findGraph("Leak"));
    QVERIFY(leak);
    QComboBox *combo = page.form()->graphCombo;
    const QStringList listed = comboTexts(combo);
    QVERIFY(listed.contains(QStringLiteral("Leak Rate")));

    // A chart the page does not follow is ignored.
    gSummaryChart stranger(QStringLiteral("X"), MT_CPAP);
    combo->setItemText(0, QStringLiteral("mark"));
    page.on_summaryChartEmpty(&stranger, 0, 1, true);
    QCOMPARE(combo->itemText(0), QStringLiteral("mark"));
    // A report that agrees with the list changes nothing.
    emit leak->summaryChartEmpty(leak, 0, 1, false);
    QCOMPARE(combo->itemText(0), QStringLiteral("mark"));
    // One that differs has the list made again from the range's days, which hold leak.
    emit leak->summaryChartEmpty(leak, 0, 1, true);
    QCOMPARE(comboTexts(combo), listed);
    QVERIFY(!leak->isEmpty());
}

void tst_overview::hideAndShowGraphs()
{
    OverviewProfile profile;
    QVERIFY(profile.open());
    fillWeeks(profile);
    Overview page(nullptr, nullptr);
    page.graphView->findGraph("Leak")->setVisible(true);
    page.graphView->setDay(nullptr);
    page.updateGraphCombo();
    QComboBox *combo = page.form()->graphCombo;

    // Graphs whose layers all report empty stay off the list: the journal's BMI and Feeling here.
    QStringList listed = comboTexts(combo).mid(1, combo->count() - 2);
    QVERIFY(listed.contains(QStringLiteral("Usage")));
    QVERIFY(listed.contains(txtWeight));
    QVERIFY(!listed.contains(txtFeeling));
    const int n = listed.size();
    QCOMPARE(combo->itemText(0), QStringLiteral("%1 Graphs").arg(n));
    QCOMPARE(combo->itemText(n + 1), QStringLiteral("Hide All Graphs"));
    QCOMPARE(combo->itemData(n + 1, Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // Hiding one: the all-graphs entry keeps its text and loses its mark.
    const int usage = listed.indexOf(QStringLiteral("Usage")) + 1;
    page.on_graphCombo_activated(usage);
    QVERIFY(!page.graphView->findGraph("Usage")->visible());
    QCOMPARE(combo->itemData(usage, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(combo->itemText(0), QStringLiteral("%1 of %2 Graphs").arg(n - 1).arg(n));
    QCOMPARE(combo->itemText(n + 1), QStringLiteral("Hide All Graphs"));
    QCOMPARE(combo->itemData(n + 1, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(combo->currentIndex(), 0);

    // The all-graphs entry, reading "Hide All Graphs", hides the rest.
    page.on_graphCombo_activated(n + 1);
    for (int i = 1; i <= n; ++i)
        QVERIFY(!page.graphView->findGraphTitle(combo->itemText(i))->visible());
    QCOMPARE(combo->itemText(0), QStringLiteral("0 of %1 Graphs").arg(n));
    QCOMPARE(combo->itemText(n + 1), QStringLiteral("Show All Graphs"));
    QCOMPARE(combo->itemData(n + 1, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(page.graphView->visibleGraphs(), 0);
    QCOMPARE(page.graphView->emptyText(), txtGraphsSwitchedOff);

    // Now reading "Show All Graphs", it brings them all back.
    page.on_graphCombo_activated(n + 1);
    QCOMPARE(page.graphView->visibleGraphs(), n);
    QCOMPARE(combo->itemText(0), QStringLiteral("%1 Graphs").arg(n));
    QCOMPARE(combo->itemText(n + 1), QStringLiteral("Hide All Graphs"));

    // Index 0 and negative indexes toggle nothing.
    page.on_graphCombo_activated(0);
    page.on_graphCombo_activated(-1);
    QCOMPARE(page.graphView->visibleGraphs(), n);
}

void tst_overview::chartsEmptyByRange_data()
{
    QTest::addColumn<QDate>("previousStart");
    QTest::addColumn<QDate>("previousEnd");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<bool>("leakShown");

    // The nights lie from 1 to 28 March.
    QTest::newRow("nights") << QDate() << QDate() << QDate(2024, 3, 10) << QDate(2024, 3, 20) << true;
    QTest::newRow("before the nights") << QDate() << QDate() << QDate(2024, 2, 1) << QDate(2024, 2, 9) << false;
    QTest::newRow("nights after a range without") << QDate(2024, 2, 1) << QDate(2024, 2, 9) << QDate(2024, 3, 12)
                                                  << QDate(2024, 3, 18) << true;
    QTest::newRow("inside a range shown before") << QDate(2024, 3, 1) << QDate(2024, 3, 28) << QDate(2024, 3, 12)
                                                 << QDate(2024, 3, 18) << true;
    QTest::newRow("without nights after nights") << QDate(2024, 3, 10) << QDate(2024, 3, 20) << QDate(2024, 2, 1)
                                                 << QDate(2024, 2, 9) << false;
    QTest::newRow("after the nights") << QDate(2024, 3, 10) << QDate(2024, 3, 20) << QDate(2024, 4, 1)
                                      << QDate(2024, 4, 9) << false;
}

void tst_overview::chartsEmptyByRange()
{
    QFETCH(QDate, previousStart);
    QFETCH(QDate, previousEnd);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(bool, leakShown);

    OverviewProfile profile;
    QVERIFY(profile.open());
    fillWeeks(profile);
    Overview page(nullptr, nullptr);
    // As the window does with a new page: the charts take the profile's days.
    page.refreshGraphs();
    if (previousStart.isValid())
        page.setDateRange(previousStart, previousEnd, true);
    page.setDateRange(start, end, true);
    QCOMPARE(page.startDate(), start);
    QCOMPARE(page.endDate(), end);
    const QStringList listed = comboTexts(page.form()->graphCombo);
    // Leak and usage in every night, flow limitation in none; a weight every six days, no
    // feeling.
    const struct {
        const char *name;
        bool shown;
    } graphs[] = {{"Leak", leakShown}, {"Usage", leakShown}, {"FLG", false}, {"Weight", leakShown}, {"Feeling", false}};
    for (const auto &graph : graphs) {
        gGraph *g = page.graphView->findGraph(QString::fromLatin1(graph.name));
        QCOMPARE(!g->isEmpty(), graph.shown);
        QCOMPARE(listed.contains(g->title()), graph.shown);
    }
}

void tst_overview::cursorAndRangeLabels()
{
    OverviewProfile profile;
    QVERIFY(profile.open());
    fillWeeks(profile);
    Overview page(nullptr, nullptr);
    MyLabel *label = page.dateDisplay();

    // Charts with data: without a cursor time the label keeps the range, never the empty text.
    QVERIFY(page.graphView->visibleGraphs() > 0);
    page.on_LineCursorUpdate(0);
    QCOMPARE(label->text(), page.graphView->dateRangeText());
    const QDateTime when(QDate(2024, 3, 5), QTime(13, 0));
    page.on_LineCursorUpdate(double(when.toMSecsSinceEpoch()) + 0.7);
    QCOMPARE(label->text(), QLocale().toString(when, QStringLiteral("dd MMM yyyy (dddd)")));

    page.setDateRange(QDate(2024, 3, 1), QDate(2024, 3, 10), true);
    page.on_RangeUpdate(1.0, 2.0);
    QCOMPARE(label->text(), page.graphView->dateRangeText());
    page.on_RangeUpdate(double(when.toMSecsSinceEpoch()), double(when.toMSecsSinceEpoch()) + 1);
    QCOMPARE(label->text(), page.graphView->dateRangeText());

    const float size = float(QApplication::font().pointSizeF()) * 1.3F;
    page.resetFont();
    QCOMPARE(float(label->font().pointSizeF()), size);
}

void tst_overview::layoutButtonsShareOneManager()
{
    OverviewProfile profile;
    QVERIFY(profile.open());
    Overview page(nullptr, nullptr);
    QVERIFY(!page.graphLayoutManager());

    // The windows are modal: each click returns when the window it opened is closed.
    QStringList opened;
    const auto closeWhenShown = [&opened]() {
        QTimer::singleShot(0, [&opened]() {
            QWidget *window = QApplication::activeModalWidget();
            QVERIFY(window);
            opened << window->windowTitle();
            window->close();
        });
    };
    closeWhenShown();
    page.form()->graphHelp->click();
    SaveGraphLayoutSettings *manager = page.graphLayoutManager();
    QVERIFY(manager);
    QVERIFY(manager->shortCutsWindow());

    closeWhenShown();
    page.form()->layout->click();
    QCOMPARE(page.graphLayoutManager(), manager);
    QVERIFY(manager->managerWindow());
    QCOMPARE(opened.size(), 2);
    QCOMPARE(opened.at(1), manager->managerWindow()->windowTitle());
}

void tst_overview::graphOrderResetAfterRebuild()
{
    OverviewProfile profile;
    QVERIFY(profile.open());
    Overview page(nullptr, nullptr);
    const QStringList order = graphNames(page.graphView);
    QStringList moved = order;
    moved.move(0, moved.size() - 1);
    page.graphView->setGraphOrder(false, moved);
    page.rebuildGraphs(true);
    QCOMPARE(graphNames(page.graphView), moved);

    for (int kind : {1, 2}) {
        page.graphView->setGraphOrder(false, moved);
        page.resetGraphOrder(kind);
        QCOMPARE(graphNames(page.graphView), order);
    }
}

void tst_overview::pageRendersOffscreen()
{
    OverviewProfile profile;
    QVERIFY(profile.open());
    fillWeeks(profile);
    Overview page(nullptr, nullptr);
    showEverything(page, QSize(1280, 1400));
    page.graphView->updateScale();
    QCoreApplication::processEvents();

    // The graph view draws through its own frame function, which a widget grab does not reach.
    QImage image = page.grab().toImage();
    {
        QPainter painter(&image);
        painter.drawPixmap(page.graphView->mapTo(&page, QPoint(0, 0)), page.graphView->renderPixmap());
    }
    QVERIFY(image.save(testfiles::picturePath(QStringLiteral("overviewPage.png"))));
    for (const char *name : {"AHIBreakdown", "Usage", "New Session", "Pressure Settings", "TTIA", "Leak", "Weight"})
        QVERIFY2(!page.graphView->findGraph(QString::fromLatin1(name))->isEmpty(), name);
    QCOMPARE(page.startDate(), QDate(2024, 3, 1));
    QCOMPARE(page.endDate(), QDate(2024, 3, 28));
}

// The widest page's tool bar keeps every control whole down to the page's least width, which
// leaves room for the sidebar on a 1023 px screen (the page 845 px wide): Hint and Layout show
// their icons alone below the width their texts need, and their texts again above it.
void tst_overview::toolBarKeepsItsControlsWhole()
{
    OverviewProfile profile;
    QVERIFY(profile.open());
    fillWeeks(profile);
    Overview page(nullptr, nullptr);
    const Ui::Overview *ui = page.form();
    showEverything(page, QSize(1280, 400));
    const int withTexts = ui->frame->sizeHint().width();
    const int least = page.minimumSizeHint().width();
    QCOMPARE(ui->graphHelp->text(), QStringLiteral("Hint"));
    QVERIFY2(least <= 845 && withTexts > 845, qPrintable(QStringLiteral("%1, %2").arg(least).arg(withTexts)));

    // Narrower step by step, then wider again: the width and whether the texts show.
    const QList<std::pair<int, bool>> steps = {{withTexts, true}, {withTexts - 1, false}, {845, false},
                                               {least, false},    {withTexts, true},      {1280, true}};
    for (const auto &[width, texts] : steps) {
        page.resize(width, 400);
        QTRY_COMPARE(ui->frame->width(), width);
        QCoreApplication::processEvents();
        QCOMPARE(ui->graphHelp->text(), texts ? QStringLiteral("Hint") : QString());
        QCOMPARE(ui->layout->text(), texts ? QStringLiteral("Layout") : QString());
        const QString squeezed = squeezedWithin(ui->frame);
        QVERIFY2(squeezed.isEmpty(), qPrintable(QString::number(width) + QStringLiteral(": ") + squeezed));
        if (width == 845)
            QVERIFY(page.grab().save(testfiles::picturePath(QStringLiteral("overviewToolBar-845.png"))));
    }
    QCOMPARE(ui->graphHelp->accessibleName(), QStringLiteral("Hint"));
    QVERIFY(!ui->graphHelp->toolTip().isEmpty());
}

// The graphs listed, and their number, depend on the range's days alone: not on which graphs
// have been drawn, scrolled to, or on the ranges shown before.
void tst_overview::graphListFollowsTheRange()
{
    OverviewProfile profile;
    QVERIFY(profile.open());
    const QDate last(2024, 3, 28);
    for (int i = 0; i < 180; i += 2) {
        const QDate date = last.addDays(-i);
        Session *s = profile.night(date, 6.0, 3, 2);
        const qint64 first = evening(date);
        // Large leaks only in February, inside the last three months; minute ventilation only in
        // October, before them. No night has Cheyne-Stokes or periodic breathing.
        if (date.month() == 2)
            addEvents(*s, ch::LeakSpan, {{first + 3600000, 120}});
        if (date.month() == 10)
            addSteadyWaveform(*s, ch::MinuteVent, first, 60, 7, 60000.0F);
        s->UpdateSummaries();
    }

    Overview page(nullptr, nullptr);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(1280, 700);
    page.show();
    QComboBox *combo = page.form()->graphCombo;
    const auto listed = [combo]() { return comboTexts(combo).mid(1, combo->count() - 2); };
    const auto draw = [&page]() {
        page.graphView->updateScale();
        page.graphView->renderPixmap();
        QCoreApplication::processEvents();
    };
    const QString largeLeak = page.graphView->findGraph(schema::channel[ch::LeakSpan].code())->title();
    const QString minuteVent = page.graphView->findGraph(schema::channel[ch::MinuteVent].code())->title();
    const QString csr = page.graphView->findGraph(schema::channel[ch::CSR].code())->title();
    const QString pb = page.graphView->findGraph(schema::channel[ch::PB].code())->title();

    const int threeMonths = 4;
    const int everything = 7;
    combo->setCurrentIndex(0);
    page.form()->rangeCombo->setCurrentIndex(threeMonths);
    page.refreshGraphs();
    const QStringList shown = listed();
    QVERIFY(shown.contains(largeLeak));
    QVERIFY(shown.contains(QStringLiteral("Usage")));
    for (const QString &title : {minuteVent, csr, pb})
        QVERIFY2(!shown.contains(title), qPrintable(title));
    QCOMPARE(combo->itemText(0), QStringLiteral("%1 Graphs").arg(shown.size()));

    // Drawn, then scrolled to the end and drawn again.
    draw();
    QCOMPARE(listed(), shown);
    page.graphView->scrollBar()->setValue(page.graphView->scrollBar()->maximum());
    draw();
    QCOMPARE(listed(), shown);
    QCOMPARE(combo->itemText(0), QStringLiteral("%1 Graphs").arg(shown.size()));

    // Everything adds the minute ventilation; back to three months gives the first list again.
    page.on_rangeCombo_activated(everything);
    draw();
    QStringList wider = listed();
    QVERIFY(wider.contains(minuteVent));
    wider.removeOne(minuteVent);
    QCOMPARE(wider, shown);
    page.on_rangeCombo_activated(threeMonths);
    draw();
    page.graphView->scrollBar()->setValue(0);
    draw();
    QCOMPARE(listed(), shown);
    QCOMPARE(combo->itemText(0), QStringLiteral("%1 Graphs").arg(shown.size()));
}

void tst_overview::yearAxesStayApart_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("first");
    QTest::newRow("1280x800, month first") << QSize(1280, 800) << false;
    QTest::newRow("1600x1000, day first") << QSize(1600, 1000) << true;
}

// A year's overview, drawn for a look at its date labels and graph titles (the label spacing
// itself is tested with the axis).
void tst_overview::yearAxesStayApart()
{
    QFETCH(QSize, size);
    QFETCH(bool, first);
    const bool dayFirstBefore = dayFirst;
    const auto restore = qScopeGuard([dayFirstBefore]() { dayFirst = dayFirstBefore; });
    dayFirst = first;
    OverviewProfile profile;
    QVERIFY(profile.open());
    const QDate last(2025, 6, 30);
    for (int i = 0; i < 365; ++i)
        profile.night(last.addDays(-i), 5.0 + (i % 7) * 0.4, i % 5, i % 4);

    Overview page(nullptr, nullptr);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(size);
    page.show();
    page.form()->rangeCombo->setCurrentIndex(6);
    page.refreshGraphs();
    page.graphView->updateScale();
    QCoreApplication::processEvents();
    QCOMPARE(page.startDate(), QDate(2024, 7, 1));
    QCOMPARE(page.endDate(), last);
    for (const char *name : {"AHIBreakdown", "Usage", "TTIA", "Leak"})
        QVERIFY2(!page.graphView->findGraph(QString::fromLatin1(name))->isEmpty(), name);

    QImage image = page.grab().toImage();
    {
        QPainter painter(&image);
        painter.drawPixmap(page.graphView->mapTo(&page, QPoint(0, 0)), page.graphView->renderPixmap());
    }
    QVERIFY(image.save(
        testfiles::picturePath(QStringLiteral("overviewYear-%1x%2.png").arg(size.width()).arg(size.height()))));
}

QUILM_TEST_MAIN(tst_overview)
#include "tst_overview.moc"
