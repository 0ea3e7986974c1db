#pragma once

#include "DormLib/loaders/yuwell/yuwellFormat.h"

#include <QMap>

// One 65536-byte file "YHSD-NEW.BYS" per device: a header with the device text, an index of
// sessions and an area of 7-byte minute records. Devices whose text does not start with "YH"
// write an older index whose entries carry the session's totals and no minute records.
class YuwellFormatB : public YuwellFormat
{
public:
    using YuwellFormat::YuwellFormat;

    QStringList findSerials() override;
    bool detect() override;

protected:
    int importSerial(Machine *machine, const QString &serial) override;

private:
    void readEntry(Machine *machine, const QByteArray &data, int entryAt, bool current);

    QMap<QString, QString> m_folders; // serial -> the folder whose file named it
    int m_noOximeter = 0; // SpO2 bytes above 100 in the file being read
    QString m_file;       // the file being read
};
