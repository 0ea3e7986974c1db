#include "DormLib/model/session.h"

#include "DormLib/schema/eventList.h"

#include <QDataStream>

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

Session::Session(Machine *machine, SessionID session) : s_session(session), s_machine(machine) {}

Session::~Session()
{
    FreeEvents();
}

qint64 Session::first() const { return s_first + clockOffset(); }
qint64 Session::last() const { return s_last + clockOffset(); }
void Session::set_last(qint64 d) { if (d > s_first && (s_last == 0 || s_last < d)) s_last = d; }
qint64 Session::clockOffset() const { return 0; }
double Session::hours() const { return 0.0; }
bool Session::enabled(bool) const { return s_enabled; }
void Session::setEnabled(bool b) { s_enabled = b; }
void Session::setChanged(bool b) { s_changed = b; s_eventsLoaded = b; }
bool Session::OpenEvents(bool) { return !s_eventlist.isEmpty(); }

void Session::FreeEvents()
{
    for (const QList<EventList *> &lists : std::as_const(s_eventlist))
        qDeleteAll(lists);
    s_eventlist.clear();
    s_eventsLoaded = false;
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

void Session::removeChannel(ChannelID) {}
bool Session::Destroy() { return false; }
QString Session::eventFile() const { return QString(); }
void Session::shiftTime(qint64) {}
void Session::listChannel(ChannelID code) { if (!s_availableChannels.contains(code)) s_availableChannels.append(code); }
void Session::setCount(ChannelID code, float value) { s_count[code] = value; listChannel(code); }
void Session::setMin(ChannelID code, float value) { s_min[code] = value; listChannel(code); }
void Session::setMax(ChannelID code, float value) { s_max[code] = value; listChannel(code); }
void Session::setAvg(ChannelID code, float value) { s_avg[code] = value; listChannel(code); }
void Session::setCph(ChannelID code, float value) { s_cph[code] = value; listChannel(code); }
void Session::UpdateSummaries() {}
void Session::buildValueSummary(ChannelID) {}
float Session::count(ChannelID) { return 0; }
double Session::sum(ChannelID) { return 0; }
float Session::avg(ChannelID) { return 0; }
float Session::wavg(ChannelID) { return 0; }
float Session::Min(ChannelID) { return 0; }
float Session::Max(ChannelID) { return 0; }
float Session::physMin(ChannelID) { return 0; }
float Session::physMax(ChannelID) { return 0; }
float Session::cph(ChannelID) { return 0; }
float Session::sph(ChannelID) { return 0; }
qint64 Session::channelFirst(ChannelID) { return 0; }
qint64 Session::channelLast(ChannelID) { return 0; }
float Session::percentile(ChannelID, float) { return 0; }
PercentileSet Session::percentileSet(ChannelID) { return PercentileSet(); }
float Session::calcMiddle(ChannelID) { return 0; }
float Session::calcMax(ChannelID) { return 0; }
float Session::timeAboveThreshold(ChannelID, float) { return 0; }
float Session::timeBelowThreshold(ChannelID, float) { return 0; }
float Session::timeBeyondThreshold(ChannelID, float, bool) { return 0; }
float Session::valueAt(ChannelID, qint64, bool) { return 0; }
float Session::rangeCount(ChannelID, qint64, qint64) { return 0; }
double Session::rangeSum(ChannelID, qint64, qint64) { return 0; }
float Session::countInsideSpans(ChannelID, ChannelID) { return 0; }
bool Session::channelExists(ChannelID code) { return s_eventlist.contains(code); }
bool Session::channelDataExists(ChannelID code) { return s_eventlist.contains(code); }
