#pragma once

#include "DormLib/common/machineInfo.h"
#include "DormLib/common/machineType.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/schema/channel.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QtContainerFwd>

class CPAPSettings;
class Day;
class DoctorInfo;
class GeneralProfileSettings;
class ImportSettings;
class Machine;
class MachineLoader;
class OximetrySettings;
class ProgressDialog;
class Session;
class UserInfo;
class ViewSettings;

// One user's profile: its settings store and groups, its machines and the days their sessions
// are filed on. Owns the machines and the days (and, through the days, the sessions they list).
class Profile : public Preferences
{
public:
    // path is the profile folder (empty: the data folder). Opening loads the legacy store file,
    // names the profile after its folder (refused when the name could leave the profiles folder),
    // and reads its machines and settings from the database. Without opening a non-empty path is
    // taken whole as the user name, so that names that are no folder stay unusable.
    explicit Profile(const QString &path = QString(), bool open = false);
    ~Profile() override;

    // Whether an opening construction completed; only an opened profile saves.
    bool isOpened() const { return m_opened; }
    // For a profile built without loading (a new one being filled) that is to be saved.
    void setOpened(bool opened) { m_opened = opened; }
    // The profile folder, ending in "/".
    const QString &folderPath() const { return p_path; }
    // The keys the profile's folder is made of ("{home}/Profiles/{UserName}"): never taken from a
    // stored row or a package, so that no value can move the profile out of its folder.
    static const QStringList &folderKeys();

    // Writes the profile's row, machines, machine data and settings to the database; once all of
    // that succeeded a legacy "Profile.xml" is removed. The file name is ignored.
    virtual bool Save(const QString &filename = QString());
    // Looks up the row id and loads the machine rows once.
    bool OpenMachines();
    bool loadMachinesFromDatabase();
    // False when the profile row could not be made or a machine row could not be written.
    bool storeMachinesToDatabase();
    bool StoreMachines() { return storeMachinesToDatabase(); }
    // User and doctor info, the five settings groups and the profile-level preferences; false
    // when any of them could not be stored.
    bool saveExtendedDataToDatabase();
    bool loadExtendedDataFromDatabase();
    // The store's values under category "profile" ("DataFolder" excluded); false when the
    // profile has no row or a key could not be stored.
    bool saveProfilePreferencesToDatabase();
    // True when rows were read into the store.
    bool loadProfilePreferencesFromDatabase();

    // "lockfile" in the profile folder holds the host name of the computer that has it open.
    static QString lockFileName();
    QString readLockFile() const;
    void writeLockFile();
    bool removeLockFile();

    // Import and statistics settings that suit card-based devices.
    virtual void applyDefaultSettings();

    // Bytes used by the machines' folders.
    qint64 backupSize();
    qint64 diskSpaceSummaries();
    qint64 diskSpaceEvents();
    qint64 diskSpace();

    // The Day of date, created when missing; widens the profile's first and last day.
    Day *addDay(const QDate &date);
    // Takes the day out of the day map without deleting it; false when it was not there.
    bool removeDay(Day *day);
    // The day of the day map that lists the session, or null.
    Day *findSessionDay(Session *session) const;
    // Date order; the profile owns the days.
    const QMap<QDate, Day *> &dayMap() const { return m_dayMap; }
    // The day of date holding a machine of type (any machine for MT_UNKNOWN), its session
    // summaries opened; null when there is none.
    Day *GetDay(const QDate &date, MachineType type = MT_UNKNOWN) const;
    // The span of the day map; invalid until the first day is added.
    QDate firstDay() const { return m_firstDay; }
    QDate lastDay() const { return m_lastDay; }

    // Appends a machine the profile then owns; null is refused with a warning.
    void AddMachine(Machine *machine);
    // Takes every occurrence of the machine out of the list and its index entry; not deleted.
    void removeMachine(Machine *machine);
    // The indexed machine of loader and serial (exact names), or null.
    Machine *lookupMachine(const QString &serial, const QString &loaderName) const;
    // Machines of the type, all for MT_UNKNOWN, in creation order.
    QList<Machine *> GetMachines(MachineType type = MT_UNKNOWN) const;
    // The machine of the type imported last; the earlier one in the list on a tie; null if none.
    Machine *GetMachine(MachineType type = MT_UNKNOWN) const;

