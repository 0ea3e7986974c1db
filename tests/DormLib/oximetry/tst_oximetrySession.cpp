#include "DormLib/model/session.h"
#include "DormLib/oximetry/oximetrySession.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"
#include "support/dayFixture.h"
#include "support/logCapture.h"
#include "support/testMain.h"

#include <QtTest>

#include <memory>

namespace {

using Event = QPair<qint64, float>; // ms after the start, value in channel units
using Lists = QList<QList<Event>>;

qint64 start()
{
    return DayFixture::at(22.0);
}

// Samples whose pulse, SpO2 and perfusion words come from the three lists (missing: 0).
QList<OxiSample> samples(const QList<int> &pulse, const QList<int> &spo2 = {}, const QList<int> &perfusion = {})
{
    QList<OxiSample> result;
    const int n = std::max({pulse.size(), spo2.size(), perfusion.size()});
    for (int i = 0; i < n; ++i) {
        OxiSample sample;
        sample.pulse = quint8(pulse.value(i));
        sample.spo2 = quint8(spo2.value(i));
        sample.perfusion = qint16(perfusion.value(i));
        result.append(sample);
    }
    return result;
}

Lists listsOf(const Session &session, ChannelID code)
{
    Lists lists;
    for (const EventList *list : session.eventlist().value(code)) {
        QList<Event> events;
        for (quint32 i = 0; i < list->count(); ++i)
            events.append({list->time(i) - start(), list->data(i)});
        lists.append(events);
    }
    return lists;
}

} // namespace

class OximetrySessionTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<DayFixture> m_fixture;

    std::unique_ptr<Session> build(const QList<OxiSample> &records, bool perfusion, int interval)
    {
        std::unique_ptr<Session> session(new Session(m_fixture->oximeter, quint32(start() / 1000)));
        session->set_first(start());
        buildOximetrySession(session.get(), records, perfusion, start(), interval);
        return session;
    }

private slots:
    void init() { m_fixture = std::make_unique<DayFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void pulseRuns_data()
    {
        QTest::addColumn<QList<int>>("pulse");
        QTest::addColumn<int>("interval");
        QTest::addColumn<Lists>("expected");

        QTest::newRow("gap splits runs") << QList<int>{70, 70, 0, 72} << 1000
                                         << Lists{{{0, 70}, {2000, 70}}, {{3000, 72}, {3000, 72}}};
        QTest::newRow("change inside a run") << QList<int>{70, 72, 72} << 1000
                                             << Lists{{{0, 70}, {1000, 70}, {1000, 72}, {2000, 72}}};
        QTest::newRow("live spacing") << QList<int>{70, 70, 0, 72} << 20
                                      << Lists{{{0, 70}, {40, 70}}, {{60, 72}, {60, 72}}};
        QTest::newRow("leading zeros") << QList<int>{0, 0, 65, 66} << 1000
                                       << Lists{{{2000, 65}, {3000, 65}, {3000, 66}, {3000, 66}}};
        QTest::newRow("no reading at all") << QList<int>{0, 0, 0} << 1000 << Lists{};
    }

    void pulseRuns()
    {
        QFETCH(QList<int>, pulse);
        QFETCH(int, interval);
        QFETCH(Lists, expected);

        auto session = build(samples(pulse), false, interval);

        QCOMPARE(listsOf(*session, ch::Pulse), expected);
        for (const EventList *list : session->eventlist().value(ch::Pulse))
            QCOMPARE(list->type(), EventListType::Event);
        QCOMPARE(session->realLast(), start() + qint64(pulse.size() - 1) * interval);
        QVERIFY(session->IsChanged());
    }

    void perfusionIndex_data()
    {
        QTest::addColumn<bool>("flag");
        QTest::addColumn<Lists>("expected");

        QTest::newRow("carried") << true << Lists{{{0, 2.5F}, {1000, 2.5F}, {1000, 3.0F}, {1000, 3.0F}}};
        QTest::newRow("not carried") << false << Lists{};
    }

    void perfusionIndex()
    {
        QFETCH(bool, flag);
        QFETCH(Lists, expected);

        auto session = build(samples({70, 70}, {95, 95}, {250, 300}), flag, 1000);

        QCOMPARE(listsOf(*session, ch::PerfIndex), expected);
        if (flag) {
            QCOMPARE(session->Min(ch::PerfIndex), 2.5F);
            QCOMPARE(session->Max(ch::PerfIndex), 3.0F);
            QCOMPARE(session->channelLast(ch::PerfIndex), start() + 1000);
        }
    }

    void summaries()
    {
        // Ten minutes at SpO2 95 with a dip to 88 and back, pulse steady at 60 with one step up.
        QList<int> pulse(600, 60);
        QList<int> spo2(600, 95);
        for (int i = 300; i < 330; ++i)
            spo2[i] = 88;
        for (int i = 400; i < 600; ++i)
            pulse[i] = 90;
        auto session = build(samples(pulse, spo2), false, 1000);

        QCOMPARE(session->channelFirst(ch::Pulse), start());
        QCOMPARE(session->channelLast(ch::SPO2), start() + 599 * 1000);
        QCOMPARE(session->Min(ch::SPO2), 88.0F);
        QCOMPARE(session->Max(ch::SPO2), 95.0F);
        QCOMPARE(session->Min(ch::Pulse), 60.0F);
        QCOMPARE(session->Max(ch::Pulse), 90.0F);
        QVERIFY(session->wavg(ch::SPO2) > 94.0F);
        QVERIFY(session->wavg(ch::SPO2) < 95.0F);
        QVERIFY(session->count(ch::SPO2Drop) >= 1);
        QVERIFY(session->count(ch::PulseChange) >= 1);
        QCOMPARE(session->realLast(), start() + 599 * 1000);
    }

    void silentValueHasNoList()
    {
        auto session = build(samples({70, 71, 72}, {0, 0, 0}), false, 1000);

        QVERIFY(session->eventlist().value(ch::SPO2).isEmpty());
        QCOMPARE(session->count(ch::SPO2), 0.0F);
        QCOMPARE(session->count(ch::Pulse), 6.0F); // a start, two changes of two events, an end
    }

    // An SpO2 above 100 % (127: no finger in the clip, or a damaged byte) is no reading: a gap
    // like 0, told once for the recording.
    void spo2AboveHundredIsAGap()
    {
        LogCapture log;
        auto session = build(samples({70, 70, 70, 70, 70}, {95, 127, 126, 96, 96}), false, 1000);

        QCOMPARE(listsOf(*session, ch::SPO2), (Lists{{{0, 95}, {1000, 95}}, {{3000, 96}, {4000, 96}}}));
        QCOMPARE(session->Max(ch::SPO2), 96.0F);
        QCOMPARE(log.problems(),
                 QStringList{QStringLiteral("buildOximetrySession: the recording starting %1 holds 2 SpO2 value(s) "
                                            "above 100 % (up to 127 %), stored as gaps")
                                 .arg(QDateTime::fromMSecsSinceEpoch(start()).toString(Qt::ISODate))});
    }

    void liveRecordingSpan()
    {
        auto session = build(samples(QList<int>(3000, 70), QList<int>(3000, 97)), false, 20);

        QCOMPARE(session->realLast() - session->realFirst(), qint64(2999 * 20));
        QCOMPARE(listsOf(*session, ch::SPO2), (Lists{{{0, 97}, {59980, 97}}}));
    }
};

QUILM_TEST_GUILESS_MAIN(OximetrySessionTest)

#include "tst_oximetrySession.moc"
