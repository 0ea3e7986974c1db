#pragma once

#include "DormLib/import/cpapLoader.h"
#include "DormLib/import/importedFiles.h"

#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>

#include <QHash>
#include <QSet>

#include <memory>
#include <optional>

class BackupBatch;
class Machine;
class Session;

// The importer of Fisher & Paykel Icon cards: FPHCARE/ICON holds a folder per device with
// summary (SUM), detail (DET) and flow (FLW) files. Summary records make the sessions, detail
// files add pressure, leak and events to them, flow files the flow and mask-pressure waveforms.
//
// Open runs on the calling thread (the database connection's). A session is handed to the store
// once every file that adds to it was read, and the handed-over sessions are stored in batches,
// so a year of flow is not held at once. The card-file backups of a run are put in place
// together at its end, off this thread (putBackupInPlace).
//
// Each stored session keeps what it was read from: its summary record, its detail entries with
// their blocks, and its flow files. A later import reads a session again when one of them
// changed, and a device folder whose files all lie as they were read costs a look at each.
class FPIconLoader : public CPAPLoader
{
    Q_OBJECT

public:
    // The kinds of card file; each has its own header checksum rule.
    enum class FileKind { Summary, Detail, Flow };

    FPIconLoader();
    ~FPIconLoader() override;

    // Creates and registers the one FPIconLoader; later calls do nothing.
    static void Register();

    bool Detect(const QString &path) override;
    // The number of sessions stored (after an abort those stored before it, each whole); 0 when
    // nothing was found; -1 when the sessions could not be stored.
    int Open(const QString &path) override;
    int loaderVersion() const override { return 3; }
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;
    QStringList loaderAliases() const override;

    // The card's FPHCARE/ICON folder for a chosen path (card root or its FPHCARE folder, either
    // separator), a machine backup folder as it stands, else empty.
    static QString checkPath(const QString &path);
    // The device folders in folder whose first summary file names an Icon.
    static QStringList findSerials(const QString &folder);

    // Packed device time (UTC) to seconds since the epoch, less the device's 54 s; -1 when the
    // fields give no valid date and time.
    static qint64 convertTime(quint32 packed);
    // The same, with 2010-01-01 00:00:00 UTC in place of an invalid time.
    static qint64 convertFLWTime(quint32 packed);
    // The start (seconds) of a flow file's data after its header; -1 when it holds no usable one.
    static qint64 flowStart(const QByteArray &data);
    // Whether byte 511 of a 512-byte header matches bytes 0..510 by the kind's rule.
    static bool headerChecksumMatches(const QByteArray &header, FileKind kind);
    // The header's first six white-space separated words; missing ones empty.
    static QStringList headerWords(const QByteArray &header);

    // Imports one device folder into machine: the sessions stored, or -1 when the folder
    // cannot be read or its sessions could not be stored (the latter sets m_storeFailed).
    int OpenMachine(Machine *machine, const QString &folder);

    bool OpenSUM(Machine *machine, const QString &path);
    bool OpenDET(Machine *machine, const QString &path);
    bool OpenFLW(Machine *machine, const QString &path);

private:
    // A detail file's index entries of this call's sessions, and its data area.
    struct DetailFile
    {
        struct Entry
        {
            qint64 id;
            int firstBlock;
            int blocks;
        };
        QString path;
        QString folderWord; // the header's word 4, for the backup
        quint32 firstWord = 0;
        QList<Entry> entries;
        QByteArray area;
    };
    // A card file of the device folder that a reader takes.
    struct CardFile
    {
        QString path;
        FileKind kind;
        QFileInfo info;
        QString source;
        qint64 start; // a flow file's start (seconds); -1 for none or another kind
    };

