#pragma once

#include "DormLib/schema/channel.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

namespace schema {

// Builds the registry once: the "Empty" channel, the XML vocabulary, the channels of
// ":/docs/channels.xml", then the built-in channels, their id variables and the AHI lists.
// Does nothing while the registry is built. When the XML resource cannot be read the program is
// asked to end with exit code -1, after the built-in channels are registered all the same.
void init();

// Rebuilds the registry from scratch: clear, init, every channel registration, display orders.
// Channel references taken before it are dangling afterwards.
void resetChannels();

// Adds channels of its own to the registry; resetChannels runs it again after every rebuild.
using ChannelRegistration = std::function<void()>;
// Kept for resetChannels, which runs the registrations in the order they were added. The loader
// registry adds one per loader, so the schema needs to know nothing of loaders.
void addChannelRegistration(const ChannelRegistration &registration);
// Forgets every registration; the loader registry does so when it deletes its loaders.
void clearChannelRegistrations();

// The member lists of the composite ids 0xFFFF (ahiChannels), 0xFFFE (oahiChannels) and
// 0xFFFD (cahiChannels); null for any other id.
const QList<ChannelID> *compositeChannels(ChannelID id);

// Vocabulary of the channels XML attributes "class", "scope" and "type"; filled by init.
extern QMap<QString, int> chanTypeNames;
extern QMap<QString, int> scopeNames;
extern QMap<QString, int> dataTypeNames;

extern bool channelsInitialized;

} // namespace schema

// Event channels counted by the apnea-hypopnea index, and by its central and obstructive parts.
extern QList<ChannelID> ahiChannels;
extern QList<ChannelID> cahiChannels;
extern QList<ChannelID> oahiChannels;
// The same lists under the names the overview and statistics use.
extern QList<ChannelID> &centralChannels;
extern QList<ChannelID> &obstructiveChannels;

extern ChannelID NoChannel;

// Ids of the built-in channels, each named after its code and set by schema::init just before
// the channel is made. The rest of the program reads ids through these; a loader may point one at
// a channel of its own when it registers. 0 until assigned.
namespace ch {

// Pressures and pressure settings
extern ChannelID Pressure, IPAP, IPAPLo, IPAPHi, EPAP, EPAPLo, EPAPHi, EEPAP, EEPAPLo, EEPAPHi, PS, PSMin, PSMax,
    PressureMin, PressureMax, RampTime, RampPressure, Ramp, PressureSet, IPAPSet, EPAPSet;

// Respiratory events
extern ChannelID CSR, PB, ClearAirway, Obstructive, Hypopnea, ObstructiveHypopnea, CentralHypopnea, Apnea,
    AllApnea, FlowLimit, RERA, VSnore, VSnore2, LeakFlag, LeakSpan, NRI, ExP, SensAwake, UserFlag1, UserFlag2,
    UserFlag3;

// Oximetry; PerfIndex is the channel of code "Perf. Index"
extern ChannelID Pulse, SPO2, Plethy, PerfIndex, PulseChange, SPO2Drop;

// Waveforms and derived values
extern ChannelID FlowRate, MaskPressure, MaskPressureHi, TidalVolume, Snore, MinuteVent, RespRate, PTB, Leak, IE,
    Te, Ti, RespEvent, FLG, TgMV, MaxLeak, AHI, LeakTotal, LeakMedian, RDI;

// Position
extern ChannelID Orientation, Inclination, Motion;

// Session markers, mode and steady breathing
extern ChannelID MaskOnTime, SummaryOnly, PAPMode, SteadyBreathing, SteadyBreathingSpan;

// Journal
extern ChannelID Weight, Height, BookmarkNotes, BMI, FeelingMeter, BookmarkStart, BookmarkEnd, LastUpdated, Journal;

// Sleep stage and watch data
extern ChannelID SleepStage, ZeoBW, Awakenings, MorningFeel, TimeInWake, TimeInREM, TimeInLight, TimeInDeep,
    TimeToZ, ZeoZQ, AWRespRate, AWHRV, AWBreathingDisturbances, AWWristTemp;

// Further waveforms and debugging channels
extern ChannelID PressureWave, FlowAbnormality, IERatio, TestChan1, TestChan2;

// Channels only the XML resource defines, looked up by code after it is loaded (0 when absent)
extern ChannelID RMS9_E01, RMS9_E02, SetPressure, HumidSet, IntUnk1, IntUnk2;

// Set only by the IntelliPAP loader's channel registration
extern ChannelID INTP_SnoreFlag;

} // namespace ch
