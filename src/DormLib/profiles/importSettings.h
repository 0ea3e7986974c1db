#pragma once

#include <QDateTime>
#include <QTime>

class Preferences;

// Import and session settings of one profile, over that profile's store. An absent key reads as
// its default.
class ImportSettings
{
public:
    explicit ImportSettings(Preferences *profile) : m_profile(profile) {}

    // The store of the owning profile, where the group keeps its values.
    Preferences *profile() const { return m_profile; }

    // The time of day at which one day's data ends and the next begins.
    QTime daySplitTime() const;
    void setDaySplitTime(const QTime &time);
    // Minutes: sessions closer than this to a neighbouring day join it.
    double combineCloserSessions() const;
    void setCombineCloserSessions(double minutes);
    // Minutes: shorter sessions are kept but filed into no day.
    double ignoreShorterSessions() const;
    void setIgnoreShorterSessions(double minutes);
    // Summary-only sessions use noon as the day boundary and are never moved.
    bool lockSummarySessions() const;
    void setLockSummarySessions(bool on);
    bool ignoreOlderSessions() const;
    void setIgnoreOlderSessions(bool on);
    // The cut-off: the date at the day-split time, local time. Default one year before today.
    QDateTime ignoreOlderSessionsDate() const;
    void setIgnoreOlderSessionsDate(const QDate &date);
    // Oximetry, sleep-stage and position recordings are cut at the day-split time.
    bool splitNonCPAPSessions() const;
    void setSplitNonCPAPSessions(bool on);

private:
    Preferences *m_profile;
};