    // Reads the file whole and checks the common header; false when it cannot be read or is
    // short (named, the run noted). data receives the bytes after the header, read (when given)
    // the fingerprint of the whole file under its source name, also kept for the call.
    bool readFile(const QString &path, FileKind kind, QStringList &words, QByteArray &data,
                  FileFingerprint *read = nullptr);
    // Reads a detail file's index and data area, and the bytes of each entry of this call's
    // sessions for its source; false when it cannot be read.
    bool readDetail(const QString &path, DetailFile &detail);
    // Adds a detail file's events to the sessions of this call that are read, and backs it up.
    void applyDetail(Machine *machine, const DetailFile &detail);
    // Names a file that is read in part or not at all, once a run.
    void noteDamage(const QString &log, const QString &path, const QString &what, const QString &reason);
    // Which held sessions of this call are read again because what they were read from changed;
    // the others leave the call.
    void settleHeldSessions(Machine *machine, const QList<CardFile> &flows,
                            const QList<std::optional<SessionID>> &owners);
    // Whether the card's files lie as they were when the device folder was last read through.
    bool unchangedSinceReadThrough(Machine *machine, const QList<CardFile> &files) const;
    // Notes the files of the device folder as read through: those read now as read, the others
    // as they lie.
    void noteReadThrough(const QList<CardFile> &files);
    // The name a card file of kind is known by in what the imports kept, by its bytes after the
    // header (data): its kind and first start, as its backup copy is named, so that the card and
    // the backup of it are one source; its own name (fileName) when it holds no start.
    static QString sourceNameOf(FileKind kind, const QByteArray &data, const QString &fileName);
    // Why a held session of this call is read again; empty when it is not. flows: the card's
    // flow files and the indexes of those that go to it. Detail cut short by the end of its file,
    // or a flow file shorter than it was read, is no change (such a flow file is named). Flow
    // files found unchanged are kept in m_filesSeen.
    QString changeOf(SessionID id, const QList<CardFile> &flows, const QList<int> &itsFlows);
    // The sources of the session of id as this call read them.
    QList<FileFingerprint> sourcesOf(SessionID id) const;
    // Stages a copy of a card file into the machine's backup folder, under the folder name the
    // header gives and name, when the profile backs card data up; an existing copy is only
    // replaced by a longer card file.
    void backup(Machine *machine, const QString &path, const QString &folderWord, const QString &name);
    // The summary session of the run a flow stretch starting at start (seconds) goes to: the one
    // of the same start, else the nearest within the hour (the later of two as near); null when
    // none is that near.
    Session *flowSession(qint64 start) const;
    // The session a flow file goes to, by its start: a summary session of the run, else one of
    // its own under its start; none when the file holds no usable start.
    std::optional<SessionID> flowOwner(const QString &path) const;
    std::optional<SessionID> ownerOf(qint64 start) const;
    // Reads a flow file into the session it goes to (owner), or into a new one of its own.
    bool readFlow(Machine *machine, const QString &path, const std::optional<SessionID> &owner);
    // Hands the summary session id, all its files read, over to the store's queue.
    void releaseSession(SessionID id);
    // Hands a session over, in place of the held one when it is read again.
    void handOver(Session *s);
    // Stores the queued sessions once a batch is full and no flow file still to be read goes to
    // one of them.
    void storeFullBatch();
    // Drops what the current OpenMachine call has not stored; the sessions stored stay.
    void dropUnstored();
    void logNewestSessions();
    void discardRun();

    // Sessions the current OpenMachine call built from summary files and not yet handed over, by
    // id; owned here until then.
    QMap<SessionID, Session *> m_newSessions;
    // The flow files still to be read per session they go to.
    QHash<SessionID, int> m_pendingFlows;
    // The ids of the sessions the machine held before the current OpenMachine call.
    QList<SessionID> m_heldIds;
    // Minutes and whether flow was read, of the summary sessions handed over, for the log.
    QMap<SessionID, QPair<float, bool>> m_handedOver;
    std::unique_ptr<BackupBatch> m_backups;
    bool m_storeFailed = false;

    // What the machine's sessions were read from, and what this call read for each session: its
    // summary record, its detail entries with their blocks, its flow files.
    ImportedSources m_sources;
    QHash<SessionID, FileFingerprint> m_summaryParts;
    QHash<SessionID, QByteArray> m_detailBytes;
    QHash<SessionID, QString> m_detailSource;
    QSet<SessionID> m_detailCut; // sessions whose blocks reach past the end of their detail file
    QHash<SessionID, QList<FileFingerprint>> m_flowSources;
    // Held sessions read again, and the sessions handed over by this call as they were queued.
    QSet<SessionID> m_replacing;
    // Sessions that read a flow file a held session of its own was read from, with that one's id.
    QHash<SessionID, SessionID> m_readFor;
    QHash<SessionID, const Session *> m_queued;
    // The files read whole by this call, by path; the hashes of flow files found as they were
    // read for their session; and the paths named as damaged.
    QHash<QString, FileFingerprint> m_filesRead;
    QHash<QString, QString> m_filesSeen;
    QSet<QString> m_damaged;
    bool m_damagedHere = false;
    // Held sessions of the summary files that are not read again, and the flow files that go to
    // them with them.
    QSet<SessionID> m_keptHeld;
};
