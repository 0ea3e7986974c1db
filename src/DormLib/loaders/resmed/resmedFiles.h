#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

class DeviceClock;
class QFileInfo;
class ResMedEDFInfo;
class Session;

// The kind of a DATALOG file, from the suffix of its name.
enum EDFType { EDF_UNKNOWN = 0, EDF_BRP = 1, EDF_PLD = 2, EDF_SAD = 3, EDF_EVE = 5, EDF_CSL = 6, EDF_AEV = 7 };

// The recorded span of a DATALOG file; start = end = 0 when it has none.
struct EDFDuration
{
    EDFDuration() = default;
    EDFDuration(quint32 start, quint32 end, const QString &path) : start(start), end(end), path(path) {}
    quint32 start = 0;   // seconds since the epoch
    quint32 end = 0;
    QString path;
    QString filename;
    EDFType type = EDF_UNKNOWN;
};

EDFType lookupEDFType(const QString &text);
// Seconds since the epoch of the "yyyyMMdd_HHmmss" start a DATALOG file name begins with (read on
// the run's device clock, EDFInfo::instantOf); 0 when the name holds none.
quint32 datalogFileStart(const QString &pathOrName);
// The night a time (ms since the epoch) belongs to as the DATALOG files are grouped: read back to
// the device's clock their names and the session ids are made with (EDFInfo::deviceTimeOf), its
// date, the previous one before noon. A night read on another clock moves sessions near noon to a
// neighbouring night.
QDate datalogNightAt(qint64 ms);
// The recordings of a DATALOG folder (its files, year folders and night folders) that a device
// clock needs: those on the days around a change forward of its zone's offset, and those the old
// offset may run on to.
void addDatalogRecordings(DeviceClock &clock, const QString &datalogFolder);
EDFDuration getEDFDuration(const QString &path);
// True when the file's start time is usable (possibly after a repair); false to skip the file.
bool repairEDFStartDate(ResMedEDFInfo &edf, Session *sess, const QString &path);
// A file the device began and never filled, as it leaves one when a recording stops before its
// first record: nothing but its header, which promises no records (-1 or 0). Such a file is no
// damage; a header that promises records the file does not hold is.
bool headerOnlyEdf(const QFileInfo &file);
