#include <QtTest>

#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"
#include "support/dayFixture.h"
#include "support/logCapture.h"
#include "support/testMain.h"

#include <QPointF>

namespace {

constexpr ChannelID AllAHI = 0xFFFF;
constexpr ChannelID ObstructiveAHI = 0xFFFE;
constexpr ChannelID CentralAHI = 0xFFFD;

// "value:weight,value:weight" as a histogram.
QHash<qint16, quint32> histogram(const QString &text)
{
    QHash<qint16, quint32> result;
    for (const QString &pair : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = pair.split(QLatin1Char(':'));
        result.insert(qint16(parts[0].toInt()), quint32(parts[1].toUInt()));
    }
    return result;
}

// Counts of the seven apnea-hypopnea channels (28 events), RERA 2.
void fillEventCounts(Session *s)
{
    const QList<QPair<ChannelID, float>> counts = {
        {ch::ClearAirway, 1}, {ch::AllApnea, 2},        {ch::Obstructive, 3}, {ch::Hypopnea, 4},
        {ch::ObstructiveHypopnea, 5}, {ch::CentralHypopnea, 6}, {ch::Apnea, 7}, {ch::RERA, 2},
    };
    for (const auto &c : counts)
        s->s_count.insert(c.first, c.second);
}

Session *fillFigures(Session *s, ChannelID c, const QList<float> &figures)
{
    s->s_count[c] = figures[0];
    s->s_sum[c] = figures[1];
    s->s_wavg[c] = figures[2];
    s->s_min[c] = figures[3];
    s->s_max[c] = figures[4];
    s->s_physMax[c] = figures[5];
    return s;
}

} // namespace

class TestDayAggregates : public QObject
{
    Q_OBJECT

private slots:
    void emptyDayAnswersZero()
    {
        DayFixture f;
        Day &day = *f.day;
        const ChannelID c = ch::Pressure;
        QCOMPARE(day.count(AllAHI), 0.0F);
        QCOMPARE(day.sum(c), 0.0F);
        QCOMPARE(day.avg(c), 0.0F);
        QCOMPARE(day.wavg(c), 0.0F);
        QCOMPARE(day.Min(c), 0.0F);
        QCOMPARE(day.Max(c), 0.0F);
        QCOMPARE(day.percentile(c, 0.5F), 0.0F);
        QCOMPARE(day.totalTime(), 0);
        QCOMPARE(day.hours(), 0.0F);
        QCOMPARE(day.cph(c), 0.0F);
        QCOMPARE(day.sph(c), 0.0F);
        QCOMPARE(day.apneaHypopneaIndex(), 0.0F);
        QCOMPARE(day.percentOfCPAPTime(c), 0.0F);
        QCOMPARE(day.channelFirst(c), 0);
        QCOMPARE(day.valueAt(c, DayFixture::at(1), false), 0.0F);
        QCOMPARE(day.rangeAvg(c, 0, DayFixture::at(24)), 0.0F);
        QCOMPARE(day.rangeWavg(c, 0, DayFixture::at(24)), 0.0F);
        QCOMPARE(day.rangePercentile(c, 0, DayFixture::at(24), 0.5F), 0.0F);
        QVERIFY(!day.hasData(c, SummaryType::Count));
        QVERIFY(!day.channelHasData(c));
        QVERIFY(!day.channelExists(c));
    }

    void compositeCountsSumTheirMembers()
    {
        DayFixture f;
        fillEventCounts(f.addHours(f.cpap, 22, 24));
        LogCapture log;
        QCOMPARE(f.day->count(AllAHI), 28.0F);
        QCOMPARE(f.day->count(ObstructiveAHI), 21.0F);
        QCOMPARE(f.day->count(CentralAHI), 7.0F);
        QVERIFY(log.problems().isEmpty());
    }

    // A fraction among recorded events is logged; summary-only sessions count a rate over their
    // hours, which is rarely whole, and are not.
    void fractionalCountIsLoggedAndReturned_data()
    {
        QTest::addColumn<float>("recorded"); // -1: no such session
        QTest::addColumn<float>("summaryOnly");
        QTest::addColumn<float>("total");
        QTest::addColumn<QStringList>("warnings");
        QTest::newRow("recorded fraction") << 2.5F << -1.0F << 2.5F
                                           << QStringList{QStringLiteral("Day::count for code 4098 returning 2.5")};
        QTest::newRow("summary-only fraction") << -1.0F << 2.25F << 2.25F << QStringList();
        QTest::newRow("recorded whole, summary-only fraction") << 3.0F << 1.5F << 4.5F << QStringList();
        QTest::newRow("both fractions") << 0.5F << 1.25F << 1.75F
                                        << QStringList{QStringLiteral("Day::count for code 4098 returning 1.75")};
    }

