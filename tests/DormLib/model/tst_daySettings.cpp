#include <QtTest>

#include "DormLib/common/displayStrings.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"
#include "support/dayFixture.h"
#include "support/logCapture.h"
#include "support/testMain.h"

#include <cfloat>

namespace {

// Relief settings of a made-up device: the level has an option text for 3 only.
constexpr ChannelID ReliefMode = 0xE9F0;
constexpr ChannelID ReliefLevel = 0xE9F1;

// A loader that is not a pressure-device loader.
class PlainLoader : public MachineLoader
{
public:
    PlainLoader() : MachineLoader(MT_CPAP) {}
    const QString &loaderName() const override { return m_name; }

private:
    QString m_name = QStringLiteral("Plain");
};

// "Code=value,Code=value" into the session's settings.
void applySettings(Session *s, const QString &text)
{
    for (const QString &pair : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = pair.split(QLatin1Char('='));
        const ChannelID code = schema::channelList[parts[0]].id();
        QVERIFY2(code != 0, qPrintable(parts[0]));
        s->s_settings.insert(code, parts[1].toDouble());
    }
}

} // namespace

class TestDaySettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initializeStrings();
        schema::init();
        using namespace schema;
        auto *mode = new Channel(ReliefMode, SETTING, MT_CPAP, SESSION, QStringLiteral("TestReliefMode"),
                                 QStringLiteral("Relief mode"), QString(), QStringLiteral("Relief mode"), QString(),
                                 INTEGER, QColor(Qt::black), 0);
        mode->addOption(0, QStringLiteral("Off"));
        mode->addOption(1, QStringLiteral("Full Time"));
        auto *level = new Channel(ReliefLevel, SETTING, MT_CPAP, SESSION, QStringLiteral("TestReliefLevel"),
                                  QStringLiteral("Relief level"), QString(), QStringLiteral("Relief level"),
                                  QStringLiteral("step"), INTEGER, QColor(Qt::black), 0);
        level->addOption(3, QStringLiteral("Max"));
        channelList.add(QStringLiteral("CPAP"), mode);
        channelList.add(QStringLiteral("CPAP"), level);
    }

    void minAndMaxSkipJournalSessions()
    {
        DayFixture f;
        applySettings(f.addHours(f.cpap, 22, 23), QStringLiteral("Pressure=8"));
        applySettings(f.addHours(f.journal, 0, 1), QStringLiteral("Pressure=20"));
        Session *off = f.addHours(f.cpap, 1, 2);
        off->s_enabled = false;
        applySettings(off, QStringLiteral("Pressure=100"));

        QCOMPARE(f.day->settingsMax(ch::Pressure), 8.0F);
        QCOMPARE(f.day->settingsMin(ch::Pressure), 8.0F);
        QCOMPARE(f.day->settingsSum(ch::Pressure), 28.0F);
        QCOMPARE(f.day->settingsAvg(ch::Pressure), 14.0F);
        QCOMPARE(f.day->settingsWavg(ch::Pressure), 14.0F);
    }

    void settingHeldOnlyByJournalExists()
    {
        DayFixture f;
        applySettings(f.addHours(f.journal, 0, 1), QStringLiteral("Weight=70"));
        QVERIFY(f.day->settingExists(ch::Weight));
        QCOMPARE(f.day->settingsMax(ch::Weight), -FLT_MAX);
    }

    void missingSettingGivesTheMarkers()
    {
        DayFixture f;
        applySettings(f.addHours(f.cpap, 22, 23), QStringLiteral("EPAP=5"));
        QCOMPARE(f.day->settingsMax(ch::Pressure), -FLT_MAX);
        QCOMPARE(f.day->settingsMin(ch::Pressure), FLT_MAX);
        QCOMPARE(f.day->settingsSum(ch::Pressure), 0.0F);
        QCOMPARE(f.day->settingsAvg(ch::Pressure), 0.0F);
        QCOMPARE(f.day->settingsWavg(ch::Pressure), 0.0F);
        QVERIFY(!f.day->settingExists(ch::Pressure));
    }

    void weightedByMaskOnHours()
    {
        DayFixture f;
        applySettings(f.addHours(f.cpap, 20, 21), QStringLiteral("Pressure=8"));
        applySettings(f.addHours(f.cpap, 21, 24), QStringLiteral("Pressure=12"));
        QCOMPARE(f.day->settingsWavg(ch::Pressure), 11.0F);
        QCOMPARE(f.day->settingsAvg(ch::Pressure), 10.0F);

        // Slices without mask-on time weigh nothing, whatever the session's length.
        Session *masked = f.addHours(f.cpap, 24, 30);
        masked->s_slices = {{DayFixture::at(24), DayFixture::at(30), 3}};
        applySettings(masked, QStringLiteral("Pressure=40"));
        QCOMPARE(f.day->settingsWavg(ch::Pressure), 11.0F);
    }

    void modeOfANonCPAPSessionIsLeftOut()
    {
        DayFixture f;
        applySettings(f.addHours(f.cpap, 22, 23), QStringLiteral("PAPMode=2"));
        Session *oxi = f.addHours(f.oximeter, 22, 23);
        applySettings(oxi, QStringLiteral("PAPMode=4"));
        LogCapture log;
        QCOMPARE(f.day->settingsWavg(ch::PAPMode), 2.0F);
        QCOMPARE(log.texts(QtWarningMsg),
                 QStringList{QString::number(oxi->s_session) + QStringLiteral(" non-CPAP session with CPAP mode setting")});
    }

    void pressureChannel_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<ChannelID>>("withData");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bilevel prefers IPAP") << 3 << QList<ChannelID>{ch::Pressure, ch::IPAP} << "IPAP";
        QTest::newRow("CPAP prefers Pressure") << 1 << QList<ChannelID>{ch::Pressure, ch::IPAP} << "Pressure";
        QTest::newRow("auto with only IPAPSet") << 2 << QList<ChannelID>{ch::IPAPSet} << "IPAPSet";
        QTest::newRow("ventilation falls back to PressureSet") << 9 << QList<ChannelID>{ch::PressureSet}
                                                               << "PressureSet";
        QTest::newRow("nothing") << 1 << QList<ChannelID>{} << "";
    }

    void pressureChannel()
    {
        QFETCH(int, mode);
        QFETCH(QList<ChannelID>, withData);
        QFETCH(QString, expected);
        DayFixture f;
        Session *s = f.addHours(f.cpap, 22, 23);
        s->s_settings.insert(ch::PAPMode, mode);
        for (ChannelID code : withData)
            s->s_count.insert(code, 1);
        LogCapture log;
        const ChannelID result = f.day->getPressureChannel();
        QCOMPARE(schema::channelList[result].isNull() ? QString() : schema::channelList[result].code(), expected);
        if (expected.isEmpty())
            QCOMPARE(log.texts(QtDebugMsg), QStringList{QStringLiteral("No pressure channel for  \"CPAP\"")});
    }

    void modeText_data()
    {
        QTest::addColumn<double>("firstMode");
        QTest::addColumn<double>("secondMode");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::newRow("half rounds up") << 2.0 << 3.0 << 3 << "Fixed Bi-Level";
        QTest::newRow("negative half rounds away from zero") << -1.0 << 0.0 << -1 << "";
        QTest::newRow("CPAP") << 1.0 << 1.0 << 1 << "CPAP";
    }

    void modeText()
    {
        QFETCH(double, firstMode);
        QFETCH(double, secondMode);
        DayFixture f;
        f.addHours(f.cpap, 22, 23)->s_settings.insert(ch::PAPMode, firstMode);
        f.addHours(f.cpap, 23, 24)->s_settings.insert(ch::PAPMode, secondMode);
        QTEST(f.day->cpapMode(), "mode");
        QTEST(f.day->cpapModeText(), "text");
    }

    void modeTextWithoutACPAPLoader()
    {
        DayFixture f;
        QCOMPARE(f.day->cpapModeText(), QStringLiteral("Error"));
        QCOMPARE(f.day->getPressureRelief(), QStringLiteral("Error"));
        QCOMPARE(f.day->cpapMode(), 0);

        PlainLoader plain;
        f.cpap->m_loader = &plain;
        f.addHours(f.cpap, 22, 23)->s_settings.insert(ch::PAPMode, 1);
        QCOMPARE(f.day->cpapModeText(), QStringLiteral("ERROR:NOT AVAILABLE"));
        QCOMPARE(f.day->getPressureRelief(), QStringLiteral("ERROR:NOT AVAILABLE"));
    }

    void pressureSettings_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fixed shows the smallest") << "PAPMode=1,Pressure=8" << "PAPMode=1,Pressure=10"
                                                  << "Fixed 8.0 (cmH2O)";
        QTest::newRow("auto") << "PAPMode=2,PressureMin=4,PressureMax=15" << "" << "Min 4.0 Max 15.0 (cmH2O)";
        QTest::newRow("auto, max missing") << "PAPMode=2,PressureMin=4" << "" << "Min 4.0 Max n/a (cmH2O)";
        QTest::newRow("fixed bilevel") << "PAPMode=3,EPAP=5,IPAP=10" << "" << "EPAP 5.0 IPAP 10.0 (cmH2O)";
        QTest::newRow("auto bilevel, fixed PS") << "PAPMode=4,PS=4,EPAPLo=5,IPAPHi=20" << ""
                                                << "PS 4.0 over 5.0-20.0 (cmH2O)";
        QTest::newRow("auto bilevel, variable PS") << "PAPMode=5,EPAPLo=5,IPAPHi=20,PSMin=4,PSMax=8"
                                                   << "PAPMode=5,PSMin=3,PSMax=10"
                                                   << "Min EPAP 5.0 Max IPAP 20.0 PS 3.0-10.0 (cmH2O)";
        QTest::newRow("ASV, variable EPAP") << "PAPMode=7,EPAPLo=5,IPAPHi=20,PSMin=4,PSMax=8"
                                            << "PAPMode=7,PSMin=3,PSMax=10"
                                            << "Min EPAP 5.0 Max IPAP 20.0 PS 3.0-10.0 (cmH2O)";
        QTest::newRow("ASV, fixed EPAP") << "PAPMode=6,EPAP=6,PSMin=3,PSMax=10" << ""
                                         << "EPAP 6.0 PS 3.0-10.0 (cmH2O)";
        QTest::newRow("AVAPS with EPAPHi") << "PAPMode=8,EPAP=6,EPAPLo=5,EPAPHi=9,PSMin=3,PSMax=10" << ""
                                           << "EPAP 5.0-9.0 PS 3.0-10.0 (cmH2O)";
        QTest::newRow("AVAPS without EPAPHi") << "PAPMode=8,EPAP=6,EPAPLo=5,PSMin=3,PSMax=10" << ""
                                              << "EPAP 6.0 PS 3.0-10.0 (cmH2O)";
        QTest::newRow("mode 9") << "PAPMode=9,EEPAPLo=5,EEPAPHi=9,PSMin=3,PSMax=10" << ""
                                << "Min EEPAP 5.0 Max EEPAP 9.0 PDIFF 3.0-10.0 (cmH2O)";
        QTest::newRow("largest mode of the day") << "PAPMode=2,PressureMin=4,PressureMax=15"
                                                 << "PAPMode=5,EPAPLo=5,IPAPHi=20,PSMin=3,PSMax=10"
                                                 << "Min EPAP 5.0 Max IPAP 20.0 PS 3.0-10.0 (cmH2O)";
        QTest::newRow("no mode") << "Pressure=8" << "" << "Unknown";
        QTest::newRow("unknown mode") << "PAPMode=10,Pressure=8" << "" << "Unknown";
    }

    void pressureSettings()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        DayFixture f;
        applySettings(f.addHours(f.cpap, 22, 23), first);
        applySettings(f.addHours(f.cpap, 23, 24), second);
        QTEST(f.day->getPressureSettings(), "expected");
    }

    void pressureSettingsWithoutACPAPMachine()
    {
        DayFixture f;
        applySettings(f.addHours(f.oximeter, 22, 23), QStringLiteral("PAPMode=1,Pressure=8"));
        LogCapture log;
        QCOMPARE(f.day->getPressureSettings(), QString());
        QCOMPARE(log.texts(QtCriticalMsg),
                 QStringList{QStringLiteral("getPressureSettings called with no CPAP machine record")});
    }

    void formattedPressure_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("no minimum") << FLT_MAX << "n/a";
        QTest::newRow("no maximum") << -FLT_MAX << "n/a";
        QTest::newRow("rounds to one decimal") << 9.96F << "10.0";
        QTest::newRow("zero") << 0.0F << "0.0";
    }

    void formattedPressure()
    {
        QFETCH(float, value);
        QTEST(formatPressure(value), "text");
    }

    void pressureRelief_data()
    {
        QTest::addColumn<bool>("followsLevel");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("expected");
        // A SleepStyle's relief text follows its level.
        const bool other = false;
        const bool sleepStyle = true;
        QTest::newRow("mode and level") << other << "EPR: " << "TestReliefMode=1,TestReliefLevel=2" << ""
                                        << "EPR: Full Time 2 step";
        QTest::newRow("level option text") << other << "EPR: " << "TestReliefMode=1,TestReliefLevel=3" << ""
                                           << "EPR: Full Time Max";
        QTest::newRow("negative level left out") << other << "EPR: " << "TestReliefMode=1,TestReliefLevel=-1" << ""
                                                 << "EPR: Full Time";
        QTest::newRow("no mode setting") << other << "EPR:" << "TestReliefLevel=2" << "" << "EPR: 2 step";
        QTest::newRow("neither") << other << "EPR:" << "Pressure=8" << "" << "None";
        QTest::newRow("sleepstyle varies") << sleepStyle << "SA" << "TestReliefMode=1,TestReliefLevel=1"
                                           << "TestReliefMode=1,TestReliefLevel=2" << "SA varies";
        QTest::newRow("sleepstyle steady digits") << sleepStyle << "SA" << "TestReliefMode=1,TestReliefLevel=2"
                                                  << "TestReliefMode=1,TestReliefLevel=2" << "SA 2 step";
        QTest::newRow("sleepstyle option text though varying")
            << sleepStyle << "SA" << "TestReliefMode=1,TestReliefLevel=2" << "TestReliefMode=1,TestReliefLevel=4"
            << "SA Max";
        QTest::newRow("sleepstyle without mode") << sleepStyle << "SA" << "TestReliefLevel=2" << "" << "SA";
        QTest::newRow("sleepstyle level -1") << sleepStyle << "SA" << "TestReliefMode=1,TestReliefLevel=-1" << ""
                                             << "None";
        QTest::newRow("sleepstyle without level") << sleepStyle << "SA" << "TestReliefMode=1" << "" << "None";
    }

    void pressureRelief()
    {
        QFETCH(bool, followsLevel);
        QFETCH(QString, label);
        QFETCH(QString, first);
        QFETCH(QString, second);
        DayFixture f;
        f.loader.reliefLabel = label;
        f.loader.reliefMode = ReliefMode;
        f.loader.reliefLevel = ReliefLevel;
        f.loader.followsLevel = followsLevel;
        applySettings(f.addHours(f.cpap, 22, 23), first);
        applySettings(f.addHours(f.cpap, 23, 24), second);
        QTEST(f.day->getPressureRelief(), "expected");
    }

    void reliefWithoutChannelsIsNone()
    {
        DayFixture f;
        applySettings(f.addHours(f.cpap, 22, 23), QStringLiteral("TestReliefMode=1,TestReliefLevel=2"));
        QCOMPARE(f.day->getPressureRelief(), QStringLiteral("None"));
    }

    void referenceLineValues_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<float>("expected");
        QTest::newRow("zero line") << 0 << 0.0F;
        QTest::newRow("minimum") << 1 << 2.0F;
        QTest::newRow("middle: median") << 2 << 2.0F;
        QTest::newRow("percentile: 95%") << 3 << 3.0F;
        QTest::newRow("maximum: true max") << 4 << 40.0F;
        QTest::newRow("upper threshold") << 5 << 30.0F;
        QTest::newRow("lower threshold") << 6 << 4.0F;
        QTest::newRow("unknown kind") << 7 << 0.0F;
    }

    void referenceLineValues()
    {
        QFETCH(int, kind);
        QFETCH(float, expected);
        DayFixture f;
        f.profile->general->setPrefCalcMiddle(0);
        f.profile->general->setPrefCalcMax(0);
        f.profile->general->setPrefCalcPercentile(95.0);
        schema::Channel &channel = schema::channelList[ReliefLevel];
        channel.setUpperThreshold(30);
        channel.setLowerThreshold(4);
        Session *s = f.addHours(f.cpap, 22, 23);
        s->s_min[ReliefLevel] = 2;
        s->s_max[ReliefLevel] = 40;
        s->s_valueSummary[ReliefLevel] = {{1, 1}, {2, 3}, {3, 2}};
        s->s_gain[ReliefLevel] = 1;
        const float value = f.day->calcValue(ReliefLevel, schema::ChannelCalcType(kind));
        channel.setUpperThreshold(0);
        channel.setLowerThreshold(0);
        QCOMPARE(value, expected);
    }
};

QUILM_TEST_GUILESS_MAIN(TestDaySettings)
#include "tst_daySettings.moc"
