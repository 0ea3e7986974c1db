#include <QtTest>

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/graphHooks.h"

#include "DormLib/profiles/applicationSettings.h"

#include "support/testMain.h"
#include "viewFixture.h"

#include <QWheelEvent>

#include <memory>

namespace {

constexpr qint64 kSpan = 8 * kHour;

void wheel(gGraphView &view, const QPoint &delta, Qt::KeyboardModifiers modifiers, int y = 150)
{
    const QPointF pos(300, y);
    QWheelEvent event(pos, view.mapToGlobal(pos), QPoint(), delta, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QCoreApplication::sendEvent(&view, &event);
}

} // namespace

class tst_viewWheelKeys : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void wheelPans_data();
    void wheelPans();
    void plainWheelScrollsAndIsDampened();
    void ctrlWheelZooms();
    void keysMoveRange_data();
    void keysMoveRange();
    void escapeWalksZoomHistory();
    void pageKeysScroll();
    void tabIsIgnored();
    void f3TogglesLineCursor();
    void altBBookmarksOnDailyView_data();
    void altBBookmarksOnDailyView();

private:
    std::unique_ptr<ApplicationSettings> m_settings;
};

void tst_viewWheelKeys::init()
{
    m_settings = std::make_unique<ApplicationSettings>(nullptr);
    appSettings = m_settings.get();
    // No dampening: the clocks then never decide a test.
    appSettings->setScrollDampening(0);
}

void tst_viewWheelKeys::cleanup()
{
    graphHooks() = GraphHooks();
    appSettings = nullptr;
    m_settings.reset();
}

void tst_viewWheelKeys::wheelPans_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<int>("delta");
    QTest::addColumn<qint64>("expected");
    const qint64 mid = kStart + 2 * kHour; // a 4-hour window in the middle of 8 hours
    QTest::newRow("back half a span") << mid << 120 << mid - 2 * kHour;
    QTest::newRow("forward half a span") << mid << -120 << mid + 2 * kHour;
    QTest::newRow("clamped at the start") << kStart + kHour << 120 << kStart;
    QTest::newRow("clamped at the end") << kStart + 3 * kHour << -120 << kStart + 4 * kHour;
}

void tst_viewWheelKeys::wheelPans()
{
    QFETCH(qint64, start);
    QFETCH(int, delta);
    QFETCH(qint64, expected);
    ViewFixture f;
    f.view.SetXBounds(start, start + 4 * kHour, 0, false);
    wheel(f.view, QPoint(delta, 0), Qt::NoModifier);
    QCOMPARE(f.b->minX(), expected);
    QCOMPARE(f.b->maxX(), expected + 4 * kHour);
    QCOMPARE(f.view.zoomHistory().size(), 1);
    QCOMPARE(f.view.zoomHistory().first(), qMakePair(start, start + 4 * kHour));
}

void tst_viewWheelKeys::plainWheelScrollsAndIsDampened()
{
    ViewFixture f;
    QCOMPARE(f.scrollBar.value(), 0);
    wheel(f.view, QPoint(0, -120), Qt::NoModifier);
    const int scrolled = f.scrollBar.value();
    QVERIFY(scrolled > 0);
    QCOMPARE(f.b->minX(), kStart);

    // Within the dampening time of a pan the vertical wheel does nothing, and the other way round.
    f.view.SetXBounds(kStart, kStart + 4 * kHour, 0, false);
    wheel(f.view, QPoint(-120, 0), Qt::NoModifier);
    QCOMPARE(f.b->minX(), kStart + 2 * kHour);
    appSettings->setScrollDampening(600000);
    wheel(f.view, QPoint(0, -120), Qt::NoModifier);
    QCOMPARE(f.scrollBar.value(), scrolled);
    wheel(f.view, QPoint(-120, 0), Qt::NoModifier);
    QCOMPARE(f.b->minX(), kStart + 2 * kHour);
}

void tst_viewWheelKeys::ctrlWheelZooms()
{
    ViewFixture f;
    wheel(f.view, QPoint(0, 120), Qt::ControlModifier);
    QCOMPARE(f.b->maxX() - f.b->minX(), qint64(0.75 * kSpan));
    QVERIFY(f.view.zoomHistory().isEmpty());
    // Other modifiers do nothing.
    const qint64 before = f.b->minX();
    wheel(f.view, QPoint(0, 120), Qt::ShiftModifier);
    QCOMPARE(f.b->minX(), before);
}

