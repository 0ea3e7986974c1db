#pragma once

#include "DormLib/schema/channel.h"

// Ids of the SleepStyle loader's own settings channels, set by registerSleepStyleChannels.
extern ChannelID SS_SensAwakeLevel, SS_EPR, SS_EPRLevel, SS_Ramp, SS_Humidity;

// Adds the five channels under "CPAP"; runs again at every channel reset.
void registerSleepStyleChannels();
