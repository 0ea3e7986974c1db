#pragma once

#include <memory>

class MachineLoader;

namespace md300w1files {

// The MD300W1 importer, for tests of the layers above the loaders (which include no loader
// themselves).
std::unique_ptr<MachineLoader> importer();

} // namespace md300w1files
