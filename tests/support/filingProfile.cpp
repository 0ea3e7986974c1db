#include "filingProfile.h"

#include "DormLib/common/dataFolder.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

FilingProfile::FilingProfile()
{
    SetAppData(m_home.path(), false);
    replaceProfile();
}

FilingProfile::~FilingProfile() = default;

QString FilingProfile::profileFolder() const
{
    return m_home.path() + QStringLiteral("/Profiles/tester/");
}

ImportSettings &FilingProfile::settings()
{
    return *profile->session;
}

void FilingProfile::replaceProfile()
{
    profile.reset();
    profile = std::make_unique<Profile>(QStringLiteral("tester"));
    settings().setDaySplitTime(QTime(12, 0));
    settings().setCombineCloserSessions(m_combineCloserSessions);
    settings().setIgnoreShorterSessions(0);
    if (m_splitNonCPAPSessions)
        settings().setSplitNonCPAPSessions(true);
}

void FilingProfile::setSplitNonCPAPSessions(bool on)
{
    m_splitNonCPAPSessions = on;
    settings().setSplitNonCPAPSessions(on);
}

void FilingProfile::setCombineCloserSessions(double minutes)
{
    m_combineCloserSessions = minutes;
    settings().setCombineCloserSessions(minutes);
}

Session *FilingProfile::session(Machine *machine, qint64 first, qint64 minutes)
{
    auto *s = new Session(machine, SessionID(first / 1000));
    s->s_first = first;
    s->s_last = first + minutes * 60 * 1000;
    return s;
}

void FilingProfile::adopt(Machine *machine)
{
    profile->AddMachine(machine);
}
