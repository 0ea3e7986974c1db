#pragma once

#include "DormLib/import/cpapLoader.h"
#include "DormLib/import/edfInfo.h"
#include "DormLib/import/replacedSessions.h"
#include "DormLib/loaders/resmed/resmedDay.h"
#include "DormLib/loaders/resmed/resmedSkippedNights.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariant>

#include <atomic>

class BackupBatch;
class Day;
class ImportedFiles;
class Machine;
class Session;
class ResMedEDFInfo;
struct EDFSignalInfo;
struct ResmedImportRun;

// The importer of ResMed SD cards (S9, AirSense/AirCurve 10 and 11, Lumis, Sleepmate) and of
// the backup folder it keeps for each machine.
//
// Open runs on the GUI thread; one ResDayTask per day runs on the thread pool and builds that
// day's sessions. Finished sessions are handed over through saveCallback and stored by Open,
// on the database connection's thread, inside the caller's transaction.
class ResmedLoader : public CPAPLoader
{
    Q_OBJECT

public:
    ResmedLoader();
    ~ResmedLoader() override;

    // Creates and registers the one ResmedLoader; later calls do nothing.
    static void Register();

    // A folder holding "DATALOG" and "STR.edf".
    bool Detect(const QString &path) override;
    MachineInfo PeekInfo(const QString &path) override;
    // Imports the card or backup folder at path: -1 when the import cannot start or fails
    // (nothing must then be kept), 0 when aborted before the tasks ran, else the number of
    // sessions stored.
    int Open(const QString &path) override;
    int loaderVersion() const override { return 20; }
    QDate sourceNightOf(SessionID id) const override;
    // A DATALOG file's night by its name, a period of STR.edf by its record's day.
    QDate nightOfSource(const FileFingerprint &source) const override;
    qint64 startOfSource(const FileFingerprint &source) const override;
    // An EDF file holds all of an earlier copy when it begins with it, but for the header's count
    // of records, which grows as the device writes them.
    bool holdsAllOf(const QString &name, const QByteArray &held, const QByteArray &now) const override;
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;
    void registerChannels() override;
    QString pressureReliefLabel() const override;
    ChannelID pressureReliefModeChannel() const override;
    ChannelID pressureReliefLevelChannel() const override;
    ChannelID modeChannel() const override;
    bool rollsOverAtDaySplit() const override { return true; }
    bool locksSessionPreferences() const override { return true; }
    bool offersOximetryRebuild() const override { return true; }
    // An S9 cannot read a card some computers wrote index files to.
    bool warnsToLockCard(const MachineInfo &info) const override
    {
        return info.brand.contains(QLatin1String("ResMed")) && info.series.contains(QLatin1String("S9"));
    }
    ApneaTimeRow apneaTimeRow() const override { return ApneaTime; }
    ReportIndices reportIndices() const override { return UnclassifiedIndex; }

    // Decides what to do with one day of resdayList (new, summary-only upgrade, settings
    // refresh, complete, incomplete) and queues its ResDayTask.
    virtual void queueDayTask(ResMedDay *day, QDate date, Machine *machine);

    // Sessions queueDayTask deletes for re-import lose their rows inside the caller's transaction
    // and leave their machine and day, but stay here until Open knows the outcome: imported
    // deletes them; otherwise (the caller rolls back, which brings their rows back) they are
    // filed again as they were. Called once per run after queueing began; it also ends the
    // run's refreshFailed.
    void finishPurge(bool imported);
    // The caller's commit or rollback settles what a successful Open purged.
    void finishRun(bool kept) override;
    // Whether queueDayTask deleted stored sessions in this run (until finishPurge).
    bool purgedAny() const;
    // Whether a day's STR settings refresh could not be stored in this run (until finishPurge):
    // the import must then fail.
    bool refreshFailed() const;

    // Takes over a finished session from a day task (any thread) and queues it for storing.
    static void SaveSession(ResmedLoader *loader, Session *session);

    // STR summary files (resmedStr.cpp). Records of days before firstDay are read too when the
    // day is one of alsoDays.
    bool ProcessSTRfiles(Machine *machine, STRmap &strMap, QDate firstDay, const QSet<QDate> &alsoDays = {});

