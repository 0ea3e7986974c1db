#pragma once

#include "DormLib/import/cpapLoader.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/loaders/sefam/sefamArchive.h"
#include "DormLib/loaders/sefam/sefamCard.h"

#include <QSet>
#include <QVector>

class BackupBatch;
class Machine;
class Session;

extern ChannelID SEFAM_HumidLevel, SEFAM_MaskLeakSet, SEFAM_ComfortLevel, SEFAM_Circuit;

// The importer of Sefam and Sanrai cards: one DATA_* folder per session with flow, pressure
// and leak record files and an event log, and a session archive that supplies events for
// folders whose log is empty. Runs on the calling thread and hands its sessions over through
// the queue.
//
// Each stored session keeps what it was read from: the files of its folder, the settings it was
// given (its own log's, or those carried from an earlier folder's) and its archive block. A
// session whose sources changed is read again; a card whose files are as they were read costs a
// look at each.
class SefamLoader : public CPAPLoader
{
    Q_OBJECT

public:
    SefamLoader();
    ~SefamLoader() override;

    // Creates and registers the one SefamLoader; later calls do nothing.
    static void Register();

    bool Detect(const QString &path) override;
    MachineInfo PeekInfo(const QString &path) override;
    // The number of sessions stored; -1 when the path is no card or storing failed.
    int Open(const QString &path) override;
    int loaderVersion() const override { return 3; }
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;
    QStringList loaderAliases() const override;
    void registerChannels() override;

    // The folder holding the DATA_* folders: path itself, a digits-only folder in it, or one in a
    // model-code folder (digits and one letter) in it; empty when none.
    static QString findDataRoot(const QString &path);
    // One waveform event list per run of samples whose flag is 1.
    static void addWaveformSegments(Session *session, const QVector<qint16> &samples, const QByteArray &flags,
                                    ChannelID channel, int msPerSample, float gain, qint64 startMs);

private:
    bool backupCard(Machine *machine, const QString &root, BackupBatch &batch);
    // Why the held session of id, of a folder with these files, is read again; empty when it is
    // not. settings is the part its settings would come from now and settingsFrom that file;
    // block the part of its archive block (null when none).
    QString changeOf(const Session *held, SessionID id, const QList<QFileInfo> &files,
                     const FileFingerprint *settings, const QFileInfo &settingsFrom,
                     const FileFingerprint *block) const;
    // The held session of a folder whose header gives id: the one read from the folder's channel
    // list while that is as it was read (the same start on the device's clock; a run at another
    // UTC offset gives a header without the device's UTC time another id; byChannelList set),
    // else the one of id, which may be another recording.
    const Session *heldSession(Machine *machine, SessionID id, const QString &folderPath, const QString &folder,
                               bool &byChannelList) const;
    // Names the files of a folder that could not be read (whole) and notes them for the run's
    // summary.
    void noteUnread(const SefamSessionDir &dir);

    // What the machine's sessions were read from, loaded at the start of Open, and the files
    // (absolute paths) the running Open could not read whole.
    ImportedSources m_sources;
    QSet<QString> m_unread;
};

QString normalizedModelKey(const QString &text);
void applySefamPressureSettings(Session *session, bool fixed, float pressure, float minPressure, float maxPressure);
void applySefamSettings(Session *session, const SefamSettings &settings);
void applySefamArchiveSettings(Session *session, const SefamArchiveSession &block);
// Mask-off slices and the pressure, leak and flow waveforms of one session folder.
void addSefamSignals(Session *session, const SefamSessionDir &dir, qint64 startMs, qint64 endMs);
void addSefamLogEvents(Session *session, const SefamSessionDir &dir, qint64 startMs, qint64 durationMs);
void addSefamArchiveEvents(Session *session, const QString &folder, const SefamArchiveSession &block,
                           qint64 startMs, qint64 durationMs);
