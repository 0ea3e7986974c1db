#include <QtTest>

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/graphHooks.h"
#include "graphs/myScrollBar.h"

#include "DormLib/profiles/applicationSettings.h"

#include "support/logCapture.h"
#include "support/testMain.h"
#include "testLayer.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>

#include <memory>

namespace {

// A graph with data, so that it takes part in the layout.
gGraph *addGraph(gGraphView &view, const QString &name, int height, qint16 group = 0)
{
    auto *graph = new gGraph(name, &view, name, QString(), height, group);
    graph->AddLayer(new TestLayer);
    return graph;
}

void showOffscreen(QWidget &widget, int width, int height)
{
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.resize(width, height);
    widget.show();
}

} // namespace

class tst_gGraphView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scaleAndScrollBar_data();
    void scaleAndScrollBar();
    void hiddenViewHasNoScale();
    void emptyViewKeepsScaleFinite();
    void layoutPlacesScrolledAndPinned();
    void layoutRaisesToMinimumHeight();
    void layoutNeedsFortyPixels();
    void xBoundsRefuseEmptyRange();
    void xBoundsSameRangeSendsNoSignal();
    void xBoundsFollowGroup();
    void resetBoundsTakesLastGraphWithRange();
    void resetZoomAsksOwner();
    void resetLayoutUsesGraphHeight();
    void timedRedrawKeepsSoonerRefresh();
    void togglePinActsOnMenuGraph();
    void focusStaysInTextField();
    void closedViewSchedulesNothing();

private:
    std::unique_ptr<ApplicationSettings> m_settings;
};

void tst_gGraphView::init()
{
    m_settings = std::make_unique<ApplicationSettings>(nullptr);
    appSettings = m_settings.get();
}

void tst_gGraphView::cleanup()
{
    graphHooks() = GraphHooks();
    appSettings = nullptr;
    m_settings.reset();
}

void tst_gGraphView::scaleAndScrollBar_data()
{
    QTest::addColumn<QList<int>>("heights");
    QTest::addColumn<float>("total");
    QTest::addColumn<float>("scale");
    QTest::addColumn<float>("scaledTotal");
    QTest::addColumn<int>("pageStep");
    QTest::addColumn<int>("singleStep");
    QTest::addColumn<int>("maximum");

    QTest::newRow("one") << QList<int>{100} << 104.0F << 6.0F << 604.0F << 604 << 75 << 4;
    QTest::newRow("two") << QList<int>{100, 200} << 308.0F << 600.0F / 304 << 601.0F << 300 << 37 << 1;
    // The stack fits: no scrolling, the page and single steps stay as they were.
    QTest::newRow("three") << QList<int>{100, 100, 100} << 312.0F << 600.0F / 308 << 597.0F << 10 << 1 << 0;
    QTest::newRow("eight") << QList<int>(8, 180) << 1472.0F << 1.0F << 1472.0F << 184 << 23 << 872;
}

void tst_gGraphView::scaleAndScrollBar()
{
    QFETCH(QList<int>, heights);
    gGraphView view;
    for (int i = 0; i < heights.size(); ++i)
        addGraph(view, QStringLiteral("g%1").arg(i), heights.at(i));
    // A graph without data takes no part.
    new gGraph(QStringLiteral("empty"), &view, QString(), QString(), 500);
    MyScrollBar bar;
    view.setScrollBar(&bar);
    showOffscreen(view, 800, 600);
    bar.setMaximum(1000);
    bar.setValue(900);
    QCOMPARE(view.verticalOffset(), 900);

    view.updateScale();
    QTEST(view.totalHeight(), "total");
    QTEST(view.verticalScale(), "scale");
    QTEST(view.scaledTotalHeight(), "scaledTotal");
    QTEST(bar.pageStep(), "pageStep");
    QTEST(bar.singleStep(), "singleStep");
    QTEST(bar.maximum(), "maximum");
    // The offset follows the bar back into range.
    QCOMPARE(view.verticalOffset(), bar.maximum());
}

void tst_gGraphView::hiddenViewHasNoScale()
{
    gGraphView view;
    addGraph(view, QStringLiteral("g"), 100);
    view.resize(800, 600);
    view.updateScale();
    QCOMPARE(view.verticalScale(), 0.0F);
    showOffscreen(view, 800, 600);
    view.hide();
    view.updateScale();
    QCOMPARE(view.verticalScale(), 0.0F);
}

// With no graph taking part the stretch would divide by a total of zero.
void tst_gGraphView::emptyViewKeepsScaleFinite()
{
    gGraphView view;
    new gGraph(QStringLiteral("empty"), &view, QString(), QString(), 100);
    MyScrollBar bar;
    view.setScrollBar(&bar);
    showOffscreen(view, 800, 600);
    view.updateScale();
    QCOMPARE(view.verticalScale(), 1.0F);
    QCOMPARE(bar.maximum(), 0);

    view.resize(800, 0);
    view.updateScale();
    QCOMPARE(bar.maximum(), 0);
    QCOMPARE(view.verticalOffset(), 0);
}

