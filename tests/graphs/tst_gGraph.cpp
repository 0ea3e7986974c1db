#include <QtTest>

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gLineChart.h"

#include "DormLib/profiles/applicationSettings.h"

#include "support/logCapture.h"
#include "support/testMain.h"
#include "testLayer.h"

#include <QPointer>
#include <QTimer>

#include <memory>

class tst_gGraph : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void duplicateNamesGetSuffix();
    void xBoundsSkipEmptyAndZero();
    void yBoundsIgnoreGenericLayers();
    void physBoundsSkipZeroLayers();
    void roundY_data();
    void roundY();
    void cycleYScaling_data();
    void cycleYScaling();
    void yAxisToolTip_data();
    void yAxisToolTip();
    void zoomX_data();
    void zoomX();
    void minimumHeight();
    void snapshotIgnoresDayAndReset();
    void timerBelongsToTheGraph_data();
    void timerBelongsToTheGraph();
    void firstAndLastLineChart();

private:
    std::unique_ptr<ApplicationSettings> m_settings;
};

void tst_gGraph::init()
{
    m_settings = std::make_unique<ApplicationSettings>(nullptr);
    appSettings = m_settings.get();
}

void tst_gGraph::cleanup()
{
    appSettings = nullptr;
    m_settings.reset();
}

void tst_gGraph::duplicateNamesGetSuffix()
{
    gGraphView view;
    auto *first = new gGraph(QStringLiteral("Pulse"), &view, QStringLiteral("Pulse"), QString(), 100);
    LogCapture log;
    auto *second = new gGraph(QStringLiteral("Pulse"), &view, QStringLiteral("Pulse"), QString(), 100);
    QCOMPARE(second->name(), QStringLiteral("Pulse-1"));
    QCOMPARE(log.count(QtDebugMsg,
                       QStringLiteral("Trying to duplicate \"Pulse\" when a graph with the same name already exists")),
             1);
    QCOMPARE(view.findGraph(QStringLiteral("Pulse")), first);
    QCOMPARE(view.findGraph(QStringLiteral("Pulse-1")), second);

    // A third copy collides with the second: listed, but not indexed.
    auto *third = new gGraph(QStringLiteral("Pulse"), &view, QStringLiteral("Pulse"), QString(), 100);
    QCOMPARE(third->name(), QStringLiteral("Pulse-1"));
    QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Can't have two graphs with the same code string in the same "
                                                  "GraphView!!")),
             1);
    QCOMPARE(view.graphs().size(), 3);
    QCOMPARE(view.findGraph(QStringLiteral("Pulse-1")), second);

    // Registering a graph again changes nothing.
    view.addGraph(first, 0);
    QCOMPARE(view.graphs().size(), 3);
}

void tst_gGraph::xBoundsSkipEmptyAndZero()
{
    gGraph graph(QStringLiteral("g"), nullptr, QString(), QString(), 100);
    graph.SetMinX(111);
    graph.SetMaxX(999);
    auto *empty = new TestLayer;
    empty->empty = true;
    empty->setBounds(50, 5000, 0, 0);
    graph.AddLayer(empty);
    QCOMPARE(graph.MinX(), qint64(0));
    QCOMPARE(graph.fullMinX(), qint64(111));
    QCOMPARE(graph.MaxX(), qint64(0));
    QCOMPARE(graph.fullMaxX(), qint64(999));

    auto *zero = new TestLayer;
    auto *data = new TestLayer;
    data->setBounds(300, 700, 0, 0);
    graph.AddLayer(zero);
    graph.AddLayer(data);
    QCOMPARE(graph.MinX(), qint64(300));
    QCOMPARE(graph.fullMinX(), qint64(300));
    QCOMPARE(graph.MaxX(), qint64(700));
}

void tst_gGraph::yBoundsIgnoreGenericLayers()
{
    gGraph graph(QStringLiteral("g"), nullptr, QString(), QString(), 100);
    auto *axis = new TestLayer;
    axis->setBounds(0, 0, -100, 100);
    graph.AddLayer(axis, PlaceLeft);
    QCOMPARE(graph.MinY(), 0.0F);
    QCOMPARE(graph.MaxY(), 0.0F);

    auto *chart = new TestLayer;
    chart->setLayerType(KindLineChart);
    chart->setBounds(0, 0, 4, 20);
    graph.AddLayer(chart);
    QCOMPARE(graph.MinY(), 4.0F);
    QCOMPARE(graph.MaxY(), 20.0F);
    // It scales the graph as a line chart, but is no gLineChart to hand out.
    QCOMPARE(graph.getLineChart(), nullptr);

    graph.setForceMaxY(30);
    QCOMPARE(graph.MaxY(), 30.0F);
    QCOMPARE(graph.fullMaxY(), 30.0F);
}

