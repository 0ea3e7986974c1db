#include "DormLib/loaders/resmed/resmedChannels.h"

#include "DormLib/common/constants.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/loaders/resmed/resmedSignalLabels.h"
#include "DormLib/schema/channelList.h"

#include <QColor>
#include <QObject>
#include <QPair>
#include <initializer_list>

ChannelID RMS9_Mode = 0, EPR = 0, EPRLevel = 0, RMS9_SmartStart = 0, RMS9_HumidStat = 0, RMS9_HumidLevel = 0,
          RMS9_Temp = 0, RMS9_TempEnable = 0, RMS9_ABFilter = 0, RMS9_PTAccess = 0, RMS9_ClimateControl = 0,
          RMS9_Mask = 0, RMS9_RampEnable = 0, RMAS1x_Comfort = 0, RMAS11_SmartStop = 0, RMAS11_PTView = 0,
          RMAS1x_RiseEnable = 0, RMAS1x_RiseTime = 0, RMAS1x_Cycle = 0, RMAS1x_Trigger = 0, RMAS1x_TiMax = 0,
          RMAS1x_TiMin = 0, RMVENT_AlvMinVent = 0, RMVENT_SpontCyc = 0, RMVENT_SpontTrig = 0, RMVENT_iHeight = 0,
          RMVENT_iAlvMinVent = 0, RMVENT_iRespRate = 0, RMVENT_AutoEPAP = 0, RMVENT_RampDown = 0,
          RMVENT_StartEPAP = 0, RMVENT_iBR = 0, RMVENT_BackupRate = 0, RMVENT_RespRate = 0,
          RMS9_UnlistedPeriods = 0;

namespace {

using schema::ChanType;
using schema::DataType;

// Settings shown through their option texts.
const DataType kOptions = DataType(9);

typedef std::initializer_list<QPair<int, QString>> Options;

// Stores the id in its variable, then registers the channel under "CPAP" with its option texts
// (in the order given, so a later text for a value wins). A channel the registry refuses is
// freed and registration goes on with the next one.
void addChannel(ChannelID &variable, ChannelID id, ChanType type, const char *code, const QString &fullname,
                const QString &description, const QString &label, const QString &unit, DataType datatype,
                Qt::GlobalColor color, Options options = {})
{
    variable = id;
    schema::addCpapChannel(id, type, QString::fromLatin1(code), fullname, description, label, unit, datatype,
                           QColor(color), options);
}

} // namespace

