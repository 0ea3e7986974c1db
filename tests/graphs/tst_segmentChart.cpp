#include <QtTest>

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gSegmentChart.h"
#include "graphs/graphGlobals.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/dayFixture.h"
#include "support/sessionData.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include "layerFixture.h"
#include "queuedTexts.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>

namespace {

constexpr qint64 kSec = 1000;

// The slice colour a pixel of a gradient-filled slice comes closest to.
int nearestColour(const QColor &pixel, const QList<QColor> &colours)
{
    int best = -1;
    int bestDistance = INT_MAX;
    for (int i = 0; i < colours.size(); ++i) {
        const QColor &c = colours.at(i);
        const int d = std::abs(pixel.red() - c.red()) + std::abs(pixel.green() - c.green())
                      + std::abs(pixel.blue() - c.blue());
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Within a few steps of colour.
bool isPure(const QColor &pixel, const QColor &colour)
{
    return std::abs(pixel.red() - colour.red()) < 8 && std::abs(pixel.green() - colour.green()) < 8
           && std::abs(pixel.blue() - colour.blue()) < 8;
}

bool isDark(const QColor &c)
{
    return c.red() < 100 && c.green() < 100 && c.blue() < 100;
}

gSegmentChart *eventPie(SegmentChartStyle style = Pie)
{
    auto *chart = new gSegmentChart(style, Qt::white, Qt::black);
    chart->addSlice(ch::Obstructive, Qt::blue, QStringLiteral("OA"));
    chart->addSlice(ch::Hypopnea, Qt::red, QStringLiteral("H"));
    chart->addSlice(ch::ClearAirway, Qt::green, QStringLiteral("CA"));
    return chart;
}

} // namespace

class tst_segmentChart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void slicesSumEnabledSessionCounts();
    void noDayKeepsValuesButNoTotal();
    void dayWithoutEventsDrawsSmiley();
    void pieSlicesRunClockwiseFromTwelve();
    void wholeTotalIsPlainDisc();
    void labelsOnlyOnWideSlices_data();
    void labelsOnlyOnWideSlices();
    void squareSitsAtRightOfWideRegion_data();
    void squareSitsAtRightOfWideRegion();
    void barSegmentsAndNames();
    void lineThroughValues();
    void timeAtValue_data();
    void timeAtValue();
    void timeAtValuePictures();

private:
    // A chart of style over one session from 01:00 to 03:00 holding the counts.
    std::unique_ptr<gSegmentChart> countedChart(SegmentChartStyle style, const QList<QPair<ChannelID, float>> &counts);
    QImage paintChart(Layer &layer, const QRect &plot, QSize size = QSize(300, 200));

    std::unique_ptr<LayerFixture> m_f;
};

void tst_segmentChart::initTestCase()
{
    qputenv("TZ", "UTC");
    tzset();
    initializeStrings();
    initGraphGlobals();
}

void tst_segmentChart::init()
{
    m_f = std::make_unique<LayerFixture>(QStringLiteral("Events"), 200);
}

void tst_segmentChart::cleanup()
{
    m_f.reset();
}

std::unique_ptr<gSegmentChart> tst_segmentChart::countedChart(SegmentChartStyle style,
                                                              const QList<QPair<ChannelID, float>> &counts)
{
    Session *s = m_f->fixture->addHours(m_f->fixture->cpap, 1, 3);
    for (const auto &[code, count] : counts)
        s->setCount(code, count);
    std::unique_ptr<gSegmentChart> chart(eventPie(style));
    chart->SetDay(m_f->fixture->day);
    return chart;
}

QImage tst_segmentChart::paintChart(Layer &layer, const QRect &plot, QSize size)
{
    return m_f->paint(layer, plot, size);
}

void tst_segmentChart::slicesSumEnabledSessionCounts()
{
    Session *a = m_f->fixture->addHours(m_f->fixture->cpap, 1, 3);
    a->setCount(ch::Obstructive, 3);
    a->setCount(ch::Hypopnea, 5);
    Session *off = m_f->fixture->addHours(m_f->fixture->cpap, 3.5, 4);
    off->setCount(ch::Obstructive, 10);
    off->setEnabled(false);
    Session *b = m_f->fixture->addHours(m_f->fixture->cpap, 4.5, 5);
    b->setCount(ch::Obstructive, 2);

    std::unique_ptr<gSegmentChart> chart(eventPie());
    QCOMPARE(chart->isEmpty(), true);
    QCOMPARE(chart->code(), ChannelID(0));
    chart->SetDay(m_f->fixture->day);
    QCOMPARE(chart->values(), (QList<float>{5, 5, 0}));
    QCOMPARE(chart->total(), 10.0F);
    QCOMPARE(chart->isEmpty(), false);
    QCOMPARE(chart->names(), (QStringList{"OA", "H", "CA"}));
    QCOMPARE(chart->colours(), (QList<QColor>{Qt::blue, Qt::red, Qt::green}));

    // A new slice starts at 0 and zeroes the total until the next day.
    chart->addSlice(ch::RERA, Qt::yellow, QStringLiteral("RE"));
    QCOMPARE(chart->values().last(), 0.0F);
    QCOMPARE(chart->total(), 0.0F);
}

void tst_segmentChart::noDayKeepsValuesButNoTotal()
{
    std::unique_ptr<gSegmentChart> chart = countedChart(Pie, {{ch::Obstructive, 4}});
    chart->SetDay(nullptr);
    QCOMPARE(chart->values(), (QList<float>{4, 0, 0}));
    QCOMPARE(chart->total(), 0.0F);
    QCOMPARE(chart->isEmpty(), false);
    QCOMPARE(paintChart(*chart, QRect(0, 0, 300, 200)).pixelColor(250, 100), QColor(Qt::white));
    QVERIFY(m_f->queued.isEmpty());
}

void tst_segmentChart::dayWithoutEventsDrawsSmiley()
{
    m_f->fixture->addHours(m_f->fixture->cpap, 1, 3);
    std::unique_ptr<gSegmentChart> chart(eventPie());
    chart->SetDay(m_f->fixture->day);
    QCOMPARE(chart->total(), 0.0F);
    QCOMPARE(chart->isEmpty(), true);

    // A 300 x 200 region at (10, 20): the square is 200 wide and starts at x 110.
    const QImage image = paintChart(*chart, QRect(10, 20, 300, 200), QSize(320, 240));
    QVERIFY(image.save(testfiles::picturePath(QStringLiteral("segmentSmiley.png"))));
    QCOMPARE(queuedTexts(m_f->queued), QStringList{":-)"});
    const TextQue &smiley = m_f->queued.first();
    const QRect size = QFontMetrics(*bigFont).boundingRect(QStringLiteral(":-)"));
    QCOMPARE(int(smiley.x), 110 + 199 / 2 - size.width() / 2);
    QCOMPARE(int(smiley.y), 20 + 100 + size.height() / 2);
    QCOMPARE(smiley.color, QColor(Qt::green));
    QCOMPARE(smiley.font, bigFont);
}

void tst_segmentChart::pieSlicesRunClockwiseFromTwelve()
{
    // Obstructive three quarters, hypopnea one quarter: obstructive fills from twelve round to nine.
    std::unique_ptr<gSegmentChart> chart = countedChart(Pie, {{ch::Obstructive, 6}, {ch::Hypopnea, 2}});
    const QImage image = paintChart(*chart, QRect(0, 0, 300, 200));
    QVERIFY(image.save(testfiles::picturePath(QStringLiteral("segmentPie.png"))));

    const QList<QColor> colours{schema::channel[ch::Obstructive].defaultColor(),
                                schema::channel[ch::Hypopnea].defaultColor()};
    // The square starts at x 100; its pie runs from (101, 1) to (297, 198), centre (199, 99).
    const int cx = 199;
    const int cy = 99;
    const int r = 85;
    QCOMPARE(nearestColour(image.pixelColor(cx + r, cy), colours), 0);     // three o'clock
    QCOMPARE(nearestColour(image.pixelColor(cx, cy + r), colours), 0);     // six
    QCOMPARE(nearestColour(image.pixelColor(cx - 60, cy - 60), colours), 1); // half past ten
    QCOMPARE(image.pixelColor(50, 100), QColor(Qt::white));
}

void tst_segmentChart::wholeTotalIsPlainDisc()
{
    std::unique_ptr<gSegmentChart> chart = countedChart(Pie, {{ch::Hypopnea, 7}});
    const QImage whole = paintChart(*chart, QRect(0, 0, 300, 200));
    QVERIFY(whole.save(testfiles::picturePath(QStringLiteral("segmentWhole.png"))));
    // No edge runs from the centre up to twelve o'clock.
    for (int y = 20; y < 80; ++y)
        QVERIFY2(!isDark(whole.pixelColor(199, y)), qPrintable(QString::number(y)));

    // Two slices meet at twelve o'clock along a black edge.
    m_f->fixture->day->sessions().first()->setCount(ch::Obstructive, 7);
    chart->SetDay(m_f->fixture->day);
    const QImage halves = paintChart(*chart, QRect(0, 0, 300, 200));
    int dark = 0;
    for (int y = 20; y < 80; ++y)
        dark += isDark(halves.pixelColor(199, y)) || isDark(halves.pixelColor(198, y)) ? 1 : 0;
    QVERIFY(dark > 50);
}

void tst_segmentChart::labelsOnlyOnWideSlices_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("labelled");
    QTest::newRow("20 degrees") << 1 << 18 << false;
    QTest::newRow("21 degrees") << 7 << 120 << true;
}

