// Breath analysis of an 8-hour flow waveform at 25 Hz (720,000 samples): times calcFlowChannels
// with the profile's defaults and with steady breathing and user flags on, then
// Session::UpdateSummaries (all derived channels and every statistic) on a fresh session of the
// same night. Prints milliseconds, best of three runs.

#include "DormLib/common/constants.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/model/cpap.h"
#include "DormLib/model/flowAnalysis.h"
#include "DormLib/model/flowParser.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kSamples = 720000; // 8 h at 25 Hz
constexpr float kRateMs = 40.0F;
constexpr float kFlowGain = 0.02F;
constexpr qint64 kStart = 1700000000000LL;
constexpr qint64 kLength = qint64(kSamples) * 40;
constexpr int kRuns = 3;

void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Breaths of 3 to 5 s with peaks of 20 to 40 L/min, inspiration 40 % of each, and a 15 s pause
// every ten minutes, from a fixed pseudo-random sequence.
QVector<qint16> nightOfBreathing()
{
    QVector<qint16> flow;
    flow.reserve(kSamples);
    quint32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245U + 12345U;
        return double((seed >> 8) & 0xFFFF) / 65535.0;
    };
    int sinceStart = 0;
    while (flow.size() < kSamples) {
        if (sinceStart >= 25 * 600) {
            flow += QVector<qint16>(25 * 15, 0);
            sinceStart = 0;
        }
        const int period = 75 + int(next() * 50);
        const int inspiration = period * 2 / 5;
        const double peak = (20.0 + next() * 20.0) / kFlowGain;
        for (int k = 0; k < inspiration; ++k)
            flow.append(qint16(std::lround(peak * std::sin(M_PI * (k + 0.5) / inspiration))));
        for (int k = 0; k < period - inspiration; ++k)
            flow.append(qint16(-std::lround(0.8 * peak * std::sin(M_PI * (k + 0.5) / (period - inspiration)))));
        sinceStart += period;
    }
    flow.resize(kSamples);
    return flow;
}

std::unique_ptr<Session> nightSession(Machine *machine, const QVector<qint16> &flow)
{
    auto session = std::make_unique<Session>(machine, 1);
    session->set_first(kStart);
    session->set_last(kStart + kLength);
    EventList *list = session->AddEventList(ch::FlowRate, EventListType::Waveform, kFlowGain, 0.0F, 0.0F, 0.0F,
                                            kRateMs);
    list->AddWaveform(kStart, flow.constData(), int(flow.size()), kLength);

    // An apnea every 12 minutes, and leak and pressure every 2 s, for the other calculations.
    EventList *apneas = session->AddEventList(ch::Obstructive, EventListType::Event);
    for (qint64 t = kStart + 600000; t < kStart + kLength; t += 720000)
        apneas->AddEvent(t, 12);
    const int slowSamples = int(kLength / 2000);
    QVector<qint16> leak(slowSamples);
    QVector<qint16> pressure(slowSamples);
    for (int i = 0; i < slowSamples; ++i) {
        leak[i] = qint16(30 + (i / 300) % 20);
        pressure[i] = qint16(100 + (i / 900) % 40); // 10 to 14 cmH2O at gain 0.1
    }
    session->AddEventList(ch::LeakTotal, EventListType::Waveform, 1.0F, 0.0F, 0.0F, 0.0F, 2000.0F)
        ->AddWaveform(kStart, leak.constData(), slowSamples, kLength);
    session->AddEventList(ch::Pressure, EventListType::Waveform, 0.1F, 0.0F, 0.0F, 0.0F, 2000.0F)
        ->AddWaveform(kStart, pressure.constData(), slowSamples, kLength);
    session->setChanged(true);
    return session;
}

// Best of kRuns, each on a session of its own; returns milliseconds.
double best(Machine *machine, const QVector<qint16> &flow, const std::function<void(Session *)> &work,
            int *channels = nullptr)
{
    double bestMs = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        auto session = nightSession(machine, flow);
        QElapsedTimer timer;
        timer.start();
        work(session.get());
        bestMs = std::min(bestMs, double(timer.nsecsElapsed()) / 1e6);
        if (channels)
            *channels = int(session->eventlist().size());
    }
    return bestMs;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietDebug);
    initializeStrings();
    schema::init();

    auto *profile = new Profile(QStringLiteral("Bench"));
    p_profile = profile;
    auto *machine = new CPAP(profile, 1);
    profile->AddMachine(machine);

    const QVector<qint16> flow = nightOfBreathing();
    std::printf("flow: %d samples at 25 Hz (%.1f h)\n", int(flow.size()), double(kLength) / 3600000.0);

    int channels = 0;
    FlowParser parser;
    const double defaults = best(machine, flow, [&parser](Session *s) { calcFlowChannels(s, &parser); }, &channels);
    std::printf("calcFlowChannels, default settings:                %8.1f ms (%d channels)\n", defaults, channels);

    const double newParser = best(machine, flow, [](Session *s) { calcFlowChannels(s); });
    std::printf("calcFlowChannels, parser made for the call:        %8.1f ms\n", newParser);

    (*profile)[kKeySteadyBreathing] = 2;
    (*profile)[kKeyUserEventFlagging] = true;
    const double everything = best(machine, flow, [&parser](Session *s) { calcFlowChannels(s, &parser); },
                                   &channels);
    std::printf("calcFlowChannels, steady breathing and user flags: %8.1f ms (%d channels)\n", everything, channels);

    const double summaries = best(machine, flow, [](Session *s) { s->UpdateSummaries(); }, &channels);
    std::printf("Session::UpdateSummaries, fresh session:           %8.1f ms (%d channels)\n", summaries, channels);

    std::printf("breaths found: %d\n", int(parser.breaths().size()));

    p_profile = nullptr;
    delete profile;
    return 0;
}
