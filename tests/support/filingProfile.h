#pragma once

#include "DormLib/common/machineInfo.h"

#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>

class ImportSettings;
class Machine;
class Profile;
class Session;

// A profile named "tester" whose data folder is a fresh temporary folder, with import settings
// that split days at noon and neither combine nor drop sessions: the base of the machine tests.
class FilingProfile
{
public:
    FilingProfile();
    ~FilingProfile();
    FilingProfile(const FilingProfile &) = delete;
    FilingProfile &operator=(const FilingProfile &) = delete;

    // The data folder ("{home}").
    QString home() const { return m_home.path(); }
    // home() + "/Profiles/tester/".
    QString profileFolder() const;
    ImportSettings &settings();

    // A new profile object for the same user and folder, with the import settings above, in
    // place of the old one, which is deleted first (with its machines and days).
    void replaceProfile();
    // The window within which close sessions are filed together, for this profile and those that
    // replace it (0 unless set).
    void setCombineCloserSessions(double minutes);
    // Recordings cut at the day split time, in this profile and every one that replaces it.
    void setSplitNonCPAPSessions(bool on);

    // A new machine of the profile, which owns it.
    template <class M>
    M *addMachine()
    {
        auto *machine = new M(profile.get());
        adopt(machine);
        return machine;
    }

    // A session of the machine from first (ms), minutes long, its id first in seconds; not filed.
    static Session *session(Machine *machine, qint64 first, qint64 minutes);

    std::unique_ptr<Profile> profile;

private:
    void adopt(Machine *machine);

    QTemporaryDir m_home;
    double m_combineCloserSessions = 0;
    bool m_splitNonCPAPSessions = false;
};