void tst_segmentChart::labelsOnlyOnWideSlices()
{
    QFETCH(int, first);
    QFETCH(int, total);
    QFETCH(bool, labelled);
    Session *s = m_f->fixture->addHours(m_f->fixture->cpap, 1, 3);
    s->setCount(ch::ClearAirway, first);
    s->setCount(ch::Hypopnea, total - first);
    std::unique_ptr<gSegmentChart> chart(eventPie());
    chart->SetDay(m_f->fixture->day);

    // The first slice's label is the only thing that changes with the clear airway label.
    schema::Channel &clear = schema::channel[ch::ClearAirway];
    const QString saved = clear.label();
    clear.setLabel(QString());
    const QImage without = paintChart(*chart, QRect(0, 0, 300, 200));
    clear.setLabel(QStringLiteral("WWW"));
    const QImage with = paintChart(*chart, QRect(0, 0, 300, 200));
    clear.setLabel(saved);
    QCOMPARE(with != without, labelled);
}

void tst_segmentChart::squareSitsAtRightOfWideRegion_data()
{
    QTest::addColumn<QRect>("region");
    QTest::addColumn<int>("x0");
    QTest::addColumn<int>("side");
    QTest::newRow("wide") << QRect(10, 10, 280, 100) << 190 << 100;
    QTest::newRow("tall") << QRect(10, 10, 100, 180) << 10 << 100;
}

