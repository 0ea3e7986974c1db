#include <QtTest>

#include "DormLib/common/displayStrings.h"
#include "DormLib/import/edfInfo.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/loaders/resmed/resmedChannels.h"
#include "DormLib/loaders/resmed/resmedSignalLabels.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"
#include "support/edfWriter.h"
#include "support/logCapture.h"
#include "support/testMain.h"

using namespace schema;

namespace {

// Stands in for the ResMed loader: only its channel hook matters here.
class ChannelHookLoader : public MachineLoader
{
public:
    ChannelHookLoader()
        : MachineLoader(MT_CPAP)
    {
    }
    const QString &loaderName() const override
    {
        static const QString name = QStringLiteral("ResMedChannelsTest");
        return name;
    }
    void registerChannels() override { registerResmedChannels(); }
};

// Every id variable with the id it must hold after registration, in registration order.
QList<QPair<ChannelID *, ChannelID>> idVariables()
{
    return {{&RMS9_Mode, 0xE203},          {&EPR, 0xE201},
            {&EPRLevel, 0xE202},           {&RMS9_SmartStart, 0xE204},
            {&RMS9_HumidStat, 0xE205},     {&RMS9_HumidLevel, 0xE206},
            {&RMS9_Temp, 0xE207},          {&RMS9_TempEnable, 0xE208},
            {&RMS9_ABFilter, 0xE209},      {&RMS9_PTAccess, 0xE20A},
            {&RMS9_ClimateControl, 0xE20B}, {&RMS9_Mask, 0xE20C},
            {&RMS9_RampEnable, 0xE20D},    {&RMAS1x_Comfort, 0xE20E},
            {&RMAS11_SmartStop, 0xE20F},   {&RMAS11_PTView, 0xE210},
            {&RMAS1x_RiseEnable, 0xE212},  {&RMAS1x_RiseTime, 0xE213},
            {&RMAS1x_Cycle, 0xE214},       {&RMAS1x_Trigger, 0xE215},
            {&RMAS1x_TiMax, 0xE216},       {&RMAS1x_TiMin, 0xE217},
            {&RMVENT_AlvMinVent, 0xE218},  {&RMVENT_SpontCyc, 0xE219},
            {&RMVENT_SpontTrig, 0xE21A},   {&RMVENT_iHeight, 0xE22C},
            {&RMVENT_iAlvMinVent, 0xE22D}, {&RMVENT_iRespRate, 0xE22E},
            {&RMVENT_AutoEPAP, 0xE22F},    {&RMVENT_RampDown, 0xE230},
            {&RMVENT_StartEPAP, 0xE231},   {&RMVENT_iBR, 0xE232},
            {&RMVENT_BackupRate, 0xE233},  {&RMVENT_RespRate, 0xE234},
            {&RMS9_UnlistedPeriods, 0xE235}};
}

int labelCount()
{
    int n = 0;
    for (const QStringList &row : std::as_const(resmedSignalLabels))
        n += int(row.size());
    return n;
}

// What a reset must give back unchanged, per ResMed channel.
QMap<ChannelID, QStringList> describeResmedChannels()
{
    QMap<ChannelID, QStringList> result;
    for (const auto &var : idVariables()) {
        const Channel &c = channel[var.second];
        QStringList d = {c.code(),  c.fullname(), c.description(), c.label(), c.units(),
                         QString::number(c.type()), QString::number(c.dataType()), c.defaultColor().name()};
        QList<int> values = c.options().keys();
        std::sort(values.begin(), values.end());
        for (int v : values)
            d << QString::number(v) + '=' + c.option(v);
        result.insert(var.second, d);
    }
    return result;
}

} // namespace