void tst_gGraph::physBoundsSkipZeroLayers()
{
    gGraph graph(QStringLiteral("g"), nullptr, QString(), QString(), 100);
    auto *none = new TestLayer;
    auto *fromZero = new TestLayer;
    fromZero->setPhys(0, 25);
    auto *high = new TestLayer;
    high->setPhys(4, 40);
    graph.AddLayer(none);
    graph.AddLayer(high);
    QCOMPARE(graph.physMinY(), 4.0F);
    graph.AddLayer(fromZero);
    QCOMPARE(graph.physMinY(), 0.0F);
    QCOMPARE(graph.physMaxY(), 40.0F);
}

void tst_gGraph::roundY_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("dataMin");
    QTest::addColumn<float>("dataMax");
    QTest::addColumn<float>("expMin");
    QTest::addColumn<float>("expMax");

    QTest::newRow("auto step 1") << 0 << 0.4F << 28.3F << 0.0F << 29.0F;
    QTest::newRow("auto step 5") << 0 << 12.0F << 95.0F << 10.0F << 95.0F;
    QTest::newRow("auto step 50") << 0 << 3.0F << 512.0F << 0.0F << 550.0F;
    QTest::newRow("auto symmetric") << 0 << -7.5F << 3.2F << -8.0F << 8.0F;
    QTest::newRow("flat odd") << 0 << 5.0F << 5.0F << 4.0F << 6.0F;
    QTest::newRow("flat even") << 0 << 4.0F << 4.0F << 2.0F << 6.0F;
    QTest::newRow("flat zero") << 0 << 0.0F << 0.0F << 0.0F << 2.0F;
    QTest::newRow("flat negative") << 0 << -3.0F << -3.0F << -4.0F << 4.0F;
    // Physical limits are used as they stand, without rounding.
    QTest::newRow("defaults") << 1 << 5.0F << 20.0F << 0.5F << 30.2F;
    // An override whose minimum is not below its maximum falls back to auto-fit.
    QTest::newRow("bad override") << 2 << 12.0F << 95.0F << 10.0F << 95.0F;
    QTest::newRow("override") << 3 << 12.0F << 95.0F << -2.0F << 7.0F;
}

void tst_gGraph::roundY()
{
    QFETCH(int, mode);
    QFETCH(float, dataMin);
    QFETCH(float, dataMax);
    gGraph graph(QStringLiteral("g"), nullptr, QString(), QString(), 100);
    auto *chart = new TestLayer;
    chart->setLayerType(KindLineChart);
    chart->setBounds(0, 0, dataMin, dataMax);
    chart->setPhys(0.5F, 30.2F);
    graph.AddLayer(chart);
    if (mode == 2) {
        graph.setRecMinY(10);
        graph.setRecMaxY(10);
    } else if (mode == 3) {
        graph.setRecMinY(-2);
        graph.setRecMaxY(7);
        mode = 2;
    }
    graph.setYScalingMode(mode);

    float miny = 0;
    float maxy = 0;
    graph.roundY(miny, maxy);
    QTEST(miny, "expMin");
    QTEST(maxy, "expMax");
}

void tst_gGraph::cycleYScaling_data()
{
    QTest::addColumn<bool>("allow");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("dynamic");
    QTest::addColumn<int>("modeAfter");
    QTest::addColumn<float>("expMin");
    QTest::addColumn<float>("expMax");

    // Dynamic: 4 % below and 8 % above what the chart actually plotted.
    QTest::newRow("dynamic") << true << 0 << true << 0 << 9.6F << 20.8F;
    QTest::newRow("auto to defaults") << false << 0 << false << 1 << 0.5F << 30.2F;
    QTest::newRow("defaults to auto") << false << 1 << false << 0 << 0.0F << 50.0F;
    QTest::newRow("override stays") << false << 2 << false << 2 << 1.0F << 2.0F;
}