void tst_segmentChart::squareSitsAtRightOfWideRegion()
{
    QFETCH(QRect, region);
    QFETCH(int, x0);
    QFETCH(int, side);
    std::unique_ptr<gSegmentChart> chart = countedChart(Bar, {{ch::Obstructive, 1}});
    const QImage image = paintChart(*chart, region);
    // One blue segment fades to white across the square.
    const int y = region.top() + side / 2;
    QVERIFY(isPure(image.pixelColor(x0, y), Qt::blue));
    QCOMPARE(image.pixelColor(x0 - 1, y), QColor(Qt::white));
    QVERIFY(image.pixelColor(x0 + side / 2, y).red() > 100);
    QCOMPARE(image.pixelColor(x0 + 5, region.top() + side + 5), QColor(Qt::white));
}

void tst_segmentChart::barSegmentsAndNames()
{
    std::unique_ptr<gSegmentChart> chart = countedChart(Bar, {{ch::Obstructive, 3}, {ch::ClearAirway, 1}});
    const QImage image = paintChart(*chart, QRect(0, 0, 300, 200), QSize(300, 210));
    QVERIFY(image.save(testfiles::picturePath(QStringLiteral("segmentBar.png"))));
    // Square from x 100, 199 pixels to share: obstructive 149.25, clear airway 49.75; hypopnea is 0.
    // Each segment fades from its colour to white.
    QVERIFY(isPure(image.pixelColor(100, 100), Qt::blue));
    QVERIFY(isPure(image.pixelColor(249, 100), Qt::green));
    QCOMPARE(nearestColour(image.pixelColor(247, 100), {Qt::blue, Qt::white}), 1);
    // The bar's edges in the outline colour.
    QCOMPARE(image.pixelColor(150, 0), QColor(Qt::black));
    QCOMPARE(image.pixelColor(150, 200), QColor(Qt::black));
    // Names go where they fit: "OA" and "CA" both do here.
    QCOMPARE(queuedTexts(m_f->queued), (QStringList{"OA", "CA"}));
    const QRect size = QFontMetrics(*graphFont).boundingRect(QStringLiteral("OA"));
    QCOMPARE(int(m_f->queued.first().x), int(100 + 149.25 / 2 - size.width() / 2.0));
}

