#include <QtTest>

#include "DormLib/common/displayStrings.h"
#include "DormLib/loaders/resmed/resmedChannels.h"
#include "DormLib/loaders/resmed/resmedDay.h"
#include "DormLib/loaders/resmed/resmedEDFInfo.h"
#include "DormLib/loaders/resmed/resmedSessionSettings.h"
#include "DormLib/loaders/resmed/resmedStr.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/schema.h"
#include "support/logCapture.h"
#include "support/resmed/strFileBuilder.h"
#include "support/testMain.h"

#include <functional>
#include <memory>

namespace {

// label -> physical value of the one record; values given at a gain of 0.01.
typedef QList<QPair<QByteArray, double>> Values;

const QString kEprDebug = QStringLiteral(
    "If you can read this, please tell the developers you found a ResMed with EPR but no EPR_LEVEL so he can "
    "remove this warning");

// The record read from a one-day STR file holding the values, and further signals.
STRRecord readRecord(const Values &values, bool newNumbering, const QList<edfwriter::Signal> &more = {})
{
    QList<edfwriter::Signal> signalList;
    for (const auto &v : values)
        signalList << strfile::signal(v.first, { v.second }, 0.01);
    signalList << more;
    const QByteArray bytes = edfwriter::build(strfile::file(QDate(2024, 3, 1), 1, QStringLiteral("1"), signalList));
    ResMedEDFInfo edf;
    STRRecord r;
    if (!edf.Open(bytes) || !edf.Parse()) {
        qWarning() << "test STR file did not parse";
        return r;
    }
    r.date = QDate(2024, 3, 1);
    readSTRSettings(edf, 0, newNumbering, r);
    return r;
}

// A record field by name, as a double.
double field(const STRRecord &r, const QString &name)
{
    static const QHash<QString, std::function<double(const STRRecord &)>> fields{
        { "mode", [](const STRRecord &r) { return r.mode; } },
        { "rms9_mode", [](const STRRecord &r) { return r.rms9_mode; } },
        { "ramp_pressure", [](const STRRecord &r) { return r.ramp_pressure; } },
        { "ramp_time", [](const STRRecord &r) { return r.ramp_time; } },
        { "ramp_enable", [](const STRRecord &r) { return r.ramp_enable; } },
        { "max_pressure", [](const STRRecord &r) { return r.max_pressure; } },
        { "min_pressure", [](const STRRecord &r) { return r.min_pressure; } },
        { "set_pressure", [](const STRRecord &r) { return r.set_pressure; } },
        { "s_Mask", [](const STRRecord &r) { return r.s_Mask; } },
        { "s_PtAccess", [](const STRRecord &r) { return r.s_PtAccess; } },
        { "s_PtView", [](const STRRecord &r) { return r.s_PtView; } },
        { "s_HumEnable", [](const STRRecord &r) { return r.s_HumEnable; } },
        { "s_HumLevel", [](const STRRecord &r) { return r.s_HumLevel; } },
        { "s_Tube", [](const STRRecord &r) { return r.s_Tube; } },
        { "s_Comfort", [](const STRRecord &r) { return r.s_Comfort; } },
        { "s_ABFilter", [](const STRRecord &r) { return r.s_ABFilter; } },
        { "s_SmartStop", [](const STRRecord &r) { return r.s_SmartStop; } },
        { "s_EasyBreathe", [](const STRRecord &r) { return r.s_EasyBreathe; } },
        { "s_RiseEnable", [](const STRRecord &r) { return r.s_RiseEnable; } },
        { "s_RiseTime", [](const STRRecord &r) { return r.s_RiseTime; } },
        { "s_Cycle", [](const STRRecord &r) { return r.s_Cycle; } },
        { "s_Trigger", [](const STRRecord &r) { return r.s_Trigger; } },
        { "s_TiMax", [](const STRRecord &r) { return r.s_TiMax; } },
        { "s_TiMin", [](const STRRecord &r) { return r.s_TiMin; } },
        { "s_BackupRate", [](const STRRecord &r) { return r.s_BackupRate; } },
        { "ps", [](const STRRecord &r) { return r.ps; } },
        { "epap", [](const STRRecord &r) { return r.epap; } },
        { "ipap", [](const STRRecord &r) { return r.ipap; } },
        { "min_epap", [](const STRRecord &r) { return r.min_epap; } },
        { "max_epap", [](const STRRecord &r) { return r.max_epap; } },
        { "min_ps", [](const STRRecord &r) { return r.min_ps; } },
        { "max_ps", [](const STRRecord &r) { return r.max_ps; } },
        { "min_ipap", [](const STRRecord &r) { return r.min_ipap; } },
        { "max_ipap", [](const STRRecord &r) { return r.max_ipap; } },
        { "epr", [](const STRRecord &r) { return r.epr; } },
        { "epr_level", [](const STRRecord &r) { return r.epr_level; } },
    };
    const auto it = fields.constFind(name);
    if (it == fields.constEnd()) {
        qWarning() << "no such field" << name;
        return -999;
    }
    return (*it)(r);
}

typedef QList<QPair<QString, double>> Fields;
// Session settings by channel.
typedef QList<QPair<ChannelID, double>> Settings;

} // namespace

