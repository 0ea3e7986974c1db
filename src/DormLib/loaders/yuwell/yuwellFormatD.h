#pragma once

#include "DormLib/loaders/yuwell/yuwellFormat.h"

// A folder holding "RunLog.bys" and one subfolder per session: a summary ("*s.bys") with times
// and mode, a minute file ("*m.bys") of 18-byte records and a flow file ("*d.bys") at 10 Hz.
class YuwellFormatD : public YuwellFormat
{
public:
    using YuwellFormat::YuwellFormat;

    QStringList findSerials() override;
    bool detect() override;

    // Builds and queues the session of one folder; false when none was added.
    bool readSessionDirectory(Machine *machine, const QString &folder);

protected:
    int importSerial(Machine *machine, const QString &serial) override;

private:
    QMap<QString, QString> serialFolders; // serial -> the folder holding its "RunLog.bys"
};
