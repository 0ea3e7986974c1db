#pragma once

#include <QString>
#include <QVariant>

class Machine;

// How the clock-correction dialogs name devices and keep them in their lists' items.
namespace correctiondevices {

// Brand and model, trimmed; the loader name when both are empty.
QString label(const Machine *machine);
// The label followed by " (serial)".
QString labelWithSerial(const Machine *machine);

// Item data holding a device (not owned); a null machine gives a placeholder's data.
QVariant itemData(Machine *machine);
Machine *fromItemData(const QVariant &data);

} // namespace correctiondevices
