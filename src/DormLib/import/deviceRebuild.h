#pragma once

#include "DormLib/common/machineType.h"
#include "DormLib/database/importedFilesRepository.h"
#include "DormLib/schema/channel.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class Day;
class Machine;
class MachineLoader;
class Profile;
class Session;

// Rebuilding a machine from its backup folder, as one import run of that folder (CpapImportRun
// with setRebuild), on the GUI thread (the database connection's), inside the run's transaction.
//
// Before the loader reads, the machine's stored sessions are set aside: their rows stay, under
// numbers no device gives, and the machine looks empty to the loader, which therefore reads all
// that the backup holds. Once the run stored what it read, each session set aside is replaced by
// what the reading gave back for it, or put back as it was: when the reading gave back nothing for
// it, when the bytes it was read from (whole files by size and hash of what they hold, packed or
// not, its parts of files by length and hash, each where it lay, each part by its own key) are not
// what the backup holds, or, for a session stored before its sources were kept, when the reading
// holds less of a channel than it had: fewer event lists, samples or events, or a shorter span.
// A session without event lists gives way only to a reading that spans as long. Of a night whose
// backup lacks a file, a session whose reading holds all it had is read again: the file was
// another's (unless the night's sessions did not all come back moved alike, where a reading may
// be the neighbour's). A session of the summary alone that nothing was read back for, whose
// sources are all there, is a double when a session read with recordings spans its time or did
// an hour off: an earlier build stored a night's summary at the offset of the day it started
// beside the files that put the same period an hour away. A period of the summary alone that the
// reading gave back beside recordings kept for want of their files (of their night, or over their
// time) gives way to them. A run rolled back puts every one back.
//
// What the reading gave back for a session is found by its sources, never by a clock: the read
// units noted with the same files (or the same bytes of a part) as its own unit. A loader may note
// a file under a night (to read the card again) and under the session read from it: units of nights
// and units of sessions are matched apart. A run at another
// UTC offset than the one that stored it gives its sessions other ids and times, so ids and times
// only serve where nothing else tells: a session stored before its sources were noted, or one a
// night loader could have read from either of two nights (it started within an hour of where the
// nights part), or one noted in an earlier form. Those are told by their twin, the read session of
// the same length that starts where it did moved by its night's shift, or a whole hour more or
// less, with ids that moved alike: a device names its recordings by its own clock, so the same
// recording read at another offset moves so, whole. A night's shift is the difference of the
// offsets of the zone that stored it and this run's zone: none when both are one, hours when the
// profile moved to another zone (a laptop taken abroad, a backup restored there). It is found from
// the sessions themselves, as the shift by which most of them start and end as they were read.
//
// A session put back because the backup lacks or changed what it was read from stands where this
// run's clock puts it, moved by the device time its noted sources' names give (where the loader
// reads one): a run in another zone reads the rest of its night on that clock.
//
// An aborted run is settled the same way: what it read again is replaced, the rest stays.
class DeviceRebuild
{
public:
    // Hears the steps done and their number: the sessions a purge has done, before each and at
    // the end; the rows and days a settle has done, after each.
    using Progress = std::function<void(int done, int total)>;

    // A session set aside that stays as it was, with why.
    struct KeptSession
    {
        // The backup lacks what it was read from, holds that changed, or an aborted rebuild had
        // not read it yet; or reading the backup gave back nothing that is this session, while
        // no file it is known to be read from is missing or changed (none is known of a session
        // stored before its sources were noted).
        enum class Cause { Lacks, Differs, NotReadYet, NotGivenBack };

        SessionID id = 0;
        QDate date;
        QString why;
        Cause cause = Cause::Lacks;
    };

    explicit DeviceRebuild(Machine *machine);
    // A run that never finished counts as rolled back.
    ~DeviceRebuild();
    DeviceRebuild(const DeviceRebuild &) = delete;
    DeviceRebuild &operator=(const DeviceRebuild &) = delete;

    Machine *machine() const { return m_machine; }

    // Sets the machine's sessions aside, and what its imports noted of them; inside the run's
    // transaction, before loader reads. False when a row could not be set aside (the caller
    // rolls back and calls putBack).
    bool setAside(const MachineLoader *loader);
    // Replaces or puts back each session set aside, after the run stored what it read and before
    // it commits; aborted says whether the loader stopped early. False when the database failed
    // (the caller rolls back). The sessions replaced are kept until finish. progress hears the
    // rows and days done and their number.
    bool settle(bool aborted, const Progress &progress = {});
    // Once the run's transaction is settled: a kept run frees the sessions replaced; after a
    // rollback every session set aside goes back where it was (the rollback brought its rows
    // back) and the run's sessions that gave way are freed.
    void finish(bool kept);

