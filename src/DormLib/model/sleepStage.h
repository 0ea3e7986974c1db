#pragma once

#include "DormLib/model/machine.h"

// A sleep-stage recorder.
class SleepStage : public Machine
{
public:
    SleepStage(Profile *profile, MachineID id = 0);
    ~SleepStage() override;
};
