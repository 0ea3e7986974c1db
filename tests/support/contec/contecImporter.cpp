#include "support/contec/contecImporter.h"

#include "DormLib/loaders/contec/cms50Loader.h"

namespace contecfiles {

std::unique_ptr<MachineLoader> cms50Importer()
{
    return std::make_unique<CMS50Loader>();
}

} // namespace contecfiles
