#pragma once

#include "DormLib/common/machineInfo.h"
#include "DormLib/model/clockCorrections.h"
#include "DormLib/schema/channel.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>

#include <functional>

class Day;
class ImportTask;
class MachineLoader;
class Profile;
class ProgressDialog;
class QPixmap;
class Session;
struct MachineRecord;

// The number Machine::Purge wants from its callers before it deletes anything.
constexpr int kPurgeGuard = 0x51ab3e7d;

// The profile's statistics cache file, "RXChanges.cache" in its data folder (which a load never
// lets a stored value move); empty when that would not lie in the profiles folder.
QString statisticsCachePath(const Profile *profile);
// Deletes the profile's statistics cache file; a missing file is no error.
void removeStatisticsCache(Profile *profile);

// Deletes those of days that unlinking sessions left empty and that neither the profile nor any
// of its machines lists any more: nothing else would.
void deleteUnheldDays(Profile *profile, const QList<Day *> &days);

// The id as exactly 8 lower-case hexadecimal digits.
QString toHex8(quint32 value);

// A name from a device file or the database that may become one folder name: no separators,
// no "..", no braces (Expand placeholders), no drive colons, no control characters.
bool isSafePathComponent(const QString &name);

// Copies the identity fields of info that are set and differ into row (id too, when not 0);
// true when anything changed. Loader name, type, import time, purge date and properties stay.
bool applyInfoToRecord(MachineRecord &row, const MachineInfo &info, MachineID id);

// A new machines row of a profile with the identity of info: ids, loader, type, brand, model, series,
// model number, serial and last import time. Data version, purge date and properties are the caller's.
MachineRecord machineIdentityRecord(const MachineInfo &info, MachineID id, qint64 profileId);

// One recording device of a profile. It refers to its sessions and to the profile's days
// without owning them: days own the sessions filed in them, the profile owns the days.
class Machine
{
public:
    // With id 0 a random id not used by another machine of the profile is drawn.
    Machine(Profile *profile, MachineID id = 0);
    virtual ~Machine();

    // Replaces the identity (a valid purge date already set stays) and writes a changed
    // identity to the machine's stored row.
    void setInfo(const MachineInfo &info);
    void setLoaderName(const QString &name);
    QString hexID() const;
    // The profile's row id; 0 without a profile.
    qint64 profileDatabaseId() const;
    MachineType type() const { return m_type; }
    MachineID id() const { return m_id; }
    const QString &serial() const { return m_info.serial; }
    const QString &loaderName() const { return m_info.loadername; }
    const MachineInfo &getInfo() const { return m_info; }

    // The device image path and image of the machine's loader; empty without a loader.
    QString getPixmapPath() const;
    const QPixmap &getPixmap();

    // Sessions and days
    Session *SessionExists(SessionID id) const;
    // Loaders hand every imported session here. Unless allowOldSessions, non-CPAP recordings are
    // cut at the day-split time first. Returns whether the session itself was taken.
    bool AddSplitSession(Session *s, bool allowOldSessions = false);
    // Cuts an oximetry, sleep-stage or position recording at each day-split time it spans;
    // s keeps the part before the first cut. Empty when nothing was cut.
    QList<Session *> SplitSession(Session *s);
    // Files a session into the machine and into the Day of its date. False (and logged) when refused.
    bool AddSession(Session *s, bool allowOldSessions = false, bool splitPiece = false);
    // Takes a session out of the machine and its days; the session is not deleted.
    bool unlinkSession(Session *s);
    bool unlinkDay(Day *day);
    // The date a session starting at start (ms) would be filed on.
    QDate pickDate(qint64 start) const;
    // Every session added, by id; the map does not own them.
    QHash<SessionID, Session *> &sessionList() { return m_sessions; }
    const QHash<SessionID, Session *> &sessionList() const { return m_sessions; }
    // True when a session's s_changed flag is set.
    bool hasModifiedSessions() const;

    // Channels
    void registerSessionChannels(Session *s);
    void registerChannelsWithData(Session *s);
    // Ids of the channels some session carries data for whose schema type shares a bit with mask.
    QList<ChannelID> availableChannels(quint32 mask) const;
    // The same into list, where a mask of 0 means every type.
    void availableChannels(QList<ChannelID> &list, quint32 mask) const;
    // Whether some session of the machine holds events of the channel.
    bool hasChannel(ChannelID code) const;
    // Takes the channels with data afresh from the sessions the machine holds now (a session
    // taken out takes its channels along) and notes them as those its stored summaries follow:
    // true when they differ from those noted before, and every day of the machine must be
    // summed up again (a day's counts are NULL for a channel the machine has no data for).
    bool refreshChannelsWithData();
    bool hasObstructiveOrCentralHypopnea() const;

