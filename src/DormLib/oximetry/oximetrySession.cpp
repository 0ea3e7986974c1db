#include "DormLib/oximetry/oximetrySession.h"

#include "DormLib/import/spo2Readings.h"
#include "DormLib/model/oximetryEvents.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QDebug>

namespace {

// The lists of one value: the list of the current run and the value last seen.
struct ValueRuns
{
    ChannelID channel;
    float gain;
    EventList *list = nullptr;
    int previous = 0;

    void add(Session *session, qint64 time, int value)
    {
        if (value == 0 && previous != 0) {
            list->AddEvent(time, qint16(previous));
            session->setChannelLast(channel, time);
        } else if (value != 0 && previous == 0) {
            list = session->AddEventList(channel, EventListType::Event, gain, 0.0F, 0.0F, 0.0F, 0.0F, false);
            list->AddEvent(time, qint16(value));
        } else if (value != 0 && value != previous) {
            list->AddEvent(time, qint16(previous));
            list->AddEvent(time, qint16(value));
        }
        previous = value;
    }

    void close(Session *session, qint64 time)
    {
        if (!list || previous == 0)
            return;
        list->AddEvent(time, qint16(previous));
        session->setChannelLast(channel, time);
    }
};

} // namespace

void buildOximetrySession(Session *session, const QList<OxiSample> &samples, bool hasPerfusion, qint64 startMs,
                          int intervalMs)
{
    qDebug() << "oximod = Creating event list for pulse and O2 saturation";
    ValueRuns pulse{ch::Pulse, 1.0F};
    ValueRuns spo2{ch::SPO2, 1.0F};
    ValueRuns perfusion{ch::PerfIndex, 0.01F};

    SpO2Readings readings(QStringLiteral("buildOximetrySession"),
                          QStringLiteral("the recording starting %1")
                              .arg(QDateTime::fromMSecsSinceEpoch(startMs).toString(Qt::ISODate)));
    qint64 time = startMs;
    for (int i = 0; i < samples.size(); ++i) {
        time = startMs + qint64(i) * intervalMs;
        const OxiSample &sample = samples.at(i);
        pulse.add(session, time, sample.pulse);
        // Above 100 %: no reading, a gap like 0.
        spo2.add(session, time, readings.accept(sample.spo2) ? sample.spo2 : 0);
        if (hasPerfusion)
            perfusion.add(session, time, sample.perfusion);
    }
    pulse.close(session, time);
    spo2.close(session, time);
    if (hasPerfusion) {
        perfusion.close(session, time);
        session->channelFirst(ch::PerfIndex);
        session->channelLast(ch::PerfIndex);
        session->count(ch::PerfIndex);
        session->Min(ch::PerfIndex);
        session->Max(ch::PerfIndex);
    }

    calcSPO2DropForSession(session);
    calcPulseChangeForSession(session);

    // Asking fills each cache; the order matters only in that the event channels exist first.
    for (ChannelID code : {ch::Pulse, ch::SPO2})
        session->channelFirst(code);
    for (ChannelID code : {ch::Pulse, ch::SPO2})
        session->channelLast(code);
    for (ChannelID code : {ch::PulseChange, ch::SPO2Drop})
        session->channelFirst(code);
    for (ChannelID code : {ch::PulseChange, ch::SPO2Drop})
        session->channelLast(code);
    for (ChannelID code : {ch::PulseChange, ch::SPO2Drop}) {
        session->cph(code);
        session->sph(code);
    }
    for (ChannelID code : {ch::Pulse, ch::SPO2, ch::PulseChange, ch::SPO2Drop})
        session->count(code);
    for (ChannelID code : {ch::Pulse, ch::SPO2}) {
        session->Min(code);
        session->Max(code);
    }
    for (ChannelID code : {ch::Pulse, ch::SPO2}) {
        session->avg(code);
        session->wavg(code);
    }

    session->set_last(time);
    session->setChanged(true);
}
