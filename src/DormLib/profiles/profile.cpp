#include "DormLib/profiles/profile.h"

#include "DormLib/common/constants.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/day.h"
#include "DormLib/model/dayMap.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/doctorInfo.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/profiles/viewSettings.h"

#include <QDebug>
#include <QSet>

Profile *p_profile = nullptr;

Profile::Profile(const QString &name)
    : user(new UserInfo(this))
    , cpap(new CPAPSettings(this))
    , oxi(new OximetrySettings(this))
    , doctor(new DoctorInfo(this))
    , appearance(new ViewSettings(this))
    , general(new GeneralProfileSettings(this))
    , session(new ImportSettings(this))
{
    p_name = QStringLiteral("Profile");
    if (!name.isEmpty())
        user->setUserName(name);
}

Profile::~Profile()
{
    if (p_profile == this)
        p_profile = nullptr;
    UnloadMachineData();
    qDeleteAll(m_machlist);
    delete user;
    delete cpap;
    delete oxi;
    delete doctor;
    delete appearance;
    delete general;
    delete session;
}

Day *Profile::addDay(const QDate &date)
{
    Day *&day = m_dayMap[date];
    if (!day)
        day = new Day();
    day->m_date = date;
    widenDateRange(m_firstDay, m_lastDay, m_noDayYet, date);
    return day;
}

bool Profile::removeDay(Day *day)
{
    return removeDayEntry(m_dayMap, day);
}

Day *Profile::GetDay(const QDate &date, MachineType type) const
{
    Day *day = m_dayMap.value(date, nullptr);
    if (!day || (type != MT_UNKNOWN && !day->machine(type)))
        return nullptr;
    day->openSummary();
    return day;
}

Day *Profile::findSessionDay(Session *session) const
{
    for (Day *day : m_dayMap) {
        if (day->sessions().contains(session))
            return day;
    }
    return nullptr;
}

void Profile::AddMachine(Machine *machine)
{
    if (!machine) {
        qWarning() << "Empty Machine in Profile::AddMachine()";
        return;
    }
    m_machlist.append(machine);
}

QList<Machine *> Profile::GetMachines(MachineType type) const
{
    QList<Machine *> result;
    for (Machine *machine : m_machlist) {
        if (!machine) {
            qWarning() << "Profile::GetMachines() m == nullptr";
            continue;
        }
        if (type == MT_UNKNOWN || machine->type() == type)
            result.append(machine);
    }
    return result;
}

void Profile::UnloadMachineData()
{
    for (Machine *machine : std::as_const(m_machlist)) {
        QSet<Session *> listed;
        for (Day *day : std::as_const(machine->m_days)) {
            for (Session *s : day->sessions())
                listed.insert(s);
        }
        for (Session *s : std::as_const(machine->m_sessions)) {
            if (!listed.contains(s))
                delete s;
        }
        machine->m_sessions.clear();
        machine->m_days.clear();
    }
    const QMap<QDate, Day *> days = std::exchange(m_dayMap, {});
    qDeleteAll(days);
}

MachineLoader *lookupLoaderByName(const QString &name)
{
    for (MachineLoader *loader : loadersOfType(MT_UNKNOWN)) {
        if (loader->loaderName() == name)
            return loader;
    }
    return nullptr;
}
