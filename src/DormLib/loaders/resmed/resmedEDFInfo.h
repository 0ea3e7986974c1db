#pragma once

#include "DormLib/import/edfInfo.h"

#include <QString>

// The EDF reader with what ResMed files add: the device serial from the recording field and
// the recording's start, end and record duration in ms since the epoch, set by Parse.
class ResMedEDFInfo : public EDFInfo
{
public:
    ResMedEDFInfo();
    ~ResMedEDFInfo() override;

    bool Parse() override;
    virtual qint64 RecordDurationMs() { return recordDurationMs; }
    // After a failed Parse: whether the file ends before the header and records it declares.
    bool isCutShort() const;

    QString serialnumber;
    qint64 recordDurationMs = 0;
    qint64 startdate = 0;   // ms since the epoch; the start-date repair may move it
    qint64 enddate = 0;
};

// The record a DATALOG file's span was read into; start = end = 0 when it has none.
struct EDFDuration;
void dumpEDFDuration(const EDFDuration &d);
