#pragma once

#include <memory>

class MachineLoader;

namespace contecfiles {

// The CMS50 importer, which reads both types of the Contec PC software's files, for tests of the
// layers above the loaders (which include no loader themselves).
std::unique_ptr<MachineLoader> cms50Importer();

} // namespace contecfiles
