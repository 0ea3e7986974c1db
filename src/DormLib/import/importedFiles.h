#pragma once

#include "DormLib/common/machineType.h"
#include "DormLib/database/importedFilesRepository.h"

#include <QByteArrayView>
#include <QDataStream>
#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ImportContext;
class Machine;
class QDateTime;
class Session;

// The files a machine's earlier imports read, night by night, and the test whether a card's files
// of a night differ from them: a file added, or one whose size or bytes changed. A loader keeps
// them for the nights it stores and reads a night again when its files changed.
//
// The bytes of a file are hashed only when its size is the same and its time of last change is
// not: a card imported again from the same place costs a look at each file, not a read.
class ImportedFiles
{
public:
    // Reads what the machine's imports kept.
    void load(qint64 machineId);
    bool isEmpty() const { return m_nights.isEmpty(); }
    bool knows(const QDate &night) const { return m_nights.contains(night); }

    // How the files of a known night differ from what was read, for a log line; empty when they
    // do not. A file gone from the card changes nothing, and neither does one that lay packed
    // (".gz") where it now lies plain or the other way round: earlier imports noted a packed file
    // by its packed bytes, which cannot be compared with a plain one.
    QString change(const QDate &night, const QList<QFileInfo> &files) const;

    // A file's fingerprint, its bytes read (any thread). An unreadable file gets no hash. A packed
    // file (gzip bytes) is noted by what it holds, the size and hash of its bytes inflated: a card's
    // packed file and the plain copy a backup keeps of it, or the other way round, are the same.
    static FileFingerprint of(const QFileInfo &file);
    // The fingerprint of a file from its bytes as they were read (any thread): no second read.
    static FileFingerprint ofRead(const QFileInfo &file, QByteArrayView bytes);
    // The note of a file that could not be read whole: it differs from any file, and its size is
    // kept as -2 - size (-1 in older notes: not known).
    static FileFingerprint notReadWhole(const QFileInfo &file);
    // The fingerprint of a part of a file: the length and hash of its bytes (any thread).
    static FileFingerprint ofPart(const QString &fileName, QByteArrayView bytes);
    // The same for a part read in two pieces, without joining them.
    static FileFingerprint ofPart(const QString &fileName, QByteArrayView head, QByteArrayView rest);
    // How the file differs from the one read: empty when its size (a packed file's as its trailer
    // gives it) and time of change are the same, or when it holds what was read.
    static QString differs(const FileFingerprint &read, const QFileInfo &file);
    // Whether the file holds the bytes the fingerprint was taken of, its bytes read to tell: its
    // own, or a packed file's inflated, as the fingerprint noted either.
    static bool holds(const FileFingerprint &read, const QFileInfo &file);

    // What the imports kept of a night; empty for a night they did not keep.
    QList<FileFingerprint> files(const QDate &night) const { return m_nights.value(night); }

    // Files a run read whose every reading the store left out for what is stored (the stored
    // night, or a shorter copy of it: ImportContext::keptLonger). They are noted as read through,
    // never under their night, whose rows keep naming what the stored sessions were read from (the
    // backup's files, which a rebuild compares): change passes such a file over while it lies as
    // it was, so the next run does not read it again. A night noted anew (noted) drops them.
    // Writes them with the notes kept before; true when written (or nothing was to be).
    bool storeKeptCopies(qint64 machineId, const QList<FileFingerprint> &kept,
                         const QMap<QDate, QList<FileFingerprint>> &noted);
    // Whether change passed a file over as such a copy since load: the run reads an older copy of
    // the card (ImportContext::NoteKeptCopyPassedOver).
    bool passedKeptCopies() const { return m_passedKeptCopies; }
    // Whether the file still holds what its fingerprint was taken of: differs says nothing.
    static bool matches(const FileFingerprint &read, const QFileInfo &file);
    // The fingerprint of bytes that are no file of their own, such as one night's stretch of a
    // file that holds many: their size and hash under name, no time of change.
    static FileFingerprint ofBytes(const QString &name, const QByteArray &bytes);

private:
    // Whether the file lies as it was when a run noted it as a kept copy.
    bool keptCopy(const QFileInfo &file) const;

