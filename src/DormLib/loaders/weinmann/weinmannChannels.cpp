#include "DormLib/loaders/weinmann/weinmannChannels.h"

#include "DormLib/common/constants.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/schema/channelList.h"

#include <QColor>
#include <QObject>
#include <QPair>
#include <initializer_list>

ChannelID WM_Artefact = 0, WM_EpFlowLimit = 0, WM_EpSnore = 0, WM_EpMildObs = 0, WM_EpSevereObs = 0, WM_rRMV = 0;
ChannelID WM_HumidStat = 0, WM_HumidLevel = 0, WM_HumidUsage = 0, WM_SoftPAPLock = 0, WM_SoftPAPLevel = 0,
          WM_SoftStart = 0, WM_PressureRise = 0, WM_Masktest = 0, WM_Autostart = 0, WM_InfoMenu = 0,
          WM_StoreDiary = 0, WM_AutoStorage = 0, WM_ManStorage = 0, WM_UsedTime = 0, WM_TherapyTime = 0,
          WM_HumidifierTime = 0, WM_Firmware = 0;

namespace {

using schema::ChanType;
using schema::DataType;

// Settings shown through their option texts.
const DataType kOptions = DataType(9);

typedef std::initializer_list<QPair<int, QString>> Options;

// Stores the id in its variable, then registers the channel under "CPAP" with its option texts.
// A channel the registry refuses is freed.
void addChannel(ChannelID &variable, ChannelID id, ChanType type, const char *code, const QString &fullname,
                const QString &description, const QString &label, const QString &unit, DataType datatype,
                const QColor &color, Options options = {})
{
    variable = id;
    schema::addCpapChannel(id, type, QString::fromLatin1(code), fullname, description, label, unit, datatype, color,
                           options);
}

} // namespace

