#include "DormLib/common/constants.h"
#include "DormLib/model/flowAnalysis.h"
#include "DormLib/model/flowParser.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"
#include "support/calcFixture.h"
#include "support/logCapture.h"
#include "support/sessionData.h"
#include "support/testMain.h"

#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr float kRate = 40.0F; // 25 Hz
constexpr float kFlowGain = 0.1F;
constexpr int kPeriod = 100;   // samples of one 4 s breath at 25 Hz

qint64 start()
{
    return DayFixture::at(1.0);
}

// Half-sine breaths: insp samples of inspiration, exp of expiration, peak flow amplitude L/min.
// Samples sit half a sample off the zero crossings, so no sample is exactly 0.
QVector<qint16> breathing(int breaths, int insp, int exp, double amplitude)
{
    QVector<qint16> samples;
    samples.reserve(breaths * (insp + exp));
    const double raw = amplitude / kFlowGain;
    for (int b = 0; b < breaths; ++b) {
        for (int k = 0; k < insp; ++k)
            samples.append(qint16(qRound(raw * std::sin(M_PI * (k + 0.5) / insp))));
        for (int k = 0; k < exp; ++k)
            samples.append(qint16(-qRound(raw * std::sin(M_PI * (k + 0.5) / exp))));
    }
    return samples;
}

QList<float> valuesOf(Session &session, ChannelID code)
{
    return ::valuesOf(firstList(session, code));
}

QList<qint64> timesOf(Session &session, ChannelID code)
{
    return ::timesOf(firstList(session, code), start());
}

// Equal lists, each value within float rounding (a raw step of 0.02 is not exact in binary).
bool nearlyEqual(const QList<float> &actual, const QList<float> &expected)
{
    if (actual.size() != expected.size())
        return false;
    for (int i = 0; i < actual.size(); ++i) {
        if (!qFuzzyCompare(actual[i], expected[i]))
            return false;
    }
    return true;
}

QList<float> repeated(QList<float> head, int total, float rest)
{
    while (head.size() < total)
        head.append(rest);
    return head;
}

} // namespace

class FlowAnalysisTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<CalcFixture> m_fixture;

    std::unique_ptr<Session> flowSession(const QVector<qint16> &flow)
    {
        std::unique_ptr<Session> session(
            m_fixture->make(m_fixture->cpap, start(), start() + qint64(flow.size()) * qint64(kRate)));
        addWaveform(*session, ch::FlowRate, start(), flow, kRate, kFlowGain);
        return session;
    }

    void set(const QString &key, const QVariant &value) { m_fixture->set(key, value); }

