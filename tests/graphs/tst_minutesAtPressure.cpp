#include <QtTest>

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gLineChart.h"
#include "graphs/gSpacer.h"
#include "graphs/gXAxisPressure.h"
#include "graphs/graphGlobals.h"
#include "graphs/minutesAtPressure.h"
#include "graphs/pressureBuckets.h"
#include "graphs/pressureChartPainter.h"
#include "graphs/recalcMAP.h"
#include "graphs/recalcMAP.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "queuedTexts.h"
#include "support/dayFixture.h"
#include "support/sessionData.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QPainter>
#include <QPointer>

#include <memory>

namespace {

// Pressure lists store tenths of cmH2O: raw 102 is 10.2 cmH2O.
constexpr float kTenths = 0.1F;

qint64 minute(double m)
{
    return DayFixture::at(1) + qint64(m * 60000.0);
}

// A pressure list of the channel from (time, tenths) pairs, running to last when given.
EventList *addPressure(Session *s, ChannelID code, const QList<TimedValue> &samples, qint64 last = 0)
{
    EventList *list = addEvents(*s, code, samples, kTenths);
    if (last)
        list->setLast(last);
    s->setEventsLoaded(true);
    return list;
}

// Pairs of minutes from 01:00 and tenths of cmH2O.
using Samples = QList<QPair<double, int>>;
// Bucket index to milliseconds or counts.
using BucketMap = QMap<int, int>;

QList<TimedValue> atMinutes(const Samples &samples)
{
    QList<TimedValue> values;
    for (const auto &sample : samples)
        values.append({minute(sample.first), qint16(sample.second)});
    return values;
}

BucketMap nonZero(const QList<qint32> &values)
{
    BucketMap result;
    for (int i = 0; i < values.size(); ++i)
        if (values[i] != 0)
            result.insert(i, values[i]);
    return result;
}

// The daily page's arrangement: a "Pressure" graph whose line chart decides which channels the
// chart shows, and the time-at-pressure graph itself.
struct ChartView
{
    explicit ChartView(Day *day, qint64 from = minute(-60), qint64 to = minute(600))
    {
        view = new gGraphView;
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(700, 400);
        pressure = new gGraph(QStringLiteral("Pressure"), view, QStringLiteral("Pressure"), QString(), 80);
        chart = new gLineChart(ch::Pressure);
        chart->addPlot(ch::EPAP, false);
        pressure->AddLayer(chart);
        tap = new gGraph(QStringLiteral("TAP"), view, QStringLiteral("Time at Pressure"), QString(), 220);
        layer = new MinutesAtPressure;
        tap->AddLayer(layer);
        tap->AddLayer(new gXAxisPressure, PlaceBottom, 0, 25);
        // Room for the minutes labels, which the chart draws left of itself.
        tap->AddLayer(new gSpacer(30), PlaceLeft, 30);
        view->show();
        view->resetLayout();
        view->setDay(day);
        view->SetXBounds(from, to, 0, false);
        for (ChannelID c : {ch::Pressure, ch::EPAP})
            chart->setPlotEnabled(c, true);
        for (ChannelID c : {ch::Obstructive, ch::Hypopnea, ch::LeakSpan})
            chart->setFlagsEnabled(c, true);
    }
    ~ChartView() { delete view; }

    // Runs a job on this thread, as a print does.
    void compute()
    {
        tap->setPrinting(true);
        layer->recalculate(tap);
        tap->setPrinting(false);
    }
    // Paints the layer into image as the graph would, in the layer's region.
    void paint(QImage &image)
    {
        QPainter painter(&image);
        layer->paint(painter, *tap, QRegion(kRegion));
    }

