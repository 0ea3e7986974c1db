#include <QtTest>

#include "graphs/gGraphView.h"
#include "graphs/gParentToolTip.h"
#include "graphs/gToolTip.h"
#include "graphs/graphGlobals.h"
#include "graphs/myLabel.h"

#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/preferences.h"

#include "support/testFiles.h"
#include "support/testMain.h"

#include <QImage>
#include <QPainter>
#include <QTimer>

#include <memory>

namespace {

// Fires a tool tip's timer as if its time had run out.
void expire(const gToolTip &tip)
{
    QVERIFY(QMetaObject::invokeMethod(const_cast<QTimer *>(tip.timer()), "timeout"));
}

// The box a tool tip computes, and the size of its text, measured on an image like the view's.
struct Measured
{
    QRect box;
    QSize text;
};

Measured measure(gToolTip &tip)
{
    QImage image(800, 600, QImage::Format_ARGB32);
    QPainter painter(&image);
    Measured result;
    result.box = tip.calcRect(painter);
    result.text = painter.boundingRect(QRect(), Qt::AlignCenter, tip.text()).size();
    return result;
}

// The smallest rectangle holding the pixels darker than mid grey.
QRect inkBounds(const QImage &image)
{
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

} // namespace

class tst_gToolTip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void fontsPlantDefaultsOnce();
    void brightenColor_data();
    void brightenColor();
    void catmullRomPassesThroughMiddlePoints();
    void displayFollowsSetting();
    void zeroTimeoutUsesSetting();
    void expiryHidesAndForgetsPointer();
    void boxPlacement_data();
    void boxPlacement();
    void drawsBox();
    void parentToolTipLivesWhilePainted();
    void labelRepaintsOnTextNotFont();
    void narrowLabelKeepsItsTextInside();

private:
    std::unique_ptr<ApplicationSettings> m_settings;
    Preferences m_store;
};

void tst_gToolTip::initTestCase()
{
    // Nothing to release before the fonts were ever built.
    destroyGraphGlobals();
    QVERIFY(!graphGlobalsReady);
    QCOMPARE(graphFont, nullptr);
    p_pref = &m_store;
}

void tst_gToolTip::cleanupTestCase()
{
    destroyGraphGlobals();
    QCOMPARE(graphFont, nullptr);
    p_pref = nullptr;
    appSettings = nullptr;
}

void tst_gToolTip::init()
{
    appSettings = nullptr;
    m_settings = std::make_unique<ApplicationSettings>(nullptr);
    appSettings = m_settings.get();
}

void tst_gToolTip::fontsPlantDefaultsOnce()
{
    // A group whose name is stored keeps its other keys missing.
    m_store[QStringLiteral("Fonts_Title_Name")] = QStringLiteral("Monospace");
    QVERIFY(initGraphGlobals());
    QVERIFY(graphGlobalsReady);
    QCOMPARE(m_store.value(QStringLiteral("Fonts_Graph_Name")).toString(), QStringLiteral("Sans Serif"));
    QCOMPARE(m_store.value(QStringLiteral("Fonts_Graph_Size")).toInt(), 10);
    QCOMPARE(m_store.value(QStringLiteral("Fonts_Graph_Bold")).toBool(), false);
    QCOMPARE(m_store.value(QStringLiteral("Fonts_Big_Name")).toString(), QStringLiteral("Serif"));
    QCOMPARE(m_store.value(QStringLiteral("Fonts_Big_Size")).toInt(), 35);
    QVERIFY(m_store.contains(QStringLiteral("Fonts_Big_Italic")));
    QVERIFY(!m_store.contains(QStringLiteral("Fonts_Title_Size")));
    QVERIFY(!m_store.contains(QStringLiteral("Fonts_Title_Bold")));
    QCOMPARE(m_store.p_preferences.size(), 9);

    QVERIFY(graphFont && titleFont && bigFont);
    QCOMPARE(graphFont->family(), QStringLiteral("Sans Serif"));
    QCOMPARE(graphFont->pointSize(), 10);
    QCOMPARE(graphFont->weight(), QFont::Normal);
    QCOMPARE(bigFont->pointSize(), 35);
    QCOMPARE(titleFont->family(), QStringLiteral("Monospace"));
    QCOMPARE(titleFont->weight(), QFont::Normal);

    // A view's construction builds nothing again.
    QFont *before = graphFont;
    m_store.Erase(QStringLiteral("Fonts_Graph_Name"));
    gGraphView view;
    QCOMPARE(graphFont, before);
    QVERIFY(!m_store.contains(QStringLiteral("Fonts_Graph_Name")));
}

