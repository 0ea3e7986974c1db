#include "DormLib/schema/schema.h"

#include "DormLib/common/constants.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/schema/channelList.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

namespace schema {

QMap<QString, int> chanTypeNames;
QMap<QString, int> scopeNames;
QMap<QString, int> dataTypeNames;
bool channelsInitialized = false;

} // namespace schema

QList<ChannelID> ahiChannels;
QList<ChannelID> cahiChannels;
QList<ChannelID> oahiChannels;
QList<ChannelID> &centralChannels = cahiChannels;
QList<ChannelID> &obstructiveChannels = oahiChannels;

ChannelID NoChannel = 0;

namespace ch {

ChannelID Pressure, IPAP, IPAPLo, IPAPHi, EPAP, EPAPLo, EPAPHi, EEPAP, EEPAPLo, EEPAPHi, PS, PSMin, PSMax, PressureMin,
    PressureMax, RampTime, RampPressure, Ramp, PressureSet, IPAPSet, EPAPSet;
ChannelID CSR, PB, ClearAirway, Obstructive, Hypopnea, ObstructiveHypopnea, CentralHypopnea, Apnea, AllApnea,
    FlowLimit, RERA, VSnore, VSnore2, LeakFlag, LeakSpan, NRI, ExP, SensAwake, UserFlag1, UserFlag2, UserFlag3;
ChannelID Pulse, SPO2, Plethy, PerfIndex, PulseChange, SPO2Drop;
ChannelID FlowRate, MaskPressure, MaskPressureHi, TidalVolume, Snore, MinuteVent, RespRate, PTB, Leak, IE, Te, Ti,
    RespEvent, FLG, TgMV, MaxLeak, AHI, LeakTotal, LeakMedian, RDI;
ChannelID Orientation, Inclination, Motion;
ChannelID MaskOnTime, SummaryOnly, PAPMode, SteadyBreathing, SteadyBreathingSpan;
ChannelID Weight, Height, BookmarkNotes, BMI, FeelingMeter, BookmarkStart, BookmarkEnd, LastUpdated, Journal;
ChannelID SleepStage, ZeoBW, Awakenings, MorningFeel, TimeInWake, TimeInREM, TimeInLight, TimeInDeep, TimeToZ, ZeoZQ,
    AWRespRate, AWHRV, AWBreathingDisturbances, AWWristTemp;
ChannelID PressureWave, FlowAbnormality, IERatio, TestChan1, TestChan2;
ChannelID RMS9_E01, RMS9_E02, SetPressure, HumidSet, IntUnk1, IntUnk2;
ChannelID INTP_SnoreFlag;

} // namespace ch

namespace schema {

namespace {

const ChannelID kCompositeAHI = 0xFFFF;
const ChannelID kCompositeOAHI = 0xFFFE;
const ChannelID kCompositeCAHI = 0xFFFD;

// Settings shown through their option texts; the XML vocabulary has no word for it.
const DataType kOptionsDataType = DataType(9);

QList<ChannelRegistration> s_registrations;

QColor named(const char *name)
{
    return QColor::fromString(QLatin1String(name));
}

// Makes and registers the built-in channels of one group, machine type and scope.
class Registrar
{
public:
    Registrar(const QString &group, MachineType machtype, ScopeType scope)
        : m_group(group)
        , m_machtype(machtype)
        , m_scope(scope)
    {
    }

