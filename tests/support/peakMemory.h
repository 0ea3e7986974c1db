#pragma once

#include <QtGlobal>

// The process's peak resident memory (Linux): reset it, run the work, read it.
namespace peakmemory {

void reset();
// In KB since the last reset; -1 when it cannot be read.
qint64 kilobytes();

} // namespace peakmemory
