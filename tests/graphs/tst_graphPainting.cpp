#include <QtTest>

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/graphGlobals.h"
#include "graphs/graphHooks.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/profiles/applicationSettings.h"

#include "support/logCapture.h"
#include "support/testMain.h"
#include "testLayer.h"

#include <QPainter>
#include <QSignalSpy>

#include <memory>

namespace {

// A layer of fixed size that remembers the region of its last paint.
class SizedLayer : public TestLayer
{
public:
    SizedLayer(int width, int height)
        : m_width(width)
    {
        setMinimumHeight(height);
    }
    int minimumWidth() override { return m_width; }
    void paint(QPainter &, gGraph &, const QRegion &region) override
    {
        painted = region.boundingRect();
        ++paints;
    }
    QRect painted;
    int paints = 0;

private:
    int m_width;
};

void showOffscreen(QWidget &widget, int width, int height)
{
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.resize(width, height);
    widget.show();
}

} // namespace

class tst_graphPainting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyViewMessage_data();
    void emptyViewMessage();
    void frameSignals();
    void sideLayersStackOutwards();
    void printingScalesBottomMargin();
    void untitledGraphHasNoLeftMargin();
    void snapshotHeaderNamesLastSection_data();
    void snapshotHeaderNamesLastSection();
    void textQueueEmptiesAtFlush();
    void captions_data();
    void captions();
    void titleStaysInView_data();
    void titleStaysInView();

private:
    std::unique_ptr<ApplicationSettings> m_settings;
};

void tst_graphPainting::initTestCase()
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    initializeStrings();
}

void tst_graphPainting::init()
{
    m_settings = std::make_unique<ApplicationSettings>(nullptr);
    appSettings = m_settings.get();
}

void tst_graphPainting::cleanup()
{
    graphHooks() = GraphHooks();
    appSettings = nullptr;
    m_settings.reset();
}

void tst_graphPainting::emptyViewMessage_data()
{
    QTest::addColumn<bool>("settingsOnly");
    QTest::addColumn<bool>("show");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("message");
    QTest::newRow("no data") << false << true << 200 << "There is no data to graph";
    QTest::newRow("settings only") << true << true << 200 << "Your machine doesn't record data to graph in Daily View";
    QTest::newRow("message off") << true << false << 200 << "";
    QTest::newRow("39 pixels high") << false << true << 39 << "There is no data to graph";
}

void tst_graphPainting::emptyViewMessage()
{
    QFETCH(bool, settingsOnly);
    QFETCH(bool, show);
    QFETCH(int, height);
    QFETCH(QString, message);

    gGraphView view;
    if (settingsOnly)
        view.setEmptyText(txtSettingsAndComplianceOnly);
    view.setShowEmptyMessage(show);
    // A graph too small for the view still leaves a 39-pixel view empty.
    auto *graph = new gGraph(QStringLiteral("g"), &view, QStringLiteral("G"), QString(), 100);
    graph->AddLayer(new TestLayer);
    if (height >= 40)
        graph->setVisible(false);
    showOffscreen(view, 300, height);

    LogCapture log;
    const QPixmap pixmap = view.renderPixmap();
    QVERIFY(log.texts(QtDebugMsg).contains(QStringLiteral("gGraphView: No graphs drawn")));
    QVERIFY(log.texts(QtDebugMsg).contains(QStringLiteral("gGraphView:") + message));

    // The message, when there is one, is drawn in black near the bottom edge of a white frame.
    const QImage image = pixmap.toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    QCOMPARE(dark > 0, !message.isEmpty());
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
}

void tst_graphPainting::frameSignals()
{
    gGraphView view;
    showOffscreen(view, 300, 200);
    view.SetXBounds(1000, 5000, 0, false);
    appSettings->setLineCursorMode(false);
    QSignalSpy range(&view, &gGraphView::updateRange);
    QSignalSpy cursor(&view, &gGraphView::updateCurrentTime);

    view.renderPixmap();
    QCOMPARE(range.size(), 1);
    QCOMPARE(range.at(0).at(0).toDouble(), 0.0);
    QCOMPARE(range.at(0).at(1).toDouble(), 5000.0);
    QCOMPARE(cursor.size(), 0);

    appSettings->setLineCursorMode(true);
    view.setCurrentTime(3000);
    view.renderPixmap();
    QCOMPARE(cursor.size(), 1);
    QCOMPARE(cursor.at(0).at(0).toDouble(), 0.0);

    auto *graph = new gGraph(QStringLiteral("g"), &view, QStringLiteral("G"), QString(), 100);
    graph->AddLayer(new TestLayer);
    view.renderPixmap();
    QCOMPARE(cursor.size(), 2);
    QCOMPARE(cursor.at(1).at(0).toDouble(), 3000.0);

    // A time the range does not hold (left from another day or range) is no cursor time, nor is
    // one from before the view was given a day.
    view.setCurrentTime(9000);
    view.renderPixmap();
    QCOMPARE(cursor.size(), 3);
    QCOMPARE(cursor.at(2).at(0).toDouble(), 0.0);
    view.setCurrentTime(3000);
    view.setDay(nullptr);
    view.SetXBounds(1000, 5000, 0, false);
    view.renderPixmap();
    QCOMPARE(cursor.size(), 4);
    QCOMPARE(cursor.at(3).at(0).toDouble(), 0.0);
}

