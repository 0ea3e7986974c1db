#include "DormLib/model/day.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QDebug>
#include <QMultiMap>
#include <QString>

#include <algorithm>
#include <tuple>

namespace {

// The session id read as seconds since the epoch, as the log lines show it.
QString sessionIdTime(SessionID id)
{
    return QStringLiteral("[") + QDateTime::fromSecsSinceEpoch(id).toString(QStringLiteral("MMM dd, yyyy hh:mm:ss"))
        + QStringLiteral("]");
}

QString serialOf(const Machine *m)
{
    return m ? m->m_info.serial : QString();
}

// The steady-breathing channels are shown only when the profile turns that calculation on.
bool steadyBreathingShown()
{
    return p_profile && p_profile->cpap && p_profile->cpap->steadyBreathing() == 2;
}

int prefCalcMiddle()
{
    return p_profile ? p_profile->general->prefCalcMiddle() : GeneralProfileSettings::kDefaultPrefCalcMiddle;
}

int prefCalcMax()
{
    return p_profile ? p_profile->general->prefCalcMax() : GeneralProfileSettings::kDefaultPrefCalcMax;
}

double prefCalcPercentile()
{
    return p_profile ? p_profile->general->prefCalcPercentile()
                     : GeneralProfileSettings::kDefaultPrefCalcPercentile;
}

} // namespace

Day::Day() = default;

Day::~Day()
{
    for (Session *s : std::as_const(m_sessions))
        delete s;
}

bool Day::counts(const Session *s)
{
    return s && s->enabled();
}

bool Day::countsAs(const Session *s, MachineType type, bool allTypes)
{
    return counts(s) && (allTypes ? s->s_machineType != MT_JOURNAL : s->s_machineType == type);
}

void Day::addSession(Session *s)
{
    if (!s) {
        qDebug() << "addSession called with null session pointer";
        return;
    }
    s->s_date = m_date;
    invalidate();

    const auto known = m_machines.constFind(s->s_machineType);
    if (known != m_machines.constEnd()) {
        Machine *shown = known.value();
        if (shown != s->s_machine) {
            if (!ranksBefore(s->s_machine, shown)) {
                qDebug() << "Quilm can't add session" << s->s_session << sessionIdTime(s->s_session) << "from machine"
                         << serialOf(shown) << "to machine" << serialOf(s->s_machine)
                         << "to this day record, as it already contains a different machine of the same MachineType"
                         << int(s->s_machineType);
                return;
            }
            // The shown machine's sessions stay in their machine, as a refused session does.
            qDebug() << "Day object" << m_date.toString() << "shows machine" << serialOf(s->s_machine)
                     << "in place of machine" << serialOf(shown) << "of MachineType" << int(s->s_machineType);
            m_sessions.removeIf([shown](const Session *other) { return other && other->s_machine == shown; });
        }
    }
    m_machines.insert(s->s_machineType, s->s_machine);

    if (s->s_first == 0) {
        qWarning() << "Day::addSession discarding session" << s->s_session << "from machine" << serialOf(s->s_machine)
                   << "with first=0";
        return;
    }

    for (const Session *other : std::as_const(m_sessions)) {
        if (other && other->s_session == s->s_session && other->s_machineType == s->s_machineType)
            qCritical() << "Day object" << m_date.toString() << "adding duplicate session" << s->s_session
                        << sessionIdTime(s->s_session);
    }
    m_sessions.append(s);
}

bool Day::ranksBefore(const Machine *a, const Machine *b)
{
    if (!a || !b)
        return a && !b;
    const MachineInfo &x = a->m_info;
    const MachineInfo &y = b->m_info;
    return std::tie(x.brand, x.model, x.serial, x.loadername) < std::tie(y.brand, y.model, y.serial, y.loadername);
}

bool Day::removeSession(Session *s)
{
    if (!s)
        return false;
    if (s->s_machine)
        s->s_machine->m_sessions.remove(s->s_session);
    const bool removed = m_sessions.removeAll(s) > 0;
    if (!hasSessionsOf(s->s_machineType))
        m_machines.remove(s->s_machineType);
    return removed;
}

