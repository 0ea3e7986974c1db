#pragma once

#include <QList>

class Session;

// Oximetry events over one recording: the sessions of the list are scanned as one stream, so an
// event crossing from one session into the next is still found, and each event is handed to the
// session it ends in. Sessions of Apple Health data are left alone. Each returns the number of
// events added.

// PulseChange: a pulse reading that moves by PulseChangeBPM or more within PulseChangeDuration.
int calcPulseChange(const QList<Session *> &sessions);
// SPO2Drop: SpO2 at or below baseline minus SPO2DropPercentage for SPO2DropDuration or longer.
// The baseline (by SpO2BaselineMethod) is also kept as each session's SPO2Drop setting.
int calcSPO2Drop(const QList<Session *> &sessions);

// The same for one session, unless it already has the events (or, for SpO2, a stored baseline).
int calcPulseChangeForSession(Session *session);
int calcSPO2DropForSession(Session *session);

// Forgets the session's SPO2Drop and PulseChange events and its stored baseline, so the next
// call calculates them again.
void clearOximetryEvents(Session *session);