void tst_graphPainting::sideLayersStackOutwards()
{
    gGraphView view;
    auto *graph = new gGraph(QStringLiteral("g"), &view, QStringLiteral("G"), QString(), 200);
    auto *outer = new SizedLayer(30, 0);
    auto *inner = new SizedLayer(10, 0);
    auto *plot = new SizedLayer(0, 0);
    graph->AddLayer(outer, PlaceLeft);
    graph->AddLayer(inner, PlaceLeft);
    graph->AddLayer(plot, PlaceCentre);

    QPixmap pixmap(400, 200);
    QPainter painter(&pixmap);
    graph->paint(painter, QRegion(0, 0, 400, 200));
    painter.end();

    // Title margin of 30 first, then the outer layer, then the inner one; the plot starts after both.
    QCOMPARE(outer->painted.left(), 30);
    QCOMPARE(outer->painted.width(), 30);
    QCOMPARE(inner->painted.left(), 60);
    QCOMPARE(inner->painted.width(), 10);
    QCOMPARE(plot->painted.left(), 70);
    QCOMPARE(plot->painted.right(), 399 - graph->marginRight());
    QCOMPARE(outer->paints, 1);
    // The title waits in the queue, rotated.
    QCOMPARE(view.textQueue().size(), 1);
    QCOMPARE(view.textQueue().first().text, QStringLiteral("G"));
    QCOMPARE(view.textQueue().first().angle, 90.0F);
}

void tst_graphPainting::printingScalesBottomMargin()
{
    gGraphView view;
    auto *graph = new gGraph(QStringLiteral("g"), &view, QStringLiteral("G"), QString(), 200);
    auto *axis = new SizedLayer(0, 20);
    graph->AddLayer(axis, PlaceBottom);
    QFont *const fontBefore = graphFont;

    const QPixmap pixmap = graph->renderPixmap(800, 400, true);
    QCOMPARE(pixmap.size(), QSize(800, 400));
    QCOMPARE(graph->bottom(), qint16(int(5 * 2.2F) + 44));
    QCOMPARE(axis->painted.height(), 20);
    QCOMPARE(axis->painted.top(), 400 - graph->bottom());
    // Everything is as before once the picture is made.
    QCOMPARE(graphFont, fontBefore);
    QCOMPARE(view.printScaleX(), 1.0F);
    QCOMPARE(view.printScaleY(), 1.0F);
    QVERIFY(!graph->printing());
    QVERIFY(view.textQueue().isEmpty());
}

void tst_graphPainting::untitledGraphHasNoLeftMargin()
{
    gGraphView view;
    auto *graph = new gGraph(QStringLiteral("g"), &view, QStringLiteral("G"), QString(), 200);
    graph->setMargins(25, 15, 0, 5);
    graph->setShowTitle(false);
    auto *plot = new SizedLayer(0, 0);
    graph->AddLayer(plot, PlaceCentre);
    graph->renderPixmap(300, 200);
    QCOMPARE(plot->painted.left(), 0);
    // A zero top margin stays zero.
    QCOMPARE(plot->painted.top(), 0);
    QCOMPARE(graph->marginTop(), qint16(0));
}

void tst_graphPainting::snapshotHeaderNamesLastSection_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("header");
    QTest::newRow("sections") << "Flow Rate;12;Snap 3" << "Snapshot Snap 3";
    QTest::newRow("plain") << "Pressure" << "Snapshot Pressure";
}

