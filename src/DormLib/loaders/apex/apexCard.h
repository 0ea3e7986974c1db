#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

// The two data files of an Apex XT Auto card: the summary file (one 29-byte record a session)
// and the detail file (a memory image with a table of recent sessions and a ring of minutes).
// The decoders keep no state.

const int kApfFileSize = 21250;
const int kApfRecordSize = 29;
const int kApeFileSize = 20482;
const int kApeMaxMinutes = 1440;

struct ApexSummaryRecord
{
    QDateTime start;
    QDateTime end;
    float maxPressure = 0;
    float minPressure = 0;
    float pressure = 0;
    float leak = 0;
    quint8 minPressureRaw = 0;
    quint8 maxPressureRaw = 0;
};

struct ApexMinuteRecord
{
    float pressure = 0;
    quint8 apneas = 0;
    quint8 hypopneas = 0;
    quint8 snores = 0;
};

typedef QHash<QDateTime, QList<ApexMinuteRecord>> ApexDetailMap;

// Year-2000, month, day, hour, minute: the device's clock, its fields held as UTC (it keeps no
// zone); invalid when the date or time is.
QDateTime decodeApexTimestamp(const uchar *p);
// False for an all-0xFF record or one with an invalid start or end (record then untouched).
bool parseApfRecord(const uchar *p, ApexSummaryRecord &record);
// The records up to the first invalid one; false (with error) only for a file too short to hold one.
bool parseApfFile(const QByteArray &data, QList<ApexSummaryRecord> &records, QString &error);
// The minutes of the block at the ring pointer; false for a stale block or one without terminator.
bool parseApeDetail(const QByteArray &data, quint16 pointer, QList<ApexMinuteRecord> &minutes);
// The minutes of every live table entry by start time; false when the file has the wrong size.
bool parseApeTable(const QByteArray &data, ApexDetailMap &map);
