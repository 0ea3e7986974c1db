#pragma once

#include "DormLib/import/serialOximeter.h"

#include <QDateTime>
#include <QList>
#include <QString>

// One night read from a file of the Contec PC software: ".spo2" (SpO2 type) or ".spo"/".spor"
// (older type), samples one second apart.
struct ContecSpO2Night
{
    QDateTime start;
    // The file had no usable date: start was made up.
    bool startGuessed = false;
    QList<OxiSample> samples;
};

// How an SpO2-type file without a date is started: today at the file's time, or today at midnight.
enum class ContecMissingDate { KeepFileTime, Midnight };

// True when path names a Contec file by its extension (spo2, spo, spor; any letter case).
bool isContecSpO2Path(const QString &path);

// Reads path into night. A missing or unreadable file is told (message box) and gives false;
// a file whose layout cannot be walked is logged naming it and gives false. logPrefix begins
// every log line.
bool readContecSpO2File(const QString &path, ContecMissingDate missingDate, const QString &logPrefix,
                        ContecSpO2Night &night);
