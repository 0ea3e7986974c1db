#include "DormLib/profiles/importSettings.h"

#include "DormLib/common/constants.h"
#include "DormLib/profiles/preferences.h"

QTime ImportSettings::daySplitTime() const { return m_profile->value(kKeyDaySplitTime, QTime(12, 0)).toTime(); }
void ImportSettings::setDaySplitTime(const QTime &time) { (*m_profile)[kKeyDaySplitTime] = time; }
double ImportSettings::combineCloserSessions() const
{
    return m_profile->value(kKeyCombineCloserSessions, 240.0).toDouble();
}
void ImportSettings::setCombineCloserSessions(double minutes) { (*m_profile)[kKeyCombineCloserSessions] = minutes; }
double ImportSettings::ignoreShorterSessions() const
{
    return m_profile->value(kKeyIgnoreShorterSessions, 5.0).toDouble();
}
void ImportSettings::setIgnoreShorterSessions(double minutes) { (*m_profile)[kKeyIgnoreShorterSessions] = minutes; }
bool ImportSettings::lockSummarySessions() const { return m_profile->value(kKeyLockSummarySessions, true).toBool(); }
void ImportSettings::setLockSummarySessions(bool on) { (*m_profile)[kKeyLockSummarySessions] = on; }
bool ImportSettings::ignoreOlderSessions() const { return m_profile->value(kKeyIgnoreOlderSessions, false).toBool(); }
void ImportSettings::setIgnoreOlderSessions(bool on) { (*m_profile)[kKeyIgnoreOlderSessions] = on; }

QDateTime ImportSettings::ignoreOlderSessionsDate() const
{
    if (m_profile->contains(kKeyIgnoreOlderSessionsDate))
        return m_profile->value(kKeyIgnoreOlderSessionsDate).toDateTime();
    return QDateTime(QDate::currentDate().addYears(-1), daySplitTime());
}

void ImportSettings::setIgnoreOlderSessionsDate(const QDate &date)
{
    (*m_profile)[kKeyIgnoreOlderSessionsDate] = QDateTime(date, daySplitTime());
}

bool ImportSettings::splitNonCPAPSessions() const
{
    return m_profile->value(kKeySplitNonCPAPSessions, false).toBool();
}
void ImportSettings::setSplitNonCPAPSessions(bool on) { (*m_profile)[kKeySplitNonCPAPSessions] = on; }
