#pragma once

#include "DormLib/loaders/yuwell/yuwellFormat.h"

#include <QMap>

// "RunLog.bys" in the import folder and a folder per device named after its serial ("YH..."),
// holding one file per session: the 51-byte CPAP or APAP header, then 10-byte minute records.
class YuwellFormatA : public YuwellFormat
{
public:
    using YuwellFormat::YuwellFormat;

    QStringList findSerials() override;
    bool detect() override;

    // Builds and queues the session of one file; true when it was queued or already held.
    virtual bool readSessionFile(Machine *machine, const QString &file);

protected:
    int importSerial(Machine *machine, const QString &serial) override;
    // Where the device files carry the serial, and the layout's letter.
    virtual int serialOffset() const { return 30; }
    virtual const char *layout() const { return "A"; }

private:
    QMap<QString, QString> m_folders; // serial -> its device folder, as listed
};
