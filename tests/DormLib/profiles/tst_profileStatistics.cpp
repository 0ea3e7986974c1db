#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"
#include "support/dayFixture.h"
#include "support/testMain.h"

#include <QtTest>

#include <cfloat>
#include <memory>

namespace {

QDate march(int day)
{
    return QDate(2024, 3, day);
}

struct Figures
{
    float obstructive = 0; // event count
    float pressureCount = 0;
    double pressureSum = 0;
    float pressureWavg = 0;
    float pressureMin = 0;
    float pressureMax = 0;
    QVariant pressureSetting;
};

// A DayFixture profile whose day map the tests fill: one session per call, filed on its own date.
class RangeProfile
{
public:
    RangeProfile() { fixture.profile->cpap->setComplianceHours(4.0F); }

    Profile &profile() { return *fixture.profile; }

    Session *file(Machine *m, const QDate &date, double hours, const Figures &f = {})
    {
        Session *s = fixture.make(m, DayFixture::at(0), DayFixture::at(hours));
        if (f.obstructive != 0)
            s->s_count[ch::Obstructive] = f.obstructive;
        if (f.pressureCount != 0) {
            s->s_count[ch::Pressure] = f.pressureCount;
            s->s_sum[ch::Pressure] = f.pressureSum;
            s->s_avg[ch::Pressure] = float(f.pressureSum / f.pressureCount);
            s->s_wavg[ch::Pressure] = f.pressureWavg;
            s->s_min[ch::Pressure] = f.pressureMin;
            s->s_max[ch::Pressure] = f.pressureMax;
        }
        if (f.pressureSetting.isValid())
            s->s_settings[ch::PressureMin] = f.pressureSetting;
        fixture.profile->addDay(date)->addSession(s);
        return s;
    }

    // The month the range tests walk:
    //  1: CPAP 4 h, exactly the compliance hours   2: CPAP 6 h   3: no day
    //  4: CPAP 8 h, disabled   5: oximeter 2 h only   6: CPAP 3.5 h
    //  7: CPAP 1 h summary-only, holding a maximum but no minimum or average
    void fillMonth()
    {
        file(fixture.cpap, march(1), 4, {3, 4, 40, 8, 5, 12, 8.0});
        file(fixture.cpap, march(2), 6, {5, 6, 60, 10, 4, 15, 10.0});
        file(fixture.cpap, march(4), 8, {100, 10, 500, 50, 1, 30, 2.0})->s_enabled = false;
        file(fixture.oximeter, march(5), 2);
        file(fixture.cpap, march(6), 3.5, {2, 2, 14, 12, 6, 14, {}});
        Figures events;
        events.obstructive = 7;
        Session *summary = file(fixture.cpap, march(7), 1, events);
        summary->s_summaryOnly = true;
        summary->s_max[ch::Pressure] = 99;
    }

    DayFixture fixture;
};

} // namespace

class tst_ProfileStatistics : public QObject
{
    Q_OBJECT

private slots:
    void dayCounts_data();
    void dayCounts();
    void channelFigures_data();
    void channelFigures();
    void invalidDatesMeanLastEnabledDay();
    void emptyProfileAnswersZero();
    void firstAndLastDays();
    void percentile_data();
    void percentile();
};

void tst_ProfileStatistics::dayCounts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<int>("enabled");
    QTest::addColumn<int>("compliant");
    QTest::addColumn<float>("hours");
    QTest::addColumn<int>("listed");

    // The disabled day 4 counts nowhere; the 4-hour day meets the 4-hour threshold.
    QTest::newRow("cpap over the month") << int(MT_CPAP) << march(1) << march(7) << 4 << 2 << 14.5F << 4;
    QTest::newRow("any type") << int(MT_UNKNOWN) << march(1) << march(7) << 5 << 0 << 0.0F << 5;
    QTest::newRow("oximeter") << int(MT_OXIMETER) << march(1) << march(7) << 1 << 0 << 2.0F << 1;
    QTest::newRow("disabled day alone") << int(MT_CPAP) << march(4) << march(4) << 0 << 0 << 0.0F << 0;
    QTest::newRow("date without day") << int(MT_CPAP) << march(3) << march(3) << 0 << 0 << 0.0F << 0;
    QTest::newRow("start after end handles start") << int(MT_CPAP) << march(2) << march(1) << 1 << 1 << 6.0F << 1;
    // The counts refuse an invalid date; the hours read it as the last enabled CPAP day (7, one hour).
    QTest::newRow("invalid start") << int(MT_CPAP) << QDate() << march(7) << 0 << 0 << 1.0F << 0;
}

