#pragma once

#include "DormLib/schema/channel.h"

#include <QVector>

#include <memory>

class EventList;
class Session;

// One breath of a flow waveform: the positive (inspiratory) phase from startIndex, the negative
// (expiratory) phase from middleIndex, up to the next rising zero crossing at endIndex.
struct BreathRecord
{
    float troughFlow = 0.0F; // lowest expiratory flow, L/min
    float peakFlow = 0.0F;   // highest inspiratory flow, L/min
    int startIndex = 0;
    int middleIndex = 0;
    int endIndex = 0;

    bool operator<(const BreathRecord &other) const { return startIndex < other.startIndex; }
};

// Most flow samples one parser analyses from a list; longer lists are capped.
constexpr int max_filter_buf_size_entries = 2146304;

// Finds the breaths of a session's flow-rate waveform and derives respiratory channels from them.
// Its sample buffer is allocated once and reused for every flow list it opens.
class FlowParser
{
public:
    FlowParser();
    ~FlowParser();
    FlowParser(const FlowParser &) = delete;
    FlowParser &operator=(const FlowParser &) = delete;

    // Loads one flow list of the session (gain-scaled, capped at max_filter_buf_size_entries
    // samples) and finds its breaths.
    void openFlow(Session *session, EventList *flow);
    // Fills the breath list from samples in L/min taken at the opened list's rate.
    void findBreaths(const float *samples, int count);
    // Adds the asked-for channels of the opened list (at least 4 breaths needed). MinuteVent is
    // only made together with RespRate and TidalVolume.
    void calcBreathChannels(bool respRate, bool tidalVolume, bool ti, bool te, bool minuteVent);
    // Flags the pauses between above-threshold flow lasting at least duration seconds, the
    // threshold being restriction percent of a typical breath's peak flow.
    void flagUserEvents(ChannelID channel, float restriction, float duration);
    // Adds the SteadyBreathing waveform, one value per 20 s of flow, unless the session has one.
    void calcSteadyBreathing();

    const QVector<BreathRecord> &breaths() const { return m_breaths; }
    int sampleCount() const { return m_sampleCount; }

private:
    Session *m_session = nullptr;
    EventList *m_flow = nullptr;
    float m_gain = 1.0F;
    float m_rate = 0.0F;
    int m_sampleCount = 0;
    std::unique_ptr<float[]> m_buffer;
    QVector<BreathRecord> m_breaths;
};
