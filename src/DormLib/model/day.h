#pragma once

#include "DormLib/common/machineType.h"
#include "DormLib/model/summaryType.h"
#include "DormLib/schema/channel.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

class CPAPLoader;
class Machine;
class Session;

// One calendar date of a profile: the sessions filed on it, at most one machine per machine type.
// Of two machines of a type the day shows the one that ranks first (ranksBefore), whichever was
// filed first: an import and the next load of the profile file in different orders.
// Its figures combine the counting sessions only: those Session::enabled() reports enabled (every
// session while the profile is in clinical mode). Owns the sessions still listed; not its machines.
// No locks: one thread at a time.
class Day
{
public:
    Day();
    ~Day();
    Day(const Day &) = delete;
    Day &operator=(const Day &) = delete;

    // Membership
    void addSession(Session *s);
    // Takes the session out of the day and its machine's session map; the session is not deleted.
    bool removeSession(Session *s);
    bool addMachine(Machine *m);
    // Which of two machines of one type a day shows: the first by brand, model, serial and loader.
    static bool ranksBefore(const Machine *a, const Machine *b);
    Machine *machine(MachineType type) const;
    // Drops the cached hours; they are computed again on next use.
    void invalidate();
    void invalidateCache() { invalidate(); }

    // Every session of the day, counting or not, in the order filed.
    const QList<Session *> &sessions() const { return m_sessions; }
    int sessionCount() const { return m_sessions.size(); }
    int size() const { return m_sessions.size(); }
    // Graphs that keep the day hold it here; its events stay loaded while this is above 0.
    int holdCount() const { return useCount; }

    // Session lookups
    Session *find(SessionID sessid, MachineType type) const;
    Session *find(SessionID sessid) const;
    QList<Session *> getSessions(MachineType type, bool includeDisabled = false) const;
    Session *firstSession(MachineType type) const;
    bool hasEnabledSessions() const;
    bool hasEnabledSessionsOf(MachineType type) const;
    bool hasSessionsOf(MachineType type) const;
    bool hasMachine(Machine *m) const;

    // Clock-corrected first and last times; 0 when nothing qualifies.
    qint64 first() const;
    qint64 last() const;
    qint64 firstOfType(MachineType type) const;
    qint64 lastOfType(MachineType type) const;

    // Loading and freeing session data
    void openSummary();
    void openEvents();
    void closeEvents();
    bool eventsLoaded() const;
    bool hasEvents() const;
    bool summaryOnly(Machine *m = nullptr) const;
    bool noSettings(Machine *m = nullptr) const;

    // Channel lists, in display order
    QList<ChannelID> getSortedMachineChannels(quint32 chanType) const;
    QList<ChannelID> getSortedMachineChannelsOfType(MachineType type, quint32 chanType) const;

    void updateCPAPCache();

    // Per-channel aggregates over the counting sessions
    float count(ChannelID code) const;
    float sum(ChannelID code) const;
    float avg(ChannelID code) const;
    float wavg(ChannelID code) const;
    float Min(ChannelID code) const;
    float Max(ChannelID code) const;
    float physMin(ChannelID code) const;
    float physMax(ChannelID code) const;
    float percentile(ChannelID code, float p) const;
    float p90(ChannelID code) const;
    // The middle, max and percentile figures the profile chooses.
    float calcMiddle(ChannelID code) const;
    float calcMax(ChannelID code) const;
    float calcPercentile(ChannelID code) const;

    // Covered time in ms: overlapping and touching sessions and mask-on slices count once.
    qint64 totalTime() const;
    qint64 totalTimeOfType(MachineType type) const;
    // Hours of all non-journal sessions, cached until invalidate().
    float hours();
    // Hours of one machine type, cached per type until invalidate().
    float hours(MachineType type);
    float cpapHours(MachineType type = MT_CPAP) { return hours(type); }

    float sph(ChannelID code);
    float cph(ChannelID code);

    // Figures per hour of CPAP use; 0 on a day without CPAP time.
    float obstructiveIndex();
    float centralIndex();
    float apneaHypopneaIndex();
    float disturbanceIndex();
    float eventsPerCPAPHour(ChannelID code);
    float percentOfCPAPTime(ChannelID code);
    float ahiIndex() { return apneaHypopneaIndex(); }
    float calcAHI() { return apneaHypopneaIndex(); }
    float rdiIndex() { return disturbanceIndex(); }
    float calcRDI() { return disturbanceIndex(); }
    float calcIndex(ChannelID code) { return eventsPerCPAPHour(code); }
    float calcPercentOfTime(ChannelID code) { return percentOfCPAPTime(code); }

