#include <QtTest>

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gStatsLine.h"
#include "graphs/graphGlobals.h"
#include "graphs/gYAxis.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/schema/schema.h"

#include "support/dayFixture.h"
#include "support/testFiles.h"
#include "support/testMain.h"
#include "queuedTexts.h"
#include "testLayer.h"

#include <QFontMetrics>
#include <QPainter>

#include <memory>

class tst_statsLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void texts();
    void noDayKeepsValues();
    void columns_data();
    void columns();
    void hiddenDrawsNothing();
    void drawnLine();
    void topBandHasRoom();

private:
    std::unique_ptr<ApplicationSettings> m_settings;
};

namespace {

// A day whose one session holds pulse statistics: minimum 0.5, maximum 20, average 7.125 and, from
// the histogram (all time at raw 49 with gain 0.25), 90th percentile 12.25.
Session *addPulseSession(DayFixture &f)
{
    Session *s = f.addHours(f.oximeter, 1, 3);
    s->s_min[ch::Pulse] = 0.5F;
    s->s_max[ch::Pulse] = 20;
    s->s_wavg[ch::Pulse] = 7.125F;
    s->s_gain[ch::Pulse] = 0.25F;
    s->s_valueSummary[ch::Pulse][49] = 10;
    return s;
}

// The texts a paint over rect queues and where.
QList<TextQue> paintOver(gStatsLine &line, gGraph &graph, gGraphView &view, const QRect &rect)
{
    QPixmap pixmap(600, 100);
    QPainter painter(&pixmap);
    line.paint(painter, graph, QRegion(rect));
    return view.textQueue();
}

// A pulse graph of the day with a y axis and a statistics line placed as asked, in a view ready
// to render.
struct StatsGraph {
    explicit StatsGraph(LayerPlacement placement)
    {
        addPulseSession(f);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(560, 200);
        auto *graph = new gGraph(QStringLiteral("Pulse"), &view, QStringLiteral("Pulse"), QStringLiteral("bpm"), 180);
        data = new TestLayer;
        data->setBounds(DayFixture::at(1), DayFixture::at(3), 0, 20);
        graph->AddLayer(data, PlaceCentre);
        graph->AddLayer(new gYAxis, PlaceLeft, 60);
        line = new gStatsLine(ch::Pulse, QStringLiteral("Pulse"));
        graph->AddLayer(line, placement);
        view.show();
        view.resetLayout();
        view.setDay(f.day);
    }
    DayFixture f;
    gGraphView view;
    TestLayer *data = nullptr;
    gStatsLine *line = nullptr;
};

} // namespace

void tst_statsLine::initTestCase()
{
    initializeStrings();
    initGraphGlobals();
}

void tst_statsLine::init()
{
    m_settings = std::make_unique<ApplicationSettings>(nullptr);
    appSettings = m_settings.get();
}

void tst_statsLine::cleanup()
{
    appSettings = nullptr;
    m_settings.reset();
}

void tst_statsLine::texts()
{
    DayFixture f;
    addPulseSession(f);
    gStatsLine line(ch::Pulse, QStringLiteral("Pulse"));
    QCOMPARE(line.minText(), QString());
    line.SetDay(f.day);
    QCOMPARE(line.day(), f.day);
    QCOMPARE(line.minimum(), 0.5F);
    QCOMPARE(line.percentile90(), 12.25F);
    QCOMPARE((QStringList{line.label(), line.minText(), line.maxText(), line.avgText(), line.p90Text()}),
             (QStringList{"Pulse", "Min=0.50", "Max=20.00", "Avg=7.13", "90%=12.25"}));
}

void tst_statsLine::noDayKeepsValues()
{
    DayFixture f;
    addPulseSession(f);
    gStatsLine line(ch::Pulse, QStringLiteral("Pulse"));
    line.SetDay(f.day);
    line.SetDay(nullptr);
    QCOMPARE(line.day(), nullptr);
    QCOMPARE(line.maxText(), QStringLiteral("Max=20.00"));
    QCOMPARE(line.maximum(), 20.0F);
}

