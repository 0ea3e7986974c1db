#pragma once

#include "DormLib/loaders/yuwell/yuwellFormat.h"

// A machine folder holding "RunLog.bys" or "summer.bys" and one ".bys" file per session: a
// 51-byte header with times and CPAP or APAP settings, then 10-byte minute records.
class YuwellFormatF : public YuwellFormat
{
public:
    using YuwellFormat::YuwellFormat;

    QStringList findSerials() override;
    bool detect() override;

    static bool isDataFolder(const QString &folder);
    QString findMachineFolder(const QString &serial) const;
    // Builds and queues the session of one data file; false when the file is unusable.
    bool parseSessionFile(Machine *machine, const QString &file);

protected:
    int importSerial(Machine *machine, const QString &serial) override;
};
