#include "DormLib/model/flowAnalysis.h"

#include "DormLib/model/calcCommon.h"
#include "DormLib/model/flowParser.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <cmath>
#include <limits>
#include <memory>

namespace {

// SteadyBreathing values at or below this mean steady breathing.
constexpr float kSteadyLimit = 10.0F;
constexpr qint64 kShortestSteadySpan = 60; // s

// Flow lists of this many samples or fewer hold no breath worth analysing.
constexpr quint32 kShortestFlow = 20;

} // namespace

float stdDev(const float *values, int count)
{
    if (!values || count <= 0)
        return std::numeric_limits<float>::quiet_NaN();
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += values[i];
    const double mean = sum / count;
    double squares = 0.0;
    for (int i = 0; i < count; ++i) {
        const double deviation = values[i] - mean;
        squares += deviation * deviation;
    }
    return float(std::sqrt(squares / count));
}

float stdDev(const QList<float> &values)
{
    return stdDev(values.constData(), int(values.size()));
}

void calcFlowChannels(Session *session, FlowParser *parser)
{
    if (!session || session->type() != MT_CPAP || session->eventlist().isEmpty()
        || !session->eventlist().contains(ch::FlowRate))
        return;

    std::unique_ptr<FlowParser> ownParser;
    if (!parser) {
        ownParser = std::make_unique<FlowParser>();
        parser = ownParser.get();
    }

    QHash<ChannelID, QList<EventList *>> &events = session->eventlist();
    // Minute ventilation is rate times volume: when the device did not record it, the flow gives
    // all three so they agree, but the rate and volume the device did record stay as recorded.
    QHash<ChannelID, QList<EventList *>> recorded;
    if (!events.contains(ch::MinuteVent)) {
        for (ChannelID code : {ch::RespRate, ch::TidalVolume}) {
            if (events.contains(code))
                recorded.insert(code, events.take(code));
        }
    }
    const bool respRate = !events.contains(ch::RespRate);
    const bool tidalVolume = !events.contains(ch::TidalVolume);
    const bool minuteVent = !events.contains(ch::MinuteVent);
    const bool ti = !events.contains(ch::Ti);
    const bool te = !events.contains(ch::Te);

    const CPAPSettings &settings = calcCpapSettings();
    const bool steady = settings.steadyBreathing() == 2;
    const bool userFlags = settings.userEventFlagging();

    // A copy: the calculations add lists to the session's map while this one is walked.
    const QList<EventList *> flows = events.value(ch::FlowRate);
    for (EventList *flow : flows) {
        if (!flow || flow->count() <= kShortestFlow)
            continue;
        parser->openFlow(session, flow);
        parser->calcBreathChannels(respRate, tidalVolume, ti, te, minuteVent);
        if (steady)
            parser->calcSteadyBreathing();
        if (userFlags && parser->breaths().size() >= 5) {
            parser->flagUserEvents(ch::UserFlag1, settings.userFlowRestriction(), settings.userEventDuration());
            parser->flagUserEvents(ch::UserFlag2, settings.userFlowRestriction2(), settings.userEventDuration2());
        }
        if (steady)
            flagSteadyBreathingSpans(session);
    }

    // Rate and volume made only for the minute ventilation give way to the recorded ones.
    for (auto it = recorded.cbegin(); it != recorded.cend(); ++it) {
        qDeleteAll(events.take(it.key()));
        events.insert(it.key(), it.value());
    }
}

void flagSteadyBreathingSpans(Session *session)
{
    if (!session)
        return;
    const QHash<ChannelID, QList<EventList *>> &events = session->eventlist();
    if (events.contains(ch::SteadyBreathingSpan))
        return;
    const QList<EventList *> steady = events.value(ch::SteadyBreathing);
    if (steady.isEmpty())
        return;

    EventList *spans = addDerivedList(session, ch::SteadyBreathingSpan, 1.0F);

    auto close = [spans](qint64 spanStart, qint64 time) {
        const qint64 length = (time - spanStart) / 1000;
        if (length >= kShortestSteadySpan)
            spans->AddEvent(time, toRaw16(double(length)));
    };

    bool inSpan = false;
    qint64 spanStart = 0;
    qint64 lastTime = 0;
    bool any = false;
    for (EventList *list : steady) {
        if (!list)
            continue;
        const quint32 count = samplesIn(list);
        for (quint32 i = 0; i < count; ++i) {
            const qint64 time = list->time(i);
            const float value = list->data(i);
            if (!inSpan && value <= kSteadyLimit) {
                inSpan = true;
                spanStart = time;
            } else if (inSpan && value > kSteadyLimit) {
                close(spanStart, time);
                inSpan = false;
            }
            lastTime = time;
            any = true;
        }
    }
    if (inSpan && any)
        close(spanStart, lastTime);
}
