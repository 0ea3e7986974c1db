#include "support/yuwell/yuwellImporter.h"

#include "DormLib/loaders/yuwell/yuwellLoader.h"

namespace yuwellfolder {

std::unique_ptr<MachineLoader> importer()
{
    return std::make_unique<YuwellLoader>();
}

} // namespace yuwellfolder
