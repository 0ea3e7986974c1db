#include "DormLib/common/displayStrings.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/logCapture.h"
#include "support/sessionData.h"
#include "support/testMain.h"

#include <QtTest>

#include <memory>

namespace {

// Channels used as plain data channels below; none is treated specially.
constexpr ChannelID kPressure = 0x110C;
constexpr ChannelID kTidalVolume = 0x1103;
constexpr ChannelID kObstructive = 0x1002;
constexpr ChannelID kLeak = 0x1108;
constexpr ChannelID kFlowRate = 0x1100;
constexpr ChannelID kPressureMin = 0x1020; // a setting channel
constexpr ChannelID kUnregistered = 0x7777;

} // namespace

class TestSessionStatistics : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Machine> m_machine;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<Profile> m_profile;

    Session &session() { return *m_session; }
    // A session of two hours without slices.
    void newSession()
    {
        m_session = std::make_unique<Session>(m_machine.get(), 1);
        m_session->s_first = T0;
        m_session->s_last = T0 + 2 * kHour;
    }
    void openProfile()
    {
        m_profile = std::make_unique<Profile>(QStringLiteral("stats"));
        p_profile = m_profile.get();
    }

private slots:
    void initTestCase()
    {
        initializeStrings();
        schema::init();
    }

    void init()
    {
        m_machine = std::make_unique<Machine>(nullptr, 7);
        m_machine->m_info.type = MT_CPAP;
        newSession();
    }

    void cleanup()
    {
        m_session.reset();
        m_machine.reset();
        p_profile = nullptr;
        m_profile.reset();
    }

    void histograms_data()
    {
        QTest::addColumn<bool>("waveform");
        QTest::addColumn<QList<TimedValue>>("events");
        QTest::addColumn<QVector<qint16>>("samples");
        QTest::addColumn<ValueHistogram>("values");
        QTest::addColumn<TimeHistogram>("times");

        QTest::newRow("one event") << false << QList<TimedValue>{{T0, 7}} << QVector<qint16>()
                                   << ValueHistogram{{7, 1}} << TimeHistogram{{7, 1}};
        // The first value is not counted, each gap goes to the value before it, in whole seconds.
        QTest::newRow("gaps go to the earlier value")
            << false << QList<TimedValue>{{T0, 5}, {T0 + 1500, 6}, {T0 + 4000, 5}} << QVector<qint16>()
            << ValueHistogram{{6, 1}, {5, 1}} << TimeHistogram{{5, 1}, {6, 2}};
        // Waveform time is samples times the 40 ms interval.
        QTest::newRow("waveform") << true << QList<TimedValue>() << QVector<qint16>{3, 3, 4, 3}
                                  << ValueHistogram{{3, 3}, {4, 1}} << TimeHistogram{{3, 120}, {4, 40}};
    }

    void histograms()
    {
        QFETCH(bool, waveform);
        QFETCH(QList<TimedValue>, events);
        QFETCH(QVector<qint16>, samples);
        if (waveform)
            addWaveform(session(), kPressure, T0, samples, 40.0F);
        else
            addEvents(session(), kPressure, events);

        session().buildValueSummary(kPressure);

        QTEST(session().s_valueSummary.value(kPressure), "values");
        QTEST(session().s_timeSummary.value(kPressure), "times");
    }

    // Ten hours of one steady value at 1 Hz passes the 32,767 a 16-bit count holds.
    void longSteadyRecordingCountsWithoutWrap()
    {
        constexpr int n = 10 * 3600;
        addSteadyWaveform(session(), kPressure, T0, n, 5, 1000.0F);
        QList<TimedValue> events;
        for (int i = 0; i <= n; ++i)
            events.append({T0 + i * kSecond, 9});
        addEvents(session(), kTidalVolume, events);

        session().buildValueSummary(kPressure);
        session().buildValueSummary(kTidalVolume);

        QCOMPARE(session().s_valueSummary.value(kPressure), (ValueHistogram{{5, quint32(n)}}));
        QCOMPARE(session().s_timeSummary.value(kPressure), (TimeHistogram{{5, quint32(n) * 1000}}));
        QCOMPARE(session().s_valueSummary.value(kTidalVolume), (ValueHistogram{{9, quint32(n)}}));
        QCOMPARE(session().s_timeSummary.value(kTidalVolume), (TimeHistogram{{9, quint32(n)}}));
        QCOMPARE(session().count(kPressure), float(n));
        QCOMPARE(session().percentile(kPressure, 0.5F), 5.0F);
        QCOMPARE(session().wavg(kTidalVolume), 9.0F);
    }

    // A list whose count runs ahead of its arrays (a damaged stored list) is read as far as its data goes.
    void damagedListIsReadAsFarAsItsData()
    {
        EventList *list = addEvents(session(), kPressure, {{T0, 4}, {T0 + 2 * kSecond, 6}});
        list->setCount(1000);

        QCOMPARE(session().sum(kPressure), 10.0);
        QCOMPARE(session().avg(kPressure), 5.0F);
        session().buildValueSummary(kPressure);
        QCOMPARE(session().s_valueSummary.value(kPressure), (ValueHistogram{{6, 1}}));
        QCOMPARE(session().s_timeSummary.value(kPressure), (TimeHistogram{{4, 2}}));
        QCOMPARE(session().rangeSum(kPressure, T0, T0 + kHour), 10.0);
        QCOMPARE(session().valueAt(kPressure, T0 + kSecond, true), 4.0F);
    }

    void channelWithOnlyEmptyLists()
    {
        session().AddEventList(kPressure, EventListType::Event);
        LogCapture log;

        QCOMPARE(session().count(kPressure), 0.0F);
        QVERIFY(!session().s_count.contains(kPressure));
        QCOMPARE(session().Min(kPressure), 0.0F);
        QCOMPARE(session().Max(kPressure), 0.0F);
        QVERIFY(session().s_min.contains(kPressure));
        QVERIFY(session().s_max.contains(kPressure));
        QCOMPARE(session().percentile(kPressure, 0.5F), 0.0F);
        QVERIFY(!session().s_valueSummary.contains(kPressure));
        QCOMPARE(session().wavg(kPressure), 0.0F);
        QVERIFY(!session().s_wavg.contains(kPressure));
        QVERIFY(log.problems().isEmpty());
    }

    void unregisteredChannelWithoutValues()
    {
        session().AddEventList(kUnregistered, EventListType::Event);
        {
            LogCapture log;
            session().buildValueSummary(kUnregistered);
            QCOMPARE(log.texts(QtDebugMsg), QStringList{"No valuesummary for channel (hex) 7777"});
        }
        LogCapture log;
        session().buildValueSummary(0x1234);
        QCOMPARE(log.texts(QtDebugMsg), QStringList{"No events for channel (hex) 1234"});
    }

    void percentile_data()
    {
        QTest::addColumn<TimeHistogram>("times");
        QTest::addColumn<float>("gain");
        QTest::addColumn<float>("p");
        QTest::addColumn<float>("expected");

        const TimeHistogram two{{10, 2}, {20, 2}};
        // p falls on the boundary of the first bucket: halfway between the buckets' midpoints.
        QTest::newRow("boundary interpolates") << two << 0.1F << 0.5F << 1.5F;
        QTest::newRow("inside the first bucket") << two << 0.1F << 0.25F << 1.0F;
        QTest::newRow("inside the last bucket") << two << 0.1F << 0.75F << 2.0F;
        QTest::newRow("p = 1 gives the largest") << two << 0.1F << 1.0F << 2.0F;
        QTest::newRow("p = 0 gives the smallest") << two << 0.1F << 0.0F << 1.0F;
        // Weighted by time, not by how many samples: 20 held for 100 s beats 10 held for 1 s.
        QTest::newRow("time-weighted") << TimeHistogram{{10, 1}, {20, 100}} << 1.0F << 0.5F << 20.0F;
        // A negative gain reverses the order of the raw values.
        QTest::newRow("sorted by value, not raw value") << TimeHistogram{{-5, 3}, {4, 1}} << -2.0F << 0.2F << -8.0F;
    }

    void percentile()
    {
        QFETCH(TimeHistogram, times);
        QFETCH(float, gain);
        QFETCH(float, p);
        QFETCH(float, expected);
        // As loaded from the database: histograms without event lists.
        session().s_valueSummary[kPressure] = times;
        session().s_timeSummary[kPressure] = times;
        session().s_gain[kPressure] = gain;

        QCOMPARE(session().percentile(kPressure, p), expected);
    }

    void percentileRefusals()
    {
        session().s_valueSummary[kPressure] = {{10, 2}};
        session().s_timeSummary[kPressure] = {{10, 2}};
        {
            LogCapture log;
            QCOMPARE(session().percentile(kPressure, 1.01F), 0.0F);
            QCOMPARE(log.texts(QtWarningMsg), QStringList{"Session::percentile() called with > 1.0"});
        }
        session().s_valueSummary[kTidalVolume] = {{10, 2}};
        {
            LogCapture log;
            QCOMPARE(session().percentile(kTidalVolume, 0.5F), 0.0F);
            QCOMPARE(log.texts(QtWarningMsg), QStringList{"Session::percentile() - no time summary for channel 1103"});
        }
        // Values that took no time at all.
        session().s_valueSummary[kLeak] = {{10, 2}};
        session().s_timeSummary[kLeak] = {{10, 0}};
        QCOMPARE(session().percentile(kLeak, 0.5F), 0.0F);
    }

    void percentileSet()
    {
        TimeHistogram times;
        for (qint16 v = 1; v <= 100; ++v)
            times[v] = 1;
        session().s_valueSummary[kPressure] = times;
        session().s_timeSummary[kPressure] = times;

        const PercentileSet set = session().percentileSet(kPressure);
        QVERIFY(set.valid);
        QCOMPARE(set.median, 50.5F);
        QCOMPARE(set.p90, 90.5F);
        QCOMPARE(set.p95, 95.5F);
        QCOMPARE(set.p995, 100.0F);
        QCOMPARE(set.median, session().percentile(kPressure, 0.5F));

        LogCapture log;
        const PercentileSet none = session().percentileSet(kTidalVolume);
        QVERIFY(!none.valid);
        QCOMPARE(none.median + none.p90 + none.p95 + none.p995, 0.0F);
        QVERIFY(log.problems().isEmpty());
    }

    void countsSumsAndAverages()
    {
        // 1.0 for a minute, 2.0 for two minutes, then 3.0.
        addEvents(session(), kPressure, {{T0, 2}, {T0 + kMinute, 4}, {T0 + 3 * kMinute, 6}}, 0.5F);

        QCOMPARE(session().count(kPressure), 3.0F);
        QCOMPARE(session().sum(kPressure), 6.0);
        QCOMPARE(session().avg(kPressure), 2.0F);
        QCOMPARE(session().wavg(kPressure), float((1.0 * 60 + 2.0 * 120) / 180));
        QCOMPARE(session().Min(kPressure), 1.0F);
        QCOMPARE(session().Max(kPressure), 3.0F);
        QCOMPARE(session().physMin(kPressure), 1.0F);
        QCOMPARE(session().physMax(kPressure), 4.0F);

        // Cached figures stay as they were computed.
        session().s_eventlist[kPressure].first()->AddEvent(T0 + 4 * kMinute, 90);
        QCOMPARE(session().count(kPressure), 3.0F);
        QCOMPARE(session().Max(kPressure), 3.0F);
        QCOMPARE(session().avg(kPressure), 2.0F);
    }

    void extremesSkipListsWithoutRange()
    {
        EventList *negative = session().AddEventList(kPressure, EventListType::Event, 1.0F, 0.0F, -3.0F, 0.0F);
        negative->AddEvent(T0, -3);
        addEvents(session(), kPressure, {{T0 + kMinute, 0}}); // tracked range 0..0
        addEvents(session(), kPressure, {{T0 + 2 * kMinute, 2}, {T0 + 3 * kMinute, 5}});
        addEvents(session(), kTidalVolume, {{T0, 0}, {T0 + kMinute, 0}});

        QCOMPARE(session().Min(kPressure), -3.0F);
        QCOMPARE(session().Max(kPressure), 5.0F);
        QCOMPARE(session().Min(kTidalVolume), 0.0F);
        QCOMPARE(session().Max(kTidalVolume), 0.0F);
    }

    void physicalRange_data()
    {
        QTest::addColumn<float>("min");
        QTest::addColumn<float>("max");
        QTest::addColumn<float>("physMin");
        QTest::addColumn<float>("physMax");

        QTest::newRow("whole max") << -0.5F << 10.0F << -1.0F << 11.0F;
        QTest::newRow("max just above") << 0.2F << 10.2F << 0.0F << 11.0F;
        QTest::newRow("max past the half") << 1.0F << 10.6F << 1.0F << 12.0F;
    }

    void physicalRange()
    {
        QFETCH(float, min);
        QFETCH(float, max);
        // A fixed range, as devices declare it.
        EventList *list = session().AddEventList(kPressure, EventListType::Event, 1.0F, 0.0F, min, max);
        list->AddEvent(T0, 1);

        QTEST(session().physMin(kPressure), "physMin");
        QTEST(session().physMax(kPressure), "physMax");
    }

    void perHourAndShareOfTime_data()
    {
        QTest::addColumn<QList<SessionSlice>>("slices");
        QTest::addColumn<float>("cph");
        QTest::addColumn<float>("sph");

        QTest::newRow("no slices: first to last, two hours") << QList<SessionSlice>() << 2.0F << 5.0F;
        QTest::newRow("one hour mask on, one off")
            << QList<SessionSlice>{{T0, T0 + kHour, 2}, {T0 + kHour, T0 + 2 * kHour, 3}} << 4.0F << 10.0F;
        QTest::newRow("no mask-on slice") << QList<SessionSlice>{{T0, T0 + 2 * kHour, 3}} << 0.0F << 0.0F;
    }

    void perHourAndShareOfTime()
    {
        QFETCH(QList<SessionSlice>, slices);
        session().s_slices = slices;
        // Four events of 90 s each: 6 minutes in events.
        addEvents(session(), kObstructive,
                  {{T0 + 10 * kMinute, 90}, {T0 + 20 * kMinute, 90}, {T0 + 30 * kMinute, 90}, {T0 + 40 * kMinute, 90}});

        QTEST(session().cph(kObstructive), "cph");
        QTEST(session().sph(kObstructive), "sph");
    }

    void compositeCountsSumTheirMembers()
    {
        const QList<ChannelID> members{0x1001, 0x1010, 0x1002, 0x1003, 0x1011, 0x1012, 0x1004};
        for (int i = 0; i < members.size(); ++i)
            session().setCount(members[i], float(i + 1));

        QCOMPARE(session().count(0xFFFF), 28.0F);
        QCOMPARE(session().count(0xFFFD), 1.0F + 6.0F); // ClearAirway, CentralHypopnea
        QCOMPARE(session().count(0xFFFE), 28.0F - 7.0F);
        QVERIFY(!session().s_count.contains(0xFFFF));

        session().setCount(0x1002, 10.0F);
        QCOMPARE(session().count(0xFFFF), 35.0F);
    }

    void channelTimes()
    {
        addEvents(session(), kPressure, {{T0 + 5 * kSecond, 1}, {T0 + 9 * kSecond, 1}});
        addEvents(session(), kPressure, {{T0 + 2 * kSecond, 1}, {T0 + 4 * kSecond, 1}});

        QCOMPARE(session().channelFirst(kPressure), T0 + 2 * kSecond);
        QCOMPARE(session().channelLast(kPressure), T0 + 9 * kSecond);
        QCOMPARE(session().s_firstTime.value(kPressure), T0 + 2 * kSecond);

        QCOMPARE(session().channelFirst(kTidalVolume), 0);
        QCOMPARE(session().channelLast(kTidalVolume), 0);
        QVERIFY(!session().s_firstTime.contains(kTidalVolume));
        QVERIFY(!session().s_lastTime.contains(kTidalVolume));
    }

    void timeAboveThresholdFromHistogram()
    {
        // 30 s at 10 and 90 s at 30 over a channel running two hours.
        session().s_timeSummary[kLeak] = {{10, 30}, {30, 90}};
        session().s_gain[kLeak] = 1.0F;
        session().s_firstTime[kLeak] = T0;
        session().s_lastTime[kLeak] = T0 + 2 * kHour;

        QCOMPARE(session().timeAboveThreshold(kLeak, 20.0F), 90.0F);

        // The same threshold answers from the cache; another one computes again.
        session().s_timeSummary[kLeak] = {{10, 60}, {30, 60}};
        QCOMPARE(session().timeAboveThreshold(kLeak, 20.0F), 90.0F);
        QCOMPARE(session().timeAboveThreshold(kLeak, 25.0F), 60.0F);
        QCOMPARE(session().s_upperThreshold.value(kLeak), 25.0F);
        QCOMPARE(session().s_timeAboveThreshold.value(kLeak), 60.0F);
    }

    void timeBeyondThresholdFromEvents_data()
    {
        QTest::addColumn<bool>("above");
        QTest::addColumn<float>("minutes");

        // Above 20: 60 s to 360 s, running on into the second list, then 400 s to the last value at 460 s.
        QTest::newRow("above") << true << 6.0F;
        // At or below 20: 0 to 60 s and 360 s to 400 s.
        QTest::newRow("below") << false << float(100.0 / 60.0);
    }

    void timeBeyondThresholdFromEvents()
    {
        QFETCH(bool, above);
        addEvents(session(), kLeak, {{T0, 10}, {T0 + 60 * kSecond, 30}, {T0 + 120 * kSecond, 30}});
        addEvents(session(), kLeak,
                  {{T0 + 300 * kSecond, 30}, {T0 + 360 * kSecond, 10}, {T0 + 400 * kSecond, 30}, {T0 + 460 * kSecond, 30}});

        const float minutes =
            above ? session().timeAboveThreshold(kLeak, 20.0F) : session().timeBelowThreshold(kLeak, 20.0F);

        QTEST(minutes, "minutes");
        QCOMPARE(session().eventlist().value(kLeak).size(), 2);
    }

    void valueAt_data()
    {
        QTest::addColumn<bool>("waveform");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<bool>("square");
        QTest::addColumn<float>("expected");

        // Waveform 10, 20, 40 at one sample a second from T0.
        QTest::newRow("between samples") << true << T0 + 500 << false << 15.0F;
        QTest::newRow("on a sample") << true << T0 + kSecond << false << 20.0F;
        QTest::newRow("after the last sample") << true << T0 + 2500 << false << 40.0F;
        QTest::newRow("at the list's end") << true << T0 + 3 * kSecond << false << 0.0F;
        QTest::newRow("before the list") << true << T0 - 1 << false << 0.0F;
        // Events 10, 20, 20, 40 ten seconds apart from T0.
        QTest::newRow("interpolated") << false << T0 + 5 * kSecond << false << 15.0F;
        QTest::newRow("held") << false << T0 + 5 * kSecond << true << 10.0F;
        QTest::newRow("equal neighbours") << false << T0 + 15 * kSecond << false << 20.0F;
        QTest::newRow("rising, interpolated") << false << T0 + 25 * kSecond << false << 30.0F;
        QTest::newRow("rising, held") << false << T0 + 25 * kSecond << true << 20.0F;
    }

    void valueAt()
    {
        QFETCH(bool, waveform);
        QFETCH(qint64, at);
        QFETCH(bool, square);
        if (waveform)
            addWaveform(session(), kPressure, T0, {10, 20, 40}, 1000.0F);
        else
            addEvents(session(), kPressure, {{T0, 10}, {T0 + 10 * kSecond, 20}, {T0 + 20 * kSecond, 20}, {T0 + 30 * kSecond, 40}});

        QTEST(session().valueAt(kPressure, at, square), "expected");
    }

    void valueAtBeyondTheSamples()
    {
        m_machine->m_info.loadername = QStringLiteral("Tester");
        EventList *list = addWaveform(session(), kPressure, T0, {10, 20, 40}, 1000.0F);
        list->setLast(T0 + 5 * kSecond); // end and sample count disagree

        LogCapture log;
        QCOMPARE(session().valueAt(kPressure, T0 + 4 * kSecond), 0.0F);
        QCOMPARE(log.texts(QtWarningMsg),
                 QStringList{"Session 1 time bounds are broken.. There is a fault in the Tester loader"});
    }

    void rangeCountAndSum()
    {
        // Events: both ends of the range count.
        addEvents(session(), kPressure, {{T0, 1}, {T0 + 10 * kSecond, 2}, {T0 + 20 * kSecond, 3}, {T0 + 30 * kSecond, 4}},
                  0.5F);
        QCOMPARE(session().rangeCount(kPressure, T0 + 10 * kSecond, T0 + 20 * kSecond), 2.0F);
        QCOMPARE(session().rangeSum(kPressure, T0 + 10 * kSecond, T0 + 20 * kSecond), 2.5);

        // Waveforms: samples 1..10 at 1 s from T0, and 1..10 at 0.5 s from T0 + 20 s.
        const QVector<qint16> ramp{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        addWaveform(session(), kTidalVolume, T0, ramp, 1000.0F);
        addWaveform(session(), kTidalVolume, T0 + 20 * kSecond, ramp, 500.0F);
        const qint64 start = T0 + 3500;
        const qint64 end = T0 + 22 * kSecond;
        // 6.5 s of the first list, 2 s of the second.
        QCOMPARE(session().rangeCount(kTidalVolume, start, end), 6.0F + 4.0F);
        // First list from sample 3 (value 4) to its end; second from its start to 22 s (values 1..5).
        QCOMPARE(session().rangeSum(kTidalVolume, start, end), 49.0 + 15.0);
    }

    void rangeCountOfComposite()
    {
        addEvents(session(), 0x1002, {{T0, 1}, {T0 + kMinute, 1}});
        addEvents(session(), 0x1001, {{T0 + 30 * kSecond, 1}, {T0 + 5 * kMinute, 1}});
        QCOMPARE(session().rangeCount(0xFFFF, T0, T0 + kMinute), 3.0F);
        QCOMPARE(session().rangeCount(0xFFFD, T0, T0 + kMinute), 1.0F);
    }

    void countInsideSpans()
    {
        constexpr ChannelID span = 0x1158;
        // 30 s ending at 100 s, and 10.7 s (read as 10) ending at 500 s.
        addEvents(session(), span, {{T0 + 100 * kSecond, 300}, {T0 + 500 * kSecond, 107}}, 0.1F);
        addEvents(session(), kObstructive,
                  {{T0 + 70 * kSecond, 1}, {T0 + 100 * kSecond, 1}, {T0 + 101 * kSecond, 1}, {T0 + 489 * kSecond, 1},
                   {T0 + 495 * kSecond, 1}});

        QCOMPARE(session().countInsideSpans(span, kObstructive), 3.0F);
        QCOMPARE(session().countInsideSpans(span, kTidalVolume), 0.0F);
        QCOMPARE(session().countInsideSpans(kTidalVolume, kObstructive), 0.0F);
    }

    void channelExists_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("clinicalMode");
        QTest::addColumn<bool>("eventsLoaded");
        QTest::addColumn<bool>("hasList");
        QTest::addColumn<float>("count");
        QTest::addColumn<bool>("exists");

        QTest::newRow("disabled") << false << false << true << true << 3.0F << false;
        QTest::newRow("disabled, clinical mode") << false << true << false << false << 3.0F << true;
        QTest::newRow("loaded with list") << true << false << true << true << 0.0F << true;
        QTest::newRow("loaded without list") << true << false << true << false << 3.0F << false;
        QTest::newRow("not loaded, stored count") << true << false << false << false << 3.0F << true;
        QTest::newRow("not loaded, count 0") << true << false << false << false << 0.0F << false;
    }

    void channelExists()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, clinicalMode);
        QFETCH(bool, eventsLoaded);
        QFETCH(bool, hasList);
        QFETCH(float, count);
        openProfile();
        p_profile->cpap->setClinicalMode(clinicalMode);
        session().s_enabled = enabled;
        if (hasList)
            addEvents(session(), kObstructive, {{T0, 1}});
        session().s_eventsLoaded = eventsLoaded;
        session().s_count[kObstructive] = count;

        QTEST(session().channelExists(kObstructive), "exists");
    }

    void channelDataExistsNeedsEvents()
    {
        addEvents(session(), kObstructive, {{T0, 1}});
        LogCapture log;
        QVERIFY(!session().channelDataExists(kObstructive));
        QCOMPARE(log.texts(QtDebugMsg), QStringList{"Calling channelDataExists without open eventdata! id= 4098"});
        session().s_eventsLoaded = true;
        QVERIFY(session().channelDataExists(kObstructive));
    }

    void middleAndMaxFollowTheProfile_data()
    {
        QTest::addColumn<int>("middleChoice");
        QTest::addColumn<int>("maxChoice");
        QTest::addColumn<float>("middle");
        QTest::addColumn<float>("max");

        // Values 1.0 for 1 min, 2.0 for 2 min, then 3.0 (which takes no time).
        QTest::newRow("median, max") << 0 << 0 << 2.0F << 3.0F;
        QTest::newRow("weighted average, 99.5%") << 1 << 1 << float(5.0 / 3.0) << 2.0F;
        QTest::newRow("average") << 2 << 0 << 2.0F << 3.0F;
    }

    void middleAndMaxFollowTheProfile()
    {
        QFETCH(int, middleChoice);
        QFETCH(int, maxChoice);
        openProfile();
        p_profile->general->setPrefCalcMiddle(middleChoice);
        p_profile->general->setPrefCalcMax(maxChoice);
        addEvents(session(), kPressure, {{T0, 2}, {T0 + kMinute, 4}, {T0 + 3 * kMinute, 6}}, 0.5F);

        QTEST(session().calcMiddle(kPressure), "middle");
        QTEST(session().calcMax(kPressure), "max");
    }

    void updateSummariesFillsEveryChannel()
    {
        addWaveform(session(), kFlowRate, T0, {-5, 0, 7, 3}, 40.0F);
        // Leak 10 for a minute, 30 for two minutes, then 10: two of three minutes above the 24 default.
        addEvents(session(), kLeak, {{T0, 10}, {T0 + kMinute, 30}, {T0 + 2 * kMinute, 30}, {T0 + 3 * kMinute, 10}});
        addEvents(session(), kPressureMin, {{T0, 40}});

        session().UpdateSummaries();

        // Listed from the event map, derived channels included.
        const QList<ChannelID> mapped = session().eventlist().keys();
        QCOMPARE(QSet<ChannelID>(session().channelList().cbegin(), session().channelList().cend()),
                 QSet<ChannelID>(mapped.cbegin(), mapped.cend()));
        QCOMPARE(session().channelList().size(), mapped.size());
        for (ChannelID code : {kFlowRate, kLeak, kPressureMin})
            QVERIFY(session().channelList().contains(code));
        QVERIFY(m_machine->m_availableChannels.value(kLeak));
        // The flow waveform gets extremes, count and times, but no histogram or averages.
        QCOMPARE(session().s_min.value(kFlowRate), -5.0F);
        QCOMPARE(session().s_max.value(kFlowRate), 7.0F);
        QCOMPARE(session().s_count.value(kFlowRate), 4.0F);
        QCOMPARE(session().s_firstTime.value(kFlowRate), T0);
        QVERIFY(!session().s_valueSummary.contains(kFlowRate));
        QVERIFY(!session().s_avg.contains(kFlowRate));
        QVERIFY(!session().s_cph.contains(kFlowRate));
        // A setting channel is listed and nothing more.
        QVERIFY(!session().s_count.contains(kPressureMin));
        QVERIFY(!session().s_gain.contains(kPressureMin));
        // Everything for a plain channel, and its time above the leak redline.
        QCOMPARE(session().s_count.value(kLeak), 4.0F);
        QCOMPARE(session().s_cph.value(kLeak), 2.0F);
        QCOMPARE(session().s_avg.value(kLeak), 20.0F);
        QCOMPARE(session().s_wavg.value(kLeak), float((10.0 * 60 + 30.0 * 120) / 180));
        QCOMPARE(session().s_timeSummary.value(kLeak), (TimeHistogram{{10, 60}, {30, 120}}));
        QCOMPARE(session().s_upperThreshold.value(kLeak), 24.0F);
        QCOMPARE(session().s_timeAboveThreshold.value(kLeak), 2.0F);
    }

    // An importer may summarise before it marks the session changed; the lists it built are not
    // stored yet and must survive the leak pass even when the session has no leak channel.
    void updateSummariesKeepsUnstoredLists()
    {
        addEvents(session(), kPressure, {{T0, 10}, {T0 + kMinute, 20}});
        QVERIFY(!session().eventsLoaded());

        session().UpdateSummaries();

        QCOMPARE(session().eventlist().value(kPressure).size(), 1);
        QCOMPARE(session().s_count.value(kPressure), 2.0F);
    }
};

QUILM_TEST_GUILESS_MAIN(TestSessionStatistics)
#include "tst_sessionStatistics.moc"
