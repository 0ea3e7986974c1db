#include <QtTest>

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gSessionBarLayer.h"
#include "graphs/gSleepStageChart.h"
#include "graphs/graphGlobals.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/viewSettings.h"
#include "DormLib/schema/eventList.h"

#include "support/dayFixture.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include "layerFixture.h"

#include <QImage>
#include <QPainter>

#include <memory>

namespace {

constexpr ChannelID stageCode = 0x1f00;

// Gives s a stage list of (ms offset from the session start, value) pairs, values in tenths.
void addStages(Session *s, const QList<QPair<qint64, int>> &events, qint64 lastOffset = -1)
{
    s->setEventsLoaded(true);
    EventList *list = s->AddEventList(stageCode, EventListType::Event, 0.1F);
    for (const auto &[offset, tenths] : events)
        list->AddEvent(s->first() + offset, qint16(tenths));
    if (lastOffset >= 0)
        list->setLast(s->first() + lastOffset);
}

// Counts the pixels of one colour.
int countColour(const QImage &image, const QColor &colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour ? 1 : 0;
    return n;
}

// Counts the pixels of the red hover outline, antialiased.
int countReddish(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 180 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
        }
    return n;
}

} // namespace

class tst_sleepStages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stageValues_data();
    void stageValues();
    void singleEventRunsToSessionEnd();
    void mergesSameStageAcrossShortGaps_data();
    void mergesSameStageAcrossShortGaps();
    void spanTextDurations_data();
    void spanTextDurations();
    void hypnogramPicture();
    void emptyRangeOrAreaDrawsNothing();
    void sessionBarsNeedTwoCpapSessions();
    void sessionBarsClampToPlotArea();

private:
    // Paints the layer into an image of the given plot area over the graph's range.
    QImage paintLayer(Layer &layer, const QRect &plot, qint64 from, qint64 to, QSize size = QSize(640, 200));

    std::unique_ptr<LayerFixture> m_f;
};

void tst_sleepStages::initTestCase()
{
    qputenv("TZ", "UTC");
    tzset();
    initializeStrings();
}

void tst_sleepStages::init()
{
    m_f = std::make_unique<LayerFixture>(QStringLiteral("SleepStage"), 200);
}

void tst_sleepStages::cleanup()
{
    m_f.reset();
}

QImage tst_sleepStages::paintLayer(Layer &layer, const QRect &plot, qint64 from, qint64 to, QSize size)
{
    m_f->graph->SetXBounds(from, to);
    return m_f->paint(layer, plot, size);
}

void tst_sleepStages::stageValues_data()
{
    QTest::addColumn<int>("tenths");
    QTest::addColumn<int>("stage");
    QTest::newRow("-1.4 awake") << -14 << 0;
    QTest::newRow("-1.5 rem") << -15 << 1;
    QTest::newRow("-3 light") << -30 << 2;
    QTest::newRow("-4.4 deep") << -44 << 3;
    QTest::newRow("-4.5 none") << -45 << -1;
    QTest::newRow("-5 none") << -50 << -1;
    QTest::newRow("0 none") << 0 << -1;
    QTest::newRow("positive none") << 20 << -1;
}

void tst_sleepStages::stageValues()
{
    QFETCH(int, tenths);
    QFETCH(int, stage);
    Session *s = m_f->fixture->addHours(m_f->fixture->cpap, 22, 23);
    addStages(s, {{0, tenths}, {60000, -30}}, 120000);
    gSleepStageChart chart(stageCode);
    chart.SetDay(m_f->fixture->day);
    QCOMPARE(gSleepStageChart::stageOf(float(tenths) / 10.0F), stage);
    if (stage < 0) {
        QCOMPARE(chart.spans().size(), 1);
        QCOMPARE(chart.spans().first().stage, 2);
    } else {
        QVERIFY(chart.spans().size() >= 1);
        QCOMPARE(chart.spans().first().stage, stage);
        QCOMPARE(chart.spans().first().start, s->first());
    }
}

void tst_sleepStages::singleEventRunsToSessionEnd()
{
    Session *one = m_f->fixture->addHours(m_f->fixture->cpap, 22, 23);
    addStages(one, {{600000, -20}});
    Session *two = m_f->fixture->addHours(m_f->fixture->cpap, 23.5, 24);
    addStages(two, {{0, -10}, {60000, -40}}, 120000);
    gSleepStageChart chart(stageCode);
    chart.SetDay(m_f->fixture->day);
    QCOMPARE(chart.spans().size(), 3);
    QCOMPARE(chart.spans().at(0).end, one->last());
    // The last event of a longer list ends at the list's last time.
    QCOMPARE(chart.spans().at(2).start, two->first() + 60000);
    QCOMPARE(chart.spans().at(2).end, two->first() + 120000);
    // A clone carries the spans.
    std::unique_ptr<Layer> clone(chart.Clone());
    QCOMPARE(static_cast<gSleepStageChart *>(clone.get())->spans().size(), 3);
}