    // Persistence. All of it runs on the database connection's thread.
    // Finds the machine's row (by serial and loader, then by machine id) or creates it; sets
    // m_databaseId. False when the machine cannot be stored or the profile has no row yet.
    bool SaveToDatabase();
    // Sets the data version and writes it to the machine's row at once; false when it could not
    // be written (or the machine has no row).
    bool storeDataVersion(int version);
    // Loads the machine's stored sessions for an opening profile; dlg may be null.
    bool Load(ProgressDialog *dlg);
    // Reads every stored session of the machine with one query per table and files them;
    // true when at least one session was loaded.
    bool LoadSessionsFromDatabase(ProgressDialog *dlg);
    // Stores the machine's row if needed and every new or changed session, in the caller's
    // DatabaseManager transaction when one is open, else in one of its own. False when anything
    // could not be stored; then its own transaction is rolled back and the sessions stay changed.
    bool Save();
    // Stores one changed session at once, as Save does; false when it could not be stored.
    bool SaveSession(Session *s);
    // Takes ownership of task: queued for runTasks with multithreading on, else run at once.
    void queTask(ImportTask *task);
    // Runs the queued tasks on the global thread pool and waits for the pool, then stores the
    // sessions the tasks handed over (as Save does). False when one could not be stored.
    bool runTasks();
    // Recomputes the stored per-session summaries of the machine from its stored channel rows.
    bool repairStoredSummaries();
    // Save tasks call this from any thread once a session's summaries and event images are
    // ready; the session is stored later on the connection's thread.
    void handOverSession(Session *s);

    // Clock corrections
    // Installs the machine's active correction rows from the database.
    void loadClockCorrections();
    void setClockCorrections(const QList<TimeCorrectionSpan> &spans);
    // Ms to add to a raw device time recorded on date.
    qint64 clockOffset(const QDate &date);
    qint64 clockOffsetForDate(const QDate &date) { return clockOffset(date); }

    // Folders, each ending with "/". The data folder lies inside the profile's folder; an empty
    // text means no safe folder could be made from the device's names.
    QString getDataPath();
    QString getEventsPath();
    QString getSummariesPath();
    QString getBackupPath();
    qint64 diskSpaceSummaries();
    qint64 diskSpaceEvents();
    qint64 diskSpaceBackups();
    // Bytes of the files under path, subfolders included; 0 for a missing folder.
    static qint64 dirSize(const QString &path);
    // Deletes the machine's sessions and stored files; nothing unless guard is kPurgeGuard.
    // progress (when given) hears the sessions done and their number before each and at the end.
    bool Purge(int guard, const std::function<void(int done, int total)> &progress = {});

    MachineInfo m_info;
    QMap<QDate, Day *> m_days;
    QHash<SessionID, Session *> m_sessions;
    // Guards m_readyToStore, which save tasks append to from pool threads.
    QMutex m_saveMutex;
    QList<Session *> m_readyToStore;
    QDate m_firstDay;
    QDate m_lastDay;
    SessionID m_highestSessionId = 0;
    MachineID m_id = 0;
    MachineType m_type = MT_UNKNOWN;
    qint64 m_databaseId = 0;
    QList<TimeCorrectionSpan> m_clockCorrections;
    QMap<QDate, qint64> m_offsetCache;
    MachineLoader *m_loader = nullptr;
    bool m_firstSession = true;
    QHash<ChannelID, bool> m_availableChannels;
    QHash<ChannelID, bool> m_availableSettings;
    QSet<ChannelID> m_channelsWithData;
    // The channels with data that the stored summaries were computed with.
    QSet<ChannelID> m_channelsSummarised;
    // Unexpected-data notes already reported for this machine during this run of the program.
    QSet<QString> m_reportedUnexpectedData;
    // Set once the untested-device message was shown for this machine; in memory only.
    bool m_untestedWarned = false;
    mutable QMutex m_channelsMutex;
    // Guards the offset cache: sessions of one machine ask for offsets from save tasks in parallel.
    QMutex m_offsetMutex;
    QString m_dataPath;
    Profile *m_profile = nullptr;
    QList<ImportTask *> m_tasklist;

private:
    // What one store step writes: sessions with event lists (Session::Store), sessions whose
    // rows only are missing (Session::StoreToDatabase), and whether stored summaries need a rebuild.
    struct StorePlan
    {
        QList<Session *> withEvents;
        QList<Session *> rowsOnly;
        bool rebuildSummaries = false;
        bool freeEventsAfter = false;
    };
    // Starts every queued task on the global pool and waits until the pool is idle.
    void runQueuedTasks();
    // The sessions save tasks handed over, in session-id order; the list is emptied.
    QList<Session *> takeReadyToStore();
    // Writes plan inside the caller's transaction or one of its own; on failure its own
    // transaction is rolled back and every session of the plan is left as it was.
    bool storePlan(const StorePlan &plan);
    bool rebuildStoredSummaries();

    Q_DISABLE_COPY(Machine)
};