void tst_gToolTip::brightenColor_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<float>("factor");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("black") << QColor(0, 0, 0) << 1.5F << QColor(96, 96, 96);
    QTest::newRow("capped") << QColor(200, 100, 30) << 1.5F << QColor(255, 150, 96);
    QTest::newRow("translucent") << QColor(100, 100, 100, 40) << 1.0F << QColor(100, 100, 100, 255);
}

void tst_gToolTip::brightenColor()
{
    QFETCH(QColor, colour);
    QFETCH(float, factor);
    const QColor result = ::brightenColor(colour, factor);
    QTEST(result, "expected");
    QCOMPARE(result.alpha(), 255);
}

void tst_gToolTip::catmullRomPassesThroughMiddlePoints()
{
    QCOMPARE(catmullRomSpline(1, 4, 9, 2, 0), 4.0F);
    QCOMPARE(catmullRomSpline(1, 4, 9, 2, 1), 9.0F);
    // On a straight line the curve stays on it.
    QCOMPARE(catmullRomSpline(0, 1, 2, 3, 0.5F), 1.5F);
}

void tst_gToolTip::displayFollowsSetting()
{
    gGraphView view;
    gToolTip *tip = view.toolTip();
    m_settings->setGraphTooltips(false);
    tip->display(QStringLiteral("hidden"), 10, 10, 1, 0);
    QVERIFY(!tip->visible());
    QVERIFY(tip->text().isEmpty());
    QVERIFY(!tip->timer()->isActive());

    tip->display(QStringLiteral("forced"), 10, 10, 1, 0, true);
    QVERIFY(tip->visible());
    QCOMPARE(tip->text(), QStringLiteral("forced"));
    QCOMPARE(tip->anchor(), QPoint(10, 10));
}

void tst_gToolTip::zeroTimeoutUsesSetting()
{
    gGraphView view;
    gToolTip *tip = view.toolTip();
    tip->display(QStringLiteral("a"), 10, 10, 1, 0);
    QVERIFY(tip->timer()->isActive());
    QVERIFY(tip->timer()->isSingleShot());
    QCOMPARE(tip->timer()->interval(), 2500);

    m_settings->setTooltipTimeout(4000);
    tip->display(QStringLiteral("b"), 10, 10, 1, -5);
    QCOMPARE(tip->timer()->interval(), 4000);
    tip->display(QStringLiteral("c"), 10, 10, 1, 700);
    QCOMPARE(tip->timer()->interval(), 700);

    tip->cancel();
    QVERIFY(!tip->visible());
    QVERIFY(!tip->timer()->isActive());
}

void tst_gToolTip::expiryHidesAndForgetsPointer()
{
    gGraphView view;
    view.setLastMousePos(QPoint(120, 45));
    gToolTip *tip = view.toolTip();
    tip->display(QStringLiteral("a"), 10, 10, 1, 0);
    expire(*tip);
    QVERIFY(!tip->visible());
    QCOMPARE(view.lastMousePos(), QPoint(0, 0));
}

void tst_gToolTip::boxPlacement_data()
{
    QTest::addColumn<QPoint>("anchor");
    QTest::addColumn<int>("placement");
    QTest::addColumn<QString>("edges"); // which edges of the box to check against the expected point
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("below right") << QPoint(10, 10) << 1 << "topLeft" << QPoint(10, 10);
    QTest::newRow("above right") << QPoint(300, 200) << 4 << "bottomLeft" << QPoint(300, 200);
    QTest::newRow("above left") << QPoint(300, 200) << 3 << "bottomRight" << QPoint(300, 200);
    // Kept inside the view: 2 pixels in from the right edge, up to the bottom edge.
    QTest::newRow("near right") << QPoint(790, 100) << 1 << "right" << QPoint(797, 0);
    QTest::newRow("near bottom") << QPoint(100, 590) << 2 << "bottom" << QPoint(0, 599);
}

void tst_gToolTip::boxPlacement()
{
    QFETCH(QPoint, anchor);
    QFETCH(int, placement);
    QFETCH(QString, edges);
    QFETCH(QPoint, expected);
    gGraphView view;
    view.resize(800, 600);
    gToolTip *tip = view.toolTip();
    tip->display(QStringLiteral("Pressure\n12.5 cmH2O"), anchor.x(), anchor.y(), placement, 0);
    const Measured m = measure(*tip);
    // The drawn box is the text plus the margin on every side.
    QCOMPARE(m.box.width(), m.text.width() + 16);
    QCOMPARE(m.box.height(), m.text.height() + 16);
    if (edges == QLatin1String("topLeft"))
        QCOMPARE(m.box.topLeft(), expected);
    else if (edges == QLatin1String("bottomLeft"))
        QCOMPARE(m.box.bottomLeft(), expected);
    else if (edges == QLatin1String("bottomRight"))
        QCOMPARE(m.box.bottomRight(), expected);
    else if (edges == QLatin1String("right"))
        QCOMPARE(m.box.right(), expected.x());
    else
        QCOMPARE(m.box.bottom(), expected.y());
}