void tst_gGraph::cycleYScaling()
{
    QFETCH(bool, allow);
    QFETCH(int, mode);
    m_settings->setAllowYAxisScaling(allow);
    gGraph graph(QStringLiteral("g"), nullptr, QString(), QString(), 100);
    auto *chart = new TestLayer;
    chart->setLayerType(KindLineChart);
    chart->setBounds(0, 0, 0, 50);
    chart->setPhys(0.5F, 30.2F);
    chart->actualMin = 10;
    chart->actualMax = 20;
    graph.AddLayer(chart);
    graph.setRecMinY(1);
    graph.setRecMaxY(2);
    graph.setYScalingMode(mode);

    graph.cycleYScaling();
    QTEST(graph.dynamicScaling(), "dynamic");
    QTEST(graph.yScalingMode(), "modeAfter");
    float miny = 0;
    float maxy = 0;
    graph.roundY(miny, maxy);
    QTEST(miny, "expMin");
    QTEST(maxy, "expMax");
}

void tst_gGraph::yAxisToolTip_data()
{
    QTest::addColumn<bool>("allow");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("cycle");
    QTest::addColumn<QString>("text");

    QTest::newRow("auto") << false << 0 << false << "cmH2O\nDouble click Y-axis: Select DEFAULT Scaling";
    QTest::newRow("defaults") << false << 1 << false << "cmH2O\nDouble click Y-axis: Select AUTO-FIT Scaling";
    QTest::newRow("override") << false << 2 << false << "cmH2O";
    QTest::newRow("static") << true << 1 << false << "cmH2O\nDouble click Y-axis: For Dynamic Scaling";
    QTest::newRow("dynamic auto") << true << 0 << true << "cmH2O\nDouble click Y-axis: Return to AUTO-FIT Scaling";
    QTest::newRow("dynamic defaults") << true << 1 << true
                                      << "cmH2O\nDouble click Y-axis: Return to DEFAULT Scaling";
    QTest::newRow("dynamic override") << true << 2 << true
                                      << "cmH2O\nDouble click Y-axis: Return to OVERRIDE Scaling";
}

void tst_gGraph::yAxisToolTip()
{
    QFETCH(bool, allow);
    QFETCH(int, mode);
    QFETCH(bool, cycle);
    m_settings->setAllowYAxisScaling(allow);
    gGraph graph(QStringLiteral("g"), nullptr, QString(), QStringLiteral("cmH2O"), 100);
    auto *chart = new TestLayer;
    chart->setLayerType(KindLineChart);
    graph.AddLayer(chart);
    graph.setYScalingMode(mode);
    if (cycle)
        graph.cycleYScaling();
    QTEST(graph.yAxisToolTip(), "text");
}

void tst_gGraph::zoomX_data()
{
    QTest::addColumn<int>("plotWidth"); // 0: never painted
    QTest::addColumn<qint64>("currentMin");
    QTest::addColumn<qint64>("currentMax");
    QTest::addColumn<double>("factor");
    QTest::addColumn<int>("origin");
    QTest::addColumn<qint64>("expMin");
    QTest::addColumn<qint64>("expMax");

    // Full range 0 .. 500000 throughout.
    QTest::newRow("in about centre") << 1000 << qint64(100000) << qint64(300000) << 0.5 << 0 << qint64(150000)
                                     << qint64(250000);
    QTest::newRow("keeps point under origin") << 1000 << qint64(100000) << qint64(300000) << 0.5 << 250
                                              << qint64(125000) << qint64(225000);
    QTest::newRow("at least 1/500") << 1000 << qint64(100000) << qint64(101000) << 0.75 << 0 << qint64(100000)
                                    << qint64(101000);
    QTest::newRow("at most full") << 1000 << qint64(100000) << qint64(300000) << 4.0 << 0 << qint64(0)
                                  << qint64(500000);
    QTest::newRow("shifted back from end") << 1000 << qint64(400000) << qint64(500000) << 2.0 << 0
                                           << qint64(300000) << qint64(500000);
    QTest::newRow("raised to start") << 1000 << qint64(0) << qint64(100000) << 2.0 << 0 << qint64(0)
                                     << qint64(200000);
    // Without a plot width the zoom is about the middle instead of dividing by zero.
    QTest::newRow("not painted") << 0 << qint64(100000) << qint64(300000) << 0.5 << 0 << qint64(150000)
                                 << qint64(250000);
}

