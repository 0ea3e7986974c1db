#pragma once

#include "DormLib/import/serialOximeter.h"

class Session;

// Turns the samples of one oximeter recording into the pulse, SpO2 and (where the samples carry
// it) perfusion-index event lists of session, one list per run of non-zero readings (an SpO2
// above 100 % counts as zero, with one warning for the recording), then adds
// the desaturation and pulse-change events and caches the summaries. Sample i lies at
// startMs + i * intervalMs. The session's first time is the caller's; its last time becomes the
// last sample's and it is marked changed.
void buildOximetrySession(Session *session, const QList<OxiSample> &samples, bool hasPerfusion, qint64 startMs,
                          int intervalMs);