void tst_gToolTip::drawsBox()
{
    gGraphView view;
    view.resize(300, 120);
    gToolTip *tip = view.toolTip();
    tip->display(QStringLiteral("Obstructive Apnea\n14 seconds"), 40, 30, 1, 0);
    QImage image(300, 120, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        tip->paint(painter);
    }
    QVERIFY(image.save(testfiles::picturePath(QStringLiteral("tooltip.png"))));
    QPainter measurePainter(&image);
    const QRect box = tip->calcRect(measurePainter);
    measurePainter.end();
    // Yellow inside the box, untouched outside it.
    // The fill's alpha of 230 over white.
    QCOMPARE(QColor(image.pixel(box.left() + 3, box.center().y())), QColor(255, 255, 140));
    QCOMPARE(QColor(image.pixel(box.right() + 3, box.center().y())), QColor(Qt::white));
    QVERIFY(inkBounds(image.copy(box.adjusted(2, 2, -2, -2))).isValid());
}

void tst_gToolTip::parentToolTipLivesWhilePainted()
{
    gGraphView view;
    gParentToolTip *tip = view.parentToolTip();
    QImage image(800, 600, QImage::Format_ARGB32);
    QPainter painter(&image);
    tip->paint(painter, 800, 600);
    QVERIFY(!tip->visible());

    tip->display(&view, QStringLiteral("summary"), 20, 400, 0, 0, graphFont);
    QVERIFY(tip->requested());
    QVERIFY(!tip->visible());
    QVERIFY(view.refreshTimer()->isActive());
    tip->paint(painter, 800, 600);
    QVERIFY(tip->visible());
    QCOMPARE(tip->timer()->interval(), 2500);

    // Centred on x 400, its bottom edge 20 above the paint point.
    const QRect box = tip->calcRect(painter);
    QCOMPARE(box.bottom(), 600 - 20 - 1);
    QCOMPARE(box.left() + box.width() / 2, 400);

    expire(*tip);
    QVERIFY(!tip->visible());
    QVERIFY(!tip->requested());
    tip->paint(painter, 800, 600);
    QVERIFY(!tip->visible());
}

void tst_gToolTip::labelRepaintsOnTextNotFont()
{
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;

    MyLabel label;
    label.resize(240, 60);
    label.setAlignment(Qt::AlignCenter);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    QCoreApplication::processEvents();
    label.installEventFilter(&counter);

    QFont big = label.font();
    big.setPointSize(16);
    label.setFont(big);
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 0);

    label.setText(QStringLiteral("AHI 4.2"));
    QTRY_VERIFY(counter.paints > 0);

    QImage image = label.grab().toImage();
    QVERIFY(image.save(testfiles::picturePath(QStringLiteral("myLabel.png"))));
    const QRect ink = inkBounds(image);
    QVERIFY(ink.isValid());
    QVERIFY(qAbs(ink.center().x() - 120) <= 2);
    QVERIFY(qAbs(ink.center().y() - 30) <= 3);
}

// A date range in a label narrower than the text at its size: drawn smaller, and shortened with
// an ellipsis where even that does not fit, never cut at its ends.
void tst_gToolTip::narrowLabelKeepsItsTextInside()
{
    const QString range = QStringLiteral("27 Aug 2025 - 26 Nov 2025");
    QFont big = QApplication::font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    const int needed = QFontMetrics(big).horizontalAdvance(range);

    QFont font = big;
    QCOMPARE(MyLabel::fitted(range, needed + 4, font), range);
    QCOMPARE(font, big);

    font = big;
    QCOMPARE(MyLabel::fitted(range, needed * 9 / 10, font), range);
    QVERIFY(font.pointSizeF() < big.pointSizeF());
    QVERIFY(QFontMetrics(font).horizontalAdvance(range) <= needed * 9 / 10);

    font = big;
    const QString shortened = MyLabel::fitted(range, needed / 2, font);
    QVERIFY(shortened.endsWith(QChar(0x2026)));
    QVERIFY(QFontMetrics(font).horizontalAdvance(shortened) <= needed / 2);

    // Drawn centred in a narrow label, the ink stays off both edges.
    MyLabel label;
    label.setFont(big);
    label.setAlignment(Qt::AlignCenter);
    label.setText(range);
    label.resize(needed * 3 / 4, 30);
    QImage image = label.grab().toImage();
    QVERIFY(image.save(testfiles::picturePath(QStringLiteral("myLabelNarrow.png"))));
    const QRect ink = inkBounds(image);
    QVERIFY(ink.isValid());
    QVERIFY(ink.left() > 0);
    QVERIFY(ink.right() < image.width() - 1);
}

QUILM_TEST_MAIN(tst_gToolTip)
#include "tst_gToolTip.moc"
