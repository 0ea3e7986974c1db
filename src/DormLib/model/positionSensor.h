#pragma once

#include "DormLib/model/machine.h"

// A sleeping-position sensor.
class PositionSensor : public Machine
{
public:
    PositionSensor(Profile *profile, MachineID id = 0);
    ~PositionSensor() override;
};