    QMap<QDate, QList<FileFingerprint>> m_nights;
    // Files noted as kept copies (read through), by name without ".gz".
    QHash<QString, FileFingerprint> m_keptCopies;
    mutable bool m_passedKeptCopies = false;
};

// What the stored units of one machine were read from, for loaders whose unit is a session, and
// what this run read. A unit is named after its session's id (unitName) and stands for that
// session and the pieces the day split cut off it.
//
// Its source is a whole file, or the bytes of its part of a file that holds many units (a row,
// an entry and its record block), compared by length and hash. A file of many units is also
// noted as a whole when it has been read through, so that reading it again unchanged costs a
// look at the file; and only the parts whose bytes are new are read into sessions, so a file
// that grew by a few nights is never imported again whole.
//
// Connection's thread only (load and store); the lookups are plain reads of what was loaded.
class ImportedSources
{
public:
    // Reads what the machine's imports kept; nothing for a machine without a row.
    void load(qint64 machineId);

    static QString unitName(SessionID id) { return QString::number(id); }

    // A file a unit: the unit read from a file of that name (empty when none), and how the file
    // differs from what that unit was read from (empty when it does not).
    QString unitOfFile(const QString &fileName) const;
    QString fileChange(const QString &unit, const QFileInfo &file) const;

    // Files of many units: whether the file lies as it was when it was last read through, and
    // every unit read from it is still held.
    bool unchangedSinceReadThrough(const QFileInfo &file, const std::function<bool(const QString &)> &held) const;
    // Cards read as a whole: whether each file lies as it was when the card was last read
    // through and every unit read from it is held (none missing: a file never read through is a
    // change). noteFilesRead notes them as read through, their bytes hashed.
    bool filesUnchangedSinceRead(const QList<QFileInfo> &files, const std::function<bool(const QString &)> &held) const;
    void noteFilesRead(const QList<QFileInfo> &files);
    // What the file was when it was last read through; null when it never was.
    const FileFingerprint *readThrough(const QString &fileName) const;
    // The units with a part of the file of that name.
    QStringList unitsOfFile(const QString &fileName) const;
    // The units the file of that name gave: those read from the whole of it or from a part of it,
    // or noted with an entry or a recording of it ("<file>#<entry>", "<file>@<start>+<length>").
    // A file read through passes as unchanged only while all of them are held, and a backup
    // package carries its read-through note only with all of them.
    QStringList unitsGivenBy(const QString &fileName) const;
    // Whether every unit the file of that name gave is held (so too when none did).
    bool unitsOfFileHeld(const QString &fileName, const std::function<bool(const QString &)> &held) const;
    // The unit a part with these bytes was read for; empty when none.
    QString unitOfPart(const FileFingerprint &part) const;
    // Whether the unit's source is known.
    bool knows(const QString &unit) const { return m_units.contains(unit); }
    // Whether the unit was noted as read whole: a source that was not is kept without its size
    // (ImportedFiles::notReadWhole).
    bool readWhole(const QString &unit) const;
    // Whether none of the files is smaller than it was when the unit was read from it in part;
    // true where the size then is not known.
    bool noSmallerThanReadInPart(const QString &unit, const QList<QFileInfo> &files) const;
    // The names of the files the unit was read from, for a message: its whole files and the files
    // its parts lie in ("<file>#<entry>" names the file before the mark); a part that names a
    // recording ("<name>@...") names no file. Empty for a unit without notes.
    QStringList filesOf(const QString &unit) const;
    // Whether the unit was read from a whole file of that name.
    bool readFromFile(const QString &unit, const QString &fileName) const;
    // The unit's part of the file of that name as it was read; null when it has none.
    const FileFingerprint *partOf(const QString &unit, const QString &fileName) const;
    // The whole file of that name the unit was read from, as it was read; null when it has none.
    const FileFingerprint *fileOf(const QString &unit, const QString &fileName) const;
    // Whether part differs from the unit's part of the same file as it was read: other bytes, or
    // none read.
    bool partChanged(const QString &unit, const FileFingerprint &part) const;
    // Whether a held session may be read again when its sources changed: not when it was stored
    // before sources were kept, nor when it is older than the open profile's import cut-off (it
    // could not be stored again).
    bool mayReadAgain(const Session *held) const;
    // For a held session stored without notes: whether it may be read again, so that a reading of
    // the same recording takes its place in the store (where this run's clock puts it) and is
    // noted. Not when it is older than the import cut-off. The context, when given, is told
    // (ImportContext::NoteReadAgainUnnoted).
    bool mayReadAgainUnnoted(const Session *held, ImportContext *context = nullptr) const;

