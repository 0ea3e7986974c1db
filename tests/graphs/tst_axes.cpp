#include <QtTest>

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gXAxis.h"
#include "graphs/gXGrid.h"
#include "graphs/gYAxis.h"
#include "graphs/graphGlobals.h"

#include "DormLib/common/formatting.h"
#include "DormLib/profiles/applicationSettings.h"

#include "support/testFiles.h"
#include "support/testMain.h"
#include "queuedTexts.h"
#include "testLayer.h"

#include <QPainter>

#include <ctime>
#include <memory>

namespace {

qint64 berlin(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)).toMSecsSinceEpoch();
}

// A data layer whose y range the graph rounds and whose x range the axis shows.
TestLayer *dataLayer(float minY, float maxY)
{
    auto *layer = new TestLayer;
    layer->setLayerType(KindLineChart);
    layer->setBounds(0, 0, minY, maxY);
    return layer;
}

} // namespace

class tst_axes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void timeAxisTicks_data();
    void timeAxisTicks();
    void narrowTimeAxisDrawsNothing();
    void valueAxisLabels_data();
    void valueAxisLabels();
    void gridLineCount_data();
    void gridLineCount();
    void renderedStack();

private:
    std::unique_ptr<ApplicationSettings> m_settings;
};

void tst_axes::initTestCase()
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void tst_axes::init()
{
    m_settings = std::make_unique<ApplicationSettings>(nullptr);
    appSettings = m_settings.get();
}

void tst_axes::cleanup()
{
    appSettings = nullptr;
    m_settings.reset();
}

void tst_axes::timeAxisTicks_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<QString>("templ");
    QTest::addColumn<int>("fits");
    QTest::addColumn<bool>("dayFirstOn");
    QTest::addColumn<QStringList>("labels");

    QTest::newRow("night, 9 fit: hours") << berlin(2024, 3, 5, 22, 0) << berlin(2024, 3, 6, 6, 0) << " j0:00" << 9
                                         << true
                                         << QStringList{"22:00", "23:00", "00:00", "01:00", "02:00", "03:00",
                                                        "04:00", "05:00"};
    QTest::newRow("night, 10 fit: 45 minutes")
        << berlin(2024, 3, 5, 22, 0) << berlin(2024, 3, 6, 6, 0) << " j0:00" << 10 << true
        << QStringList{"22:00", "22:45", "23:30", "00:15", "01:00", "01:45", "02:30", "03:15", "04:00", "04:45",
                       "05:30"};
    // Clocks go forward at 02:00: seven real hours, labelled by the clock.
    QTest::newRow("spring forward") << berlin(2024, 3, 30, 22, 0) << berlin(2024, 3, 31, 6, 0) << " j0:00" << 7
                                    << true
                                    << QStringList{"22:00", "23:00", "00:00", "01:00", "03:00", "04:00", "05:00"};
    QTest::newRow("fall back") << berlin(2024, 10, 26, 22, 0) << berlin(2024, 10, 27, 6, 0) << " j0:00" << 9
                               << true
                               << QStringList{"22:00", "23:00", "00:00", "01:00", "02:00", "02:00", "03:00",
                                              "04:00", "05:00"};
    QTest::newRow("20 hours, 2 fit: 8 hours") << berlin(2024, 3, 5, 10, 0) << berlin(2024, 3, 6, 6, 0) << " j0:00"
                                              << 2 << true << QStringList{"17:00", "01:00"};
    QTest::newRow("3 seconds: 500 ms") << berlin(2024, 3, 5, 23, 15, 1) << berlin(2024, 3, 5, 23, 15, 4)
                                       << "j0:00:00:000" << 10 << true
                                       << QStringList{"23:15:01:000", "23:15:01:500", "23:15:02:000",
                                                      "23:15:02:500", "23:15:03:000", "23:15:03:500"};
    QTest::newRow("10 days, day first") << berlin(2024, 1, 1, 0, 0) << berlin(2024, 1, 11, 0, 0) << "Mjj 00" << 12
                                        << true
                                        << QStringList{"1 Jan", "2 Jan", "3 Jan", "4 Jan", "5 Jan", "6 Jan",
                                                       "7 Jan", "8 Jan", "9 Jan", "10 Jan"};
    QTest::newRow("10 days, month first") << berlin(2024, 1, 1, 0, 0) << berlin(2024, 1, 3, 0, 0) << "Mjj 00" << 12
                                          << false << QStringList{"Jan 1", "Jan 2"};
}

