#pragma once

#include <QList>

class FlowParser;
class Session;

// Derives the respiratory channels a CPAP session's flow-rate waveform gives and the device did
// not record: RespRate, TidalVolume, MinuteVent, Ti and Te, the user flow-restriction flags and,
// when the profile asks, SteadyBreathing with its spans. Only missing channels are made. Uses
// parser when given, else one of its own.
void calcFlowChannels(Session *session, FlowParser *parser = nullptr);

// Adds SteadyBreathingSpan events: stretches of at least 60 s with SteadyBreathing at or below 10.
void flagSteadyBreathingSpans(Session *session);

// Population standard deviation; NaN for no values.
float stdDev(const float *values, int count);
float stdDev(const QList<float> &values);
