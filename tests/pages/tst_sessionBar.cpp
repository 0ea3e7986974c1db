#include <QtTest>

#include "pages/sessionBar.h"

#include "DormLib/model/session.h"

#include "support/dayFixture.h"
#include "support/logCapture.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QMouseEvent>
#include <QPainter>

#include <memory>

namespace {

// 405 pixels wide: painting spreads the 8 hours over 400 pixels (50 per hour, from x 3), clicks
// over all 405.
constexpr int kWidth = 405;
constexpr int kHeight = 40;
// Just below the top edge the gradient is still close to the segment's own colour.
constexpr int kTopRow = 5;

void sendMouse(QWidget &widget, QEvent::Type type, const QPointF &pos)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, widget.mapToGlobal(pos), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

} // namespace

class tst_sessionBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<Session *>(); }
    void init();
    void cleanup();

    void lengthText_data();
    void lengthText();
    void emptyBar();
    void boundsOverSegments();
    void segmentsPlacedByTime();
    void hoverBrightensUntilMouseLeaves();
    void disabledSessionFilledOnlyUnderMouse();
    void selectModeOutlinesSelection();
    void clickHitsSegment_data();
    void clickHitsSegment();
    void selectionSetBeforeSignal();
    void writesPicture();

private:
    // Sessions of 22:00 + hours, filed nowhere.
    Session *session(double startHour, double endHour);
    // The three sessions 0-2 h, 3-4 h and 5-8 h after 22:00, gold, skyblue, gold.
    void fillThree(SessionBar &bar);
    static void prepare(SessionBar &bar);
    static QImage picture(SessionBar &bar) { return bar.grab().toImage(); }

    std::unique_ptr<DayFixture> m_fixture;
    QList<Session *> m_sessions;
};

void tst_sessionBar::init()
{
    m_fixture = std::make_unique<DayFixture>();
}

void tst_sessionBar::cleanup()
{
    qDeleteAll(m_sessions);
    m_sessions.clear();
    m_fixture.reset();
}

Session *tst_sessionBar::session(double startHour, double endHour)
{
    Session *s = m_fixture->make(m_fixture->cpap, DayFixture::at(22 + startHour), DayFixture::at(22 + endHour));
    m_sessions.append(s);
    return s;
}

void tst_sessionBar::fillThree(SessionBar &bar)
{
    bar.add(session(0, 2), QColor("gold"));
    bar.add(session(3, 4), QColor("skyblue"));
    bar.add(session(5, 8), QColor("gold"));
}

void tst_sessionBar::prepare(SessionBar &bar)
{
    QPalette palette = bar.palette();
    palette.setColor(QPalette::Window, Qt::white);
    bar.setPalette(palette);
    bar.setAutoFillBackground(true);
    bar.setAttribute(Qt::WA_DontShowOnScreen);
    bar.setMouseTracking(true);
    bar.resize(kWidth, kHeight);
    bar.show();
}

void tst_sessionBar::lengthText_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("just under 2h 1m") << qint64(7259999) << QStringLiteral("2h 0m");
    QTest::newRow("just under a minute") << qint64(59999) << QStringLiteral("0h 0m");
    QTest::newRow("an hour and a half") << qint64(5400000) << QStringLiteral("1h 30m");
    QTest::newRow("over a day") << qint64(26 * 3600000LL + 59 * 60000) << QStringLiteral("26h 59m");
}

void tst_sessionBar::lengthText()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(SessionBar::lengthText(ms), text);
}

void tst_sessionBar::emptyBar()
{
    SessionBar bar;
    prepare(bar);
    QCOMPARE(bar.count(), 0);
    QCOMPARE(bar.earliestStart(), qint64(0));
    QCOMPARE(bar.latestEnd(), qint64(0));

    QSignalSpy clicked(&bar, &SessionBar::sessionClicked);
    sendMouse(bar, QEvent::MouseButtonPress, QPointF(100, 20));
    sendMouse(bar, QEvent::MouseMove, QPointF(100, 20));
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(bar.selected, -1);

    LogCapture log;
    QCOMPARE(bar.session(0), nullptr);
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("SessionBar::session called with out of range index")), 1);

    // The frame is drawn, and the message in black where the middle of the bar is.
    const QImage image = picture(bar);
    QCOMPARE(image.pixelColor(1, 20).lightness() < 128, true);
    bool dark = false;
    for (int x = 150; x < 250 && !dark; ++x)
        dark = image.pixelColor(x, 20).lightness() < 100;
    QVERIFY(dark);
}

