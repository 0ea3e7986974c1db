#pragma once

#include "DormLib/common/localClock.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/import/machineLoader.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class EventList;
class Machine;
class Session;

// The importer of Viatom / Wellue oximeter files (O2Ring family, O2Ring S, POD 2): one file, one
// recording, one oximeter session. It knows no cards: it works on the lists of files the user
// picks or the command line names.
//
// OpenFile parses one file and hands its session over (queueNewSession); OpenFiles stores what
// was handed over, on the calling thread inside the caller's transaction, every machine that got
// a session, and counts only the sessions stored. GUI thread only.
class ViatomLoader : public MachineLoader
{
    Q_OBJECT

public:
    ViatomLoader();
    ~ViatomLoader() override;

    // Creates and registers the one ViatomLoader; later calls do nothing.
    static void Register();

    // Always false: no card or folder is recognised.
    bool Detect(const QString &path) override;
    // Imports nothing: Viatom data comes as files.
    int Open(const QString &path) override;
    // The files in order until the import is aborted: the number of files handled (imported,
    // already present, passed over as unreadable, or not a Viatom file and skipped), -1 when none
    // was, none was a Viatom file or nothing could be read from any. -1 too when what was handed
    // over could not be stored (the caller rolls back). What each recording was read from is
    // kept with it; a recording whose file changed since is read again.
    int OpenFiles(const QStringList &paths) override;
    // 1 when a session was handed over, 0 when the recording is already held from this file as
    // it lies (or refused as older than the import cut-off), the file is not a Viatom data file,
    // or it cannot be read (warned about and noted in the run's context); -1 when what was handed
    // over before could not be stored. A file cut short, ending inside a record, or holding a
    // header or record the device does not write is read as far
    // as it goes and noted; a recording stored before from a whole file is not replaced by it.
    int OpenFile(const QString &path) override;
    // Not raised when stored times change: without a backup an upgrade could only delete what is
    // stored and ask for the files again.
    int loaderVersion() const override { return 2; }
    QStringList fileNameFilters() const override;
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;
    bool reportsOximeterScores() const override { return true; }
    void registerChannels() override;

    // The parser for the path: POD 2 or the formats with a header or trailer.
    Session *ParseFile(const QString &path, bool *skipped = nullptr);
    Session *ParseFilePOD2(const QString &path, bool *skipped = nullptr);
    Session *ParseFileViatom(const QString &path, bool *skipped = nullptr);
    // Whether the file lies in a POD 2 folder (".../28/host").
    static bool IsPOD2Path(const QString &path);
    // The serial a folder name gives: the name itself when it has at least 9 characters and ends
    // in a 4-digit number, else empty.
    static QString serialFromFolder(const QString &folderName);

private:
    // The device clock of a run over paths: it knows the recordings of those files whose day on
    // the device's clock lies near a change forward of the offset (POD 2 names are instants).
    static DeviceClock clockOf(const QStringList &paths);
    // The profile's machine for info, made when missing; null without a profile.
    Machine *machineFor(const MachineInfo &info);
    // What the machine's recordings were read from, loaded at its first use in the run.
    ImportedSources &sourcesOf(Machine *machine);
    // The machine a file's recordings belong to, when the profile has it.
    Machine *knownMachineOf(const QString &path);
    // The stored unit a file of this recording was read for: the one noted with a file of its
    // name, else with a file named by the same start on the device's clock (another download of
    // it, " (1)", or a run in another zone, whose ids differ by the zones' gap). Empty when none
    // is held.
    QString heldUnitOf(Machine *machine, const QString &fileName);
    // Whether the recording id is read from file: not when its stored unit was read from this very
    // file as it lies or from a copy of it byte for byte, nor when the machine holds id without
    // notes. Sets m_held to the stored recording the reading is handed to the store with.
    bool wantsRecording(Machine *machine, const QFileInfo &file, SessionID id);
    // A recording handed over, the file it was read from, whether that could be read whole, and
    // the stored recording it was handed to the store with (0: none).
    struct HandedOver
    {
        Machine *machine = nullptr;
        SessionID id = 0;
        QString path;
        bool whole = true;
        SessionID held = 0;
        // The recording's span, to tell whether the store kept this reading.
        qint64 first = 0;
        qint64 last = 0;
    };
    // Notes what the recording was read from; a file not read whole without its hash, which no
    // file's bytes match.
    void noteSource(const HandedOver &reading);
    void AddEvent(ChannelID channel, qint64 time, qint16 value, float gain = 1.0F);
    void EndEventList(ChannelID channel);
    // Stores what was handed over so far; false when something could not be stored.
    bool storeHandedOver();
    // Tells about the unexpected data of the run that the machines have not reported before.
    void reportUnexpectedData();
    void warnDeadBattery(const Session *session);

    // The run's clock while OpenFiles runs; a file opened alone is read on its own.
    DeviceClock m_clock;
    bool m_inRun = false;
    Machine *m_machine = nullptr;
    Session *m_session = nullptr;
    qint64 m_step = 0;
    QHash<ChannelID, EventList *> m_importChannels;
    // This run's stored sessions and its unexpected-data messages by machine, in order met.
    int m_stored = 0;
    bool m_storeFailed = false;
    // Files of this run that are not Viatom data files: skipped, not failed.
    int m_foreignFiles = 0;
    // Files of this run that could not be read at all: passed over, noted.
    int m_unreadFiles = 0;
    // Of the file being read: why it could not be read, and why it is not whole.
    QString m_failure;
    QString m_damage;
    // The stored recording the file being read may be a reading of (wantsRecording): its id (0:
    // none), whether it was read from a file of this name (read again in its place), and whether
    // that file could not be read whole.
    struct Held
    {
        SessionID id = 0;
        bool sameFile = false;
        bool damaged = false;
    };
    Held m_held;
    // Handed over since the last store: noted once stored.
    QList<HandedOver> m_handedOver;
    QHash<Machine *, ImportedSources> m_sources;
    // By machine, the units stored before the run by the device-clock start their files' names
    // carry (heldUnitOf).
    QHash<Machine *, QHash<qint64, QString>> m_recordings;
    QList<Machine *> m_machines;
    QHash<Machine *, QSet<QString>> m_messages;
};