    // Sets the id variable, then registers a new channel. Returns it, or null when the registry
    // refused it (id or code taken), in which case it is already freed.
    Channel *add(ChannelID &variable, ChannelID id, const char *code, ChanType type, DataType datatype,
                 const QString &unit, const QColor &color, const QString &fullname, const QString &label,
                 const QString &description, ChannelID link = 0)
    {
        variable = id;
        auto *chan = new Channel(id, type, m_machtype, m_scope, QString::fromLatin1(code), fullname, description,
                                 label, unit, datatype, color, link);
        channelList.add(m_group, chan);
        if (&channelList[id] != chan) {
            delete chan;
            return nullptr;
        }
        return chan;
    }

private:
    QString m_group;
    MachineType m_machtype;
    ScopeType m_scope;
};

void registerBuiltinChannels()
{
    Registrar cpap(kChannelGroupCPAP, MT_CPAP, SESSION);
    Registrar oxi(kChannelGroupOXI, MT_OXIMETER, SESSION);
    Registrar pos(kChannelGroupPOS, MT_POSITION, SESSION);
    Registrar journal(kChannelGroupJOURNAL, MT_JOURNAL, DAY);
    Registrar sleep(kChannelGroupSLEEP, MT_SLEEPSTAGE, SESSION);

    // Pressures and pressure settings
    cpap.add(ch::Pressure, 0x110C, "Pressure", WAVEFORM, DEFAULT, txtUnitCmH2O, named("red"),
             txtPressure, txtPressure, QObject::tr("Therapy Pressure"));
    cpap.add(ch::IPAP, 0x110D, "IPAP", WAVEFORM, DEFAULT, txtUnitCmH2O, named("red"),
             txtIPAP, txtIPAP, QObject::tr("Inspiratory Pressure"));
    cpap.add(ch::IPAPLo, 0x1110, "IPAPLo", WAVEFORM, DEFAULT, txtUnitCmH2O, named("orange"),
             txtMinIPAP, txtMinIPAP, QObject::tr("Lower Inspiratory Pressure"));
    cpap.add(ch::IPAPHi, 0x1111, "IPAPHi", WAVEFORM, DEFAULT, txtUnitCmH2O, named("orange"),
             txtMaxIPAP, txtMaxIPAP, QObject::tr("Higher Inspiratory Pressure"));
    cpap.add(ch::EPAP, 0x110E, "EPAP", WAVEFORM, DEFAULT, txtUnitCmH2O, named("green"),
             txtEPAP, txtEPAP, QObject::tr("Expiratory Pressure"));
    cpap.add(ch::EPAPLo, 0x111C, "EPAPLo", WAVEFORM, DEFAULT, txtUnitCmH2O, named("light blue"),
             txtMinEPAP, txtMinEPAP, QObject::tr("Lower Expiratory Pressure"));
    cpap.add(ch::EPAPHi, 0x111D, "EPAPHi", WAVEFORM, DEFAULT, txtUnitCmH2O, named("aqua"),
             txtMaxEPAP, txtMaxEPAP, QObject::tr("Higher Expiratory Pressure"));
    cpap.add(ch::EEPAP, 0x11A7, "EEPAP", WAVEFORM, DEFAULT, txtUnitCmH2O, named("purple"),
             txtEEPAP, txtEEPAP, QObject::tr("End Expiratory Pressure"));
    cpap.add(ch::EEPAPLo, 0x11A8, "EEPAPLo", WAVEFORM, DEFAULT, txtUnitCmH2O, named("orange"),
             txtMinEEPAP, txtMinEEPAP, QObject::tr("Lower End Expiratory Pressure"));
    cpap.add(ch::EEPAPHi, 0x11A9, "EEPAPHi", WAVEFORM, DEFAULT, txtUnitCmH2O, named("light blue"),
             txtMaxEEPAP, txtMaxEEPAP, QObject::tr("Higher End Expiratory Pressure"));
    cpap.add(ch::PS, 0x110F, "PS", WAVEFORM, DEFAULT, txtUnitCmH2O, named("grey"),
             txtPS, txtPS, QObject::tr("Pressure Support"));
    cpap.add(ch::PSMin, 0x111A, "PSMin", SETTING, DEFAULT, txtUnitCmH2O, named("dark cyan"),
             QObject::tr("PS Min"), QObject::tr("PS Min"), QObject::tr("Pressure Support Minimum"));
    cpap.add(ch::PSMax, 0x111B, "PSMax", SETTING, DEFAULT, txtUnitCmH2O, named("dark magenta"),
             QObject::tr("PS Max"), QObject::tr("PS Max"), QObject::tr("Pressure Support Maximum"));
    cpap.add(ch::PressureMin, 0x1020, "PressureMin", SETTING, DEFAULT, txtUnitCmH2O, named("orange"),
             QObject::tr("Min Pressure"), QObject::tr("Pressure Min"), QObject::tr("Minimum Therapy Pressure"));
    cpap.add(ch::PressureMax, 0x1021, "PressureMax", SETTING, DEFAULT, txtUnitCmH2O, named("light blue"),
             QObject::tr("Max Pressure"), QObject::tr("Pressure Max"), QObject::tr("Maximum Therapy Pressure"));
    cpap.add(ch::RampTime, 0x1022, "RampTime", SETTING, DEFAULT, txtUnitMinutes, named("black"),
             QObject::tr("Ramp Time"), QObject::tr("Ramp Time"), QObject::tr("Ramp Delay Period"));
    Channel *rampPressure = cpap.add(ch::RampPressure, 0x1023, "RampPressure", SETTING, kOptionsDataType,
                                     txtUnitCmH2O, named("black"), QObject::tr("Ramp Pressure"),
                                     QObject::tr("Ramp Pressure"), QObject::tr("Starting Ramp Pressure"));
    if (rampPressure)
        rampPressure->addOption(0, txtOff);
    cpap.add(ch::Ramp, 0x1027, "Ramp", SPAN, DEFAULT, txtUnitEventsPerHour, named("light blue"),
             QObject::tr("Ramp Event"), QObject::tr("Ramp"), QObject::tr("Ramp Event"));
    cpap.add(ch::PressureSet, 0x11A4, "PressureSet", WAVEFORM, DEFAULT, txtUnitCmH2O, named("dark red"),
             QObject::tr("Pressure Set"), QObject::tr("Pressure Set"), QObject::tr("Pressure Setting"));
    cpap.add(ch::IPAPSet, 0x11A5, "IPAPSet", WAVEFORM, DEFAULT, txtUnitCmH2O, named("dark red"),
             QObject::tr("IPAP Set"), QObject::tr("IPAP Set"), QObject::tr("IPAP Setting"));
    cpap.add(ch::EPAPSet, 0x11A6, "EPAPSet", WAVEFORM, DEFAULT, txtUnitCmH2O, named("dark green"),
             QObject::tr("EPAP Set"), QObject::tr("EPAP Set"), QObject::tr("EPAP Setting"));

    // Respiratory events
    cpap.add(ch::CSR, 0x1000, "CSR", SPAN, DEFAULT, txtUnitPercent, kColorLightGreen,
             QObject::tr("Cheyne Stokes Respiration (CSR)"), QObject::tr("CSR"),
             QObject::tr("An abnormal period of Cheyne Stokes Respiration"));
    cpap.add(ch::PB, 0x1028, "PB", SPAN, DEFAULT, txtUnitPercent, kColorLightGreen,
             QObject::tr("Periodic Breathing (PB)"), QObject::tr("PB"),
             QObject::tr("An abnormal period of Periodic Breathing"));
    cpap.add(ch::ClearAirway, 0x1001, "ClearAirway", FLAG, DEFAULT, txtUnitEventsPerHour, named("purple"),
             QObject::tr("Clear Airway (CA)"), QObject::tr("CA"), QObject::tr("An apnea where the airway is open"));
    cpap.add(ch::Obstructive, 0x1002, "Obstructive", FLAG, DEFAULT, txtUnitEventsPerHour, named("#40c0ff"),
             QObject::tr("Obstructive Apnea (OA)"), QObject::tr("OA"),
             QObject::tr("An apnea caused by airway obstruction"));
    cpap.add(ch::Hypopnea, 0x1003, "Hypopnea", FLAG, DEFAULT, txtUnitEventsPerHour, named("blue"),
             QObject::tr("Hypopnea (H)"), QObject::tr("H"), QObject::tr("A partially obstructed airway"));
    cpap.add(ch::ObstructiveHypopnea, 0x1011, "ObstructiveHypopnea", FLAG, DEFAULT, txtUnitEventsPerHour,
             named("#3090d0"),
             QObject::tr("Obstructive Hypopnea (OH)"), QObject::tr("OH"),
             QObject::tr("A hypopnea caused by airway obstruction"));
    cpap.add(ch::CentralHypopnea, 0x1012, "CentralHypopnea", FLAG, DEFAULT, txtUnitEventsPerHour, named("#d060d0"),
             QObject::tr("Central Hypopnea (CH)"), QObject::tr("CH"),
             QObject::tr("A hypopnea where respiratory effort is reduced rather than obstructed"));
    cpap.add(ch::Apnea, 0x1004, "Apnea", FLAG, DEFAULT, txtUnitEventsPerHour, named("dark green"),
             QObject::tr("Unclassified Apnea (UA)"), QObject::tr("UA"),
             QObject::tr("An apnea that couldn't be determined as Central or Obstructive."));
    cpap.add(ch::AllApnea, 0x1010, "AllApnea", FLAG, DEFAULT, txtUnitEventsPerHour, named("#40c0ff"),
             QObject::tr("Apnea (A)"), QObject::tr("A"), QObject::tr("An apnea reported by your CPAP device."));
    cpap.add(ch::FlowLimit, 0x1005, "FlowLimit", FLAG, DEFAULT, txtUnitEventsPerHour, named("#404040"),
             QObject::tr("Flow Limitation (FL)"), QObject::tr("FL"),
             QObject::tr("A restriction in breathing from normal, causing a flattening of the flow waveform."));
    cpap.add(ch::RERA, 0x1006, "RERA", FLAG, DEFAULT, txtUnitEventsPerHour, kColorGold,
             QObject::tr("RERA (RE)"), QObject::tr("RE"),
             QObject::tr("Respiratory Effort Related Arousal: A restriction in breathing that causes either "
                         "awakening or sleep disturbance."));
    cpap.add(ch::VSnore, 0x1007, "VSnore", FLAG, DEFAULT, txtUnitEventsPerHour, named("red"),
             QObject::tr("Vibratory Snore (VS)"), QObject::tr("VS"), QObject::tr("A vibratory snore"));
    cpap.add(ch::VSnore2, 0x1008, "VSnore2", FLAG, DEFAULT, txtUnitEventsPerHour, named("red"),
             QObject::tr("Vibratory Snore (VS2) "), QObject::tr("VS2"),
             QObject::tr("A vibratory snore as detected by a System One device"));
    cpap.add(ch::LeakFlag, 0x100A, "LeakFlag", FLAG, DEFAULT, txtUnitEventsPerHour, named("light gray"),
             QObject::tr("Leak Flag (LF)"), QObject::tr("LF"),
             QObject::tr("A large mask leak affecting device performance."));
    cpap.add(ch::LeakSpan, 0x1158, "LeakSpan", SPAN, DEFAULT, txtUnitEventsPerHour, named("light gray"),
             QObject::tr("Large Leak (LL)"), QObject::tr("LL"),
             QObject::tr("A large mask leak affecting device performance."));
    cpap.add(ch::NRI, 0x100B, "NRI", FLAG, DEFAULT, txtUnitEventsPerHour, named("orange"),
             QObject::tr("Non Responding Event (NR)"), QObject::tr("NR"),
             QObject::tr("A type of respiratory event that won't respond to a pressure increase."));
    cpap.add(ch::ExP, 0x100C, "ExP", FLAG, DEFAULT, txtUnitEventsPerHour, named("dark magenta"),
             QObject::tr("Expiratory Puff (EP)"), QObject::tr("EP"),
             QObject::tr("Intellipap event where you breathe out your mouth."));
    cpap.add(ch::SensAwake, 0x100D, "SensAwake", FLAG, DEFAULT, txtUnitEventsPerHour, kColorGold,
             QObject::tr("SensAwake (SA)"), QObject::tr("SA"),
             QObject::tr("SensAwake feature will reduce pressure when waking is detected."));
    cpap.add(ch::UserFlag1, 0x101E, "UserFlag1", FLAG, DEFAULT, txtUnitEventsPerHour, named("#c0c0e0"),
             QObject::tr("User Flag #1 (UF1)"), QObject::tr("UF1"),
             QObject::tr("A user definable event detected by Quilm's flow waveform processor."));
    cpap.add(ch::UserFlag2, 0x101F, "UserFlag2", FLAG, DEFAULT, txtUnitEventsPerHour, named("#a0a0c0"),
             QObject::tr("User Flag #2 (UF2)"), QObject::tr("UF2"),
             QObject::tr("A user definable event detected by Quilm's flow waveform processor."));
    cpap.add(ch::UserFlag3, 0x1024, "UserFlag3", FLAG, DEFAULT, txtUnitEventsPerHour, named("dark grey"),
             QObject::tr("User Flag #3 (UF3)"), QObject::tr("UF3"),
             QObject::tr("A user definable event detected by Quilm's flow waveform processor."));

    // Oximetry
    oxi.add(ch::Pulse, 0x1800, "Pulse", WAVEFORM, DEFAULT, txtUnitBpm, named("red"),
            QObject::tr("Pulse Rate"), QObject::tr("Pulse Rate"), QObject::tr("Heart rate in beats per minute"));
    oxi.add(ch::SPO2, 0x1801, "SPO2", WAVEFORM, DEFAULT, txtUnitPercent, named("blue"),
            QStringLiteral("SpO2 %"), QStringLiteral("SpO2"), QObject::tr("Blood-oxygen saturation percentage"));
    oxi.add(ch::Plethy, 0x1802, "Plethy", WAVEFORM, DEFAULT, txtUnitHertz, named("#404040"),
            QObject::tr("Plethysmogram"), QObject::tr("Plethy"),
            QObject::tr("An optical Photo-plethysmogram showing heart rhythm"));
    oxi.add(ch::PerfIndex, 0x1805, "Perf. Index", WAVEFORM, DEFAULT, txtUnitPercent, named("magenta"),
            QObject::tr("Perfusion Index"), QObject::tr("Perf. Index %"),
            QObject::tr("A relative assessment of the pulse strength at the monitoring site"));
    oxi.add(ch::PulseChange, 0x1803, "PulseChange", FLAG, DEFAULT, txtUnitEventsPerHour, named("light grey"),
            QObject::tr("Pulse Change (PC)"), QObject::tr("PC"),
            QObject::tr("A sudden (user definable) change in heart rate"));
    oxi.add(ch::SPO2Drop, 0x1804, "SPO2Drop", FLAG, DEFAULT, txtUnitEventsPerHour, named("light blue"),
            QObject::tr("SpO2 Drop (SD)"), QObject::tr("SD"),
            QObject::tr("A sudden (user definable) drop in blood oxygen saturation"));

    // Waveforms and derived values
    cpap.add(ch::FlowRate, 0x1100, "FlowRate", WAVEFORM, DEFAULT, txtUnitLitresPerMinute, named("black"),
             QObject::tr("Flow Rate"), QObject::tr("Flow Rate"), QObject::tr("Breathing flow rate waveform"));
    cpap.add(ch::MaskPressure, 0x1101, "MaskPressure", WAVEFORM, DEFAULT, txtUnitCmH2O, named("blue"),
             QObject::tr("Mask Pressure"), QObject::tr("Mask Pressure"), QObject::tr("Mask Pressure"));
    cpap.add(ch::MaskPressureHi, 0x1102, "MaskPressureHi", WAVEFORM, DEFAULT, txtUnitCmH2O, named("blue"),
             QObject::tr("Mask Pressure"), QObject::tr("Mask Pressure"),
             QObject::tr("Mask Pressure (High frequency)"), ch::MaskPressure);
    cpap.add(ch::TidalVolume, 0x1103, "TidalVolume", WAVEFORM, DEFAULT, txtUnitMillilitres, named("magenta"),
             QObject::tr("Tidal Volume"), QObject::tr("Tidal Volume"),
             QObject::tr("Amount of air displaced per breath"));
    cpap.add(ch::Snore, 0x1104, "Snore", WAVEFORM, DEFAULT, txtUnitUnknown, named("grey"),
             QObject::tr("Snore"), QObject::tr("Snore"), QObject::tr("Graph displaying snore volume"));
    cpap.add(ch::MinuteVent, 0x1105, "MinuteVent", WAVEFORM, DEFAULT, txtUnitLitresPerMinute, named("dark cyan"),
             QObject::tr("Minute Ventilation"), QObject::tr("Minute Vent."),
             QObject::tr("Amount of air displaced per minute"));
    cpap.add(ch::RespRate, 0x1106, "RespRate", WAVEFORM, DEFAULT, txtUnitBreathsPerMinute, named("dark magenta"),
             QObject::tr("Respiratory Rate"), QObject::tr("Resp. Rate"), QObject::tr("Rate of breaths per minute"));
    cpap.add(ch::PTB, 0x1107, "PTB", WAVEFORM, DEFAULT, txtUnitPercent, named("dark grey"),
             QObject::tr("Patient Triggered Breaths"), QObject::tr("Pat. Trig. Breaths"),
             QObject::tr("Percentage of breaths triggered by patient"));
    cpap.add(ch::Leak, 0x1108, "Leak", WAVEFORM, DEFAULT, txtUnitLitresPerMinute, named("dark green"),
             QObject::tr("Leak Rate"), QObject::tr("Leak Rate"), QObject::tr("Rate of detected mask leakage"));
    if (Channel &leak = channelList[ch::Leak]; !leak.isNull())
        leak.setLowerThreshold(24.0F); // l/min
    cpap.add(ch::IE, 0x1109, "IE", WAVEFORM, DEFAULT, txtUnitRatio, named("dark red"),
             QObject::tr("I/E Value"), QObject::tr("I/E Value"),
             QObject::tr("Ratio between Inspiratory and Expiratory time"));
    cpap.add(ch::Te, 0x110A, "Te", WAVEFORM, DEFAULT, txtUnitSeconds, named("dark green"),
             QObject::tr("Expiratory Time"), QObject::tr("Exp. Time"), QObject::tr("Time taken to breathe out"));
    cpap.add(ch::Ti, 0x110B, "Ti", WAVEFORM, DEFAULT, txtUnitSeconds, named("dark blue"),
             QObject::tr("Inspiratory Time"), QObject::tr("Insp. Time"), QObject::tr("Time taken to breathe in"));
    cpap.add(ch::RespEvent, 0x1112, "RespEvent", WAVEFORM, DEFAULT, txtUnitCmH2O, named("black"),
             QObject::tr("Respiratory Event"), QObject::tr("Resp. Event"),
             QObject::tr("A ResMed data item: Trigger Cycle Event"));
    cpap.add(ch::FLG, 0x1113, "FLG", WAVEFORM, DEFAULT, txtUnitSeverity, named("#585858"),
             QObject::tr("Flow Limitation"), QObject::tr("Flow Limit."),
             QObject::tr("Graph showing severity of flow limitations"));
    cpap.add(ch::TgMV, 0x1114, "TgMV", WAVEFORM, DEFAULT, txtUnitLitresPerMinute, named("dark red"),
             QObject::tr("Target Minute Ventilation"), QObject::tr("Target Vent."),
             QObject::tr("Target Minute Ventilation"));
    cpap.add(ch::MaxLeak, 0x1115, "MaxLeak", WAVEFORM, DEFAULT, txtUnitLitresPerMinute, named("dark red"),
             QObject::tr("Maximum Leak"), QObject::tr("Max Leaks"), QObject::tr("The maximum rate of mask leakage"));
    cpap.add(ch::AHI, 0x1116, "AHI", WAVEFORM, DEFAULT, txtUnitEventsPerHour, named("dark red"),
             QObject::tr("Apnea Hypopnea Index (AHI)"), QObject::tr("AHI"),
             QObject::tr("Graph showing running AHI for the past hour"));
    cpap.add(ch::LeakTotal, 0x1117, "LeakTotal", WAVEFORM, DEFAULT, txtUnitLitresPerMinute, named("dark green"),
             QObject::tr("Total Leak Rate"), QObject::tr("Total Leaks"),
             QObject::tr("Detected mask leakage including natural Mask leakages"));
    cpap.add(ch::LeakMedian, 0x1118, "LeakMedian", WAVEFORM, DEFAULT, txtUnitLitresPerMinute, named("dark green"),
             QObject::tr("Median Leak Rate"), QObject::tr("Median Leaks"),
             QObject::tr("Median rate of detected mask leakage"));
    cpap.add(ch::RDI, 0x1119, "RDI", WAVEFORM, DEFAULT, txtUnitEventsPerHour, named("dark red"),
             QObject::tr("Respiratory Disturbance Index (RDI)"), QObject::tr("RDI"),
             QObject::tr("Graph showing running RDI for the past hour"));

    // Position
    pos.add(ch::Orientation, 0x2990, "Orientation", WAVEFORM, DEFAULT, txtUnitDegrees, named("dark blue"),
            QObject::tr("Orientation"), QObject::tr("Orientation"), QObject::tr("Sleep position in degrees"));
    pos.add(ch::Inclination, 0x2991, "Inclination", WAVEFORM, DEFAULT, txtUnitDegrees, named("dark magenta"),
            QObject::tr("Inclination"), QObject::tr("Inclination"), QObject::tr("Upright angle in degrees"));
    pos.add(ch::Motion, 0x2992, "Motion", WAVEFORM, DEFAULT, txtUnitUnknown, named("dark green"),
            QObject::tr("Movement"), QObject::tr("Movement"), QObject::tr("Movement detector"));

    // Session markers, mode and steady breathing
    cpap.add(ch::MaskOnTime, 0x1025, "MaskOnTime", DATA, DEFAULT, txtUnitUnknown, named("#000000"),
             QObject::tr("Mask On Time"), QObject::tr("Mask On Time"),
             QObject::tr("Time started according to str.edf"));
    cpap.add(ch::SummaryOnly, 0x1026, "SummaryOnly", DATA, DEFAULT, txtUnitUnknown, named("#000000"),
             QObject::tr("Summary Only"), QObject::tr("Summary Only"),
             QObject::tr("CPAP Session contains summary data only"));
    Channel *papMode = cpap.add(ch::PAPMode, 0x1200, "PAPMode", SETTING, kOptionsDataType, QString(),
                                named("#000000"), QObject::tr("PAP Mode"), QObject::tr("PAP Mode"),
                                QObject::tr("PAP Device Mode"));
    if (papMode) {
        papMode->addOption(0, txtUnknown);
        papMode->addOption(1, txtModeCPAP);
        papMode->addOption(2, QObject::tr("APAP (Variable)"));
        papMode->addOption(3, QObject::tr("Fixed Bi-Level"));
        papMode->addOption(4, QObject::tr("Auto Bi-Level (Fixed PS)"));
        papMode->addOption(5, QObject::tr("Auto Bi-Level (Variable PS)"));
        papMode->addOption(6, QObject::tr("ASV (Fixed EPAP)"));
        papMode->addOption(7, QObject::tr("ASV (Variable EPAP)"));
        papMode->addOption(8, QObject::tr("AVAPS"));
    }
    cpap.add(ch::SteadyBreathing, 0x1201, "SteadyBreathing", WAVEFORM, DEFAULT, txtUnitLitresPerMinute, kColorRed,
             QObject::tr("Steady Breathing"), QObject::tr("Steady Breathing"),
             QObject::tr("Variation in minute ventilation"));
    cpap.add(ch::SteadyBreathingSpan, 0x1202, "SteadyBreathingSpan", SPAN, DEFAULT, txtUnitLitresPerMinute,
             kColorLightPink,
             QObject::tr("Steady breathing (SB)"), QObject::tr("SB"),
             QObject::tr("Low variation in minute ventilation"));

    // Journal
    journal.add(ch::Weight, 0x0803, "Weight", DATA, DOUBLE, txtUnitKilograms, named("#000000"),
                QObject::tr("Weight"), QObject::tr("Weight"), QObject::tr("Weight"));
    journal.add(ch::Height, 0x0804, "Height", DATA, DOUBLE, txtUnitCentimetres, named("#000000"),
                QObject::tr("Height"), QObject::tr("Height"), QObject::tr("Physical Height"));
    journal.add(ch::BookmarkNotes, 0x0805, "BookmarkNotes", DATA, STRING, QString(), named("#000000"),
                QObject::tr("Notes"), QObject::tr("Notes"), QObject::tr("Bookmark Notes"));
    journal.add(ch::BMI, 0x0806, "BMI", DATA, DOUBLE, QString(), named("#000000"),
                QObject::tr("BMI"), QObject::tr("BMI"), QObject::tr("Body Mass Index"));
    journal.add(ch::FeelingMeter, 0x0807, "FeelingMeter", DATA, DOUBLE, QString(), named("#000000"),
                QObject::tr("Feeling"), QObject::tr("Feeling"),
                QObject::tr("How you feel (1 = like crap, 10 = unstoppable)"));
    journal.add(ch::BookmarkStart, 0x0808, "BookmarkStart", DATA, INTEGER, QString(), named("#000000"),
                QObject::tr("Start"), QObject::tr("Start"), QObject::tr("Bookmark Start"));
    journal.add(ch::BookmarkEnd, 0x0809, "BookmarkEnd", DATA, DOUBLE, QString(), named("#000000"),
                QObject::tr("End"), QObject::tr("End"), QObject::tr("Bookmark End"));
    journal.add(ch::LastUpdated, 0x080A, "LastUpdated", DATA, DATETIME, QString(), named("#000000"),
                QObject::tr("Last Updated"), QObject::tr("Last Updated"), QObject::tr("Last Updated"));
    journal.add(ch::Journal, 0xD000, "Journal", DATA, RICHTEXT, QString(), named("#000000"),
                QObject::tr("Journal Notes"), QObject::tr("Journal"), QObject::tr("Journal Notes"));

    // Sleep stage and watch data
    sleep.add(ch::SleepStage, 0x2000, "SleepStage", WAVEFORM, INTEGER, QString(), named("#808080"),
              QObject::tr("Sleep Stage"), QObject::tr("Sleep Stage"),
              QObject::tr("1=Awake 2=REM 3=Light Sleep 4=Deep Sleep"));
    sleep.add(ch::ZeoBW, 0x2001, "ZeoBW", WAVEFORM, INTEGER, QString(), named("#000000"),
              QObject::tr("Brain Wave"), QObject::tr("BrainWave"), QObject::tr("Brain Wave"));
    sleep.add(ch::Awakenings, 0x2002, "Awakenings", DATA, INTEGER, QString(), named("#000000"),
              QObject::tr("Awakenings"), QObject::tr("Awakenings"), QObject::tr("Number of Awakenings"));
    sleep.add(ch::MorningFeel, 0x2003, "MorningFeel", DATA, INTEGER, QString(), named("#000000"),
              QObject::tr("Morning Feel"), QObject::tr("Morning Feel"), QObject::tr("How you felt in the morning"));
    sleep.add(ch::TimeInWake, 0x2004, "TimeInWake", DATA, INTEGER, txtUnitMinutes, named("#000000"),
              QObject::tr("Time Awake"), QObject::tr("Time Awake"), QObject::tr("Time spent awake"));
    sleep.add(ch::TimeInREM, 0x2005, "TimeInREM", DATA, INTEGER, txtUnitMinutes, named("#000000"),
              QObject::tr("Time In REM Sleep"), QObject::tr("Time in REM Sleep"),
              QObject::tr("Time spent in REM Sleep"));
    sleep.add(ch::TimeInLight, 0x2006, "TimeInLight", DATA, INTEGER, txtUnitMinutes, named("#000000"),
              QObject::tr("Time In Light Sleep"), QObject::tr("Time in Light Sleep"),
              QObject::tr("Time spent in light sleep"));
    sleep.add(ch::TimeInDeep, 0x2007, "TimeInDeep", DATA, INTEGER, txtUnitMinutes, named("#000000"),
              QObject::tr("Time In Deep Sleep"), QObject::tr("Time in Deep Sleep"),
              QObject::tr("Time spent in deep sleep"));
    sleep.add(ch::TimeToZ, 0x2008, "TimeToZ", DATA, INTEGER, txtUnitMinutes, named("#000000"),
              QObject::tr("Time to Sleep"), QObject::tr("Time to Sleep"), QObject::tr("Time taken to get to sleep"));
    sleep.add(ch::ZeoZQ, 0x2009, "ZeoZQ", DATA, INTEGER, QString(), named("#000000"),
              QObject::tr("Zeo ZQ"), QObject::tr("ZEO ZQ"), QObject::tr("Zeo sleep quality measurement"));
    sleep.add(ch::AWRespRate, 0x2100, "AWRespRate", WAVEFORM, DEFAULT, txtUnitBreathsPerMinute, named("teal"),
              QObject::tr("Respiratory Rate (Watch)"), QObject::tr("Resp. Rate (Watch)"),
              QObject::tr("Breaths per minute measured by Apple Watch"));
    sleep.add(ch::AWHRV, 0x2101, "AWHRV", WAVEFORM, DEFAULT, txtUnitMillisecondsShort, named("purple"),
              QObject::tr("Heart Rate Variability (SDNN)"), QObject::tr("HRV (SDNN)"),
              QObject::tr("Heart rate variability measured by Apple Watch"));
    sleep.add(ch::AWBreathingDisturbances, 0x2102, "AWBreathingDisturbances", DATA, DOUBLE, QString(),
              named("darkorange"),
              QObject::tr("Breathing Disturbances"), QObject::tr("Breathing Disturbances"),
              QObject::tr("Apple's per-night sleep-breathing-disturbance count"));
    sleep.add(ch::AWWristTemp, 0x2103, "AWWristTemp", DATA, DOUBLE, QStringLiteral("°C"), named("steelblue"),
              QObject::tr("Wrist Temperature"), QObject::tr("Wrist Temperature"),
              QObject::tr("Wrist temperature measured by Apple Watch, stored in Celsius"));

    // Further waveforms
    cpap.add(ch::PressureWave, 0x1210, "PressureWave", WAVEFORM, DEFAULT, QString(), named("#2907a0"),
             QObject::tr("Pressure Wave"), QObject::tr("Pressure Wave"), QObject::tr("Pressure Wave"));
    cpap.add(ch::FlowAbnormality, 0x1211, "FlowAbnormality", WAVEFORM, DEFAULT, QString(), named("#7a0043"),
             QObject::tr("Flow Abnormality"), QObject::tr("Flow Abnormality"), QObject::tr("Flow Abnormality"));
    cpap.add(ch::IERatio, 0x1212, "IERatio", WAVEFORM, DEFAULT, txtUnitPercent, named("#275f8c"),
             QObject::tr("I/E Ratio %"), QObject::tr("I/E Ratio %"),
             QObject::tr("Inspiration duration compared to expiration duration expressed as a percentage"));

    // Debugging channels
    NoChannel = 0;
    cpap.add(ch::TestChan1, 0x111E, "TestChan1", DATA, INTEGER, QString(), named("pink"),
             QObject::tr("Debugging channel #1"), QObject::tr("Test #1"), QObject::tr("For internal use only"));
    cpap.add(ch::TestChan2, 0x111F, "TestChan2", DATA, INTEGER, QString(), named("#0000ff"),
             QObject::tr("Debugging channel #2"), QObject::tr("Test #2"), QObject::tr("For internal use only"));
}

// Tells the user and ends the program with exit code -1. Before the event loop runs, exit() would
// be lost, so the request waits in the queue and ends the loop as soon as it starts.
void failOnChannelsResource()
{
    messageBoxCritical(nullptr, txtTitleError,
                       QObject::tr("Couldn't parse Channels.xml, Quilm cannot continue and is exiting."),
                       QMessageBox::Ok, QMessageBox::NoButton);
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (app->thread()->loopLevel() > 0)
        QCoreApplication::exit(-1);
    else
        QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(-1); }, Qt::QueuedConnection);
}

} // namespace

