#pragma once

#include "DormLib/schema/channel.h"

#include <QtGlobal>

#include <cmath>
#include <limits>

class CPAPSettings;
class EventList;
class GeneralProfileSettings;
class OximetrySettings;
class Session;

// What the derived-channel calculations share.

// The settings groups they read: the open profile's, or a set holding
// only the defaults while no profile is open, so a calculation never needs a null check.
const CPAPSettings &calcCpapSettings();
const OximetrySettings &calcOximetrySettings();
const GeneralProfileSettings &calcGeneralSettings();

// The composite id of every apnea and hypopnea channel.
constexpr ChannelID kAhiChannelGroup = 0xFFFF;

// A value already divided by its gain, as the 16-bit raw value a list stores: truncated toward
// zero and held inside the 16-bit range (a NaN stores 0) instead of wrapping.
inline qint16 toRaw16(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<qint16>::max()))
        return std::numeric_limits<qint16>::max();
    if (value <= double(std::numeric_limits<qint16>::min()))
        return std::numeric_limits<qint16>::min();
    return qint16(value);
}

// The entries of a list that are really there: its count, held to the stored arrays.
quint32 samplesIn(const EventList *list);

// A new timed-event list of the session's channel with this gain; it tracks its own range.
EventList *addDerivedList(Session *session, ChannelID code, float gain);
