#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "DormLib/common/machineType.h"
#include "DormLib/database/importedFilesRepository.h"

class ResMedEDFInfo;

// One day's data from a ResMed STR summary file. A number the file did not give stays at its
// default (-1); readers treat a negative value as absent. An invalid date marks a day without
// STR data.
struct STRRecord
{
    QList<quint32> maskon;   // seconds since the epoch, 0 = no time
    QList<quint32> maskoff;  // index by index the partner of maskon
    float maskdur = 0;
    float maskevents = -1;   // raw digital value
    float mode = -1;         // on the scale of the PAPMode channel
    float rms9_mode = -1;    // the device's own mode number
    float set_pressure = -1;
    float max_pressure = -1;
    float min_pressure = -1;
    float epap = -1;
    float epapAuto = -1;
    float max_ps = -1;
    float min_ps = -1;
    float ps = -1;
    float max_epap = -1;
    float min_epap = -1;
    float ipap = -1;
    float max_ipap = -1;
    float min_ipap = -1;
    float epr = -1;
    float epr_level = -1;
    quint32 sessionid = 0;   // written by the day task
    float ahi = -1;
    float oai = -1;
    float ai = -1;
    float hi = -1;
    float uai = -1;
    float cai = -1;
    float csr = -1;
    float leakmed = -1;
    float leak95 = -1;
    float leakmax = -1;
    float rr50 = -1;
    float rr95 = -1;
    float rrmax = -1;
    float mv50 = -1;
    float mv95 = -1;
    float mvmax = -1;
    float tv50 = -1;
    float tv95 = -1;
    float tvmax = -1;
    float mp50 = -1;
    float mp95 = -1;
    float mpmax = -1;
    float ie50 = -1;
    float ie95 = -1;
    float iemax = -1;
    float tgtepap50 = -1;
    float tgtepap95 = -1;
    float tgtepapmax = -1;
    float tgtipap50 = -1;
    float tgtipap95 = -1;
    float tgtipapmax = -1;
    float ramp_pressure = -1;
    QDate date;
    float ramp_time = -1;
    qint32 ramp_enable = -1;
    qint32 epr_clinical_enable = -1;
    qint32 epr_enable = -1;
    qint32 s_PtAccess = -1;
    qint32 s_PtView = -1;
    qint32 s_ABFilter = -1;
    qint32 s_Mask = -1;
    qint32 s_Tube = -1;
    qint32 s_ClimateControl = -1;
    qint32 s_HumEnable = -1;
    float s_HumLevel = -1;
    qint32 s_TempEnable = -1;
    float s_Temp = -1;
    qint32 s_SmartStart = -1;
    qint32 s_SmartStop = -1;
    qint32 s_Comfort = -1;
    qint32 s_EasyBreathe = -1;
    qint32 s_RiseEnable = -1;
    float s_RiseTime = -1;
    qint32 s_Cycle = -1;
    qint32 s_Trigger = -1;
    float s_TiMax = -1;
    float s_TiMin = -1;
    float s_iVAPS_Height = -1;
    float s_iVAPS_AlvMinVent = -1;
    float s_iVAPS_RespRate = -1;
    float s_RampDownEnable = -1;
    float s_iBR = -1;
    float s_BackupRate = -1;
    float s_RespRate = -1;
    float s_TgtRR = -1;
    // The mask-on times as the record gives them, minutes after noon on the device's clock.
    QList<qint16> maskOnMinutes;
};

// One entry of an import's STR map: a summary file and its open reader. The reader is not
// owned: whoever removes or replaces an entry deletes it.
class STRFile
{
public:
    STRFile() = default;
    STRFile(const QString &name, qint64 days, ResMedEDFInfo *edf) : filename(name), days(days), edf(edf) {}
    virtual ~STRFile() = default;

    QString filename;
    qint64 days = 0;
    ResMedEDFInfo *edf = nullptr;
};

// The STR files of one import, keyed by each file's first day.
typedef QMap<QDate, STRFile> STRmap;

// One day of a ResMed import (noon to noon).
struct ResMedDay
{
    QDate date;
    STRRecord str;
    // DATALOG file name without ".gz" -> full path; null until the day has files. Owned.
    QHash<QString, QString> *files = nullptr;
    // Full paths of the day's files that hold only a header and no records: not read, but part
    // of what the night was stored from.
    QStringList headerOnly;
    // What the day task read, for the next import to compare the card with.
    QList<FileFingerprint> fingerprints;
    // What each session the day task handed over was read from: its files, or its period of the
    // STR record. They find it again without a clock, wherever a run's zone puts its start.
    QList<QPair<SessionID, QList<FileFingerprint>>> sessionSources;

    ResMedDay() = default;
    explicit ResMedDay(const QDate &d) : date(d) {}
    ResMedDay(const ResMedDay &other)
        : date(other.date), str(other.str), headerOnly(other.headerOnly), fingerprints(other.fingerprints),
          sessionSources(other.sessionSources)
    {
        if (other.files)
            files = new QHash<QString, QString>(*other.files);
    }
    ResMedDay &operator=(const ResMedDay &other)
    {
        if (this != &other) {
            date = other.date;
            str = other.str;
            headerOnly = other.headerOnly;
            fingerprints = other.fingerprints;
            sessionSources = other.sessionSources;
            delete files;
            files = other.files ? new QHash<QString, QString>(*other.files) : nullptr;
        }
        return *this;
    }
    ~ResMedDay() { delete files; }
};
