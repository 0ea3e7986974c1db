#pragma once

#include "DormLib/import/cpapLoader.h"
#include "DormLib/import/importedFiles.h"

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class BackupBatch;
class Machine;

// The importer of Fisher & Paykel SleepStyle cards: FPHCARE/ICON/<serial>/ with summary files
// (SUM*, the sessions and their settings), detail files (DET*, pressure and events) and REALTIME/
// HRD*.EDF recordings (flow, mask pressure, leak).
//
// Open runs on the calling thread (the database connection's). Each machine folder builds its
// sessions completely, then hands them over through the queue (newSessions) and stores them.
//
// Each stored session keeps what it was read from: its summary record, its detail entries and
// their records (parts of files that hold many sessions) and its recordings (whole files). A
// session whose sources changed is read again; a folder whose files are as they were read costs
// a look at each.
class SleepStyleLoader : public CPAPLoader
{
    Q_OBJECT

public:
    SleepStyleLoader();
    ~SleepStyleLoader() override;

    // Creates and registers the one SleepStyleLoader; later calls do nothing.
    static void Register();

    bool Detect(const QString &path) override;
    // The number of sessions stored; 0 when nothing was found or the import was aborted, -1 when
    // sessions could not be stored.
    int Open(const QString &path) override;
    int loaderVersion() const override { return 2; }
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;
    QStringList loaderAliases() const override;
    void registerChannels() override;
    QString pressureReliefLabel() const override;
    ChannelID pressureReliefModeChannel() const override;
    ChannelID pressureReliefLevelChannel() const override;
    bool reliefFollowsLevel() const override { return true; }
    ReportIndices reportIndices() const override { return AllApneaIndex; }

    // The card's FPHCARE/ICON folder for the card root or its FPHCARE folder; empty when none.
    static QString checkPath(const QString &path);
    // The machine folders (serial numbers) in an FPHCARE/ICON folder whose first summary file
    // names a SleepStyle.
    static QStringList findSerials(const QString &folder);
    // A packed device time (UTC wall clock) as seconds since the epoch less 54 s; 0 when the
    // fields form no date and time.
    static quint32 convertTime(quint32 packed);
    // Whether a packed start word ends a list of records.
    static bool isEndMarker(quint32 packed) { return packed == 0xFFFFFFFFU || (packed & 0xFFFFU) == 0xFAFEU; }

    // Imports one machine folder: the sessions stored, 0 when none, -1 when the folder cannot be
    // read or the sessions could not be stored.
    int OpenMachine(Machine *machine, const QString &cardPath, const QString &folder);
    // Reads the session records of one summary file (a later record of a start replaces an
    // earlier one); false when the file cannot be used.
    bool OpenSUM(Machine *machine, const QString &path);
    // Reads the index and records of one detail file, for the sessions the summary files named;
    // false when the file cannot be used.
    bool OpenDET(const QString &path);
    // Adds the waveforms of one realtime recording to the session of newSessions it falls in.
    bool OpenRealTime(const QString &path);
    // The id of the first session of newSessions whose span (whole seconds, both ends
    // included) holds time; 0 when none.
    SessionID findSession(qint64 time) const;
    // Whether a session the machine held before this import spans time (whole seconds).
    bool heldBefore(qint64 time) const;
    // Stages a copy of the card tree into the machine's backup folder (unless the card is that
    // folder); the copies are put in place when the import's batch commits.
    bool backupCard(Machine *machine, const QString &cardPath);

    // The expected mask leak at 4 and 20 cmH2O, copied from the profile per machine folder.
    void setMaskLeaks(float at4, float at20) { m_leak4 = at4; m_leak20 = at20; }

private:
    // A session's summary record as read, zeros for the bytes a cut file lacks.
    struct SummaryRecord
    {
        QByteArray bytes;
        QString file;
        bool whole = true;
    };
    struct DetailEntry
    {
        SessionID id = 0;
        int firstRecord = 0;
        int recordCount = 0;
    };
    // A detail file's entries of sessions of the summary files, and its data area.
    struct DetailFile
    {
        QList<DetailEntry> entries;
        QByteArray data;
    };
    // A realtime recording of the folder; readFor is the session it was read for when it is as
    // it was then.
    struct Recording
    {
        QString path;
        SessionID readFor = 0;
    };

    // The summary, detail and realtime files of a machine folder, links and folders of such a
    // name among them.
    static void listFiles(const QString &folder, QList<QFileInfo> &summaries, QList<QFileInfo> &details,
                          QList<QFileInfo> &recordings);
    // The recordings to look at; held sessions whose recordings changed go to changed.
    QList<Recording> sortRecordings(const QList<QFileInfo> &recordings, QSet<SessionID> &changed);
    // The id of the first summary record whose span holds time (whole seconds); 0 when none.
    SessionID recordAt(qint64 time) const;
    // Queues a session for every record the machine lacks and for every held one whose sources
    // changed (those of recordingsChanged among them).
    void buildSessions(Machine *machine, const QSet<SessionID> &recordingsChanged);
    // Why the held session of id is read again; empty when it is not.
    QString changeOf(const Session *held, SessionID id, bool recordingsChanged) const;
    Session *sessionFromRecord(Machine *machine, SessionID id, const QByteArray &record) const;
    // Adds the detail entries read to their sessions of newSessions.
    void addDetails();
    // The bytes of a plain file; false, the file named in a warning of log and noted as not read,
    // when it is no plain file with bytes or cannot be read.
    bool readFile(const QString &log, const QString &path, QByteArray &bytes);
    // Names a file that could not be read (whole) and notes it for the run's summary.
    void noteUnread(const QString &log, const QString &path, const QString &what, const QString &why);
    // A summary or detail file read: named with its damage, or noted as read through when whole.
    void noteReadWhole(const QString &log, const QString &path, const QStringList &damage, const QFileInfo &info,
                       QByteArrayView bytes);
    // A held session read again keeps what is stored when a file it was read from cannot be
    // read whole now: its replacement is dropped.
    void keepWhereSourcesAreDamaged();
    // A held session read again that ends where the stored one does is that recording whose files
    // changed (a damaged copy, then the card): it takes the stored one's place. Ending elsewhere it
    // is the night read on (the card read while the device still recorded it) or another
    // recording of its start: handed over plainly, the store tells them apart.
    void leaveOtherLengthsToStore();
    // Keeps the sources of the stored sessions of built and the files read through.
    bool storeSources(Machine *machine, const QList<SessionID> &built);
    // Deletes the sessions of an aborted machine folder.
    void discardSessions();
    // Puts the staged copies in place, warning of those that could not be.
    void commitBackup(BackupBatch &backup);

    QString machinePath;
    // The machine of the folder being imported; null outside OpenMachine.
    Machine *m_machine = nullptr;
    float m_leak4 = 0.0F;
    float m_leak20 = 0.0F;
    // The backup batch of the running Open; null outside it.
    BackupBatch *m_backup = nullptr;

    // Of the machine folder being imported: what its sessions were read from before, the
    // summary records and detail files read, the whole parts of each session's detail entries,
    // the recordings each built session was given, the files read through without damage and
    // the names of those that could not be read whole.
    ImportedSources m_sources;
    QMap<SessionID, SummaryRecord> m_records;
    QList<DetailFile> m_details;
    QHash<SessionID, QList<FileFingerprint>> m_detailParts;
    QHash<SessionID, QList<FileFingerprint>> m_recordingsRead;
    QList<FileFingerprint> m_readThrough;
    QSet<QString> m_unreadFiles;
};