void registerResmedChannels()
{
    using schema::SETTING;
    using schema::WAVEFORM;
    const DataType integer = schema::INTEGER;
    const DataType real = schema::DOUBLE;
    const QString none;

    addChannel(RMS9_Mode, 0xE203, SETTING, "RMS9_Mode", QObject::tr("Mode"), QObject::tr("CPAP Mode"),
               QObject::tr("Mode"), none, kOptions, Qt::green,
               {{0, QObject::tr("CPAP")},
                {1, QObject::tr("APAP")},
                {2, QObject::tr("BiLevel-T")},
                {3, QObject::tr("BiLevel-S")},
                {4, QObject::tr("BiLevel-S/T")},
                {5, QObject::tr("BiLevel-T")},
                {6, QObject::tr("VPAPauto")},
                {7, QObject::tr("ASV")},
                {8, QObject::tr("ASVAuto")},
                {9, QObject::tr("iVAPS")},
                {10, QObject::tr("PAC")},
                {11, QObject::tr("Auto for Her")},
                {16, QObject::tr("Unknown")}});
    addChannel(EPR, 0xE201, SETTING, "EPR", QObject::tr("EPR"), QObject::tr("ResMed Exhale Pressure Relief"),
               QObject::tr("EPR"), none, kOptions, Qt::green,
               {{0, txtOff},
                {1, QObject::tr("Ramp Only")},
                {2, QObject::tr("Full Time")},
                {3, QObject::tr("Patient???")}});
    addChannel(EPRLevel, 0xE202, SETTING, "EPRLevel", QObject::tr("EPR Level"),
               QObject::tr("Exhale Pressure Relief Level"), QObject::tr("EPR Level"), txtUnitCmH2O, kOptions,
               Qt::blue);
    addChannel(RMS9_SmartStart, 0xE204, SETTING, "RMS9_SmartStart", QObject::tr("SmartStart"),
               QObject::tr("Device auto starts by breathing"), QObject::tr("Smart Start"), none, kOptions,
               Qt::black, {{0, txtOff}, {1, txtOn}});
    addChannel(RMS9_HumidStat, 0xE205, SETTING, "RMS9_HumidStat", QObject::tr("Humid. Status"),
               QObject::tr("Humidifier Enabled Status"), QObject::tr("Humidifier Status"), none, kOptions,
               Qt::black, {{0, txtOff}, {1, txtOn}});
    // Levels above 0 show as numbers.
    addChannel(RMS9_HumidLevel, 0xE206, SETTING, "RMS9_HumidLevel", QObject::tr("Humid. Level"),
               QObject::tr("Humidity Level"), QObject::tr("Humidity Level"), none, kOptions, Qt::black,
               {{0, txtOff}});
    // The unit starts with the masculine ordinal U+00BA, not the degree sign: that is what is stored.
    addChannel(RMS9_Temp, 0xE207, SETTING, "RMS9_Temp", QObject::tr("Temperature"),
               QObject::tr("ClimateLine Temperature"), QObject::tr("Temperature"),
               QString::fromUtf8("\xC2\xBA" "C"), integer, Qt::black);
    addChannel(RMS9_TempEnable, 0xE208, SETTING, "RMS9_TempEnable", QObject::tr("Temp. Enable"),
               QObject::tr("ClimateLine Temperature Enable"), QObject::tr("Temperature Enable"), none, kOptions,
               Qt::black, {{0, txtOff}, {1, txtOn}, {2, txtAuto}});
    addChannel(RMS9_ABFilter, 0xE209, SETTING, "RMS9_ABFilter", QObject::tr("AB Filter"),
               QObject::tr("Antibacterial Filter"), QObject::tr("Antibacterial Filter"), none, kOptions, Qt::black,
               {{0, txtNo}, {1, txtYes}});
    addChannel(RMS9_PTAccess, 0xE20A, SETTING, "RMS9_PTAccess", QObject::tr("Pt. Access"),
               QObject::tr("Essentials"), QObject::tr("Essentials"), none, kOptions, Qt::black,
               {{0, QObject::tr("Plus")}, {1, txtOn}});
    addChannel(RMS9_ClimateControl, 0xE20B, SETTING, "RMS9_ClimateControl", QObject::tr("Climate Control"),
               QObject::tr("Climate Control"), QObject::tr("Climate Control"), none, kOptions, Qt::black,
               {{0, txtAuto}, {1, QObject::tr("Manual")}});
    addChannel(RMS9_Mask, 0xE20C, SETTING, "RMS9_Mask", QObject::tr("Mask"), QObject::tr("ResMed Mask Setting"),
               QObject::tr("Mask"), none, kOptions, Qt::black,
               {{0, QObject::tr("Pillows")},
                {1, QObject::tr("Full Face")},
                {2, QObject::tr("Nasal")},
                {3, QObject::tr("Unknown")}});
    addChannel(RMS9_RampEnable, 0xE20D, SETTING, "RMS9_RampEnable", QObject::tr("Ramp"), QObject::tr("Ramp Enable"),
               QObject::tr("Ramp"), none, kOptions, Qt::black, {{0, txtOff}, {1, txtOn}, {2, txtAuto}});
    addChannel(RMAS1x_Comfort, 0xE20E, SETTING, "RMAS1x_Comfort", QObject::tr("Response"), QObject::tr("Response"),
               QObject::tr("Response"), none, kOptions, Qt::black,
               {{0, QObject::tr("Standard")}, {1, QObject::tr("Soft")}});
    addChannel(RMAS11_SmartStop, 0xE20F, SETTING, "RMAS11_SmartStop", QObject::tr("SmartStop"),
               QObject::tr("Device auto stops by breathing"), QObject::tr("Smart Stop"), none, kOptions, Qt::black,
               {{0, txtOff}, {1, txtOn}});
    // The device chooses between two menu views here; it is not a switch.
    addChannel(RMAS11_PTView, 0xE210, SETTING, "RMAS11_PTView", QObject::tr("Patient View"),
               QObject::tr("Patient View"), QObject::tr("Patient View"), none, kOptions, Qt::black,
               {{0, QObject::tr("Advanced")}, {1, QObject::tr("Simple")}});
    addChannel(RMAS1x_RiseEnable, 0xE212, SETTING, "RMAS1x_RiseEnable", QObject::tr("Rise Time Enable"),
               QObject::tr("Rise Time Enable"), QObject::tr("Rise Time Enable"), none, kOptions, Qt::black,
               {{0, txtOff}, {1, QStringLiteral("Enabled")}});
    addChannel(RMAS1x_RiseTime, 0xE213, SETTING, "RMAS1x_RiseTime", QObject::tr("Rise Time"),
               QObject::tr("Rise Time"), QObject::tr("Rise Time"), txtUnitMilliseconds, integer, Qt::black);

    const Options fiveSteps = {{0, QStringLiteral("Very Low")},
                               {1, QStringLiteral("Low")},
                               {2, QStringLiteral("Med")},
                               {3, QStringLiteral("High")},
                               {4, QStringLiteral("Very High")}};
    addChannel(RMAS1x_Cycle, 0xE214, SETTING, "RMAS1x_Cycle", QObject::tr("Cycle"), QObject::tr("Cycle"),
               QObject::tr("Cycle"), none, kOptions, Qt::black, fiveSteps);
    addChannel(RMAS1x_Trigger, 0xE215, SETTING, "RMAS1x_Trigger", QObject::tr("Trigger"), QObject::tr("Trigger"),
               QObject::tr("Trigger"), none, kOptions, Qt::black, fiveSteps);
    addChannel(RMAS1x_TiMax, 0xE216, SETTING, "RMAS1x_TiMax", QObject::tr("Ti Max"), QObject::tr("Ti Max"),
               QObject::tr("Ti Max"), txtUnitSeconds, real, Qt::black, {{0, QStringLiteral("0")}});
    addChannel(RMAS1x_TiMin, 0xE217, SETTING, "RMAS1x_TiMin", QObject::tr("Ti Min"), QObject::tr("Ti Min"),
               QObject::tr("Ti Min"), txtUnitSeconds, real, Qt::black, {{0, QStringLiteral("0")}});

    addChannel(RMVENT_AlvMinVent, 0xE218, WAVEFORM, "RMVENT_AlvMinVent", QObject::tr("Alv. Min. Vent."),
               QObject::tr("Alveolar Minute Ventilation"), QObject::tr("Alv MV"), QStringLiteral("L/min"), real,
               Qt::darkGray);
    addChannel(RMVENT_SpontCyc, 0xE219, WAVEFORM, "RMVENT_SpontCyc", QObject::tr("Spont. Cycle%"),
               QObject::tr("Spontaneous Cycle Percentage"), QObject::tr("Spont Cyc%"), QStringLiteral("%"), real,
               Qt::blue);
    addChannel(RMVENT_SpontTrig, 0xE21A, WAVEFORM, "RMVENT_SpontTrig", QObject::tr("Spont. Trig%"),
               QObject::tr("Spontaneous Trigger Percentage"), QObject::tr("Spont Trig%"), QStringLiteral("%"), real,
               Qt::darkGreen);

    addChannel(RMVENT_iHeight, 0xE22C, SETTING, "RMVENT_iHeight", QObject::tr("iVAPS Height"),
               QObject::tr("Patient Height (iVAPS)"), QObject::tr("Height"), QStringLiteral("cm"), real, Qt::black);
    addChannel(RMVENT_iAlvMinVent, 0xE22D, SETTING, "RMVENT_iAlvMinVent", QObject::tr("iVAPS Target Va"),
               QObject::tr("Target Alveolar Ventilation (iVAPS)"), QObject::tr("Target Va"), QStringLiteral("L/min"),
               real, Qt::cyan);
    addChannel(RMVENT_iRespRate, 0xE22E, SETTING, "RMVENT_iRespRate", QObject::tr("Target Rate"),
               QObject::tr("Target Respiratory Rate"), QObject::tr("Target Rate"), QStringLiteral("breaths/min"),
               real, Qt::green);
    addChannel(RMVENT_AutoEPAP, 0xE22F, SETTING, "RMVENT_AutoEPAP", QObject::tr("Auto EPAP"),
               QObject::tr("Auto EPAP Enable (iVAPS)"), QObject::tr("AutoEPAP"), none, kOptions, Qt::black,
               {{0, txtOff}, {1, txtOn}});
    addChannel(RMVENT_RampDown, 0xE230, SETTING, "RMVENT_RampDown", QObject::tr("Ramp Down"),
               QObject::tr("Ramp Down Enable"), QObject::tr("Ramp Down"), none, kOptions, Qt::black,
               {{0, txtOff}, {1, txtOn}});
    addChannel(RMVENT_StartEPAP, 0xE231, SETTING, "RMVENT_StartEPAP", QObject::tr("Ramp Start EPAP"),
               QObject::tr("Ramp Start EPAP (iVAPS)"), QObject::tr("Ramp Start EPAP"), txtUnitCmH2O, real, Qt::black);
    addChannel(RMVENT_iBR, 0xE232, SETTING, "RMVENT_iBR", QObject::tr("iBR"), QObject::tr("Intelligent Backup Rate"),
               QObject::tr("iBR"), none, kOptions, Qt::black, {{0, txtOff}, {1, txtOn}});
    addChannel(RMVENT_BackupRate, 0xE233, SETTING, "RMVENT_BackupRate", QObject::tr("Backup Rate"),
               QObject::tr("Backup Respiratory Rate"), QObject::tr("Backup Rate"), QStringLiteral("breaths/min"),
               real, Qt::darkGreen);
    addChannel(RMVENT_RespRate, 0xE234, SETTING, "RMVENT_RespRate", QObject::tr("Resp. Rate"),
               QObject::tr("Set Respiratory Rate (T mode)"), QObject::tr("Resp Rate"), QStringLiteral("breaths/min"),
               real, Qt::green);

    // Marks the session that stands for the mask periods a day's STR record counts but has no
    // room to list: its value is how many there were.
    addChannel(RMS9_UnlistedPeriods, 0xE235, SETTING, "RMS9_UnlistedPeriods", QObject::tr("Unlisted Mask Periods"),
               QObject::tr("Mask periods STR.edf counts but does not list; this session holds their time"),
               QObject::tr("Unlisted Periods"), none, integer, Qt::black);

    initResmedSignalLabels();
}