void tst_gGraph::zoomX()
{
    QFETCH(int, plotWidth);
    QFETCH(qint64, currentMin);
    QFETCH(qint64, currentMax);
    QFETCH(double, factor);
    QFETCH(int, origin);
    gGraphView view;
    auto *graph = new gGraph(QStringLiteral("g"), &view, QString(), QString(), 100);
    auto *other = new gGraph(QStringLiteral("other"), &view, QString(), QString(), 100, 1);
    graph->SetMinX(0);
    graph->SetMaxX(500000);
    graph->SetXBounds(currentMin, currentMax);
    graph->setPaintMargins(30, 15, 14, 5);
    if (plotWidth > 0)
        graph->setRect(QRect(0, 0, plotWidth + 45, 100));

    graph->ZoomX(factor, origin == 0 ? 0 : origin + 30);
    QTEST(graph->minX(), "expMin");
    QTEST(graph->maxX(), "expMax");
    qint64 start = 0;
    qint64 end = 0;
    view.GetXBounds(start, end);
    QCOMPARE(start, graph->minX());
    QCOMPARE(other->minX(), qint64(0));
}

void tst_gGraph::minimumHeight()
{
    gGraph graph(QStringLiteral("g"), nullptr, QString(), QString(), 100);
    graph.setPaintMargins(0, 0, 19, 5);
    QCOMPARE(graph.minimumHeight(), 60);
    auto *axis = new TestLayer;
    axis->setMinimumHeight(500);
    graph.AddLayer(axis, PlaceLeft);
    QCOMPARE(graph.minimumHeight(), 60);
    auto *small = new TestLayer;
    graph.AddLayer(small);
    QCOMPARE(graph.minimumHeight(), 60);
    auto *chart = new TestLayer;
    chart->setMinimumHeight(100);
    chart->setVisible(false);
    graph.AddLayer(chart);
    QCOMPARE(graph.minimumHeight(), 124);
}

void tst_gGraph::snapshotIgnoresDayAndReset()
{
    gGraph graph(QStringLiteral("g"), nullptr, QString(), QString(), 100);
    auto *layer = new TestLayer;
    layer->setBounds(100, 200, 1, 2);
    graph.AddLayer(layer);
    graph.SetXBounds(120, 150);
    graph.setSnapshot(true);
    graph.ResetBounds();
    QCOMPARE(graph.minX(), qint64(120));
    graph.setSnapshot(false);
    graph.ResetBounds();
    QCOMPARE(graph.minX(), qint64(100));
    QCOMPARE(graph.maxX(), qint64(200));
}

void tst_gGraph::timerBelongsToTheGraph_data()
{
    QTest::addColumn<bool>("withView");
    QTest::newRow("made on a view") << true;
    QTest::newRow("made without a view") << false;
}

void tst_gGraph::timerBelongsToTheGraph()
{
    QFETCH(bool, withView);
    gGraphView view;
    auto *graph = new gGraph(QStringLiteral("g"), withView ? &view : nullptr, QString(), QString(), 100);
    const QList<QTimer *> timers = graph->findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(timers.size(), 1);
    QPointer<QTimer> timer = timers.first();
    graph->startTimeout(50);
    QVERIFY(timer->isActive());
    view.clearGraphs(false);
    delete graph;
    QVERIFY(timer.isNull());
}

void tst_gGraph::firstAndLastLineChart()
{
    // The graph's line chart is the last one added; the chart whose switches the menu and the
    // layout record work on is the first.
    gGraph graph(QStringLiteral("g"), nullptr, QString(), QString(), 100);
    QCOMPARE(graph.getLineChart(), nullptr);
    QCOMPARE(graph.firstLineChart(), nullptr);
    auto *first = new gLineChart(7);
    auto *second = new gLineChart(9);
    graph.AddLayer(new TestLayer);
    graph.AddLayer(first);
    graph.AddLayer(second);
    QCOMPARE(graph.getLineChart(), second);
    QCOMPARE(graph.firstLineChart(), first);

    // A first line-chart layer that is no gLineChart leaves the graph without switches to show.
    gGraph other(QStringLiteral("h"), nullptr, QString(), QString(), 100);
    auto *stand = new TestLayer;
    stand->setLayerType(KindLineChart);
    other.AddLayer(stand);
    other.AddLayer(new gLineChart(7));
    QCOMPARE(other.firstLineChart(), nullptr);
    QVERIFY(other.getLineChart() != nullptr);
}

QUILM_TEST_MAIN(tst_gGraph)
#include "tst_gGraph.moc"
