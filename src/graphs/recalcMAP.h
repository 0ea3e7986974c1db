#pragma once

#include "DormLib/schema/channel.h"

#include <QList>
#include <QRunnable>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class EventList;
class gGraph;
class MinutesAtPressure;
class PressureBuckets;
class Session;

// What a time-at-pressure layer shares with its jobs. Jobs hold it too, so a job that was queued
// before its layer moved on (or went away) can still find out, here, that it must not run.
class RecalcMAPControl
{
public:
    quint64 generation() const { return m_generation.load(std::memory_order_acquire); }
    // Makes every job of an older generation stop at its next check and deliver nothing.
    quint64 newGeneration() { return m_generation.fetch_add(1, std::memory_order_acq_rel) + 1; }
    // Counts a job in while its generation is the newest; false when it must leave the layer alone.
    bool enter(quint64 generation);
    // Counts a job out; after this the job no longer touches its layer.
    void leave();
    // Blocks until no job is between enter and leave.
    void waitIdle();
    int running() const;

private:
    std::atomic<quint64> m_generation{0};
    // Standard types rather than Qt's, so that thread checkers see the waits.
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_running = 0;
};

// Fills a time-at-pressure layer's two histograms for one time window, on the global thread pool
// (or at once while printing), and hands them over under the layer's data mutex. Only the job of
// the layer's newest generation delivers.
class RecalcMAP : public QRunnable
{
public:
    explicit RecalcMAP(MinutesAtPressure *layer);
    ~RecalcMAP() override;

    void run() override;
    // The view's range in the devices' own clock.
    void setRange(gGraph &graph);
    // Stops this job at its next check; only for whoever still owns the job (a synchronous run).
    void requestStop() { m_stopRequested.store(true, std::memory_order_relaxed); }

    quint64 generation() const { return m_generation; }
    qint64 windowStart() const { return m_windowStart; }
    qint64 windowEnd() const { return m_windowEnd; }
    bool done() const { return m_done; }

private:
    bool stopRequested() const;
    // The whole calculation, inside the layer's calculation mutex.
    void calculate();
    void accumulateTimes(PressureBuckets &b);
    void countChannelEvents(const Session &s, PressureBuckets &b);
    void countEventList(const Session &s, ChannelID c, PressureBuckets &b);
    void countFlag(qint64 t, ChannelID c, PressureBuckets &b);
    void countSpan(qint64 start, qint64 end, ChannelID c, PressureBuckets &b);
    // Bucket of sample i of a pressure list at the factor in use: capped, and the raw 16-bit value.
    int sampleBucket(const EventList &list, int i, qint16 *raw = nullptr) const;

    MinutesAtPressure *m_layer;
    // What the job reads of the day, chosen on the thread that makes the job: the choice follows the
    // open profile's settings (clinical mode, shown channels), and the pool thread never reads the
    // profile.
    struct Counted
    {
        const Session *session;
        // Pressure steps per cmH2O of the session's device.
        int factor;
    };
    bool m_hasDay = false;
    QList<ChannelID> m_channels;
    ChannelID m_mainCode = 0;
    ChannelID m_expCode = 0;
    QList<Counted> m_sessions;
    std::shared_ptr<RecalcMAPControl> m_control;
    quint64 m_generation;
    std::atomic<bool> m_stopRequested{false};
    bool m_done = false;
    qint64 m_windowStart = 0;
    qint64 m_windowEnd = 0;
    ChannelID m_currentChannel = 0;
    const PressureBuckets *m_factorSource = nullptr;
    // The cursor into the pressure lists, carried from event to event of one event list.
    int m_listIndex = 0;
    int m_sampleIndex = 0;
    int m_lastBucket = -1;
};

// A session's setting as a number when the channel holds numbers; -1 otherwise or when absent.
float sessionSettingValue(const Session &session, ChannelID code);
