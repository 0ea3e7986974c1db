#include "DormLib/common/displayStrings.h"
#include "DormLib/loaders/weinmann/weinmannChannels.h"
#include "DormLib/loaders/weinmann/weinmannEvents.h"
#include "DormLib/loaders/weinmann/weinmannFlow.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/testMain.h"

#include <QtTest>

#include <cstdlib>

namespace {

QByteArray repeated(int count, int byte)
{
    return QByteArray(count, char(byte));
}

const quint8 *data(const QByteArray &bytes)
{
    return reinterpret_cast<const quint8 *>(bytes.constData());
}

} // namespace

Q_DECLARE_METATYPE(WeinmannEvent)

// The shared decoding of Weinmann detailed sessions: flow bytes, the baseline and leak estimate,
// event types, the overlap filter and status runs.
class TestWeinmannSignals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initializeStrings();
        schema::init();
        registerWeinmannChannels();
    }

    void decodesFlowBytes_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("flow");
        QTest::newRow("0") << 0 << -2478;
        QTest::newRow("49, last of the steep part") << 49 << -273;
        QTest::newRow("50") << 50 << -245;
        QTest::newRow("60") << 60 << -145;
        QTest::newRow("120") << 120 << 455;
        QTest::newRow("199") << 199 << 1245;
        QTest::newRow("200") << 200 << 1261;
        QTest::newRow("255") << 255 << 2489;
    }

    void decodesFlowBytes()
    {
        QFETCH(int, byte);
        QFETCH(int, flow);
        QCOMPARE(decodeFlowByte(quint8(byte)), flow);
    }

    // A steady flow is all baseline: the corrected flow settles near 0 (the baseline's smoothing
    // stops moving within 16 units of its target), the baseline near the flow.
    void steadyFlowCorrectsToZero_data()
    {
        QTest::addColumn<int>("byte");
        QTest::newRow("small deviations") << 100;
        QTest::newRow("large deviations speed the tracker up") << 255;
        QTest::newRow("negative flow") << 30;
    }

    void steadyFlowCorrectsToZero()
    {
        QFETCH(int, byte);
        const int count = 5 * 600 + 1;
        const WeinmannFlow flow = correctFlow(data(repeated(count, byte)), count, 2 * 600 + 1);
        QCOMPARE(flow.flow.size(), count);
        QCOMPARE(flow.baseline.size(), 2 * 600 + 1);
        QVERIFY2(std::abs(flow.flow.last()) <= 16, qPrintable(QString::number(flow.flow.last())));
        QVERIFY(std::abs(flow.baseline.last() - decodeFlowByte(quint8(byte))) <= 16);
        // Early on the baseline still lags behind, so the flow is not yet corrected away.
        QVERIFY(std::abs(flow.flow.first()) > 100);
    }

    // Without quiet windows (under 60 pressure samples, or pressure steps out of range) the
    // reference curve gives the expected flow; a fitted window lies on its own curve.
    void estimatesLeak_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("pressure");
        QTest::addColumn<int>("baseline");
        QTest::addColumn<int>("leak");
        // sqrt(1122 * 100 + 22201) - 149 = 217.6...
        QTest::newRow("short session, reference curve") << 59 << 100 << 300 << 82;
        QTest::newRow("below the reference curve stores 0") << 59 << 100 << 200 << 0;
        QTest::newRow("step 5 never fits (27)") << 120 << 27 << 300 << 220;
        QTest::newRow("step 6 fits (28)") << 120 << 28 << 300 << 0;
        QTest::newRow("step 40 fits (202)") << 120 << 202 << 400 << 0;
        QTest::newRow("step 41 never fits (203)") << 120 << 203 << 400 << 49;
    }

    void estimatesLeak()
    {
        QFETCH(int, samples);
        QFETCH(int, pressure);
        QFETCH(int, baseline);
        QFETCH(int, leak);
        const QVector<qint16> base(samples, qint16(baseline));
        const QVector<qint16> out = estimateLeak(base, data(repeated(samples, pressure)), samples);
        QCOMPARE(out.size(), samples);
        QCOMPARE(int(out.last()), leak);
        QCOMPARE(int(out.first()), leak);
    }

    // Two fitted points with the same pressure-to-flow ratio give a straight line through the
    // origin: 5 flow units per pressure unit here, so a baseline of 600 at 100 leaks 100.
    void equalRatiosGiveStraightLine()
    {
        QByteArray pressure = repeated(240, 50) + repeated(240, 100) + repeated(240, 100);
        QVector<qint16> base;
        base << QVector<qint16>(240, 250) << QVector<qint16>(240, 500) << QVector<qint16>(240, 600);
        const QVector<qint16> out = estimateLeak(base, data(pressure), int(pressure.size()));
        QCOMPARE(int(out.at(200)), 0);
        QCOMPARE(int(out.at(470)), 0);
        QCOMPARE(int(out.last()), 100);
    }

    void mapsEventTypes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("channel");
        QTest::newRow("3") << 3 << int(WM_EpSevereObs);
        QTest::newRow("4") << 4 << int(WM_EpMildObs);
        QTest::newRow("8") << 8 << int(ch::FlowLimit);
        QTest::newRow("9") << 9 << int(ch::RERA);
        QTest::newRow("11") << 11 << int(ch::RERA);
        QTest::newRow("12") << 12 << int(ch::RERA);
        QTest::newRow("10") << 10 << int(WM_EpFlowLimit);
        QTest::newRow("16") << 16 << int(ch::ObstructiveHypopnea);
        QTest::newRow("17") << 17 << int(ch::CentralHypopnea);
        QTest::newRow("34") << 34 << int(WM_EpSnore);
        QTest::newRow("64") << 64 << int(ch::ClearAirway);
        QTest::newRow("65") << 65 << int(ch::Obstructive);
        QTest::newRow("5") << 5 << 0;
        QTest::newRow("top bit") << 0x83 << 0;
        QTest::newRow("100, artefacts are handled apart") << 100 << 0;
    }

    void mapsEventTypes()
    {
        QFETCH(int, type);
        QFETCH(int, channel);
        QCOMPARE(int(weinmannEventChannel(type)), channel);
    }

    void filtersOverlappingEvents_data()
    {
        QTest::addColumn<QList<WeinmannEvent>>("events");
        QTest::addColumn<QList<int>>("kept");
        const ChannelID rera = ch::RERA, obs = ch::Obstructive, hyp = ch::ObstructiveHypopnea,
                        central = ch::CentralHypopnea, clear = ch::ClearAirway;
        QTest::newRow("RERA under an obstruction goes")
            << QList<WeinmannEvent>{{10000, 5, rera}, {6000, 10, obs}} << QList<int>{1};
        QTest::newRow("an obstruction ending where the RERA starts does not overlap")
            << QList<WeinmannEvent>{{10000, 5, rera}, {5000, 10, obs}} << QList<int>{0, 1};
        QTest::newRow("an obstructive hypopnea suppresses a RERA too")
            << QList<WeinmannEvent>{{10000, 5, rera}, {9000, 2, hyp}} << QList<int>{1};
        QTest::newRow("a kept RERA suppresses central events")
            << QList<WeinmannEvent>{{20000, 10, central}, {15000, 5, rera}, {18000, 4, clear}} << QList<int>{1};
        QTest::newRow("a RERA dropped in the first pass suppresses nothing")
            << QList<WeinmannEvent>{{20000, 2, central}, {19000, 5, rera}, {15000, 1, obs}} << QList<int>{0, 2};
        QTest::newRow("other channels pass") << QList<WeinmannEvent>{{20000, 10, ch::FlowLimit}, {20000, 10, obs}}
                                             << QList<int>{0, 1};
    }

    void filtersOverlappingEvents()
    {
        QFETCH(QList<WeinmannEvent>, events);
        QFETCH(QList<int>, kept);
        const QList<WeinmannEvent> out = filterOverlappingEvents(events);
        QCOMPARE(out.size(), kept.size());
        for (int i = 0; i < kept.size(); ++i) {
            QCOMPARE(out.at(i).time, events.at(kept.at(i)).time);
            QCOMPARE(out.at(i).channel, events.at(kept.at(i)).channel);
        }
    }

    void turnsStatusRunsIntoEvents_data()
    {
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<int>("first");
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<QList<int>>("durations");
        QTest::newRow("two runs") << QByteArray("\0\1\1\0\1", 5) << 0 << QList<qint64>{1500, 2500} << QList<int>{1, 1};
        QTest::newRow("run lengths 1 to 5")
            << QByteArray("\1\0\1\1\0\1\1\1\0\1\1\1\1\0\1\1\1\1\1", 19) << 0
            << QList<qint64>{500, 2000, 4000, 6500, 9500} << QList<int>{1, 1, 2, 2, 3};
        QTest::newRow("from a later sample") << QByteArray("\1\1\0\1\0", 5) << 2 << QList<qint64>{1000}
                                             << QList<int>{1};
        QTest::newRow("no flags") << QByteArray(4, '\0') << 0 << QList<qint64>{} << QList<int>{};
    }

    void turnsStatusRunsIntoEvents()
    {
        QFETCH(QByteArray, flags);
        QFETCH(int, first);
        QFETCH(QList<qint64>, times);
        QFETCH(QList<int>, durations);
        const QList<WeinmannEvent> runs = statusRunEvents(data(flags), first, int(flags.size()) - first, 0);
        QCOMPARE(runs.size(), times.size());
        for (int i = 0; i < runs.size(); ++i) {
            QCOMPARE(runs.at(i).time, times.at(i));
            QCOMPARE(int(runs.at(i).duration), durations.at(i));
        }
    }

    // Events of one channel share a list; channels without events get none.
    void eventListsAreMadeOnFirstUse()
    {
        Session session(nullptr, 1);
        QHash<ChannelID, EventList *> cache;
        addWeinmannEvent(&session, cache, {1000, 3, ch::Obstructive});
        addWeinmannEvent(&session, cache, {5000, 4, ch::Obstructive});
        addWeinmannEvent(&session, cache, {7000, 2, WM_Artefact});
        QCOMPARE(session.eventlist().value(ch::Obstructive).size(), 1);
        EventList *list = session.eventlist().value(ch::Obstructive).first();
        QCOMPARE(list->type(), EventListType::Event);
        QCOMPARE(int(list->count()), 2);
        QCOMPARE(list->time(1), qint64(5000));
        QCOMPARE(list->data(1), 4.0F);
        QCOMPARE(session.eventlist().value(WM_Artefact).size(), 1);
        QVERIFY(!session.eventlist().contains(ch::ClearAirway));
    }
};

QUILM_TEST_GUILESS_MAIN(TestWeinmannSignals)

#include "tst_weinmannSignals.moc"
