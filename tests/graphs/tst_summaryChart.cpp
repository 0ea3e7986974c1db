#include <QtTest>

#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gAHIChart.h"
#include "graphs/gSummaryChart.h"
#include "graphs/gUsageChart.h"
#include "graphs/gXAxisDay.h"
#include "graphs/gYAxis.h"
#include "graphs/gToolTip.h"
#include "graphs/graphGlobals.h"
#include "graphs/graphHooks.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include "support/testMain.h"

#include "summaryChartFixture.h"

#include <QLocale>
#include <QMouseEvent>
#include <QSignalSpy>

#include <memory>

namespace {

const QDate kMar1(2024, 3, 1);

// A chart of one slice, the obstructive events per hour.
gSummaryChart *perHourChart(SummaryChartFixture &f)
{
    auto *chart = f.own(new gSummaryChart(QStringLiteral("OA"), MT_CPAP));
    chart->addSlice(ch::Obstructive, SummaryType::PerHour, Qt::blue);
    return chart;
}

// A CPAP night of hours with events obstructive events, on the date.
Session *obstructiveNight(SummaryChartFixture &f, const QDate &date, double hours, float events)
{
    Session *s = f.cpap(date, hours);
    s->s_count[ch::Obstructive] = events;
    s->s_cph[ch::Obstructive] = float(events / hours);
    return s;
}

// A chart of obstructive events per hour in the colour, over nights of 5 hours with 20 events on
// the days from..to after 1 March.
gSummaryChart *barChart(SummaryChartFixture &f, const QColor &colour, int from, int to)
{
    for (int i = from; i <= to; ++i)
        obstructiveNight(f, kMar1.addDays(i), 5, 20);
    auto *chart = f.own(new gSummaryChart(QStringLiteral("OA"), MT_CPAP));
    chart->addSlice(ch::Obstructive, SummaryType::PerHour, colour);
    chart->SetDay(nullptr);
    return chart;
}

bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

QList<float> heightsOf(const QList<SummaryChartSlice> &slices)
{
    QList<float> heights;
    for (const SummaryChartSlice &slice : slices)
        heights << slice.height;
    return heights;
}

} // namespace

class tst_summaryChart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formatsDurations_data();
    void formatsDurations();
    void medianOfValues_data();
    void medianOfValues();
    void medianOfNothingThrows();

    void dayListFollowsProfile();
    void dayListWithoutCPAPDays();
    void channelChartStacksItsFigures();
    void dayWithoutDataHasNoEntry();
    void rangeText_data();
    void rangeText();
    void rangeFiguresOverTheDaysThatHoldThem();
    void rangeWithoutAnyHoldingDayShowsDash();
    void emptySignalOnFirstDataAndEveryEmptyPaint();
    void cloneSharesDaysNotCache();

    void columnFill_data();
    void columnFill();
    void leadingDaysBeforeFirstDayStayEmpty();
    void rangeAfterLastDayDrawsOnlyFrame();
    void hoveredDayShowsToolTip();
    void shiftClickOpensDay_data();
    void shiftClickOpensDay();
    void chartsInAViewStack();

private:
    std::unique_ptr<SummaryChartFixture> m_f;
};

void tst_summaryChart::initTestCase()
{
    SummaryChartFixture::setUpProcess();
}

void tst_summaryChart::init()
{
    m_f = std::make_unique<SummaryChartFixture>();
}

void tst_summaryChart::cleanup()
{
    m_f.reset();
    graphHooks().openDailyDate = nullptr;
}

void tst_summaryChart::formatsDurations_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("rounds down") << 3725.4 << "01:02:05";
    QTest::newRow("negative rounds to a minute") << -59.6 << "-00:01:00";
    QTest::newRow("a day and more") << 90061.0 << "25:01:01";
    QTest::newRow("last second of a day") << 86399.0 << "23:59:59";
    QTest::newRow("nothing") << 0.0 << "00:00:00";
}

void tst_summaryChart::formatsDurations()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(formatTime(seconds), text);
    QCOMPARE(formatHours(seconds / 3600.0), text);
    QCOMPARE(formatMinutes(seconds / 60.0), text);
}

