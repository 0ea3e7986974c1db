#include "support/viatom/viatomImporter.h"

#include "DormLib/loaders/viatom/viatomLoader.h"

namespace viatomfiles {

std::unique_ptr<MachineLoader> importer()
{
    auto loader = std::make_unique<ViatomLoader>();
    loader->registerChannels();
    return loader;
}

} // namespace viatomfiles