    static constexpr QRect kRegion{60, 30, 600, 200};
    QPointer<gGraphView> view;
    gGraph *pressure = nullptr;
    gLineChart *chart = nullptr;
    gGraph *tap = nullptr;
    MinutesAtPressure *layer = nullptr;
};

// An eight-hour night from 01:00: the pressure changes every step seconds between 6 and 14.2 cmH2O,
// most often near 10, with EPAP 4 cmH2O below it, obstructive apneas every 7 minutes, hypopneas every 11 and a leak
// span of 2 minutes every hour.
void fillNight(DayFixture &f, double shift = 0, int step = 30)
{
    Session *s = f.addHours(f.cpap, 1, 9);
    QList<TimedValue> pressure;
    QList<TimedValue> epap;
    for (int i = 0; i < 8 * 3600 / step; ++i) {
        const int tenths = 60 + (i * 37) % 41 + (i * 53) % 43 + int(shift * 10);
        pressure.append({minute(i * step / 60.0), qint16(tenths)});
        epap.append({minute(i * step / 60.0), qint16(tenths - 40)});
    }
    addPressure(s, ch::Pressure, pressure, minute(480));
    addPressure(s, ch::EPAP, epap, minute(480));
    QList<TimedValue> obstructive;
    for (int m = 5; m < 480; m += 7)
        obstructive.append({minute(m), 10});
    QList<TimedValue> hypopnea;
    for (int m = 9; m < 480; m += 11)
        hypopnea.append({minute(m), 10});
    QList<TimedValue> leak;
    for (int h = 1; h <= 7; ++h)
        leak.append({minute(h * 60), 120});
    addFlagEvents(*s, ch::Obstructive, obstructive);
    addFlagEvents(*s, ch::Hypopnea, hypopnea);
    addFlagEvents(*s, ch::LeakSpan, leak);
}

} // namespace

class tst_minutesAtPressure : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void times_data();
    void times();
    void events_data();
    void events();
    void ignoredEventChannels();
    void disabledSessionSkipped_data();
    void disabledSessionSkipped();
    void prescribedRange_data();
    void prescribedRange();
    void emptyDay_data();
    void emptyDay();
    void cloneCarriesResults();
    void messages_data();
    void messages();
    void paintStartsJobOnRangeChange();
    void formatBucketTime_data();
    void formatBucketTime();
    void rangeChangesWhileJobsRun();
    void renderedChart();

private:
    std::unique_ptr<ApplicationSettings> m_settings;
};

void tst_minutesAtPressure::initTestCase()
{
    initializeStrings();
    initGraphGlobals();
    DayFixture registry; // builds the channel registry
}

void tst_minutesAtPressure::init()
{
    m_settings = std::make_unique<ApplicationSettings>(nullptr);
    appSettings = m_settings.get();
}

void tst_minutesAtPressure::cleanup()
{
    appSettings = nullptr;
    m_settings.reset();
}

void tst_minutesAtPressure::times_data()
{
    QTest::addColumn<QString>("loader");
    QTest::addColumn<QList<qint64>>("sampleTimes"); // ms after 01:00
    QTest::addColumn<QList<int>>("tenths");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("windowStart");
    QTest::addColumn<qint64>("windowEnd");
    QTest::addColumn<BucketMap>("expected"); // bucket -> ms
    QTest::addColumn<int>("factor");

    const qint64 m = 60000;
    QTest::newRow("steady run, then a step") << "TestCPAP" << QList<qint64>{0, 1000, 2000} << QList<int>{100, 100, 102}
                                             << qint64(3000) << -60 * m << 60 * m
                                             << BucketMap{{50, 2000}, {51, 1000}} << 5;
    QTest::newRow("PRS1 buckets are half a cmH2O")
        << "PRS1" << QList<qint64>{0, 1000, 2000} << QList<int>{100, 100, 102} << qint64(3000) << -60 * m << 60 * m
        << BucketMap{{20, 3000}} << 2;
    QTest::newRow("change after the window end") << "TestCPAP" << QList<qint64>{0, 50 * m} << QList<int>{100, 120}
                                                 << 80 * m << qint64(0) << 30 * m << BucketMap{{50, int(30 * m)}}
                                                 << 5;
    QTest::newRow("one sample inside the window") << "TestCPAP" << QList<qint64>{10 * m} << QList<int>{100} << 30 * m
                                                  << qint64(0) << 20 * m << BucketMap{{50, int(10 * m)}} << 5;
    QTest::newRow("above the scale goes to the last bucket")
        << "TestCPAP" << QList<qint64>{0, 1000} << QList<int>{700, 700} << qint64(2000) << -60 * m << 60 * m
        << BucketMap{{300, 2000}} << 5;
    QTest::newRow("negative pressure is not counted")
        << "TestCPAP" << QList<qint64>{0, 1000} << QList<int>{-10, 100} << qint64(2000) << -60 * m << 60 * m
        << BucketMap{{50, 1000}} << 5;
}