void tst_summaryChart::medianOfValues_data()
{
    QTest::addColumn<QList<float>>("values");
    QTest::addColumn<float>("median");
    QTest::newRow("one") << QList<float>{4} << 4.0F;
    QTest::newRow("odd, unsorted") << QList<float>{9, 1, 5} << 5.0F;
    QTest::newRow("even: mean of the middle two") << QList<float>{8, 1, 3, 6} << 4.5F;
}

void tst_summaryChart::medianOfValues()
{
    QFETCH(QList<float>, values);
    QFETCH(float, median);
    QCOMPARE(::median(values.begin(), values.end()), median);
}

void tst_summaryChart::medianOfNothingThrows()
{
    QList<float> none;
    try {
        median(none.begin(), none.end());
        QFAIL("no exception");
    } catch (const median_of_empty_list_exception &e) {
        QCOMPARE(QString::fromLatin1(e.what()),
                 QStringLiteral("Attempt to take the median of an empty list of numbers.  "
                                "The median of an empty list is undefined."));
    }
}

void tst_summaryChart::dayListFollowsProfile()
{
    // CPAP nights on the 2nd and 5th, an oximetry-only day on the 8th.
    obstructiveNight(*m_f, kMar1.addDays(1), 6, 12);
    obstructiveNight(*m_f, kMar1.addDays(4), 6, 12);
    m_f->add(kMar1.addDays(7), m_f->fixture->oximeter, 1, 5);

    auto *cpapChart = m_f->own(new gSummaryChart(QStringLiteral("c"), MT_CPAP));
    cpapChart->SetDay(nullptr);
    QCOMPARE(cpapChart->firstDay(), kMar1.addDays(1));
    QCOMPARE(cpapChart->lastDay(), kMar1.addDays(4));
    QCOMPARE(cpapChart->dayList().size(), 4);
    QCOMPARE(cpapChart->dayList().at(0), m_f->profile()->dayMap().value(kMar1.addDays(1)));
    QVERIFY(!cpapChart->dayList().at(1));
    QCOMPARE(cpapChart->dayIndex().value(kMar1.addDays(4)), 3);
    QCOMPARE(cpapChart->MinX(), SummaryChartFixture::at(kMar1.addDays(1), 0));
    QCOMPARE(cpapChart->MaxX(), SummaryChartFixture::at(kMar1.addDays(4), 24) - 1000);
    QCOMPARE(cpapChart->MaxY(), 20.0F);

    // Any other machine type ranges over every machine's days.
    auto *oxiChart = m_f->own(new gSummaryChart(ch::SPO2, MT_OXIMETER));
    oxiChart->SetDay(nullptr);
    QCOMPARE(oxiChart->firstDay(), kMar1.addDays(1));
    QCOMPARE(oxiChart->lastDay(), kMar1.addDays(7));
    QCOMPARE(oxiChart->dayList().size(), 7);
}

void tst_summaryChart::dayListWithoutCPAPDays()
{
    auto *chart = m_f->own(new gSummaryChart(QStringLiteral("c"), MT_CPAP));
    chart->SetDay(nullptr);
    QVERIFY(chart->dayList().isEmpty());
    m_f->show(kMar1, kMar1.addDays(9));
    const QImage image = m_f->paintChart(*chart);
    QCOMPARE(image.pixelColor(160, 80), QColor(Qt::white));

    // Oximetry days only: the CPAP range collapses to the last date.
    m_f->add(kMar1, m_f->fixture->oximeter, 1, 5);
    m_f->add(kMar1.addDays(3), m_f->fixture->oximeter, 1, 5);
    chart->SetDay(nullptr);
    QCOMPARE(chart->dayList().size(), 1);
    QCOMPARE(chart->firstDay(), kMar1.addDays(3));
}