bool Day::addMachine(Machine *m)
{
    invalidate();
    if (!m || m_machines.contains(m->type()))
        return false;
    m_machines.insert(m->type(), m);
    return true;
}

Machine *Day::machine(MachineType type) const
{
    return m_machines.value(type, nullptr);
}

void Day::invalidate()
{
    m_totalHoursStale = true;
    m_hoursByType.clear();
}

Session *Day::find(SessionID sessid, MachineType type) const
{
    for (Session *s : m_sessions) {
        if (s && s->s_session == sessid && s->s_machineType == type)
            return s;
    }
    return nullptr;
}

Session *Day::find(SessionID sessid) const
{
    for (Session *s : m_sessions) {
        if (s && s->s_session == sessid)
            return s;
    }
    return nullptr;
}

QList<Session *> Day::getSessions(MachineType type, bool includeDisabled) const
{
    QList<Session *> result;
    for (Session *s : m_sessions) {
        if (s && s->s_machineType == type && (includeDisabled || s->enabled()))
            result.append(s);
    }
    return result;
}

Session *Day::firstSession(MachineType type) const
{
    for (Session *s : m_sessions) {
        if (counts(s) && s->s_machineType == type)
            return s;
    }
    return nullptr;
}

bool Day::hasEnabledSessions() const
{
    for (const Session *s : m_sessions) {
        if (counts(s))
            return true;
    }
    return false;
}

bool Day::hasEnabledSessionsOf(MachineType type) const
{
    return firstSession(type) != nullptr;
}

bool Day::hasSessionsOf(MachineType type) const
{
    for (const Session *s : m_sessions) {
        if (s && s->s_machineType == type)
            return true;
    }
    return false;
}

bool Day::hasMachine(Machine *m) const
{
    for (const Session *s : m_sessions) {
        if (s && s->s_machine == m)
            return true;
    }
    return false;
}

qint64 Day::sessionEdge(MachineType type, bool allTypes, bool latest) const
{
    qint64 result = 0;
    for (const Session *s : m_sessions) {
        if (!countsAs(s, type, allTypes))
            continue;
        const qint64 t = latest ? s->last() : s->first();
        if (t != 0 && (result == 0 || (latest ? t > result : t < result)))
            result = t;
    }
    return result;
}

qint64 Day::first() const
{
    return sessionEdge(MT_UNKNOWN, true, false);
}

qint64 Day::last() const
{
    return sessionEdge(MT_UNKNOWN, true, true);
}

qint64 Day::firstOfType(MachineType type) const
{
    return sessionEdge(type, false, false);
}

qint64 Day::lastOfType(MachineType type) const
{
    return sessionEdge(type, false, true);
}

void Day::openSummary()
{
    // Stored sessions are not read back yet, so every session here was built in memory and already
    // holds its summary; reading stored summaries (Session::LoadSummary) belongs at this point.
    m_summariesOpened = true;
}

void Day::openEvents()
{
    for (Session *s : std::as_const(m_sessions)) {
        if (s && s->s_machineType != MT_JOURNAL)
            s->OpenEvents(false);
    }
    m_eventsOpened = true;
}

void Day::closeEvents()
{
    for (Session *s : std::as_const(m_sessions)) {
        if (s)
            s->FreeEvents();
    }
    m_eventsOpened = false;
}

bool Day::eventsLoaded() const
{
    for (const Session *s : m_sessions) {
        if (s && s->s_eventsLoaded)
            return true;
    }
    return false;
}

bool Day::hasEvents() const
{
    for (const Session *s : m_sessions) {
        if (s && !s->s_eventlist.isEmpty())
            return true;
    }
    return false;
}

bool Day::summaryOnly(Machine *m) const
{
    for (const Session *s : m_sessions) {
        if (!s || !s->s_summaryOnly)
            continue;
        if (!m)
            return true;
        if (s->s_machine == m) {
            qDebug() << "Day::summaryOnly() reports summary only day for machine" << m->m_info.brand
                     << m->m_info.model;
            return true;
        }
    }
    return false;
}