    // DATALOG catalogue and backup (resmedDatalog.cpp).
    // Files of days before firstDay are read too when the day is one of alsoDays.
    QList<QFileInfo> scanDatalogFiles(const QString &datalogFolder, QDate firstDay, const QSet<QDate> &alsoDays = {});
    // The copies are staged in batch; the files to import are the card's own (the same bytes as
    // their copies), or the files already in place when importing the backup. notCopied (when
    // given) counts the files whose copy could not be staged.
    QList<QFileInfo> backupDatalogFiles(const QList<QFileInfo> &files, const QString &datalogFolder,
                                        const QString &backupFolder, BackupBatch &batch, int *notCopied = nullptr);
    static QString Backup(const QString &file, const QString &backupFolder, BackupBatch &batch,
                          bool *backedUp = nullptr);
    // Stages in batch copies of the files of the machine's stored nights that the last
    // scanDatalogFiles passed over and that the backup lacks (an import aborted before its
    // copies were put in place). notCopied (when given) counts those that could not be staged.
    void backupStoredNights(const Machine *machine, const QString &backupFolder, BackupBatch &batch,
                            int *notCopied = nullptr);
    void groupFilesIntoDays(const QList<QFileInfo> &files);
    // The nights whose files on the card differ from those their stored sessions were read from
    // (a file added or changed); they are purged and read again.
    static QSet<QDate> changedNights(const QString &datalogFolder, const ImportedFiles &imported);

    // Signal and event files (resmedFiles.cpp); true when the file was loaded.
    bool LoadBRP(Session *sess, const QString &path);
    bool LoadPLD(Session *sess, const QString &path);
    bool LoadSAD(Session *sess, const QString &path);
    bool LoadEVE(Session *sess, const QString &path);
    bool LoadCSL(Session *sess, const QString &path);

    // Stores a slowly changing signal as timed events (resmedTimeDelta.cpp).
    void toTimeDelta(Session *sess, ResMedEDFInfo &edf, EDFSignalInfo &es, ChannelID code, qint64 recs,
                     float t_min, float t_max, qint64 duration, bool square = false);

    // Notes a DATALOG file or folder the import passed over, with the reason, for the summary of
    // the run; night defaults to the day of the file's name (any thread). The caller warns: false
    // when the run had noted the file already (it has been warned about).
    bool noteSkippedFile(const QString &path, const QString &reason, const QDate &night = QDate(),
                         bool folder = false) const;

    // Adds to the per-channel statistics of the performance report (any thread).
    void addChannelStats(ChannelID code, qint64 bytesSaved, qint64 nanoseconds);

    // Sessions handed to SaveSession since Open reset it.
    int newSessionCount = 0;
    void (*saveCallback)(ResmedLoader *, Session *) = nullptr;
    QMap<QDate, ResMedDay> resdayList;

    // Timing counters of the performance report, in nanoseconds; added to by parallel tasks.
    std::atomic<qint64> timeInLoadBRP{0};
    std::atomic<qint64> timeInLoadPLD{0};
    std::atomic<qint64> timeInLoadEVE{0};
    std::atomic<qint64> timeInLoadCSL{0};
    std::atomic<qint64> timeInLoadSAD{0};
    std::atomic<qint64> timeInEDFOpen{0};
    std::atomic<qint64> timeInEDFInfo{0};
    std::atomic<qint64> timeInAddWaveform{0};
    std::atomic<qint64> timeInTimeDelta{0};

    // The session mutex of the base: guards the handed-over sessions and the day tasks' look
    // into earlier days.
    QMutex &sessionLock() { return sessionMutex; }
    // The sessions handed over in this import and not yet stored, by id; hold sessionLock().
    const QMap<SessionID, Session *> &queuedSessions() const { return newSessions; }

private:
    // Nights this import passes over by rule, for the warning about data they hold.
    ResmedSkippedNights m_skippedNights;
    // Stored nights of this import whose card files changed since they were read.
    QSet<QDate> m_changedNights;
    // The files the machine's earlier imports read, while queueDayTask runs (else null).
    const ImportedFiles *m_imported = nullptr;
    // The files of older days the last scanDatalogFiles passed over.
    QList<QFileInfo> m_passedOver;