void tst_sleepStages::mergesSameStageAcrossShortGaps_data()
{
    QTest::addColumn<qint64>("gap");
    QTest::addColumn<int>("secondValue");
    QTest::addColumn<int>("spans");
    QTest::newRow("light 1000 apart") << qint64(1000) << -30 << 1;
    QTest::newRow("light 1001 apart") << qint64(1001) << -30 << 2;
    QTest::newRow("light overlapping rem") << qint64(-5000) << -20 << 2;
}

void tst_sleepStages::mergesSameStageAcrossShortGaps()
{
    QFETCH(qint64, gap);
    QFETCH(int, secondValue);
    QFETCH(int, spans);
    // Two sessions, so that the stretches can leave a gap or overlap.
    Session *a = m_f->fixture->add(m_f->fixture->cpap, DayFixture::at(22), DayFixture::at(22) + 60000);
    addStages(a, {{0, -30}}, 60000);
    Session *b = m_f->fixture->add(m_f->fixture->cpap, DayFixture::at(22) + 60000 + gap, DayFixture::at(23));
    addStages(b, {{0, secondValue}}, 60000);
    gSleepStageChart chart(stageCode);
    chart.SetDay(m_f->fixture->day);
    QCOMPARE(chart.spans().size(), spans);
    if (spans == 1)
        QCOMPARE(chart.spans().first().end, b->last());
}

void tst_sleepStages::spanTextDurations_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("duration");
    QTest::newRow("999 ms") << qint64(999) << "00:00:00";
    QTest::newRow("1h 2m 3s") << qint64(3723000) << "01:02:03";
    QTest::newRow("100 hours") << qint64(360000000) << "100:00:00";
}

void tst_sleepStages::spanTextDurations()
{
    QFETCH(qint64, length);
    QFETCH(QString, duration);
    const qint64 start = DayFixture::at(22.5);
    const QString text = gSleepStageChart::spanText(StageSpan{start, start + length, 3});
    const QStringList lines = text.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QStringLiteral("Deep"));
    QVERIFY(lines.at(1).startsWith(QStringLiteral("22:30:00 \u2013 ")));
    QCOMPARE(lines.at(2), QStringLiteral("Duration: ") + duration);
}

void tst_sleepStages::hypnogramPicture()
{
    // A synthetic night: awake, light, deep, light, REM, a gap, light, awake.
    Session *s = m_f->fixture->addHours(m_f->fixture->cpap, 22, 30);
    const qint64 m = 60000;
    addStages(s, {{0, -10}, {15 * m, -30}, {60 * m, -40}, {120 * m, -30}, {180 * m, -20}, {220 * m, -30},
                  {300 * m, -40}, {360 * m, -20}, {420 * m, -30}, {470 * m, -10}},
              480 * m);
    gSleepStageChart chart(stageCode);
    chart.SetDay(m_f->fixture->day);
    QCOMPARE(chart.spans().size(), 10);

    // Hover the first Deep bar: it gets the red outline and the one tool tip.
    const QRect plot(60, 10, 560, 160);
    const double band = 40;
    const double scale = 560.0 / double(480 * m);
    m_f->view->setLastMousePos(QPoint(60 + int(90 * m * scale), 10 + int(3 * band + band / 2)));
    const QImage image = paintLayer(chart, plot, s->first(), s->first() + 480 * m);
    QVERIFY(image.save(testfiles::picturePath(QStringLiteral("hypnogram.png"))));

    // Each band holds its stage's colour at its centre line.
    QCOMPARE(image.pixelColor(60 + int(5 * m * scale), 10 + 20), sleepStageColors[0]);
    QCOMPARE(image.pixelColor(60 + int(200 * m * scale), 10 + 60), sleepStageColors[1]);
    QCOMPARE(image.pixelColor(60 + int(30 * m * scale), 10 + 100), sleepStageColors[2]);
    QCOMPARE(image.pixelColor(60 + int(330 * m * scale), 10 + 140), sleepStageColors[3]);
    QVERIFY(countReddish(image) > 20);
}

