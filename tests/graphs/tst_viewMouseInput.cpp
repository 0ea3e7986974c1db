#include <QtTest>

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gToolTip.h"
#include "graphs/graphHooks.h"
#include "graphs/myScrollBar.h"

#include "DormLib/profiles/applicationSettings.h"

#include "support/testMain.h"
#include "viewFixture.h"

#include <QMenu>

#include <memory>

class tst_viewMouseInput : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void resizeByLowerEdge();
    void reorderByTitle_data();
    void reorderByTitle();
    void titleHover_data();
    void titleHover();
    void pressRegions_data();
    void pressRegions();
    void doubleClickPins_data();
    void doubleClickPins();
    void releaseFeedsZoomHistory();
    void altReleaseIsStored();
    void selectedGraphForgetsDeletedGraph();

private:
    std::unique_ptr<ApplicationSettings> m_settings;
};

void tst_viewMouseInput::init()
{
    m_settings = std::make_unique<ApplicationSettings>(nullptr);
    appSettings = m_settings.get();
}

void tst_viewMouseInput::cleanup()
{
    graphHooks() = GraphHooks();
    appSettings = nullptr;
    m_settings.reset();
}

void tst_viewMouseInput::resizeByLowerEdge()
{
    ViewFixture f;
    QCOMPARE(f.view.verticalScale(), 1.0F);
    const int minimum = f.a->minimumHeight();
    QTest::mousePress(&f.view, Qt::LeftButton, Qt::NoModifier, QPoint(200, 101));
    QVERIFY(f.view.resizing());
    moveTo(f.view, QPoint(200, 131), Qt::LeftButton);
    QCOMPARE(f.a->height(), 130.0F);
    // Far above: stops at the minimum, and further upward moves change nothing.
    moveTo(f.view, QPoint(200, -200), Qt::LeftButton);
    QCOMPARE(f.a->height(), float(minimum));
    moveTo(f.view, QPoint(200, -250), Qt::LeftButton);
    QCOMPARE(f.a->height(), float(minimum));
    // Growth is measured from where the minimum was reached.
    moveTo(f.view, QPoint(200, -180), Qt::LeftButton);
    QCOMPARE(f.a->height(), float(minimum + 20));
    QTest::mouseRelease(&f.view, Qt::LeftButton, Qt::NoModifier, QPoint(200, -180));
    QVERIFY(!f.view.resizing());
    QVERIFY(f.view.zoomHistory().isEmpty());
}

void tst_viewMouseInput::reorderByTitle_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("pressY");
    QTest::addColumn<int>("moveY");
    QTest::addColumn<QStringList>("expected");

    const QStringList bac{"B", "A", "C"};
    QTest::newRow("lower graph up, just above its top") << "" << 150 << 103 << bac;
    QTest::newRow("lower graph up, at its top") << "" << 150 << 104 << QStringList{"A", "B", "C"};
    QTest::newRow("upper graph down, past bottom+4") << "" << 50 << 105 << bac;
    QTest::newRow("upper graph down, at bottom+4") << "" << 50 << 104 << QStringList{"A", "B", "C"};
    // B hidden: A moves past it to C, the next shown graph. Two graphs stretch to 147 pixels.
    QTest::newRow("past a hidden graph") << "hideB" << 50 << 160 << QStringList{"B", "C", "A"};
    // B pinned: A (scrolled, below the pinned band at 204) swaps with C and B keeps its place.
    QTest::newRow("past a pinned graph") << "pinB" << 250 << 400 << QStringList{"C", "B", "A"};
}

void tst_viewMouseInput::reorderByTitle()
{
    QFETCH(QString, setup);
    QFETCH(int, pressY);
    QFETCH(int, moveY);
    QFETCH(QStringList, expected);
    ViewFixture f;
    if (setup == QLatin1String("hideB"))
        f.b->setVisible(false);
    if (setup == QLatin1String("pinB"))
        f.b->setPinned(true);
    f.view.updateScale();
    QTest::mousePress(&f.view, Qt::LeftButton, Qt::NoModifier, QPoint(10, pressY));
    QVERIFY(f.view.reordering());
    moveTo(f.view, QPoint(10, moveY), Qt::LeftButton);
    QCOMPARE(f.order(), expected);
    QTest::mouseRelease(&f.view, Qt::LeftButton, Qt::NoModifier, QPoint(10, moveY));
    QVERIFY(!f.view.reordering());
    QVERIFY(f.view.zoomHistory().isEmpty());
}

void tst_viewMouseInput::titleHover_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("tip");
    QTest::addColumn<int>("cursor");
    QTest::newRow("title strip") << 39 << true << int(Qt::OpenHandCursor);
    QTest::newRow("plot") << 40 << false << int(Qt::ArrowCursor);
}

void tst_viewMouseInput::titleHover()
{
    QFETCH(int, x);
    QFETCH(bool, tip);
    QFETCH(int, cursor);
    ViewFixture f;
    appSettings->setGraphTooltips(true);
    moveTo(f.view, QPoint(x, 50));
    QCOMPARE(f.view.lastMousePos(), QPoint(x, 50));
    QCOMPARE(int(f.view.cursor().shape()), cursor);
    QCOMPARE(f.view.toolTip()->visible(), tip);
    if (tip)
        QCOMPARE(f.view.toolTip()->text(),
                 QStringLiteral("Double click title to pin / unpin\nClick and drag to reorder graphs"));
    // Hovering the lower edge offers resizing.
    moveTo(f.view, QPoint(x, 102));
    QCOMPARE(f.view.cursor().shape(), Qt::SplitVCursor);
}