    // An upgrade's rebuild: the upgrade, not the run, says how an aborted run ended.
    void setUpgrade(bool upgrade) { m_upgrade = upgrade; }
    bool upgrade() const { return m_upgrade; }

    bool aborted() const { return m_aborted; }
    // The sessions that stayed as they were, and the number replaced by the backup's reading.
    const QList<KeptSession> &kept() const { return m_kept; }
    int replaced() const { return m_replaced; }
    // The sessions the run read that gave way to sessions kept as they were.
    int gaveWay() const { return int(m_gaveWay.size()); }
    // The message's words on the nights kept (empty when none): those whose recordings the backup
    // lacks or holds changed first (at most 30 dates), then, with notReadAgain, those an aborted
    // rebuild had not read again (at most 10).
    QString keptLine(bool notReadAgain = true) const;
    // The log's words on them, every one with why.
    QString keptLog() const;

    // The folder of the backup that the loader recognises: the backup folder itself, else the
    // first of its subfolders; empty when it recognises none.
    static QString recognisedBackup(MachineLoader *loader, const QString &backupPath);

    // Deletes the machine's sessions with their rows and files, takes it out of the profile,
    // deletes its row (and the rows that depend on it) and the machine object, and computes the
    // daily summaries of its days again. The backup folder stays. False, with the machine kept
    // in the profile, when a session or a file could not be deleted.
    static bool purgeMachine(Profile *profile, Machine *machine, const Progress &progress = {});

private:
    struct Held
    {
        Session *session = nullptr;
        qint64 row = 0;
        QString unit; // what its sources are noted under; empty when none are
        // The other nights it may have been read from, when its start cannot tell which.
        QStringList nights;
        bool inMachine = false; // put back
        // Kept and moved to this run's clock by so much, from the number it was stored under.
        qint64 shift = 0;
        SessionID storedId = 0;
    };

    // Why the backup does not give back the unit's sources as they were read; empty when it does.
    // cause says whether it lacks one of them or only holds them changed; allGone, whether it
    // lacks every one it does not give back (holds none of them changed).
    // readAgain is what the run noted for the units its sources were read into.
    QString sourcesLost(const QString &unit, const QList<FileFingerprint> &readAgain, KeptSession::Cause &cause,
                        bool &allGone);
    // How far each session set aside would move to stand on this run's clock, by the device times
    // its notes hold; none where they hold none.
    QHash<int, qint64> clockShifts() const;
    // Those of shifts that the sessions kept for what the backup holds (why and causes say which)
    // take: not where their number on this clock is taken by a session that stays.
    QHash<int, qint64> clockMoves(const QHash<int, qint64> &shifts, const QStringList &why,
                                  const QList<KeptSession::Cause> &causes, const QList<Session *> &gaveWay) const;
    // How far the sessions set aside lie from their readings on this run's clock, night by night
    // (see nightShifts below); from the shifts at which the sessions read start and end as they did.
    void inferNightShifts(const QList<Session *> &read);
    // The shifts a twin of session set aside i may lie at: its night's, and an hour either way.
    QList<qint64> twinShifts(int i) const;
    // Each session set aside's twin among those read (see above), where it has one.
    QHash<int, Session *> twins(const QList<Session *> &read) const;
    // The backup's copies of a file of the source's name, where it lay below the card, as far as
    // the loader noted that; none when a bare name lies in more than one folder.
    QStringList backupCopies(const FileFingerprint &source);
    // Whether the backup holds a file of the source's name with the bytes it was read with,
    // plain or packed.
    bool backupHolds(const FileFingerprint &source);

    Machine *m_machine;
    // The run's loader, which tells the night a session was read from; set by setAside.
    const MachineLoader *m_loader = nullptr;
    QList<Held> m_held;
    // Seconds from where each session set aside was stored to where this run's clock puts its
    // recording: the offset of the zone that stored it less this run's, for its night.
    QHash<int, qint64> m_nightShift;
    QList<Day *> m_emptied;
    // The run's sessions that gave way to sessions kept as they were, unlinked.
    QList<Session *> m_gaveWay;
    QMap<QString, QList<FileFingerprint>> m_sources;
    // The backup's files, their paths below it by name without ".gz", read when first wanted.
    QHash<QString, QStringList> m_backupFiles;
    bool m_backupListed = false;
    // The machine's day range before it was emptied (when emptied is set).
    bool m_machineEmptied = false;
    QDate m_firstDay;
    QDate m_lastDay;
    bool m_firstSession = true;
    QHash<ChannelID, bool> m_availableChannels;
    QHash<ChannelID, bool> m_availableSettings;
    QSet<ChannelID> m_channelsWithData;
    QSet<ChannelID> m_channelsSummarised;
    QList<KeptSession> m_kept;
    int m_replaced = 0;
    bool m_aborted = false;
    bool m_upgrade = false;
};
