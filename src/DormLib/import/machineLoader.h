#pragma once

#include "DormLib/common/machineInfo.h"
#include "DormLib/common/machineType.h"
#include "DormLib/schema/channel.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class BackupBatch;
struct FileFingerprint;
class ImportContext;
class ImportStore;
class ImportTask;
class Machine;
class Session;

// A device importer. Recognises a device's data at a path, reads its identity, imports it and
// reports progress through signals. It registers its own channels with the channel registry,
// once when it is registered and again whenever the registry is rebuilt.
//
// Tasks built by an importer run on the global thread pool; they build sessions and hand them
// over with queueNewSession. Nothing is stored from a pool thread: finishAddingSessions, on the
// thread that owns the database connection, files and stores the handed-over sessions.
class MachineLoader : public QObject
{
    Q_OBJECT

public:
    explicit MachineLoader(MachineType type, QObject *parent = nullptr);
    // Frees the containers only: sessions still queued and tasks not run stay with whoever
    // queued them (an importer empties both in every import).
    ~MachineLoader() override;

    // Whether the importer recognises the data at path. The base recognises nothing.
    virtual bool Detect(const QString &path);
    // The identity read from the data without importing it; empty in the base.
    virtual MachineInfo PeekInfo(const QString &path);
    // Imports everything at path: the number of sessions imported, negative on failure.
    // The base imports nothing and fails.
    virtual int Open(const QString &path);
    // Imports file by file through OpenFile: the number of paths completed.
    virtual int OpenFiles(const QStringList &paths);
    // Imports one file; negative means failure and stops OpenFiles.
    virtual int OpenFile(const QString &path);
    // Why the file OpenFiles stopped at gave nothing, in words for the person who chose it, where
    // the importer knows more than that it could not be opened; empty in the base.
    virtual QString lastRefusal() const { return QString(); }
    // The version of the data format this importer writes; stored data of an older version
    // must be rebuilt before it is used.
    virtual int loaderVersion() const { return 0; }
    // File-dialog filters for file-based import.
    virtual QStringList fileNameFilters() const;
    // A MachineInfo pre-filled for this importer; empty in the base.
    virtual MachineInfo defaultInfo() const;
    // The importer's fixed name, stored with each of its machines.
    virtual const QString &loaderName() const = 0;
    // Other names findLoader knows the importer by (a maker's name), in lower case; none in the base.
    virtual QStringList loaderAliases() const;
    virtual void reservedHook() {}
    // Whether the device rolls a session over at the day-split time, so that a session starting
    // within two seconds after it belongs to the previous day when sessions are combined.
    virtual bool rollsOverAtDaySplit() const { return false; }
    // Whether the device's days are built from its daily summaries, so that opening a profile
    // with one of its machines locks the session preferences to suit them.
    virtual bool locksSessionPreferences() const { return false; }
    // Whether its machines may hold oximetry that earlier versions imported with the gaps filled by
    // the last reading, so the user is offered a rebuild of their data.
    virtual bool offersOximetryRebuild() const { return false; }
    // Whether a machine of this identity is one whose card the welcome page warns to keep locked.
    virtual bool warnsToLockCard(const MachineInfo &info) const
    {
        Q_UNUSED(info)
        return false;
    }
    // Whether a rebuild of its machines from a fresh import leaves the backup setting alone instead
    // of offering to switch card backups on.
    virtual bool skipsBackupOffer() const { return false; }
    // Whether its oximetry is spot checks rather than a night's recording: no desaturation or pulse
    // change detection, and counts instead of indices on the daily page.
    virtual bool recordsSpotChecks() const { return false; }
    // Whether its sleep-stage sessions are the sleep a worn watch recorded, which the daily page sets
    // against the time the mask was on.
    virtual bool recordsWatchSleep() const { return false; }
    // Whether the oximeter reports scores and totals of its own, shown on the daily page.
    virtual bool reportsOximeterScores() const { return false; }
    // Adds the importer's channels to schema::channelList; may run more than once per process.
    virtual void registerChannels();
    // For a loader that notes its sources night by night: the night whose sources a stored session
    // of its own starting at id was read from, whatever day the session is filed under. Invalid
    // for others.
    virtual QDate sourceNightOf(SessionID id) const;
    // The night a noted source holds data of, as its name tells without a clock; invalid where it
    // does not (the default).
    virtual QDate nightOfSource(const FileFingerprint &source) const;
    // Where the recording a noted source holds starts on this run's clock, as the device time in
    // its name gives it, in ms; -1 where names hold no time (the default). Only for a loader whose
    // session ids are their starts in seconds: a rebuild moves a session kept for want of its
    // files by it.
    virtual qint64 startOfSource(const FileFingerprint &source) const;
    // Whether now, a file of the card, holds all that held, the backup's copy of it, holds and
    // more (or the same): in a run that kept a stored recording for a shorter copy, or passed the
    // file over, only such a file takes the place of the backup's copy (putBackupInPlace). By
    // default held is where now begins; name is the file's, unpacked.
    virtual bool holdsAllOf(const QString &name, const QByteArray &held, const QByteArray &now) const;

