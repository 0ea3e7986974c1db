#pragma once

#include "DormLib/import/edfInfo.h"

#include <QString>
#include <QtGlobal>

// Reads a SleepStyle realtime recording. The device writes its header start in UTC; this reader
// takes it so on its own, whatever zone the other EDF readers of the program use.
class SleepStyleEDFInfo : public EDFInfo
{
public:
    SleepStyleEDFInfo();
    ~SleepStyleEDFInfo() override;

    // Also fills serialNumber, startTime, recordDurationMs and endTime; false for a file that
    // does not parse or has no usable start.
    bool Parse() override;
    // Reads the header's start field in UTC.
    bool ReadFixedHeader(const char *header) override;
    virtual qint64 RecordDurationMs() const { return recordDurationMs; }

    // The header's start field read as UTC; invalid when it holds no date and time.
    QDateTime utcStart() const;

    QString serialNumber;
    qint64 recordDurationMs = 0;
    qint64 startTime = 0; // ms since the epoch
    qint64 endTime = 0;
};
