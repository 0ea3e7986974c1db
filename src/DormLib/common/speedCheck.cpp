#include "DormLib/common/speedCheck.h"

#include <QDebug>

#include <utility>

SpeedCheck::SpeedCheck(int threshold, const QString &label, Clock clock)
    : m_clock(std::move(clock))
    , m_threshold(threshold)
    , m_label(label)
{
    if (!m_clock)
        m_timer.start();
    m_stepStart = now();
}

qint64 SpeedCheck::now() const
{
    return m_clock ? m_clock() : m_timer.elapsed();
}

void SpeedCheck::restart()
{
    m_stepStart = now();
}

void SpeedCheck::next(int threshold, const QString &label)
{
    m_threshold = threshold;
    m_label = label;
    m_stepStart = now();
}

qint64 SpeedCheck::check()
{
    const qint64 elapsed = now() - m_stepStart;
    if (elapsed > m_threshold) {
        if (m_reportCount++ < m_reportLimit) {
            // Budgets in whole seconds read better in seconds.
            const bool inSeconds = m_threshold >= 1000 && m_threshold % 1000 == 0;
            if (m_threshold == 0)
                qDebug() << "SpeedCheck:" << m_label << "- Elapsed:" << elapsed << "ms";
            else if (!inSeconds)
                qDebug() << "SpeedCheck:" << m_label << "- Elapsed:" << elapsed << "ms (over:" << m_threshold
                         << "ms)";
            else if (m_threshold == 1000)
                qDebug() << "SpeedCheck:" << m_label << "- Elapsed:" << elapsed / 1000.0 << "sec";
            else
                qDebug() << "SpeedCheck:" << m_label << "- Elapsed:" << elapsed / 1000.0 << "sec (over:"
                         << m_threshold / 1000.0 << "sec)";
        }
        if (m_reportCount == m_reportLimit)
            qDebug() << "SpeedCheck: No more exceptions will be reported for:" << m_label;
    }
    m_stepStart = now();
    return m_threshold - elapsed;
}

qint64 SpeedCheck::checkAs(const QString &label)
{
    m_label = label;
    return check();
}
