#include "dialogs/correctionDevices.h"

#include "DormLib/model/machine.h"

namespace correctiondevices {

QString label(const Machine *machine)
{
    const QString name = (machine->m_info.brand + QLatin1Char(' ') + machine->m_info.model).trimmed();
    return name.isEmpty() ? machine->loaderName() : name;
}

QString labelWithSerial(const Machine *machine)
{
    return label(machine) + QStringLiteral(" (") + machine->serial() + QLatin1Char(')');
}

QVariant itemData(Machine *machine)
{
    return QVariant::fromValue(static_cast<void *>(machine));
}

Machine *fromItemData(const QVariant &data)
{
    return static_cast<Machine *>(data.value<void *>());
}

} // namespace correctiondevices