    void fractionalCountIsLoggedAndReturned()
    {
        QFETCH(float, recorded);
        QFETCH(float, summaryOnly);
        QFETCH(float, total);
        QFETCH(QStringList, warnings);
        DayFixture f;
        if (recorded >= 0)
            f.addHours(f.cpap, 22, 24)->s_count.insert(ch::Obstructive, recorded);
        if (summaryOnly >= 0) {
            Session *s = f.addHours(f.cpap, 24.5, 26);
            s->setSummaryOnly(true);
            s->s_count.insert(ch::Obstructive, summaryOnly);
        }
        LogCapture log;
        QCOMPARE(f.day->count(ch::Obstructive), total);
        QCOMPARE(log.texts(QtWarningMsg), warnings);
    }

    void aggregatesOverCountingSessions_data()
    {
        QTest::addColumn<bool>("clinical");
        QTest::addColumn<float>("count");
        QTest::addColumn<float>("sum");
        QTest::addColumn<float>("avg");
        QTest::addColumn<float>("wavg");
        QTest::addColumn<float>("min");
        QTest::addColumn<float>("max");
        QTest::addColumn<float>("physMax");
        // The disabled session joins only in clinical mode.
        QTest::newRow("enabled only") << false << 4.0F << 10.0F << 2.5F << 8.0F << 4.0F << 12.0F << 13.0F;
        QTest::newRow("clinical mode") << true << 6.0F << 30.0F << 5.0F << 10.0F << 2.0F << 20.0F << 21.0F;
    }

    void aggregatesOverCountingSessions()
    {
        QFETCH(bool, clinical);
        DayFixture f;
        f.setClinicalMode(clinical);
        const ChannelID c = ch::Pressure;
        // count, sum, weighted average, minimum, maximum, physical maximum
        fillFigures(f.addHours(f.cpap, 22, 24), c, {4, 10, 8, 4, 12, 13});
        fillFigures(f.addHours(f.cpap, 24, 25), c, {2, 20, 14, 2, 20, 21})->s_enabled = false;
        // Without the channel: adds nothing to the average, and no weight to the weighted average.
        f.addHours(f.cpap, 25, 28);

        QTEST(f.day->count(c), "count");
        QTEST(f.day->sum(c), "sum");
        QTEST(f.day->avg(c), "avg");
        QTEST(f.day->wavg(c), "wavg");
        QTEST(f.day->Min(c), "min");
        QTEST(f.day->Max(c), "max");
        QTEST(f.day->physMax(c), "physMax");
    }

    void extremesOfNegativeValuesAreNegative()
    {
        DayFixture f;
        const ChannelID c = ch::Pressure;
        for (float v : {-1.0F, -3.0F}) {
            Session *s = f.addHours(f.cpap, 22, 23);
            s->s_min[c] = v;
            s->s_max[c] = v;
        }
        QCOMPARE(f.day->Min(c), -3.0F);
        QCOMPARE(f.day->Max(c), -1.0F);
    }

    void percentile_data()
    {
        QTest::addColumn<QString>("countsA");
        QTest::addColumn<QString>("timesA");
        QTest::addColumn<QString>("countsB");
        QTest::addColumn<float>("gain");
        QTest::addColumn<float>("p");
        QTest::addColumn<float>("expected");
        QTest::newRow("one value, low p") << "5:3" << "" << "" << 0.5F << 0.1F << 2.5F;
        QTest::newRow("one value, high p") << "5:3" << "" << "" << 0.5F << 0.9F << 2.5F;
        // N = 4, nth = 2 reached exactly at 2: between 2 and 3 with A = 37.5, B = 75.
        QTest::newRow("boundary interpolates") << "1:1,2:1,3:2" << "" << "" << 1.0F << 0.5F << float(2.0 + 12.5 / 37.5);
        QTest::newRow("sessions merge") << "1:1,2:1" << "" << "3:2" << 1.0F << 0.5F << float(2.0 + 12.5 / 37.5);
        QTest::newRow("p 1 gives the largest") << "1:1,2:1,3:2" << "" << "" << 1.0F << 1.0F << 3.0F;
        QTest::newRow("time weighs over counts") << "1:10,2:1" << "1:1,2:10" << "" << 1.0F << 0.5F << 2.0F;
        QTest::newRow("all weights 0") << "1:0,2:0" << "" << "" << 1.0F << 0.5F << 0.0F;
        QTest::newRow("weightless values at the boundary") << "1:0,2:0,3:4" << "" << "" << 1.0F << 0.0F << 1.0F;
    }

