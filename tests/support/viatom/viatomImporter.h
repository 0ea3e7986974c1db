#pragma once

#include <memory>

class MachineLoader;

namespace viatomfiles {

// The Viatom importer, its channels registered, for tests of the layers above the loaders (which
// include no loader themselves).
std::unique_ptr<MachineLoader> importer();

} // namespace viatomfiles
