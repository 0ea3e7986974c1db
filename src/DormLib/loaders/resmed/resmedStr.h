#pragma once

#include "DormLib/common/machineInfo.h"
#include "DormLib/loaders/resmed/resmedDay.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

class BackupBatch;
class DeviceClock;
struct EDFSignalInfo;

// Gathers the STR files earlier imports left behind into strMap (one per first day, the
// longest wins) and stages a dated copy of each in batch, for backupFolder + "STR_Backup". Both
// folders end with "/". Copies are gzipped when the profile's CompressBackupData is on. The
// entries name the copies; their readers are open on the files copied.
void backupSTRfiles(const QString &cardRoot, const QString &backupFolder, const MachineInfo &info, STRmap &strMap,
                    BackupBatch &batch);
// The same with the compression choice given.
void backupSTRfiles(const QString &cardRoot, const QString &backupFolder, const MachineInfo &info, STRmap &strMap,
                    BackupBatch &batch, bool compress);

// Whether a model number uses the newer numbering of modes and settings (39000 and above).
bool isNewNumbering(const QString &modelNumber);
// The settings pass: fills the mode, pressure and setting fields of r from record k of an STR file.
void readSTRSettings(ResMedEDFInfo &edf, qint64 k, bool newNumbering, STRRecord &r);

// A whole-number setting from its physical value: rounded to the nearest whole number (halves
// away from zero), since a scale computed in single precision puts 27 at 26.999998; kept inside
// the 32-bit range (NaN gives 0).
qint32 wholeSetting(double v);

// The days before before of an STR file whose mask pairs make a session, as the day task
// builds them.
QList<QDate> strDaysOfUse(ResMedEDFInfo &edf, const QDate &before);
// The usable mask periods of an STR file, every day's: (mask-on, mask-off) in seconds since the epoch.
QList<QPair<quint32, quint32>> strMaskPeriods(ResMedEDFInfo &edf);

// The mask periods of an STR file that a device clock needs: those on the days around a change
// forward of its zone's offset, and those the old offset may run on to.
void addStrRecordings(DeviceClock &clock, ResMedEDFInfo &edf);

// The digital sample at index of an STR signal; false when sig is null or holds no such sample
// (a short or damaged file), so callers treat the value as absent.
bool strSample(const EDFSignalInfo *sig, qint64 index, qint16 &digital);

// What a session of the STR record alone was read from: period (a mask pair's index, -1 for the
// time of the periods the record does not list) of the day's record, as a part of
// "STR.edf#<yyyyMMdd>". Any STR file with that day's record gives the same.
FileFingerprint strPeriodSource(const STRRecord &r, int period);
// The day of such a source; invalid for any other.
QDate strPeriodSourceDay(const FileFingerprint &source);

// Whether a record counts more mask events than its mask pairs can hold: the device lists only
// the first periods of a busy day, while the day's duration and event count cover them all.
bool strHasUnlistedPeriods(const STRRecord &r);
// How many mask periods such a record counts beyond those it lists.
int strUnlistedPeriodCount(const STRRecord &r);
// The mask time of the unlisted periods (the duration less what the listed pairs cover), laid
// into the stretches of the STR day (noon to noon) that no pair covers, the first after the last
// pair first: pieces of seconds since the epoch, in time order. Empty when the listed pairs hold
// the whole duration to within a minute, or the record lists all its periods. Recorded spans (of
// sessions built from files) count as covered like the pairs: periods that have recordings.
QList<QPair<quint32, quint32>> strUnlistedMaskTime(const STRRecord &r,
                                                   const QList<QPair<quint32, quint32>> &recorded = {});
