#include <QtTest>

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/minMaxWidget.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/profiles/applicationSettings.h"

#include "support/testMain.h"
#include "testLayer.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QToolButton>

#include <memory>

class tst_minMaxWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stepRule_data();
    void stepRule();
    void showsGraphState_data();
    void showsGraphState();
    void overrideFillsEmptyRangeFromAutoFit();
    void overrideKeepsExistingRange();
    void leavingOverrideDisablesControls();
    void typedValuesGoStraightIntoGraph();
    void valuesOutsideRangeAreClamped();

private:
    // A graph whose data runs from 3.2 to 17.6.
    gGraph *makeGraph();

    std::unique_ptr<ApplicationSettings> m_settings;
    std::unique_ptr<gGraphView> m_view;
};

void tst_minMaxWidget::initTestCase()
{
    initializeStrings();
}

void tst_minMaxWidget::init()
{
    m_settings = std::make_unique<ApplicationSettings>(nullptr);
    appSettings = m_settings.get();
    m_view = std::make_unique<gGraphView>();
}

void tst_minMaxWidget::cleanup()
{
    m_view.reset();
    appSettings = nullptr;
    m_settings.reset();
}

gGraph *tst_minMaxWidget::makeGraph()
{
    auto *graph = new gGraph(QStringLiteral("Pressure"), m_view.get(), QStringLiteral("Pressure"),
                             QStringLiteral("cmH2O"), 180);
    auto *layer = new TestLayer(1);
    layer->setLayerType(KindLineChart);
    layer->setBounds(1000, 2000, 3.2F, 17.6F);
    graph->AddLayer(layer);
    return graph;
}

void tst_minMaxWidget::stepRule_data()
{
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<double>("step");
    QTest::newRow("0-450") << 0.0 << 450.0 << 50.0;
    QTest::newRow("0-400") << 0.0 << 400.0 << 10.0;
    QTest::newRow("0-101") << 0.0 << 101.0 << 10.0;
    QTest::newRow("0-100") << 0.0 << 100.0 << 5.0;
    QTest::newRow("0-51") << 0.0 << 51.0 << 5.0;
    QTest::newRow("0-50") << 0.0 << 50.0 << 1.0;
    QTest::newRow("inverted") << 10.0 << -500.0 << 1.0;
}

void tst_minMaxWidget::stepRule()
{
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(double, step);
    gGraph *graph = makeGraph();
    graph->setRecMinY(float(lo));
    graph->setRecMaxY(float(hi));
    MinMaxWidget widget(graph);
    QCOMPARE(widget.step(), step);
    QCOMPARE(widget.minimumBox()->singleStep(), step);
    QCOMPARE(widget.maximumBox()->singleStep(), step);
}

void tst_minMaxWidget::showsGraphState_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("editable");
    QTest::newRow("auto-fit") << 0 << "Auto-Fit" << false;
    QTest::newRow("defaults") << 1 << "Defaults" << false;
    QTest::newRow("override") << 2 << "Override" << true;
}

void tst_minMaxWidget::showsGraphState()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(bool, editable);
    gGraph *graph = makeGraph();
    graph->setYScalingMode(mode);
    graph->setRecMinY(-2.5F);
    graph->setRecMaxY(30.0F);
    MinMaxWidget widget(graph);
    QCOMPARE(widget.modeBox()->count(), 3);
    QCOMPARE(widget.modeBox()->currentText(), text);
    QCOMPARE(widget.modeBox()->currentData().toInt(), mode);
    QCOMPARE(widget.minimumBox()->isEnabled(), editable);
    QCOMPARE(widget.maximumBox()->isEnabled(), editable);
    QCOMPARE(widget.resetButton()->isEnabled(), editable);
    QCOMPARE(widget.minimumBox()->value(), -2.5);
    QCOMPARE(widget.maximumBox()->value(), 30.0);
    // Showing the values wrote nothing back.
    QCOMPARE(graph->RecMinY(), -2.5F);
    QCOMPARE(graph->yScalingMode(), mode);
}

void tst_minMaxWidget::overrideFillsEmptyRangeFromAutoFit()
{
    gGraph *graph = makeGraph();
    MinMaxWidget widget(graph);
    float lo = graph->MinY();
    float hi = graph->MaxY();
    graph->roundY(lo, hi);
    QVERIFY(hi > lo);

    emit widget.modeBox()->activated(2);

    QCOMPARE(graph->yScalingMode(), 2);
    QCOMPARE(graph->RecMinY(), lo);
    QCOMPARE(graph->RecMaxY(), hi);
    QCOMPARE(widget.minimumBox()->value(), double(lo));
    QCOMPARE(widget.maximumBox()->value(), double(hi));
    QCOMPARE(widget.step(), MinMaxWidget::stepFor(lo, hi));
    QVERIFY(widget.minimumBox()->isEnabled());
    QVERIFY(widget.resetButton()->isEnabled());
}

void tst_minMaxWidget::overrideKeepsExistingRange()
{
    gGraph *graph = makeGraph();
    graph->setRecMinY(4);
    graph->setRecMaxY(12);
    MinMaxWidget widget(graph);
    emit widget.modeBox()->activated(2);
    QCOMPARE(graph->yScalingMode(), 2);
    QCOMPARE(graph->RecMinY(), 4.0F);
    QCOMPARE(graph->RecMaxY(), 12.0F);

    // The reset button takes the auto-fit range and leaves the mode as it was.
    widget.resetButton()->click();
    QVERIFY(graph->RecMinY() <= 3.2F);
    QVERIFY(graph->RecMaxY() >= 17.6F);
    QCOMPARE(graph->yScalingMode(), 2);
}

void tst_minMaxWidget::leavingOverrideDisablesControls()
{
    gGraph *graph = makeGraph();
    graph->setYScalingMode(2);
    graph->setRecMinY(4);
    graph->setRecMaxY(12);
    MinMaxWidget widget(graph);
    emit widget.modeBox()->activated(1);
    QCOMPARE(graph->yScalingMode(), 1);
    QVERIFY(!widget.minimumBox()->isEnabled());
    QVERIFY(!widget.maximumBox()->isEnabled());
    QVERIFY(!widget.resetButton()->isEnabled());
    QCOMPARE(graph->RecMinY(), 4.0F);
}

void tst_minMaxWidget::typedValuesGoStraightIntoGraph()
{
    gGraph *graph = makeGraph();
    graph->setYScalingMode(2);
    graph->setRecMinY(0);
    graph->setRecMaxY(10);
    MinMaxWidget widget(graph);
    widget.minimumBox()->setValue(-3.25);
    QCOMPARE(graph->RecMinY(), -3.25F);
    // A minimum above the maximum is taken as typed.
    widget.minimumBox()->setValue(25);
    QCOMPARE(graph->RecMinY(), 25.0F);
    QCOMPARE(graph->RecMaxY(), 10.0F);
    widget.maximumBox()->setValue(7.5);
    QCOMPARE(graph->RecMaxY(), 7.5F);
    QVERIFY(m_view->refreshTimer()->isActive());
}

void tst_minMaxWidget::valuesOutsideRangeAreClamped()
{
    gGraph *graph = makeGraph();
    graph->setYScalingMode(2);
    MinMaxWidget widget(graph);
    widget.minimumBox()->setValue(-20000);
    widget.maximumBox()->setValue(20000);
    QCOMPARE(graph->RecMinY(), -9999.0F);
    QCOMPARE(graph->RecMaxY(), 9999.99F);
}

QUILM_TEST_MAIN(tst_minMaxWidget)
#include "tst_minMaxWidget.moc"
