#include "DormLib/common/constants.h"
#include "DormLib/model/ahiLeakCalcs.h"
#include "DormLib/model/leakCalculator.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"
#include "support/calcFixture.h"
#include "support/logCapture.h"
#include "support/sessionData.h"
#include "support/testMain.h"

#include <QtTest>

#include <memory>

namespace {

qint64 start()
{
    return DayFixture::at(1.0);
}

QList<qint64> timesOf(const EventList *list)
{
    return ::timesOf(list, start());
}

// Events one second apart from start, raw values as given.
QList<TimedValue> secondly(const QList<qint16> &values)
{
    QList<TimedValue> events;
    for (int i = 0; i < values.size(); ++i)
        events.append({start() + qint64(i) * 1000, values[i]});
    return events;
}

} // namespace

class AhiLeakCalcsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<CalcFixture> m_fixture;

    // A freshly imported session: its event lists are in memory.
    std::unique_ptr<Session> cpapSession(qint64 length)
    {
        std::unique_ptr<Session> session(m_fixture->make(m_fixture->cpap, start(), start() + length));
        session->setChanged(true);
        return session;
    }

    // Two hours with obstructive apneas at 10, 20 and 30 minutes.
    std::unique_ptr<Session> nightWithApneas()
    {
        auto session = cpapSession(120 * kMinute);
        addEvents(*session, ch::Obstructive,
                  {{start() + 10 * kMinute, 10}, {start() + 20 * kMinute, 10}, {start() + 30 * kMinute, 10}});
        return session;
    }

    void set(const QString &key, const QVariant &value) { m_fixture->set(key, value); }

