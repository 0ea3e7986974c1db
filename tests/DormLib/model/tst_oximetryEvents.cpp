#include "DormLib/common/constants.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/oximetryEvents.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"
#include "support/calcFixture.h"
#include "support/sessionData.h"
#include "support/testMain.h"

#include <QtTest>

#include <memory>

namespace {

qint64 start()
{
    return DayFixture::at(22.0);
}

// Readings one a second from runs of (value, count) pairs.
QVector<qint16> runs(const QList<int> &pairs)
{
    QVector<qint16> samples;
    for (int i = 0; i + 1 < pairs.size(); i += 2)
        samples += QVector<qint16>(pairs[i + 1], qint16(pairs[i]));
    return samples;
}

struct Found
{
    QList<qint64> ends; // ms after start()
    QList<float> lengths;
    QList<float> values;
};

Found eventsOf(Session &session, ChannelID code)
{
    Found found;
    for (const EventList *list : session.eventlist().value(code)) {
        for (quint32 i = 0; i < list->count(); ++i) {
            found.ends.append(list->time(i) - start());
            found.lengths.append(list->data(i));
            found.values.append(list->data2(i));
        }
    }
    return found;
}

} // namespace

class OximetryEventsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<CalcFixture> m_fixture;

    std::unique_ptr<Session> oximetrySession(qint64 first, qint64 last)
    {
        return std::unique_ptr<Session>(m_fixture->make(m_fixture->oximeter, first, last));
    }

    // A session holding the readings of one channel, one a second from start().
    std::unique_ptr<Session> recording(ChannelID code, const QVector<qint16> &samples)
    {
        auto session = oximetrySession(start(), start() + qint64(samples.size()) * kSecond);
        addWaveform(*session, code, start(), samples, 1000.0F);
        return session;
    }

    void set(const QString &key, const QVariant &value) { m_fixture->set(key, value); }

