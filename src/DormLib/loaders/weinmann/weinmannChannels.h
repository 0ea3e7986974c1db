#pragma once

#include "DormLib/schema/channel.h"

// Ids of the Weinmann loader's own channels, set by registerWeinmannChannels.
extern ChannelID WM_Artefact, WM_EpFlowLimit, WM_EpSnore, WM_EpMildObs, WM_EpSevereObs, WM_rRMV;
extern ChannelID WM_HumidStat, WM_HumidLevel, WM_HumidUsage, WM_SoftPAPLock, WM_SoftPAPLevel, WM_SoftStart,
    WM_PressureRise, WM_Masktest, WM_Autostart, WM_InfoMenu, WM_StoreDiary, WM_AutoStorage, WM_ManStorage,
    WM_UsedTime, WM_TherapyTime, WM_HumidifierTime, WM_Firmware;

// Adds the 23 channels under "CPAP"; runs again at every channel reset.
void registerWeinmannChannels();
