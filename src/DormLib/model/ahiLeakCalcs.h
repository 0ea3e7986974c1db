#pragma once

#include "DormLib/schema/channel.h"

#include <QtGlobal>

class Session;

// Derived channels of a CPAP session that need no breath analysis. Each first looks for its
// output channel and does nothing when it is there: removing a channel asks for a recalculation.

// The running AHI graph (and RDI for devices whose loader reports it) over the profile's AHIWindow, one point a
// minute (rolling) or every 30 s restarting each window (AHIReset). Returns the points written,
// the closing zero included; 0 when nothing was done.
int calcAHIGraph(Session *session);

// Leak = LeakTotal minus the mask's expected vent leak at the pressure of the time, at least 0, in
// whole L/min. Returns the number of Leak entries written.
int calcUnintentionalLeak(Session *session);

// LeakSpan events: stretches of Leak at or above the profile's LeakRedline, valued in seconds.
void calcLeakSpans(Session *session);

// Whether the session holds an event of code (ending at its time, its value long in seconds)
// whose extent, widened by 10 s each side, overlaps the flag ending at time and lasting duration
// seconds. With update and the profile's ResyncFromUserFlagging, the found event is moved onto
// the flag.
bool SearchEvent(Session *session, ChannelID code, qint64 time, int duration, bool update);

// Apnea and hypopnea events (RERA too under CalculateRDI) per hour over [start, end] (raw times);
// a negative start means the whole session over its mask-on time. 0 for no time.
float calcSessionAHI(Session *session, qint64 start, qint64 end);
