#pragma once

#include <QVector>
#include <QtGlobal>

// The breathing flow of a Weinmann detailed session arrives as one byte per 200 ms with a slowly
// moving baseline and no leak signal. These turn it into a corrected flow and estimate the leak
// from the baseline against the pressure; pure functions of one session's samples.

// One flow (or per-minute leak) byte in 0.1 L/min.
int decodeFlowByte(quint8 x);

struct WeinmannFlow
{
    QVector<qint16> flow;     // corrected flow, one sample per flow byte, 0.1 L/min
    QVector<qint16> baseline; // one sample per 500 ms
};

// The corrected flow of count bytes and its baseline of baselineLength samples (zero-filled
// where the flow does not reach).
WeinmannFlow correctFlow(const quint8 *bytes, int count, int baselineLength);

// The leak, one sample per pressure byte: how far the baseline lies above the pressure-to-flow
// curve fitted in quiet stretches, never below 0. baseline needs at least count samples.
QVector<qint16> estimateLeak(const QVector<qint16> &baseline, const quint8 *pressure, int count);
