#include "DormLib/loaders/sleepstyle/sleepStyleChannels.h"

#include "DormLib/common/constants.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/schema/channelList.h"

#include <QColor>
#include <QObject>

ChannelID SS_SensAwakeLevel = 0, SS_EPR = 0, SS_EPRLevel = 0, SS_Ramp = 0, SS_Humidity = 0;

namespace {

// Stores the id in its variable, then registers the setting under "CPAP" with "Off" for 0 and,
// for a switch, "On" for 1. A channel the registry refuses is freed.
void addSetting(ChannelID &variable, ChannelID id, const char *code, const QString &fullname,
                const QString &description, const QString &label, const QString &unit, schema::DataType datatype,
                bool isSwitch)
{
    variable = id;
    auto *chan = new schema::Channel(id, schema::SETTING, MT_CPAP, schema::SESSION, QString::fromLatin1(code),
                                     fullname, description, label, unit, datatype, QColor(Qt::black), 0);
    schema::channel.add(kChannelGroupCPAP, chan);
    if (&schema::channel[id] != chan) {
        delete chan;
        return;
    }
    chan->addOption(0, txtOff);
    if (isSwitch)
        chan->addOption(1, txtOn);
}

} // namespace

void registerSleepStyleChannels()
{
    const QString none;
    addSetting(SS_SensAwakeLevel, 0xF305, "SensAwakeLevel-ss", QObject::tr("SensAwake level"),
               QObject::tr("SensAwake level"), QObject::tr("SensAwake"), txtUnitCmH2O, schema::DEFAULT, false);
    addSetting(SS_EPR, 0xF306, "EPR-ss", QObject::tr("EPR"), QObject::tr("Expiratory Relief"), QObject::tr("EPR"),
               none, schema::DEFAULT, true);
    addSetting(SS_EPRLevel, 0xF307, "EPRLevel-ss", QObject::tr("EPR Level"), QObject::tr("Expiratory Relief Level"),
               QObject::tr("EPR Level"), txtUnitCmH2O, schema::INTEGER, false);
    addSetting(SS_Ramp, 0xF308, "Ramp-ss", QObject::tr("Ramp"), QObject::tr("Ramp"), QObject::tr("Ramp"), none,
               schema::DEFAULT, true);
    addSetting(SS_Humidity, 0xF309, "Humidity-ss", QObject::tr("Humidity"), QObject::tr("Humidity"),
               QObject::tr("Humidity Level"), none, schema::INTEGER, false);
}
