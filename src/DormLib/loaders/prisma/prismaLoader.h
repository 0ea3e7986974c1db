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
// recording is named and skipped, the rest kept. So too of two recordings under one number in two
// folders of a card (the device counted anew): the stored one, else the first folder's, is kept.
// Times are read on a device clock that knows the recordings around a change forward of the
// zone's offset.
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

    // Called by the tasks: hands a session they built over, noting what it was read from (its
    // files, then its recording); replaces: it is read again because its files changed.
    void handOver(Session *session, const QList<FileFingerprint> &sources, bool replaces);
    // Called by the tasks, for a number whose files lie in more than one folder: a session built
    // from the files of the folder of that rank (the folders' order), read from readFrom. Handed
    // over once every task ran (handOverFirstRecordings).
    void offerRecording(int rank, Session *session, const QList<FileFingerprint> &sources, const QStringList &readFrom,
                        bool replaces);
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
    // A number's files in one folder (paths; empty: none).
    struct FolderRecording
    {
        QString events;
        QString signal;
    };
    // A session built from one folder's files of a number that lies in more than one.
    struct Offer
    {
        int rank = 0;
        Session *session = nullptr;
        QList<FileFingerprint> sources;
        QStringList readFrom;
        bool replaces = false;
    };

    // Both queue the sessions read; when any is, clock learns the recordings of every signal file.
    void ScanFiles(const QString &serialFolder, Machine *machine, DeviceClock &clock);
    void collectSessionFiles(const QString &folder, SessionFiles &files);
    // The recordings of the folders' files by number, in the folders' order. A number with a
    // signal file or an event file in two folders is two recordings (the device counted anew),
    // each folder's files one; else its files are one recording, wherever they lie.
    static QMap<int, QList<FolderRecording>> recordingsByNumber(const QList<SessionFiles> &folders);
    bool collectTherapyArchive(const QString &root, Machine *machine, DeviceClock &clock);
    // Whether the session of id is read: the machine lacks it, or it was read from sources that
    // changed (change gives why, empty when they did not; replaces is set then). A session
    // stored without notes is read again (readsUnnoted). files: the session's files as they lie,
    // where they are files of their own.
    bool readsSession(Machine *machine, SessionID id, const std::function<QString(const QString &)> &change,
                      bool &replaces, const QList<QFileInfo> &files = {});
    // Keeps the sources of the sessions stored, and the therapy archive as read through.
    bool storeSources(Machine *machine);
    // Of the sessions offered under a number, hands the first folder's over; each other recording
    // is named and skipped, nothing of it noted, so every run says it again. The same recording
    // in another folder (a copy) is dropped. Nothing is handed over of an aborted run.
    void handOverFirstRecordings();
    // A recording under id named and skipped by this loader.
    void noteRefused(SessionID id);
    // Stages the copies of the card's files that are new or changed since they were copied.
    void backupCard(const QString &root, BackupBatch &batch);

    qint64 m_ignoreBefore = 0;
    QAtomicInt m_passedOver;
    QSet<SessionID> m_readUnnoted;
    // Held sessions read again that were stored from a file not read whole (filled before the
    // tasks run).
    QSet<SessionID> m_heldDamaged;
    ImportedSources m_sources;
    QMutex m_readMutex;
    QMap<SessionID, QList<FileFingerprint>> m_read;
    QMap<SessionID, QList<Offer>> m_offers;
    // The recordings this loader named and skipped, by number: a run's other skips under a
    // number are the store's, of the reading noted in m_read.
    QHash<SessionID, int> m_refused;
    // The therapy archive as it was read, and its path; none for a card of files.
    FileFingerprint m_archive;
    QString m_archivePath;
    // The therapy archive while its sessions' tasks run; its entries are extracted one session at a time.
    std::unique_ptr<PrismaVentArchive> m_therapy;
    QMutex m_therapyMutex;
};
