#pragma once

#include "DormLib/model/machine.h"

// A pulse oximeter.
class Oximeter : public Machine
{
public:
    Oximeter(Profile *profile, MachineID id = 0);
    ~Oximeter() override;
};