void tst_sessionBar::boundsOverSegments()
{
    SessionBar bar;
    // Added out of time order: the bounds still come from the earliest and latest times.
    bar.add(session(5, 8), Qt::red);
    bar.add(session(0, 2), Qt::red);
    bar.add(session(3, 9), Qt::red);
    QCOMPARE(bar.count(), 3);
    QCOMPARE(bar.earliestStart(), DayFixture::at(22));
    QCOMPARE(bar.latestEnd(), DayFixture::at(31));
    QCOMPARE(bar.session(1), m_sessions.at(1));

    bar.selected = 2;
    bar.clear();
    QCOMPARE(bar.count(), 0);
    QCOMPARE(bar.selected, -1);
}

void tst_sessionBar::segmentsPlacedByTime()
{
    SessionBar bar;
    fillThree(bar);
    prepare(bar);
    const QImage image = picture(bar);
    const auto hue = [&](int x) { return image.pixelColor(x, kTopRow).hsvHue(); };
    const auto saturation = [&](int x) { return image.pixelColor(x, kTopRow).hsvSaturation(); };

    // Segments from x 3 to 103, 153 to 203 and 253 to 403; gaps stay the plain background.
    for (int x : {10, 50, 95, 260, 395})
        QVERIFY2(hue(x) >= 40 && hue(x) <= 65, qPrintable(QString::number(x)));
    for (int x : {160, 195})
        QVERIFY2(hue(x) >= 185 && hue(x) <= 210, qPrintable(QString::number(x)));
    for (int x : {110, 145, 210, 245})
        QVERIFY2(saturation(x) < 10, qPrintable(QString::number(x)));
    // Outlines at the computed edges.
    QVERIFY(image.pixelColor(153, 20).lightness() < 100);
    QVERIFY(image.pixelColor(203, 20).lightness() < 100);
    QVERIFY(image.pixelColor(253, 20).lightness() < 100);
}

void tst_sessionBar::hoverBrightensUntilMouseLeaves()
{
    SessionBar bar;
    fillThree(bar);
    prepare(bar);
    const QColor before = picture(bar).pixelColor(50, kTopRow);
    const QColor neighbourBefore = picture(bar).pixelColor(300, kTopRow);

    sendMouse(bar, QEvent::MouseMove, QPointF(50, 20));
    const QImage hovered = picture(bar);
    QVERIFY(hovered.pixelColor(50, kTopRow).lightness() > before.lightness() + 20);
    QCOMPARE(hovered.pixelColor(300, kTopRow), neighbourBefore);

    // The mouse is not over the bar, so the hover timer drops the highlight.
    QTRY_COMPARE(picture(bar).pixelColor(50, kTopRow), before);
}

void tst_sessionBar::disabledSessionFilledOnlyUnderMouse()
{
    SessionBar bar;
    fillThree(bar);
    m_sessions.at(1)->setEnabled(false);
    prepare(bar);
    QCOMPARE(picture(bar).pixelColor(175, kTopRow), QColor(Qt::white));

    sendMouse(bar, QEvent::MouseMove, QPointF(175, 20));
    QCOMPARE(picture(bar).pixelColor(175, kTopRow), QColor(QStringLiteral("#f0f0f0")));

    // In clinical mode it counts as enabled and is filled like the others.
    m_fixture->setClinicalMode(true);
    QTRY_VERIFY(picture(bar).pixelColor(175, kTopRow).hsvHue() >= 185);
}