void tst_segmentChart::lineThroughValues()
{
    std::unique_ptr<gSegmentChart> chart = countedChart(Line, {{ch::Obstructive, 1}, {ch::ClearAirway, 3}});
    const QImage image = paintChart(*chart, QRect(0, 0, 300, 200));
    QVERIFY(image.save(testfiles::picturePath(QStringLiteral("segmentLine.png"))));
    // m = 200, step = 199 / 3; the zero hypopnea is skipped: one line from (100, 150) to (166, 50).
    QVERIFY(isDark(image.pixelColor(100, 150)));
    QVERIFY(isDark(image.pixelColor(166, 50)));
    for (int x = 170; x < 300; ++x)
        for (int y = 0; y < 200; ++y)
            QVERIFY(!isDark(image.pixelColor(x, y)));
}

void tst_segmentChart::timeAtValue_data()
{
    QTest::addColumn<QList<qint64>>("times"); // seconds from the session start
    QTest::addColumn<QList<int>>("raw");
    QTest::addColumn<float>("gain");
    QTest::addColumn<QList<float>>("values");
    QTest::addColumn<QStringList>("names");
    // 8 for 120 s, 10 for 180 s; the last event starts a run of no length.
    QTest::newRow("runs") << QList<qint64>{0, 60, 120, 300} << QList<int>{8, 8, 10, 8} << 1.0F
                          << QList<float>{120, 180} << QStringList{"8.00", "10.00"};
    // The last run counts up to the last event; labels carry the list's gain.
    QTest::newRow("gain, tail") << QList<qint64>{0, 90, 150} << QList<int>{20, 9, 9} << 0.5F
                                << QList<float>{60, 90} << QStringList{"4.50", "10.00"};
    QTest::newRow("one value all day") << QList<qint64>{0, 600, 1800} << QList<int>{10, 10, 10} << 1.0F
                                       << QList<float>{1800} << QStringList{"10.00"};
    QTest::newRow("single event") << QList<qint64>{0} << QList<int>{10} << 1.0F << QList<float>{}
                                  << QStringList{};
}

