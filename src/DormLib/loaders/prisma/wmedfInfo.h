#pragma once

#include "DormLib/import/edfInfo.h"

// Reads the prisma variant of EDF: a plain EDF header, but data records that pack each signal with
// one ("#1" in the signal's reserved field) or two ("#2") bytes per sample; other signals take no
// room. The record count comes from the bytes present, not from the header.
class WMEDFInfo : public EDFInfo
{
public:
    WMEDFInfo() = default;
    ~WMEDFInfo() override;

    bool ParseRecords() override;

    // Bytes per sample of a signal in the data records: 1, 2, or 0 for an unmarked signal.
    static int sampleWidth(const EDFSignalInfo &sig);

    // Open and Parse over a file's bytes, and a valid start: false, with why (for a message),
    // when the file is no signal file or its header has no valid start.
    bool read(const QByteArray &data, QString &why);

    // The start a signal file's header gives, on the device's clock (deviceClockMs); -1 when it
    // gives none.
    static qint64 deviceStartOf(const QByteArray &data);

    // After Parse: the bytes after the last whole record (a file cut inside a record).
    qint64 trailingBytes() const { return m_trailingBytes; }
    // After Parse: why the records could not be read whole (the file ends inside a record, or
    // the header's length is short of its signals' headers), for a message; empty when they could.
    QString damage() const;

private:
    qint64 m_trailingBytes = 0;
};