void tst_sessionBar::selectModeOutlinesSelection()
{
    SessionBar bar;
    fillThree(bar);
    bar.selectMode = true;
    bar.selected = 2;
    prepare(bar);
    const QColor selectedFill = picture(bar).pixelColor(300, kTopRow);

    const QImage image = picture(bar);
    // 3 pixels of red centred on the left edge at x 253; the others a 1-pixel black line.
    for (int x : {252, 253, 254})
        QCOMPARE(image.pixelColor(x, 20), QColor(Qt::red));
    QCOMPARE(image.pixelColor(3, 20), QColor(Qt::black));
    QVERIFY(image.pixelColor(5, 20) != QColor(Qt::black));

    // Under the mouse the selected segment keeps its own colour.
    sendMouse(bar, QEvent::MouseMove, QPointF(300, 20));
    QCOMPARE(picture(bar).pixelColor(300, kTopRow), selectedFill);
}

void tst_sessionBar::clickHitsSegment_data()
{
    QTest::addColumn<bool>("overlapping");
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<int>("index");

    // Clicks use the full width: 50.625 pixels per hour, so the segments span 0 to 101.25,
    // 151.875 to 202.5 and 253.125 to 405.
    QTest::newRow("first") << false << QPointF(50, 20) << 0;
    QTest::newRow("left edge") << false << QPointF(0, 20) << 0;
    QTest::newRow("gap after first") << false << QPointF(120, 20) << -1;
    QTest::newRow("second") << false << QPointF(160, 20) << 1;
    QTest::newRow("just past second") << false << QPointF(202.5, 20) << -1;
    QTest::newRow("third, right end") << false << QPointF(404, 20) << 2;
    QTest::newRow("top edge") << false << QPointF(50, 0) << -1;
    QTest::newRow("bottom edge") << false << QPointF(50, kHeight) << -1;
    // Sessions 0-5 h and 2-8 h: the overlap belongs to the one earlier in the list.
    QTest::newRow("overlap") << true << QPointF(180, 20) << 0;
    QTest::newRow("after overlap") << true << QPointF(300, 20) << 1;
}

void tst_sessionBar::clickHitsSegment()
{
    QFETCH(bool, overlapping);
    QFETCH(QPointF, pos);
    QFETCH(int, index);

    SessionBar bar;
    if (overlapping) {
        bar.add(session(0, 5), Qt::yellow);
        bar.add(session(2, 8), Qt::cyan);
    } else {
        fillThree(bar);
    }
    prepare(bar);
    QSignalSpy clicked(&bar, &SessionBar::sessionClicked);
    sendMouse(bar, QEvent::MouseButtonPress, pos);

    QCOMPARE(bar.selected, index);
    if (index < 0) {
        QCOMPARE(clicked.count(), 0);
    } else {
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).value<Session *>(), m_sessions.at(index));
    }
}

void tst_sessionBar::selectionSetBeforeSignal()
{
    SessionBar bar;
    fillThree(bar);
    prepare(bar);
    int seen = -2;
    connect(&bar, &SessionBar::sessionClicked, this, [&] { seen = bar.selected; });
    sendMouse(bar, QEvent::MouseButtonPress, QPointF(300, 20));
    QCOMPARE(seen, 2);

    // A click in a gap leaves the selection alone.
    sendMouse(bar, QEvent::MouseButtonPress, QPointF(120, 20));
    QCOMPARE(bar.selected, 2);
}

void tst_sessionBar::writesPicture()
{
    // Three bars stacked: plain with a disabled session under the mouse, select mode, empty.
    SessionBar plain;
    fillThree(plain);
    m_sessions.at(1)->setEnabled(false);
    plain.add(session(8.5, 8.6), QColor("skyblue"));
    prepare(plain);
    sendMouse(plain, QEvent::MouseMove, QPointF(175, 20));

    SessionBar select;
    fillThree(select);
    select.selectMode = true;
    select.selected = 0;
    prepare(select);

    SessionBar empty;
    prepare(empty);

    QImage sheet(kWidth + 20, 3 * (kHeight + 10) + 10, QImage::Format_RGB32);
    sheet.fill(Qt::lightGray);
    QPainter painter(&sheet);
    int y = 10;
    for (SessionBar *bar : {&plain, &select, &empty}) {
        painter.drawImage(10, y, picture(*bar));
        y += kHeight + 10;
    }
    painter.end();
    QVERIFY(sheet.save(testfiles::picturePath(QStringLiteral("sessionBar.png"))));
}

QUILM_TEST_MAIN(tst_sessionBar)
#include "tst_sessionBar.moc"