void init()
{
    if (channelsInitialized)
        return;
    channelsInitialized = true;

    emptyChannel = Channel(0, DATA, MT_UNKNOWN, DAY, QStringLiteral("Empty"), QStringLiteral("Empty"),
                           QStringLiteral("Empty Channel"), QString(), QString(), DEFAULT, QColor(Qt::black), 0);

    chanTypeNames[QStringLiteral("data")] = DATA;
    chanTypeNames[QStringLiteral("setting")] = SETTING;

    scopeNames[QStringLiteral("session")] = SESSION;
    scopeNames[QStringLiteral("day")] = DAY;
    scopeNames[QStringLiteral("machine")] = MACHINE;
    scopeNames[QStringLiteral("global")] = GLOBAL;

    dataTypeNames[QString()] = DEFAULT;
    dataTypeNames[QStringLiteral("bool")] = BOOL;
    dataTypeNames[QStringLiteral("double")] = DOUBLE;
    dataTypeNames[QStringLiteral("integer")] = INTEGER;
    dataTypeNames[QStringLiteral("string")] = STRING;
    dataTypeNames[QStringLiteral("richtext")] = RICHTEXT;
    dataTypeNames[QStringLiteral("date")] = DATE;
    dataTypeNames[QStringLiteral("datetime")] = DATETIME;
    dataTypeNames[QStringLiteral("time")] = TIME;

    // The XML channels go first, so a built-in channel never shadows one of them.
    if (!channelList.Load(QStringLiteral(":/docs/channels.xml")))
        failOnChannelsResource();

    registerBuiltinChannels();

    ch::RMS9_E01 = channelList[QStringLiteral("RMS9_E01")].id();
    ch::RMS9_E02 = channelList[QStringLiteral("RMS9_E02")].id();
    ch::SetPressure = channelList[QStringLiteral("SetPressure")].id();
    ch::HumidSet = channelList[QStringLiteral("HumidSet")].id();
    ch::IntUnk1 = channelList[QStringLiteral("IntUnk1")].id();
    ch::IntUnk2 = channelList[QStringLiteral("IntUnk2")].id();

    for (ChannelID id : {ch::Leak, ch::RespRate, ch::MinuteVent, ch::TidalVolume, ch::CSR, ch::PB, ch::LeakSpan,
                         ch::FLG, ch::SteadyBreathing, ch::SteadyBreathingSpan}) {
        Channel &chan = channelList[id];
        if (!chan.isNull())
            chan.setShowInOverview(true);
    }

    ahiChannels = {ch::ClearAirway, ch::AllApnea, ch::Obstructive, ch::Hypopnea,
                   ch::ObstructiveHypopnea, ch::CentralHypopnea, ch::Apnea};
    cahiChannels = {ch::ClearAirway, ch::CentralHypopnea};
    oahiChannels.clear();
    for (ChannelID id : std::as_const(ahiChannels)) {
        if (!cahiChannels.contains(id))
            oahiChannels.append(id);
    }
    if (cahiChannels.size() + oahiChannels.size() != ahiChannels.size())
        qWarning() << "schema::init(): cahiChannels contains a channel missing from"
                   << "ahiChannels — OAHI + CAHI will not equal AHI";
}

void resetChannels()
{
    clearChannels();
    init();
    const QList<ChannelRegistration> registrations = s_registrations;
    for (const ChannelRegistration &registration : registrations)
        registration();
    setOrders();
}

void addChannelRegistration(const ChannelRegistration &registration)
{
    s_registrations.append(registration);
}

void clearChannelRegistrations()
{
    s_registrations.clear();
}

const QList<ChannelID> *compositeChannels(ChannelID id)
{
    switch (id) {
    case kCompositeAHI:
        return &ahiChannels;
    case kCompositeOAHI:
        return &oahiChannels;
    case kCompositeCAHI:
        return &cahiChannels;
    default:
        return nullptr;
    }
}

} // namespace schema