    void percentile()
    {
        QFETCH(QString, countsA);
        QFETCH(QString, timesA);
        QFETCH(QString, countsB);
        QFETCH(float, gain);
        QFETCH(float, p);
        QFETCH(float, expected);
        DayFixture f;
        const ChannelID c = ch::Pressure;
        Session *a = f.addHours(f.cpap, 22, 23);
        a->s_valueSummary[c] = histogram(countsA);
        if (!timesA.isEmpty())
            a->s_timeSummary[c] = histogram(timesA);
        a->s_gain[c] = gain;
        if (!countsB.isEmpty()) {
            Session *b = f.addHours(f.cpap, 23, 24);
            b->s_valueSummary[c] = histogram(countsB);
            b->s_gain[c] = gain;
        }
        // A disabled session's values never take part.
        Session *off = f.addHours(f.cpap, 1, 2);
        off->s_enabled = false;
        off->s_valueSummary[c] = histogram(QStringLiteral("100:50"));
        off->s_gain[c] = gain;

        const float result = f.day->percentile(c, p);
        QVERIFY2(qAbs(result - expected) < 1e-5F, qPrintable(QString::number(result)));
    }

    void choicesOfMiddleAndMax_data()
    {
        QTest::addColumn<int>("middleChoice");
        QTest::addColumn<int>("maxChoice");
        QTest::addColumn<float>("middle");
        QTest::addColumn<float>("max");
        QTest::newRow("median, 99.5%") << 0 << 1 << 2.0F << 3.0F;
        QTest::newRow("weighted average, true max") << 1 << 0 << 7.0F << 40.0F;
        QTest::newRow("average") << 2 << 0 << 1.5F << 40.0F;
    }

    void choicesOfMiddleAndMax()
    {
        QFETCH(int, middleChoice);
        QFETCH(int, maxChoice);
        DayFixture f;
        f.profile->general->setPrefCalcMiddle(middleChoice);
        f.profile->general->setPrefCalcMax(maxChoice);
        f.profile->general->setPrefCalcPercentile(50.0);
        const ChannelID c = ch::Pressure;
        Session *s = f.addHours(f.cpap, 22, 24);
        s->s_valueSummary[c] = histogram(QStringLiteral("1:1,2:3,3:2"));
        s->s_gain[c] = 1;
        s->s_wavg[c] = 7;
        s->s_sum[c] = 6;
        s->s_count[c] = 4;
        s->s_max[c] = 40;
        QTEST(f.day->calcMiddle(c), "middle");
        QTEST(f.day->calcMax(c), "max");
        QCOMPARE(f.day->calcPercentile(c), 2.0F);
    }

    void coveredTime_data()
    {
        QTest::addColumn<QList<QPointF>>("sessions");
        QTest::addColumn<double>("hours");
        QTest::newRow("overlapping") << QList<QPointF>{{22, 26}, {25, 30}} << 8.0;
        QTest::newRow("touching") << QList<QPointF>{{22, 24}, {24, 26}} << 4.0;
        QTest::newRow("touching, later filed first") << QList<QPointF>{{24, 26}, {22, 24}} << 4.0;
        QTest::newRow("contained") << QList<QPointF>{{22, 30}, {23, 24}} << 8.0;
        QTest::newRow("gap not counted") << QList<QPointF>{{22, 23}, {24, 25.5}} << 2.5;
    }

    void coveredTime()
    {
        QFETCH(QList<QPointF>, sessions);
        QFETCH(double, hours);
        DayFixture f;
        for (const QPointF &span : sessions)
            f.addHours(f.cpap, span.x(), span.y());
        QCOMPARE(f.day->totalTime(), qint64(hours * 3600000.0));
        QCOMPARE(f.day->totalTimeOfType(MT_CPAP), qint64(hours * 3600000.0));
        QCOMPARE(f.day->hours(), float(hours));
    }

