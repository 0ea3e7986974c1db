#include <QtTest>

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gToolTip.h"

#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/testMain.h"
#include "testLayer.h"

#include <QPainter>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr qint64 kStart = 1709672400000; // any whole minute
constexpr qint64 kMinute = 60000;
constexpr qint64 kHour = 3600000;
constexpr qint64 kDay = 86400000;
constexpr int kPlotWidth = 480;
constexpr int kY = 100; // inside the plot area

// A layer that counts what reaches it and takes what it is told to.
class InputLayer : public TestLayer
{
public:
    bool mouseMoveEvent(QMouseEvent *, gGraph *) override
    {
        ++moves;
        return takes;
    }
    bool mouseDoubleClickEvent(QMouseEvent *, gGraph *) override
    {
        ++doubleClicks;
        return takes;
    }
    bool wheelEvent(QWheelEvent *, gGraph *) override
    {
        ++wheels;
        return takes;
    }
    bool takes = false;
    int moves = 0;
    int doubleClicks = 0;
    int wheels = 0;
};

// One graph whose plot is kPlotWidth pixels wide over [kStart, kStart + span], laid out by a paint.
struct InputFixture {
    explicit InputFixture(qint64 span = 8 * kHour, bool locked = false, int plotWidth = kPlotWidth)
    {
        graph = new gGraph(QStringLiteral("g"), &view, QStringLiteral("G"), QString(), 200);
        data = new InputLayer;
        data->setBounds(kStart, kStart + span, 0, 10);
        graph->AddLayer(data, PlaceCentre);
        graph->ResetBounds();
        graph->setZoomLocked(locked);
        view.SetXBounds(kStart, kStart + span, 0, false);
        layout(plotWidth);
        view.setSelectedGraph(graph);
    }
    void layout(int plotWidth)
    {
        // The title strip and right margin come first; paint once to learn them.
        QImage image(1000, 200, QImage::Format_ARGB32);
        QPainter painter(&image);
        graph->paint(painter, QRegion(0, 0, 1000, 200));
        const int margins = graph->left() + graph->right();
        graph->paint(painter, QRegion(0, 0, plotWidth + margins, 200));
    }
    // View x of a plot x.
    int at(int px) const { return graph->left() + px; }
    void send(QEvent::Type type, int px, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier, int y = kY)
    {
        const QPointF pos(at(px), y);
        QMouseEvent event(type, pos, pos, button, buttons, modifiers);
        if (type == QEvent::MouseMove)
            graph->mouseMoveEvent(&event);
        else if (type == QEvent::MouseButtonPress)
            graph->mousePressEvent(&event);
        else if (type == QEvent::MouseButtonRelease)
            graph->mouseReleaseEvent(&event);
        else
            graph->mouseDoubleClickEvent(&event);
    }
    // A press as the view records it, then the moves and the release.
    void drag(int fromPx, int toPx, Qt::MouseButton button, int travel,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        view.setPressedPoint(QPoint(at(fromPx), kY));
        view.setTravel(0);
        send(QEvent::MouseButtonPress, fromPx, button, button, modifiers);
        send(QEvent::MouseMove, toPx, Qt::NoButton, button, modifiers);
        view.setTravel(travel);
        send(QEvent::MouseButtonRelease, toPx, button, Qt::NoButton, modifiers);
    }
    void wheel(int delta, Qt::ScrollPhase phase = Qt::NoScrollPhase)
    {
        const QPointF pos(at(240), kY);
        QWheelEvent event(pos, pos, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::ControlModifier, phase, false);
        graph->wheelEvent(&event);
    }
    qint64 viewMin() const
    {
        qint64 a, b;
        view.GetXBounds(a, b);
        return a;
    }
    qint64 viewMax() const
    {
        qint64 a, b;
        view.GetXBounds(a, b);
        return b;
    }

    gGraphView view;
    gGraph *graph = nullptr;
    InputLayer *data = nullptr;
};

} // namespace

