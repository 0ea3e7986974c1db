#pragma once

#include "DormLib/model/machine.h"

// A pressure device; the device-specific machine classes of the loaders derive from it.
class CPAP : public Machine
{
public:
    CPAP(Profile *profile, MachineID id = 0);
    ~CPAP() override;
};
