#pragma once

#include <QString>
#include <QStringList>

struct MachineInfo;

// Root paths of the mounted FAT volumes, where data cards are found, in the order the system gives.
QStringList listCardVolumes();

// One line naming a device for the different-card messages: brand, model and "(serial)".
QString describeDevice(const MachineInfo &info);