void tst_viewMouseInput::pressRegions_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("x");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("left in title") << int(Qt::LeftButton) << 49 << "reorder";
    QTest::newRow("left in plot") << int(Qt::LeftButton) << 50 << "graph";
    QTest::newRow("right in title") << int(Qt::RightButton) << 89 << "menu";
    QTest::newRow("right in plot") << int(Qt::RightButton) << 90 << "graph";
}

void tst_viewMouseInput::pressRegions()
{
    QFETCH(int, button);
    QFETCH(int, x);
    QFETCH(QString, outcome);
    ViewFixture f;
    QTest::mousePress(&f.view, Qt::MouseButton(button), Qt::NoModifier, QPoint(x, 150));
    QCOMPARE(f.view.reordering(), outcome == QLatin1String("reorder"));
    QCOMPARE(f.view.buttonDown(), outcome == QLatin1String("graph"));
    QCOMPARE(f.view.contextMenu()->isVisible(), outcome == QLatin1String("menu"));
    if (outcome == QLatin1String("graph")) {
        QCOMPARE(f.view.selectedGraph(), f.b);
        QCOMPARE(f.view.pressedPoint(), QPoint(x, 150));
        QCOMPARE(f.view.dragIndex(), 1);
    }
    if (outcome == QLatin1String("menu")) {
        QCOMPARE(f.view.menuGraph(), f.b);
        QCOMPARE(f.view.popoutSource(), f.b);
        QCOMPARE(f.view.contextMenu()->actions().at(0)->text(), QStringLiteral("Pin B Graph"));
        QCOMPARE(f.view.contextMenu()->actions().at(1)->text(), QStringLiteral("Popout B Graph"));
        QCOMPARE(f.view.contextMenu()->actions().at(2)->text(), QStringLiteral("Clone B Graph"));
        f.view.contextMenu()->hide();
    }
}

void tst_viewMouseInput::doubleClickPins_data()
{
    QTest::addColumn<bool>("pinA");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("aPinned");
    QTest::addColumn<bool>("bPinned");
    QTest::newRow("title pins") << false << 29 << 150 << false << true;
    QTest::newRow("plot leaves pins") << false << 30 << 150 << false << false;
    QTest::newRow("pinned title unpins") << true << 29 << 50 << false << false;
    // The gap under pinned A is taken by the pinned band: B (scrolled, starting at 104) stays.
    QTest::newRow("gap under pinned graph") << true << 29 << 103 << true << false;
}

void tst_viewMouseInput::doubleClickPins()
{
    QFETCH(bool, pinA);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, aPinned);
    QFETCH(bool, bPinned);
    ViewFixture f;
    f.a->setPinned(pinA);
    QTest::mouseDClick(&f.view, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    QCOMPARE(f.a->isPinned(), aPinned);
    QCOMPARE(f.b->isPinned(), bPinned);
}

void tst_viewMouseInput::releaseFeedsZoomHistory()
{
    ViewFixture f;
    for (int i = 0; i < 51; ++i) {
        f.view.SetXBounds(kStart + i * 1000, kStart + 8 * kHour, 0, false);
        QTest::mousePress(&f.view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 150));
        QCOMPARE(f.view.travel(), 0);
        QTest::mouseRelease(&f.view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 150));
        QVERIFY(!f.view.buttonDown());
    }
    QCOMPARE(f.view.zoomHistory().size(), 50);
    QCOMPARE(f.view.zoomHistory().first(), qMakePair(kStart + 50000, kStart + 8 * kHour));
    QCOMPARE(f.view.zoomHistory().last(), qMakePair(kStart + 1000, kStart + 8 * kHour));
    // A release without a press of a graph records nothing.
    QTest::mouseRelease(&f.view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 150));
    QCOMPARE(f.view.zoomHistory().size(), 50);
}

void tst_viewMouseInput::altReleaseIsStored()
{
    ViewFixture f;
    QTest::mousePress(&f.view, Qt::LeftButton, Qt::AltModifier, QPoint(300, 150));
    QVERIFY(f.view.altSelect());
    moveTo(f.view, QPoint(310, 160), Qt::LeftButton);
    // Travel is measured from the last hover point, (0, 0) before any.
    QCOMPARE(f.view.travel(), 310 + 160);
    QTest::mouseRelease(&f.view, Qt::LeftButton, Qt::AltModifier, QPoint(320, 170));
    QCOMPARE(f.view.releasedPoint(), QPoint(320, 170));
    QCOMPARE(f.view.zoomHistory().size(), 1);
}

void tst_viewMouseInput::selectedGraphForgetsDeletedGraph()
{
    ViewFixture f;
    auto *loose = new gGraph(QStringLiteral("loose"), nullptr, QStringLiteral("loose"), QString(), 100);
    f.view.setSelectedGraph(loose);
    delete loose;
    QCOMPARE(f.view.selectedGraph(), nullptr);
}

QUILM_TEST_MAIN(tst_viewMouseInput)
#include "tst_viewMouseInput.moc"