bool Day::noSettings(Machine *m) const
{
    for (const Session *s : m_sessions) {
        if (s && s->s_noSettings && (!m || s->s_machine == m))
            return true;
    }
    return false;
}

QList<ChannelID> Day::sortedChannels(const QList<ChannelID> &collected)
{
    const bool steady = steadyBreathingShown();
    // Machines and their channels come in hash order, which changes from run to run; taken in id
    // order instead, equal display orders list the same way every time (the later id first).
    QList<ChannelID> ids = collected;
    std::sort(ids.begin(), ids.end());
    QMultiMap<qint16, ChannelID> byOrder;
    for (ChannelID code : std::as_const(ids)) {
        if (!steady && (code == ch::SteadyBreathing || code == ch::SteadyBreathingSpan))
            continue;
        byOrder.insert(schema::channelList[code].order(), code);
    }
    return byOrder.values();
}

QList<ChannelID> Day::getSortedMachineChannels(quint32 chanType) const
{
    QList<ChannelID> collected;
    for (auto it = m_machines.cbegin(); it != m_machines.cend(); ++it) {
        if (it.key() != MT_JOURNAL && it.value())
            collected.append(it.value()->availableChannels(chanType));
    }
    return sortedChannels(collected);
}

QList<ChannelID> Day::getSortedMachineChannelsOfType(MachineType type, quint32 chanType) const
{
    const Machine *m = machine(type);
    return m ? sortedChannels(m->availableChannels(chanType)) : QList<ChannelID>();
}

void Day::updateCPAPCache()
{
    m_eventCounts.clear();
    m_eventCountsReal.clear();
    openSummary();
    const quint32 eventTypes = schema::FLAG | schema::MINOR_FLAG | schema::SPAN;
    const QList<ChannelID> codes = getSortedMachineChannelsOfType(MT_CPAP, eventTypes);
    for (ChannelID code : codes) {
        const float c = count(code);
        m_eventCounts.insert(code, qint64(c));
        m_eventCountsReal.insert(code, double(c));
    }
    hours(MT_CPAP);
}

void Day::removeMachine(Machine *m)
{
    const QList<Session *> sessions = m_sessions;
    for (Session *s : sessions) {
        if (s && s->s_machine == m) {
            qCritical() << "Day object" << m_date.toString() << "session" << s->s_session << "refers to machine"
                        << serialOf(m);
            removeSession(s);
        }
    }
    const QList<MachineType> types = m_machines.keys();
    for (MachineType type : types) {
        if (m_machines.value(type) == m) {
            qCritical() << "Day object" << m_date.toString() << "refers to machine" << serialOf(m);
            m_machines.remove(type);
        }
    }
}

QString calcMiddleLabel(ChannelID code)
{
    const int middle = prefCalcMiddle();
    const QString &word = middle == 0 ? txtMedian : (middle == 1 ? txtWAvg : txtAvg);
    return QStringLiteral("%1 %2").arg(word, schema::channelList[code].label());
}

QString calcMaxLabel(ChannelID code)
{
    const QString word = prefCalcMax() != 0 ? QStringLiteral("99.5%") : txtMax;
    return QStringLiteral("%1 %2").arg(word, schema::channelList[code].label());
}

QString calcPercentileLabel(ChannelID code)
{
    return QStringLiteral("%1% %2").arg(prefCalcPercentile(), 0, 'f', 0).arg(schema::channelList[code].label());
}

float Day::calcMiddle(ChannelID code) const
{
    const int middle = prefCalcMiddle();
    if (middle == 0)
        return percentile(code, 0.5F);
    return middle == 1 ? wavg(code) : avg(code);
}

float Day::calcMax(ChannelID code) const
{
    return prefCalcMax() != 0 ? percentile(code, 0.995F) : Max(code);
}

float Day::calcPercentile(ChannelID code) const
{
    return percentile(code, float(prefCalcPercentile() / 100.0));
}
