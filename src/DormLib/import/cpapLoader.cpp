#include "DormLib/import/cpapLoader.h"

#include "DormLib/schema/schema.h"

CPAPLoader::CPAPLoader(QObject *parent) : MachineLoader(MT_CPAP, parent)
{
}

CPAPLoader::~CPAPLoader() = default;

QString CPAPLoader::pressureReliefLabel() const
{
    return QString();
}

ChannelID CPAPLoader::pressureReliefModeChannel() const
{
    return NoChannel;
}

ChannelID CPAPLoader::pressureReliefLevelChannel() const
{
    return NoChannel;
}

ChannelID CPAPLoader::modeChannel() const
{
    return ch::PAPMode;
}

const CPAPLoader *cpapLoaderForMachine(const Machine *machine)
{
    return qobject_cast<const CPAPLoader *>(loaderForMachine(machine));
}