private slots:
    void init()
    {
        m_fixture = std::make_unique<CalcFixture>();
        set(kKeySPO2DropPercentage, 3.0);
        set(kKeySPO2DropDuration, 8.0);
        set(kKeySpO2BaselineWindow, 120);
        set(kKeyPulseChangeBPM, 5.0);
        set(kKeyPulseChangeDuration, 8.0);
    }
    void cleanup() { m_fixture.reset(); }

    void spo2Drops_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QList<int>>("readings"); // value, seconds; repeated
        QTest::addColumn<QList<qint64>>("ends");
        QTest::addColumn<QList<float>>("lengths");
        QTest::addColumn<QList<float>>("depths");

        // A manual baseline of 95 %: readings at or below 92 % are a drop.
        QTest::newRow("at the threshold for exactly the duration")
            << 3 << QList<int>{96, 30, 92, 8, 96, 30} << QList<qint64>{38000} << QList<float>{8}
            << QList<float>{3};
        QTest::newRow("one second short") << 3 << QList<int>{96, 30, 92, 7, 96, 30} << QList<qint64>{}
                                          << QList<float>{} << QList<float>{};
        QTest::newRow("above the threshold") << 3 << QList<int>{96, 30, 93, 20, 96, 30} << QList<qint64>{}
                                             << QList<float>{} << QList<float>{};
        QTest::newRow("deepest reading gives the depth") << 3 << QList<int>{96, 30, 91, 4, 88, 4, 90, 4, 96, 30}
                                                         << QList<qint64>{42000} << QList<float>{12}
                                                         << QList<float>{7};
        QTest::newRow("drop reaching the end of the data")
            << 3 << QList<int>{96, 30, 90, 10} << QList<qint64>{40000} << QList<float>{10} << QList<float>{5};
        QTest::newRow("a missing reading ends a drop") << 3 << QList<int>{96, 30, 90, 9, 0, 1, 90, 9, 96, 30}
                                                       << QList<qint64>{39000, 49000} << QList<float>{9, 9}
                                                       << QList<float>{5, 5};
        // Rolling baseline over 120 s: the readings inside the first drop do not lower the
        // baseline of the second, which is therefore 96 and finds 92 a drop.
        QTest::newRow("rolling baseline leaves earlier drops out")
            << 0 << QList<int>{96, 200, 90, 60, 96, 10, 92, 10, 96, 60} << QList<qint64>{260000, 280000}
            << QList<float>{60, 10} << QList<float>{6, 4};
        // Nothing starts in the first half window: there is no baseline yet.
        QTest::newRow("rolling baseline needs half a window") << 0 << QList<int>{90, 30, 96, 200} << QList<qint64>{}
                                                              << QList<float>{} << QList<float>{};
    }

    void spo2Drops()
    {
        QFETCH(int, method);
        QFETCH(QList<int>, readings);
        QFETCH(QList<qint64>, ends);
        QFETCH(QList<float>, lengths);
        QFETCH(QList<float>, depths);
        set(kKeySpO2BaselineMethod, method);
        set(kKeySpO2ManualBaseline, 95);

        auto session = recording(ch::SPO2, runs(readings));
        QCOMPARE(calcSPO2Drop({session.get()}), int(ends.size()));
        const Found found = eventsOf(*session, ch::SPO2Drop);
        QCOMPARE(found.ends, ends);
        QCOMPARE(found.lengths, lengths);
        QCOMPARE(found.values, depths);
        if (!ends.isEmpty()) {
            QCOMPARE(session->s_count.value(ch::SPO2Drop), float(ends.size()));
            QCOMPARE(session->s_firstTime.value(ch::SPO2Drop), start() + ends.first());
            QCOMPARE(session->s_lastTime.value(ch::SPO2Drop), start() + ends.last());
            QCOMPARE(session->s_max.value(ch::SPO2Drop), *std::max_element(lengths.begin(), lengths.end()));
        }
    }

    void dropInterruptedByAGap()
    {
        set(kKeySpO2BaselineMethod, 3);
        set(kKeySpO2ManualBaseline, 95);
        auto session = oximetrySession(start(), start() + 120 * kSecond);
        addWaveform(*session, ch::SPO2, start(), runs({96, 30, 90, 10}), 1000.0F);
        // No readings from 40 s to 60 s.
        addWaveform(*session, ch::SPO2, start() + 60 * kSecond, runs({90, 10, 96, 30}), 1000.0F);

        QCOMPARE(calcSPO2Drop({session.get()}), 2);
        const Found found = eventsOf(*session, ch::SPO2Drop);
        QCOMPARE(found.ends, QList<qint64>({40000, 70000}));
        QCOMPARE(found.lengths, QList<float>({10, 10}));
    }

    void baselineMethods_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QVariant>("baseline"); // stored in the session's settings; invalid: none
        QTest::addColumn<int>("drops");

        // An hour at 97 %, then two at 93 %.
        QTest::newRow("rolling") << 0 << QVariant(97.0F) << 1;
        QTest::newRow("median of all readings") << 1 << QVariant(93.0F) << 0;
        QTest::newRow("median of the first hour") << 2 << QVariant(97.0F) << 1;
        QTest::newRow("manual") << 3 << QVariant(95.0F) << 0;
        QTest::newRow("unknown method") << 4 << QVariant() << 0;
    }

    void baselineMethods()
    {
        QFETCH(int, method);
        QFETCH(QVariant, baseline);
        QFETCH(int, drops);
        set(kKeySpO2BaselineMethod, method);
        set(kKeySpO2BaselinePercentile, 50);
        set(kKeySpO2ManualBaseline, 95);

        auto session = recording(ch::SPO2, runs({97, 3600, 93, 7200}));
        QCOMPARE(calcSPO2Drop({session.get()}), drops);
        QCOMPARE(session->settings().value(ch::SPO2Drop), baseline);
        if (drops > 0) {
            // From the end of the first hour to the end of the data.
            const Found found = eventsOf(*session, ch::SPO2Drop);
            QCOMPARE(found.ends, QList<qint64>{10800000});
            QCOMPARE(found.lengths, QList<float>{7200});
            QCOMPARE(found.values, QList<float>{4});
        }
    }

    void pulseChanges_data()
    {
        QTest::addColumn<QList<int>>("readings"); // bpm, seconds; repeated
        QTest::addColumn<QList<qint64>>("ends");
        QTest::addColumn<QList<float>>("lengths");
        QTest::addColumn<QList<float>>("changes");

        // 5 bpm within 8 s.
        QTest::newRow("exactly the threshold") << QList<int>{60, 100, 65, 30} << QList<qint64>{100000}
                                               << QList<float>{8} << QList<float>{5};
        QTest::newRow("below the threshold") << QList<int>{60, 100, 64, 30} << QList<qint64>{} << QList<float>{}
                                             << QList<float>{};
        // 1 bpm every 2 s: never 5 within 8 s.
        QTest::newRow("slow rise") << QList<int>{60, 50, 61, 2, 62, 2, 63, 2, 64, 2, 65, 2, 66, 30} << QList<qint64>{}
                                   << QList<float>{} << QList<float>{};
        QTest::newRow("missing readings are skipped") << QList<int>{60, 100, 0, 5, 65, 30} << QList<qint64>{105000}
                                                      << QList<float>{8} << QList<float>{5};
        // Every reading within the window that changed enough extends the event; its value is
        // the largest change.
        QTest::newRow("largest change") << QList<int>{60, 2, 66, 2, 70, 30} << QList<qint64>{8000}
                                        << QList<float>{8} << QList<float>{10};
    }

    void pulseChanges()
    {
        QFETCH(QList<int>, readings);
        QFETCH(QList<qint64>, ends);
        QFETCH(QList<float>, lengths);
        QFETCH(QList<float>, changes);

        auto session = recording(ch::Pulse, runs(readings));
        QCOMPARE(calcPulseChange({session.get()}), int(ends.size()));
        const Found found = eventsOf(*session, ch::PulseChange);
        QCOMPARE(found.ends, ends);
        QCOMPARE(found.lengths, lengths);
        QCOMPARE(found.values, changes);
    }

    void pulseChangeWindowIsWholeSeconds_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("changes");
        QTest::newRow("10.9 s is a 10 s window") << 10.9 << 0;
        QTest::newRow("11 s") << 11.0 << 1;
    }

    void pulseChangeWindowIsWholeSeconds()
    {
        QFETCH(double, duration);
        QFETCH(int, changes);
        set(kKeyPulseChangeDuration, duration);

        auto session = oximetrySession(start(), start() + 30 * kSecond);
        addEvents(*session, ch::Pulse, {{start(), 60}, {start() + 10500, 66}, {start() + 20000, 66}});
        QCOMPARE(calcPulseChange({session.get()}), changes);
    }

    void eventsGoToTheSessionTheyEndIn()
    {
        // The first session's stored start lies after its first readings; the second starts after
        // a gap.
        auto early = oximetrySession(start() + 60 * kSecond, start() + 400 * kSecond);
        addWaveform(*early, ch::Pulse, start(), runs({60, 5, 70, 495, 80, 100}), 1000.0F);
        auto late = oximetrySession(start() + 1000 * kSecond, start() + 1100 * kSecond);
        addWaveform(*late, ch::Pulse, start() + 1000 * kSecond, runs({80, 50, 90, 50}), 1000.0F);

        // In any order.
        QCOMPARE(calcPulseChange({late.get(), early.get()}), 3);

        // One before every session, one in the gap after the first.
        const Found first = eventsOf(*early, ch::PulseChange);
        QCOMPARE(first.ends, QList<qint64>({8000, 500000}));
        QCOMPARE(early->s_count.value(ch::PulseChange), 2.0F);
        QCOMPARE(early->s_firstTime.value(ch::PulseChange), start() + 8000);
        QCOMPARE(early->s_lastTime.value(ch::PulseChange), start() + 500000);
        QCOMPARE(eventsOf(*late, ch::PulseChange).ends, QList<qint64>{1050000});
    }

    void baselineIsStoredInEverySession()
    {
        set(kKeySpO2BaselineMethod, 3);
        set(kKeySpO2ManualBaseline, 95);
        auto first = recording(ch::SPO2, runs({96, 60}));
        auto second = oximetrySession(start() + 100 * kSecond, start() + 200 * kSecond);
        addWaveform(*second, ch::SPO2, start() + 100 * kSecond, runs({96, 60}), 1000.0F);

        QCOMPARE(calcSPO2Drop({first.get(), second.get()}), 0);
        QCOMPARE(first->settings().value(ch::SPO2Drop), QVariant(95.0F));
        QCOMPARE(second->settings().value(ch::SPO2Drop), QVariant(95.0F));
        QVERIFY(!first->eventlist().contains(ch::SPO2Drop));
    }

    void singleSessionFormsRunOnce()
    {
        set(kKeySpO2BaselineMethod, 3);
        set(kKeySpO2ManualBaseline, 95);
        auto session = recording(ch::SPO2, runs({96, 30, 90, 10, 96, 30}));
        addWaveform(*session, ch::Pulse, start(), runs({60, 30, 70, 30}), 1000.0F);

        QCOMPARE(calcSPO2DropForSession(session.get()), 1);
        QCOMPARE(calcPulseChangeForSession(session.get()), 1);
        QCOMPARE(calcSPO2DropForSession(session.get()), 0);
        QCOMPARE(calcPulseChangeForSession(session.get()), 0);
        QCOMPARE(session->eventlist().value(ch::SPO2Drop).size(), 1);

        clearOximetryEvents(session.get());
        QVERIFY(!session->eventlist().contains(ch::SPO2Drop));
        QVERIFY(!session->eventlist().contains(ch::PulseChange));
        QVERIFY(!session->settings().contains(ch::SPO2Drop));
        QVERIFY(!session->s_count.contains(ch::SPO2Drop));
        // A stored baseline alone also counts as done.
        session->settings()[ch::SPO2Drop] = 95.0F;
        QCOMPARE(calcSPO2DropForSession(session.get()), 0);
        session->settings().remove(ch::SPO2Drop);
        QCOMPARE(calcSPO2DropForSession(session.get()), 1);
        QCOMPARE(calcPulseChangeForSession(session.get()), 1);
    }

    void appleHealthDataIsLeftAlone()
    {
        // The machine's registered loader says its readings are spot checks.
        auto *loader = new TestLoader(QStringLiteral("AppleHealth"), MT_OXIMETER);
        loader->spotChecks = true;
        registerLoader(loader);
        const auto unregister = qScopeGuard([] { deleteLoaders(); });
        m_fixture->oximeter->m_info.loadername = QStringLiteral("AppleHealth");
        set(kKeySpO2BaselineMethod, 3);
        auto session = recording(ch::SPO2, runs({96, 30, 80, 30}));
        addWaveform(*session, ch::Pulse, start(), runs({60, 30, 90, 30}), 1000.0F);
        QCOMPARE(calcSPO2Drop({session.get()}), 0);
        QCOMPARE(calcPulseChange({session.get()}), 0);
        QVERIFY(session->settings().isEmpty());
        QCOMPARE(session->eventlist().size(), 2);
    }
};

QUILM_TEST_GUILESS_MAIN(OximetryEventsTest)
#include "tst_oximetryEvents.moc"