void tst_gGraphView::layoutPlacesScrolledAndPinned()
{
    gGraphView view;
    QList<gGraph *> graphs;
    for (int i = 0; i < 8; ++i)
        graphs.append(addGraph(view, QStringLiteral("g%1").arg(i), 180));
    MyScrollBar bar;
    view.setScrollBar(&bar);
    showOffscreen(view, 800, 600);
    view.updateScale();

    QList<gGraph *> scrolled;
    QList<gGraph *> pinned;
    QVERIFY(view.layoutGraphs(scrolled, pinned));
    QCOMPARE(scrolled, graphs.mid(0, 4));
    QCOMPARE(graphs[0]->rect(), QRect(0, 0, 800, 180));
    QCOMPARE(graphs[1]->rect(), QRect(0, 184, 800, 180));
    QCOMPARE(graphs[3]->rect(), QRect(0, 552, 800, 180));

    bar.setValue(200);
    QVERIFY(view.layoutGraphs(scrolled, pinned));
    QCOMPARE(scrolled.first(), graphs[1]);
    QCOMPARE(graphs[1]->rect().top(), -16);

    // A pinned graph stays on top; the scrolled ones start under its band.
    graphs[5]->setPinned(true);
    bar.setValue(0);
    QVERIFY(view.layoutGraphs(scrolled, pinned));
    QCOMPARE(pinned, QList<gGraph *>{graphs[5]});
    QCOMPARE(graphs[5]->rect(), QRect(0, 0, 800, 180));
    QCOMPARE(graphs[0]->rect().top(), 184);
    bar.setValue(300);
    QVERIFY(view.layoutGraphs(scrolled, pinned));
    QCOMPARE(graphs[5]->rect().top(), 0);
    QCOMPARE(scrolled.first(), graphs[0]);
    QCOMPARE(graphs[0]->rect().top(), 184 - 300);
    QVERIFY(!scrolled.contains(graphs[5]));
}

void tst_gGraphView::layoutRaisesToMinimumHeight()
{
    gGraphView view;
    gGraph *small = addGraph(view, QStringLiteral("small"), 20);
    showOffscreen(view, 800, 600);
    QList<gGraph *> scrolled;
    QList<gGraph *> pinned;
    QVERIFY(view.layoutGraphs(scrolled, pinned));
    QCOMPARE(small->height(), 60.0F);
}

void tst_gGraphView::layoutNeedsFortyPixels()
{
    gGraphView view;
    addGraph(view, QStringLiteral("g"), 100);
    showOffscreen(view, 800, 39);
    QList<gGraph *> scrolled;
    QList<gGraph *> pinned;
    QVERIFY(!view.layoutGraphs(scrolled, pinned));
    QVERIFY(scrolled.isEmpty());
}

void tst_gGraphView::xBoundsRefuseEmptyRange()
{
    gGraphView view;
    gGraph *graph = addGraph(view, QStringLiteral("g"), 100);
    view.SetXBounds(100, 5000, 0, false);
    QSignalSpy spy(&view, &gGraphView::XBoundsChanged);
    LogCapture log;
    view.SetXBounds(1000, 1000, 0, true);
    QCOMPARE(log.texts(QtDebugMsg), QStringList{QStringLiteral("Request Failed to setXbounds maxx<=minx 1000 1000")});
    QCOMPARE(spy.count(), 0);
    QCOMPARE(graph->minX(), qint64(100));
    QVERIFY(!view.refreshTimer()->isActive());
}

void tst_gGraphView::xBoundsSameRangeSendsNoSignal()
{
    gGraphView view;
    addGraph(view, QStringLiteral("g"), 100);
    view.SetXBounds(100, 5000, 0, false);
    QSignalSpy spy(&view, &gGraphView::XBoundsChanged);
    view.SetXBounds(100, 5000, 0, true);
    QCOMPARE(spy.count(), 0);
    QVERIFY(view.refreshTimer()->isActive());
}

void tst_gGraphView::xBoundsFollowGroup()
{
    gGraphView view;
    gGraph *a = addGraph(view, QStringLiteral("a"), 100);
    gGraph *b = addGraph(view, QStringLiteral("b"), 100);
    gGraph *popped = addGraph(view, QStringLiteral("popped"), 100, 1);
    b->setVisible(false);
    view.SetXBounds(100, 5000, 0, false);
    QCOMPARE(a->minX(), qint64(100));
    QCOMPARE(b->maxX(), qint64(5000));
    QCOMPARE(popped->minX(), qint64(0));

    QSignalSpy spy(&view, &gGraphView::XBoundsChanged);
    view.SetXBounds(2000, 3000, 1, false);
    QCOMPARE(popped->minX(), qint64(2000));
    QCOMPARE(popped->maxX(), qint64(3000));
    QCOMPARE(a->minX(), qint64(100));
    QCOMPARE(a->maxX(), qint64(5000));
    qint64 start = 0;
    qint64 end = 0;
    view.GetXBounds(start, end);
    QCOMPARE(start, qint64(2000));
    QCOMPARE(end, qint64(3000));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(0).toLongLong(), qint64(2000));
    QCOMPARE(spy.first().at(1).toLongLong(), qint64(3000));

    // A graph zooming moves its group only.
    a->SetMinX(0);
    a->SetMaxX(10000);
    a->SetXBounds(0, 10000);
    a->ZoomX(0.5, 0);
    QCOMPARE(b->minX(), a->minX());
    QCOMPARE(b->maxX(), a->maxX());
    QCOMPARE(popped->minX(), qint64(2000));
}

