#pragma once

#include <memory>

class MachineLoader;

namespace yuwellfolder {

// The Yuwell importer, for tests of the layers above the loaders (which include no loader
// themselves).
std::unique_ptr<MachineLoader> importer();

} // namespace yuwellfolder
