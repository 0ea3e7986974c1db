#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>

// A stopwatch for spotting slow steps: arm it with a budget and a label, run the step, check. A step over its
// budget writes one debug line; after ten such lines the stopwatch stays quiet, so an always-slow step cannot
// flood the log.
class SpeedCheck
{
public:
    // Milliseconds from any fixed start; only differences between two readings count.
    using Clock = std::function<qint64()>;

    // Without a clock the stopwatch runs on its own timer, started here; tests hand in one they move.
    SpeedCheck(int threshold, const QString &label, Clock clock = Clock());

    void restart();
    void next(int threshold, const QString &label);
    // Judges the step that began at the last start and begins the next one. The budget left in ms: negative
    // when the step was over.
    qint64 check();
    qint64 checkAs(const QString &label);

private:
    qint64 now() const;

    QElapsedTimer m_timer;
    Clock m_clock;
    qint64 m_stepStart = 0;
    int m_threshold;
    QString m_label;
    int m_reportCount = 0;
    int m_reportLimit = 10;
};
