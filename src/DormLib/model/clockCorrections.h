#pragma once

#include "DormLib/common/machineType.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

struct DeviceTimeCorrection;

// One user-recorded correction of a device clock over a range of dates.
struct TimeCorrectionSpan
{
    QDate dateFrom;  // null: covers every date up to dateTo
    QDate dateTo;    // inclusive; null or invalid: open-ended
    QString type;    // "drift" for a drifting clock, anything else is a fixed offset
    qint64 offsetMs = 0; // fixed offset, for non-drift spans
    qint64 c0Ms = 0;     // drift: constant term of the clock error
    double c1 = 0.0;     // drift: clock error in ms per ms since the epoch
};

// The correction in ms to add to a raw device time recorded on date: the sum over the covering
// spans, fixed offsets added and drift errors (evaluated at noon UTC) subtracted.
qint64 clockCorrectionForDate(const QList<TimeCorrectionSpan> &spans, const QDate &date);

// A stored drift coefficient of 1.0 or more is a rate (1.00005); the span keeps only the error part.
double driftCoefficientFromStored(double c1);

// The time a drift model is evaluated at on date: ms since the epoch of noon UTC that day.
double driftTimeForDate(const QDate &date);

// Machine types whose clocks the user corrects: not "any", not the journal and not 99, which
// stands for devices without a clock of their own.
bool takesClockCorrections(int machineType);

// The span a stored correction row stands for (a "drift" row's stored coefficient reduced to its
// error part).
TimeCorrectionSpan correctionSpan(const DeviceTimeCorrection &row);