void tst_ProfileStatistics::dayCounts()
{
    QFETCH(int, type);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    RangeProfile r;
    r.fillMonth();
    Profile &p = r.profile();
    const auto t = MachineType(type);

    QTEST(p.countEnabledDays(t, start, end), "enabled");
    if (t != MT_UNKNOWN) {
        QTEST(p.countCompliantDays(t, start, end), "compliant");
        QTEST(p.rangeHours(t, start, end), "hours");
    }
    QTEST(int(p.daysInRange(t, start, end).size()), "listed");
}

void tst_ProfileStatistics::channelFigures_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<float>("count");
    QTest::addColumn<double>("sum");
    QTest::addColumn<float>("avg");
    QTest::addColumn<float>("wavg");
    QTest::addColumn<float>("min");
    QTest::addColumn<float>("max");
    QTest::addColumn<float>("settingsMin");
    QTest::addColumn<float>("settingsMax");

    // avg = (40 + 60 + 14) / (4 + 6 + 2); wavg weights 8, 10, 12 by 4, 6, 3.5 hours. Day 6 has no
    // setting, so its markers take part; day 7 is summary-only and only its maximum counts.
    QTest::newRow("month") << march(1) << march(7) << 17.0F << 114.0 << 9.5F << float(134.0 / 13.5) << 4.0F
                           << 99.0F << 8.0F << 10.0F;
    QTest::newRow("first two days") << march(1) << march(2) << 8.0F << 100.0 << 10.0F << float(92.0 / 10.0)
                                    << 4.0F << 15.0F << 8.0F << 10.0F;
    QTest::newRow("day without setting") << march(6) << march(6) << 2.0F << 14.0 << 7.0F << 12.0F << 6.0F << 14.0F
                                         << FLT_MAX << -FLT_MAX;
    QTest::newRow("summary-only day") << march(7) << march(7) << 7.0F << 0.0 << 0.0F << 0.0F << 0.0F << 99.0F
                                      << FLT_MAX << -FLT_MAX;
    QTest::newRow("disabled day") << march(4) << march(4) << 0.0F << 0.0 << 0.0F << 0.0F << 0.0F << 0.0F << 0.0F
                                  << 0.0F;
    QTest::newRow("no days") << march(20) << march(25) << 0.0F << 0.0 << 0.0F << 0.0F << 0.0F << 0.0F << 0.0F
                             << 0.0F;
}

void tst_ProfileStatistics::channelFigures()
{
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    RangeProfile r;
    r.fillMonth();
    const Profile &p = r.profile();

    QTEST(p.rangeCount(ch::Obstructive, MT_CPAP, start, end), "count");
    QTEST(p.rangeSum(ch::Pressure, MT_CPAP, start, end), "sum");
    QTEST(p.rangeAvg(ch::Pressure, MT_CPAP, start, end), "avg");
    QTEST(p.rangeWavg(ch::Pressure, MT_CPAP, start, end), "wavg");
    QTEST(p.rangeMin(ch::Pressure, MT_CPAP, start, end), "min");
    QTEST(p.rangeMax(ch::Pressure, MT_CPAP, start, end), "max");
    QTEST(p.rangeSettingsMin(ch::PressureMin, MT_CPAP, start, end), "settingsMin");
    QTEST(p.rangeSettingsMax(ch::PressureMin, MT_CPAP, start, end), "settingsMax");
}

void tst_ProfileStatistics::invalidDatesMeanLastEnabledDay()
{
    RangeProfile r;
    r.fillMonth();
    const Profile &p = r.profile();

    // Both invalid: the single last day with an enabled CPAP session, the 7th.
    QCOMPARE(p.rangeCount(ch::Obstructive, MT_CPAP, QDate(), QDate()), 7.0F);
    // An invalid end: from the start up to that day.
    QCOMPARE(p.rangeCount(ch::Obstructive, MT_CPAP, march(6), QDate()), 9.0F);
    // No enabled session of the type at all.
    QCOMPARE(p.rangeCount(ch::Obstructive, MT_POSITION, QDate(), QDate()), 0.0F);
}

void tst_ProfileStatistics::emptyProfileAnswersZero()
{
    DayFixture fixture;
    const Profile &p = *fixture.profile;

    QVERIFY(!p.firstDay(MT_CPAP).isValid());
    QVERIFY(!p.lastDay(MT_UNKNOWN).isValid());
    QVERIFY(!p.lastEnabledDay(MT_CPAP).isValid());
    QCOMPARE(p.rangeCount(ch::Obstructive, MT_CPAP, QDate(), QDate()), 0.0F);
    QCOMPARE(p.rangeSum(ch::Pressure, MT_UNKNOWN, QDate(), QDate()), 0.0);
    QCOMPARE(p.rangeHours(MT_CPAP, QDate(), QDate()), 0.0F);
    QCOMPARE(p.rangeAvg(ch::Pressure, MT_CPAP, QDate(), QDate()), 0.0F);
    QCOMPARE(p.rangePercentile(ch::Pressure, MT_CPAP, QDate(), QDate(), 0.5F), 0.0F);
    QCOMPARE(p.countCompliantDays(MT_CPAP, QDate(), QDate()), 0);
    QVERIFY(!p.channelHasData(ch::Pressure));
}