void tst_sleepStages::emptyRangeOrAreaDrawsNothing()
{
    Session *s = m_f->fixture->addHours(m_f->fixture->cpap, 22, 23);
    addStages(s, {{0, -10}, {60000, -30}}, 120000);
    gSleepStageChart chart(stageCode);
    chart.SetDay(m_f->fixture->day);
    QImage blank(64, 64, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    QCOMPARE(paintLayer(chart, QRect(0, 0, 64, 64), s->first(), s->first(), QSize(64, 64)), blank);
    QCOMPARE(paintLayer(chart, QRect(10, 10, 0, 40), s->first(), s->last(), QSize(64, 64)), blank);
    QVERIFY(m_f->view->textQueue().isEmpty());

    gSessionBarLayer bars;
    m_f->fixture->addHours(m_f->fixture->cpap, 23.5, 24);
    p_profile->appearance->setEventFlagSessionBar(true);
    bars.SetDay(m_f->fixture->day);
    QCOMPARE(paintLayer(bars, QRect(0, 0, 64, 64), s->first(), s->first(), QSize(64, 64)), blank);
}

void tst_sleepStages::sessionBarsNeedTwoCpapSessions()
{
    p_profile->appearance->setEventFlagSessionBar(true);
    m_f->fixture->addHours(m_f->fixture->cpap, 22, 23);
    m_f->fixture->addHours(m_f->fixture->oximeter, 23.5, 24);
    Session *off = m_f->fixture->addHours(m_f->fixture->cpap, 25, 26);
    off->setEnabled(false);
    gSessionBarLayer bars;
    bars.SetDay(m_f->fixture->day);
    QCOMPARE(bars.sessions().size(), 1);
    const QRect plot(0, 0, 300, 50);
    QCOMPARE(countColour(paintLayer(bars, plot, DayFixture::at(21), DayFixture::at(27), QSize(300, 50)),
                         QColor(Qt::gray)),
             0);

    std::unique_ptr<Layer> earlyClone(bars.Clone());
    m_f->fixture->addHours(m_f->fixture->cpap, 23, 24);
    bars.SetDay(m_f->fixture->day);
    QCOMPARE(bars.sessions().size(), 2);
    const QImage image = paintLayer(bars, plot, DayFixture::at(21), DayFixture::at(27), QSize(300, 50));
    QVERIFY(image.save(testfiles::picturePath(QStringLiteral("sessionBars.png"))));
    // Two hours of 6 over 300 pixels, 7 rows tall.
    QCOMPARE(countColour(image, QColor(Qt::gray)), 100 * 7);
    QCOMPARE(image.pixelColor(60, 1), QColor(Qt::gray));
    QCOMPARE(image.pixelColor(60, 8), QColor(Qt::white));

    // A clone starts with no sessions; the setting off hides the strips.
    QCOMPARE(countColour(paintLayer(*earlyClone, plot, DayFixture::at(21), DayFixture::at(27), QSize(300, 50)),
                         QColor(Qt::gray)),
             0);
    p_profile->appearance->setEventFlagSessionBar(false);
    QCOMPARE(countColour(paintLayer(bars, plot, DayFixture::at(21), DayFixture::at(27), QSize(300, 50)),
                         QColor(Qt::gray)),
             0);
}

void tst_sleepStages::sessionBarsClampToPlotArea()
{
    p_profile->appearance->setEventFlagSessionBar(true);
    m_f->fixture->addHours(m_f->fixture->cpap, 20, 23);   // starts before the range
    m_f->fixture->addHours(m_f->fixture->cpap, 23.5, 28); // ends after it
    m_f->fixture->addHours(m_f->fixture->cpap, 29, 30);   // wholly right of it
    gSessionBarLayer bars;
    bars.SetDay(m_f->fixture->day);
    const QImage image = paintLayer(bars, QRect(10, 0, 200, 20), DayFixture::at(22), DayFixture::at(26),
                                    QSize(260, 20));
    QCOMPARE(image.pixelColor(11, 3), QColor(Qt::gray));
    QCOMPARE(image.pixelColor(9, 3), QColor(Qt::white));
    QCOMPARE(image.pixelColor(210, 3), QColor(Qt::gray));
    QCOMPARE(image.pixelColor(212, 3), QColor(Qt::white));
    QCOMPARE(image.pixelColor(240, 3), QColor(Qt::white));
}

QUILM_TEST_MAIN(tst_sleepStages)
#include "tst_sleepStages.moc"