class tst_graphInput : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void moveSetsTimeUnderPointer_data();
    void moveSetsTimeUnderPointer();
    void selectionDragShowsDuration_data();
    void selectionDragShowsDuration();
    void releaseAfterSelection_data();
    void releaseAfterSelection();
    void narrowSelectionZoomsToHalfSecond();
    void clickZooms_data();
    void clickZooms();
    void clickOutsidePlotChangesNothing_data();
    void clickOutsidePlotChangesNothing();
    void shiftClickShowsEventWindow();
    void rightDragPans_data();
    void rightDragPans();
    void zoomLockedClickMovesThenZooms();
    void zoomLockedPanCentresWindow();
    void wheelZooms_data();
    void wheelZooms();
    void layersSeeEventsFirst();
    void emptyPlotIgnoresInput();
    void altSelect();

private:
    std::unique_ptr<ApplicationSettings> m_settings;
};

void tst_graphInput::init()
{
    m_settings = std::make_unique<ApplicationSettings>(nullptr);
    m_settings->setGraphTooltips(true);
    m_settings->setTooltipTimeout(2500);
    appSettings = m_settings.get();
}

void tst_graphInput::cleanup()
{
    appSettings = nullptr;
    m_settings.reset();
}

void tst_graphInput::moveSetsTimeUnderPointer_data()
{
    QTest::addColumn<int>("px");
    QTest::addColumn<qint64>("time");
    QTest::newRow("inside") << 60 << kStart + 60 * kMinute;
    QTest::newRow("left of the plot") << -20 << kStart;
    QTest::newRow("right of the plot") << kPlotWidth + 10 << kStart + 8 * kHour;
}

void tst_graphInput::moveSetsTimeUnderPointer()
{
    QFETCH(int, px);
    QFETCH(qint64, time);
    InputFixture f;
    f.view.setSelectedGraph(nullptr);
    f.send(QEvent::MouseMove, px, Qt::NoButton, Qt::NoButton);
    QCOMPARE(qint64(f.view.currentTime()), time);
    QVERIFY(!f.graph->selecting());
}

void tst_graphInput::selectionDragShowsDuration_data()
{
    QTest::addColumn<qint64>("span");
    QTest::addColumn<int>("fromPx");
    QTest::addColumn<int>("toPx");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("placement");
    QTest::addColumn<int>("anchorOffset");
    // 8 hours over 480 pixels: a minute a pixel; 5 days: 15 minutes a pixel.
    QTest::newRow("leftwards") << 8 * kHour << 100 << 40 << "01:00:00:000" << 2 << -20;
    QTest::newRow("back over the start") << 8 * kHour << 100 << 110 << "00:10:00:000" << 1 << 20;
    QTest::newRow("exactly one day") << 5 * kDay << 100 << 196 << "24:00:00:000" << 1 << 20;
    QTest::newRow("two and a half days") << 5 * kDay << 100 << 340 << "2 days" << 1 << 20;
}

void tst_graphInput::selectionDragShowsDuration()
{
    QFETCH(qint64, span);
    QFETCH(int, fromPx);
    QFETCH(int, toPx);
    QFETCH(QString, text);
    QFETCH(int, placement);
    QFETCH(int, anchorOffset);
    InputFixture f(span);
    f.view.setPressedPoint(QPoint(f.at(fromPx), kY));
    f.send(QEvent::MouseMove, toPx, Qt::NoButton, Qt::LeftButton);
    QVERIFY(f.graph->selecting());
    QVERIFY(f.graph->isAltSelect());
    QCOMPARE(f.graph->selection().width(), qAbs(toPx - fromPx));
    QCOMPARE(f.view.toolTip()->text(), text);
    QCOMPARE(f.view.toolTip()->placement(), placement);
    QCOMPARE(f.view.toolTip()->anchor(), QPoint(f.at(toPx) + anchorOffset, kY + 20));
}