    // The steps of Open (resmedOpen.cpp), in their order. A false result ends the import.
    // Reads the card's folders and identity: false when the path is no card with a serial.
    bool readCardIdentity(const QString &path, ResmedImportRun &run);
    // Chooses and checks the STR file the import stands on, before anything is changed; a
    // known machine's backup STR files stand in for an unusable one.
    bool checkStrFile(ResmedImportRun &run);
    // Finds or creates the machine and decides the first day, the partly imported days to read
    // again and whether the card is backed up.
    bool prepareMachine(ResmedImportRun &run);
    // Takes a machine this run created out of the profile again.
    void dropCreatedMachine(ResmedImportRun &run);
    // Makes the backup folders and copies the identification files into them.
    void backupIdentificationFiles(ResmedImportRun &run);
    // Backs up and merges the STR files of card and backup, and reads the days from them.
    bool readStrFiles(ResmedImportRun &run, EDFInfo::ClockScope &clock);
    // Puts the card's STR file into strMap unless a longer one starts the same day.
    void addCardStr(ResmedImportRun &run, STRmap &strMap);
    // Copies the card's STR file into the backup; gives the file to read it from.
    QString backupCardStr(ResmedImportRun &run);
    void backupStrCrc(ResmedImportRun &run);
    // Adds the dated STR backups that are longer than what strMap has for their first day.
    static void addStrBackups(const QString &strBackupFolder, const QString &serial, STRmap &strMap);
    // Catalogues, backs up and groups the DATALOG files into days: false when aborted.
    bool catalogueDatalogFiles(ResmedImportRun &run);
    // Stages the DATALOG files' copies in the run's batch; gives the files to import.
    QList<QFileInfo> backupDatalog(ResmedImportRun &run, const QList<QFileInfo> &cardFiles);
    // Puts the run's staged backup copies in place, before the caller commits the import; of an
    // aborted run only those of the nights it read and, with them, of the card's identity and
    // summary.
    void commitBackup(ResmedImportRun &run);
    // Saves a new machine's row before any task is queued.
    bool saveMachineRow(ResmedImportRun &run);
    // Queues the day tasks, partly imported days included: false when aborted.
    bool queueDayTasks(ResmedImportRun &run);
    // Runs the tasks and stores their sessions: the number stored, -1 when not all were.
    int runDayTasks(Machine *machine);
    // Keeps what the day tasks read, for the next import to compare the card with.
    bool storeImportedFiles(ResmedImportRun &run);
    // Whether the run is kept: result, or -1 (with the purged sessions put back).
    int settleRun(int result);
    // Writes the machine's purge date to its row when it changed: false when that failed.
    static bool storePurgeDate(Machine *machine);

    // Gives stored sessions the settings of a day's STR record and stores them again.
    void refreshSettings(const QList<Session *> &sessions, const STRRecord &str);
    // Takes a day's stored sessions out of the database and the profile for re-import, keeping
    // them for finishPurge.
    void purgeSessions(Day *day, const QList<Session *> &sessions);

    // What the machine's imports noted each stored session was read from, by the night it came
    // from: the nights of its files' names or of its STR record, none of which depends on a clock.
    void loadNotedSessions(Machine *machine);
    // The stored sessions noted as read from the night, with the pieces the day split cut off.
    QList<Session *> notedSessions(Machine *machine, const QDate &night) const;
    // queueDayTask for a night whose stored sessions were noted as read from it, wherever the
    // run's clock puts them: false when none was noted (stored by an earlier build), and the day
    // is left to the rules by date.
    bool queueNotedNight(ResMedDay *resday, const QDate &date, Machine *machine, int signalKeys);
    // Whether a night stored without notes of its sources is read again so that it gets them: the
    // card holds what covers its sessions (a recording's files for each recorded one, the day's
    // record for periods alone).
    bool readsUnnotedNightAgain(const ResMedDay *resday, const QList<Session *> &own, int signalKeys) const;
    // The sessions of own the card holds the recordings of: one whose start a recording's files or
    // a period of the day's record start at.
    static QList<Session *> coveredByCard(const ResMedDay *resday, const QList<Session *> &own);
    // The machine's days before firstDay (from ignoreBefore on) none of whose sessions is noted,
    // nor the night's files: stored from a package without the notes.
    QSet<QDate> unnotedDays(Machine *machine, const QDate &ignoreBefore, const QDate &firstDay,
                            const ImportedFiles &imported) const;
    // Whether any of the sessions is noted (m_notedIds).
    bool anyNoted(const QList<Session *> &sessions) const;
    // Sessions stored without notes by a run in another zone (a package restored on a laptop
    // abroad) lie hours from where this run's clock puts their recordings, and are filed under
    // days that need not be their nights: finds that shift from the card's recordings (from the
    // mask periods of str, when given, on a card without any) and files them under the nights it
    // gives (m_unnotedOfNight). Nothing when the shift is none.
    void placeUnnotedSessions(Machine *machine, const QString &datalogFolder, ResMedEDFInfo *str,
                              const QDate &ignoreBefore);
    // queueDayTask for a night while such sessions are placed: false where the night's day holds
    // noted sessions, which the rules by date decide.
    bool queueMovedUnnotedNight(ResMedDay *resday, const QDate &date, Machine *machine, const Day *day, int signalKeys);
    // Purges stored sessions from the days that hold them.
    void purgeFromTheirDays(Machine *machine, const QList<Session *> &sessions);
    // A night whose files changed is read before its stored sessions go: a copy of the card made
    // during that night, imported after the whole card, must not take the whole night's place.
    // The day task holds such a night's readings (holdReading) until every task has run; then
    // settleHeldNights decides each recording on its own (StoredElsewhere::copyOf): a stored one
    // stays where its reading holds no more, gives way to one that holds more, and a new one is
    // handed over.
public:
    bool holdsReadingsOf(const QDate &night) const { return m_heldNights.contains(night); }
    void holdReading(const QDate &night, Session *reading);

private:
    // Holds a night's stored sessions (none: nothing is held) while its day task reads it again.
    void holdNight(const QDate &night, const QList<Session *> &stored);
    void settleHeldNights(Machine *machine);
    // The stored recording (its unit) each reading of a held night was read for, and whether that
    // one holds all the reading holds (kept: a shorter copy of it, or the same recording): the
    // unit under the reading's id; else one under no reading's id it is a copy of from the same
    // start (named otherwise, as without STR.edf) or at the one gap between the zones (stored by a
    // run in another zone). No unit: a new recording.
    struct HeldMatch
    {
        QList<Session *> unit;
        bool kept = false;
        bool same = false;
        // Under the stored unit's own id, neither a copy of it nor one that holds it, and other
        // from its start: the store decides (another recording is said and left out). One alike
        // from its start is the recording with a damaged part, read again in its place.
        bool other = false;
    };
    // The notes of a held night some of whose readings were left out for the stored recordings:
    // their sources go, and the files only they were read from keep what noted gave.
    static void keepNotesOfKept(ResMedDay &resday, const QSet<SessionID> &kept, const QList<FileFingerprint> &noted);
    static QList<HeldMatch> matchHeldReadings(const QList<QList<Session *>> &units, const QList<Session *> &readings);
    // A held night's stored sessions, and the files its notes name (the stored recordings' sources).
    struct HeldNight
    {
        QList<Session *> stored;
        QList<FileFingerprint> noted;
    };
    QHash<QDate, HeldNight> m_heldNights;
    QHash<QDate, QList<Session *>> m_heldReadings; // guarded by sessionMutex
    QHash<QDate, QList<Session *>> m_unnotedOfNight;
    bool m_unnotedMoved = false;

