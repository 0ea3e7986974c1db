#pragma once

#include "DormLib/model/machineType.h"
#include "DormLib/profiles/preferences.h"

#include <QDate>
#include <QList>
#include <QMap>

class CPAPSettings;
class Day;
class DoctorInfo;
class GeneralProfileSettings;
class ImportSettings;
class Machine;
class MachineLoader;
class OximetrySettings;
class Session;
class UserInfo;
class ViewSettings;

// One user's profile: its settings store and groups, its machines and the days their sessions
// are filed on. Owns the machines and the days (and, through the days, the sessions they list).
class Profile : public Preferences
{
public:
    // A non-empty name becomes the profile's user name.
    explicit Profile(const QString &name = QString());
    ~Profile() override;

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
    // Machines of the type, all for MT_UNKNOWN, in creation order.
    QList<Machine *> GetMachines(MachineType type = MT_UNKNOWN) const;

    // Deletes the sessions no day lists, then every day (with the sessions it lists). The
    // machines stay, with empty session and day maps.
    void UnloadMachineData();

    // Row id in the profiles table; 0 until it is known.
    qint64 databaseId() const { return m_databaseId; }
    void setDatabaseId(qint64 id) { m_databaseId = id; }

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
    QMap<QDate, Day *> m_dayMap;
    bool m_noDayYet = true;
    QList<Machine *> m_machlist;
    QDate m_firstDay;
    QDate m_lastDay;
    qint64 m_databaseId = 0;
};

// The open profile; null while no profile is open.
extern Profile *p_profile;

// The registered loader with exactly this name, or null.
MachineLoader *lookupLoaderByName(const QString &name);