    // Deletes the sessions no day lists, then every day (with the sessions it lists). The
    // machines stay, with empty session and day maps.
    void UnloadMachineData();

    // Row id in the profiles table; 0 until it is known.
    qint64 databaseId() const { return m_databaseId; }
    void setDatabaseId(qint64 id) { m_databaseId = id; }

    // --- Day-range statistics (profileStatistics.cpp) ---
    // Ranges are inclusive and walked date by date from start; a start after end still handles
    // start. Type MT_UNKNOWN means any machine type.
    // The day of date; with a type, only when it holds a machine of that type. No summaries loaded.
    Day *FindDay(const QDate &date, MachineType type = MT_UNKNOWN) const;
    // The day of date when it has an enabled session of type. No summaries loaded.
    Day *FindEnabledDay(const QDate &date, MachineType type = MT_UNKNOWN) const;
    // As FindEnabledDay, with the day's session summaries opened.
    Day *GetEnabledDay(const QDate &date, MachineType type = MT_UNKNOWN) const;
    QList<Day *> daysInRange(MachineType type, const QDate &start, const QDate &end) const;
    int countEnabledDays(MachineType type, const QDate &start, const QDate &end) const;
    // Days whose usage hours of type reach the compliance hours.
    int countCompliantDays(MachineType type, const QDate &start, const QDate &end) const;
    // Invalid dates in the following stand for the last day with an enabled session of type.
    float rangeCount(ChannelID code, MachineType type, const QDate &start, const QDate &end) const;
    double rangeSum(ChannelID code, MachineType type, const QDate &start, const QDate &end) const;
    float rangeHours(MachineType type, const QDate &start, const QDate &end) const;
    // Minutes
    float rangeTimeAbove(ChannelID code, MachineType type, const QDate &start, const QDate &end,
                         float threshold) const;
    float rangeTimeBelow(ChannelID code, MachineType type, const QDate &start, const QDate &end,
                         float threshold) const;
    float rangeAvg(ChannelID code, MachineType type, const QDate &start, const QDate &end) const;
    float rangeWavg(ChannelID code, MachineType type, const QDate &start, const QDate &end) const;
    float rangeMin(ChannelID code, MachineType type, const QDate &start, const QDate &end) const;
    float rangeMax(ChannelID code, MachineType type, const QDate &start, const QDate &end) const;
    float rangeSettingsMin(ChannelID code, MachineType type, const QDate &start, const QDate &end) const;
    float rangeSettingsMax(ChannelID code, MachineType type, const QDate &start, const QDate &end) const;
    // fraction from 0 to 1, over the time summaries of the enabled sessions.
    float rangePercentile(ChannelID code, MachineType type, const QDate &start, const QDate &end,
                          float fraction) const;
    // First and last dates with a day of the type; the stored dates for MT_UNKNOWN.
    QDate firstDay(MachineType type) const;
    QDate lastDay(MachineType type) const;
    QDate firstEnabledDay(MachineType type) const;
    QDate lastEnabledDay(MachineType type) const;
    // Whether a machine of the profile carries data for the channel.
    bool hasChannel(ChannelID code) const;
    bool channelHasData(ChannelID code) const;
    // --- end of day-range statistics ---


