#include "DormLib/import/machineLoader.h"

namespace {

QList<MachineLoader *> s_loaders;

} // namespace

MachineLoader::MachineLoader(MachineType type, QObject *parent)
    : QObject(parent)
    , m_machineType(type)
{
}

MachineLoader::~MachineLoader() = default;

void MachineLoader::registerChannels()
{
}

void registerLoader(MachineLoader *loader)
{
    if (!loader)
        return;
    loader->registerChannels();
    s_loaders.append(loader);
}

QList<MachineLoader *> loadersOfType(MachineType type)
{
    if (type == MT_UNKNOWN)
        return s_loaders;
    QList<MachineLoader *> result;
    for (MachineLoader *loader : std::as_const(s_loaders)) {
        if (loader->machineType() == type)
            result.append(loader);
    }
    return result;
}

void deleteLoaders()
{
    const QList<MachineLoader *> loaders = std::exchange(s_loaders, {});
    qDeleteAll(loaders);
}
