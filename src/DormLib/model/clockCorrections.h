#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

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
