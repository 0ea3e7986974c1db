#include "DormLib/model/ahiLeakCalcs.h"

#include "DormLib/import/cpapLoader.h"
#include "DormLib/model/calcCommon.h"
#include "DormLib/model/channelCursor.h"
#include "DormLib/model/leakCalculator.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>

#include <algorithm>
#include <limits>

namespace {

// A session longer than a week is a device clock fault, not a night.
constexpr qint64 kLongestAhiSpan = 7LL * 24 * 3600 * 1000;
constexpr qint64 kRollingStep = 60000;
constexpr qint64 kResetStep = 30000;
// Flags and events this close together (ms) are taken for the same event.
constexpr qint64 kSearchSlack = 10000;

} // namespace

int calcAHIGraph(Session *session)
{
    if (!session)
        return 0;
    const auto *loader = qobject_cast<const CPAPLoader *>(loaderForMachine(session->machine()));
    const bool withRDI = loader && loader->reportsRDI();
    if (session->type() != MT_CPAP)
        return 0;
    const CPAPSettings &settings = calcCpapSettings();
    const float window = settings.ahiWindow();
    const bool reset = settings.ahiReset();

    QHash<ChannelID, QList<EventList *>> &events = session->eventlist();
    if (!events.isEmpty()) {
        const bool hasAhi = events.contains(ch::AHI);
        const bool hasRdi = events.contains(ch::RDI);
        if (hasAhi && hasRdi)
            return 0;
        // Half a pair is left over from another calculation: make both anew.
        if (hasAhi || hasRdi) {
            session->removeChannel(ch::AHI);
            session->removeChannel(ch::RDI);
        }
    }

    bool anyEvents = false;
    if (const QList<ChannelID> *group = schema::compositeChannels(kAhiChannelGroup)) {
        for (ChannelID code : *group)
            anyEvents = anyEvents || session->channelExists(code);
    }
    if (!anyEvents)
        return 0;

    // Raw times, as the event lists and Session::rangeCount use: the graph is stored beside them
    // and takes the clock correction when it is read, like every other list.
    const qint64 first = session->realFirst();
    const qint64 last = session->realLast();
    if (last - first > kLongestAhiSpan) {
        qWarning() << "calcAHIGraph: skipping AHI graph for session" << session->session() << "- implausible span"
                   << last - first << "ms";
        return 0;
    }
    if (!(window > 0.0F)) {
        qDebug() << "calcAHIGraph: no AHI graph for session" << session->session() << "- AHIWindow" << window
                 << "is not positive";
        return 0;
    }

    EventList *ahi = addDerivedList(session, ch::AHI, 0.02F);
    EventList *rdi = withRDI ? addDerivedList(session, ch::RDI, 0.02F) : nullptr;

    const qint64 windowMs = qint64(60000.0 * double(window));
    const float windowHours = window / 60.0F;
    int points = 0;
    double ahiTotal = 0.0;
    double rdiTotal = 0.0;
    // Always divided by the whole window, also over a shorter range.
    auto addPoint = [&](qint64 from, qint64 t) {
        const float count = session->rangeCount(kAhiChannelGroup, from, t);
        const float value = count / windowHours;
        ahi->AddEvent(t, toRaw16(value * 50.0F));
        ahiTotal += value;
        if (rdi) {
            const float rdiValue = (count + session->rangeCount(ch::RERA, from, t)) / windowHours;
            rdi->AddEvent(t, toRaw16(rdiValue * 50.0F));
            rdiTotal += rdiValue;
        }
        ++points;
    };

    if (!reset) {
        for (qint64 t = first; t < last; t += kRollingStep)
            addPoint(t - windowMs, t);
    } else {
        // windowMs is at least 1: a positive window of under a millisecond still moves on.
        const qint64 block = std::max<qint64>(windowMs, 1);
        for (qint64 b = first; b < last; b += block) {
            for (qint64 t = b; t < b + block && t <= last; t += kResetStep)
                addPoint(b, t);
        }
    }

    ahi->AddEvent(last, 0);
    if (rdi)
        rdi->AddEvent(last, 0);

    session->setAvg(ch::AHI, points > 0 ? float(ahiTotal / points) : 0.0F);
    if (rdi)
        session->setAvg(ch::RDI, points > 0 ? float(rdiTotal / points) : 0.0F);
    return points + 1;
}