    // Stored sessions by the night they were noted as read from; the noted periods of a night's
    // STR record, by their part's identity.
    QHash<QDate, QList<SessionID>> m_notedNights;
    // Every stored session noted, with the pieces the day split cut off them.
    QSet<SessionID> m_notedIds;
    QHash<QDate, QSet<QString>> m_notedStrPeriods;
    // The ids of the sessions purged in this run, whose notes go with them.
    QList<SessionID> m_purgedIds;
    // The files of the nights this run kept as stored (ImportedFiles::storeKeptCopies).
    QList<FileFingerprint> m_keptCopies;

    // Purged sessions, and the days they left empty when the run has no context to hand them to.
    ReplacedSessions m_purged;
    QList<Day *> m_purgedDays;
    // Settings refreshed in this run: the session and its former settings and flags.
    struct RefreshedSettings
    {
        Session *session = nullptr;
        QHash<ChannelID, QVariant> settings;
        bool noSettings = false;
        bool changed = false;
        bool eventsLoaded = false;
    };
    QList<RefreshedSettings> m_refreshed;
    bool m_refreshFailed = false;

    void resetStatistics();
    void writePerformanceReport();

    // Bytes saved and conversion nanoseconds per channel, guarded by statsMutex.
    QMutex statsMutex;
    QHash<ChannelID, qint64> channel_efficiency;
    QHash<ChannelID, qint64> channel_time;
};

// The day a DATALOG file belongs to: the date of its name's "yyyyMMdd_HHmmss" prefix, the
// previous day before noon; invalid for other names.
QDate getDatalogFileDay(const QString &fileName);
// Whether a DATALOG file is to be imported: of firstDay or later (or of one of alsoDays),
// readable and not empty. A file of those days that is neither gets the reason in skipped (when given).
bool checkDatalogFile(const QFileInfo &file, const QDate &firstDay, const QSet<QDate> &alsoDays = {},
                      QString *skipped = nullptr);

// The last n components of a path, for log lines.
QString lastPathComponents(const QString &path, int n);

// Copies from to to at once, as a BackupBatch of one file (staged, synced, renamed into place):
// an existing to is only replaced by a whole copy. gzip and fromGzip give the forms of to and
// from; a plain source is packed, a gzip one unpacked, as they differ. False when nothing was
// replaced.
bool copyToBackup(const QString &from, const QString &to, bool gzip = false, bool fromGzip = false);