void tst_minutesAtPressure::times()
{
    QFETCH(QString, loader);
    QFETCH(QList<qint64>, sampleTimes);
    QFETCH(QList<int>, tenths);
    QFETCH(qint64, last);
    QFETCH(qint64, windowStart);
    QFETCH(qint64, windowEnd);
    QFETCH(BucketMap, expected);
    QFETCH(int, factor);

    DayFixture f;
    // The registered PRS1 loader says its device sets pressure in half cmH2O steps.
    auto *registered = new TestCPAPLoader(loader);
    registered->pressureSteps = loader == QLatin1String("PRS1") ? 2 : 5;
    registerLoader(registered);
    const auto unregister = qScopeGuard([] { deleteLoaders(); });
    f.cpap->m_info.loadername = loader;
    Session *s = f.addHours(f.cpap, 1, 3);
    QList<TimedValue> samples;
    for (int i = 0; i < sampleTimes.size(); ++i)
        samples.append({minute(0) + sampleTimes[i], qint16(tenths[i])});
    addPressure(s, ch::Pressure, samples, minute(0) + last);

    ChartView v(f.day, minute(0) + windowStart, minute(0) + windowEnd);
    v.compute();
    const PressureBuckets main = v.layer->mainBuckets();
    QCOMPARE(main.code(), ch::Pressure);
    QCOMPARE(main.windowStart(), minute(0) + windowStart);
    QCOMPARE(nonZero(main.times()), expected);
    qint64 total = 0;
    for (int ms : std::as_const(expected))
        total += ms;
    QCOMPARE(main.totalTime(), total);
    QCOMPARE(main.factor(), factor);
    QCOMPARE(main.divisions(), factor == 2 ? 4 : 10);
    QCOMPARE(main.firstBucket(), expected.firstKey());
    QCOMPARE(main.lastBucket(), expected.lastKey());
    QCOMPARE(main.maxPressure(), float(expected.lastKey()) / float(factor));
    QVERIFY(v.layer->isReady());
}

void tst_minutesAtPressure::events_data()
{
    QTest::addColumn<Samples>("pressure"); // minutes, tenths
    QTest::addColumn<QList<double>>("flags");                // minutes of obstructive apneas
    QTest::addColumn<double>("spanEnd");                     // minutes; 0 for none
    QTest::addColumn<int>("spanSeconds");
    QTest::addColumn<BucketMap>("flagCounts");
    QTest::addColumn<BucketMap>("spanCounts");

    const Samples rising{{0, 80}, {10, 90}, {20, 100}};
    QTest::newRow("flag at a sample") << rising << QList<double>{10} << 0.0 << 0 << BucketMap{{45, 1}}
                                      << BucketMap{};
    QTest::newRow("flag between samples") << rising << QList<double>{15} << 0.0 << 0 << BucketMap{{45, 1}}
                                          << BucketMap{};
    QTest::newRow("flag before the first sample")
        << Samples{{5, 80}, {10, 90}} << QList<double>{2} << 0.0 << 0 << BucketMap{{40, 1}} << BucketMap{};
    QTest::newRow("flag after the last sample") << rising << QList<double>{25} << 0.0 << 0 << BucketMap{}
                                                << BucketMap{};
    QTest::newRow("flags in order share the cursor")
        << rising << QList<double>{1, 10, 15, 20} << 0.0 << 0 << BucketMap{{40, 1}, {45, 2}, {50, 1}}
        << BucketMap{};
    QTest::newRow("span counts each pressure once")
        << Samples{{0, 80}, {1, 80}, {2, 90}, {3, 90}} << QList<double>{} << 3.5 << 210 << BucketMap{}
        << BucketMap{{40, 1}, {45, 1}};
    QTest::newRow("pressure off ends the span's counting")
        << Samples{{0, 80}, {1, 0}, {2, 90}, {3, 90}} << QList<double>{} << 3.5 << 210 << BucketMap{}
        << BucketMap{{40, 1}};
}