void tst_viewWheelKeys::keysMoveRange_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<int>("history");
    const qint64 mid = kStart + 2 * kHour;
    QTest::newRow("left") << int(Qt::Key_Left) << 0 << mid - kHour / 2 << mid + 4 * kHour - kHour / 2 << 1;
    QTest::newRow("ctrl left") << int(Qt::Key_Left) << int(Qt::ControlModifier) << mid - 2 * kHour
                               << mid + 2 * kHour << 1;
    QTest::newRow("right") << int(Qt::Key_Right) << 0 << mid + kHour / 2 << mid + 4 * kHour + kHour / 2 << 1;
    QTest::newRow("ctrl right clamped") << int(Qt::Key_Right) << int(Qt::ControlModifier) << kStart + 4 * kHour
                                        << kStart + kSpan << 1;
    QTest::newRow("up") << int(Qt::Key_Up) << 0 << mid + kHour / 2 << mid + 4 * kHour - kHour / 2 << 0;
    QTest::newRow("down") << int(Qt::Key_Down) << 0 << qint64(mid + 2 * kHour - 0.5 * double(1.33F) * 4 * kHour)
                          << qint64(mid + 2 * kHour + 0.5 * double(1.33F) * 4 * kHour) << 0;
}

void tst_viewWheelKeys::keysMoveRange()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(int, history);
    ViewFixture f;
    f.view.SetXBounds(kStart + 2 * kHour, kStart + 6 * kHour, 0, false);
    QTest::keyClick(&f.view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(qAbs(f.b->minX() - start) <= 1);
    QVERIFY(qAbs(f.b->maxX() - end) <= 1);
    QCOMPARE(f.view.zoomHistory().size(), history);
}

void tst_viewWheelKeys::escapeWalksZoomHistory()
{
    ViewFixture f;
    f.view.SetXBounds(kStart + 2 * kHour, kStart + 6 * kHour, 0, false);
    QTest::keyClick(&f.view, Qt::Key_Left);
    QTest::keyClick(&f.view, Qt::Key_Left);
    QCOMPARE(f.view.zoomHistory().size(), 2);
    QTest::keyClick(&f.view, Qt::Key_Escape);
    QCOMPARE(f.b->minX(), kStart + 2 * kHour - kHour / 2);
    QTest::keyClick(&f.view, Qt::Key_Escape);
    QCOMPARE(f.b->minX(), kStart + 2 * kHour);
    QVERIFY(f.view.zoomHistory().isEmpty());
    // With nothing left every graph returns to its full range.
    QTest::keyClick(&f.view, Qt::Key_Escape);
    QCOMPARE(f.b->minX(), kStart);
    QCOMPARE(f.b->maxX(), kStart + kSpan);
}

void tst_viewWheelKeys::pageKeysScroll()
{
    ViewFixture f;
    appSettings->setGraphHeight(10);
    QTest::keyClick(&f.view, Qt::Key_PageDown);
    QCOMPARE(f.view.verticalOffset(), 30);
    QCOMPARE(f.scrollBar.value(), 30);
    QTest::keyClick(&f.view, Qt::Key_PageUp);
    QTest::keyClick(&f.view, Qt::Key_PageUp);
    // The negative offset is clamped by the scroll bar.
    QCOMPARE(f.view.verticalOffset(), 0);
}

void tst_viewWheelKeys::tabIsIgnored()
{
    ViewFixture f;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(&f.view, &tab);
    QVERIFY(!tab.isAccepted());
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(&f.view, &left);
    QVERIFY(left.isAccepted());
}

void tst_viewWheelKeys::f3TogglesLineCursor()
{
    ViewFixture f;
    const bool initial = appSettings->lineCursorMode();
    for (bool expected : {!initial, initial}) {
        QKeyEvent f3(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
        QCoreApplication::sendEvent(&f.view, &f3);
        QCOMPARE(appSettings->lineCursorMode(), expected);
    }
}

void tst_viewWheelKeys::altBBookmarksOnDailyView_data()
{
    QTest::addColumn<bool>("daily");
    QTest::addColumn<bool>("hook");
    QTest::addColumn<int>("bookmarks");
    QTest::addColumn<bool>("altSelect");
    QTest::newRow("daily view") << true << true << 1 << true;
    QTest::newRow("daily view without the hook") << true << false << 0 << true;
    QTest::newRow("other view") << false << true << 0 << true;
}

void tst_viewWheelKeys::altBBookmarksOnDailyView()
{
    QFETCH(bool, daily);
    QFETCH(bool, hook);
    QFETCH(int, bookmarks);
    QFETCH(bool, altSelect);
    ViewFixture f;
    QList<std::tuple<qint64, qint64, QString>> added;
    gGraphView *view = &f.view;
    if (daily)
        graphHooks().dailyGraphView = [view] { return view; };
    if (hook)
        graphHooks().addBookmark = [&added](qint64 s, qint64 e, const QString &note) { added.append({s, e, note}); };
    QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::AltModifier);
    QCoreApplication::sendEvent(&f.view, &press);
    QCOMPARE(added.size(), bookmarks);
    if (bookmarks)
        QCOMPARE(added.first(), std::make_tuple(kStart, kStart + kSpan, QString()));
    QCOMPARE(f.view.altSelect(), altSelect);
}

QUILM_TEST_MAIN(tst_viewWheelKeys)
#include "tst_viewWheelKeys.moc"
