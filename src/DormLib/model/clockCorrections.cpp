#include "DormLib/model/clockCorrections.h"

#include "DormLib/database/deviceTimeCorrectionRepository.h"
#include "DormLib/model/machine.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QTimeZone>

namespace {

const QString kDrift = QStringLiteral("drift");
const QDate kOpenEnd(9999, 12, 31);

// Null dates sort before every valid date, as QDate's own ordering does.
bool covers(const TimeCorrectionSpan &span, const QDate &date)
{
    const QDate end = span.dateTo.isValid() ? span.dateTo : kOpenEnd;
    return !(span.dateFrom > date) && !(date > end);
}

} // namespace

qint64 clockCorrectionForDate(const QList<TimeCorrectionSpan> &spans, const QDate &date)
{
    // A drifting clock's error is taken once per calendar day, at noon UTC.
    const double noon = driftTimeForDate(date);
    qint64 offset = 0;
    for (const TimeCorrectionSpan &span : spans) {
        if (!covers(span, date))
            continue;
        if (span.type == kDrift)
            offset -= qint64(span.c1 * noon) + span.c0Ms;
        else
            offset += span.offsetMs;
    }
    return offset;
}

double driftTimeForDate(const QDate &date)
{
    return double(QDateTime(date, QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch());
}

bool takesClockCorrections(int machineType)
{
    return machineType != MT_UNKNOWN && machineType != MT_JOURNAL && machineType != 99;
}

double driftCoefficientFromStored(double c1)
{
    return c1 >= 1.0 ? c1 - 1.0 : c1;
}

TimeCorrectionSpan correctionSpan(const DeviceTimeCorrection &row)
{
    TimeCorrectionSpan span;
    span.dateFrom = QDate::fromString(row.date_from, Qt::ISODate);
    span.dateTo = row.date_to.isEmpty() ? QDate() : QDate::fromString(row.date_to, Qt::ISODate);
    span.type = row.type;
    span.offsetMs = row.offset_ms;
    span.c0Ms = row.c0_ms;
    span.c1 = row.type == kDrift ? driftCoefficientFromStored(row.c1) : row.c1;
    return span;
}

void Machine::setClockCorrections(const QList<TimeCorrectionSpan> &spans)
{
    QMutexLocker lock(&m_offsetMutex);
    m_clockCorrections = spans;
    m_offsetCache.clear();
}

qint64 Machine::clockOffset(const QDate &date)
{
    // A session not yet filed on a day has no date; its times are the device's own.
    if (!date.isValid())
        return 0;
    QMutexLocker lock(&m_offsetMutex);
    const auto cached = m_offsetCache.constFind(date);
    if (cached != m_offsetCache.cend())
        return cached.value();
    const qint64 offset = clockCorrectionForDate(m_clockCorrections, date);
    m_offsetCache.insert(date, offset);
    return offset;
}
