#pragma once

#include "DormLib/database/importedFilesRepository.h"
#include "DormLib/import/serialOximeter.h"

#include <QDateTime>
#include <QList>
#include <QString>

// One night read from a file of the Contec PC software: ".spo2" (SpO2 type) or ".spo"/".spor"
// (older type), samples one second apart.
struct ContecSpO2Night
{
    QDateTime start;
    // The start's fields as the file gave them, read as UTC: what names the recording in any
    // zone. Invalid when the start was made up.
    QDateTime deviceStart;
    // The file had no usable date: start was made up.
    bool startGuessed = false;
    QList<OxiSample> samples;
};

// How an SpO2-type file without a date is started: today at the file's time, or today at midnight.
enum class ContecMissingDate { KeepFileTime, Midnight };

// What a file's recording is noted by: the file's bytes, named after the file and the recording's
// start on the device's clock, so that a later import finds it in any zone and never takes another
// recording saved under the same file name for it. An empty name when the start was made up.
FileFingerprint contecRecordingPart(const QString &path, const ContecSpO2Night &night);

// True when path names a Contec file by its extension (spo2, spo, spor; any letter case).
bool isContecSpO2Path(const QString &path);

// Reads path into night. A missing or unreadable file is told (message box) and gives false;
// a file whose layout cannot be walked is logged naming it and gives false. logPrefix begins
// every log line.
bool readContecSpO2File(const QString &path, ContecMissingDate missingDate, const QString &logPrefix,
                        ContecSpO2Night &night);
