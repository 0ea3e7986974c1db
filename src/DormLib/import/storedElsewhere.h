#pragma once

#include "DormLib/import/importedFiles.h"

#include <QHash>
#include <QMap>
#include <QMultiHash>
#include <QSet>

class ImportContext;
class Machine;
class Session;

// What a loader knows of the stored recording a reading may replace: inPlace, it reads a held
// recording again in its place when its files changed; damaged, the one named (id, else the one
// under the reading's id) was read from a file not read whole and gives way to the reading (a
// loader says so only where the reading's files are no smaller: a smaller one is an older copy);
// id, the session read from the same files under another id (0: none); summarised, the one named
// holds a summary of the recording the reading details (a week's minutes of a night its day
// record holds).
struct HeldRecording
{
    bool inPlace = false;
    bool damaged = false;
    SessionID id = 0;
    bool summarised = false;
};

// Sessions stored without notes of what they were read from (by an earlier build, or from a
// package that carries none) are found again by what their device recorded. A run in another zone
// reads the same recording at another instant, under another id: stored as it is, it would stand
// twice. Every loader's readings pass here on their way to the store, so that none needs a search
// of its own.
//
// A stored session is taken for a reading only when it is the same recording: as long, and alike
// in what the device recorded (recordedAlike). Another recording as long, at whatever shift, is
// never taken: both are kept.
//
// Connection's thread only.
class StoredElsewhere
{
public:
    // The machine's stored session without notes that is the recording read: as long (with the
    // pieces the day split cut off it), a whole number of quarter hours off within the widest gap
    // of two zones' offsets but not whole days, and recordedAlike. Of several, the one at the shift
    // most found this run lay off by, else the nearest. Null when none; each is found once.
    Session *find(Session *reading);
    // The stored session the reading is the recording of purged through context (its pieces too),
    // and the reading left out where the user had left that one out: the one find gives, or, where
    // the machine holds the reading's id, the session stored under it without notes when
    // recordedAlike (a loader that reads a night again to note it). False when the purge failed;
    // true when there was none, or no context to purge with.
    bool replace(Session *reading, ImportContext *context);

    // Whether two sessions hold what one recording gave, compared from their starts: the first
    // samples of each waveform channel both have, their counts where neither was cut by the day
    // split; where those tell nothing (no waveform in common, or only steady ones), the same of
    // their event channels; sessions without any event lists, the figures and settings both hold.
    // Nothing that tells one recording from another is no match: settings, values that are all
    // one, figures of no events tell nothing; values that vary and flags at several times do.
    // stored's event lists are read for it, and let go again unless they were in memory.
    static bool recordedAlike(const QList<Session *> &stored, Session *reading);
    // How a reading under a held id stands to the stored recording of that id (its unit as stored),
    // the one rule every replacement of a stored session asks. Of two readings of one recording,
    // the same start and one beginning with all that the other holds, the longer is kept whole:
    // ReadOn, the reading ends no earlier and begins with all that was stored (a card read while
    // the device still recorded, then again); Shorter, it ends earlier and the stored one begins
    // with all of it (a copy of the card made during the night, imported after the whole card);
    // else Other. "All" is every sample of each waveform channel the shorter holds; where those
    // tell nothing, its events (one at its end left out: a value held over the recording); where
    // those tell nothing either (steady values, or summaries alone), figures the longer one's
    // extend (counts no smaller, minima no higher, maxima no lower) and the same settings. Stored
    // event lists are read for it, and let go again unless they were in memory or the reading
    // replaces them. Works on readings alone too (two of one run).
    // Decided channel by channel, not by where the sessions end: Shorter also for a copy with one
    // file cut short, and for the same recording read in another zone (shift: the stored start
    // less the reading's, the gap between the zones of the two runs); ReadOn for it in its own.
    // Across zones only recorded values and flags tell, never figures alone, unless named: the
    // loader named the stored one as that recording (read from the same files).
    enum class Copy { ReadOn, Shorter, Other };
    static Copy copyOf(const QList<Session *> &stored, Session *reading, qint64 shift = 0, bool named = false);
    // Whether reading holds just what the stored unit holds: the same start and end, and every
    // sample and event of each channel of either in the other.
    static bool sameRecording(const QList<Session *> &stored, Session *reading);
    // Whether the two differ from their start, as two recordings do, and not from a damaged part on
    // as a copy does: no channel with varying values begins alike or holds most samples alike.
    static bool differsFromStart(const QList<Session *> &stored, Session *reading);
    // The one decision for a reading of a recording stored before this run: the one under the
    // reading's id, else one at a zone shift from it (a run in another zone) under whatever id.
    // Purged when the reading takes its place (copyOf ReadOn; with inPlace, for a loader that
    // reads a recording again in its place when its files changed, also one as long under its
    // id), the stored unit purged through context and the reading left out where the user had
    // left it out; Kept when the stored one holds all the reading holds (copyOf Shorter): nothing
    // changes and the reading goes; Other when none is a copy (another recording where the
    // reading's id is held). One read from the same files at another start than a zone's gap
    // (from.id) is held against the reading at the same instants (heldAtSameInstants); a summary
    // (from.summarised) is taken when the reading details all of it (detailsAll), else kept.
    enum class ReadAgain { Other, Purged, Failed, Kept };
    ReadAgain readAgain(Session *reading, ImportContext *context, const HeldRecording &from = {});
    // The session named as read from the reading's files (HeldRecording::id) when the last readAgain found
    // the reading another recording than it; null otherwise.
    Session *otherSource() const { return m_otherSource; }
    // The id of the stored session the last readAgain kept (Kept); 0 otherwise.
    SessionID keptFor() const { return m_keptFor; }
    // Whether two runs' clocks can lie shift (ms) apart: a whole number of quarter hours within the
    // widest gap of two zones' offsets, not none and not whole days.
    static bool isZoneShift(qint64 shift);
    // The files the machine's notes name for the session of that id (ImportedSources::filesOf).
    QStringList notedFilesOf(Machine *machine, SessionID id);

private:
    struct Unnoted
    {
        bool listed = false;
        ImportedSources notes;
        QMultiHash<qint64, Session *> byLength;
        // The sessions stored when the machine was listed.
        QSet<const Session *> stored;
    };
    Unnoted &unnotedOf(Machine *machine);
    // The unit of s as stored before this run: a reading stored since that abuts it is another
    // recording, not a piece the day split cut off it.
    QList<Session *> storedUnit(Machine *machine, const Session *s);
    // Whether the machine's notes name what s was read from.
    bool noted(Machine *machine, const Session *s);
    // copyOf for a stored unit and a reading that start apart, their samples at the same instants:
    // ReadOn when the reading spans the unit and holds all it holds, Shorter the other way round.
    static Copy heldAtSameInstants(const QList<Session *> &unit, Session *reading);
    // Whether the reading's recorded channels detail all of the summary the unit holds: they reach
    // its end but for the last of its samples (shift as for copyOf).
    static bool detailsAll(const QList<Session *> &unit, Session *reading, qint64 shift);
    // The reading's copy decided for unit: Kept for Shorter, else the unit purged (Purged, Failed).
    ReadAgain settle(const QList<Session *> &unit, Session *reading, Copy copy, ImportContext *context);
    // The stored session under the reading's id when it is unnoted and recordedAlike; else null.
    Session *heldAlike(Session *reading, const ImportContext *context);

    QHash<const Machine *, Unnoted> m_machines;
    Session *m_otherSource = nullptr;
    SessionID m_keptFor = 0;
    QSet<const Session *> m_taken;
    QMap<qint64, int> m_shifts;
};