    void coveredTimeLeavesOutDisabledAndJournal()
    {
        DayFixture f;
        f.addHours(f.cpap, 22, 24);
        f.addHours(f.oximeter, 30, 31)->s_enabled = false;
        f.addHours(f.journal, 0, 12);
        QCOMPARE(f.day->totalTime(), qint64(2 * 3600000));
        QCOMPARE(f.day->totalTimeOfType(MT_OXIMETER), 0);
        QCOMPARE(f.day->totalTimeOfType(MT_JOURNAL), qint64(12 * 3600000));
        f.setClinicalMode(true);
        QCOMPARE(f.day->totalTime(), qint64(3 * 3600000));
    }

    void slicesCountOnlyMaskOnTime()
    {
        DayFixture f;
        Session *s = f.addHours(f.cpap, 22, 30);
        s->s_slices = {{DayFixture::at(22), DayFixture::at(23), 2},
                       {DayFixture::at(23), DayFixture::at(24), 3},
                       {DayFixture::at(25), DayFixture::at(26.5), 2}};
        QCOMPARE(f.day->totalTime(), qint64(2.5 * 3600000));
    }

    void slicesTakeTheClockCorrection()
    {
        // An hour's correction moves a session without slices to 23-24 and the sliced one to 24-25:
        // they touch, two hours. Raw slices would overlap the first session and give one hour.
        DayFixture f;
        DayFixture::correctClock(f.cpap, 3600000);
        f.addHours(f.cpap, 22, 23);
        Session *sliced = f.addHours(f.cpap, 23, 24);
        sliced->s_slices = {{DayFixture::at(23), DayFixture::at(24), 2}};
        QCOMPARE(f.day->totalTime(), qint64(2 * 3600000));
    }

    void zeroLengthsAddNothing()
    {
        DayFixture f;
        Session *sliced = f.addHours(f.cpap, 22, 23);
        sliced->s_slices = {{DayFixture::at(22), DayFixture::at(22), 2}};
        Session *flat = f.make(f.oximeter, DayFixture::at(1), DayFixture::at(1));
        f.day->addSession(flat);
        LogCapture log;
        QCOMPARE(f.day->totalTime(), 0);
        QCOMPARE(log.texts(QtWarningMsg),
                 (QStringList{QString::number(sliced->s_session) + QStringLiteral(" 0 length slice"),
                              QString::number(flat->s_session) + QStringLiteral(" 0 length session")}));
    }

    void perHourFigures()
    {
        DayFixture f;
        Session *s = f.addHours(f.cpap, 22, 24);
        fillEventCounts(s);
        s->s_sum[ch::LeakSpan] = 360; // six minutes in large-leak spans
        f.addHours(f.oximeter, 20, 26); // widens the day's hours, not the CPAP hours

        QCOMPARE(f.day->apneaHypopneaIndex(), 14.0F);
        QCOMPARE(f.day->ahiIndex(), 14.0F);
        QCOMPARE(f.day->calcAHI(), 14.0F);
        QCOMPARE(f.day->obstructiveIndex(), 10.5F);
        QCOMPARE(f.day->centralIndex(), 3.5F);
        QCOMPARE(f.day->disturbanceIndex(), 15.0F);
        QCOMPARE(f.day->rdiIndex(), 15.0F);
        QCOMPARE(f.day->eventsPerCPAPHour(ch::Obstructive), 1.5F);
        QCOMPARE(f.day->calcIndex(ch::Obstructive), 1.5F);
        QCOMPARE(f.day->percentOfCPAPTime(ch::LeakSpan), 5.0F);
        QCOMPARE(f.day->calcPercentOfTime(ch::LeakSpan), 5.0F);
        QCOMPARE(f.day->cpapHours(), 2.0F);
        // Per hour of the whole day (six hours).
        QCOMPARE(f.day->cph(ch::Obstructive), 0.5F);
        QVERIFY(qAbs(f.day->sph(ch::LeakSpan) - 100.0F / 6.0F * 0.1F) < 1e-5F);
    }

