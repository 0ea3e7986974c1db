#include <QtTest>

#include "graphs/gFooBar.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gShadowArea.h"
#include "graphs/gXAxis.h"

#include "DormLib/profiles/applicationSettings.h"

#include "support/testFiles.h"
#include "support/testMain.h"
#include "testLayer.h"

#include <QDir>
#include <QPainter>

#include <memory>

namespace {

constexpr qint64 kStart = 1709672400000;
constexpr qint64 kHour = 3600000;
const QColor kShade(40, 40, 40, 40);

// A 300-pixel region over 9 hours: an hour is 100/3 pixels.
constexpr int kLeft = 10;
constexpr int kWidth = 300;
constexpr int kHeight = 40;

bool shaded(const QImage &image, int x)
{
    return image.pixel(x, 20) != QColor(Qt::white).rgb();
}

} // namespace

class tst_shadowArea : public QObject
{
    Q_OBJECT

private slots:
    void shadesOutsideTheWindow_data();
    void shadesOutsideTheWindow();
    void drawsNothing_data();
    void drawsNothing();
    void fooBarDrawsNothing();
    void renderedOverviewStrip();
};

void tst_shadowArea::shadesOutsideTheWindow_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<int>("shadeEnd");   // first unshaded column
    QTest::addColumn<int>("shadeStart"); // first shaded column after the window
    QTest::newRow("whole day") << kStart << kStart + 9 * kHour << kLeft << kLeft + kWidth + 1;
    QTest::newRow("middle third") << kStart + 3 * kHour << kStart + 6 * kHour << kLeft + 100 << kLeft + 200;
}

void tst_shadowArea::shadesOutsideTheWindow()
{
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(int, shadeEnd);
    QFETCH(int, shadeStart);
    gGraph graph(QStringLiteral("g"), nullptr, QStringLiteral("G"), QString(), 100);
    graph.SetMinX(kStart);
    graph.SetMaxX(kStart + 9 * kHour);
    graph.SetXBounds(from, to);
    gShadowArea shadow(kShade, Qt::blue);
    QImage image(kLeft + kWidth + 20, kHeight + 10, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    shadow.paint(painter, graph, QRegion(kLeft, 0, kWidth, kHeight));
    painter.end();
    // Columns of the region and left of it; the shade may spill one column past the right edge.
    for (int x = 0; x < kLeft + kWidth; ++x) {
        const bool inside = x >= kLeft;
        const bool expected = inside && (x < shadeEnd || x >= shadeStart);
        QVERIFY2(shaded(image, x) == expected, qPrintable(QString::number(x)));
    }
    // The outline spans the window at the top and just below the region.
    const auto blue = [&image](int x, int y) { return QColor(image.pixel(x, y)).blue() > 200
                                                      && QColor(image.pixel(x, y)).red() < 100; };
    QVERIFY(blue(shadeEnd + 2, 0));
    QVERIFY(blue(std::min(shadeStart, kLeft + kWidth) - 2, 0));
    QVERIFY(blue(shadeEnd + 2, kHeight + 1));
    QVERIFY(!blue(shadeEnd + 2, 20));
}

void tst_shadowArea::drawsNothing_data()
{
    QTest::addColumn<bool>("visible");
    QTest::addColumn<qint64>("fullSpan");
    QTest::addColumn<qint64>("windowSpan");
    QTest::newRow("invisible") << false << 9 * kHour << 3 * kHour;
    QTest::newRow("empty window") << true << 9 * kHour << qint64(0);
    QTest::newRow("empty full range") << true << qint64(0) << 3 * kHour;
}

void tst_shadowArea::drawsNothing()
{
    QFETCH(bool, visible);
    QFETCH(qint64, fullSpan);
    QFETCH(qint64, windowSpan);
    gGraph graph(QStringLiteral("g"), nullptr, QStringLiteral("G"), QString(), 100);
    graph.SetMinX(kStart);
    graph.SetMaxX(kStart + fullSpan);
    graph.SetXBounds(kStart + kHour, kStart + kHour + windowSpan);
    gShadowArea shadow(kShade, Qt::blue);
    shadow.setVisible(visible);
    QImage image(kLeft + kWidth + 20, kHeight + 10, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    shadow.paint(painter, graph, QRegion(kLeft, 0, kWidth, kHeight));
    painter.end();
    QImage blank(image.size(), QImage::Format_ARGB32);
    blank.fill(Qt::white);
    QCOMPARE(image, blank);
}

void tst_shadowArea::fooBarDrawsNothing()
{
    gFooBar bar(12, Qt::green, Qt::red);
    QCOMPARE(bar.size(), 12);
    gGraph graph(QStringLiteral("g"), nullptr, QStringLiteral("G"), QString(), 100);
    QImage image(50, 50, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    bar.paint(painter, graph, QRegion(0, 0, 50, 50));
    painter.end();
    QCOMPARE(image.pixel(25, 25), QColor(Qt::white).rgb());
}

void tst_shadowArea::renderedOverviewStrip()
{
    ApplicationSettings settings(nullptr);
    appSettings = &settings;
    gGraphView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(640, 120);
    auto *graph = new gGraph(QStringLiteral("strip"), &view, QStringLiteral("Overview"), QString(), 100);
    auto *data = new TestLayer;
    data->setLayerType(KindLineChart);
    data->setBounds(kStart, kStart + 9 * kHour, 0, 10);
    graph->AddLayer(data, PlaceCentre);
    graph->AddLayer(new gShadowArea(kShade, Qt::blue), PlaceCentre);
    graph->AddLayer(new gXAxis, PlaceBottom, 0, 30);
    graph->setZoomLocked(true);
    view.show();
    view.resetLayout();
    view.ResetBounds();
    view.SetXBounds(kStart + 3 * kHour, kStart + 6 * kHour, 0, false);
    const QPixmap pixmap = view.renderPixmap();
    const QString path = testfiles::picturePath(QStringLiteral("shadowArea.png"));
    QVERIFY(pixmap.save(path));
    appSettings = nullptr;

    // The plot's left and right thirds are shaded, the middle third is not.
    const QImage image = pixmap.toImage();
    const QRect plot = data->rect();
    const int y = plot.top() + plot.height() / 2;
    const int third = plot.width() / 3;
    QVERIFY(image.pixel(plot.left() + third / 2, y) != image.pixel(plot.left() + 3 * third / 2, y));
    QCOMPARE(image.pixel(plot.left() + third / 2, y), image.pixel(plot.left() + 5 * third / 2, y));
}

QUILM_TEST_MAIN(tst_shadowArea)
#include "tst_shadowArea.moc"