class TestResmedChannels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initializeStrings();
        init();
    }

    void cleanupTestCase() { deleteLoaders(); }

    // Must run first: nothing has registered the ResMed channels yet.
    void firstRegistration()
    {
        for (const auto &var : idVariables())
            QCOMPARE(*var.first, ChannelID(0));
        QVERIFY(resmedSignalLabels.isEmpty());
        const int builtin = channel.size();

        LogCapture log;
        registerLoader(new ChannelHookLoader);
        QVERIFY2(log.problems().isEmpty(), qPrintable(log.problems().join('\n')));

        for (const auto &var : idVariables())
            QCOMPARE(*var.first, var.second);
        QCOMPARE(channel.size(), builtin + 35);
        QCOMPARE(int(resmedSignalLabels.size()), 40);
        QCOMPARE(labelCount(), 122);
    }

    void channels_data()
    {
        QTest::addColumn<ChannelID>("id");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("dataType");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("fullname");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("label");

        const int S = SETTING, W = WAVEFORM, O = 9, I = INTEGER, D = DOUBLE;
        const QString none;
        auto row = [](ChannelID id, const char *code, int type, int dataType, Qt::GlobalColor color,
                      const QString &unit, const char *fullname, const char *description, const char *label) {
            QTest::newRow(code) << id << QString(code) << type << dataType << QColor(color) << unit
                                << QString(fullname) << QString(description) << QString(label);
        };
        row(0xE203, "RMS9_Mode", S, O, Qt::green, none, "Mode", "CPAP Mode", "Mode");
        row(0xE201, "EPR", S, O, Qt::green, none, "EPR", "ResMed Exhale Pressure Relief", "EPR");
        row(0xE202, "EPRLevel", S, O, Qt::blue, txtUnitCmH2O, "EPR Level", "Exhale Pressure Relief Level",
            "EPR Level");
        row(0xE204, "RMS9_SmartStart", S, O, Qt::black, none, "SmartStart", "Device auto starts by breathing",
            "Smart Start");
        row(0xE205, "RMS9_HumidStat", S, O, Qt::black, none, "Humid. Status", "Humidifier Enabled Status",
            "Humidifier Status");
        row(0xE206, "RMS9_HumidLevel", S, O, Qt::black, none, "Humid. Level", "Humidity Level", "Humidity Level");
        row(0xE207, "RMS9_Temp", S, I, Qt::black, QString::fromUtf8("\xC2\xBA" "C"), "Temperature",
            "ClimateLine Temperature", "Temperature");
        row(0xE208, "RMS9_TempEnable", S, O, Qt::black, none, "Temp. Enable", "ClimateLine Temperature Enable",
            "Temperature Enable");
        row(0xE209, "RMS9_ABFilter", S, O, Qt::black, none, "AB Filter", "Antibacterial Filter",
            "Antibacterial Filter");
        row(0xE20A, "RMS9_PTAccess", S, O, Qt::black, none, "Pt. Access", "Essentials", "Essentials");
        row(0xE20B, "RMS9_ClimateControl", S, O, Qt::black, none, "Climate Control", "Climate Control",
            "Climate Control");
        row(0xE20C, "RMS9_Mask", S, O, Qt::black, none, "Mask", "ResMed Mask Setting", "Mask");
        row(0xE20D, "RMS9_RampEnable", S, O, Qt::black, none, "Ramp", "Ramp Enable", "Ramp");
        row(0xE20E, "RMAS1x_Comfort", S, O, Qt::black, none, "Response", "Response", "Response");
        row(0xE20F, "RMAS11_SmartStop", S, O, Qt::black, none, "SmartStop", "Device auto stops by breathing",
            "Smart Stop");
        row(0xE210, "RMAS11_PTView", S, O, Qt::black, none, "Patient View", "Patient View", "Patient View");
        row(0xE212, "RMAS1x_RiseEnable", S, O, Qt::black, none, "Rise Time Enable", "Rise Time Enable",
            "Rise Time Enable");
        row(0xE213, "RMAS1x_RiseTime", S, I, Qt::black, txtUnitMilliseconds, "Rise Time", "Rise Time", "Rise Time");
        row(0xE214, "RMAS1x_Cycle", S, O, Qt::black, none, "Cycle", "Cycle", "Cycle");
        row(0xE215, "RMAS1x_Trigger", S, O, Qt::black, none, "Trigger", "Trigger", "Trigger");
        row(0xE216, "RMAS1x_TiMax", S, D, Qt::black, txtUnitSeconds, "Ti Max", "Ti Max", "Ti Max");
        row(0xE217, "RMAS1x_TiMin", S, D, Qt::black, txtUnitSeconds, "Ti Min", "Ti Min", "Ti Min");
        row(0xE218, "RMVENT_AlvMinVent", W, D, Qt::darkGray, "L/min", "Alv. Min. Vent.",
            "Alveolar Minute Ventilation", "Alv MV");
        row(0xE219, "RMVENT_SpontCyc", W, D, Qt::blue, "%", "Spont. Cycle%", "Spontaneous Cycle Percentage",
            "Spont Cyc%");
        row(0xE21A, "RMVENT_SpontTrig", W, D, Qt::darkGreen, "%", "Spont. Trig%", "Spontaneous Trigger Percentage",
            "Spont Trig%");
        row(0xE22C, "RMVENT_iHeight", S, D, Qt::black, "cm", "iVAPS Height", "Patient Height (iVAPS)", "Height");
        row(0xE22D, "RMVENT_iAlvMinVent", S, D, Qt::cyan, "L/min", "iVAPS Target Va",
            "Target Alveolar Ventilation (iVAPS)", "Target Va");
        row(0xE22E, "RMVENT_iRespRate", S, D, Qt::green, "breaths/min", "Target Rate", "Target Respiratory Rate",
            "Target Rate");
        row(0xE22F, "RMVENT_AutoEPAP", S, O, Qt::black, none, "Auto EPAP", "Auto EPAP Enable (iVAPS)", "AutoEPAP");
        row(0xE230, "RMVENT_RampDown", S, O, Qt::black, none, "Ramp Down", "Ramp Down Enable", "Ramp Down");
        row(0xE231, "RMVENT_StartEPAP", S, D, Qt::black, txtUnitCmH2O, "Ramp Start EPAP", "Ramp Start EPAP (iVAPS)",
            "Ramp Start EPAP");
        row(0xE232, "RMVENT_iBR", S, O, Qt::black, none, "iBR", "Intelligent Backup Rate", "iBR");
        row(0xE233, "RMVENT_BackupRate", S, D, Qt::darkGreen, "breaths/min", "Backup Rate", "Backup Respiratory Rate",
            "Backup Rate");
        row(0xE234, "RMVENT_RespRate", S, D, Qt::green, "breaths/min", "Resp. Rate", "Set Respiratory Rate (T mode)",
            "Resp Rate");
    }
    void channels()
    {
        QFETCH(ChannelID, id);
        QFETCH(QString, code);
        QFETCH(int, type);
        QFETCH(int, dataType);
        QFETCH(QColor, color);
        QFETCH(QString, unit);
        QFETCH(QString, fullname);
        QFETCH(QString, description);
        QFETCH(QString, label);

        Channel &c = channel[id];
        QVERIFY(!c.isNull());
        QCOMPARE(&channel[code], &c);
        QCOMPARE(channel.groups().value("CPAP").value(code), &c);
        QCOMPARE(int(c.type()), type);
        QCOMPARE(c.machineType(), MT_CPAP);
        QCOMPARE(c.scope(), SESSION);
        QCOMPARE(c.link(), ChannelID(0));
        QCOMPARE(int(c.dataType()), dataType);
        QCOMPARE(c.defaultColor(), color);
        QCOMPARE(c.units().toUtf8(), unit.toUtf8());
        QCOMPARE(c.fullname(), fullname);
        QCOMPARE(c.description(), description);
        QCOMPARE(c.label(), label);
        // Only waveforms get the reference lines.
        QCOMPARE(c.calc().isEmpty(), type != WAVEFORM);
    }

    void temperatureUnitIsTheOrdinalSign()
    {
        QCOMPARE(channel[RMS9_Temp].units().toUtf8(), QByteArray("\xC2\xBA\x43"));
    }

    // value -> text, and how many texts the channel has in all; a null text means none.
    void options_data()
    {
        QTest::addColumn<ChannelID>("id");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");

        QTest::newRow("mode 2") << RMS9_Mode << 2 << "BiLevel-T" << 13;
        QTest::newRow("mode 5 repeats 2") << RMS9_Mode << 5 << "BiLevel-T" << 13;
        QTest::newRow("mode 11") << RMS9_Mode << 11 << "Auto for Her" << 13;
        QTest::newRow("mode 12 none") << RMS9_Mode << 12 << QString() << 13;
        QTest::newRow("mode 15 none") << RMS9_Mode << 15 << QString() << 13;
        QTest::newRow("mode 16") << RMS9_Mode << 16 << "Unknown" << 13;
        QTest::newRow("EPR off shared") << EPR << 0 << txtOff << 4;
        QTest::newRow("EPR 3") << EPR << 3 << "Patient???" << 4;
        QTest::newRow("EPR level none") << EPRLevel << 0 << QString() << 0;
        QTest::newRow("humid level 0") << RMS9_HumidLevel << 0 << "Off" << 1;
        QTest::newRow("humid level 1 none") << RMS9_HumidLevel << 1 << QString() << 1;
        QTest::newRow("temp enable auto") << RMS9_TempEnable << 2 << txtAuto << 3;
        QTest::newRow("filter no") << RMS9_ABFilter << 0 << txtNo << 2;
        QTest::newRow("filter yes") << RMS9_ABFilter << 1 << txtYes << 2;
        QTest::newRow("access plus") << RMS9_PTAccess << 0 << "Plus" << 2;
        QTest::newRow("access on") << RMS9_PTAccess << 1 << txtOn << 2;
        QTest::newRow("climate manual") << RMS9_ClimateControl << 1 << "Manual" << 2;
        QTest::newRow("mask unknown") << RMS9_Mask << 3 << "Unknown" << 4;
        QTest::newRow("ramp auto") << RMS9_RampEnable << 2 << "Auto" << 3;
        QTest::newRow("comfort soft") << RMAS1x_Comfort << 1 << "Soft" << 2;
        QTest::newRow("view 0") << RMAS11_PTView << 0 << "Advanced" << 2;
        QTest::newRow("view 1") << RMAS11_PTView << 1 << "Simple" << 2;
        QTest::newRow("rise enabled") << RMAS1x_RiseEnable << 1 << "Enabled" << 2;
        QTest::newRow("rise time none") << RMAS1x_RiseTime << 0 << QString() << 0;
        QTest::newRow("cycle med") << RMAS1x_Cycle << 2 << "Med" << 5;
        QTest::newRow("trigger very high") << RMAS1x_Trigger << 4 << "Very High" << 5;
        QTest::newRow("ti max 0") << RMAS1x_TiMax << 0 << "0" << 1;
        QTest::newRow("ti min 0") << RMAS1x_TiMin << 0 << "0" << 1;
        QTest::newRow("temp none") << RMS9_Temp << 0 << QString() << 0;
        QTest::newRow("waveform none") << RMVENT_SpontCyc << 0 << QString() << 0;
        QTest::newRow("ibr on") << RMVENT_iBR << 1 << "On" << 2;
        QTest::newRow("ramp down off") << RMVENT_RampDown << 0 << "Off" << 2;
        QTest::newRow("auto epap on") << RMVENT_AutoEPAP << 1 << "On" << 2;
    }
    void options()
    {
        QFETCH(ChannelID, id);
        QFETCH(int, value);
        QFETCH(QString, text);
        QFETCH(int, count);
        const Channel &c = channel[id];
        QCOMPARE(c.option(value), text);
        QCOMPARE(c.option(value).isNull(), text.isNull());
        QCOMPARE(int(c.options().size()), count);
    }

    // Labels whose bytes matter: both spellings of a misread UTF-8 label, the dotless i, and
    // texts cut short by the device.
    void labelBytes_data()
    {
        QTest::addColumn<ChannelID>("id");
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("Läck") << ch::Leak << 7 << QByteArray("L\xC3\xA4" "ck");
        QTest::newRow("LÃ¤ck") << ch::Leak << 8 << QByteArray("L\xC3\x83\xC2\xA4" "ck");
        QTest::newRow("Sızıntı") << ch::Leak << 10 << QByteArray("S\xC4\xB1z\xC4\xB1nt\xC4\xB1");
        QTest::newRow("Inställt") << ch::SetPressure << 5 << QByteArray("Inst\xC3\xA4llt tryck");
        QTest::newRow("InstÃ¤llt") << ch::SetPressure << 6 << QByteArray("Inst\xC3\x83\xC2\xA4llt tryck");
        QTest::newRow("Basıncı Ayarl") << ch::SetPressure << 8 << QByteArray("Bas\xC4\xB1nc\xC4\xB1 Ayarl");
        QTest::newRow("EPR cut") << EPR << 1
                                 << QByteArray("\xE5\x91\xBC\xE6\xB0\x94\xE9\x87\x8A\xE5\x8E\x8B(EP");
        QTest::newRow("EPR-nivå") << EPRLevel << 5 << QByteArray("EPR-niv\xC3\xA5");
        QTest::newRow("EPR-nivÃ¥") << EPRLevel << 6 << QByteArray("EPR-niv\xC3\x83\xC2\xA5");
        QTest::newRow("Azami Basınç") << ch::PressureMax << 8 << QByteArray("Azami Bas\xC4\xB1n\xC3\xA7");
    }
    void labelBytes()
    {
        QFETCH(ChannelID, id);
        QFETCH(int, index);
        QFETCH(QByteArray, bytes);
        const QStringList row = resmedSignalLabels.value(id);
        QVERIFY(index < row.size());
        QCOMPARE(row.at(index).toUtf8(), bytes);
    }

    void tableKeys()
    {
        QCOMPARE(ch::SetPressure, ChannelID(0x1162));
        for (ChannelID id : {ch::SetPressure, EPR, EPRLevel, RMVENT_AlvMinVent, RMVENT_SpontCyc, RMVENT_SpontTrig,
                             ch::PSMin, ch::PSMax, ch::PAPMode})
            QVERIFY2(resmedSignalLabels.contains(id), qPrintable(QString::number(id, 16)));
        QVERIFY(!resmedSignalLabels.contains(RMS9_Mode));
        QVERIFY(!resmedSignalLabels.contains(0));
        QCOMPARE(resmedSignalLabels.value(ch::EPAP),
                 (QStringList{"Exp Pres", "EprPress.2s", "EPAP", "S.BL.EPAP", "EPRPress.2s", "S.S.EPAP"}));
    }

    // Signal labels of an STR-like file, the channel asked for, and the index of the signal
    // expected back (-1: none).
    void lookupSignal_data()
    {
        QTest::addColumn<QList<QByteArray>>("labels");
        QTest::addColumn<ChannelID>("id");
        QTest::addColumn<int>("expected");

        QTest::newRow("row order beats file order")
            << QList<QByteArray>{"S.A.MaxPress", "S.AS.MaxPress"} << ch::PressureMax << 1;
        QTest::newRow("first label of the row") << QList<QByteArray>{"S.C.Press", "Set Pressure"} << ch::SetPressure
                                                << 1;
        QTest::newRow("case differs") << QList<QByteArray>{"s.c.press", "S.C.PRESS"} << ch::SetPressure << -1;
        QTest::newRow("longer label is no match") << QList<QByteArray>{"S.C.Pressure"} << ch::SetPressure << -1;
        QTest::newRow("shorter label is no match") << QList<QByteArray>{"S.EPR.Leve"} << EPRLevel << -1;
        QTest::newRow("misread UTF-8 form") << QList<QByteArray>{"X", "EPR-niv\xC3\x83\xC2\xA5"} << EPRLevel << 1;
        QTest::newRow("cut short chinese")
            << QList<QByteArray>{"\xE5\x91\xBC\xE6\xB0\x94\xE9\x87\x8A\xE5\x8E\x8B(EP"} << EPR << 0;
        QTest::newRow("generic mode") << QList<QByteArray>{"Mode"} << ch::PAPMode << 0;
        QTest::newRow("channel without row") << QList<QByteArray>{"Mode", "RMS9_Mode"} << RMS9_Mode << -1;
        QTest::newRow("unregistered id") << QList<QByteArray>{"Mode"} << ChannelID(0xE2FF) << -1;
    }
    void lookupSignal()
    {
        QFETCH(QList<QByteArray>, labels);
        QFETCH(ChannelID, id);
        QFETCH(int, expected);

        edfwriter::File f;
        for (const QByteArray &label : labels)
            f.signalList.append(edfwriter::dataSignal(label, 1, {qint16(f.signalList.size())}));
        EDFInfo edf;
        QVERIFY(edf.Open(edfwriter::build(f)));
        QVERIFY(edf.Parse());
        QCOMPARE(edf.edfSignals.size(), labels.size());

        EDFSignalInfo *found = ::lookupSignal(&edf, id);
        if (expected < 0) {
            QCOMPARE(found, nullptr);
        } else {
            QCOMPARE(found, &edf.edfSignals[expected]);
            QCOMPARE(found->dataArray, QVector<qint16>{qint16(expected)});
        }
    }

    void lookupSignalWithoutReader() { QCOMPARE(::lookupSignal(nullptr, ch::SetPressure), nullptr); }

    void matchSignal_data()
    {
        QTest::addColumn<ChannelID>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("match");

        QTest::newRow("flow label") << ch::FlowRate << "Flow.40ms" << true;
        QTest::newRow("flow prefix any case") << ch::FlowRate << "FLOWrate" << true;
        QTest::newRow("flow too short") << ch::FlowRate << "Flo" << false;
        QTest::newRow("leak 2s") << ch::Leak << "Leak.2s" << true;
        QTest::newRow("leak capitals") << ch::Leak << "LEAK" << true;
        QTest::newRow("leak not at start") << ch::Leak << "Total Leak" << false;
        QTest::newRow("Läck") << ch::Leak << QString::fromUtf8("L\xC3\xA4" "ck") << true;
        QTest::newRow("LÃ¤ck") << ch::Leak << QString::fromUtf8("L\xC3\x83\xC2\xA4" "ck.2s") << true;
        QTest::newRow("dotless i") << ch::Leak << QString::fromUtf8("S\xC4\xB1z\xC4\xB1nt\xC4\xB1") << true;
        QTest::newRow("dotted i is another word") << ch::Leak << "Sizinti" << false;
        QTest::newRow("mask pres in BRP row") << ch::MaskPressureHi << "Mask Pres" << true;
        QTest::newRow("mask pres in PLD row") << ch::MaskPressure << "Mask Pres" << true;
        QTest::newRow("central apnea") << ch::ClearAirway << "Central apnea" << true;
        QTest::newRow("central apnea is no apnea") << ch::Apnea << "Central apnea" << false;
        QTest::newRow("apnea") << ch::Apnea << "Apnea" << true;
        QTest::newRow("obstructive") << ch::Obstructive << "obstructive APNEA" << true;
        QTest::newRow("arousal") << ch::RERA << "Arousal" << true;
        QTest::newRow("ventilator waveform") << RMVENT_SpontCyc << "CLRatio.2s" << true;
        QTest::newRow("cut label, full text")
            << EPR << QString::fromUtf8("\xE5\x91\xBC\xE6\xB0\x94\xE9\x87\x8A\xE5\x8E\x8B(EPR)") << true;
        QTest::newRow("text shorter than label")
            << EPR << QString::fromUtf8("\xE5\x91\xBC\xE6\xB0\x94\xE9\x87\x8A\xE5\x8E\x8B(E") << false;
        QTest::newRow("empty text") << ch::FlowRate << QString() << false;
        QTest::newRow("channel without row") << RMS9_Mode << "Mode" << false;
    }
    void matchSignal()
    {
        QFETCH(ChannelID, id);
        QFETCH(QString, text);
        QFETCH(bool, match);
        QCOMPARE(::matchSignal(id, text), match);
    }

    // Registering again without a reset is refused channel by channel and changes nothing.
    void repeatedRegistrationWithoutReset()
    {
        const QMap<ChannelID, QStringList> before = describeResmedChannels();
        const Channel *mode = &channel[RMS9_Mode];
        const int size = channel.size();

        LogCapture log;
        registerResmedChannels();

        QCOMPARE(int(log.texts(QtCriticalMsg).size()), 35);
        QVERIFY(log.texts(QtCriticalMsg).first().startsWith("Channels already contains id"));
        QCOMPARE(channel.size(), size);
        QCOMPARE(&channel[RMS9_Mode], mode);
        QCOMPARE(describeResmedChannels(), before);
        QCOMPARE(int(resmedSignalLabels.size()), 40);
        QCOMPARE(labelCount(), 122);
    }

    // Last: a reset frees the channels the other tests looked at.
    void resetRegistersTheSameAgain()
    {
        const QMap<ChannelID, QStringList> before = describeResmedChannels();
        const QHash<ChannelID, QStringList> labels = resmedSignalLabels;
        channel[RMS9_Mode].setLabel("Mine");
        channel[RMS9_Mode].addOption(12, "Mine");

        LogCapture log;
        resetChannels();
        QVERIFY2(log.problems().isEmpty(), qPrintable(log.problems().join('\n')));

        for (const auto &var : idVariables())
            QCOMPARE(*var.first, var.second);
        QCOMPARE(describeResmedChannels(), before);
        QCOMPARE(resmedSignalLabels, labels);
        QCOMPARE(int(resmedSignalLabels.size()), 40);
        QCOMPARE(labelCount(), 122);
    }
};

QUILM_TEST_GUILESS_MAIN(TestResmedChannels)
#include "tst_resmedChannels.moc"