void tst_ProfileStatistics::firstAndLastDays()
{
    RangeProfile r;
    r.fillMonth();
    const Profile &p = r.profile();

    QCOMPARE(p.firstDay(MT_UNKNOWN), march(1));
    QCOMPARE(p.lastDay(MT_UNKNOWN), march(7));
    QCOMPARE(p.firstDay(MT_OXIMETER), march(5));
    QCOMPARE(p.lastDay(MT_OXIMETER), march(5));
    QCOMPARE(p.firstEnabledDay(MT_CPAP), march(1));
    QCOMPARE(p.lastEnabledDay(MT_CPAP), march(7));
    // A type without days: its first day comes out as the stored last date and the other way
    // round, so it has no enabled days.
    QCOMPARE(p.firstDay(MT_JOURNAL), march(7));
    QCOMPARE(p.lastDay(MT_JOURNAL), march(1));
    QVERIFY(!p.firstEnabledDay(MT_JOURNAL).isValid());
    QVERIFY(!p.lastEnabledDay(MT_JOURNAL).isValid());

    // A last CPAP day without an enabled session is passed over.
    p.FindDay(march(7))->sessions().first()->s_enabled = false;
    QCOMPARE(p.lastEnabledDay(MT_CPAP), march(6));
    QCOMPARE(p.rangeCount(ch::Obstructive, MT_CPAP, QDate(), QDate()), 2.0F);
}

void tst_ProfileStatistics::percentile_data()
{
    QTest::addColumn<float>("gain");
    QTest::addColumn<float>("fraction");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<float>("expected");

    // One session with raw 10 and 20, one unit of time each.
    QTest::newRow("median interpolates") << 0.5F << 0.5F << QString() << 7.5F;
    QTest::newRow("gain 0 reads as 1") << 0.0F << 0.5F << QString() << 15.0F;
    QTest::newRow("fraction 1 is the largest") << 0.5F << 1.0F << QString() << 10.0F;
    QTest::newRow("fraction 0 is the smallest") << 0.5F << 0.0F << QString() << 5.0F;
    QTest::newRow("disabled session ignored") << 1.0F << 0.5F << QStringLiteral("disabled") << 15.0F;
    QTest::newRow("summary-only day skipped") << 1.0F << 0.5F << QStringLiteral("summaryOnly") << 15.0F;
    // Day 2 adds raw 30 with weight 2: total 4, target 2 reached at 20, ranks 37.5 and 75.
    QTest::newRow("two days") << 1.0F << 0.5F << QStringLiteral("secondDay") << 23.3333333F;
    QTest::newRow("zero weights") << 1.0F << 0.5F << QStringLiteral("zeroWeights") << 0.0F;
}

void tst_ProfileStatistics::percentile()
{
    QFETCH(float, gain);
    QFETCH(float, fraction);
    QFETCH(QString, extra);
    RangeProfile r;
    Machine *cpap = r.fixture.cpap;

    auto withSummary = [](Session *s, float g, const TimeHistogram &times) {
        s->s_gain[ch::Pressure] = g;
        for (auto it = times.cbegin(); it != times.cend(); ++it)
            s->s_valueSummary[ch::Pressure][it.key()] = 1;
        s->s_timeSummary[ch::Pressure] = times;
        return s;
    };
    const TimeHistogram pair{{10, extra == QLatin1String("zeroWeights") ? 0U : 1U},
                             {20, extra == QLatin1String("zeroWeights") ? 0U : 1U}};
    withSummary(r.file(cpap, march(1), 2), gain, pair);

    if (extra == QLatin1String("disabled")) {
        // Another machine's session on the day: a heavy, disabled one.
        withSummary(r.file(r.fixture.oximeter, march(1), 2), 1.0F, {{100, 50}})->s_enabled = false;
    } else if (extra == QLatin1String("summaryOnly")) {
        withSummary(r.file(cpap, march(2), 2), 1.0F, {{100, 50}})->s_summaryOnly = true;
    } else if (extra == QLatin1String("secondDay")) {
        withSummary(r.file(cpap, march(2), 2), 1.0F, {{30, 2}});
    }

    QTEST(r.profile().rangePercentile(ch::Pressure, MT_UNKNOWN, march(1), march(2), fraction), "expected");
}

QUILM_TEST_GUILESS_MAIN(tst_ProfileStatistics)
#include "tst_profileStatistics.moc"
