#include "support/md300w1/md300w1Importer.h"

#include "DormLib/loaders/md300w1/md300w1Loader.h"

namespace md300w1files {

std::unique_ptr<MachineLoader> importer()
{
    return std::make_unique<MD300W1Loader>();
}

} // namespace md300w1files
