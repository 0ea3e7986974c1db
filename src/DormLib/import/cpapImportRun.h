#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

class DeviceRebuild;
class ImportContext;
class Machine;
class MachineLoader;
class Profile;
class ProfileImportContext;
struct SharedId;

// One import run into a profile, as data steps only: the transaction, the loader's Open of a
// location (a CPAP card), the store of what it found, the daily summaries, the last-import stamps,
// and the commit, or the rollback together with the undo of what the run put into memory. Whoever
// runs it shows the progress and the messages; nothing here needs a window.
//
//     CpapImportRun run(profile, loader, path);
//     if (run.begin()) {
//         run.open();
//         run.finish();
//     }
//     // run.outcome() says what happened.
//
// Built with a list of files, the run imports them with the loader's OpenFiles instead (the
// files other devices leave). Its result is then the number of files done, and a loader that
// stops at a file it cannot read keeps the files before it: the run commits them. The profile's
// daily summaries are recalculated after that commit.
//
// A transaction the caller holds open is joined and ends with the run: committed when the run is
// kept, rolled back when it fails. GUI thread (the shared connection's) only.
class CpapImportRun
{
public:
    enum class Failure {
        None,
        // The transaction could not begin: another connection holds the database.
        DatabaseLocked,
        // The transaction could not begin for another reason of the database.
        DatabaseUnwritable,
        // The database failed while the run was stored or committed; nothing was kept.
        NotStored,
    };

    struct Outcome
    {
        // Above 0 the sessions imported (of a file run: the files), 0 nothing new, below 0 a
        // failure, after which nothing of a location's run is stored; a file run keeps what it
        // stored unless failure says otherwise.
        int result = 0;
        Failure failure = Failure::None;
        // The database's own words for a failure; empty when the loader alone failed.
        QString error;
        // Of a kept run, the words on the recordings it skipped because another held their id
        // (sharedIdText); empty when it skipped none.
        QString skippedRecordings;
        // SQLite's primary result code of that failure (13: the disk is full), 0 when unknown.
        int errorCode = 0;
        // What aborted the run, when abortRunning named it (a stop signal); else empty.
        QString abortedBy;
        // " by " and abortedBy, for the end of "aborted" in a message; empty without it.
        QString abortedByText() const { return abortedBy.isEmpty() ? QString() : QStringLiteral(" by ") + abortedBy; }
    };

    // The loader's import context is this run's from here until the run is destroyed.
    CpapImportRun(Profile *profile, MachineLoader *loader, const QString &path);
    CpapImportRun(Profile *profile, MachineLoader *loader, const QStringList &files);
    ~CpapImportRun();
    CpapImportRun(const CpapImportRun &) = delete;
    CpapImportRun &operator=(const CpapImportRun &) = delete;

    // For the connections of the importer's warnings.
    ImportContext *context() const;

    // Makes the run a rebuild of the machine from its backup (the path): the machine's sessions
    // are set aside when the run begins and replaced by what it reads, or put back, before it
    // commits. Set before begin; not owned.
    void setRebuild(DeviceRebuild *rebuild) { m_rebuild = rebuild; }

    // Begins the run's transaction; false when it cannot, with outcome() saying why.
    bool begin();
    // The loader's Open of the path (OpenFiles of the files), after begin: its result.
    int open();
    // Whether Abort was pressed before Open returned: one pressed later stopped nothing, as
    // everything was read.
    bool abortedWhileReading() const { return m_abortedWhileReading; }
    // Stores what Open found and commits, or rolls back database and memory alike.
    const Outcome &finish();

    const Outcome &outcome() const { return m_outcome; }

    // What the user reads of recordings skipped for another under their id: for the first, the
    // skipped one by its start and the files or folders it was read from (location: the run's, for
    // a recording noted without them), the kept one by its start and its files where they lie in the
    // location, that the skipped one stays unstored while the kept one holds the id, and what the
    // user can do; and how many more there were. Names stand as they are: plain text for a box,
    // terminalSafe for a terminal.
    static QString sharedIdText(const QList<SharedId> &shared, const QString &location);

    // Aborts the run that exists now, as its progress window's Abort does, and names what
    // aborted it in its outcome; nothing without one.
    static void abortRunning(const QString &by);

    // Runs just before finish() commits, so that whoever shows the progress can say the data is
    // being saved: SQLite writes the whole run in that one call.
    void setBeforeCommit(std::function<void()> hook) { m_beforeCommit = std::move(hook); }

private:
    // Summaries the loader did not calculate and the last-import stamps; false when a write failed.
    bool completeStore();
    // The profile's daily summaries after a kept file run, in a transaction of their own.
    void recalculateSummaries();
    // Takes machines the run made out of the profile; they are deleted with the run.
    void dropMachines(const QList<Machine *> &machines);
    // What the log lines name as imported.
    QString source() const;

    class Snapshot;

    Profile *m_profile;
    MachineLoader *m_loader;
    QString m_path;
    QStringList m_files;
    bool m_fileRun = false;
    // The caller the log lines name.
    QString m_logName;
    std::unique_ptr<ProfileImportContext> m_context;
    std::unique_ptr<Snapshot> m_before;
    QList<Machine *> m_droppedMachines;
    DeviceRebuild *m_rebuild = nullptr;
    bool m_abortedWhileReading = false;
    // The steps after reading show on the loader's progress signals, and the window's events
    // (its repaints, a timer) are processed after each. An Abort pressed meanwhile stops
    // nothing: everything was read.
    void finishingStep(int done, int total);
    // Writes the pages the run changed to the log every so often, while it reads and finishes,
    // so that its commit has few left to write.
    void flushWhenDue();
    // Processes the window's events between the steps after reading.
    void processEvents();
    // Moves the log into the database file after the commit, on a worker thread.
    void moveLogIntoFile();
    QElapsedTimer m_flushed;
    Outcome m_outcome;
    std::function<void()> m_beforeCommit;
};
