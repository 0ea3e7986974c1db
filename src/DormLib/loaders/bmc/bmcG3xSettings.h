#pragma once

#include "DormLib/loaders/bmc/bmcRecords.h"

#include <QByteArray>

namespace bmcg3x {

// Decodes a 256-byte Luna G3X settings block ("TS") into settings. Returns false and leaves
// settings untouched when the block is short, of an unknown mode or its pressures are out of
// range; otherwise writes only the fields of the block's mode and the common ones.
bool decodeSettingsBlock(const QByteArray &block, BmcMachineSettings &settings);

} // namespace bmcg3x