private slots:
    void init() { m_fixture = std::make_unique<CalcFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void breathChannelsOfSineFlow()
    {
        // 1.6 s in, 2.4 s out, 30 L/min peaks: 15 breaths a minute of about 509 mL.
        auto session = flowSession(breathing(30, 40, 60, 30.0));
        calcFlowChannels(session.get());

        const int breaths = 29; // the last breath has no closing crossing
        QList<qint64> ends;
        QList<qint64> middles;
        for (int i = 0; i < breaths; ++i) {
            ends.append(qint64(i + 1) * 4000);
            middles.append(qint64(i) * 4000 + 1600);
        }
        QCOMPARE(timesOf(*session, ch::RespRate), ends);
        // Until a minute is covered the rate is scaled up from the time covered; 60000 / covered x
        // count may land a hair under 15 and keep 14.8 (the stored step is 0.2).
        const QList<float> rates = valuesOf(*session, ch::RespRate);
        QCOMPARE(rates.size(), breaths);
        for (int i = 0; i < breaths; ++i)
            QVERIFY2(i < 14 ? qAbs(rates[i] - 15.0F) <= 0.2F + 1e-5F : rates[i] == 15.0F,
                     qPrintable(QString::number(i)));
        // 509 mL kept in steps of 20 mL.
        QCOMPARE(valuesOf(*session, ch::TidalVolume), QList<float>(breaths, 500.0F));
        // 0.509 L x 15 per minute, in steps of 0.125 L/min.
        QCOMPARE(timesOf(*session, ch::MinuteVent), ends);
        QCOMPARE(valuesOf(*session, ch::MinuteVent), QList<float>(breaths, 7.625F));
        // 1-1-2 weighted means of the last three times, the history empty at first.
        QCOMPARE(timesOf(*session, ch::Ti), middles);
        QVERIFY(nearlyEqual(valuesOf(*session, ch::Ti), repeated({0.8F, 1.2F}, breaths, 1.6F)));
        QCOMPARE(timesOf(*session, ch::Te), middles);
        QVERIFY(nearlyEqual(valuesOf(*session, ch::Te), repeated({1.2F, 1.8F}, breaths, 2.4F)));

        const EventList *rate = session->eventlist().value(ch::RespRate).first();
        QCOMPARE(rate->first(), start());
        QCOMPARE(rate->last(), start() + qint64(breaths) * 4000);
        QCOMPARE(rate->min(), 15.0F);
        QCOMPARE(rate->max(), 15.0F);
        // No steady breathing or user flags unless the profile asks.
        QVERIFY(!session->eventlist().contains(ch::SteadyBreathing));
        QVERIFY(!session->eventlist().contains(ch::UserFlag1));
    }

    void firstLargeVolumeIsTakenAs300mL()
    {
        // About 934 mL a breath: the first is an artefact, the rest are smoothed towards it.
        auto session = flowSession(breathing(8, 50, 50, 44.0));
        calcFlowChannels(session.get());
        QCOMPARE(valuesOf(*session, ch::TidalVolume).mid(0, 4), QList<float>({300.0F, 540.0F, 600.0F, 660.0F}));
    }

    void breathAcceptance_data()
    {
        QTest::addColumn<qint16>("peak");
        QTest::addColumn<qint16>("trough");
        QTest::addColumn<int>("inspiration");
        QTest::addColumn<int>("expiration");
        QTest::addColumn<QList<int>>("firstBreath"); // start, middle, end; empty for none

        QTest::newRow("accepted") << qint16(10) << qint16(-10) << 15 << 15 << QList<int>{0, 15, 30};
        QTest::newRow("peak of exactly 3") << qint16(3) << qint16(-10) << 15 << 15 << QList<int>{};
        QTest::newRow("swing of exactly 8") << qint16(4) << qint16(-4) << 15 << 15 << QList<int>{};
        // One second is 25 samples at 25 Hz: such a breath joins the next candidate.
        QTest::newRow("exactly one second") << qint16(10) << qint16(-10) << 13 << 12 << QList<int>{0, 38, 50};
        QTest::newRow("just over one second") << qint16(10) << qint16(-10) << 13 << 13 << QList<int>{0, 13, 26};
    }

    void breathAcceptance()
    {
        QFETCH(qint16, peak);
        QFETCH(qint16, trough);
        QFETCH(int, inspiration);
        QFETCH(int, expiration);
        QFETCH(QList<int>, firstBreath);

        QVector<qint16> flow;
        for (int b = 0; b < 6; ++b) {
            flow += QVector<qint16>(inspiration, peak);
            flow += QVector<qint16>(expiration, trough);
        }
        std::unique_ptr<Session> session(m_fixture->make(m_fixture->cpap, start(), start() + 60000));
        EventList *list = addWaveform(*session, ch::FlowRate, start(), flow, kRate, 1.0F);

        FlowParser parser;
        parser.openFlow(session.get(), list);
        if (firstBreath.isEmpty()) {
            QVERIFY(parser.breaths().isEmpty());
            return;
        }
        QVERIFY(!parser.breaths().isEmpty());
        const BreathRecord &b = parser.breaths().first();
        QCOMPARE(QList<int>({b.startIndex, b.middleIndex, b.endIndex}), firstBreath);
        QCOMPARE(b.peakFlow, float(peak));
        QCOMPARE(b.troughFlow, float(trough));
    }

    void shortFlowListsAreSkipped_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<bool>("analysed");
        QTest::newRow("20 samples") << 20 << false;
        QTest::newRow("21 samples") << 21 << true;
    }

    void shortFlowListsAreSkipped()
    {
        QFETCH(int, samples);
        QFETCH(bool, analysed);
        set(kKeySteadyBreathing, 2);
        auto session = flowSession(breathing(1, samples / 2, samples - samples / 2, 30.0));
        calcFlowChannels(session.get());
        // An analysed list always gets its (here empty) steady-breathing waveform.
        QCOMPARE(session->eventlist().contains(ch::SteadyBreathing), analysed);
    }

    void deviceChannelsDecideWhatIsRecalculated_data()
    {
        QTest::addColumn<int>("breaths");
        QTest::addColumn<bool>("deviceRate");
        QTest::addColumn<bool>("deviceVolume");
        QTest::addColumn<bool>("deviceMinuteVent");

        QTest::newRow("none from the device") << 10 << false << false << false;
        QTest::newRow("rate and volume without minute ventilation") << 10 << true << true << false;
        // A ResMed PLD file without a rate signal.
        QTest::newRow("volume and minute ventilation without rate") << 10 << false << true << true;
        QTest::newRow("rate without volume") << 10 << true << false << true;
        QTest::newRow("minute ventilation alone") << 10 << false << false << true;
        QTest::newRow("all three from the device") << 10 << true << true << true;
        // Two breaths found: nothing is calculated.
        QTest::newRow("too few breaths") << 3 << true << true << false;
    }

    // What the device recorded stays as recorded, with the summaries taken from it; the flow gives
    // what is missing.
    void deviceChannelsDecideWhatIsRecalculated()
    {
        QFETCH(int, breaths);
        QFETCH(bool, deviceRate);
        QFETCH(bool, deviceVolume);
        QFETCH(bool, deviceMinuteVent);

        auto session = flowSession(breathing(breaths, 40, 60, 30.0));
        const QList<TimedValue> device{{start() + 1000, 99}};
        QHash<ChannelID, bool> fromDevice{
            {ch::RespRate, deviceRate}, {ch::TidalVolume, deviceVolume}, {ch::MinuteVent, deviceMinuteVent}};
        for (auto it = fromDevice.cbegin(); it != fromDevice.cend(); ++it) {
            if (it.value()) {
                addEvents(*session, it.key(), device);
                // A summary already taken from the device's list.
                session->s_count[it.key()] = 1.0F;
            }
        }
        calcFlowChannels(session.get());

        const quint32 found = quint32(breaths - 1);
        const bool analysed = found >= 4;
        const QHash<ChannelID, float> fromFlow{
            {ch::RespRate, 15.0F}, {ch::TidalVolume, 500.0F}, {ch::MinuteVent, 7.625F}};
        for (auto it = fromDevice.cbegin(); it != fromDevice.cend(); ++it) {
            const QList<EventList *> lists = session->eventlist().value(it.key());
            const QString name = QString::number(it.key(), 16);
            if (it.value()) {
                QVERIFY2(lists.size() == 1 && lists.first()->data(0) == 99.0F, qPrintable(name));
                QCOMPARE(session->s_count.value(it.key()), 1.0F);
            } else if (analysed) {
                QVERIFY2(lists.size() == 1 && lists.first()->count() == found, qPrintable(name));
                QCOMPARE(valuesOf(*session, it.key()).last(), fromFlow.value(it.key()));
            } else {
                QVERIFY2(lists.isEmpty(), qPrintable(name));
            }
        }
        // Inspiration and expiration times are added on their own whenever missing.
        QCOMPARE(quint32(valuesOf(*session, ch::Ti).size()), analysed ? found : 0U);
        QCOMPARE(quint32(valuesOf(*session, ch::Te).size()), analysed ? found : 0U);
    }

    void flatFlowGivesZeroChangeNotNaN_data()
    {
        QTest::addColumn<qint16>("flow");
        QTest::addColumn<QList<float>>("firstValues");

        // A flat 0 has no deviation and no previous one to compare with.
        QTest::newRow("flat zero") << qint16(0) << QList<float>{1.75F, 3.875F};
        // A flat 5 L/min first falls by 100 %, then has no previous deviation either.
        QTest::newRow("flat 5 L/min") << qint16(50) << QList<float>{8.0F, 14.625F};
    }

    void flatFlowGivesZeroChangeNotNaN()
    {
        QFETCH(qint16, flow);
        QFETCH(QList<float>, firstValues);
        set(kKeySteadyBreathing, 2);

        // Five minutes: fifteen 20 s windows.
        auto session = flowSession(QVector<qint16>(25 * 300, flow));
        calcFlowChannels(session.get());

        QVERIFY(!session->eventlist().contains(ch::RespRate));
        const QList<float> values = valuesOf(*session, ch::SteadyBreathing);
        QCOMPARE(values.size(), 15);
        QCOMPARE(values.mid(0, 2), firstValues);
        const EventList *steady = session->eventlist().value(ch::SteadyBreathing).first();
        QVERIFY(std::isfinite(steady->max()));
        QCOMPARE(steady->rate(), 20000.0F);
        QCOMPARE(steady->first(), start());
    }

    void standardDeviation()
    {
        QCOMPARE(stdDev(QList<float>{2, 4, 4, 4, 5, 5, 7, 9}), 2.0F);
        QCOMPARE(stdDev(QList<float>{3, 3, 3}), 0.0F);
        QVERIFY(std::isnan(stdDev(QList<float>{})));
    }

    void steadyBreathingSpans_data()
    {
        QTest::addColumn<float>("rate");
        QTest::addColumn<QList<int>>("segments"); // value x 8 (raw), count; repeated
        QTest::addColumn<QList<qint64>>("ends");    // ms after the first sample
        QTest::addColumn<QList<float>>("lengths");

        QTest::newRow("60 s recorded") << 1000.0F << QList<int>{160, 5, 40, 60, 160, 5}
                                       << QList<qint64>{65000} << QList<float>{60};
        QTest::newRow("59.9 s not recorded") << 100.0F << QList<int>{160, 5, 40, 599, 160, 5} << QList<qint64>{}
                                             << QList<float>{};
        QTest::newRow("exactly 10 keeps the span open")
            << 1000.0F << QList<int>{160, 5, 40, 30, 80, 40, 160, 5} << QList<qint64>{75000} << QList<float>{70};
        QTest::newRow("open span ends at the last sample")
            << 1000.0F << QList<int>{160, 5, 40, 100} << QList<qint64>{104000} << QList<float>{99};
    }

    void steadyBreathingSpans()
    {
        QFETCH(float, rate);
        QFETCH(QList<int>, segments);
        QFETCH(QList<qint64>, ends);
        QFETCH(QList<float>, lengths);

        QVector<qint16> raw;
        for (int i = 0; i + 1 < segments.size(); i += 2)
            raw += QVector<qint16>(segments[i + 1], qint16(segments[i]));
        std::unique_ptr<Session> session(m_fixture->make(m_fixture->cpap, start(), start() + 3600000));
        addWaveform(*session, ch::SteadyBreathing, start(), raw, rate, 0.125F);

        flagSteadyBreathingSpans(session.get());
        QCOMPARE(timesOf(*session, ch::SteadyBreathingSpan), ends);
        QCOMPARE(valuesOf(*session, ch::SteadyBreathingSpan), lengths);
    }

    void userFlowRestrictionFlags_data()
    {
        QTest::addColumn<bool>("duplicates");
        QTest::addColumn<bool>("apnea");
        QTest::addColumn<bool>("resync");
        QTest::addColumn<QList<qint64>>("flag1");
        QTest::addColumn<QList<qint64>>("flag2");
        QTest::addColumn<qint64>("apneaEnd");

        // The 12 s pause between the flow above 20 % (6 L/min) of the peaks ends at 52.12 s; above
        // 50 % it ends at 52.32 s and is the same pause as the first flag.
        QTest::newRow("flagged once") << false << false << false << QList<qint64>{52120} << QList<qint64>{}
                                      << qint64(0);
        QTest::newRow("duplicates allowed") << true << false << false << QList<qint64>{52120}
                                            << QList<qint64>{52320} << qint64(0);
        QTest::newRow("apnea already there") << false << true << false << QList<qint64>{} << QList<qint64>{}
                                             << qint64(50000);
        // Each flag the apnea matches moves it onto that flag.
        QTest::newRow("apnea moved onto the flags") << false << true << true << QList<qint64>{} << QList<qint64>{}
                                                    << qint64(52320);
    }

    void userFlowRestrictionFlags()
    {
        QFETCH(bool, duplicates);
        QFETCH(bool, apnea);
        QFETCH(bool, resync);
        QFETCH(QList<qint64>, flag1);
        QFETCH(QList<qint64>, flag2);
        QFETCH(qint64, apneaEnd);

        set(kKeyUserEventFlagging, true);
        set(kKeyUserFlowRestriction, 20.0);
        set(kKeyUserEventDuration, 8.0);
        set(kKeyUserFlowRestriction2, 50.0);
        set(kKeyUserEventDuration2, 8.0);
        set(kKeyUserEventDuplicates, duplicates);
        set(kKeyResyncFromUserFlagging, resync);

        // Ten breaths, a 12 s pause with no flow, ten breaths.
        QVector<qint16> flow = breathing(10, 50, 50, 30.0);
        flow += QVector<qint16>(300, 0);
        flow += breathing(10, 50, 50, 30.0);
        auto session = flowSession(flow);
        if (apnea)
            addEvents(*session, ch::Obstructive, {{start() + 50000, 10}});
        calcFlowChannels(session.get());

        QCOMPARE(timesOf(*session, ch::UserFlag1), flag1);
        QCOMPARE(valuesOf(*session, ch::UserFlag1), QList<float>(flag1.size(), 12.0F));
        QCOMPARE(timesOf(*session, ch::UserFlag2), flag2);
        QCOMPARE(valuesOf(*session, ch::UserFlag2), QList<float>(flag2.size(), 12.0F));
        if (apnea) {
            QCOMPARE(timesOf(*session, ch::Obstructive), QList<qint64>{apneaEnd});
            QCOMPARE(valuesOf(*session, ch::Obstructive), QList<float>{resync ? 12.0F : 10.0F});
        }
    }

    void openFlowRefusesNullAndCapsLongLists()
    {
        FlowParser parser;
        {
            LogCapture log;
            parser.openFlow(nullptr, nullptr);
            QCOMPARE(log.count(QtDebugMsg, QStringLiteral("called FlowParser::processFlow() with a null EventList!")),
                     1);
            QVERIFY(parser.breaths().isEmpty());
        }

        std::unique_ptr<Session> session(m_fixture->make(m_fixture->cpap, start(), start() + 3600000));
        EventList *list = addWaveform(*session, ch::FlowRate, start(),
                                      QVector<qint16>(max_filter_buf_size_entries + 1, 10), kRate, kFlowGain);
        LogCapture log;
        parser.openFlow(session.get(), list);
        QCOMPARE(parser.sampleCount(), max_filter_buf_size_entries);
        const QStringList lines = log.texts(QtDebugMsg);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().startsWith(
            QStringLiteral("Error: Sample size exceeds max_filter_buf_size_entries in FlowParser::openFlow()..")));
        QVERIFY(lines.first().endsWith(QStringLiteral("2146305   >   2146304")));
    }

    void otherMachinesAreLeftAlone()
    {
        std::unique_ptr<Session> session(m_fixture->make(m_fixture->oximeter, start(), start() + 400000));
        addWaveform(*session, ch::FlowRate, start(), breathing(10, 40, 60, 30.0), kRate, kFlowGain);
        calcFlowChannels(session.get());
        QCOMPARE(session->eventlist().size(), 1);
    }
};

QUILM_TEST_GUILESS_MAIN(FlowAnalysisTest)
#include "tst_flowAnalysis.moc"