    MachineType machineType() const { return m_machineType; }

    // Records s for finishAddingSessions. A later session with an id already queued is deleted:
    // with the same span it is the same recording read twice; else it is another recording, logged
    // by name and skipped (ImportContext::NoteSharedId). Safe from pool threads; stores nothing. While runTasks runs
    // tasks on the pool, the blob images of s's event lists are built here first, on the task's
    // thread, so that the store only runs the SQL.
    void queueNewSession(Session *s);
    // queueNewSession for a session read again from a changed source. Under its own id the store
    // puts it in the held one's place when it is as long or begins with all that was stored,
    // keeps the held one when s is a shorter copy of it, else skips s and says it
    // (ImportStore::file, in place). held names the session read from that source when a run at
    // another UTC offset stored it under another id (0: s's own): the store decides for it as for
    // the one under s's id. heldDamaged: the held one (held, else s's) was read from a file that could
    // not be read whole, and gives way to s; an older copy, its file smaller, is not flagged so.
    // heldSummarised: the held one is a summary of the recording s details
    // (HeldRecording::summarised). Safe from pool threads.
    void queueReplacingSession(Session *s, SessionID held = 0, bool heldDamaged = false, bool heldSummarised = false);
    // A recording (id, starting at start) that cannot be stored because machine holds another
    // under its id (read by an earlier run): logged by name with why and skipped, the run
    // naming the files or folders it was read from (readFrom; empty: the run's location) and those
    // the stored one was (heldFrom, as its notes name them; empty: not noted). The caller neither
    // queues it nor notes its sources. Safe from pool threads.
    void refuseRecording(Machine *machine, SessionID id, qint64 start, const QString &why,
                         const QStringList &readFrom = {}, const QStringList &heldFrom = {});
    // Sessions queued and not yet handed to the store.
    int queuedSessionCount() const;
    // How many handed-over sessions an importer lets wait before it stores them.
    static constexpr int kStoreBatch = 32;

    // Files every queued session under its machine (split at the day-split time), stores it on
    // the calling thread (the database connection's, inside the caller's transaction), repairs
    // the machines' stored summaries and recalculates the open profile's daily summaries.
    // Returns false when anything could not be stored: a machine row, a session, a summary.
    // The caller then rolls its transaction back and tells the user. storedCount (optional)
    // receives the number of queued sessions that were filed and stored; a session the machine
    // refuses (one an earlier run stored, one older than the import cut-off, one skipped for another
    // recording under its id) is deleted and neither counted nor a failure.
    bool finishAddingSessions(int *storedCount = nullptr);

    // Takes ownership of t until it runs.
    void addTask(ImportTask *t);
    // Runs and empties the task list: on the global pool when multithreading is enabled (no more
    // tasks at once than it has threads, none started while as many handed-over sessions wait for
    // the store; the pool's threads serve the whole run), else one after another on the calling
    // thread. Sessions the tasks hand over meanwhile are filed
    // and stored on the calling thread as they arrive (finishAddingSessions reports them).
    // Emits setProgressMax and setProgressValue and processes pending events between tasks, so
    // abortImport can stop further tasks; tasks not run are deleted. The argument is ignored: the application setting decides.
    void runTasks(bool ignored = false);
    int queuedTaskCount() const { return m_tasks.size(); }

    // Puts a batch of backup copies in place (BackupBatch::commit) on a thread of its own: on a
    // busy disk its syncs take seconds. Meanwhile the progress follows the copies and pending
    // events are processed, so the window keeps painting. The batch's commit result.
    // The backup follows the store file by file: a copy new to the backup goes in; one that would
    // replace a file the backup holds goes in unless the file gave a reading the store left out
    // (keepsBackupCopy), so that a later rebuild reads what the store holds.
    bool putBackupInPlace(BackupBatch &batch);

    bool abortRequested() const { return m_abort; }
    // Clears an abort left from an earlier run; callers start every run with it.
    void clearAbort() { m_abort = false; }

    // Told by the caller once a run's transaction is settled: kept (committed) or not (rolled
    // back). Importers that hold back what a run replaced settle it here.
    virtual void finishRun(bool kept) { Q_UNUSED(kept) }

    // The device image of a model series, built when first asked for (needs a GUI application);
    // the shared default image for unknown series.
    const QPixmap &seriesPixmap(const QString &series);
    // The image of the device whose data PeekInfo described: its series' image, else that of the
    // importer's own series (defaultInfo), for data that does not name a series of its own.
    const QPixmap &devicePixmap(const MachineInfo &info);
    // The resource path of a series' device image; ":/icons/mask.png" for unknown series.
    QString seriesPixmapPath(const QString &series) const;