void tst_graphPainting::snapshotHeaderNamesLastSection()
{
    QFETCH(QString, name);
    QFETCH(QString, header);
    gGraphView view;
    auto *graph = new gGraph(name, &view, QStringLiteral("G"), QString(), 200);
    graph->setSnapshot(true);
    const int topBefore = QFontMetrics(*graphFont).boundingRect(QStringLiteral("Wg@")).height() + 2;
    const QImage image = graph->renderPixmap(400, 200).toImage();
    // The header pushes the top margin down by its own height.
    QVERIFY(graph->marginTop() > topBefore + 5);
    QVERIFY(graph->marginTop() < topBefore + 40);
    // The header text is black, centred at the top.
    bool inked = false;
    for (int x = 150; x < 250 && !inked; ++x)
        for (int y = 0; y < 20 && !inked; ++y)
            inked = qGray(image.pixel(x, y)) < 64;
    QVERIFY(inked);
}

void tst_graphPainting::textQueueEmptiesAtFlush()
{
    gGraphView view;
    view.queueText(QStringLiteral("a"), 10, 10, 0, Qt::black, nullptr, true);
    view.queueTextRect(QStringLiteral("b"), QRectF(0, 0, 50, 20), Qt::AlignCenter, 90, Qt::black, nullptr, true);
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.drawTextQueue(painter);
    painter.end();
    QVERIFY(view.textQueue().isEmpty());
    QVERIFY(view.textQueueRect().isEmpty());
    QVERIFY(image != QImage(100, 100, QImage::Format_ARGB32));
}

void tst_graphPainting::captions_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QString>("timeRange");
    QTest::addColumn<QString>("dateRange");
    QTest::newRow("within a minute") << QDateTime(QDate(2024, 3, 5), QTime(22, 10, 5, 123))
                                     << QDateTime(QDate(2024, 3, 5), QTime(22, 10, 55, 456))
                                     << "5 Mar 2024 [ 22:10:05:123 - 22:10:55:456 ]" << " 5 Mar - 5 Mar 2024";
    QTest::newRow("over midnight") << QDateTime(QDate(2024, 3, 5), QTime(22, 10, 5))
                                   << QDateTime(QDate(2024, 3, 6), QTime(6, 40, 0))
                                   << " 5 Mar [ 22:10:05 - 06:40:00 ] 6 Mar 2024" << " 5 Mar - 6 Mar 2024";
    QTest::newRow("over new year") << QDateTime(QDate(2023, 12, 1), QTime(8, 0, 0))
                                   << QDateTime(QDate(2024, 1, 31), QTime(9, 0, 0))
                                   << " 1 Dec 2023 [ 08:00:00 - 09:00:00 ] 31 Jan 2024"
                                   << " 1 Dec 2023 - 31 Jan 2024";
}

void tst_graphPainting::captions()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QString, timeRange);
    QFETCH(QString, dateRange);
    gGraphView view;
    view.SetXBounds(start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch(), 0, false);
    QCOMPARE(view.timeRangeText(), timeRange);
    QCOMPARE(view.dateRangeText(), dateRange);
}

void tst_graphPainting::titleStaysInView_data()
{
    // A graph of 300 pixels in a view of 400: where its top lies, and whether it shows a title.
    QTest::addColumn<int>("graphTop");
    QTest::addColumn<bool>("titled");
    QTest::newRow("in view") << 50 << true;
    QTest::newRow("top out of view") << -120 << true;
    QTest::newRow("bottom out of view") << 210 << true;
    QTest::newRow("only its top in view") << 330 << false;
    QTest::newRow("only its bottom in view") << -250 << false;
}

// A title read along its graph is whole in view while the part of the graph in view has room
// for it, and is left out when not: a cut title reads as another word.
void tst_graphPainting::titleStaysInView()
{
    QFETCH(int, graphTop);
    QFETCH(bool, titled);
    gGraphView view;
    auto *graph = new gGraph(QStringLiteral("g"), &view, QStringLiteral("Total Time in Apnea"), QString(), 300);
    QPixmap pixmap(500, 400);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    graph->paint(painter, QRegion(0, graphTop, 500, 300));
    painter.end();

    QCOMPARE(view.textQueue().size(), titled ? 1 : 0);
    if (!titled)
        return;
    const TextQue &title = view.textQueue().first();
    QCOMPARE(title.text, QStringLiteral("Total Time in Apnea"));
    const int length = QFontMetrics(*title.font).horizontalAdvance(title.text);
    const int middle = title.y + kRotatedTextShift;
    QVERIFY(middle - length / 2 >= std::max(graphTop, 0));
    QVERIFY(middle + length / 2 <= std::min(graphTop + 299, 399));
}

QUILM_TEST_MAIN(tst_graphPainting)
#include "tst_graphPainting.moc"
