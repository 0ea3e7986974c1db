#pragma once

#include "DormLib/import/healthExportLoader.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/loaders/applehealth/appleHealthParser.h"
#include "DormLib/loaders/sleepstage/runEventLists.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <memory>

class UnzipEntryDevice;
class UnzipFile;

// Imports Apple Health exports (the zip archive or its "export.xml"): per night one sleep-stage
// session of one chosen source with the watch's respiration, HRV, breathing disturbances and
// wrist temperature, one oximetry session with heart rate and SpO2, and the day's weight in the
// journal. Files only: folders are neither detected nor imported.
class AppleHealthLoader : public HealthExportLoader
{
public:
    AppleHealthLoader();
    ~AppleHealthLoader() override;

    static void Register();

    bool Detect(const QString &path) override;
    int Open(const QString &path) override;
    int OpenFiles(const QStringList &paths) override;
    int OpenFile(const QString &path) override;
    int loaderVersion() const override { return 1; }
    QStringList fileNameFilters() const override;
    // The vitals (oximeter) machine's identity.
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;
    QStringList loaderAliases() const override;
    bool recordsSpotChecks() const override { return true; }
    bool recordsWatchSleep() const override { return true; }

    static MachineInfo sleepMachineInfo();
    // Removes the unpacked exports earlier builds left in dataFolder's Cache when an import never
    // ended; call it while holding the data folder's lock.
    static void removeLeftoverFolders(const QString &dataFolder);
    // The watch with the most sleep records (ties: the name first ignoring case), else the only
    // source, else none.
    static QString defaultSleepSource(const QHash<QString, int> &sleepSourceCounts);
    // The default source among the sources with sleep stages, else the source with the most
    // stage records; the default source when no source has any.
    static QString offeredSleepSource(const QHash<QString, int> &sleepSourceCounts,
                                      const QHash<QString, int> &stageCounts);
    QString preferredSleepSource(const QHash<QString, int> &sleepSourceCounts,
                                 const QHash<QString, int> &stageCounts) const override
    {
        return offeredSleepSource(sleepSourceCounts, stageCounts);
    }
    // Said of an export whose records hold no sleep stage (times in bed only, or vital signs
    // alone), from which nothing could be imported.
    QString lastRefusal() const override { return m_refusal; }

private:
    struct NightCounts
    {
        int sessions = 0;
        // Nights with sleep stages of the chosen source, stored or not.
        int nights = 0;
        bool failed = false;
    };

    void resetImportState();
    void resetFileState();
    // Loads what the machines' nights were read from; true when the export lies as it was when
    // it was read under the same history cut-off and every night read from it is still held.
    bool exportUnchanged(const QFileInfo &file);
    // The history cut-off as the export's read-through note keeps it.
    QString cutoffTag() const;
    // Whether a night is built again: none of the kind's other recorders holds it, and either
    // the machine's own sessions of it are none, or were read from other records than part. held:
    // the machine's session the night's span (first and last ms) meets most, which the store holds
    // the night against (0: none).
    bool takesNight(Machine *machine, const ImportedSources &sources, const QList<Session *> &own, bool others,
                    const FileFingerprint &part, const QPair<qint64, qint64> &span, SessionID &held) const;
    // Queues a night's session, as a reading of the held one when given (the store decides).
    void handOverNight(Session *s, SessionID held);
    // The export XML inside an archive, opened in zip to be read as it inflates; null (logged)
    // when none can be had.
    static std::unique_ptr<UnzipEntryDevice> openExport(UnzipFile &zip, const QString &zipPath);
    // Records that end before it are not imported: a week before the profile's first CPAP day.
    qint64 historyCutoff() const;
    void reportProgress(qint64 done, qint64 total, int *last);
    // Keeps the stages of the sleep source and the vital signs of accepted sources.
    void filterSources(const QString &sleepSource);
    // The file's sleep records that carry a stage, per source.
    QHash<QString, int> stageCountsBySource() const;
    // The name with the highest count (ties: the name first ignoring case); empty for none.
    static QString mostRecordedSource(const QHash<QString, int> &counts);

    NightCounts importNights();
    // Journal days given a weight; negative when one could not be stored. held: days that had one.
    int importWeights(int *held);
    // held: the stored session the night is read again for, whose id the session may take.
    Session *buildSleepSession(Machine *machine, SessionID held, const QList<HealthSleepInterval> &stages,
                               const QList<HealthVitalSample> &resp, const QList<HealthVitalSample> &hrv,
                               const QList<HealthIntervalValue> &disturbances,
                               const QList<HealthIntervalValue> &wristTemperature);
    Session *buildVitalsSession(Machine *machine, SessionID held, const QList<HealthVitalSample> &heartRate,
                                const QList<HealthVitalSample> &oxygen);
    void addVitalSamples(ChannelID channel, const QList<HealthVitalSample> &samples, qint64 gap);
    // Hands the queued sessions to the store; the number stored, negative when the store failed.
    int storeQueued();

    AppleHealthData m_data;
    QString m_refusal;
    Session *m_session = nullptr;
    RunEventLists m_events;
    bool m_reportProgress = true;
    bool m_inBatch = false;
    QStringList m_sleepSourcesUsed;
    QStringList m_vitalsSourcesUsed;
    QSet<QDate> m_skippedNights;
    // What the machines' nights were read from: the records of each night of the export.
    ImportedSources m_sleepSources;
    ImportedSources m_vitalsSources;
    // The export as the user gave it (the archive or the XML).
    QString m_exportPath;
};

// The night a time belongs to: its local date, the day before until noon.
QDate healthNightDate(qint64 ms);