void tst_axes::timeAxisTicks()
{
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(QString, templ);
    QFETCH(int, fits);
    QFETCH(bool, dayFirstOn);
    QFETCH(QStringList, labels);

    const bool dayFirstBefore = dayFirst;
    dayFirst = dayFirstOn;
    gGraphView view;
    auto *graph = new gGraph(QStringLiteral("g"), &view, QStringLiteral("G"), QString(), 200);
    graph->SetXBounds(start, end);
    gXAxis axis;
    // Room for exactly `fits` labels, with the last label inside the right edge.
    const int tw = QFontMetrics(*graphFont).boundingRect(templ).width();
    const int width = fits * (tw + 15) + 1;
    QImage image(width + 20, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    axis.paint(painter, *graph, QRegion(0, 0, width, 30));
    painter.end();
    dayFirst = dayFirstBefore;

    const QStringList texts = queuedTexts(view);
    // The last label may be left out when it would cross the right edge.
    QVERIFY2(texts == labels || texts == labels.mid(0, labels.size() - 1), qPrintable(texts.join(' ')));
}

void tst_axes::narrowTimeAxisDrawsNothing()
{
    gGraphView view;
    auto *graph = new gGraph(QStringLiteral("g"), &view, QStringLiteral("G"), QString(), 200);
    graph->SetXBounds(berlin(2024, 3, 5, 22, 0), berlin(2024, 3, 6, 6, 0));
    gXAxis axis;
    QImage image(60, 40, QImage::Format_ARGB32);
    QPainter painter(&image);
    axis.paint(painter, *graph, QRegion(0, 0, 39, 30));
    QVERIFY(view.textQueue().isEmpty());
}

void tst_axes::valueAxisLabels_data()
{
    QTest::addColumn<float>("maxY");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("0 to 20 in steps of 4") << 20.0F << QStringList{"0.0", "4.0", "8.0", "12.0", "16.0", "20.0"};
    // roundY takes 6.6 up to 7, which no count from 6 down divides.
    QTest::newRow("0 to 7 in sixths") << 6.6F << QStringList{"0.0", "1.2", "2.3", "3.5", "4.7", "5.8", "7.0"};
    QTest::newRow("small span, two decimals") << 3.0F << QStringList{"0.00", "1.00", "2.00", "3.00"};
}

void tst_axes::valueAxisLabels()
{
    QFETCH(float, maxY);
    QFETCH(QStringList, labels);
    gGraphView view;
    auto *graph = new gGraph(QStringLiteral("g"), &view, QStringLiteral("G"), QString(), 200);
    graph->AddLayer(dataLayer(0, maxY));
    gYAxis axis;
    // Room for six labels.
    const int height = 6 * (QFontMetrics(*graphFont).height() + 14);
    QImage image(60, height + 20, QImage::Format_ARGB32);
    QPainter painter(&image);
    axis.paint(painter, *graph, QRegion(0, 10, 60, height));
    QCOMPARE(queuedTexts(view), labels);
}

void tst_axes::gridLineCount_data()
{
    QTest::addColumn<float>("maxY");
    QTest::addColumn<int>("majorLines");
    QTest::newRow("0 to 20: 4, 8 ... 24") << 20.0F << 6;
    QTest::newRow("0 to 7: falls back to halves") << 6.6F << 3;
}

void tst_axes::gridLineCount()
{
    QFETCH(float, maxY);
    QFETCH(int, majorLines);
    gGraphView view;
    auto *graph = new gGraph(QStringLiteral("g"), &view, QStringLiteral("G"), QString(), 200);
    graph->AddLayer(dataLayer(0, maxY));
    gXGrid grid;
    grid.setShowMinorLines(false);
    appSettings->setGridLineOpacity(255);
    const int height = 6 * (QFontMetrics(*graphFont).height() + 14);
    // Lines above the region land outside the image; count those inside by their rows.
    QImage image(50, 3 * height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    grid.paint(painter, *graph, QRegion(0, 2 * height, 50, height));
    painter.end();
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
        rows += qGray(image.pixel(25, y)) < 250 && (y == 0 || qGray(image.pixel(25, y - 1)) >= 250);
    QCOMPARE(rows, majorLines);
}

void tst_axes::renderedStack()
{
    gGraphView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(640, 420);
    const qint64 start = berlin(2024, 3, 5, 22, 0);
    const qint64 end = berlin(2024, 3, 6, 6, 0);
    const char *names[2] = {"Pressure", "Leak Rate"};
    for (int i = 0; i < 2; ++i) {
        auto *graph = new gGraph(QString::fromLatin1(names[i]), &view, QString::fromLatin1(names[i]),
                                 QStringLiteral("cmH2O"), 180);
        auto *data = dataLayer(i == 0 ? 4 : 0, i == 0 ? 20 : 60);
        data->setBounds(start, end, i == 0 ? 4 : 0, i == 0 ? 20 : 60);
        graph->AddLayer(new gXGrid, PlaceCentre);
        graph->AddLayer(data, PlaceCentre);
        graph->AddLayer(new gYAxis, PlaceLeft, 60);
        graph->AddLayer(new gXAxis, PlaceBottom, 0, 30);
        graph->setPinned(i == 1);
    }
    view.show();
    view.resetLayout();
    view.SetXBounds(start, end, 0, false);
    const QPixmap pixmap = view.renderPixmap();
    QVERIFY(pixmap.save(testfiles::picturePath(QStringLiteral("graphStack.png"))));

    // Both graphs have their hour labels and value labels drawn: dark pixels in each band's axis.
    const QImage image = pixmap.toImage();
    const auto inked = [&image](const QRect &area) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(image.pixel(x, y)) < 100)
                    return true;
        return false;
    };
    for (gGraph *graph : view.graphs()) {
        const QRect r = graph->rect();
        QVERIFY2(inked(QRect(r.left() + 40, r.bottom() - 25, r.width() - 80, 20)), qPrintable(graph->name()));
        QVERIFY2(inked(QRect(r.left() + 30, r.top() + 20, 60, r.height() - 60)), qPrintable(graph->name()));
    }
    // The pinned graph is on top.
    QCOMPARE(view.graphs().at(1)->rect().top(), 0);
}

QUILM_TEST_MAIN(tst_axes)
#include "tst_axes.moc"
