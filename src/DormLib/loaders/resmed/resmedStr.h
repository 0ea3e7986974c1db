#pragma once

#include "DormLib/loaders/resmed/resmedDay.h"
#include "DormLib/model/machineInfo.h"

#include <QString>

// Gathers the STR files earlier imports left behind into strMap (one per first day, the
// longest wins) and files a dated copy of each under backupFolder + "STR_Backup". Both
// folders end with "/".
void backupSTRfiles(const QString &cardRoot, const QString &backupFolder, const MachineInfo &info, STRmap &strMap);

// Whether a model number uses the newer numbering of modes and settings (39000 and above).
bool isNewNumbering(const QString &modelNumber);
// The settings pass: fills the mode, pressure and setting fields of r from record k of an STR file.
void readSTRSettings(ResMedEDFInfo &edf, qint64 k, bool newNumbering, STRRecord &r);