    // For loaders that meet a unit's source before they read it: whether the unit of session id
    // is read, again or for the first time. Not when the machine holds it and it was read from
    // the same source, or before sources were kept; when its source differs, it is read and the
    // run's context told which held session it is read again for (ImportContext::NoteReadInPlace,
    // NoteReadFor): the store decides between the two (readAgainFor names that session; once the
    // reading is noted with setSources, the notes of one under another id go). Nothing is purged
    // here. A run at another UTC offset gives the same source another id, which
    // may be the id another session was stored under: readsParts compares the held session its
    // unit was noted with these parts under (by their bytes, or by a name after its entry,
    // "<file>#<entry>" or "<file>@<start>", no other unit's part has), else the one of id;
    // readsFiles the one of id, else the one its unit was noted with these files under (by their
    // names, while they are unchanged). One held under another id is read again only while id is
    // free. A session held under id without notes is read again within a run (the store lets the
    // reading take its place when it is the same recording), else noted with these sources
    // (written with store). readsFiles compares the files a session is read from (a file gone is no change, one added
    // is), readsParts the bytes of its parts of files, one a file (a part not given is no change,
    // one of a file it had none of is).
    bool readsFiles(Machine *machine, SessionID id, const QList<QFileInfo> &files, ImportContext *context);
    bool readsParts(Machine *machine, SessionID id, const QList<FileFingerprint> &parts, ImportContext *context);
    // The held session readsFiles or readsParts let a reading under id be read again for; 0 when none.
    SessionID readAgainFor(SessionID id) const;
    // For loaders that tell a change their own way: the session a unit read from these parts is
    // held as (found as readsParts finds it); 0 when none is.
    SessionID heldAs(Machine *machine, SessionID id, const QList<FileFingerprint> &parts) const;
    // Whether the session the machine holds under id is another recording than the one a reading
    // names by the part recording, "<name>@<its start on the device's clock>+<its length>": noted
    // with another part so named, or, noted without one, of another length than length (ms). Such
    // a session is neither replaced nor taken for the reading: the reading cannot be stored.
    bool holdsOtherRecording(Machine *machine, SessionID id, const FileFingerprint &recording, qint64 length) const;
    // The session held under another id than id whose unit was noted with the recording the part
    // recording names ("<name>@<start>+<length>") at another length: a copy of that recording made
    // earlier or later in the night, read by a run at another UTC offset. Its parts changed with
    // the length, so nothing else finds it; the store tells which copy stays. 0 when none is.
    SessionID heldCopy(Machine *machine, SessionID id, const FileFingerprint &recording) const;

    // Whether a stored session may be the recording read from start by a run at another offset:
    // whole quarter hours away, within the widest gap of two zones' offsets.
    static bool withinZoneShift(const Session *stored, qint64 start);
    // What this run read: a unit's sources (replacing what it had), a unit that is gone, a file
    // read through. Each takes effect for the lookups at once, and in the database with store.
    void setSources(const QString &unit, const QList<FileFingerprint> &sources);
    void drop(const QString &unit);
    void noteReadThrough(const FileFingerprint &file);
    // Writes what this run read, all or nothing; the machine must have its row by then. True
    // when written (or nothing was to be).
    bool store(qint64 machineId);

private:
    void index(const QString &unit, bool add);
    // The unit's source of that file name, a part or the whole file.
    const FileFingerprint *sourceOf(const QString &unit, const QString &fileName, bool part) const;
    // What readsFiles and readsParts share, for the session of id held as held (0: not held):
    // change names how the held unit's sources changed (empty: not at all); sources gives what a
    // session held without notes is noted with.
    bool readsUnit(Machine *machine, SessionID id, SessionID held, ImportContext *context,
                   const std::function<QList<FileFingerprint>()> &sources,
                   const std::function<QString(const QString &)> &change);
    // The units a part's bytes, or its entry's name where no other unit has a part of it, were
    // noted under.
    QStringList notedUnits(const QList<FileFingerprint> &parts) const;
    // Whether the unit was noted with the recording a part "<name>@<start>+<length>" names: 0 so,
    // 1 with another of that name's kind alone, -1 with none of that kind.
    int recordingNoted(const QString &unit, const FileFingerprint &recording) const;
    // The held session the first of the units noted stands for; 0 when none.
    SessionID heldOf(Machine *machine, const QStringList &noted) const;