int calcUnintentionalLeak(Session *session)
{
    if (!session || !calcCpapSettings().calculateUnintentionalLeaks() || session->type() != MT_CPAP)
        return 0;
    QHash<ChannelID, QList<EventList *>> &events = session->eventlist();
    if (events.isEmpty() || events.contains(ch::Leak) || !events.contains(ch::LeakTotal))
        return 0;

    ProfileLeakCalculator calculator;
    ChannelID pressureCode = NoChannel;
    for (ChannelID code : {ch::IPAPSet, ch::IPAP, ch::PressureSet, ch::Pressure}) {
        if (events.contains(code)) {
            pressureCode = code;
            break;
        }
    }
    ChannelCursor pressure(events.value(pressureCode));

    // Copies: adding the Leak lists changes the map.
    const QList<EventList *> totals = events.value(ch::LeakTotal);
    int written = 0;
    for (EventList *total : totals) {
        if (!total)
            continue;
        EventList *leak = addDerivedList(session, ch::Leak, 1.0F);
        const quint32 count = samplesIn(total);
        for (quint32 i = 0; i < count; ++i) {
            const qint64 t = total->time(i);
            // Without a pressure the vent leak is unknown: no value rather than a wrong one.
            if (!pressure.seek(t))
                continue;
            const float expected = calculator.expectedLeak(pressure.valueAt(t));
            const float value = std::max(0.0F, total->data(i) - expected);
            leak->AddEvent(t, toRaw16(value));
            ++written;
        }
    }
    return written;
}

void calcLeakSpans(Session *session)
{
    if (!session)
        return;
    QHash<ChannelID, QList<EventList *>> &events = session->eventlist();
    if (events.contains(ch::LeakSpan) || !events.contains(ch::Leak))
        return;
    const float redline = calcCpapSettings().leakRedline();
    if (!(redline > 0.0F))
        return;
    const QList<EventList *> leaks = events.value(ch::Leak);
    if (leaks.isEmpty())
        return;

    EventList *spans = nullptr;
    auto addSpan = [&](qint64 spanStart, qint64 t) {
        if (!spans)
            spans = addDerivedList(session, ch::LeakSpan, 1.0F);
        spans->AddEvent(t, toRaw16(double((t - spanStart) / 1000)));
    };

    float previous = -1.0F;
    qint64 spanStart = 0;
    qint64 lastTime = 0;
    bool seen = false;
    for (EventList *list : leaks) {
        if (!list)
            continue;
        const quint32 count = samplesIn(list);
        if (count == 0)
            continue;
        previous = -1.0F;
        spanStart = 0;
        for (quint32 i = 0; i < count; ++i) {
            const qint64 t = list->time(i);
            const float v = list->data(i);
            if (v >= redline) {
                if (previous < redline)
                    spanStart = t;
            } else if (previous > redline) {
                addSpan(spanStart, t);
            }
            previous = v;
            lastTime = t;
            seen = true;
        }
    }
    if (seen && previous > redline)
        addSpan(spanStart, lastTime);
}

bool SearchEvent(Session *session, ChannelID code, qint64 time, int duration, bool update)
{
    if (!session)
        return false;
    update = update && calcCpapSettings().resyncFromUserFlagging();
    auto it = session->eventlist().find(code);
    if (it == session->eventlist().end())
        return false;

    const qint64 earliest = time - (qint64(duration) + kSearchSlack / 1000) * 1000;
    const qint64 latest = time + kSearchSlack;
    for (EventList *list : std::as_const(*it)) {
        if (!list)
            continue;
        if (list->type() == EventListType::Waveform) {
            qDebug() << "Called SearchEvent on a waveform object!";
            return false;
        }
        const qint64 listFirst = list->first();
        const quint32 count = samplesIn(list);
        QVector<quint32> &offsets = list->rawTimes();
        QVector<qint16> &values = list->rawData();
        for (quint32 i = 0; i < count; ++i) {
            const qint64 end = listFirst + offsets[i];
            if (end < earliest || end - qint64(values[i]) * 1000 > latest)
                continue;
            const qint64 offset = time - listFirst;
            if (update && offset >= 0 && offset <= qint64(std::numeric_limits<quint32>::max())) {
                offsets[i] = quint32(offset);
                values[i] = toRaw16(duration);
                list->setLast(std::max(list->last(), time));
            }
            return true;
        }
    }
    return false;
}

float calcSessionAHI(Session *session, qint64 start, qint64 end)
{
    if (!session)
        return 0.0F;
    const bool withRera = calcGeneralSettings().calculateRDI();
    double hours;
    double count;
    if (start >= 0) {
        hours = double(end - start) / 3600000.0;
        if (!(hours > 0.0))
            return 0.0F;
        count = session->rangeCount(kAhiChannelGroup, start, end);
        if (withRera)
            count += session->rangeCount(ch::RERA, start, end);
    } else {
        hours = session->hours();
        // No mask-on time: no index rather than a division by zero.
        if (!(hours > 0.0))
            return 0.0F;
        count = session->count(kAhiChannelGroup);
        if (withRera)
            count += session->count(ch::RERA);
    }
    return float(count / hours);
}
