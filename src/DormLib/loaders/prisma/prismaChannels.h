#pragma once

#include "DormLib/schema/channel.h"

// Channels of the Löwenstein prisma importers. The SMART/SOFT/LINE channels are also used by the
// prisma VENT import for the events both device lines share.
namespace prismach {

constexpr ChannelID PrismaMode = 0xE400;
constexpr ChannelID SoftPAP = 0xE401;
constexpr ChannelID PSoft = 0xE402;
constexpr ChannelID PSoftMin = 0xE403;
constexpr ChannelID AutoStart = 0xE404;
constexpr ChannelID SoftstartTime = 0xE405;
constexpr ChannelID SoftstartTimeMax = 0xE406;
constexpr ChannelID SoftstartPressure = 0xE407;
constexpr ChannelID PMaxOA = 0xE408;
constexpr ChannelID EEPAPLo = 0xE409;
constexpr ChannelID EEPAPHi = 0xE40A;
constexpr ChannelID HumidLevel = 0xE40B;
constexpr ChannelID TubeType = 0xE40C;
constexpr ChannelID Warning = 0xE40D;
constexpr ChannelID ObstructLevel = 0xE440;
constexpr ChannelID rMVFluctuation = 0xE441;
constexpr ChannelID rRMV = 0xE442;
constexpr ChannelID PressureMeasured = 0xE443;
constexpr ChannelID FlowFull = 0xE444;
constexpr ChannelID Artifact = 0xE446;
constexpr ChannelID CriticalLeak = 0xE447;
constexpr ChannelID eMO = 0xE448;
constexpr ChannelID eSO = 0xE449;
constexpr ChannelID eS = 0xE44A;
constexpr ChannelID eFL = 0xE44B;
constexpr ChannelID DS = 0xE44C;
constexpr ChannelID TB = 0xE44D;
constexpr ChannelID BiSoft = 0xE44E;
constexpr ChannelID HumidEmpty = 0xE44F;

constexpr ChannelID VentMode = 0xE580;
constexpr ChannelID VentProgram = 0xE581;
constexpr ChannelID VentBackupRate = 0xE582;
constexpr ChannelID VentTi = 0xE583;
constexpr ChannelID VentTiMin = 0xE584;
constexpr ChannelID VentTiMax = 0xE585;
constexpr ChannelID VentTriggerInsp = 0xE586;
constexpr ChannelID VentTriggerExp = 0xE587;
constexpr ChannelID VentInspRamp = 0xE588;
constexpr ChannelID VentExpRamp = 0xE589;
constexpr ChannelID VentEPC = 0xE58A;
constexpr ChannelID VentDisconnect = 0xE58B;
constexpr ChannelID VentSEL = 0xE58C;

} // namespace prismach

// The 29 prisma channels; points the shared EEPAPLo/EEPAPHi id variables at the prisma settings.
void registerPrismaChannels();
// The 13 prisma VENT channels.
void registerPrismaVentChannels();
