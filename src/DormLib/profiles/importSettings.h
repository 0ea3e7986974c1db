#pragma once

#include <QDateTime>
#include <QStringList>
#include <QTime>

class Preferences;

// Import and session settings of one profile, over that profile's store. Every value is read in
// import and day-filing loops, so every one is kept as a member too.
class ImportSettings
{
public:
    explicit ImportSettings(Preferences *profile);

    // The keys the preferences repository saves under the group's category, in saving order.
    static const QStringList &categoryKeys();

    // The store of the owning profile, where the group keeps its values.
    Preferences *profile() const { return m_profile; }

    // The time of day at which one day's data ends and the next begins.
    QTime daySplitTime() const { return m_daySplitTime; }
    // Leaves the cut-off of ignoreOlderSessionsDate() as it is.
    void setDaySplitTime(const QTime &time);
    // All session summaries are loaded when the profile opens.
    bool preloadSummaries() const { return m_preloadSummaries; }
    void setPreloadSummaries(bool on);
    // Minutes: sessions closer than this to a neighbouring day join it.
    double combineCloserSessions() const { return m_combineCloserSessions; }
    void setCombineCloserSessions(double minutes);
    // Minutes: shorter sessions are kept but filed into no day.
    double ignoreShorterSessions() const { return m_ignoreShorterSessions; }
    void setIgnoreShorterSessions(double minutes);
    // A copy of imported card data is kept, gzipped when compressBackupData().
    bool backupCardData() const { return m_backupCardData; }
    void setBackupCardData(bool on);
    bool compressBackupData() const { return m_compressBackupData; }
    void setCompressBackupData(bool on);
    bool compressSessionData() const { return m_compressSessionData; }
    void setCompressSessionData(bool on);
    // Imported sessions older than the cut-off are skipped.
    bool ignoreOlderSessions() const { return m_ignoreOlderSessions; }
    void setIgnoreOlderSessions(bool on);
    // The cut-off: local time. Planted as one year before today at the day-split time.
    QDateTime ignoreOlderSessionsDate() const { return m_ignoreOlderSessionsDate; }
    // Stores the date at the current day-split time, as a date-time.
    void setIgnoreOlderSessionsDate(const QDate &date);
    // Summary-only sessions use noon as the day boundary and are never moved.
    bool lockSummarySessions() const { return m_lockSummarySessions; }
    void setLockSummarySessions(bool on);
    bool warnOnUntestedMachine() const { return m_warnOnUntestedMachine; }
    void setWarnOnUntestedMachine(bool on);
    bool warnOnUnexpectedData() const { return m_warnOnUnexpectedData; }
    void setWarnOnUnexpectedData(bool on);
    // Oximetry, sleep-stage and position recordings are cut at the day-split time.
    bool splitNonCPAPSessions() const { return m_splitNonCPAPSessions; }
    void setSplitNonCPAPSessions(bool on);

    // Reads the members again from the store, after it was written past the setters.
    void refreshCache();

private:
    Preferences *m_profile;
    QTime m_daySplitTime;
    QDateTime m_ignoreOlderSessionsDate;
    bool m_preloadSummaries = false;
    bool m_backupCardData = false;
    bool m_compressBackupData = false;
    bool m_compressSessionData = false;
    bool m_ignoreOlderSessions = false;
    bool m_lockSummarySessions = false;
    bool m_warnOnUntestedMachine = false;
    bool m_warnOnUnexpectedData = false;
    bool m_splitNonCPAPSessions = false;
    double m_combineCloserSessions = 0.0;
    double m_ignoreShorterSessions = 0.0;
};

// The date a moment belongs to under the open profile's day split: the day before when its time
// of day is earlier than the split. No open profile, or no valid split time, never moves a date.
QDate daySplitDate(const QDateTime &moment);
// The same for a moment given in seconds since the epoch, read in local time.
QDate daySplitDate(qint64 secsSinceEpoch);