    // ---- Machine creation, opening the profile's data and repairs
    // ---- (profileMachines.cpp, profileLoad.cpp, profileRepairs.cpp)
    // The machine for the device: the known one for its loader and serial (or loader and id),
    // given the new info, else a new one of the class for its type. Never null.
    Machine *CreateMachine(MachineInfo info, MachineID id = 0);
    // A machine whose stored data is older than its loader: asks to upgrade (purge and rebuild);
    // refusing, or batch mode, sets the refused-upgrade flag.
    void DataFormatError(Machine *machine);
    // Set once an upgrade was refused; opening the profile stops then.
    bool refusedUpgrade() const { return m_refusedUpgrade; }
    // Whether the refusal was the user's No (not batch mode, not a failure).
    bool upgradeDeclined() const { return m_upgradeDeclined; }
    // While the opening upgrades its machines one after another: the upgrades whose question is
    // still to come, and the dates whose daily summary rows hold their figures (with a margin for
    // whatever zone and day split filed them). Their sessions are not loaded, so no update of the
    // rows may rewrite or remove those dates' rows until their own upgrade begins.
    int upgradesAhead() const { return int(m_upgradesAhead.size()); }
    const QSet<QDate> &heldBackDates() const { return m_heldBackDates; }
    // Opens the profile's data: profile and machine rows, sessions, channels, journal, daily
    // summaries, one-time repairs, legacy clock drift. progress may be null.
    void LoadMachineData(ProgressDialog *progress);
    // Why the last opening could not bring the daily summary rows in line with the days (they
    // stay as they were until the next opening); empty when it did.
    const QString &dayRowsFailure() const { return m_dayRowsFailure; }
    // Stores the daily summary row of every day of every data machine; false when the profile
    // has no row or some day could not be stored.
    bool calculateDailySummaries();
    // The same for the days of dates only: an import recalculates just the days it added to.
    bool calculateDailySummaries(const QSet<QDate> &dates);
    // Brings the daily summary rows in line with the days as this run groups them
    // (DailySummaryRepository::reconcile), the days of dates worked out again in any case; in the
    // caller's transaction, or in one of its own. Without a profile row there are no rows to
    // bring in line: false only when dates asks for days. The rows of heldBackDates stay as they
    // are. failure, when given, receives why its own transaction failed.
    bool reconcileDailySummaries(const QSet<QDate> &dates = {}, QString *failure = nullptr);
    void loadChannelStates();
    // Turns the legacy "ClockDrift" setting into an offset row of the first CPAP machine, once;
    // false when the row could not be stored.
    bool migrateClockDrift();
    // One-time repairs; false leaves them to run again at the next opening.
    bool repairRespiratoryEvents(qint64 profileId, ProgressDialog *progress);
    bool repairBmcSessionEnds(qint64 profileId, ProgressDialog *progress);
    bool recalculateOximetryEvents(ProgressDialog *progress, MachineType machineType = MT_UNKNOWN);
    // Loader name -> serial -> machine; does not own.
    QHash<QString, QHash<QString, Machine *>> m_machineIndex;
    bool m_refusedUpgrade = false;
    bool m_upgradeDeclined = false;
    // ---- end of machine creation, opening and repairs

    // ---- Channel states (profileChannels.cpp) ----
    // The registry's channel states in the profile's channels rows (option texts in
    // channel_options), back again, and the legacy "channels.dat" file.
    bool saveChannelsToDatabase();
    // Saves and logs the outcome.
    void saveChannelStates();
    // True when the profile had channel rows to apply.
    bool loadChannelsFromDatabase();
    // Seeds the profile's rows from the registry; true when they were written.
    bool initializeChannelsFromSchema();
    // Moves "channels.dat" of folder (empty: the data folder) into the table once; true when moved.
    bool migrateChannelsToDatabase(const QString &folder = QString());
    void LoadChannels(const QString &folder = QString());
    void SaveChannels();
    // Pulse and SpO2 thresholds from the oximetry settings.
    void applyOximetryThresholds();
    // ---- end of channel states ----

    UserInfo *user;
    CPAPSettings *cpap;
    OximetrySettings *oxi;
    DoctorInfo *doctor;
    ViewSettings *appearance;
    GeneralProfileSettings *general;
    ImportSettings *session;

private:
    // Every day of the data machines, or only those of dates when not null.
    bool calculateSummariesOf(const QSet<QDate> *dates);
    // Asks about each outdated machine in turn, holding back the rows of those still to come.
    void upgradeMachines(const QList<Machine *> &outdated, ProgressDialog *progress);

    QMap<QDate, Day *> m_dayMap;
    bool m_noDayYet = true;
    QList<Machine *> m_machlist;
    QDate m_firstDay;
    QDate m_lastDay;
    qint64 m_databaseId = 0;
    bool m_opened = false;
    QList<Machine *> m_upgradesAhead;
    QSet<QDate> m_heldBackDates;
    QString m_dayRowsFailure;
};

// The open profile; null while no profile is open.
extern Profile *p_profile;

// The registered loader with exactly this name, or null.
MachineLoader *lookupLoaderByName(const QString &name);

// Files and sub-folders of the folder ("." and ".." excluded); 0 for a missing folder.
int dirEntryCount(const QString &path);