    // Units by name; the file rows of read-through files under the empty name.
    QMap<QString, QList<FileFingerprint>> m_units;
    QHash<QString, QString> m_wholeFiles;        // file name -> unit
    QHash<QString, QSet<QString>> m_unitsOfFile; // file name -> units with a part of it
    QHash<QString, QSet<QString>> m_unitsGiven;  // file name -> units it gave (unitsGivenBy)
    struct ReadFor
    {
        Machine *machine = nullptr;
        SessionID held = 0;
    };
    QHash<SessionID, ReadFor> m_readFor; // readsUnit's readings -> the held session read again
    QHash<QString, QString> m_parts;             // length:hash -> unit
    QSet<QString> m_changed;
    QSet<QString> m_dropped;
};

// One device's notes and the units it holds, for a file read through that may have given units
// to more than one device (an export of sleep stages and of vitals).
struct DeviceSources
{
    const ImportedSources *sources = nullptr;
    std::function<bool(const QString &)> held;
};

// Whether the read-through notes of the file of that name hold across the devices: each device the
// file gave a unit to has a note of it and holds every unit it gave. One device's note alone would
// pass the file over while another lacks what it gave. A file is known by the name its notes hold:
// two files of one name on two devices count as one, which at worst reads one again.
bool readThroughHeld(const QString &fileName, const QList<DeviceSources> &devices);

// The bytes of a unit's part of a file that a loader reads as values (a record of a summary
// table, the minutes an index entry points to), gathered field by field in the order read: the
// part's source is their length and hash. Strings and numbers as QDataStream writes them.
class PartRecords
{
public:
    PartRecords();
    ~PartRecords();
    PartRecords(const PartRecords &) = delete;
    PartRecords &operator=(const PartRecords &) = delete;

    template <typename T>
    PartRecords &operator<<(const T &value)
    {
        m_stream << value;
        return *this;
    }
    // Bytes as they are, a record's raw values.
    PartRecords &raw(const void *data, int size)
    {
        m_stream.writeRawData(static_cast<const char *>(data), size);
        return *this;
    }
    // A device's wall-clock time (its fields, held as UTC) as a local date-time is written: date,
    // time and the local spec. Its bytes do not depend on the run's zone, and are those earlier
    // versions noted when they read the device's times as local ones.
    PartRecords &wallClock(const QDateTime &time);
    FileFingerprint part(const QString &fileName) const;

private:
    // Hashes what is written as it comes: a night's records are never held twice.
    class Digest;
    std::unique_ptr<Digest> m_digest;
    QDataStream m_stream;
};

// Why an entry a loader was given or found is not read as a file: a link (not followed), a
// folder, anything but a plain file, an empty file; empty for a plain file with bytes.
QString notAReadableFile(const QFileInfo &entry);

// A file the import passes over or reads only in part: warns "<log>: <path> <what>" and notes it
// in the run's context (when there is one) for the run's summary, which ends a batch run with 1.
void noteUnreadFile(ImportContext *context, const QString &log, const QString &path, const QString &what,
                    const QString &reason, const QDate &night = QDate());

// Whether the machine holds the session of id and it ends before the open profile's import
// cut-off: a reading of it would be refused by the store, so it is never read again.
bool storedBeforeCutOff(Machine *machine, SessionID id);

// The sessions a unit was stored as: the machine's session of that id and the pieces the day
// split cut off it (each starts where the one before ends, at a time the profile's split time may
// have cut at in some zone: recordings that merely abut are two). Empty when the machine lacks it.
QList<Session *> unitSessions(Machine *machine, SessionID id);
// The piece the day split cut off the session of id that ends at end: among the ids it may have
// (the second it starts at, or one of the next free ones), one that startOf says starts at end;
// 0 when none does. startOf gives a held session's start, or nothing for an id not held.
SessionID pieceAfter(SessionID id, qint64 end, const std::function<std::optional<qint64>(SessionID)> &startOf);