void tst_segmentChart::timeAtValue()
{
    QFETCH(QList<qint64>, times);
    QFETCH(QList<int>, raw);
    QFETCH(float, gain);
    QFETCH(QList<float>, values);
    QFETCH(QStringList, names);
    Session *s = m_f->fixture->addHours(m_f->fixture->cpap, 1, 3);
    QList<TimedValue> events;
    for (int i = 0; i < times.size(); ++i)
        events.append({s->first() + times.at(i) * kSec, qint16(raw.at(i))});
    addEvents(*s, ch::Pressure, events, gain);
    announceChannel(*s, ch::Pressure);
    // A disabled session's pressures do not count.
    Session *off = m_f->fixture->addHours(m_f->fixture->cpap, 4, 5);
    addEvents(*off, ch::Pressure, {{off->first(), 30}, {off->first() + 600 * kSec, 40}});
    off->setEnabled(false);

    gTAPGraph chart(ch::Pressure, Bar, Qt::white, Qt::black);
    QCOMPARE(chart.channel(), ch::Pressure);
    chart.SetDay(m_f->fixture->day);
    QCOMPARE(chart.values(), values);
    QCOMPARE(chart.names(), names);
    float total = 0;
    for (float v : values)
        total += v;
    QCOMPARE(chart.total(), total);
    QCOMPARE(chart.isEmpty(), values.isEmpty());
    QVERIFY(chart.codes().isEmpty());
}

void tst_segmentChart::timeAtValuePictures()
{
    // Two sessions at one pressure each add their own span; milliseconds drop to whole seconds.
    Session *a = m_f->fixture->addHours(m_f->fixture->cpap, 1, 3);
    addEvents(*a, ch::Pressure,
              {{a->first(), 6}, {a->first() + 600 * kSec, 8}, {a->first() + 1500 * kSec, 10},
               {a->first() + 1800 * kSec + 999, 12}, {a->first() + 2400 * kSec, 12}});
    Session *b = m_f->fixture->addHours(m_f->fixture->cpap, 4, 5);
    addEvents(*b, ch::Pressure, {{b->first(), 6}, {b->first() + 1200 * kSec + 500, 6}});
    gTAPGraph bar(ch::Pressure, Bar, Qt::white, Qt::black);
    bar.SetDay(m_f->fixture->day);
    QCOMPARE(bar.values(), (QList<float>{1800, 900, 300, 599}));
    QCOMPARE(bar.total(), 3599.0F);

    // Colours repeat red, green, red, green along the bar.
    const QImage image = paintChart(bar, QRect(0, 0, 300, 200));
    QVERIFY(image.save(testfiles::picturePath(QStringLiteral("timeAtPressureBar.png"))));
    const QList<int> starts{100, 100 + 99, 100 + 149, 100 + 166};
    const QList<QColor> expected{Qt::red, Qt::green, Qt::red, Qt::green};
    for (int i = 0; i < starts.size(); ++i)
        QCOMPARE(nearestColour(image.pixelColor(starts.at(i) + 1, 100), {Qt::red, Qt::green, Qt::white}),
                 expected.at(i) == QColor(Qt::red) ? 0 : 1);

    // Without a channel per slice the pie takes the bar's colours and the values as labels.
    gTAPGraph pie(ch::Pressure, Pie, Qt::white, Qt::black);
    pie.SetDay(m_f->fixture->day);
    const QImage pieImage = paintChart(pie, QRect(0, 0, 300, 200));
    QVERIFY(pieImage.save(testfiles::picturePath(QStringLiteral("timeAtPressurePie.png"))));
    QCOMPARE(nearestColour(pieImage.pixelColor(199 + 85, 99), {Qt::red, Qt::green, Qt::white}), 0);
    QCOMPARE(nearestColour(pieImage.pixelColor(199 - 85, 99 + 10), {Qt::red, Qt::green, Qt::white}), 1);
}

QUILM_TEST_MAIN(tst_segmentChart)
#include "tst_segmentChart.moc"