void tst_summaryChart::channelChartStacksItsFigures()
{
    m_f->set(QStringLiteral("PrefCalcMiddle"), 1);
    Session *s = m_f->cpap(kMar1, 6);
    s->s_min[ch::Pressure] = 2;
    s->s_wavg[ch::Pressure] = 5;
    s->s_max[ch::Pressure] = 9;
    s->s_valueSummary[ch::Pressure] = {{8, 100}};
    s->s_gain[ch::Pressure] = 1;

    auto *chart = m_f->own(new gSummaryChart(ch::Pressure, MT_CPAP));
    QCOMPARE(chart->calcItems().size(), 4);
    const QColor c = schema::channel[ch::Pressure].defaultColor();
    QCOMPARE(chart->calcItems().at(0).color, brightenColor(c, 0.6F));
    QCOMPARE(chart->calcItems().at(3).color, brightenColor(c, 2.3F));
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1);
    m_f->paintChart(*chart);

    const QList<SummaryChartSlice> slices = chart->cache().value(0);
    QCOMPARE(heightsOf(slices), (QList<float>{2, 3, 3, 1}));
    QCOMPARE(slices.at(0).name, QStringLiteral("Min %1").arg(schema::channel[ch::Pressure].label()));
    // The tool tip lists the top segment first.
    const QString tip = chart->tooltipData(chart->dayList().at(0), 0);
    QCOMPARE(tip, QStringLiteral("\n%1: 9.00\n%2: 8.00\n%3: 5.00\nMin %4: 2.00")
                      .arg(calcMaxLabel(ch::Pressure), calcPercentileLabel(ch::Pressure),
                           calcMiddleLabel(ch::Pressure), schema::channel[ch::Pressure].label()));
}

void tst_summaryChart::dayWithoutDataHasNoEntry()
{
    obstructiveNight(*m_f, kMar1, 6, 12);
    m_f->cpap(kMar1.addDays(1), 5); // no events recorded
    gSummaryChart *chart = perHourChart(*m_f);
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1.addDays(1));
    m_f->paintChart(*chart);

    QVERIFY(chart->cache().contains(0));
    QVERIFY(!chart->cache().contains(1));
    QCOMPARE(chart->calcItems().at(0).count, 1);
    QCOMPARE(chart->totalDays(), 2);
    QCOMPARE(chart->noDataDays(), 0);
}

void tst_summaryChart::rangeText_data()
{
    QTest::addColumn<int>("middle");
    QTest::addColumn<int>("nights");
    QTest::addColumn<QString>("text");
    // Nights of 2 h with 10 events (5/h), 8 h with 8 (1/h), 4 h with 12 (3/h), 5 h with 40 (8/h).
    const QString name = schema::channel[ch::Obstructive].fullname();
    QTest::newRow("median, odd") << 0 << 3 << name + " (3 days):  Min: 1.00, Med.: 3.00, Max: 5.00";
    QTest::newRow("median, even") << 0 << 4 << name + " (4 days):  Min: 1.00, Med.: 4.00, Max: 8.00";
    QTest::newRow("weighted by hours") << 1 << 2 << name + " (2 days):  Min: 1.00, W-Avg: 1.80, Max: 5.00";
    QTest::newRow("average") << 2 << 2 << name + " (2 days):  Min: 1.00, Avg: 3.00, Max: 5.00";
    QTest::newRow("one day") << 2 << 1 << name + " (1 day):  Min: 5.00, Avg: 5.00, Max: 5.00";
}

void tst_summaryChart::rangeText()
{
    QFETCH(int, middle);
    QFETCH(int, nights);
    QFETCH(QString, text);
    m_f->set(QStringLiteral("PrefCalcMiddle"), middle);
    const QList<QPair<double, float>> all{{2, 10}, {8, 8}, {4, 12}, {5, 40}};
    for (int i = 0; i < nights; ++i)
        obstructiveNight(*m_f, kMar1.addDays(i), all.at(i).first, all.at(i).second);
    gSummaryChart *chart = perHourChart(*m_f);
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1.addDays(nights - 1));
    m_f->paintChart(*chart);

    QCOMPARE(chart->rangeText(), text);
}

