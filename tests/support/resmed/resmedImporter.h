#pragma once

#include <memory>

class MachineLoader;

namespace resmedcard {

// The ResMed importer, its channels registered, for tests of the layers above the loaders (which
// include no loader themselves).
std::unique_ptr<MachineLoader> importer();

} // namespace resmedcard
