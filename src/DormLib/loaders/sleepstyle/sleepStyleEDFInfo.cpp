#include "DormLib/loaders/sleepstyle/sleepStyleEDFInfo.h"

#include "DormLib/common/logger.h"

#include <QDebug>
#include <QTimeZone>

namespace {

const double kLongestRecordSeconds = 86400.0;

} // namespace

SleepStyleEDFInfo::SleepStyleEDFInfo() = default;

SleepStyleEDFInfo::~SleepStyleEDFInfo() = default;

QDateTime SleepStyleEDFInfo::utcStart() const
{
    return edfHdr.startDate;
}

bool SleepStyleEDFInfo::ReadFixedHeader(const char *header)
{
    if (!EDFInfo::ReadFixedHeader(header))
        return false;
    // Read in the shared zone, a wall-clock time in a skipped hour would have moved.
    edfHdr.startDate = HeaderStartDateTime(QString::fromLatin1(header + 168, 16), QTimeZone::utc());
    return true;
}

bool SleepStyleEDFInfo::Parse()
{
    if (!EDFInfo::Parse()) {
        qWarning().noquote() << "SleepStyleEDFInfo::Parse: sleepStyle EDFInfo::Parse failed!" << terminalSafe(filename);
        return false;
    }
    const QStringList parts = edfHdr.recordingIdent.split(QLatin1Char(' '), Qt::KeepEmptyParts, Qt::CaseSensitive);
    serialNumber = parts.size() > 6 ? parts.at(6) : QString();

    const QDateTime start = utcStart();
    if (!start.isValid()) {
        qDebug().noquote() << "SleepStyleEDFInfo::Parse: Invalid date time retrieved parsing EDF File"
                           << terminalSafe(filename);
        return false;
    }
    const qint64 seconds = start.toSecsSinceEpoch();
    startTime = seconds * 1000;
    if (seconds == 0) {
        qDebug().noquote() << "SleepStyleEDFInfo::Parse: Invalid startdate = 0 in EDF File" << terminalSafe(filename);
        return false;
    }
    // A record of no length (or longer than a day) gives no sample rate to place samples by.
    if (!(edfHdr.recordDuration > 0.0 && edfHdr.recordDuration <= kLongestRecordSeconds)) {
        qWarning().noquote() << "SleepStyleEDFInfo::Parse: unusable record duration" << edfHdr.recordDuration << "in"
                             << terminalSafe(filename);
        return false;
    }
    recordDurationMs = qint64(edfHdr.recordDuration * 1000.0);
    endTime = startTime + recordDurationMs * edfHdr.numDataRecords;
    return true;
}