void tst_summaryChart::rangeFiguresOverTheDaysThatHoldThem()
{
    // 62 nights: the devices reported only a maximum tidal volume on 60 of them; the other two
    // were recorded, with minima of 250 and 200, middle values of 450 and 500 and maxima of 900
    // and 1120.
    for (int i = 0; i < 62; ++i) {
        Session *s = m_f->cpap(kMar1.addDays(i), 6);
        if (i == 20 || i == 40) {
            const bool first = i == 20;
            s->s_min[ch::TidalVolume] = first ? 250 : 200;
            s->s_max[ch::TidalVolume] = first ? 900 : 1120;
            s->s_valueSummary[ch::TidalVolume] = {{qint16(first ? 450 : 500), 100}};
            s->s_timeSummary[ch::TidalVolume] = {{qint16(first ? 450 : 500), 100}};
            s->s_gain[ch::TidalVolume] = 1;
        } else {
            s->setSummaryOnly(true);
            s->s_max[ch::TidalVolume] = 800;
        }
    }
    auto *chart = m_f->own(new gSummaryChart(ch::TidalVolume, MT_CPAP));
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1.addDays(61));
    SummaryChartFixture::keep(m_f->paintChart(*chart, 620), QStringLiteral("summaryTidalVolume"));

    QCOMPARE(chart->rangeText(), schema::channel[ch::TidalVolume].fullname()
                                     + " (62 days):  Min: 200.00, Med.: 475.00, 95%: 475.00, Max: 1120.00");
    // A summary night's tool tip gives its maximum and no stand-in 0 for the rest.
    const QString tip = chart->tooltipData(chart->dayList().at(0), 0);
    QCOMPARE(tip, QStringLiteral("\n%1: 800.00\n%2: -\n%3: -\nMin %4: -")
                      .arg(calcMaxLabel(ch::TidalVolume), calcPercentileLabel(ch::TidalVolume),
                           calcMiddleLabel(ch::TidalVolume), schema::channel[ch::TidalVolume].label()));
}

void tst_summaryChart::rangeWithoutAnyHoldingDayShowsDash()
{
    // Nights of a device that records no Cheyne-Stokes respiration: a share of time in it is unknown.
    for (int i = 0; i < 3; ++i)
        obstructiveNight(*m_f, kMar1.addDays(i), 6, 6);
    auto *chart = m_f->own(new gSummaryChart(QStringLiteral("CSR"), MT_CPAP));
    chart->addSlice(ch::CSR, SummaryType::TimePercent, Qt::green);
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1.addDays(2));
    m_f->paintChart(*chart);

    QCOMPARE(chart->rangeText(), schema::channel[ch::CSR].fullname() + " (3 days):  Med.: -");
}

void tst_summaryChart::emptySignalOnFirstDataAndEveryEmptyPaint()
{
    obstructiveNight(*m_f, kMar1, 6, 12);
    m_f->cpap(kMar1.addDays(5), 6);
    gSummaryChart *chart = perHourChart(*m_f);
    chart->SetDay(nullptr);
    QSignalSpy spy(chart, &gSummaryChart::summaryChartEmpty);

    m_f->show(kMar1, kMar1.addDays(2));
    m_f->paintChart(*chart);
    m_f->paintChart(*chart);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(3).toBool(), false);
    QCOMPARE(spy.at(0).at(1).toLongLong(), SummaryChartFixture::at(kMar1, 0));
    QVERIFY(!chart->isEmpty());

    // A fresh day list over days without data: every paint reports empty.
    chart->SetDay(nullptr);
    m_f->show(kMar1.addDays(4), kMar1.addDays(5));
    m_f->paintChart(*chart);
    m_f->paintChart(*chart);
    QCOMPARE(spy.size(), 3);
    QCOMPARE(spy.at(1).at(3).toBool(), true);
    QCOMPARE(spy.at(2).at(3).toBool(), true);
    QVERIFY(chart->isEmpty());
}

void tst_summaryChart::cloneSharesDaysNotCache()
{
    obstructiveNight(*m_f, kMar1, 6, 12);
    gSummaryChart *chart = perHourChart(*m_f);
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1);
    m_f->paintChart(*chart);
    QVERIFY(!chart->cache().isEmpty());

    auto *clone = dynamic_cast<gSummaryChart *>(m_f->own(chart->Clone()));
    QVERIFY(clone);
    QCOMPARE(clone->label(), QStringLiteral("OA"));
    QCOMPARE(clone->dayList(), chart->dayList());
    QVERIFY(clone->cache().isEmpty());
    QCOMPARE(clone->calcItems().size(), 1);
    QCOMPARE(clone->calcItems().at(0).code, ch::Obstructive);
    QCOMPARE(clone->layerType(), KindSummaryChart);

    // Both still paint their own slices after the copy.
    m_f->paintChart(*clone);
    m_f->paintChart(*chart);
    QCOMPARE(clone->cache().value(0).at(0).calc, &clone->calcItems().at(0));
    QCOMPARE(chart->cache().value(0).at(0).calc, &chart->calcItems().at(0));
}

void tst_summaryChart::columnFill_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("gradient");
    QTest::addColumn<bool>("outlined");
    QTest::addColumn<float>("flatFactor");
    // 30 days across the plot.
    QTest::newRow("10-pixel columns") << 300 << true << true << 0.0F;
    QTest::newRow("6-pixel columns") << 180 << false << true << 1.25F;
    QTest::newRow("3-pixel columns") << 90 << false << false << 0.0F;
}