    // The import context of the current import; set by the caller before Open, not owned.
    ImportContext *context() const { return m_context; }
    void setContext(ImportContext *context) { m_context = context; }

    bool summariesCalculated() const { return m_summariesCalculated; }
    void setSummariesCalculated(bool calculated) { m_summariesCalculated = calculated; }

    int status() const { return m_status; }
    void setStatus(int status) { m_status = status; }

signals:
    void updateProgress(int cnt, int total);
    void setProgressMax(int max);
    void setProgressValue(int val);
    void updateMessage(QString message);
    void deviceReportsUsageOnly(MachineInfo &info);
    void deviceIsUntested(MachineInfo &info);
    void deviceIsUnsupported(MachineInfo &info);

public slots:
    // Stops the current import at its next check: between files, tasks and pool submissions.
    // Stays set for the importer's life.
    void abortImport();

protected:
    // Lets the user interface (progress, the abort button) take its turn during an import.
    static void processPendingEvents();

    // Importers name the resource path of each series' image in their constructors; the image
    // itself is built on first use.
    void setSeriesPixmapPath(const QString &series, const QString &path);

    // Guards newSessions; importers also hold it while a task hands over a session.
    mutable QMutex sessionMutex;
    // Held by importers for their own purposes; the base never locks it.
    QMutex saveMutex;
    ImportContext *m_context = nullptr;
    bool m_summariesCalculated = false;
    int m_currentTask = 0;
    int m_totalTasks = 0;
    bool m_abort = false;
    int m_status = 0;
    QMap<SessionID, Session *> newSessions;
    // Of newSessions, those that replace a held session, with its id; guarded by sessionMutex.
    QHash<Session *, SessionID> m_replacing;
    // Of those, the ones whose held session was read from a damaged file, and those whose held one
    // is a summary of what they detail; guarded by sessionMutex.
    QSet<Session *> m_overDamaged;
    QSet<Session *> m_overSummary;

    // Files and stores the sessions queued so far and frees their events; runTasks calls it while
    // tasks run, and importers that build sessions on their own thread call it between files, so
    // an import holds only the sessions in work. Outcomes add up until finishAddingSessions
    // reports them (and recalculates the days once).
    void storeQueuedSessions();

private:
    ImportStore &importStore();
    // Drops the copies that would replace a file the backup holds with one that gave only what the
    // store left out: a file the run passed over (ImportContext::NoteSkippedFile), or, in a run that
    // kept a stored recording for a shorter copy (ImportContext::keptHeld), a file of that recording
    // as its notes name it, or one no stored recording's notes name (a file of many nights, or of
    // none). Such a file still goes in when it holds all the backup's copy holds (holdsAllOf).
    void keepsBackupCopy(BackupBatch &batch);
    // runTasks with multithreading on.
    void runTasksOnPool();
    // Waits up to msecs for a pool task to finish or hand a session over.
    void waitForPoolNews(int msecs);
    // Wakes waitForPoolNews.
    void notifyPoolNews();

    int m_storeQueued = 0;
    int m_storeStored = 0;
    bool m_storeFailed = false;
    // The run's road to the store; made by the first store, ended by finishAddingSessions.
    std::unique_ptr<ImportStore> m_store;

    // Set while tasks run on the pool: queueNewSession then prepares the events it is handed,
    // compressed as the profile allowed when the run began (read on the connection's thread).
    std::atomic<bool> m_prepareOnHandOver{false};
    std::atomic<bool> m_handOverCompression{false};
    // Pool tasks still running, and whether one finished or handed over a session since the run's
    // loop last looked; guarded by m_poolMutex.
    QMutex m_poolMutex;
    QWaitCondition m_poolNews;
    int m_poolRunning = 0;
    bool m_poolChanged = false;

    MachineType m_machineType;
    QHash<QString, QPixmap> m_seriesPixmaps;
    QHash<QString, QString> m_seriesPixmapPaths;
    QList<ImportTask *> m_tasks;
};

// The process-wide importer registry, in registration order. It owns the importers; it is
// filled at start-up and emptied at shutdown on the main thread, without locks.
// Calls the loader's registerChannels, hands the same call to the schema for every rebuild of the
// channel registry, then appends the loader.
void registerLoader(MachineLoader *loader);
// Every registered importer for MT_UNKNOWN, else those of that machine type.
QList<MachineLoader *> loadersOfType(MachineType type);
// The first importer whose name equals the machine's loader name exactly; null when none.
MachineLoader *loaderForMachine(const Machine *machine);
// The answer of the machine's importer (loaderForMachine) to one of its device habits; false when
// no importer of its name is registered.
bool loaderTrait(const Machine *machine, bool (MachineLoader::*trait)() const);
// The importer for a name typed by a user or handed over by another process: each loader's
// loaderAliases first, then names ignoring case, with or without a "Loader" ending.
MachineLoader *findLoader(const QString &name);
// Deletes every registered importer and empties the registry and the schema's channel registrations.
void deleteLoaders();
