#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QtGlobal>

// Builder of MD300W1 ".dat" files.
namespace md300w1files {

struct DatRecord
{
    QDateTime at; // the device's clock: its date and time fields are written; the year within 2000..2099
    quint8 spo2 = 97;
    quint8 pulse = 60;
};

// The records after a 3-byte header holding their count (count < 0: the records').
QByteArray datFile(const QList<DatRecord> &records, int count = -1);

// count records a second apart on the device's clock from date and time (any wall time, one a
// change of offset skips included), each of the readings given.
QList<DatRecord> secondsFrom(const QDate &date, const QTime &time, int count, quint8 spo2 = 97, quint8 pulse = 60);

} // namespace md300w1files
