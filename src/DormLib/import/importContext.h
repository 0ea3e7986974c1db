#pragma once

#include "DormLib/common/machineInfo.h"
#include "DormLib/common/machineType.h"
#include "DormLib/import/skippedFile.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class Day;
class ImportStore;
class Machine;
class Session;

// A recording the run skipped because another of its machine holds its id: the one read now
// (its files or folders; empty: the run's location) and the one kept, stored by an earlier import
// (stored; its files as its notes name them, empty held: not noted) or read first by this run;
// heldStart is the kept one's start, start the skipped one's (ms; -1 unknown), serial their
// machine's. For the words the user reads of the run.
struct SharedId
{
    QString recording;
    QStringList read;
    QStringList held;
    bool stored = false;
    SessionID id = 0;
    qint64 heldStart = -1;
    qint64 start = -1;
    QString serial;
};

// What an importer hands its findings to during one import of one device location: the machine,
// new sessions and notes about data the parsers did not recognise.
//
// Tasks on the thread pool may call HasSession, NewSession, AddSession and NoteUnexpectedData.
// AddSession only records a session; nothing touches the database until FinalizeImport, which
// runs on the connection's thread inside the caller's transaction once every task has finished.
class ImportContext : public QObject
{
    Q_OBJECT

public:
    ImportContext();
    // Flushes the unexpected-data notes. Neither the machine nor unfiled sessions are deleted.
    ~ImportContext() override;

    virtual bool IgnoreOlderSessions();
    virtual QDateTime IgnoreOlderSessionsDate();
    virtual Machine *CreateMachineFromInfo(const MachineInfo &info) = 0;
    // Empty before CreateMachineFromInfo.
    virtual QString MachineBackupPath();
    // Whether the id was added in this run for the context's machine, or the machine holds it.
    virtual bool HasSession(SessionID id);
    // A new session of the context's machine, owned by the caller until given to AddSession;
    // null before CreateMachineFromInfo.
    virtual Session *NewSession(SessionID id);
    // Takes ownership of session and records it for FinalizeImport. Of two copies of one
    // recording added in this run (StoredElsewhere::copyOf), the longer is kept (the other
    // deleted, true). False for another recording under an id already added in this run: that
    // session is deleted (and noted, NoteSharedId) and the first one stays.
    virtual bool AddSession(Session *session);
    // Files the recorded sessions under their machines and days and stores them (the road
    // MachineLoader::finishAddingSessions takes too, through ImportStore), stamps the
    // machines' last import and recalculates the affected daily summaries. False when anything
    // could not be stored: the caller must roll its transaction back. A failed store leaves no
    // session filed (all of the run's sessions are deleted), so memory matches the rolled-back data.
    virtual bool FinalizeImport();
    // Files and stores the sessions added so far and frees their events, so an importer that adds
    // sessions on the connection's thread holds only those in work; FinalizeImport completes the
    // run. False once anything could not be stored (the run has failed; it files nothing more).
    bool StoreAddedSessions();
    // Sessions added and not yet stored.
    int AddedSessionCount();

    // Notes a file the import passed over because it could not be read or used (or read only in
    // part); the caller warns about it. Safe from any thread; a path noted again keeps its first
    // reason, and false tells the caller so. folder: the path is a folder the import could not read.
    bool NoteSkippedFile(const QString &path, const QString &reason, const QDate &night = QDate(), bool folder = false);
    // The skipped files, in the order noted.
    QList<SkippedFile> skippedFiles() const;

    // Deletes the stored rows of a session that is to be read again from a changed source and
    // takes it out of its machine and day, inside the caller's transaction (connection's thread
    // only). The object is kept until SettlePurgedSessions: freed when the run is kept, put back
    // when it is rolled back. False, the session left where it was, when its rows stay.
    bool PurgeSession(Session *session);
    // Told by the run's owner once its transaction is settled, after the run's own sessions were
    // taken out of a rolled-back run. A context destroyed before counts the run as kept.
    void SettlePurgedSessions(bool kept);
    // A day a loader took stored sessions out of itself: SettlePurgedSessions deletes it with the
    // days of PurgeSession when nothing holds it any more, so that a day both emptied is deleted
    // once (connection's thread only).
    void NotePurgedDay(Day *day);