void tst_summaryChart::columnFill()
{
    QFETCH(int, width);
    QFETCH(bool, gradient);
    QFETCH(bool, outlined);
    QFETCH(float, flatFactor);
    const QColor colour(40, 90, 160);
    gSummaryChart *chart = barChart(*m_f, colour, 0, 29);
    m_f->show(kMar1, kMar1.addDays(29));
    const QImage image = m_f->paintChart(*chart, width);
    SummaryChartFixture::keep(image, QStringLiteral("summaryColumns%1").arg(width));

    // The eleventh column, inside the bar (all bars are alike, the top is the plot's top).
    const int barW = width / 30;
    const int left = 10 + 10 * barW;
    const int y = 110;
    if (gradient) {
        QVERIFY(near(image.pixelColor(left + 1, y), colour, 30));
        QVERIFY(near(image.pixelColor(left + barW - 2, y), brightenColor(colour, 2.0F), 40));
    } else if (outlined) {
        QVERIFY(near(image.pixelColor(left + barW / 2, y), brightenColor(colour, flatFactor)));
    } else {
        for (int x = left; x < left + barW; ++x)
            QVERIFY(near(image.pixelColor(x, y), colour));
    }
    if (outlined)
        QVERIFY(near(image.pixelColor(left, y), Qt::black, 60));
}

void tst_summaryChart::leadingDaysBeforeFirstDayStayEmpty()
{
    gSummaryChart *chart = barChart(*m_f, QColor(40, 90, 160), 5, 9);
    // Ten 30-pixel columns, the first five before the first day.
    m_f->show(kMar1, kMar1.addDays(9));
    const QImage image = m_f->paintChart(*chart);
    for (int column = 0; column < 10; ++column) {
        const QColor pixel = image.pixelColor(10 + column * 30 + 15, 100);
        QVERIFY2(column < 5 ? pixel == QColor(Qt::white) : pixel != QColor(Qt::white), qPrintable(QString::number(column)));
    }
    QCOMPARE(chart->totalDays(), 5);
    QCOMPARE(chart->calcItems().at(0).count, 5);
}

void tst_summaryChart::rangeAfterLastDayDrawsOnlyFrame()
{
    gSummaryChart *chart = barChart(*m_f, Qt::blue, 0, 9);
    QSignalSpy spy(chart, &gSummaryChart::summaryChartEmpty);

    // The ten days after the last day, including a range beginning the day right after it.
    m_f->show(kMar1.addDays(10), kMar1.addDays(19));
    const QImage image = m_f->paintChart(*chart);
    SummaryChartFixture::keep(image, QStringLiteral("summaryAfterLastDay"));
    for (int x = 12; x < 308; x += 3)
        QCOMPARE(image.pixelColor(x, 100), QColor(Qt::white));
    QVERIFY(image.pixelColor(10, 100) != QColor(Qt::white)); // the frame
    QCOMPARE(chart->totalDays(), 0);
    QVERIFY(chart->cache().isEmpty());
    QVERIFY(chart->rangeText().isEmpty());
    QCOMPARE(spy.size(), 0);
}

void tst_summaryChart::hoveredDayShowsToolTip()
{
    obstructiveNight(*m_f, kMar1, 6, 12);
    Session *s = obstructiveNight(*m_f, kMar1.addDays(1), 4, 20);
    s->s_count[ch::Hypopnea] = 8;
    s->s_cph[ch::Hypopnea] = 2;
    auto *chart = m_f->own(new gSummaryChart(QStringLiteral("events"), MT_CPAP));
    chart->addSlice(ch::Obstructive, SummaryType::PerHour, Qt::blue);
    chart->addSlice(ch::Hypopnea, SummaryType::PerHour, Qt::darkGreen);
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1.addDays(1));

    // Two 150-pixel columns over y 0..7 (the taller bar): the second day's obstructive part (5/h)
    // fills its lower 71 pixels, the hypopnea part (2/h) the rest.
    const QPoint mouse(10 + 150 + 75, 120);
    m_f->view->setLastMousePos(mouse);
    const QImage image = m_f->paintChart(*chart);
    SummaryChartFixture::keep(image, QStringLiteral("summaryHover"));

    gToolTip *tip = m_f->view->toolTip();
    QVERIFY(tip->visible());
    QCOMPARE(tip->text(), QLocale::system().toString(kMar1.addDays(1), QLocale::ShortFormat)
                              + QStringLiteral(" \n%1: 2.00\n%2: 5.00")
                                    .arg(schema::channel[ch::Hypopnea].label(), schema::channel[ch::Obstructive].label()));
    QCOMPARE(tip->anchor(), mouse + QPoint(20, 0));
    QCOMPARE(tip->placement(), 4);
    // The hovered segment turns yellow under the red veil; the other day keeps its colour.
    const QColor hovered = image.pixelColor(mouse + QPoint(1, 0));
    QVERIFY2(hovered.red() > 200 && hovered.green() > 150 && hovered.blue() < 100, qPrintable(hovered.name()));
    const QColor other = image.pixelColor(10 + 12, 125);
    QVERIFY2(other.blue() > other.red(), qPrintable(other.name()));
}

