#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QtGlobal>

// Builder of MD300W1 ".dat" files.
namespace md300w1files {

struct DatRecord
{
    QDateTime at;       // local wall-clock time; the year within 2000..2099
    quint8 spo2 = 97;
    quint8 pulse = 60;
};

// The records after a 3-byte header holding their count (count < 0: the records').
QByteArray datFile(const QList<DatRecord> &records, int count = -1);

} // namespace md300w1files
