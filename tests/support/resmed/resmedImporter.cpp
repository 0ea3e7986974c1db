#include "support/resmed/resmedImporter.h"

#include "DormLib/loaders/resmed/resmedLoader.h"

namespace resmedcard {

std::unique_ptr<MachineLoader> importer()
{
    auto loader = std::make_unique<ResmedLoader>();
    loader->registerChannels();
    return loader;
}

} // namespace resmedcard