void tst_statsLine::columns_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QList<int>>("xs");
    QTest::addColumn<int>("y");

    // 440 pixels wide: columns 100 apart, the label 60 pixels left of the plot area.
    QTest::newRow("440 wide") << QRect(80, 10, 440, 30) << QList<int>{20, 120, 220, 320, 420} << 14;
    QTest::newRow("uneven width") << QRect(60, 0, 443, 30) << QList<int>{0, 100, 200, 300, 400} << 4;
    // Nothing to divide by but five: an empty region still gives whole columns.
    QTest::newRow("empty region") << QRect() << QList<int>{-60, -48, -36, -24, -12} << 4;
}

void tst_statsLine::columns()
{
    QFETCH(QRect, rect);
    QFETCH(QList<int>, xs);
    QFETCH(int, y);
    gGraphView view;
    auto *graph = new gGraph(QStringLiteral("S"), &view, QStringLiteral("S"), QString(), 100);
    gStatsLine line(ch::Pulse, QStringLiteral("Pulse"));
    // Before any day only the label has text.
    const QList<TextQue> queued = paintOver(line, *graph, view, rect);
    QCOMPARE(queuedTexts(view), (QStringList{"Pulse", "", "", "", ""}));
    QList<int> got;
    for (const TextQue &item : queued) {
        got << item.x;
        QCOMPARE(int(item.y), y);
        QCOMPARE(item.color, QColor(Qt::black));
        QCOMPARE(item.font, graphFont);
        QCOMPARE(item.angle, 0.0F);
        QVERIFY(item.antialias);
    }
    QCOMPARE(got, xs);
}

void tst_statsLine::hiddenDrawsNothing()
{
    gGraphView view;
    auto *graph = new gGraph(QStringLiteral("S"), &view, QStringLiteral("S"), QString(), 100);
    gStatsLine line(ch::Pulse, QStringLiteral("Pulse"));
    line.setVisible(false);
    QVERIFY(paintOver(line, *graph, view, QRect(0, 0, 100, 20)).isEmpty());
}

void tst_statsLine::drawnLine()
{
    StatsGraph g(PlaceCentre);
    gStatsLine *line = g.line;
    const QPixmap pixmap = g.view.renderPixmap();
    QVERIFY(pixmap.save(testfiles::picturePath(QStringLiteral("statsLine.png"))));
    QCOMPARE(line->p90Text(), QStringLiteral("90%=12.25"));
    // The five texts stand along the top of the plot area, the label in the left margin.
    const QRect band = line->rect();
    const QImage image = pixmap.toImage();
    int dark = 0;
    for (int y = band.top(); y <= band.top() + 16; ++y) {
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    }
    QVERIFY2(dark > 100, qPrintable(QString::number(dark)));
}

void tst_statsLine::topBandHasRoom()
{
    // Placed at the top of the graph, the line takes a band of its own above the plot area.
    StatsGraph g(PlaceTop);
    gStatsLine *line = g.line;
    const QPixmap pixmap = g.view.renderPixmap();
    QVERIFY(pixmap.save(testfiles::picturePath(QStringLiteral("statsLineTop.png"))));

    const QRect band = line->rect();
    const int lineHeight = QFontMetrics(*graphFont).height();
    QVERIFY2(band.height() >= lineHeight, qPrintable(QString::number(band.height())));
    QCOMPARE(line->minimumHeight(), band.height());
    // The plot area starts below the band; the texts stand in the top strip, spread over the
    // graph's width rather than piled up at its left edge.
    QVERIFY(g.data->rect().top() > band.bottom());
    const QImage image = pixmap.toImage();
    int left = 0;
    int right = 0;
    for (int y = std::max(0, band.top() - lineHeight); y <= band.bottom(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 100)
                ++(x < band.left() + band.width() / 2 ? left : right);
        }
    }
    QVERIFY2(left > 50 && right > 50, qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
}

QUILM_TEST_MAIN(tst_statsLine)
#include "tst_statsLine.moc"
