#include <QtTest>

#include "DormLib/common/displayStrings.h"
#include "DormLib/loaders/resmed/resmedChannels.h"
#include "DormLib/loaders/resmed/resmedDay.h"
#include "DormLib/loaders/resmed/resmedSessionSettings.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"
#include "support/logCapture.h"
#include "support/testMain.h"

#include <functional>

Q_DECLARE_METATYPE(STRRecord)

namespace {

typedef std::function<void(STRRecord &)> RecordSetup;
// Expected settings as "channel id -> value"; the value's type (float, int, double) counts.
typedef QList<QPair<ChannelID, QVariant>> Expected;

QString describe(const QHash<ChannelID, QVariant> &settings)
{
    QStringList parts;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        parts << QStringLiteral("0x%1=%2(%3)")
                     .arg(it.key(), 0, 16)
                     .arg(it.value().toString())
                     .arg(QString::fromLatin1(it.value().typeName()));
    parts.sort();
    return parts.join(QLatin1Char(' '));
}

} // namespace

Q_DECLARE_METATYPE(RecordSetup)
Q_DECLARE_METATYPE(Expected)

class TestResmedSessionSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initializeStrings();
        schema::init();
        registerResmedChannels();
        QVERIFY(RMS9_Mode != 0);
    }

    void settingsFromRecord_data()
    {
        QTest::addColumn<RecordSetup>("setup");
        QTest::addColumn<Expected>("expected");
        QTest::addColumn<QString>("debugLine");

        QTest::newRow("CPAP keeps only the set pressure")
            << RecordSetup([](STRRecord &r) {
                   r.mode = 1; r.rms9_mode = 0; r.set_pressure = 10; r.min_pressure = 4; r.max_pressure = 20;
               })
            << Expected{ { ch::PAPMode, 1.0F }, { RMS9_Mode, 0.0F }, { ch::Pressure, 10.0F } } << QString();
        QTest::newRow("APAP with zero minimum stores it")
            << RecordSetup([](STRRecord &r) { r.mode = 2; r.rms9_mode = 1; r.min_pressure = 0; r.max_pressure = 15; })
            << Expected{ { ch::PAPMode, 2.0F }, { RMS9_Mode, 1.0F }, { ch::PressureMin, 0.0F },
                         { ch::PressureMax, 15.0F } }
            << QStringLiteral("Min Pressure is zero, R.mode is 2");
        QTest::newRow("fixed bi-level with timing")
            << RecordSetup([](STRRecord &r) {
                   r.mode = 3; r.rms9_mode = 3; r.epap = 5; r.ipap = 12; r.s_Cycle = 2; r.s_Trigger = 1;
                   r.s_TiMax = 2.5F; r.s_RiseEnable = 1; r.s_RiseTime = 300;
               })
            << Expected{ { ch::PAPMode, 3.0F }, { RMS9_Mode, 3.0F }, { ch::EPAP, 5.0F }, { ch::IPAP, 12.0F },
                         { RMAS1x_Cycle, 2 }, { RMAS1x_Trigger, 1 }, { RMAS1x_TiMax, 2.5F },
                         { RMAS1x_RiseEnable, 1 }, { RMAS1x_RiseTime, 300.0F } }
            << QString();
        QTest::newRow("iVAPS skips zero EPAP, adds its own settings")
            << RecordSetup([](STRRecord &r) {
                   r.mode = 8; r.rms9_mode = 9; r.epapAuto = 0; r.epap = 0; r.min_ps = 4; r.max_ps = 10;
                   r.ps = 0; r.s_iVAPS_Height = 170; r.ramp_pressure = 4;
               })
            << Expected{ { ch::PAPMode, 8.0F }, { RMS9_Mode, 9.0F }, { ch::PSMin, 4.0F }, { ch::PSMax, 10.0F },
                         { RMVENT_iHeight, 170.0F }, { RMVENT_AutoEPAP, 0 }, { RMVENT_StartEPAP, 4.0F } }
            << QString();
        QTest::newRow("other mode stores every pressure above zero")
            << RecordSetup([](STRRecord &r) {
                   r.mode = 5; r.rms9_mode = 5; r.set_pressure = 0; r.min_pressure = 6; r.ipap = 14; r.epap = 6;
               })
            << Expected{ { ch::PAPMode, 5.0F }, { RMS9_Mode, 5.0F }, { ch::PressureMin, 6.0F },
                         { ch::EPAP, 6.0F }, { ch::IPAP, 14.0F } }
            << QStringLiteral("Setting session pressures for R.mode 5");
        QTest::newRow("no mode: accessories only")
            << RecordSetup([](STRRecord &r) {
                   r.set_pressure = 10; r.epr = 1; r.epr_level = 3; r.ramp_enable = 1; r.ramp_time = 20;
                   r.ramp_pressure = 4; r.s_HumEnable = 1; r.s_HumLevel = 3.9999998F; r.s_TempEnable = 0; r.s_Temp = 27;
                   r.s_Mask = 2; r.s_Comfort = 1;
               })
            << Expected{ { EPR, 1 }, { EPRLevel, 3 }, { RMS9_RampEnable, 1 }, { ch::RampTime, 20.0F },
                         { ch::RampPressure, 4.0F }, { RMS9_HumidStat, 1 }, { RMS9_HumidLevel, 4 },
                         { RMS9_TempEnable, 0 }, { RMS9_Mask, 2 }, { RMAS1x_Comfort, 1 } }
            << QString();
        QTest::newRow("ramp off and EPR off")
            << RecordSetup([](STRRecord &r) { r.ramp_enable = 0; r.ramp_time = 20; r.epr = 0; r.epr_level = 2; })
            << Expected{ { RMS9_RampEnable, 0 }, { EPR, 0 } } << QString();
        QTest::newRow("bi-level ramp start goes to start EPAP")
            << RecordSetup([](STRRecord &r) {
                   r.mode = 4; r.rms9_mode = 6; r.ramp_enable = 1; r.ramp_pressure = 5; r.min_epap = 5;
               })
            << Expected{ { ch::PAPMode, 4.0F }, { RMS9_Mode, 6.0F }, { ch::EPAPLo, 5.0F }, { RMS9_RampEnable, 1 },
                         { RMVENT_StartEPAP, 5.0F } }
            << QString();
        QTest::newRow("S/T rates only in their modes")
            << RecordSetup([](STRRecord &r) {
                   r.rms9_mode = 4; r.s_iBR = 12; r.s_TgtRR = 14; r.s_BackupRate = 10; r.s_RespRate = 16;
               })
            << Expected{ { RMVENT_iBR, 12.0F }, { RMVENT_iRespRate, 14.0F }, { RMVENT_BackupRate, 10.0F } }
            << QString();
    }

    void settingsFromRecord()
    {
        QFETCH(RecordSetup, setup);
        QFETCH(Expected, expected);
        QFETCH(QString, debugLine);

        STRRecord r;
        setup(r);
        Session sess(nullptr, 1);
        LogCapture log;
        applySTRSettings(&sess, r);

        QHash<ChannelID, QVariant> want;
        for (const auto &e : expected)
            want.insert(e.first, e.second);
        const auto &got = sess.settings();
        QCOMPARE(describe(got), describe(want));
        if (!debugLine.isEmpty())
            QCOMPARE(log.count(QtDebugMsg, debugLine), 1);
    }

    void summaryOfSummaryOnlySession()
    {
        STRRecord r;
        r.leakmed = 0; r.leakmax = 30;
        r.rr50 = -1; r.rrmax = 20;   // median absent: no maximum
        r.tv50 = 400; r.tvmax = 700;
        r.oai = 2.0F; r.hi = 0; r.cai = 0.5F;

        Session sess(nullptr, 1);
        sess.set_first(0);
        sess.set_last(7 * 3600000LL);
        applySTRSummary(&sess, r);

        QCOMPARE(sess.Max(ch::Leak), 30.0F);
        QCOMPARE(sess.Max(ch::TidalVolume), 700.0F);
        QCOMPARE(sess.Max(ch::RespRate), 0.0F);
        QCOMPARE(sess.cph(ch::Obstructive), 2.0F);
        QCOMPARE(sess.count(ch::Obstructive), 14.0F);
        QCOMPARE(sess.count(ch::ClearAirway), 3.5F);
        QCOMPARE(sess.count(ch::Hypopnea), 0.0F);
    }

    // The apneas of AI that OAI, CAI and UAI leave unsorted count as apneas of no kind, so that
    // the day's AHI is AI + HI; a rest below the indices' tenth is their rounding.
    void unsortedApneasOfSummaryOnlySession_data()
    {
        QTest::addColumn<float>("ai");
        QTest::addColumn<float>("oai");
        QTest::addColumn<float>("cai");
        QTest::addColumn<float>("uai");
        QTest::addColumn<float>("apneas"); // an hour, of no kind
        QTest::addColumn<float>("ahi");    // with HI 0.5

        QTest::newRow("no kind given") << 2.1F << -1.0F << -1.0F << -1.0F << 2.1F << 2.6F;
        QTest::newRow("kinds given as 0") << 2.1F << 0.0F << 0.0F << 0.0F << 2.1F << 2.6F;
        QTest::newRow("some sorted") << 1.9F << 1.0F << 0.5F << 0.2F << 0.4F << 2.4F;
        QTest::newRow("all sorted") << 2.0F << 1.2F << 0.8F << 0.0F << 0.0F << 2.5F;
        QTest::newRow("sorted above AI by rounding") << 1.9F << 1.2F << 0.8F << -1.0F << 0.0F << 2.5F;
        QTest::newRow("AI not given") << -1.0F << 1.2F << -1.0F << 0.3F << 0.3F << 2.0F;
    }
    void unsortedApneasOfSummaryOnlySession()
    {
        QFETCH(float, ai);
        QFETCH(float, oai);
        QFETCH(float, cai);
        QFETCH(float, uai);
        QFETCH(float, apneas);
        QFETCH(float, ahi);

        STRRecord r;
        r.ai = ai;
        r.oai = oai;
        r.cai = cai;
        r.uai = uai;
        r.hi = 0.5F;
        Session sess(nullptr, 1);
        sess.set_first(0);
        sess.set_last(5 * 3600000LL);
        applySTRSummary(&sess, r);

        QCOMPARE(qRound(sess.cph(ch::Apnea) * 100), qRound(apneas * 100));
        QCOMPARE(qRound(sess.count(ch::Apnea) * 100), qRound(apneas * 5 * 100));
        float events = 0;
        for (ChannelID code : {ch::Obstructive, ch::ClearAirway, ch::Apnea, ch::Hypopnea})
            events += sess.count(code);
        QCOMPARE(qRound(events / 5 * 100), qRound(ahi * 100));
    }

    void summaryCountsUseMaskOnSlices()
    {
        STRRecord r;
        r.hi = 4.0F;
        Session sess(nullptr, 1);
        sess.set_first(0);
        sess.set_last(8 * 3600000LL);
        sess.slices() << SessionSlice(0, 2 * 3600000LL) << SessionSlice(2 * 3600000LL, 3 * 3600000LL, 0)
                      << SessionSlice(3 * 3600000LL, 4 * 3600000LL);
        applySTRSummary(&sess, r);
        QCOMPARE(sess.count(ch::Hypopnea), 12.0F);
    }

    void guessedMode_data()
    {
        QTest::addColumn<QList<qint16>>("raw");   // pressure in 0.01 cmH2O
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("pressure");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");

        QTest::newRow("steady") << QList<qint16>{ 800, 800, 800 } << 1 << 8.0 << -1.0 << -1.0;
        QTest::newRow("varying") << QList<qint16>{ 604, 900, 1196 } << 2 << -1.0 << 6.0 << 12.0;
        QTest::newRow("just under a tenth") << QList<qint16>{ 1004, 1012 } << 1 << 10.1 << -1.0 << -1.0;
    }

    void guessedMode()
    {
        QFETCH(QList<qint16>, raw);
        QFETCH(int, mode);
        QFETCH(double, pressure);
        QFETCH(double, low);
        QFETCH(double, high);

        Session sess(nullptr, 1);
        EventList *list = sess.AddEventList(ch::Pressure, EventListType::Event, 0.01F);
        for (int i = 0; i < raw.size(); ++i)
            list->AddEvent(1000LL * (i + 1), raw[i]);
        guessPAPMode(&sess);

        const auto &s = sess.settings();
        QCOMPARE(s.value(ch::PAPMode), QVariant(mode));
        QCOMPARE(s.value(ch::PAPMode).typeId(), QMetaType::Int);
        if (pressure >= 0) {
            QCOMPARE(s.value(ch::Pressure).toDouble(), pressure);
            QVERIFY(!s.contains(ch::PressureMin));
        } else {
            QCOMPARE(s.value(ch::PressureMin).toDouble(), low);
            QCOMPARE(s.value(ch::PressureMax).toDouble(), high);
            QVERIFY(!s.contains(ch::Pressure));
        }
    }
};

QUILM_TEST_GUILESS_MAIN(TestResmedSessionSettings)
#include "tst_resmedSessionSettings.moc"