void tst_gGraphView::resetBoundsTakesLastGraphWithRange()
{
    gGraphView view;
    auto *first = new gGraph(QStringLiteral("first"), &view, QString(), QString(), 100);
    auto *layer = new TestLayer;
    layer->setBounds(1000, 9000, 0, 0);
    first->AddLayer(layer);
    auto *second = new gGraph(QStringLiteral("second"), &view, QString(), QString(), 100);
    auto *other = new TestLayer;
    other->setBounds(2000, 7000, 0, 0);
    second->AddLayer(other);
    new gGraph(QStringLiteral("none"), &view, QString(), QString(), 100);
    view.SetXBounds(3000, 4000, 0, false);

    QSignalSpy spy(&view, &gGraphView::XBoundsChanged);
    view.ResetBounds();
    qint64 start = 0;
    qint64 end = 0;
    view.GetXBounds(start, end);
    QCOMPARE(start, qint64(2000));
    QCOMPARE(end, qint64(7000));
    QCOMPARE(first->minX(), qint64(1000));
    QCOMPARE(first->maxX(), qint64(9000));
    QCOMPARE(spy.count(), 0);
}

void tst_gGraphView::resetZoomAsksOwner()
{
    QWidget owner;
    QWidget *asked = nullptr;
    graphHooks().overviewZoom = [&asked](QWidget *widget) {
        asked = widget;
        return true;
    };
    gGraphView overview(nullptr, nullptr, &owner);
    gGraph *graph = addGraph(overview, QStringLiteral("g"), 100);
    graph->SetMinX(0);
    graph->SetMaxX(1000);
    graph->SetXBounds(100, 200);
    overview.resetZoom();
    QCOMPARE(asked, &owner);
    QCOMPARE(graph->minX(), qint64(100));

    // A view the hook does not claim resets its own range.
    graphHooks().overviewZoom = [](QWidget *) { return false; };
    overview.resetZoom();
    QCOMPARE(graph->minX(), qint64(0));
}

void tst_gGraphView::resetLayoutUsesGraphHeight()
{
    m_settings->setGraphHeight(150);
    gGraphView view;
    gGraph *a = addGraph(view, QStringLiteral("a"), 100);
    gGraph *b = addGraph(view, QStringLiteral("b"), 300);
    view.resetLayout();
    QCOMPARE(a->height(), 150.0F);
    QCOMPARE(b->height(), 150.0F);
    QVERIFY(view.refreshTimer()->isActive());
    QCOMPARE(view.refreshTimer()->interval(), 0);
}

void tst_gGraphView::timedRedrawKeepsSoonerRefresh()
{
    gGraphView view;
    QTimer *timer = view.refreshTimer();
    view.timedRedraw(50);
    QCOMPARE(timer->interval(), 50);
    view.timedRedraw(10000);
    QCOMPARE(timer->interval(), 50);
    view.timedRedraw(0);
    QCOMPARE(timer->interval(), 0);
    QVERIFY(timer->isSingleShot());
}

void tst_gGraphView::togglePinActsOnMenuGraph()
{
    gGraphView view;
    gGraph *graph = addGraph(view, QStringLiteral("g"), 100);
    view.togglePin();
    QVERIFY(!graph->isPinned());
    view.setMenuGraph(graph);
    view.togglePin();
    QVERIFY(graph->isPinned());
    view.togglePin();
    QVERIFY(!graph->isPinned());
}

void tst_gGraphView::focusStaysInTextField()
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    auto *view = new gGraphView(&window);
    layout->addWidget(field);
    layout->addWidget(view);
    showOffscreen(window, 800, 300);
    QApplication::setActiveWindow(&window);
    QVERIFY(window.isActiveWindow());

    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    view->takeFocus();
    QVERIFY(field->hasFocus());
    QCOMPARE(view->borrowedFocusWidget(), nullptr);

    // A read-only field lends the focus and gets it back when the pointer leaves.
    field->setReadOnly(true);
    view->takeFocus();
    QTRY_VERIFY(view->hasFocus());
    QCOMPARE(view->borrowedFocusWidget(), field);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    QTRY_VERIFY(field->hasFocus());
    QCOMPARE(view->borrowedFocusWidget(), nullptr);
}

void tst_gGraphView::closedViewSchedulesNothing()
{
    gGraphView view;
    showOffscreen(view, 400, 300);
    view.close();
    view.timedRedraw(0);
    QCOMPARE(view.refreshTimer(), nullptr);
}

QUILM_TEST_MAIN(tst_gGraphView)
#include "tst_gGraphView.moc"