void registerWeinmannChannels()
{
    using schema::SETTING;
    using schema::SPAN;
    using schema::WAVEFORM;
    const DataType plain = schema::DEFAULT;
    const DataType real = schema::DOUBLE;
    const QString none;
    const QColor black(Qt::black);

    addChannel(WM_Artefact, 0xd123, SPAN, "WM_Artefact", QObject::tr("Artefact"),
               QObject::tr("Falsification of a signal which stops event detection. e.g. change in position, "
                           "coughing, speaking, swallowing etc."),
               QObject::tr("Art"), txtUnitEventsPerHour, plain, QColor("#B2F0B2"));
    addChannel(WM_EpFlowLimit, 0xd131, SPAN, "WM_EpFlowLimit", QObject::tr("Epoch flow limitation"),
               QObject::tr("An epoch with flowlimitation."), QObject::tr("eFL"), txtUnitEventsPerHour, plain,
               QColor("#f0dc76"));
    addChannel(WM_EpSnore, 0xd132, SPAN, "WM_EpSnore", QObject::tr("Epoch Snore"),
               QObject::tr("An epoch with snoring."), QObject::tr("eSN"), txtUnitEventsPerHour, plain,
               QColor("#FFD7D7"));
    addChannel(WM_EpMildObs, 0xd133, SPAN, "WM_EpMildObs", QObject::tr("Epoch mild Obstruction"),
               QObject::tr("An epoch with mild obstruction."), QObject::tr("emO"), txtUnitEventsPerHour, plain,
               QColor("#CCCCFF"));
    addChannel(WM_EpSevereObs, 0xd134, SPAN, "WM_EpSevereObs", QObject::tr("Epoch severe Obstruction"),
               QObject::tr("An epoch with severe obstruction."), QObject::tr("esO"), txtUnitEventsPerHour, plain,
               QColor("#FFA8D4"));
    addChannel(WM_rRMV, 0xd140, WAVEFORM, "WM_rRMV", QObject::tr("rRMV"),
               QObject::tr("Relative respiratory minute volume (100 = reference value of the device)"),
               QObject::tr("rRMV"), txtUnitUnknown, plain, QColor("#8E5BC4"));

    const Options offOn{{0, txtOff}, {1, txtOn}};
    const Options availableLocked{{0, QObject::tr("Available")}, {1, QObject::tr("Locked")}};
    const Options storage{{0, QObject::tr("Compliance")},
                          {1, QObject::tr("Compliance + efficacy")},
                          {3, QObject::tr("Detailed signal data")}};

    addChannel(WM_HumidStat, 0xd200, SETTING, "WM_HumidStat", QObject::tr("Humid. Status"),
               QObject::tr("Humidifier Enabled Status"), QObject::tr("Humidifier Status"), none, kOptions, black,
               offOn);
    addChannel(WM_HumidLevel, 0xd201, SETTING, "WM_HumidLevel", QObject::tr("Humid. Level"),
               QObject::tr("Humidity Level"), QObject::tr("Humidity Level"), none, kOptions, black,
               {{0, txtOff},
                {1, QStringLiteral("1")},
                {2, QStringLiteral("2")},
                {3, QStringLiteral("3")},
                {4, QStringLiteral("4")},
                {5, QStringLiteral("5")},
                {6, QStringLiteral("6")},
                {7, QStringLiteral("7")},
                {8, QStringLiteral("8")}});
    addChannel(WM_HumidUsage, 0xd202, SETTING, "WM_HumidUsage", QObject::tr("Humid. Usage"),
               QObject::tr("Percentage of time the humidifier was used (for the entire day)"),
               QObject::tr("Humidifier Usage"), txtUnitPercent, real, black);
    addChannel(WM_SoftPAPLock, 0xd205, SETTING, "WM_SoftPAPLock", QObject::tr("SoftPAP Lock"),
               QObject::tr("Shows if the SoftPAP setting can be changed"), QObject::tr("SoftPAP Lock"), none,
               kOptions, QColor(Qt::green), availableLocked);
    addChannel(WM_SoftPAPLevel, 0xd206, SETTING, "WM_SoftPAPLevel", QObject::tr("SoftPAP Level"),
               QObject::tr("Breathing Relief Level"), QObject::tr("SoftPAP Level"), none, kOptions,
               QColor(Qt::blue),
               {{0, txtOff},
                {1, QObject::tr("Gentle")},
                {2, QObject::tr("Normal")},
                {3, QObject::tr("Breathing relief with inhalation assistance")}});
    addChannel(WM_SoftStart, 0xd207, SETTING, "WM_SoftStart", QObject::tr("Soft Start"),
               QObject::tr("Soft Start (Ramp) Status"), QObject::tr("Soft Start"), none, kOptions, black, offOn);
    addChannel(WM_PressureRise, 0xd210, SETTING, "WM_PressureRise", QObject::tr("Pressure Rise"),
               QObject::tr("Speed of pressure increase"), QObject::tr("Pressure Rise"), QObject::tr("cmH2O/s"), plain,
               black);
    addChannel(WM_Masktest, 0xd220, SETTING, "WM_Masktest", QObject::tr("Masktest Pressure"),
               QObject::tr("Pressure for the Masktest at startup"), QObject::tr("Masktest Pressure"), txtUnitCmH2O,
               plain, black);
    addChannel(WM_Autostart, 0xd221, SETTING, "WM_Autostart", QObject::tr("Automatic Start"),
               QObject::tr("Automatic Start"), QObject::tr("Automatic Start"), none, kOptions, black, offOn);
    addChannel(WM_InfoMenu, 0xd222, SETTING, "WM_InfoMenu", QObject::tr("Patient Information Menu"),
               QObject::tr("Shows if the patient menu is available"), QObject::tr("Patient Information Menu"), none,
               kOptions, black, availableLocked);
    addChannel(WM_StoreDiary, 0xd223, SETTING, "WM_StoreDiary", QObject::tr("Therapy Diary"),
               QObject::tr("Shows if the therapy diary is saved on the SD card"), QObject::tr("Therapy Diary"), none,
               kOptions, black, offOn);
    addChannel(WM_AutoStorage, 0xd230, SETTING, "WM_AutoStorage", QObject::tr("Automatic Storage"),
               QObject::tr("Shows which information is automatically saved to the SD card after each session"),
               QObject::tr("Automatic Storage"), none, kOptions, black, storage);
    addChannel(WM_ManStorage, 0xd231, SETTING, "WM_ManStorage", QObject::tr("Manual Storage"),
               QObject::tr("Shows which information is saved to the SD card by holding down the Info key"),
               QObject::tr("Manual Storage"), none, kOptions, black, storage);
    addChannel(WM_UsedTime, 0xd240, SETTING, "WM_UsedTime", QObject::tr("Total usage time"),
               QObject::tr("Total usage time of this device by you (at import)"), QObject::tr("Total usage time"),
               txtUnitHours, real, black);
    addChannel(WM_TherapyTime, 0xd241, SETTING, "WM_TherapyTime", QObject::tr("Total therapy time"),
               QObject::tr("Total therapy time of this device by you (at import)"), QObject::tr("Total therapy time"),
               txtUnitHours, real, black);
    addChannel(WM_HumidifierTime, 0xd242, SETTING, "WM_HumidifierTime", QObject::tr("Total humidifier time"),
               QObject::tr("Total usage time of the humidifier by you (at import)"),
               QObject::tr("Total humidifier time"), txtUnitHours, real, black);
    addChannel(WM_Firmware, 0xd250, SETTING, "WM_Firmware", QObject::tr("Firmware Version"),
               QObject::tr("Firmware Version"), QObject::tr("Firmware Version"), none, schema::STRING, black);

    const QPair<ChannelID, qint16> orders[] = {
        {WM_Artefact, 103}, {WM_EpSnore, 101}, {WM_EpFlowLimit, 102}, {WM_EpSevereObs, 110}, {WM_EpMildObs, 111}};
    for (const auto &[id, order] : orders) {
        if (schema::channel.contains(id))
            schema::channel[id].setOrder(order);
    }
}
