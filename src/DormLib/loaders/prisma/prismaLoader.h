#pragma once

#include "DormLib/import/cpapLoader.h"
#include "DormLib/import/importedFiles.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class BackupBatch;
class DeviceClock;
class Machine;
class PrismaVentArchive;
struct PrismaSessionFile;

// Imports the SD cards of Löwenstein prisma SMART and SOFT devices ("config.pscfg" and session
// files below a folder named after the serial number) and of prisma LINE devices ("config.pcfg"
// and the "therapy.pdat" archive). One PrismaImport task per session builds the sessions.
//
// A stored session is read again, and replaced, when its files changed since it was read (on a
// LINE card: its entries, told by the archive's directory); an unchanged card costs a look at
// each file, an unchanged therapy archive one look.
// Files changed to hold another recording under a session's number do not replace it: the
// recording is named and skipped, the rest kept. Times are read on a device clock that knows the
// recordings around a change forward of the zone's offset.
class PrismaLoader : public CPAPLoader
{
    Q_OBJECT

public:
    PrismaLoader();
    ~PrismaLoader() override;

    static void Register();

    bool Detect(const QString &path) override;
    MachineInfo PeekInfo(const QString &path) override;
    // The number of sessions stored; 0 without a context or sessions, -1 without an identity.
    int Open(const QString &path) override;
    int loaderVersion() const override { return 3; }
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;
    QStringList loaderAliases() const override;
    void registerChannels() override;

    QString pressureReliefLabel() const override;
    ChannelID pressureReliefModeChannel() const override;
    ChannelID modeChannel() const override;

    // The identity of a prisma LINE card, from "config.pcfg".
    virtual MachineInfo readLineDeviceInfo(const QString &folder);

    // The folder at or directly below path that holds a configuration file; path when none does.
    QString findConfigFolder(const QString &path);
    MachineInfo readMachineInfo(const QString &folder);

    // The serial folder's name on a SMART/SOFT card: the hexadecimal serial as 10 signed decimal
    // digits; empty when the serial does not start with a hexadecimal number.
    static QString serialFolderName(const QString &serial);
    // The model name of a model number; "Unknown Model" when the table lacks it.
    static QString modelName(const QString &modelNumber);
    static bool isKnownModel(const QString &modelNumber);

    // Session number and kind of a file in a session folder (case-insensitive) or of a therapy
    // archive entry (case-sensitive, the six characters before the extension); false for others.
    static bool folderFileSession(const QString &fileName, int &number, bool &isEvent);
    static bool archiveEntrySession(const QString &entryName, int &number, bool &isEvent);

    // Called by the tasks: what a session they built was read from.
    void noteSources(SessionID id, const QList<FileFingerprint> &sources);
    // Called by the tasks: whether the machine holds another recording than recording (a signal
    // file's WMEDFInfo::recordingPart) under id; if so it is named, with the files it was read
    // from (readFrom), and skipped.
    bool refusesOtherRecording(SessionID id, const FileFingerprint &recording, qint64 start, qint64 length,
                               const QStringList &readFrom);
    // Called by the tasks: a session was passed over for the import cut-off, so the card is not
    // read through (a later cut-off may take it).
    void notePassedOver() { m_passedOver.storeRelaxed(1); }
    // Sessions starting before this (ms since the epoch) are passed over; read once per import on
    // the calling thread, so the tasks need not ask the profile.
    qint64 ignoreBefore() const { return m_ignoreBefore; }
    // Whether the held session of id is read again as it was stored without notes: its reading
    // takes its place in the store only when it is the same recording. Set before the tasks run.
    bool readsUnnoted(SessionID id) const { return m_readUnnoted.contains(id); }
    // Called by the tasks, under therapyLock(): an entry of the therapy archive being imported;
    // empty, the archive named, when it cannot be read whole or is empty.
    QByteArray therapyEntry(const QString &entryName);
    // Held by a task while it reads and builds a session of the therapy archive.
    QMutex &therapyLock() { return m_therapyMutex; }

private:
    struct SessionFiles
    {
        QSet<int> numbers;
        QMap<int, QString> events;
        QMap<int, QString> signalFiles;
    };

    // Both queue the sessions read; when any is, clock learns the recordings of every signal file.
    void ScanFiles(const QString &serialFolder, Machine *machine, DeviceClock &clock);
    void collectSessionFiles(const QString &folder, SessionFiles &files);
    bool collectTherapyArchive(const QString &root, Machine *machine, DeviceClock &clock);
    // Whether the session of id is read: the machine lacks it, or it was read from sources that
    // changed (change gives why, empty when they did not; replaces is set then). A session
    // stored without notes is read again (readsUnnoted).
    bool readsSession(Machine *machine, SessionID id, const std::function<QString(const QString &)> &change,
                      bool &replaces);
    // Keeps the sources of the sessions stored, and the therapy archive as read through.
    bool storeSources(Machine *machine);
    // Stages the copies of the card's files that are new or changed since they were copied.
    void backupCard(const QString &root, BackupBatch &batch);

    qint64 m_ignoreBefore = 0;
    QAtomicInt m_passedOver;
    QSet<SessionID> m_readUnnoted;
    ImportedSources m_sources;
    QMutex m_readMutex;
    QMap<SessionID, QList<FileFingerprint>> m_read;
    // The therapy archive as it was read, and its path; none for a card of files.
    FileFingerprint m_archive;
    QString m_archivePath;
    // The therapy archive while its sessions' tasks run; its entries are extracted one session at a time.
    std::unique_ptr<PrismaVentArchive> m_therapy;
    QMutex m_therapyMutex;
};