    void indicesAreZeroWithoutCPAPTimeUntilASessionArrives()
    {
        DayFixture f;
        f.addHours(f.oximeter, 22, 24);
        QCOMPARE(f.day->apneaHypopneaIndex(), 0.0F);
        QCOMPARE(f.day->obstructiveIndex(), 0.0F);
        QCOMPARE(f.day->eventsPerCPAPHour(ch::Obstructive), 0.0F);
        QCOMPARE(f.day->percentOfCPAPTime(ch::LeakSpan), 0.0F);
        QCOMPARE(f.day->hours(), 2.0F);

        fillEventCounts(f.addHours(f.cpap, 23, 27));
        QCOMPARE(f.day->apneaHypopneaIndex(), 7.0F);
        QCOMPARE(f.day->hours(), 5.0F);
    }

    void hasData_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("filled");
        QTest::addColumn<bool>("expected");
        QTest::newRow("count") << 0 << "count" << true;
        QTest::newRow("count, other map") << 0 << "sum" << false;
        QTest::newRow("sum") << 1 << "sum" << true;
        QTest::newRow("average") << 2 << "avg" << true;
        QTest::newRow("weighted average") << 3 << "wavg" << true;
        QTest::newRow("percentile") << 4 << "valueSummary" << true;
        QTest::newRow("chosen percentile") << 5 << "all" << false;
        QTest::newRow("minimum") << 6 << "min" << true;
        QTest::newRow("maximum") << 7 << "max" << true;
        QTest::newRow("chosen middle") << 8 << "all" << false;
        QTest::newRow("per hour") << 9 << "cph" << true;
        QTest::newRow("percent of time") << 10 << "sph" << true;
        QTest::newRow("first time") << 11 << "firstTime" << true;
        QTest::newRow("last time") << 12 << "lastTime" << true;
        QTest::newRow("hours") << 13 << "all" << false;
        QTest::newRow("setting max") << 17 << "all" << false;
        QTest::newRow("out of range") << 99 << "all" << false;
    }

    void hasData()
    {
        QFETCH(int, kind);
        QFETCH(QString, filled);
        QFETCH(bool, expected);
        DayFixture f;
        const ChannelID c = ch::Pressure;
        Session *s = f.addHours(f.cpap, 22, 23);
        const bool all = filled == QLatin1String("all");
        if (all || filled == QLatin1String("count")) s->s_count[c] = 1;
        if (all || filled == QLatin1String("sum")) s->s_sum[c] = 1;
        if (all || filled == QLatin1String("avg")) s->s_avg[c] = 1;
        if (all || filled == QLatin1String("wavg")) s->s_wavg[c] = 1;
        if (all || filled == QLatin1String("valueSummary")) s->s_valueSummary[c] = histogram(QStringLiteral("1:1"));
        if (all || filled == QLatin1String("min")) s->s_min[c] = 1;
        if (all || filled == QLatin1String("max")) s->s_max[c] = 1;
        if (all || filled == QLatin1String("cph")) s->s_cph[c] = 1;
        if (all || filled == QLatin1String("sph")) s->s_sph[c] = 1;
        if (all || filled == QLatin1String("firstTime")) s->s_firstTime[c] = 1;
        if (all || filled == QLatin1String("lastTime")) s->s_lastTime[c] = 1;
        QCOMPARE(f.day->hasData(c, SummaryType(kind)), expected);
    }

    void holdsFigure_data()
    {
        QTest::addColumn<bool>("summaryOnly");
        QTest::addColumn<QString>("held");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("expected");
        // The session holds figures of the channel asked about (Pressure, or Obstructive for counts)
        // as held says: "samples", "max" alone, "other channel" (EPAP samples only), "machine
        // records it" (no events this night, other nights have some), or "nothing".
        const int wavg = int(SummaryType::WeightedAverage);
        const int count = int(SummaryType::Count);
        QTest::newRow("recorded samples") << false << "samples" << wavg << true;
        QTest::newRow("recorded, another device's channel") << false << "other channel" << wavg << false;
        QTest::newRow("recorded, none of a recorded event") << false << "machine records it" << count << true;
        QTest::newRow("recorded, an event never recorded") << false << "nothing" << count << false;
        QTest::newRow("summary, reported maximum") << true << "max" << int(SummaryType::Maximum) << true;
        QTest::newRow("summary, average not reported") << true << "max" << wavg << false;
        QTest::newRow("summary, no rank without samples") << true << "samples" << int(SummaryType::Percentile) << false;
        QTest::newRow("summary, count not reported") << true << "machine records it" << count << false;
    }

    void holdsFigure()
    {
        QFETCH(bool, summaryOnly);
        QFETCH(QString, held);
        QFETCH(int, kind);
        QFETCH(bool, expected);
        DayFixture f;
        const ChannelID c = SummaryType(kind) == SummaryType::Count ? ch::Obstructive : ch::Pressure;
        Session *s = f.addHours(f.cpap, 22, 23);
        s->setSummaryOnly(summaryOnly);
        if (held == QLatin1String("samples")) {
            s->s_valueSummary[c] = histogram(QStringLiteral("80:10"));
            s->s_min[c] = 8;
            s->s_wavg[c] = 8;
        } else if (held == QLatin1String("max")) {
            s->s_max[c] = 12;
        } else if (held == QLatin1String("other channel")) {
            s->s_valueSummary[ch::EPAP] = histogram(QStringLiteral("60:10"));
            s->s_wavg[ch::EPAP] = 6;
        } else if (held == QLatin1String("machine records it")) {
            Session other(f.cpap, 77);
            other.s_count[c] = 2;
            f.cpap->registerChannelsWithData(&other);
        }
        QCOMPARE(f.day->holdsFigure(c, SummaryType(kind)), expected);
        // A disabled session holds nothing for the day.
        s->s_enabled = false;
        QVERIFY(!f.day->holdsFigure(c, SummaryType(kind)));
    }

    void hasDataIgnoresJournalSessions()
    {
        DayFixture f;
        f.addHours(f.journal, 22, 23)->s_count[ch::Pressure] = 1;
        QVERIFY(!f.day->hasData(ch::Pressure, SummaryType::Count));
        QVERIFY(f.day->channelHasData(ch::Pressure));
    }

    void channelPresence()
    {
        DayFixture f;
        Session *withEvents = f.addHours(f.cpap, 22, 23);
        withEvents->AddEventList(ch::Obstructive, EventListType::Event);
        f.addHours(f.cpap, 23, 24)->s_valueSummary[ch::Pressure] = histogram(QStringLiteral("1:1"));
        Session *off = f.addHours(f.cpap, 1, 2);
        off->s_enabled = false;
        off->AddEventList(ch::Hypopnea, EventListType::Event);

        QVERIFY(f.day->channelHasData(ch::Obstructive));
        QVERIFY(f.day->channelExists(ch::Obstructive));
        QVERIFY(f.day->channelHasData(ch::Pressure));
        QVERIFY(!f.day->channelExists(ch::Pressure));
        QVERIFY(!f.day->channelHasData(ch::Hypopnea));
        QVERIFY(!f.day->channelExists(ch::Hypopnea));
    }

    void rangeFigures_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<float>("p");
        QTest::addColumn<float>("wavg");
        QTest::addColumn<float>("percentile");
        // Events at 0, 10, 20 and 30 s with values 1 to 4; each value weighs the time since the one before.
        QTest::newRow("whole list, median") << 0.0 << 30.0 << 0.5F << 3.0F << 3.0F;
        QTest::newRow("whole list, interpolated") << 0.0 << 30.0 << 0.6F << 3.0F << 3.4F;
        QTest::newRow("whole list, p 1") << 0.0 << 30.0 << 1.0F << 3.0F << 4.0F;
        QTest::newRow("cut at both ends") << 5.0 << 25.0 << 0.5F << 3.0F << 3.0F;
        QTest::newRow("tail only") << 15.0 << 30.0 << 0.0F << float((3 * 5 + 4 * 10) / 15.0) << 3.0F;
        QTest::newRow("before the list") << -60.0 << -30.0 << 0.5F << 0.0F << 0.0F;
    }

    void rangeFigures()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(float, p);
        QFETCH(float, wavg);
        DayFixture f;
        const qint64 t0 = DayFixture::at(22);
        Session *s = f.add(f.cpap, t0, t0 + 60000);
        EventList *el = s->AddEventList(ch::Pressure, EventListType::Event);
        for (int i = 0; i < 4; ++i)
            el->AddEvent(t0 + i * 10000, qint16(i + 1));
        const qint64 start = t0 + qint64(from * 1000);
        const qint64 end = t0 + qint64(to * 1000);

        QVERIFY(qAbs(f.day->rangeWavg(ch::Pressure, start, end) - wavg) < 1e-5F);
        QTEST(f.day->rangePercentile(ch::Pressure, start, end, p), "percentile");
    }
};

QUILM_TEST_GUILESS_MAIN(TestDayAggregates)
#include "tst_dayAggregates.moc"
