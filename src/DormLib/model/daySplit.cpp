#include "DormLib/model/daySplit.h"

#include "DormLib/model/machine.h"
#include "DormLib/model/oximetryEvents.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"

#include <QDateTime>
#include <QDebug>
#include <QTimeZone>

#include <algorithm>

namespace {

constexpr int kMaxSplitDays = 400;
constexpr ChannelID kSPO2Drop = 0x1804;

QDate localDate(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).date();
}

// Index of the first sample at or after r; the list's times never decrease.
quint32 firstIndexFrom(const EventList *e, qint64 r)
{
    quint32 low = 0;
    quint32 high = e->count();
    while (low < high) {
        const quint32 mid = low + (high - low) / 2;
        if (e->time(mid) < r)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void appendEvent(EventList *to, const EventList *from, quint32 i, qint64 time)
{
    if (from->hasSecondField()) {
        const qint16 second = i < quint32(from->rawData2().size()) ? from->rawData2()[i] : 0;
        to->AddEvent(time, from->rawData()[i], second);
    } else {
        to->AddEvent(time, from->rawData()[i]);
    }
}

// Divides a list that has samples on both sides of r; returns the two halves.
QPair<EventList *, EventList *> divideAt(const EventList *e, qint64 r, bool valueChannel)
{
    const quint32 d = firstIndexFrom(e, r);
    if (e->type() == EventListType::Waveform) {
        EventList *before = copyEventRange(e, 0, d);
        before->setLast(r);
        EventList *after = copyEventRange(e, d, e->count());
        after->setLast(e->last());
        return {before, after};
    }
    EventList *before = cloneEmptyEventList(e);
    EventList *after = cloneEmptyEventList(e);
    for (quint32 i = 0; i < d; ++i)
        appendEvent(before, e, i, e->time(i));
    // A level recorded as events holds until the next one: both halves show it at the cut.
    if (valueChannel) {
        if (e->time(d - 1) < r)
            appendEvent(before, e, d - 1, r);
        if (r < e->time(d))
            appendEvent(after, e, d - 1, r);
    }
    for (quint32 i = d; i < e->count(); ++i)
        appendEvent(after, e, i, e->time(i));
    return {before, after};
}

} // namespace

QList<qint64> daySplitPoints(qint64 start, qint64 end, const QTime &split)
{
    QList<qint64> cuts;
    if (!(start < end) || !split.isValid())
        return cuts;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    QDate date = QDateTime::fromMSecsSinceEpoch(start, zone).date();
    for (int i = 0; i < kMaxSplitDays; ++i, date = date.addDays(1)) {
        const qint64 cut = QDateTime(date, split, zone).toMSecsSinceEpoch();
        if (cut <= start)
            continue;
        if (cut >= end)
            break;
        cuts.append(cut);
    }
    return cuts;
}

bool daySplitMayCutAt(qint64 instant, const QTime &split)
{
    constexpr qint64 kQuarterHourMs = 15 * 60000LL;
    return split.isValid() && (instant - split.msecsSinceStartOfDay()) % kQuarterHourMs == 0;
}

EventList *cloneEmptyEventList(const EventList *e)
{
    const bool tracks = e->tracksMinMax();
    auto *clone = new EventList(e->type(), e->gain(), e->offset(), tracks ? 0.0F : e->min(),
                                tracks ? 0.0F : e->max(), e->rate(), e->hasSecondField());
    clone->setDimension(e->dimension());
    return clone;
}

EventList *copyEventRange(const EventList *e, quint32 first, quint32 end)
{
    EventList *copy = cloneEmptyEventList(e);
    end = std::min(end, e->count());
    if (first >= end)
        return copy;
    const qint64 firstTime = e->time(first);
    const qsizetype from = first;
    const qsizetype length = qsizetype(end - first);

    const QVector<qint16> &data = e->rawData();
    copy->rawData() = (from == 0 && length == data.size()) ? data : data.mid(from, length);
    const QVector<qint16> &data2 = e->rawData2();
    if (data2.size() >= qsizetype(end))
        copy->rawData2() = (from == 0 && length == data2.size()) ? data2 : data2.mid(from, length);
    const QVector<quint32> &times = e->rawTimes();
    if (times.size() >= qsizetype(end)) {
        const quint32 shift = quint32(firstTime - e->first());
        QVector<quint32> shifted = times.mid(from, length);
        for (quint32 &t : shifted)
            t -= shift;
        copy->rawTimes() = shifted;
    }
    copy->setFirst(firstTime);
    copy->setCount(end - first);
    copy->setLast(e->time(end - 1));

    if (copy->tracksMinMax()) {
        const auto [low, high] = std::minmax_element(copy->rawData().cbegin(), copy->rawData().cend());
        copy->setMin(float(*low) * e->gain());
        copy->setMax(float(*high) * e->gain());
    }
    if (!copy->rawData2().isEmpty()) {
        const auto [low, high] = std::minmax_element(copy->rawData2().cbegin(), copy->rawData2().cend());
        copy->setMin2(float(*low));
        copy->setMax2(float(*high));
    }
    return copy;
}

void clearSessionCaches(Session *s)
{
    s->s_count.clear();
    s->s_sum.clear();
    s->s_avg.clear();
    s->s_wavg.clear();
    s->s_min.clear();
    s->s_max.clear();
    s->s_cph.clear();
    s->s_sph.clear();
    s->s_firstTime.clear();
    s->s_lastTime.clear();
    s->s_valueSummary.clear();
    s->s_timeSummary.clear();
    s->s_timeBelowThreshold.clear();
    s->s_timeAboveThreshold.clear();
}

bool isValueChannel(ChannelID code)
{
    const quint32 eventBits = schema::FLAG | schema::MINOR_FLAG | schema::SPAN;
    return (quint32(schema::channelList[code].type()) & eventBits) == 0;
}

Session *splitSessionAt(Session *s, qint64 r, SessionID id)
{
    if (!s || r <= s->s_first || r >= s->s_last)
        return nullptr;

    bool dataBefore = false;
    bool dataAfter = false;
    for (const QList<EventList *> &lists : std::as_const(s->s_eventlist)) {
        for (const EventList *e : lists) {
            if (!e || e->count() == 0)
                continue;
            dataBefore = dataBefore || e->time(0) < r;
            dataAfter = dataAfter || e->time(e->count() - 1) >= r;
        }
    }
    if (!dataBefore || !dataAfter)
        return nullptr;

    auto *piece = new Session(s->machine(), id);

    const QList<ChannelID> channels = s->s_eventlist.keys();
    for (const ChannelID code : channels) {
        const bool valueChannel = isValueChannel(code);
        QList<EventList *> before;
        QList<EventList *> after;
        for (EventList *e : std::as_const(s->s_eventlist[code])) {
            if (!e || e->count() == 0 || e->time(e->count() - 1) < r) {
                before.append(e);
            } else if (e->time(0) >= r) {
                after.append(e);
            } else {
                const auto [first, second] = divideAt(e, r, valueChannel);
                before.append(first);
                after.append(second);
                delete e;
            }
        }
        if (!after.isEmpty())
            piece->s_eventlist.insert(code, after);
        if (!before.isEmpty())
            s->s_eventlist.insert(code, before);
        else
            s->s_eventlist.remove(code);
    }

    QList<SessionSlice> kept;
    for (const SessionSlice &slice : std::as_const(s->s_slices)) {
        if (slice.end <= r) {
            kept.append(slice);
        } else if (slice.start >= r) {
            piece->s_slices.append(slice);
        } else {
            kept.append(SessionSlice(slice.start, r, slice.status));
            piece->s_slices.append(SessionSlice(r, slice.end, slice.status));
        }
    }
    s->s_slices = kept;

    const auto drop = s->s_settings.constFind(kSPO2Drop);
    if (drop != s->s_settings.cend())
        piece->s_settings.insert(kSPO2Drop, drop.value());

    piece->s_physMin = s->s_physMin;
    piece->s_physMax = s->s_physMax;
    piece->s_gain = s->s_gain;
    piece->s_lowerThreshold = s->s_lowerThreshold;
    piece->s_upperThreshold = s->s_upperThreshold;

    piece->s_first = r;
    piece->s_last = s->s_last;
    s->s_last = r;

    clearSessionCaches(s);
    s->setChanged(true);
    piece->setChanged(true);
    return piece;
}

bool Machine::AddSplitSession(Session *s, bool allowOldSessions)
{
    const QList<Session *> pieces = allowOldSessions ? QList<Session *>() : SplitSession(s);
    const bool added = AddSession(s, allowOldSessions, false);
    for (Session *piece : pieces) {
        // Nobody else holds a refused piece: keeping it would only leak it.
        if (!AddSession(piece, false, true))
            delete piece;
    }
    return added;
}

QList<Session *> Machine::SplitSession(Session *s)
{
    QList<Session *> pieces;
    if (!s || !m_profile || !m_profile->session->splitNonCPAPSessions())
        return pieces;
    const MachineType type = s->s_machineType;
    if (type != MT_OXIMETER && type != MT_SLEEPSTAGE && type != MT_POSITION)
        return pieces;
    if (s->s_summaryOnly || s->s_databaseId != 0 || s->s_eventlist.isEmpty() || s->s_first == 0
        || m_sessions.contains(s->session()))
        return pieces;

    const qint64 offset = clockOffset(localDate(s->s_first));
    const QList<qint64> cuts =
        daySplitPoints(s->s_first + offset, s->s_last + offset, m_profile->session->daySplitTime());
    if (cuts.isEmpty())
        return pieces;
    // Found on the whole recording, the events are then divided with the rest of its data.
    calcSPO2DropForSession(s);
    calcPulseChangeForSession(s);

    QList<SessionID> taken{s->session()};
    Session *current = s;
    for (const qint64 cut : cuts) {
        const qint64 raw = cut - clockOffset(localDate(cut - offset));
        SessionID id = SessionID(raw / 1000);
        while (m_sessions.contains(id) || taken.contains(id))
            ++id;
        if (Session *piece = splitSessionAt(current, raw, id)) {
            pieces.append(piece);
            taken.append(id);
            current = piece;
        }
    }
    if (!pieces.isEmpty()) {
        qDebug().noquote() << "Machine::AddSession: split session" << s->session() << "of" << m_info.serial << "into"
                           << pieces.size() + 1 << "pieces at the day split time";
    }
    return pieces;
}
