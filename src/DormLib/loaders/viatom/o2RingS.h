#pragma once

#include "DormLib/loaders/viatom/viatomFile.h"

// The reader of O2Ring S files: a 10-byte lead, 3-byte records and a 48-byte trailer that holds
// the start, the record count, the interval and the device's summary.
class O2RingS : public ViatomFile
{
public:
    explicit O2RingS(QFile &file);
    ~O2RingS() override;

    // Reads the trailer and leaves the file at the first record.
    bool ParseHeader() override;
    QList<Record> ReadData() override;

    int interval() const { return m_interval; }

private:
    qint32 m_interval = 0;
};