    // Minutes
    float timeAboveThreshold(ChannelID code, float threshold) const;
    float timeBelowThreshold(ChannelID code, float threshold) const;
    // Clock-corrected; 0 when no counting session has the channel.
    qint64 channelFirst(ChannelID code) const;
    qint64 channelLast(ChannelID code) const;

    // Values at a time and in a time range
    float valueAt(ChannelID code, qint64 time, bool square) const;
    float rangeCount(ChannelID code, qint64 start, qint64 end) const;
    float rangeSum(ChannelID code, qint64 start, qint64 end) const;
    float rangeAvg(ChannelID code, qint64 start, qint64 end) const;
    float rangeWavg(ChannelID code, qint64 start, qint64 end) const;
    float rangePercentile(ChannelID code, qint64 start, qint64 end, float p) const;
    float countInsideSpans(ChannelID spanCode, ChannelID code) const;

    // Presence
    bool hasData(ChannelID code, SummaryType type) const;
    // Whether a counting session holds that kind of figure of the channel: a recorded session holds
    // every figure of a channel it has data for, and the count of every channel its machine records;
    // a summary-only one only what its device reported (never a percentile, which needs samples).
    // A day without is no 0 in a figure over days.
    bool holdsFigure(ChannelID code, SummaryType type) const;
    bool channelHasData(ChannelID code) const;
    bool channelExists(ChannelID code) const;

    // Setting aggregates. settingsMin gives FLT_MAX and settingsMax -FLT_MAX when no counting
    // session holds the setting.
    float settingsSum(ChannelID code) const;
    float settingsMax(ChannelID code) const;
    float settingsMin(ChannelID code) const;
    float settingsAvg(ChannelID code) const;
    float settingsWavg(ChannelID code) const;
    bool settingExists(ChannelID code) const;
    ChannelID getPressureChannel() const;

    // Therapy texts
    QString cpapModeText() const;
    int cpapMode() const;
    QString getPressureRelief() const;
    QString getPressureSettings() const;
    // The value of a channel's reference line of that kind.
    float calcValue(ChannelID code, schema::ChannelCalcType type) const;

    // Removes every remaining reference of the day to a purged machine.
    void removeMachine(Machine *m);

    QList<Session *> m_sessions;
    QHash<MachineType, Machine *> m_machines;
    bool m_summariesOpened = false;
    bool m_eventsOpened = false;
    float m_totalHours = 0;
    QHash<MachineType, float> m_hoursByType;
    QHash<ChannelID, qint64> m_eventCounts;
    QHash<ChannelID, double> m_eventCountsReal;
    bool m_totalHoursStale = true;
    // Set by the profile right after construction.
    QDate m_date;
    // Users that keep the day's events loaded (popped-out and snapshot graphs).
    int useCount = 0;

private:
    enum class Extreme { Min, Max, PhysMin, PhysMax };

    // Whether the session takes part in the day's figures.
    static bool counts(const Session *s);
    // Whether the session's summaries hold the kind of figure of the channel.
    static bool sessionHasKind(const Session *s, ChannelID code, SummaryType type);
    // A counting session of type, or with allTypes of any type but journal.
    static bool countsAs(const Session *s, MachineType type, bool allTypes);
    static QList<ChannelID> sortedChannels(const QList<ChannelID> &collected);
    // Earliest first (latest last) time of the counting sessions of type, or of every type but journal.
    qint64 sessionEdge(MachineType type, bool allTypes, bool latest) const;
    qint64 channelEdge(ChannelID code, bool latest) const;
    float overMembers(const QList<ChannelID> &members, float (Day::*figure)(ChannelID) const) const;
    float extreme(ChannelID code, Extreme kind) const;
    qint64 coveredTime(MachineType type, bool allTypes) const;
    float perCPAPHour(float events);
    float settingsExtreme(ChannelID code, bool largest) const;
    // Sum of the setting over the counting sessions holding it; holders is their number.
    float settingsTotal(ChannelID code, int &holders) const;
    // The largest "PAPMode" of the day toward zero; -1 when none.
    int largestMode() const;
    // settingsWavg rounded half away from zero.
    int roundedSetting(ChannelID code) const;
    // The loader of the day's CPAP machine; null with the text to show in its place.
    const CPAPLoader *cpapLoader(QString &failure) const;
};

// A pressure with one decimal, or "n/a" for the no-value markers of settingsMin/settingsMax.
QString formatPressure(float value);

// Names of a channel's summary lines, following the open profile's choice of statistics
// (its defaults when no profile is open): "<middle word> <label>", "<max word> <label>" and
// "<percentile>% <label>". A channel that is not registered gives an empty label.
QString calcMiddleLabel(ChannelID code);
QString calcMaxLabel(ChannelID code);
QString calcPercentileLabel(ChannelID code);
