#include "DormLib/loaders/prisma/prismaChannels.h"

#include "DormLib/common/constants.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QColor>
#include <QObject>
#include <QPair>
#include <initializer_list>

namespace {

using schema::ChanType;
using schema::DataType;

// Settings shown through their option texts, as the generic mode setting is.
const DataType kOptions = DataType(9);

typedef std::initializer_list<QPair<int, QString>> Options;

void addChannel(ChannelID id, ChanType type, const char *code, const QString &fullname, const QString &description,
                const QString &label, const QString &unit, DataType datatype, const QColor &color,
                Options options = {})
{
    schema::addCpapChannel(id, type, QString::fromLatin1(code), fullname, description, label, unit, datatype, color,
                           options);
}

// Colour names go through Qt's parser; a name it does not know gives an invalid colour.
QColor named(const char *name)
{
    return QColor(QString::fromLatin1(name));
}

} // namespace

void registerPrismaChannels()
{
    using namespace prismach;
    using schema::FLAG;
    using schema::SETTING;
    using schema::SPAN;
    using schema::WAVEFORM;
    const DataType def = schema::DEFAULT;
    const DataType integer = schema::INTEGER;
    const QString none;
    const QColor green(Qt::green);

    addChannel(PrismaMode, SETTING, "PrismaMode", QObject::tr("Mode"), QObject::tr("PAP Mode"), QObject::tr("Mode"),
               none, kOptions, green,
               {{-1, QObject::tr("UNKNOWN")},
                {1, QObject::tr("CPAP")},
                {2, QObject::tr("APAP (std)")},
                {3, QObject::tr("APAP (dyn)")},
                {4, QObject::tr("Auto S")},
                {5, QObject::tr("Auto S/T")},
                {6, QObject::tr("AcSV")}});
    addChannel(SoftPAP, SETTING, "Prisma_SoftPAP", QObject::tr("SoftPAP Mode"),
               QObject::tr("Pressure relief during exhalation"), QObject::tr("SoftPAP Mode"), none, kOptions, green,
               {{0, QObject::tr("Off")}, {1, QObject::tr("Slight")}, {2, QObject::tr("Standard")}});
    addChannel(PSoft, SETTING, "Prisma_PSoft", QObject::tr("Softstart pressure"),
               QObject::tr("Pressure during soft start period"), QObject::tr("PSoft"), txtUnitCmH2O, def, green);
    addChannel(PSoftMin, SETTING, "Prisma_PSoft_Min", QObject::tr("Softstart minimum pressure"),
               QObject::tr("Minimum pressure during soft start period"), QObject::tr("PSoftMin"), txtUnitCmH2O, def,
               green);
    addChannel(AutoStart, SETTING, "Prisma_AutoStart", QObject::tr("Auto start"),
               QObject::tr("Automatically turn on the device by breathing"), QObject::tr("Auto start"), none,
               kOptions, green, {{0, txtOff}, {1, txtOn}});
    addChannel(SoftstartTime, SETTING, "Prisma_Softstart_Time", QObject::tr("Softstart time"),
               QObject::tr("Length of soft start period"), QObject::tr("Softstart time"), txtUnitMinutes, kOptions,
               green);
    addChannel(SoftstartTimeMax, SETTING, "Prisma_Softstart_TimeMax", QObject::tr("Soft start maximum time"),
               QObject::tr("Maximum length of soft start period"), QObject::tr("Soft start max. time"),
               txtUnitMinutes, kOptions, green);
    addChannel(SoftstartPressure, SETTING, "Prisma_Softstart_Pressure", QObject::tr("Soft start pressure"),
               QObject::tr("Pressure during soft start period"), QObject::tr("Soft start pressure"), txtUnitCmH2O,
               def, green);
    addChannel(PMaxOA, SETTING, "Prisma_PMaxOA", QObject::tr("PMaxOA"), QObject::tr("PMaxOA"), QObject::tr("PMaxOA"),
               txtUnitCmH2O, def, green);
    ch::EEPAPLo = EEPAPLo;
    addChannel(EEPAPLo, SETTING, "CPAP_EEPAPLo", QObject::tr("EEPAPMin"), QObject::tr("Lower End Expiratory Pressure"),
               QObject::tr("EEPAPMin"), txtUnitCmH2O, def, green);
    ch::EEPAPHi = EEPAPHi;
    addChannel(EEPAPHi, SETTING, "CPAP_EEPAPHi", QObject::tr("EEPAPMax"),
               QObject::tr("Higher End Expiratory Pressure"), QObject::tr("EEPAPMax"), txtUnitCmH2O, def, green);
    addChannel(HumidLevel, SETTING, "Prisma_HumidLevel", QObject::tr("Humidifier level"),
               QObject::tr("Humidifier level"), QObject::tr("Humidity Level"), none, integer, green, {{0, txtOff}});
    addChannel(TubeType, SETTING, "Prisma_TubeType", QObject::tr("Tube type"), QObject::tr("Tube type"),
               QObject::tr("Tube type"), txtUnitCentimetres, def, green);
    addChannel(Warning, SETTING, "Prisma_Warning", QObject::tr("Warning"), QObject::tr("Warning"),
               QObject::tr("Warning"), none, kOptions, green,
               {{1, QStringLiteral("Mode is not supported yet, please send sample data.")},
                {2, QStringLiteral("Mode partially supported, please send sample data.")}});
    addChannel(ObstructLevel, WAVEFORM, "Prisma_ObstructLevel", QObject::tr("Obstruction level"),
               QObject::tr("Obstruction level in percentage"), QObject::tr("Obstruction level"), txtUnitPercent, def,
               named("light purple"));
    addChannel(rMVFluctuation, WAVEFORM, "Prisma_rMVFluctuation", QObject::tr("rRMVFluctuation"),
               QObject::tr("Relative respiratory minute volume fluctuation"), QObject::tr("rRMVFluctuation"),
               txtUnitUnknown, def, named("light purple"));
    addChannel(rRMV, WAVEFORM, "Prisma_rRMV", QObject::tr("rRMV"), QObject::tr("Relative respiratory minute volume"),
               QObject::tr("rRMV"), txtUnitUnknown, def, named("light purple"));
    addChannel(PressureMeasured, WAVEFORM, "Prisma_PressureMeasured", QObject::tr("Measured pressure"),
               QObject::tr("Measured pressure"), QObject::tr("Measured pressure"), txtUnitCmH2O, def, named("black"));
    addChannel(FlowFull, WAVEFORM, "Prisma_FlowFull", QObject::tr("Full flow"), QObject::tr("Full flow"),
               QObject::tr("Full flow"), txtUnitUnknown, def, named("black"));
    addChannel(Artifact, SPAN, "Prisma_Artifact", QObject::tr("Artefact"),
               QObject::tr("Irregularity in measured data, that doesn't represents a breathing event (e.g swallowing, "
                           "coughing, or speaking)"),
               QObject::tr("ART"), txtUnitPercent, def, named("salmon"));
    addChannel(CriticalLeak, SPAN, "Prisma_CriticalLeak", QObject::tr("CriticalLeak"),
               QObject::tr("Mask leakage is above a critical threshold"), QObject::tr("CL"), txtUnitEventsPerHour, def,
               named("orchid"));
    addChannel(eMO, SPAN, "Prisma_eMO", QObject::tr("eMO"), QObject::tr("Epoch (2 mins) with Mild Obstruction"),
               QObject::tr("eMO"), txtUnitPercent, def, named("orange"));
    addChannel(eSO, SPAN, "Prisma_eSO", QObject::tr("eSO"), QObject::tr("Epoch (2 mins) with Severe Obstruction"),
               QObject::tr("eSO"), txtUnitPercent, def, named("red"));
    addChannel(eS, SPAN, "Prisma_eS", QObject::tr("eS"), QObject::tr("Epoch (2 mins) with Snoring"),
               QObject::tr("eS"), txtUnitPercent, def, named("light green"));
    addChannel(eFL, SPAN, "Prisma_eFL", QObject::tr("eFL"), QObject::tr("Epoch (2 mins) with Flow Limitation"),
               QObject::tr("eFL"), txtUnitPercent, def, named("yellow"));
    addChannel(DS, SPAN, "Prisma_DS", QObject::tr("Deep Sleep"), QObject::tr("Deep sleep, stable respiration"),
               QObject::tr("DS"), txtUnitPercent, def, named("light blue"));
    addChannel(TB, FLAG, "Prisma_TB", QObject::tr("Timed breath"), QObject::tr("Machine Initiated Breath"),
               QObject::tr("TB"), txtUnitPercent, def, named("purple"));
    addChannel(BiSoft, SETTING, "Prisma_BiSoft", QObject::tr("BiSoft Mode"), QObject::tr("BiSoft Mode"),
               QObject::tr("BiSoft Mode"), none, kOptions, green,
               {{0, QObject::tr("Off")},
                {2, QObject::tr("BiSoft 1")},
                {3, QObject::tr("BiSoft 2")},
                {1, QObject::tr("TriLevel")}});
    addChannel(HumidEmpty, SPAN, "Prisma_HumidEmpty", QObject::tr("Humidifier Empty"),
               QObject::tr("Humidifier water ran out during therapy"), QObject::tr("HE"), txtUnitPercent, def,
               named("gold"));
}