private slots:
    void init() { m_fixture = std::make_unique<CalcFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void ahiGraphWindow_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<int>("points");
        QTest::addColumn<QList<int>>("probes"); // point indexes
        QTest::addColumn<QList<float>>("values");
        QTest::addColumn<float>("average");

        // A point a minute over the hour before it, always divided by one hour: three events
        // count from 30 to 70 minutes; the point at the start sees none yet.
        QTest::newRow("rolling") << false << 121 << QList<int>{0, 10, 30, 70, 71, 91, 120}
                                 << QList<float>{0, 1, 3, 3, 2, 0, 0} << 183.0F / 120.0F;
        // A point every 30 s counting from the start of its hour: climbs, then falls back.
        QTest::newRow("reset each window") << true << 241 << QList<int>{0, 20, 60, 119, 120, 240}
                                           << QList<float>{0, 1, 3, 3, 0, 0} << 1.0F;
    }

    void ahiGraphWindow()
    {
        QFETCH(bool, reset);
        QFETCH(int, points);
        QFETCH(QList<int>, probes);
        QFETCH(QList<float>, values);
        QFETCH(float, average);
        set(kKeyAHIWindow, 60.0);
        set(kKeyAHIReset, reset);

        auto session = nightWithApneas();
        QCOMPARE(calcAHIGraph(session.get()), points);

        const EventList *ahi = firstList(*session, ch::AHI);
        QVERIFY(ahi);
        QCOMPARE(ahi->count(), quint32(points));
        QCOMPARE(ahi->gain(), 0.02F);
        for (int i = 0; i < probes.size(); ++i)
            QCOMPARE(ahi->data(quint32(probes[i])), values[i]);
        // The closing zero lies at the session's end.
        QCOMPARE(ahi->time(quint32(points - 1)), session->realLast());
        QCOMPARE(session->s_avg.value(ch::AHI), average);
        QVERIFY(!session->eventlist().contains(ch::RDI));
    }

    void ahiGraphStaysOnTheRawClock()
    {
        // The device clock ran an hour slow on this date.
        TimeCorrectionSpan span;
        span.type = QStringLiteral("offset");
        span.offsetMs = 60 * kMinute;
        m_fixture->cpap->setClockCorrections({span});
        auto session = nightWithApneas();
        session->setDate(QDate(2024, 3, 10));
        QCOMPARE(session->first(), session->realFirst() + 60 * kMinute);

        // Beside the raw apnea times, like every list; readers add the correction to both.
        QCOMPARE(calcAHIGraph(session.get()), 121);
        const EventList *ahi = firstList(*session, ch::AHI);
        QCOMPARE(ahi->first(), session->realFirst());
        QCOMPARE(ahi->data(30), 3.0F);
        QCOMPARE(ahi->time(120), session->realLast());
    }

    void rdiGraphOfPRS1Devices()
    {
        // The machine's registered loader says its device flags RDI events.
        auto *loader = new TestCPAPLoader(QStringLiteral("PRS1"));
        loader->rdi = true;
        registerLoader(loader);
        const auto unregister = qScopeGuard([] { deleteLoaders(); });
        m_fixture->cpap->m_info.loadername = QStringLiteral("PRS1");
        auto session = nightWithApneas();
        addEvents(*session, ch::RERA, {{start() + 40 * kMinute, 5}});

        QCOMPARE(calcAHIGraph(session.get()), 121);
        const EventList *ahi = firstList(*session, ch::AHI);
        const EventList *rdi = firstList(*session, ch::RDI);
        QVERIFY(rdi);
        QCOMPARE(ahi->data(40), 3.0F);
        QCOMPARE(rdi->data(40), 4.0F);
        QCOMPARE(rdi->data(120), 0.0F);
        QCOMPARE(session->s_avg.value(ch::RDI), (183.0F + 61.0F) / 120.0F);

        // Both present: nothing to do.
        QCOMPARE(calcAHIGraph(session.get()), 0);
        QCOMPARE(session->eventlist().value(ch::AHI).size(), 1);
    }

    void ahiWithoutRdiIsRebuilt()
    {
        auto session = nightWithApneas();
        addEvents(*session, ch::AHI, {{start(), 500}});
        QCOMPARE(calcAHIGraph(session.get()), 121);
        QCOMPARE(session->eventlist().value(ch::AHI).size(), 1);
        QCOMPARE(firstList(*session, ch::AHI)->data(30), 3.0F);
    }

    void ahiGraphNeedsACpapSessionWithEvents()
    {
        auto quiet = cpapSession(120 * kMinute);
        QCOMPARE(calcAHIGraph(quiet.get()), 0);
        QVERIFY(!quiet->eventlist().contains(ch::AHI));

        std::unique_ptr<Session> oximetry(m_fixture->make(m_fixture->oximeter, start(), start() + 120 * kMinute));
        addEvents(*oximetry, ch::Obstructive, {{start() + 10 * kMinute, 10}});
        QCOMPARE(calcAHIGraph(oximetry.get()), 0);
        QVERIFY(!oximetry->eventlist().contains(ch::AHI));
    }

    void implausibleSpans_data()
    {
        QTest::addColumn<qint64>("length");
        QTest::addColumn<bool>("graph");
        QTest::newRow("exactly seven days") << qint64(604800000) << true;
        QTest::newRow("one ms longer") << qint64(604800001) << false;
    }

    void implausibleSpans()
    {
        QFETCH(qint64, length);
        QFETCH(bool, graph);
        auto session = cpapSession(length);
        addEvents(*session, ch::Hypopnea, {{start() + 10 * kMinute, 10}});

        LogCapture log;
        QCOMPARE(calcAHIGraph(session.get()) > 0, graph);
        QCOMPARE(session->eventlist().contains(ch::AHI), graph);
        const QStringList warnings = log.texts(QtWarningMsg);
        if (graph) {
            QVERIFY(warnings.isEmpty());
        } else {
            QCOMPARE(warnings.size(), 1);
            QCOMPARE(warnings.first(), QStringLiteral("calcAHIGraph: skipping AHI graph for session %1 - implausible "
                                                      "span 604800001 ms")
                                           .arg(session->session()));
        }
    }

    void expectedVentLeak_data()
    {
        QTest::addColumn<QVariant>("leak4");
        QTest::addColumn<QVariant>("leak20");
        QTest::addColumn<float>("pressure");
        QTest::addColumn<float>("expected");

        // The profile's defaults: 20.167 L/min at 4 cmH2O, 48.333 at 20.
        QTest::newRow("4 cmH2O") << QVariant() << QVariant() << 4.0F << 20.167F;
        QTest::newRow("20 cmH2O") << QVariant() << QVariant() << 20.0F << 48.333F;
        QTest::newRow("between") << QVariant() << QVariant() << 12.0F << 34.25F;
        QTest::newRow("below, extrapolated") << QVariant() << QVariant() << 0.0F << 13.1255F;
        QTest::newRow("above, extrapolated") << QVariant() << QVariant() << 24.0F << 55.375F;
        QTest::newRow("the profile's own mask") << QVariant(10.0) << QVariant(26.0) << 8.0F << 14.0F;
    }

    void expectedVentLeak()
    {
        QFETCH(QVariant, leak4);
        QFETCH(QVariant, leak20);
        QFETCH(float, pressure);
        QFETCH(float, expected);
        if (leak4.isValid()) {
            set(kKeyCustom4cmH2OLeaks, leak4);
            set(kKeyCustom20cmH2OLeaks, leak20);
        }
        ProfileLeakCalculator calculator;
        QVERIFY(qAbs(calculator.expectedLeak(pressure) - expected) < 1e-3F);
    }

    void unintentionalLeak_data()
    {
        QTest::addColumn<bool>("ipapSet");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<QList<float>>("values");

        // Pressure 10 then 12 cmH2O (30.73 and 34.25 L/min expected): the first leak sample has no
        // pressure yet, the last none any more; 25 L/min is below the vent leak.
        QTest::newRow("pressure") << false << 3 << QList<qint64>{0, 30000, 60000} << QList<float>{9, 0, 15};
        // A set IPAP of 20 cmH2O (48.33 L/min) wins over the pressure.
        QTest::newRow("set IPAP first") << true << 3 << QList<qint64>{0, 30000, 60000} << QList<float>{0, 0, 1};
    }

    void unintentionalLeak()
    {
        QFETCH(bool, ipapSet);
        QFETCH(int, entries);
        QFETCH(QList<qint64>, times);
        QFETCH(QList<float>, values);

        auto session = cpapSession(10 * kMinute);
        addEvents(*session, ch::Pressure, {{start(), 10}, {start() + 60000, 12}, {start() + 120000, 12}});
        if (ipapSet)
            addEvents(*session, ch::IPAPSet, {{start(), 20}, {start() + 120000, 20}});
        addEvents(*session, ch::LeakTotal,
                  {{start() - 10000, 40}, {start(), 40}, {start() + 30000, 25}, {start() + 60000, 50},
                   {start() + 200000, 50}});

        QCOMPARE(calcUnintentionalLeak(session.get()), entries);
        const EventList *leak = firstList(*session, ch::Leak);
        QCOMPARE(timesOf(leak), times);
        QCOMPARE(valuesOf(leak), values);

        // Present now: not made again.
        QCOMPARE(calcUnintentionalLeak(session.get()), 0);
        QCOMPARE(session->eventlist().value(ch::Leak).size(), 1);
    }

    void leakTimeGoingBackRestartsThePressureLookup()
    {
        auto session = cpapSession(10 * kMinute);
        addEvents(*session, ch::Pressure, {{start(), 10}, {start() + 60000, 12}, {start() + 120000, 12}});
        addEvents(*session, ch::LeakTotal, {{start() + 90000, 50}});
        addEvents(*session, ch::LeakTotal, {{start() + 10000, 40}});

        QCOMPARE(calcUnintentionalLeak(session.get()), 2);
        const QList<EventList *> leaks = session->eventlist().value(ch::Leak);
        QCOMPARE(leaks.size(), 2);
        QCOMPARE(valuesOf(leaks[0]), QList<float>{15});
        // At 10 cmH2O again, not at the 12 the lookup had reached.
        QCOMPARE(valuesOf(leaks[1]), QList<float>{9});
    }

    void unintentionalLeakIsOptional()
    {
        set(kKeyCalculateUnintentionalLeaks, false);
        auto session = cpapSession(10 * kMinute);
        addEvents(*session, ch::Pressure, {{start(), 10}, {start() + 120000, 10}});
        addEvents(*session, ch::LeakTotal, {{start() + 1000, 40}});
        QCOMPARE(calcUnintentionalLeak(session.get()), 0);
        QVERIFY(!session->eventlist().contains(ch::Leak));
    }

    void leakSpans_data()
    {
        QTest::addColumn<QList<qint16>>("leak"); // L/min, one a second
        QTest::addColumn<QList<qint64>>("ends");
        QTest::addColumn<QList<float>>("lengths");

        // Redline 24 L/min.
        QTest::newRow("up and down") << QList<qint16>{10, 30, 30, 30, 10} << QList<qint64>{4000} << QList<float>{3};
        QTest::newRow("never comes down") << QList<qint16>{10, 30, 30} << QList<qint64>{2000} << QList<float>{1};
        QTest::newRow("starts above") << QList<qint16>{30, 30, 10} << QList<qint64>{2000} << QList<float>{2};
        QTest::newRow("two spans") << QList<qint16>{30, 10, 30, 30, 10} << QList<qint64>{1000, 4000}
                                   << QList<float>{1, 2};
        // A sample at the redline starts a span, but as the previous sample ends none.
        QTest::newRow("at the redline") << QList<qint16>{10, 24, 10} << QList<qint64>{} << QList<float>{};
        QTest::newRow("below throughout") << QList<qint16>{10, 20, 23} << QList<qint64>{} << QList<float>{};
    }

    void leakSpans()
    {
        QFETCH(QList<qint16>, leak);
        QFETCH(QList<qint64>, ends);
        QFETCH(QList<float>, lengths);

        auto session = cpapSession(10 * kMinute);
        addEvents(*session, ch::Leak, secondly(leak));
        calcLeakSpans(session.get());
        const EventList *spans = firstList(*session, ch::LeakSpan);
        QCOMPARE(timesOf(spans), ends);
        QCOMPARE(valuesOf(spans), lengths);
    }

    void noLeakSpansWithoutARedline()
    {
        set(kKeyLeakRedline, 0.0);
        auto session = cpapSession(10 * kMinute);
        addEvents(*session, ch::Leak, secondly({10, 30, 10}));
        calcLeakSpans(session.get());
        QVERIFY(!session->eventlist().contains(ch::LeakSpan));
    }

    void searchEvent_data()
    {
        QTest::addColumn<qint64>("flagEnd"); // ms after the apnea's end
        QTest::addColumn<int>("duration");
        QTest::addColumn<bool>("found");

        // The apnea lasts 10 s; both extents are widened by 10 s.
        QTest::newRow("flag ending 5 s after") << qint64(5000) << 10 << true;
        QTest::newRow("flag starting 11 s after") << qint64(21000) << 10 << false;
        QTest::newRow("flag ending 20 s before") << qint64(-20000) << 10 << true;
        QTest::newRow("flag ending just over 20 s before") << qint64(-20001) << 10 << false;
        QTest::newRow("long flag reaching back") << qint64(40000) << 35 << true;
    }

    void searchEvent()
    {
        QFETCH(qint64, flagEnd);
        QFETCH(int, duration);
        QFETCH(bool, found);

        auto session = cpapSession(60 * kMinute);
        const qint64 apneaEnd = start() + 10 * kMinute;
        addEvents(*session, ch::Obstructive, {{start(), 10}, {apneaEnd, 10}});
        QCOMPARE(SearchEvent(session.get(), ch::Obstructive, apneaEnd + flagEnd, duration, false), found);
        QVERIFY(!SearchEvent(session.get(), ch::Hypopnea, apneaEnd + flagEnd, duration, false));
    }

    void searchEventMovesTheMatchOnlyWhenResyncing_data()
    {
        QTest::addColumn<bool>("resync");
        QTest::addColumn<bool>("update");
        QTest::addColumn<bool>("moved");
        QTest::newRow("resync and update") << true << true << true;
        QTest::newRow("resync off") << false << true << false;
        QTest::newRow("update off") << true << false << false;
    }

    void searchEventMovesTheMatchOnlyWhenResyncing()
    {
        QFETCH(bool, resync);
        QFETCH(bool, update);
        QFETCH(bool, moved);
        set(kKeyResyncFromUserFlagging, resync);

        auto session = cpapSession(60 * kMinute);
        addEvents(*session, ch::Obstructive, {{start() + 10 * kMinute, 10}});
        QVERIFY(SearchEvent(session.get(), ch::Obstructive, start() + 10 * kMinute + 5000, 14, update));

        const EventList *apnea = firstList(*session, ch::Obstructive);
        QCOMPARE(timesOf(apnea), QList<qint64>{10 * kMinute + (moved ? 5000 : 0)});
        QCOMPARE(valuesOf(apnea), QList<float>{moved ? 14.0F : 10.0F});
    }

    void searchEventRefusesWaveforms()
    {
        auto session = cpapSession(60 * kMinute);
        addSteadyWaveform(*session, ch::Obstructive, start(), 100, 1, 1000.0F);
        LogCapture log;
        QVERIFY(!SearchEvent(session.get(), ch::Obstructive, start() + 5000, 10, false));
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Called SearchEvent on a waveform object!")), 1);
    }

    void sessionIndex_data()
    {
        QTest::addColumn<qint64>("from"); // ms after the start; negative: the whole session
        QTest::addColumn<qint64>("to");
        QTest::addColumn<QList<qint32>>("slices"); // status of each hour; empty: none
        QTest::addColumn<bool>("rdi");
        QTest::addColumn<float>("expected");

        // Two hours; four apneas, three of them in the first hour; one RERA.
        QTest::newRow("whole session") << qint64(-1) << qint64(0) << QList<qint32>{} << false << 2.0F;
        QTest::newRow("whole session with RERA") << qint64(-1) << qint64(0) << QList<qint32>{} << true << 2.5F;
        QTest::newRow("one hour of mask on") << qint64(-1) << qint64(0) << QList<qint32>{2, 3} << false << 4.0F;
        QTest::newRow("no mask-on time") << qint64(-1) << qint64(0) << QList<qint32>{3, 3} << false << 0.0F;
        QTest::newRow("first hour") << qint64(0) << 60 * kMinute << QList<qint32>{} << false << 3.0F;
        QTest::newRow("empty range") << 60 * kMinute << 60 * kMinute << QList<qint32>{} << false << 0.0F;
    }

    void sessionIndex()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(QList<qint32>, slices);
        QFETCH(bool, rdi);
        QFETCH(float, expected);
        set(kKeyCalculateRDI, rdi);

        auto session = nightWithApneas();
        addEvents(*session, ch::Hypopnea, {{start() + 90 * kMinute, 10}});
        addEvents(*session, ch::RERA, {{start() + 100 * kMinute, 5}});
        for (int hour = 0; hour < slices.size(); ++hour)
            session->s_slices.append(SessionSlice(start() + hour * 60 * kMinute, start() + (hour + 1) * 60 * kMinute,
                                                  slices[hour]));

        const qint64 rangeStart = from < 0 ? -1 : start() + from;
        QCOMPARE(calcSessionAHI(session.get(), rangeStart, start() + to), expected);
    }
};

QUILM_TEST_GUILESS_MAIN(AhiLeakCalcsTest)
#include "tst_ahiLeakCalcs.moc"
