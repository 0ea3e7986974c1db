#include "DormLib/import/spo2Readings.h"

#include <QDebug>

#include <algorithm>

SpO2Readings::SpO2Readings(const QString &where, const QString &source) : m_where(where), m_source(source) {}

SpO2Readings::~SpO2Readings()
{
    report();
}

bool SpO2Readings::accept(double percent)
{
    if (isReading(percent))
        return true;
    m_highest = m_refused == 0 ? percent : std::max(m_highest, percent);
    ++m_refused;
    return false;
}

void SpO2Readings::report()
{
    if (m_reported || m_refused == 0)
        return;
    m_reported = true;
    qWarning().noquote() << QStringLiteral("%1: %2 holds %3 SpO2 value(s) above 100 % (up to %4 %), stored as gaps")
                                .arg(m_where, m_source)
                                .arg(m_refused)
                                .arg(m_highest);
}