void registerPrismaVentChannels()
{
    using namespace prismach;
    using schema::SETTING;
    using schema::SPAN;
    const DataType def = schema::DEFAULT;
    const DataType integer = schema::INTEGER;
    const QString none;
    const QColor green(Qt::green);

    addChannel(VentMode, SETTING, "PrismaVent_Mode", QObject::tr("Mode"), QObject::tr("Ventilation mode"),
               QObject::tr("Mode"), none, kOptions, green);
    if (schema::Channel *mode = &schema::channel[VentMode]; mode->code() == QLatin1String("PrismaVent_Mode")) {
        for (int value = 0; value <= 15; ++value)
            mode->addOption(value, QObject::tr("Mode %1").arg(value));
        mode->addOption(2, QObject::tr("S/T"));
        mode->addOption(8, QObject::tr("MPVp"));
    }
    addChannel(VentProgram, SETTING, "PrismaVent_Program", QObject::tr("Therapy program"),
               QObject::tr("Therapy program in use"), QObject::tr("Program"), none, integer, green);
    addChannel(VentBackupRate, SETTING, "PrismaVent_BackupRate", QObject::tr("Backup rate"),
               QObject::tr("Breath rate below which the device delivers timed breaths"), QObject::tr("Backup rate"),
               txtUnitBreathsPerMinute, def, green);
    addChannel(VentTi, SETTING, "PrismaVent_Ti", QObject::tr("Inspiration time"),
               QObject::tr("Inspiration time of a timed breath"), QObject::tr("Ti"), txtUnitSeconds, def, green);
    addChannel(VentTiMin, SETTING, "PrismaVent_TiMin", QObject::tr("Minimum inspiration time"),
               QObject::tr("Shortest inspiration the device allows"), QObject::tr("Ti min"), txtUnitSeconds, def,
               green);
    addChannel(VentTiMax, SETTING, "PrismaVent_TiMax", QObject::tr("Maximum inspiration time"),
               QObject::tr("Longest inspiration the device allows"), QObject::tr("Ti max"), txtUnitSeconds, def,
               green);
    addChannel(VentTriggerInsp, SETTING, "PrismaVent_TriggerInsp", QObject::tr("Inspiratory trigger"),
               QObject::tr("Inspiratory trigger sensitivity level"), QObject::tr("Insp. trigger"), none, integer,
               green);
    addChannel(VentTriggerExp, SETTING, "PrismaVent_TriggerExp", QObject::tr("Expiratory trigger"),
               QObject::tr("Expiratory trigger, as a percentage of peak inspiratory flow"),
               QObject::tr("Exp. trigger"), txtUnitPercent, integer, green);
    addChannel(VentInspRamp, SETTING, "PrismaVent_InspRamp", QObject::tr("Inspiratory rise"),
               QObject::tr("Speed of the pressure rise at the start of inspiration"), QObject::tr("Insp. rise"), none,
               integer, green);
    addChannel(VentEPC, SPAN, "PrismaVent_ePC", QObject::tr("ePC"), QObject::tr("Epoch (2 mins) with premature cycling"),
               QObject::tr("ePC"), txtUnitPercent, def, named("#9AB8BF"));
    addChannel(VentDisconnect, SPAN, "PrismaVent_Disconnect", QObject::tr("Disconnection"),
               QObject::tr("The breathing circuit was disconnected"), QObject::tr("DC"), txtUnitEventsPerHour, def,
               named("darkgoldenrod"));
    addChannel(VentSEL, SPAN, "PrismaVent_SEL", QObject::tr("Sudden decline of leakage"),
               QObject::tr("Leakage dropped suddenly, as when a mouth leak closes"), QObject::tr("SEL"),
               txtUnitEventsPerHour, def, named("lightblue"));
    addChannel(VentExpRamp, SETTING, "PrismaVent_ExpRamp", QObject::tr("Expiratory fall"),
               QObject::tr("Speed of the pressure fall at the start of expiration"), QObject::tr("Exp. fall"), none,
               integer, green);
}