void tst_minutesAtPressure::events()
{
    QFETCH(Samples, pressure);
    QFETCH(QList<double>, flags);
    QFETCH(double, spanEnd);
    QFETCH(int, spanSeconds);
    QFETCH(BucketMap, flagCounts);
    QFETCH(BucketMap, spanCounts);

    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 3);
    addPressure(s, ch::Pressure, atMinutes(pressure), minute(30));
    QList<TimedValue> flagEvents;
    for (double m : std::as_const(flags))
        flagEvents.append({minute(m), 10});
    // Both channels are known to the machine even when a row has no events of one.
    addFlagEvents(*s, ch::Obstructive, flagEvents.isEmpty() ? QList<TimedValue>{{minute(100), 10}} : flagEvents);
    addFlagEvents(*s, ch::LeakSpan, {{minute(spanEnd ? spanEnd : 100), qint16(spanSeconds ? spanSeconds : 10)}});

    ChartView v(f.day);
    v.compute();
    const PressureBuckets main = v.layer->mainBuckets();
    QCOMPARE(nonZero(main.counts(ch::Obstructive)), flagCounts);
    QCOMPARE(nonZero(main.counts(ch::LeakSpan)), spanCounts);
    int flagTotal = 0;
    for (int n : std::as_const(flagCounts))
        flagTotal += n;
    QCOMPARE(main.total(ch::Obstructive), flagTotal);
    QCOMPARE(main.total(ch::LeakSpan), 0); // only flag channels are summed
}

void tst_minutesAtPressure::ignoredEventChannels()
{
    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 3);
    addPressure(s, ch::Pressure, atMinutes({{0, 80}, {10, 90}}), minute(30));
    for (ChannelID c : {ch::Obstructive, ch::VSnore, ch::VSnore2, ch::FlowLimit, ch::RERA, ch::Ramp})
        addFlagEvents(*s, c, {{minute(5), 10}});

    ChartView v(f.day);
    v.compute();
    const PressureBuckets main = v.layer->mainBuckets();
    QCOMPARE(main.channels(), QList<ChannelID>{ch::Obstructive});
    QCOMPARE(main.count(ch::Obstructive, 40), 1);
    QCOMPARE(main.counts(ch::VSnore), QList<qint32>(PressureBuckets::kBucketCount, 0));
}

void tst_minutesAtPressure::disabledSessionSkipped_data()
{
    QTest::addColumn<bool>("clinical");
    QTest::addColumn<int>("disabledMs");
    QTest::addColumn<int>("disabledFlags");

    QTest::newRow("disabled session left out") << false << 0 << 0;
    QTest::newRow("clinical mode counts every session") << true << 600000 << 1;
}

