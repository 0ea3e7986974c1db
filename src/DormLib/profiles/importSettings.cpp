#include "DormLib/profiles/importSettings.h"

#include "DormLib/common/constants.h"
#include "DormLib/profiles/initPref.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"

ImportSettings::ImportSettings(Preferences *profile)
    : m_profile(profile)
{
    Preferences *p = m_profile;
    const QTime split = initPref(p, kKeyDaySplitTime, QTime(12, 0)).toTime();
    initPref(p, kKeyPreloadSummaries, false);
    initPref(p, kKeyCombineCloserSessions, 240.0);
    initPref(p, kKeyIgnoreShorterSessions, 5.0);
    initPref(p, kKeyBackupCardData, true);
    initPref(p, kKeyCompressBackupData, false);
    initPref(p, kKeyCompressSessionData, false);
    initPref(p, kKeyIgnoreOlderSessions, false);
    // The default cut-off follows the day split just read, which may be a stored one.
    initPref(p, kKeyIgnoreOlderSessionsDate, QDateTime(QDate::currentDate().addYears(-1), split));
    initPref(p, kKeyLockSummarySessions, true);
    initPref(p, kKeyWarnOnUntestedMachine, true);
    initPref(p, kKeyWarnOnUnexpectedData, true);
    initPref(p, kKeySplitNonCPAPSessions, false);
    // Members from the store: the planted defaults, or the values already there.
    refreshCache();
}

const QStringList &ImportSettings::categoryKeys()
{
    static const QStringList keys = {
        kKeyDaySplitTime,          kKeyPreloadSummaries,      kKeyCombineCloserSessions,
        kKeyIgnoreShorterSessions, kKeyBackupCardData,        kKeyCompressBackupData,
        kKeyCompressSessionData,   kKeyIgnoreOlderSessions,   kKeyIgnoreOlderSessionsDate,
        kKeyLockSummarySessions,   kKeyWarnOnUntestedMachine, kKeyWarnOnUnexpectedData,
        kKeySplitNonCPAPSessions,
    };
    return keys;
}

void ImportSettings::refreshCache()
{
    Preferences *p = m_profile;
    m_daySplitTime = prefValue(p, kKeyDaySplitTime).toTime();
    m_preloadSummaries = prefValue(p, kKeyPreloadSummaries).toBool();
    m_combineCloserSessions = prefValue(p, kKeyCombineCloserSessions).toDouble();
    m_ignoreShorterSessions = prefValue(p, kKeyIgnoreShorterSessions).toDouble();
    m_backupCardData = prefValue(p, kKeyBackupCardData).toBool();
    m_compressBackupData = prefValue(p, kKeyCompressBackupData).toBool();
    m_compressSessionData = prefValue(p, kKeyCompressSessionData).toBool();
    m_ignoreOlderSessions = prefValue(p, kKeyIgnoreOlderSessions).toBool();
    // Taken as stored: its time of day may differ from the current split.
    m_ignoreOlderSessionsDate = prefValue(p, kKeyIgnoreOlderSessionsDate).toDateTime();
    m_lockSummarySessions = prefValue(p, kKeyLockSummarySessions).toBool();
    m_warnOnUntestedMachine = prefValue(p, kKeyWarnOnUntestedMachine).toBool();
    m_warnOnUnexpectedData = prefValue(p, kKeyWarnOnUnexpectedData).toBool();
    m_splitNonCPAPSessions = prefValue(p, kKeySplitNonCPAPSessions).toBool();
}

void ImportSettings::setDaySplitTime(const QTime &time)
{
    setCachedPref(m_profile, kKeyDaySplitTime, m_daySplitTime, time);
}
void ImportSettings::setPreloadSummaries(bool on)
{
    setCachedPref(m_profile, kKeyPreloadSummaries, m_preloadSummaries, on);
}
void ImportSettings::setCombineCloserSessions(double minutes)
{
    setCachedPref(m_profile, kKeyCombineCloserSessions, m_combineCloserSessions, minutes);
}
void ImportSettings::setIgnoreShorterSessions(double minutes)
{
    setCachedPref(m_profile, kKeyIgnoreShorterSessions, m_ignoreShorterSessions, minutes);
}
void ImportSettings::setBackupCardData(bool on) { setCachedPref(m_profile, kKeyBackupCardData, m_backupCardData, on); }
void ImportSettings::setCompressBackupData(bool on)
{
    setCachedPref(m_profile, kKeyCompressBackupData, m_compressBackupData, on);
}
void ImportSettings::setCompressSessionData(bool on)
{
    setCachedPref(m_profile, kKeyCompressSessionData, m_compressSessionData, on);
}
void ImportSettings::setIgnoreOlderSessions(bool on)
{
    setCachedPref(m_profile, kKeyIgnoreOlderSessions, m_ignoreOlderSessions, on);
}

void ImportSettings::setIgnoreOlderSessionsDate(const QDate &date)
{
    setCachedPref(m_profile, kKeyIgnoreOlderSessionsDate, m_ignoreOlderSessionsDate, QDateTime(date, m_daySplitTime));
}

void ImportSettings::setLockSummarySessions(bool on)
{
    setCachedPref(m_profile, kKeyLockSummarySessions, m_lockSummarySessions, on);
}
void ImportSettings::setWarnOnUntestedMachine(bool on)
{
    setCachedPref(m_profile, kKeyWarnOnUntestedMachine, m_warnOnUntestedMachine, on);
}
void ImportSettings::setWarnOnUnexpectedData(bool on)
{
    setCachedPref(m_profile, kKeyWarnOnUnexpectedData, m_warnOnUnexpectedData, on);
}
void ImportSettings::setSplitNonCPAPSessions(bool on)
{
    setCachedPref(m_profile, kKeySplitNonCPAPSessions, m_splitNonCPAPSessions, on);
}

QDate daySplitDate(const QDateTime &moment)
{
    // Read through the store, not the cache, as the open profile's value stands right now.
    const QTime split = p_profile ? prefValue(p_profile, kKeyDaySplitTime).toTime() : QTime();
    const int splitMs = split.isValid() ? split.msecsSinceStartOfDay() : -1;
    const QTime time = moment.time();
    const int timeMs = time.isValid() ? time.msecsSinceStartOfDay() : -1;
    return timeMs < splitMs ? moment.date().addDays(-1) : moment.date();
}

QDate daySplitDate(qint64 secsSinceEpoch)
{
    return daySplitDate(QDateTime::fromSecsSinceEpoch(secsSinceEpoch));
}