    // Notes a recording skipped for another under its id (the caller logs it): the rest of the
    // run is kept, and the run's owner says it. Safe from any thread.
    void NoteSharedId(const SharedId &shared);
    // Those noted, in the order noted.
    QList<SharedId> sharedIds() const;
    // Whether a reading under id was skipped so, or left out for the longer copy of its recording
    // held (NoteKeptLonger): its sources are not noted as read, so that the next run reads it
    // again (and says it again, when it was another recording). Safe from any thread.
    bool skippedReadingOf(SessionID id) const;
    // A reading that is a shorter copy of the recording stored under its id, left out without a
    // word: the stored one stays (ImportStore::file). Safe from any thread.
    void NoteKeptLonger(SessionID id);
    // The same, held naming the stored session kept (0: one this run read, not stored before), whose
    // files the card's backup keeps (MachineLoader::putBackupInPlace).
    void NoteKeptLonger(SessionID id, SessionID held);
    bool keptLonger(SessionID id) const;
    // Whether the run kept a longer copy held: a reading left out so, or files passed over that an
    // earlier run found to give no more than is stored (NoteKeptCopyPassedOver). Either way it
    // reads an older copy of the card.
    bool keptAnyLonger() const;
    // The stored sessions kept so.
    QSet<SessionID> keptHeld() const;
    void NoteKeptCopyPassedOver();
    // Whether files were passed over so: which recordings they hold is not known.
    bool keptCopyPassedOver() const;
    // A held session the loader reads again in its place because its files changed: the store
    // puts the reading in its place when it is as long, or begins with what was stored; keeps the
    // stored one when the reading is a shorter copy of it; else skips the reading and says it.
    // Safe from any thread.
    void NoteReadInPlace(SessionID id);
    bool readsInPlace(SessionID id) const;
    // The stored session that the files a reading under id was read from were read for, under
    // another id (a run at another offset, a copy read in another zone): the store decides for the
    // reading against it as against one held under id. Safe from any thread.
    void NoteReadFor(SessionID id, SessionID held);
    SessionID readFor(SessionID id) const;

    // A held session stored without notes that the loader reads again: the store lets its reading
    // take its place when it is the same recording, though the run notes its sources first. Safe
    // from any thread.
    void NoteReadAgainUnnoted(SessionID id);
    bool readsAgainUnnoted(SessionID id) const;
    // A held session the loader reads again that the reading may be the recording of, read on
    // longer: the store puts the reading in its place when it begins with what was stored, else
    // skips it and notes it (NoteSharedId) with the files or folders it was read from (readFrom;
    // empty: the run's location), which is no failure of the run. Without the note, a reading
    // under a held id on the context's road is discarded. Safe from any thread.
    void NoteReadAgain(SessionID id, const QStringList &readFrom = {});
    bool readsAgain(SessionID id) const;
    QStringList readFromOf(SessionID id) const;

    // Safe from any thread; duplicates collapse.
    void NoteUnexpectedData(const QString &message);
    // Reports the notes the machine has not reported yet, then forgets all notes.
    void FlushUnexpectedData();

    Machine *machine() const { return m_machine; }
    const MachineInfo &machineInfo() const { return m_machineInfo; }

signals:
    void importEncounteredUnexpectedData(MachineInfo info, QSet<QString> &newMessages);

protected:
    mutable QMutex m_notesMutex;
    QSet<QString> m_unexpectedData;
    QList<SkippedFile> m_skippedFiles;
    QList<SharedId> m_sharedIds;
    QSet<SessionID> m_readAgainUnnoted;
    QHash<SessionID, QStringList> m_readAgain;
    QSet<SessionID> m_keptLonger;
    QSet<SessionID> m_keptHeld;
    bool m_keptCopyPassedOver = false;
    QSet<SessionID> m_readInPlace;
    QHash<SessionID, SessionID> m_readFor;
    // Readings a longer copy of the same recording took the place of in this run; a task may
    // still hold one.
    QList<Session *> m_replacedReadings;
    MachineInfo m_machineInfo;
    Machine *m_machine = nullptr;
    QMutex m_sessionsMutex;
    QMap<SessionID, Session *> m_sessions;

private:
    // The id sets of the notes above, under m_notesMutex.
    void noteId(QSet<SessionID> &ids, SessionID id);
    bool notedId(const QSet<SessionID> &ids, SessionID id) const;

    struct PurgedSession
    {
        Session *session;
        qint64 row;
        Day *day;
    };
    QList<PurgedSession> m_purged;
    QList<Day *> m_purgedDays; // NotePurgedDay's

    // The run's road to the store, made by the first store and ended by FinalizeImport.
    std::unique_ptr<ImportStore> m_store;
    // A store failed and what the run filed was taken out again.
    bool m_storeBroken = false;
    // Every session added so far was filed and stored.
    bool m_allStored = true;
};