void tst_minutesAtPressure::disabledSessionSkipped()
{
    QFETCH(bool, clinical);
    QFETCH(int, disabledMs);
    QFETCH(int, disabledFlags);

    DayFixture f;
    f.setClinicalMode(clinical);
    Session *on = f.addHours(f.cpap, 1, 2);
    addPressure(on, ch::Pressure, atMinutes({{0, 100}, {10, 100}}));
    addFlagEvents(*on, ch::Obstructive, {{minute(5), 10}});
    Session *off = f.addHours(f.cpap, 2, 3);
    addPressure(off, ch::Pressure, atMinutes({{60, 120}, {70, 120}}));
    // Only the disabled session has EPAP: whether the day has an expiratory chart follows the mode.
    addPressure(off, ch::EPAP, atMinutes({{60, 80}, {70, 80}}));
    addFlagEvents(*off, ch::Obstructive, {{minute(65), 10}});
    off->setEnabled(false);

    ChartView v(f.day);
    v.compute();
    const PressureBuckets main = v.layer->mainBuckets();
    const PressureBuckets expiratory = v.layer->expiratoryBuckets();
    QCOMPARE(main.time(50), 600000);
    QCOMPARE(main.time(60), disabledMs);
    QCOMPARE(main.count(ch::Obstructive, 50), 1);
    QCOMPARE(main.count(ch::Obstructive, 60), disabledFlags);
    QCOMPARE(expiratory.code(), clinical ? ChannelID(ch::EPAP) : ChannelID(NoChannel));
    QCOMPARE(expiratory.time(40), disabledMs);

    // A job takes all it reads of the profile where it is made: a change of mode meanwhile reaches
    // the next job, and a job that runs after the profile closed reads nothing of it.
    RecalcMAP job(v.layer);
    job.setRange(*v.tap);
    f.setClinicalMode(!clinical);
    p_profile = nullptr;
    job.run();
    p_profile = f.profile;
    QVERIFY(job.done());
    QCOMPARE(v.layer->mainBuckets().times(), main.times());
    QCOMPARE(v.layer->mainBuckets().counts(ch::Obstructive), main.counts(ch::Obstructive));
    QCOMPARE(v.layer->expiratoryBuckets().code(), expiratory.code());
    QCOMPARE(v.layer->expiratoryBuckets().times(), expiratory.times());
    f.setClinicalMode(false);
}

void tst_minutesAtPressure::prescribedRange_data()
{
    QTest::addColumn<QVariant>("minimum");
    QTest::addColumn<QVariant>("maximum");
    QTest::addColumn<float>("low");
    QTest::addColumn<float>("high");

    QTest::newRow("no settings") << QVariant() << QVariant() << 0.0F << 0.0F;
    QTest::newRow("maximum only") << QVariant() << QVariant(12.0) << 12.0F << 12.0F;
    QTest::newRow("both") << QVariant(6.0) << QVariant(14.0) << 6.0F << 14.0F;
}

void tst_minutesAtPressure::prescribedRange()
{
    QFETCH(QVariant, minimum);
    QFETCH(QVariant, maximum);
    QFETCH(float, low);
    QFETCH(float, high);

    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 2);
    addPressure(s, ch::Pressure, atMinutes({{0, 100}, {10, 100}}));
    if (minimum.isValid())
        s->settings()[ch::PressureMin] = minimum;
    if (maximum.isValid())
        s->settings()[ch::PressureMax] = maximum;

    ChartView v(f.day);
    v.compute();
    const PressureBuckets main = v.layer->mainBuckets();
    QCOMPARE(main.prescribedLow(), low);
    QCOMPARE(main.prescribedHigh(), high);
    QCOMPARE(v.layer->expiratoryBuckets().prescribedHigh(), 0.0F);
}

void tst_minutesAtPressure::emptyDay_data()
{
    QTest::addColumn<QList<ChannelID>>("channels");
    QTest::addColumn<bool>("empty");

    QTest::newRow("inspiratory pressure alone") << QList<ChannelID>{ch::IPAP} << true;
    QTest::newRow("pressure") << QList<ChannelID>{ch::Pressure} << false;
    QTest::newRow("expiratory pressure") << QList<ChannelID>{ch::IPAP, ch::EPAP} << false;
    QTest::newRow("set pressure") << QList<ChannelID>{ch::PressureSet} << false;
}

void tst_minutesAtPressure::emptyDay()
{
    QFETCH(QList<ChannelID>, channels);
    QFETCH(bool, empty);

    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 2);
    for (ChannelID c : std::as_const(channels))
        addPressure(s, c, atMinutes({{0, 100}, {10, 100}}));
    MinutesAtPressure layer;
    QVERIFY(layer.isEmpty());
    layer.SetDay(f.day);
    QCOMPARE(layer.isEmpty(), empty);
    layer.SetDay(nullptr);
    QVERIFY(layer.isEmpty());
}

