#pragma once

#include "DormLib/common/machineInfo.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/storedElsewhere.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

class Machine;
class Profile;
class Session;

// The one road from an importer to the store, shared by both hand-over routes (the loader's
// queueNewSession/finishAddingSessions and the context's AddSession/FinalizeImport): it finds or
// creates the machine, files sessions under their machines (split at the day-split time), stores
// them, and at the end repairs (and stamps) the machines and recalculates the days.
// Runs on the database connection's thread, inside the caller's transaction.
class ImportStore
{
public:
    // log names the caller in warnings ("Class::method"). Through context, when given, a session
    // stored without notes that a reading is the recording of (StoredElsewhere) is purged, and a
    // reading skipped for another recording under its id is noted for the run's words.
    explicit ImportStore(const QString &log, ImportContext *context = nullptr);

    // The profile's machine of the info's loader and serial, untouched; null when it has none.
    static Machine *findMachine(Profile *profile, const MachineInfo &info);
    // The profile's machine of the info's loader and serial, its info replaced, or a new one of
    // the info's type added to the profile. Null without a profile.
    static Machine *findOrCreateMachine(Profile *profile, const MachineInfo &info);

    // Files s (and the pieces the day split cuts off) under its machine, in place of a session
    // stored without notes that is the same recording, or of the session stored under its id that
    // s is the recording read on of (StoredElsewhere::readAgain). The parts filed, s first; empty
    // (and s deleted) when the machine refused s, or that session could not be purged. A refusal
    // because this store filed another recording under s's id, or a stored session of another
    // recording holds it, is logged naming s and noted (ImportContext::NoteSharedId, with the
    // files ImportContext::NoteReadAgain named): s is skipped, the rest of the run is kept.
    // A reading that is a shorter copy of the recording held under its id (StoredElsewhere::copyOf)
    // changes nothing: s is deleted, nothing is said, and keptLonger tells it (so does
    // ImportContext::NoteKeptLonger). The same holds for the recording stored at a zone shift
    // from s (a run in another zone) and one this store filed. from: what the loader knows of the
    // recording s may replace (StoredElsewhere::readAgain).
    QList<Session *> file(Session *s, const HeldRecording &from = {});
    // Whether a reading of that id was left out for the longer copy held (file).
    bool keptLonger(SessionID id) const;
    // For a reading whose id the machine holds: whether the session stored there without notes is
    // the same recording and was purged for it (StoredElsewhere), so that the reading is filed.
    bool replacesHeld(Session *s);
    // Whether a session with s's id of s's machine was filed by this store.
    bool holds(const Session *s) const;
    // A recording for a log line: its id, its start and its machine's serial.
    static QString recordingOf(const Session *s);
    static QString recordingOf(SessionID id, qint64 first, const QString &serial);
    // What the run's words say of s, skipped for the recording starting at heldStart (ms) that
    // holds its id: stored by an earlier import, or read first by this run.
    static SharedId skipped(const Session *s, bool stored, qint64 heldStart);
    // Stores the filed parts of one session and frees their events; false when a part failed.
    bool store(const QList<Session *> &filed);
    // Takes every session filed by this store out of its machine and deletes it: the caller
    // rolls back, so memory must match.
    void unfileAll();

    // The machines filed into, in the order first met.
    const QList<Machine *> &machines() const { return m_machines; }
    // The dates of the days the sessions were filed under (after finishMachines, with the days
    // of machines whose channels changed).
    const QSet<QDate> &dates() const { return m_dates; }

    // Rebuilds each filed-into machine's stored summaries, and adds every day of a machine whose
    // channels with data changed to the days to recalculate; with stampImport also records the
    // import time in memory and in its row. False when a write failed.
    bool finishMachines(bool stampImport);
    // Recalculates the daily summaries of the days filed into, and brings the other rows of the
    // profile in line with its days (a day that lost sessions); false when a row failed.
    bool recalculateDays() const;

private:
    // A reading of a recording this store filed already: Kept when that one holds all of it, Purged
    // when the reading holds all of that one and more (that one taken out again), else Other.
    StoredElsewhere::ReadAgain fileAgain(Session *s);

    QString m_log;
    ImportContext *m_context = nullptr;
    StoredElsewhere m_elsewhere;
    QList<Machine *> m_machines;
    QList<Session *> m_filed;
    QSet<SessionID> m_kept;
    QSet<QDate> m_dates;
};