void tst_graphInput::releaseAfterSelection_data()
{
    QTest::addColumn<int>("travel");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<qint64>("min");
    QTest::addColumn<qint64>("max");
    // A drag from plot x 100 to 220 is 100 to 220 minutes into the night.
    QTest::newRow("zooms to the selection") << 120 << false << kStart + 100 * kMinute << kStart + 220 * kMinute;
    QTest::newRow("travel 7 still zooms") << 7 << false << kStart + 100 * kMinute << kStart + 220 * kMinute;
    QTest::newRow("travel 6: neither zoom nor click") << 6 << false << kStart << kStart + 8 * kHour;
    // Travel 5 is a click at the release point: zoom in to 3/4 around it.
    QTest::newRow("travel 5: a click") << 5 << false << kStart + 55 * kMinute << kStart + 415 * kMinute;
    QTest::newRow("shift drops the selection") << 120 << true << kStart << kStart + 8 * kHour;
}

void tst_graphInput::releaseAfterSelection()
{
    QFETCH(int, travel);
    QFETCH(bool, shift);
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    InputFixture f;
    f.drag(100, 220, Qt::LeftButton, travel, shift ? Qt::ShiftModifier : Qt::NoModifier);
    QVERIFY(!f.graph->selecting());
    QCOMPARE(f.graph->selection().width(), 0);
    QCOMPARE(f.viewMin(), min);
    QCOMPARE(f.viewMax(), max);
}

void tst_graphInput::narrowSelectionZoomsToHalfSecond()
{
    InputFixture f;
    // 10 seconds over 480 pixels: ten pixels are about 208 ms.
    f.view.SetXBounds(kStart + kHour, kStart + kHour + 10000, 0, false);
    f.drag(100, 110, Qt::LeftButton, 10);
    const qint64 from = qint64(100 * (10000.0 / kPlotWidth) + kStart + kHour);
    QCOMPARE(f.viewMin(), from);
    QCOMPARE(f.viewMax(), from + 500);
}

void tst_graphInput::clickZooms_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<double>("factor");
    QTest::newRow("left") << int(Qt::LeftButton) << false << 0.75;
    QTest::newRow("ctrl left") << int(Qt::LeftButton) << true << 0.5;
    QTest::newRow("right") << int(Qt::RightButton) << false << 1.33;
    QTest::newRow("ctrl right") << int(Qt::RightButton) << true << 1.995;
    QTest::newRow("middle does nothing") << int(Qt::MiddleButton) << false << 1.0;
}

void tst_graphInput::clickZooms()
{
    QFETCH(int, button);
    QFETCH(bool, ctrl);
    QFETCH(double, factor);
    InputFixture f;
    // A 2-hour window in the middle leaves room to zoom both ways.
    f.view.SetXBounds(kStart + 3 * kHour, kStart + 5 * kHour, 0, false);
    f.view.setPressedPoint(QPoint(f.at(240), kY));
    f.view.setTravel(0);
    const auto b = Qt::MouseButton(button);
    f.send(QEvent::MouseButtonRelease, 240, b, Qt::NoButton, ctrl ? Qt::ControlModifier : Qt::NoModifier);
    QVERIFY(qAbs((f.viewMax() - f.viewMin()) - qint64(factor * 2 * kHour)) <= 1);
    // The clicked time, the middle, stays in the middle.
    QVERIFY(qAbs((f.viewMax() + f.viewMin()) / 2 - (kStart + 4 * kHour)) <= 1);
}

void tst_graphInput::clickOutsidePlotChangesNothing_data()
{
    QTest::addColumn<int>("px");
    QTest::addColumn<int>("y");
    QTest::newRow("left edge") << 0 << kY;
    QTest::newRow("right edge") << kPlotWidth << kY;
    QTest::newRow("title margin") << 100 << 5;
}