void tst_minutesAtPressure::cloneCarriesResults()
{
    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 2);
    addPressure(s, ch::Pressure, atMinutes({{0, 100}, {10, 110}}), minute(20));
    ChartView v(f.day);
    v.compute();

    std::unique_ptr<MinutesAtPressure> clone(static_cast<MinutesAtPressure *>(v.layer->Clone()));
    std::unique_ptr<MinutesAtPressure> cloneOfClone(static_cast<MinutesAtPressure *>(clone->Clone()));
    QCOMPARE(clone->cloneGeneration(), 1);
    QCOMPARE(cloneOfClone->cloneGeneration(), 2);
    QVERIFY(cloneOfClone->isReady());
    QCOMPARE(cloneOfClone->mainBuckets().times(), v.layer->mainBuckets().times());
    QCOMPARE(cloneOfClone->mainBuckets().time(55), 600000);
}

void tst_minutesAtPressure::messages_data()
{
    QTest::addColumn<bool>("plotsOn");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<QString>("message");

    QTest::newRow("both pressures hidden") << false << minute(0) << "Plots Disabled";
    QTest::newRow("nothing in the range") << true << minute(200) << "No Data";
}

void tst_minutesAtPressure::messages()
{
    QFETCH(bool, plotsOn);
    QFETCH(qint64, from);
    QFETCH(QString, message);

    DayFixture f;
    Session *s = f.addHours(f.cpap, 1, 2);
    addPressure(s, ch::Pressure, atMinutes({{0, 100}, {10, 110}}), minute(20));
    ChartView v(f.day, from, from + 3600000);
    for (ChannelID c : {ch::Pressure, ch::EPAP})
        v.chart->setPlotEnabled(c, plotsOn);
    v.compute();
    QImage image(700, 300, QImage::Format_ARGB32);
    image.fill(Qt::white);
    v.paint(image);
    QStringList texts;
    for (const TextQueRect &item : v.view->textQueueRect())
        texts << item.text;
    QCOMPARE(texts, QStringList{message});
}

void tst_minutesAtPressure::paintStartsJobOnRangeChange()
{
    DayFixture f;
    fillNight(f);
    ChartView v(f.day, minute(0), minute(240));
    const std::shared_ptr<RecalcMAPControl> control = v.layer->jobControl();
    QImage image(700, 300, QImage::Format_ARGB32);
    image.fill(Qt::white);

    // The first paint only starts the job; the chart comes with the next one.
    v.paint(image);
    QTRY_VERIFY(v.layer->isReady());
    const quint64 started = control->generation();
    v.paint(image);
    v.paint(image);
    QCOMPARE(control->generation(), started);

    v.view->SetXBounds(minute(60), minute(240), 0, false);
    v.paint(image);
    QVERIFY(control->generation() > started);
    QTRY_COMPARE(v.layer->mainBuckets().windowStart(), minute(60));
}

void tst_minutesAtPressure::formatBucketTime_data()
{
    QTest::addColumn<float>("ms");
    QTest::addColumn<QString>("text");

    QTest::newRow("seconds with a decimal") << 2500.0F << " (2.5 sec)";
    QTest::newRow("whole seconds") << 40000.0F << " (40 sec)";
    QTest::newRow("minutes") << 125000.0F << " (2 min, 5 sec)";
    QTest::newRow("hours, padded seconds") << 3725000.0F << " (1 hours, 2 minutes and  5 seconds)";
    QTest::newRow("hours, no minutes") << 3630000.0F << " (1 hours, 0 minutes and 30 seconds)";
    QTest::newRow("negative") << -1.0F << "";
}

void tst_minutesAtPressure::formatBucketTime()
{
    QFETCH(float, ms);
    QFETCH(QString, text);
    QCOMPARE(::formatBucketTime(ms), text);
}

