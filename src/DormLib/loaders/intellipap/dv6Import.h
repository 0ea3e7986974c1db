#pragma once

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/machineInfo.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/loaders/intellipap/dv6RingFile.h"

#include <QDate>
#include <QMap>
#include <QSet>

class ImportContext;
class Machine;
class Session;

// One session of U.BIN and what the data files add to it.
struct DV6SessionRecord
{
    Session *session = nullptr; // null when the machine holds it already
    quint32 start = 0;
    quint32 end = 0;       // raised by L.BIN to the session's last time
    quint32 flowStart = 0; // earliest R.BIN record of the session; 0 = none
    quint32 flowEnd = 0;   // latest R.BIN record + 2 s; 0 = none
    int settingsMode = 0;  // the PAPMode L.BIN put, 0 before
    bool held = false;     // the machine holds it: read to see whether its records changed
    // What it is read from, by file (U, R, L, E): its records as they were read; no file name
    // where it has none in that file.
    FileFingerprint parts[4];
};

// The state of one DV6 import.
struct DV6Run
{
    DV6Context context;
    MachineInfo info;
    Machine *machine = nullptr;
    QString backupPath;
    QMap<quint32, DV6SessionRecord> sessions;
    QMap<quint32, bool> summaries; // start times of S.BIN
    BackupBatch backup;
    ImportContext *importContext = nullptr;
    bool damaged = false; // a file was named as read in part or not at all
    ImportedSources sources; // what the machine's sessions were read from
    QSet<QString> cutFiles;  // ring files that end inside a record
};

// The session day of a Unix time: its local date, or the day before when its time of day is
// before the profile's day-split time.
QDate dv6SessionDay(quint32 time);