void tst_summaryChart::shiftClickOpensDay_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QDate>("opened");
    // Three 100-pixel columns from x 10: 1 March has a night, 2 March none, 3 March one.
    QTest::newRow("shift on a night") << 250 << Qt::KeyboardModifiers(Qt::ShiftModifier) << true << kMar1.addDays(2);
    QTest::newRow("shift on a day without a Day") << 150 << Qt::KeyboardModifiers(Qt::ShiftModifier) << true
                                                 << QDate();
    QTest::newRow("plain click") << 50 << Qt::KeyboardModifiers(Qt::NoModifier) << false << QDate();
}

void tst_summaryChart::shiftClickOpensDay()
{
    QFETCH(int, x);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, handled);
    QFETCH(QDate, opened);
    obstructiveNight(*m_f, kMar1, 6, 12);
    obstructiveNight(*m_f, kMar1.addDays(2), 6, 12);
    gSummaryChart *chart = perHourChart(*m_f);
    chart->SetDay(nullptr);
    m_f->show(kMar1, kMar1.addDays(2));
    chart->setRect(QRect(10, 30, 300, 100));
    m_f->paintChart(*chart);

    QDate shown;
    graphHooks().openDailyDate = [&shown](const QDate &date) { shown = date; };
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, 60), QPointF(x, 60), Qt::LeftButton, Qt::NoButton,
                        modifiers);
    QCOMPARE(chart->mouseReleaseEvent(&release, m_f->graph), handled);
    QCOMPARE(shown, opened);
}

void tst_summaryChart::chartsInAViewStack()
{
    const QList<QPair<double, float>> nights{{7, 14}, {3, 12}, {0, 0}, {8, 4}, {6.5, 30}, {7.5, 3}, {5, 10}};
    for (int i = 0; i < nights.size(); ++i) {
        if (nights.at(i).first > 0)
            obstructiveNight(*m_f, kMar1.addDays(i), nights.at(i).first, nights.at(i).second);
    }
    gGraphView &view = *m_f->view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(640, 420);
    for (gSummaryChart *chart : QList<gSummaryChart *>{new gAHIChart, new gUsageChart}) {
        auto *graph = new gGraph(chart->label(), &view, chart->label(), QString(), 180);
        graph->AddLayer(chart, PlaceCentre);
        graph->AddLayer(new gYAxis, PlaceLeft, 60);
        graph->AddLayer(new gXAxisDay, PlaceBottom, 0, 20);
        graph->setDay(nullptr);
    }
    view.show();
    view.resetLayout();
    view.SetXBounds(SummaryChartFixture::at(kMar1, 0), SummaryChartFixture::at(kMar1, 7 * 24) - 1000, 0, false);
    const QImage image = view.renderPixmap().toImage();
    QVERIFY(SummaryChartFixture::keep(image, QStringLiteral("summaryChartStack")));

    // The first graph's range text sits in the margin above its plot, inside the picture: the only
    // ink in the top rows right of the axis.
    bool inked = false;
    for (int y = 0; y < 20 && !inked; ++y) {
        for (int x = 90; x < 300 && !inked; ++x)
            inked = qGray(image.pixel(x, y)) < 100;
    }
    QVERIFY(inked);
}

QUILM_TEST_MAIN(tst_summaryChart)
#include "tst_summaryChart.moc"
