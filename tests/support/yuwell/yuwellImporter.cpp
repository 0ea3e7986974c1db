#include "support/yuwell/yuwellImporter.h"

#include "DormLib/loaders/yuwell/yuwellLoader.h"

namespace yuwellfolder {

std::unique_ptr<MachineLoader> importer()
{
    auto loader = std::make_unique<YuwellLoader>();
    loader->registerChannels();
    return loader;
}

} // namespace yuwellfolder