Q_DECLARE_METATYPE(Values)
Q_DECLARE_METATYPE(Fields)
Q_DECLARE_METATYPE(Settings)

class TestResmedStrSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initializeStrings();
        schema::init();
        registerResmedChannels();
    }

    void numbering_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("newNumbering");
        QTest::newRow("AirSense 10") << QStringLiteral("37028") << false;
        QTest::newRow("AirSense 11") << QStringLiteral("39000") << true;
        QTest::newRow("not a number") << QStringLiteral("39000A") << false;
        QTest::newRow("beyond 32 bits") << QStringLiteral("99999999999") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void numbering()
    {
        QFETCH(QString, model);
        QFETCH(bool, newNumbering);
        QCOMPARE(isNewNumbering(model), newNumbering);
    }

    // Everything the settings pass reads, keyed by label; each row checks the fields it names.
    void settings_data()
    {
        QTest::addColumn<Values>("values");
        QTest::addColumn<bool>("newNumbering");
        QTest::addColumn<Fields>("expected");

        QTest::newRow("iVAPS old numbering") << Values{ { "Mode", 9 } } << false
                                             << Fields{ { "rms9_mode", 9 }, { "mode", 8 } };
        QTest::newRow("new 2 is Auto for Her") << Values{ { "Mode", 2 }, { "S.AFH.MaxPress", 18 },
                                                          { "S.AFH.StartPress", 5 }, { "Max Pressure", 20 } }
                                               << true
                                               << Fields{ { "rms9_mode", 11 }, { "mode", 2 },
                                                          { "max_pressure", 18 }, { "ramp_pressure", 5 } };
        QTest::newRow("new 5 is unknown") << Values{ { "Mode", 5 } } << true
                                          << Fields{ { "rms9_mode", 16 }, { "mode", 0 } };
        QTest::newRow("new out of table") << Values{ { "Mode", 12 } } << true
                                          << Fields{ { "rms9_mode", 16 }, { "mode", 0 } };
        QTest::newRow("CPAP ramp and pressure") << Values{ { "Mode", 0 }, { "S.C.StartPress", 4 },
                                                           { "S.C.Press", 9.5 } }
                                                << false
                                                << Fields{ { "mode", 1 }, { "ramp_pressure", 4 },
                                                           { "set_pressure", 9.5 } };
        QTest::newRow("APAP falls back to S.A. start") << Values{ { "Mode", 1 }, { "S.A.StartPress", 4.5 },
                                                                  { "S.AS.MaxPress", 15 }, { "S.A.MaxPress", 12 } }
                                                       << false
                                                       << Fields{ { "ramp_pressure", 4.5 }, { "max_pressure", 15 } };
        QTest::newRow("no mode signal") << Values{ { "S.C.StartPress", 4 }, { "Max PS", 7 }, { "Max PS", 9 } }
                                        << false
                                        << Fields{ { "mode", -1 }, { "rms9_mode", -1 }, { "ramp_pressure", -1 },
                                                   { "max_ps", 7 } };
        QTest::newRow("ASV variable EPAP reads second PS pair")
            << Values{ { "Mode", 8 }, { "Min EPAP", 5 }, { "Max EPAP", 9 }, { "Min PS", 1 }, { "Max PS", 2 },
                       { "Min PS", 3 }, { "Max PS", 12 } }
            << false
            << Fields{ { "mode", 7 }, { "min_ps", 3 }, { "max_ps", 12 }, { "min_ipap", 8 }, { "max_ipap", 21 } };
        QTest::newRow("iVAPS fixed EPAP")
            << Values{ { "Mode", 9 }, { "S.i.EPAP", 6 }, { "S.i.EPAPAuto", 0 }, { "S.i.MinPS", 4 },
                       { "S.i.MaxPS", 10 } }
            << false
            << Fields{ { "epap", 6 }, { "min_ipap", 10 }, { "max_ipap", 16 } };
        QTest::newRow("ramp enable 2 drops the ramp time") << Values{ { "S.RampEnable", 2 }, { "S.RampTime", 20 } }
                                                           << false
                                                           << Fields{ { "ramp_enable", 2 }, { "ramp_time", -1 } };
        QTest::newRow("new ramp enable 3 drops the ramp time")
            << Values{ { "S.RampEnable", 3 }, { "S.RampTime", 20 } } << true
            << Fields{ { "ramp_enable", 2 }, { "ramp_time", -1 } };
        QTest::newRow("ramp enable 1 keeps it") << Values{ { "S.RampEnable", 1 }, { "S.RampTime", 20 } } << false
                                                << Fields{ { "ramp_enable", 1 }, { "ramp_time", 20 } };
        QTest::newRow("new mask 3") << Values{ { "S.Mask", 3 } } << true << Fields{ { "s_Mask", 1 } };
        QTest::newRow("new mask 7") << Values{ { "S.Mask", 7 } } << true << Fields{ { "s_Mask", 4 } };
        QTest::newRow("old mask 7") << Values{ { "S.Mask", 7 } } << false << Fields{ { "s_Mask", 7 } };
        QTest::newRow("new patient view") << Values{ { "S.PtAccess", 2 } } << true
                                          << Fields{ { "s_PtView", 1 }, { "s_PtAccess", -1 } };
        QTest::newRow("old patient access") << Values{ { "S.PtAccess", 1 } } << false
                                            << Fields{ { "s_PtView", -1 }, { "s_PtAccess", 1 } };
        QTest::newRow("new codes lowered, levels not")
            << Values{ { "S.HumEnable", 2 }, { "S.HumLevel", 4 }, { "S.Tube", 3 }, { "S.AS.Comfort", 1 },
                       { "S.ABFilter", 2 }, { "S.SmartStop", 1 } }
            << true
            << Fields{ { "s_HumEnable", 1 }, { "s_HumLevel", 4 }, { "s_Tube", 3 }, { "s_Comfort", 0 },
                       { "s_ABFilter", 1 }, { "s_SmartStop", 0 } };
        QTest::newRow("old codes to the whole number")
            << Values{ { "S.HumEnable", 0.99 }, { "S.ABFilter", 1 } } << false
            << Fields{ { "s_HumEnable", 1 }, { "s_ABFilter", 1 } };
        QTest::newRow("new bi-level S reads S.S. labels")
            << Values{ { "Mode", 4 }, { "S.S.EasyBreathe", 2 }, { "S.S.RiseEnable", 2 }, { "S.S.RiseTime", 300 },
                       { "S.S.Cycle", 3 }, { "S.S.Trigger", 4 }, { "S.S.TiMax", 2 }, { "S.S.TiMin", 0.5 },
                       { "S.Cycle", 9 } }
            << true
            << Fields{ { "rms9_mode", 3 }, { "s_EasyBreathe", 1 }, { "s_RiseEnable", 1 }, { "s_RiseTime", 300 },
                       { "s_Cycle", 2 }, { "s_Trigger", 3 }, { "s_TiMax", 2 }, { "s_TiMin", 0.5 } };
        QTest::newRow("old bi-level T reads rise only")
            << Values{ { "Mode", 2 }, { "S.RiseEnable", 1 }, { "S.Cycle", 2 }, { "S.EasyBreathe", 1 } } << false
            << Fields{ { "s_RiseEnable", 1 }, { "s_Cycle", -1 }, { "s_EasyBreathe", -1 } };
        QTest::newRow("backup rate") << Values{ { "S.BL.BackupRate", 12 } } << false
                                     << Fields{ { "s_BackupRate", 12 } };
    }

    void settings()
    {
        QFETCH(Values, values);
        QFETCH(bool, newNumbering);
        QFETCH(Fields, expected);

        const STRRecord r = readRecord(values, newNumbering);
        for (const auto &f : expected)
            QVERIFY2(qAbs(field(r, f.first) - f.second) < 0.001,
                     qPrintable(QStringLiteral("%1 = %2, expected %3").arg(f.first).arg(field(r, f.first)).arg(f.second)));
    }

    // A day's settings as the device was set. Fixed bi-level supports by IPAP - EPAP, whatever
    // VPAPauto's "S.VA.PS" still holds; whole-number settings whose single-precision scale puts
    // them a hair below their value are stored as that value.
    void settingsAsSet_data()
    {
        QTest::addColumn<Values>("values");
        QTest::addColumn<int>("temperature"); // digital "S.Temp", 15.6-30.0 over 156-300; -1 for none
        QTest::addColumn<Settings>("expected");

        QTest::newRow("bi-level S")
            << Values{ { "Mode", 3 }, { "S.BL.IPAP", 8.8 }, { "S.BL.EPAP", 6.0 }, { "S.VA.PS", 4.0 } } << -1
            << Settings{ { ch::PAPMode, 3 }, { ch::IPAP, 8.8 }, { ch::EPAP, 6.0 }, { ch::PS, 2.8 } };
        QTest::newRow("bi-level S/T")
            << Values{ { "Mode", 4 }, { "S.BL.IPAP", 12.0 }, { "S.BL.EPAP", 5.0 }, { "S.VA.PS", 4.0 } } << -1
            << Settings{ { ch::PAPMode, 3 }, { ch::PS, 7.0 } };
        QTest::newRow("VPAPauto keeps its PS") << Values{ { "Mode", 6 }, { "S.VA.PS", 4.0 }, { "S.VA.MinEPAP", 5.0 },
                                                          { "S.VA.MaxIPAP", 15.0 } }
                                               << -1 << Settings{ { ch::PAPMode, 4 }, { ch::PS, 4.0 } };
        QTest::newRow("temperature 27") << Values{ { "Mode", 0 }, { "S.TempEnable", 1 } } << 270
                                        << Settings{ { ch::PAPMode, 1 }, { RMS9_Temp, 27 } };
    }
    void settingsAsSet()
    {
        QFETCH(Values, values);
        QFETCH(int, temperature);
        QFETCH(Settings, expected);

        QList<edfwriter::Signal> more;
        if (temperature >= 0) {
            edfwriter::Signal temp = strfile::signal("S.Temp", { double(temperature) });
            temp.physicalMinimum = "15.6";
            temp.physicalMaximum = "30.0";
            temp.digitalMinimum = "156";
            temp.digitalMaximum = "300";
            more << temp;
        }
        const STRRecord r = readRecord(values, false, more);
        Session sess(nullptr, 1);
        applySTRSettings(&sess, r);
        for (const auto &[channel, value] : expected) {
            const QVariant stored = sess.settings().value(channel);
            QVERIFY2(stored.isValid(), qPrintable(QString::number(channel, 16)));
            QCOMPARE(stored.toFloat(), float(value));
        }
        if (temperature >= 0)
            QCOMPARE(sess.settings().value(RMS9_Temp).typeId(), QMetaType::Int);
    }

    void pressureRelief_data()
    {
        QTest::addColumn<Values>("values");
        QTest::addColumn<bool>("newNumbering");
        QTest::addColumn<double>("epr");
        QTest::addColumn<double>("level");

        QTest::newRow("type and enable off") << Values{ { "Mode", 0 }, { "S.EPR.EPRType", 1 },
                                                        { "S.EPR.EPREnable", 0 }, { "S.EPR.ClinEnable", 1 },
                                                        { "EPR Level", 2 } }
                                             << false << 0.0 << 0.0;
        QTest::newRow("new numbering enable off") << Values{ { "Mode", 1 }, { "S.EPR.EPRType", 1 },
                                                             { "S.EPR.EPREnable", 1 }, { "S.EPR.ClinEnable", 2 },
                                                             { "S.EPR.Level", 2 } }
                                                  << true << 0.0 << 0.0;
        QTest::newRow("enable on, clinical absent") << Values{ { "Mode", 0 }, { "S.EPR.EPREnable", 1 },
                                                               { "EPR", 1 }, { "EPR Level", 2 } }
                                                    << false << 0.0 << 0.0;
        QTest::newRow("type without enable") << Values{ { "Mode", 0 }, { "S.EPR.EPRType", 1 }, { "EPR Level", 2 } }
                                             << false << 0.0 << 0.0;
        QTest::newRow("enabled with type") << Values{ { "Mode", 1 }, { "S.EPR.EPRType", 1 },
                                                      { "S.EPR.EPREnable", 1 }, { "S.EPR.ClinEnable", 1 },
                                                      { "S.EPR.Level", 3 } }
                                           << false << 2.0 << 3.0;
        QTest::newRow("level only") << Values{ { "Mode", 0 }, { "EPR Level", 2 } } << false << 1.0 << 2.0;
        QTest::newRow("not in bi-level") << Values{ { "Mode", 2 }, { "EPR", 1 }, { "EPR Level", 2 } } << false
                                         << -1.0 << -1.0;
    }

    void pressureRelief()
    {
        QFETCH(Values, values);
        QFETCH(bool, newNumbering);
        QFETCH(double, epr);
        QFETCH(double, level);

        LogCapture log;
        const STRRecord r = readRecord(values, newNumbering);
        QCOMPARE(r.epr, float(epr));
        QCOMPARE(r.epr_level, float(level));
        QCOMPARE(log.count(QtDebugMsg, kEprDebug), 0);
    }

    // Runs last among the relief tests: the line is written once per run of the program.
    void eprWithoutLevelIsReportedOnce()
    {
        LogCapture log;
        const Values values{ { "Mode", 0 }, { "EPR", 2 } };
        STRRecord r = readRecord(values, false);
        QCOMPARE(r.epr, 1.0F);
        QCOMPARE(r.epr_level, 2.0F);
        r = readRecord(values, false);
        QCOMPARE(r.epr_level, 2.0F);
        QCOMPARE(log.count(QtDebugMsg, kEprDebug), 1);
    }

    void zeroMinimumPressureIsLogged()
    {
        LogCapture log;
        readRecord(Values{ { "Mode", 1 }, { "S.AS.MinPress", 0 } }, false);
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Min Pressure is zero on \"Fri Mar 1 2024\"")), 1);
    }

    // A setting signal with no sample for the record reads as absent.
    void settingWithoutSampleIsAbsent()
    {
        edfwriter::Signal empty = strfile::signal("S.RampTime", {}, 0.01, 0);
        const QByteArray bytes = edfwriter::build(strfile::file(
            QDate(2024, 3, 1), 1, QStringLiteral("1"), { strfile::signal("Mode", { 0 }), empty }));
        ResMedEDFInfo edf;
        QVERIFY(edf.Open(bytes));
        QVERIFY(edf.Parse());
        STRRecord r;
        readSTRSettings(edf, 0, false, r);
        QCOMPARE(r.mode, 1.0F);
        QCOMPARE(r.ramp_time, -1.0F);
        readSTRSettings(edf, 5, false, r);   // past the file's records
        QCOMPARE(r.ramp_time, -1.0F);
    }
};

QUILM_TEST_GUILESS_MAIN(TestResmedStrSettings)
#include "tst_resmedStrSettings.moc"
