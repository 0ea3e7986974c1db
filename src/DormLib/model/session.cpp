#include "DormLib/model/session.h"

#include "DormLib/database/sessionRepository.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"

#include <QDataStream>
#include <QDateTime>
#include <QDebug>

QDataStream &operator<<(QDataStream &out, const SessionSlice &slice)
{
    out << slice.start << qint32(slice.end - slice.start) << qint16(slice.status);
    return out;
}

QDataStream &operator>>(QDataStream &in, SessionSlice &slice)
{
    qint64 start = 0;
    quint32 length = 0;
    quint16 status = 0;
    in >> start >> length >> status;
    slice.start = start;
    slice.end = start + length;
    slice.status = status;
    return in;
}

Session::Session(Machine *machine, SessionID session) : s_session(session), s_machine(machine)
{
    if (machine) {
        if (session == 0)
            s_session = machine->m_highestSessionId + 1;
        s_machineType = machine->m_info.type;
    }
}

Session::~Session()
{
    FreeEvents();
}

qint64 Session::first() const
{
    return s_first + clockOffset();
}

qint64 Session::last() const
{
    return s_last + clockOffset();
}

void Session::set_last(qint64 d)
{
    if (d <= s_first) {
        qWarning() << s_session << "Session::set_last() d<=s_first, d" << d << "s_first" << s_first;
        return;
    }
    if (s_last == 0 || s_last < d)
        s_last = d;
}

qint64 Session::clockOffset() const
{
    return s_machine ? s_machine->clockOffset(s_date) : 0;
}

double Session::hours() const
{
    constexpr double msPerHour = 3600000.0;
    if (s_slices.isEmpty())
        return double(s_last - s_first) / msPerHour;
    qint64 onTime = 0;
    for (const SessionSlice &slice : s_slices) {
        if (slice.status == SessionSlice::MaskOn)
            onTime += slice.end - slice.start;
    }
    return double(onTime) / msPerHour;
}

bool Session::enabled(bool realValue) const
{
    // The stored value reads nothing of the profile, so any thread may ask for it.
    if (realValue)
        return s_enabled;
    const bool clinicalMode = p_profile && p_profile->cpap && p_profile->cpap->clinicalMode();
    return clinicalMode || s_enabled;
}

void Session::setEnabled(bool b)
{
    if (b == s_enabled)
        return;
    s_enabled = b;
    // A failed write is logged by the repository; the flag in memory holds all the same.
    if (s_databaseId > 0)
        SessionRepository().updateEnabled(s_databaseId, b);
    // The day caches its hours and figures over the enabled sessions.
    if (p_profile) {
        if (Day *day = p_profile->findSessionDay(this))
            day->invalidateCache();
    }
}

void Session::setChanged(bool b)
{
    s_changed = b;
    s_eventsLoaded = b;
}

bool Session::OpenEvents(bool warn)
{
    if (s_eventsLoaded)
        return true;
    if (!s_eventlist.isEmpty()) {
        s_eventsLoaded = true;
        return true;
    }
    s_eventsLoaded = false;

    const MachineType type = s_machine ? s_machine->m_info.type : s_machineType;
    bool loaded = false;
    // Journal sessions have no event lists.
    if (type == MT_JOURNAL)
        loaded = true;
    else if (s_machine && s_machine->m_databaseId > 0 && s_databaseId > 0)
        loaded = LoadEventsFromDatabase();
    if (loaded)
        s_eventsLoaded = true;
    else if (warn && !s_summaryOnly) // a summary has no lists to miss
        qWarning().noquote() << "Error Loading Events" << eventFile();
    return loaded;
}

void Session::FreeEvents()
{
    for (const QList<EventList *> &lists : std::as_const(s_eventlist))
        qDeleteAll(lists);
    s_eventlist.clear();
    s_eventsLoaded = false;
    s_preparedEvents.reset();
}

EventList *Session::AddEventList(ChannelID code, EventListType type, float gain, float offset, float min, float max,
                                 float rate, bool second_field)
{
    auto *list = new EventList(type, gain, offset, min, max, rate, second_field);
    s_eventlist[code].append(list);
    return list;
}

EventList *Session::AddEventList(ChannelID code, EventListType type, bool second_field, float gain, float offset,
                                 float min, float max, float rate)
{
    return AddEventList(code, type, gain, offset, min, max, rate, second_field);
}

void Session::removeChannel(ChannelID code)
{
    auto lists = s_eventlist.find(code);
    if (lists != s_eventlist.end()) {
        qDeleteAll(*lists);
        s_eventlist.erase(lists);
        s_preparedEvents.reset();
    }
    s_gain.remove(code);
    s_firstTime.remove(code);
    s_lastTime.remove(code);
    s_sph.remove(code);
    s_cph.remove(code);
    s_min.remove(code);
    s_max.remove(code);
    s_avg.remove(code);
    s_wavg.remove(code);
    s_sum.remove(code);
    s_count.remove(code);
    s_valueSummary.remove(code);
    s_timeSummary.remove(code);
    s_availableChannels.removeAll(code);
}

bool Session::Destroy()
{
    // Removing the row removes its dependent rows with it. A row that stays keeps the session in
    // its machine and days: memory must not lose what the database still holds.
    if (s_databaseId > 0) {
        if (!SessionRepository().remove(s_databaseId)) {
            qWarning() << "Session::Destroy() - Failed to remove session" << s_databaseId << "from database";
            return false;
        }
        s_databaseId = 0;
    }
    if (s_machine)
        s_machine->unlinkSession(this);
    return true;
}

QString Session::eventFile() const
{
    // Without a usable folder there is no path: a bare file name would be read from the working folder.
    const QString folder = s_machine ? s_machine->getEventsPath() : QString();
    if (folder.isEmpty())
        return QString();
    return folder + toHex8(s_session) + QStringLiteral(".001");
}

void Session::shiftTime(qint64 offset)
{
    s_first += offset;
    s_last += offset;
    for (qint64 &time : s_firstTime) {
        if (time != 0)
            time += offset;
    }
    for (qint64 &time : s_lastTime) {
        if (time != 0)
            time += offset;
    }
    for (const QList<EventList *> &lists : std::as_const(s_eventlist)) {
        for (EventList *list : lists) {
            if (!list)
                continue;
            list->setFirst(list->first() + offset);
            list->setLast(list->last() + offset);
        }
    }
    qDebug().noquote() << "Session now starts"
                       << QDateTime::fromSecsSinceEpoch(s_first / 1000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void Session::setSummary(QHash<ChannelID, float> &cache, ChannelID code, float value)
{
    cache[code] = value;
    if (!s_availableChannels.contains(code))
        s_availableChannels.append(code);
}

void Session::setCount(ChannelID code, float value)
{
    setSummary(s_count, code, value);
}

void Session::setMin(ChannelID code, float value)
{
    setSummary(s_min, code, value);
}

void Session::setMax(ChannelID code, float value)
{
    setSummary(s_max, code, value);
}

void Session::setAvg(ChannelID code, float value)
{
    setSummary(s_avg, code, value);
}

void Session::setCph(ChannelID code, float value)
{
    setSummary(s_cph, code, value);
}