void tst_minutesAtPressure::rangeChangesWhileJobsRun()
{
    DayFixture f;
    // Pressure every second, so that a job is still counting when the next change comes.
    fillNight(f, 0, 1);
    // Made before any job runs: a fixture sets up a profile, which jobs read.
    DayFixture other;
    fillNight(other, 10.0, 1);
    ChartView v(f.day);
    const std::shared_ptr<RecalcMAPControl> control = v.layer->jobControl();

    // Each change starts a job on the pool while the one before may still be counting.
    qint64 from = 0;
    qint64 to = 0;
    for (int i = 0; i < 200; ++i) {
        from = minute(i);
        to = minute(60 + 2 * i);
        v.view->SetXBounds(from, to, 0, false);
        v.layer->recalculate(v.tap);
    }
    QTRY_VERIFY(v.layer->isReady());
    QTRY_COMPARE(v.layer->mainBuckets().windowStart(), from);
    QCOMPARE(v.layer->mainBuckets().windowEnd(), to);
    QTRY_COMPARE(control->running(), 0);
    QCOMPARE(v.layer->mainBuckets().totalTime(), to - from);

    // A day change waits for the job, and the old day's results are not delivered after it.
    v.view->SetXBounds(minute(0), minute(480), 0, false);
    v.layer->recalculate(v.tap);
    v.view->setDay(other.day);
    QCOMPARE(control->running(), 0);
    QVERIFY(!v.layer->isRecalculating());
    v.layer->recalculate(v.tap);
    // The second night runs 10 cmH2O higher: nothing below 16 cmH2O.
    QTRY_VERIFY(v.layer->mainBuckets().firstBucket() >= 80);
    QCOMPARE(v.layer->mainBuckets().totalTime(), minute(480) - minute(0));

    // Deleting the view stops a running job and lets go of the layer.
    v.view->SetXBounds(minute(10), minute(400), 0, false);
    v.layer->recalculate(v.tap);
    delete v.view;
    QVERIFY(v.view.isNull());
    QCOMPARE(control->running(), 0);
    QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
}

void tst_minutesAtPressure::renderedChart()
{
    DayFixture f;
    fillNight(f);
    f.day->sessions().first()->settings()[ch::PressureMin] = 6.0;
    f.day->sessions().first()->settings()[ch::PressureMax] = 14.0;
    ChartView v(f.day, minute(0), minute(480));

    QPixmap pixmap = v.view->renderPixmap();
    QTRY_VERIFY(v.layer->isReady());
    pixmap = v.view->renderPixmap();
    // Without a pointer the readout sums up the main channel: 8 hours over the shown range.
    const QString label = schema::channel[ch::Pressure].label();
    QVERIFY2(v.layer->headerText().startsWith(label + QLatin1Char(':')), qPrintable(v.layer->headerText()));
    QVERIFY2(v.layer->headerText().contains(QStringLiteral("(8 hours, 0 minutes and  0 seconds)")),
             qPrintable(v.layer->headerText()));

    // The pointer in the middle of the chart reads out one bucket of both channels.
    const QRect plot = v.layer->rect();
    v.view->setLastMousePos(plot.center());
    pixmap = v.view->renderPixmap();
    QVERIFY(pixmap.save(testfiles::picturePath(QStringLiteral("minutesAtPressure.png"))));
    static const QRegularExpression bucketReadout(QStringLiteral("^%1:\\s*[0-9.]+\\[[ 0-9.]+-[ 0-9.]+\\] \\(.*sec.*\\)    %2 \\(")
                                                      .arg(label, schema::channel[ch::EPAP].label()));
    QVERIFY2(bucketReadout.match(v.layer->headerText()).hasMatch(), qPrintable(v.layer->headerText()));

    const QImage image = pixmap.toImage();
    const auto countColour = [&image, &plot](const QColor &colour) {
        int n = 0;
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            for (int x = plot.left(); x <= plot.right(); ++x) {
                // Antialiased lines blend into their neighbours.
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
                    std::abs(c.blue() - colour.blue()) < 40)
                    ++n;
            }
        return n;
    };
    // Both curves are drawn in their channels' colours.
    QVERIFY(countColour(schema::channel[ch::Pressure].defaultColor()) > 80);
    QVERIFY(countColour(schema::channel[ch::EPAP].defaultColor()) > 80);
}

QUILM_TEST_MAIN(tst_minutesAtPressure)
#include "tst_minutesAtPressure.moc"