void tst_graphInput::clickOutsidePlotChangesNothing()
{
    QFETCH(int, px);
    QFETCH(int, y);
    InputFixture f;
    QSignalSpy spy(&f.view, &gGraphView::XBoundsChanged);
    f.view.setTravel(0);
    f.send(QEvent::MouseButtonRelease, px, Qt::LeftButton, Qt::NoButton, Qt::NoModifier, y);
    QCOMPARE(spy.count(), 0);
}

void tst_graphInput::shiftClickShowsEventWindow()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    Profile profile(folder.path());
    profile.general->setEventWindowSize(10);
    p_profile = &profile;
    InputFixture f;
    f.graph->setGroup(3);
    f.view.setTravel(0);
    QSignalSpy spy(&f.view, &gGraphView::XBoundsChanged);
    f.send(QEvent::MouseButtonRelease, 120, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    p_profile = nullptr;
    QCOMPARE(spy.count(), 1);
    // Ten minutes before the clicked time, one after it, whatever the graph's group.
    QCOMPARE(spy.at(0).at(0).toLongLong(), kStart + 110 * kMinute);
    QCOMPARE(spy.at(0).at(1).toLongLong(), kStart + 121 * kMinute);
}

void tst_graphInput::rightDragPans_data()
{
    QTest::addColumn<int>("toPx");
    QTest::addColumn<qint64>("min");
    QTest::addColumn<qint64>("max");
    // A 2-hour window from 2 h: dragging right shows earlier times.
    // Two hours over 480 pixels: 15 seconds a pixel, an hour is 240 pixels.
    QTest::newRow("right by an hour") << 440 << kStart + 1 * kHour << kStart + 3 * kHour;
    QTest::newRow("left by an hour") << -40 << kStart + 3 * kHour << kStart + 5 * kHour;
    QTest::newRow("past the start") << 1000 << kStart << kStart + 2 * kHour;
    QTest::newRow("past the end") << -1000 << kStart + 6 * kHour << kStart + 8 * kHour;
}

void tst_graphInput::rightDragPans()
{
    QFETCH(int, toPx);
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    InputFixture f;
    f.view.SetXBounds(kStart + 2 * kHour, kStart + 4 * kHour, 0, false);
    f.view.setPressedPoint(QPoint(f.at(200), kY));
    f.send(QEvent::MouseMove, toPx, Qt::NoButton, Qt::RightButton);
    QCOMPARE(f.viewMin(), min);
    QCOMPARE(f.viewMax(), max);
    // Each move pans from where the previous one ended.
    QCOMPARE(f.view.pressedPoint().x(), f.at(toPx));
}

