#pragma once

#include "DormLib/schema/channel.h"

// Ids of the ResMed channels; 0 until the loader registers its channels. The ids are fixed
// (stored with session settings) and keep their values across channel-schema resets.
extern ChannelID RMS9_Mode, EPR, EPRLevel, RMS9_SmartStart, RMS9_HumidStat, RMS9_HumidLevel, RMS9_Temp,
    RMS9_TempEnable, RMS9_ABFilter, RMS9_PTAccess, RMS9_ClimateControl, RMS9_Mask, RMS9_RampEnable,
    RMAS1x_Comfort, RMAS11_SmartStop, RMAS11_PTView, RMAS1x_RiseEnable, RMAS1x_RiseTime, RMAS1x_Cycle,
    RMAS1x_Trigger, RMAS1x_TiMax, RMAS1x_TiMin, RMVENT_AlvMinVent, RMVENT_SpontCyc, RMVENT_SpontTrig,
    RMVENT_iHeight, RMVENT_iAlvMinVent, RMVENT_iRespRate, RMVENT_AutoEPAP, RMVENT_RampDown,
    RMVENT_StartEPAP, RMVENT_iBR, RMVENT_BackupRate, RMVENT_RespRate, RMS9_UnlistedPeriods;

// Registers the ResMed channels with schema::channel, then fills resmedSignalLabels.
void registerResmedChannels();