void tst_graphInput::zoomLockedClickMovesThenZooms()
{
    InputFixture f(8 * kHour, true);
    f.view.SetXBounds(kStart + 1 * kHour, kStart + 3 * kHour, 0, false);
    f.view.setTravel(0);
    // The strip always spans the night: plot x 240 is 4 h in.
    f.send(QEvent::MouseButtonRelease, 240, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(f.viewMin(), kStart + 3 * kHour);
    QCOMPARE(f.viewMax(), kStart + 5 * kHour);
    QCOMPARE(f.graph->lastClickX(), qint16(240));
    f.send(QEvent::MouseButtonRelease, 240, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(f.viewMax() - f.viewMin(), qint64(1.5 * kHour));
    QCOMPARE(f.viewMin(), kStart + 4 * kHour - qint64(0.75 * kHour));
    // Near the end the window keeps its width and ends with the night.
    f.send(QEvent::MouseButtonRelease, 470, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(f.viewMax(), kStart + 8 * kHour);
    QCOMPARE(f.viewMin(), kStart + 8 * kHour - qint64(1.5 * kHour));
}

void tst_graphInput::zoomLockedPanCentresWindow()
{
    InputFixture f(8 * kHour, true);
    f.view.SetXBounds(kStart + 1 * kHour, kStart + 3 * kHour, 0, false);
    f.send(QEvent::MouseMove, 300, Qt::NoButton, Qt::RightButton);
    QCOMPARE(f.viewMin(), kStart + 4 * kHour);
    QCOMPARE(f.viewMax(), kStart + 6 * kHour);
    // On the whole night the window becomes half an hour wide.
    f.view.SetXBounds(kStart, kStart + 8 * kHour, 0, false);
    f.send(QEvent::MouseMove, 120, Qt::NoButton, Qt::RightButton);
    QCOMPARE(f.viewMin(), kStart + 2 * kHour - 15 * kMinute);
    QCOMPARE(f.viewMax(), kStart + 2 * kHour + 15 * kMinute);
}

void tst_graphInput::wheelZooms_data()
{
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<int>("zooms");
    QTest::addColumn<int>("remainder");
    QTest::newRow("a full step") << QList<int>{120} << 1 << 0;
    QTest::newRow("a full step out") << QList<int>{-240} << 1 << 0;
    QTest::newRow("three thirds") << QList<int>{40, 40, 40} << 1 << 0;
    QTest::newRow("back and forth") << QList<int>{40, -40} << 0 << -40;
    QTest::newRow("zero") << QList<int>{0} << 0 << 0;
}

void tst_graphInput::wheelZooms()
{
    QFETCH(QList<int>, deltas);
    QFETCH(int, zooms);
    QFETCH(int, remainder);
    InputFixture f;
    f.view.SetXBounds(kStart + 3 * kHour, kStart + 5 * kHour, 0, false);
    QSignalSpy spy(&f.view, &gGraphView::XBoundsChanged);
    for (int delta : deltas)
        f.wheel(delta);
    QCOMPARE(spy.count(), zooms);
    QCOMPARE(f.graph->wheelDelta(), remainder);
    // A zero delta is not offered to the layers either.
    QCOMPARE(f.data->wheels, deltas == QList<int>{0} ? 0 : deltas.size());
}

void tst_graphInput::layersSeeEventsFirst()
{
    InputFixture f;
    auto *second = new InputLayer;
    f.graph->AddLayer(second, PlaceCentre);
    f.layout(kPlotWidth);
    f.data->takes = true;
    second->takes = true;
    // A taken move ends there: no time under the pointer.
    f.view.setCurrentTime(0);
    f.send(QEvent::MouseMove, 60, Qt::NoButton, Qt::NoButton);
    QCOMPARE(f.data->moves, 1);
    QCOMPARE(second->moves, 0);
    QCOMPARE(f.view.currentTime(), 0.0);
    // A double click reaches every layer under the pointer.
    f.send(QEvent::MouseButtonDblClick, 60, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(f.data->doubleClicks, 1);
    QCOMPARE(second->doubleClicks, 1);
    // Outside the plot neither sees it.
    f.send(QEvent::MouseButtonDblClick, -10, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(f.data->doubleClicks, 1);
}

void tst_graphInput::emptyPlotIgnoresInput()
{
    InputFixture f;
    // Narrower than the margins: no plot width to divide by.
    f.layout(-10);
    QVERIFY(f.graph->rect().width() > 0);
    QSignalSpy spy(&f.view, &gGraphView::XBoundsChanged);
    f.view.setCurrentTime(1);
    f.view.setPressedPoint(QPoint(f.at(2), kY));
    f.send(QEvent::MouseMove, 5, Qt::NoButton, Qt::LeftButton);
    f.send(QEvent::MouseMove, 5, Qt::NoButton, Qt::RightButton);
    f.view.setTravel(0);
    f.send(QEvent::MouseButtonRelease, 5, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(f.view.currentTime(), 1.0);
    QCOMPARE(spy.count(), 0);
    QVERIFY(!f.graph->selecting());
}

void tst_graphInput::altSelect()
{
    InputFixture f;
    QVERIFY(!f.graph->isAltSelect());
    f.view.setAltSelect(true);
    QVERIFY(f.graph->isAltSelect());
}

QUILM_TEST_MAIN(tst_graphInput)
#include "tst_graphInput.moc"
