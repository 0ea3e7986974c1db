#include "DormLib/profiles/profile.h"

#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"

#include <QMap>

#include <cmath>

namespace {

// Visits start, then each following date up to end; start is handled even when it lies after end.
template <class Visit>
void walkDates(const QDate &start, const QDate &end, Visit visit)
{
    QDate date = start;
    do {
        visit(date);
        date = date.addDays(1);
    } while (date <= end);
}

// Invalid dates stand for the last day with an enabled session of the type; false when the range
// still has no start.
bool resolveRange(const Profile &profile, MachineType type, QDate &start, QDate &end)
{
    if (!start.isValid())
        start = profile.lastEnabledDay(type);
    if (!end.isValid())
        end = profile.lastEnabledDay(type);
    return start.isValid();
}

// Calls visit for every day of the range with an enabled session of the type, summaries opened.
template <class Visit>
bool walkEnabledDays(const Profile &profile, MachineType type, QDate start, QDate end, Visit visit)
{
    if (!resolveRange(profile, type, start, end))
        return false;
    walkDates(start, end, [&](const QDate &date) {
        if (Day *day = profile.GetEnabledDay(date, type))
            visit(day);
    });
    return true;
}

// The first date from one date toward another (either direction, both included) that has what is
// looked for; invalid when none has.
template <class Has>
QDate scanDates(const QDate &from, const QDate &to, Has has)
{
    const int step = from <= to ? 1 : -1;
    for (QDate date = from;; date = date.addDays(step)) {
        if (has(date))
            return date;
        if (date == to)
            return QDate();
    }
}

enum class Extreme { Smallest, Largest };

// The extreme of a per-day figure over the enabled days that qualify; 0 when none does.
template <class Figure, class Qualifies>
float rangeExtreme(const Profile &profile, MachineType type, const QDate &start, const QDate &end,
                   Extreme kind, Figure figure, Qualifies qualifies)
{
    bool found = false;
    float result = 0;
    walkEnabledDays(profile, type, start, end, [&](Day *day) {
        if (!qualifies(day))
            return;
        const float value = figure(day);
        if (!found || (kind == Extreme::Smallest ? value < result : value > result))
            result = value;
        found = true;
    });
    return result;
}

// Only days that hold that kind of figure of the channel take part: a day of another device, or
// one known from a summary without it, is no 0.
auto holdsFigure(ChannelID code, SummaryType kind)
{
    return [code, kind](Day *day) { return day->holdsFigure(code, kind); };
}

} // namespace

Day *Profile::FindDay(const QDate &date, MachineType type) const
{
    Day *day = m_dayMap.value(date, nullptr);
    if (!day || (type != MT_UNKNOWN && !day->machine(type)))
        return nullptr;
    return day;
}

Day *Profile::FindEnabledDay(const QDate &date, MachineType type) const
{
    Day *day = m_dayMap.value(date, nullptr);
    if (!day)
        return nullptr;
    const bool enabled = type == MT_UNKNOWN ? day->hasEnabledSessions() : day->hasEnabledSessionsOf(type);
    return enabled ? day : nullptr;
}

Day *Profile::GetEnabledDay(const QDate &date, MachineType type) const
{
    Day *day = FindEnabledDay(date, type);
    if (day)
        day->openSummary();
    return day;
}

QList<Day *> Profile::daysInRange(MachineType type, const QDate &start, const QDate &end) const
{
    QList<Day *> days;
    if (!start.isValid() || !end.isValid())
        return days;
    walkDates(start, end, [&](const QDate &date) {
        if (Day *day = FindEnabledDay(date, type))
            days.append(day);
    });
    return days;
}

int Profile::countEnabledDays(MachineType type, const QDate &start, const QDate &end) const
{
    if (!start.isValid() || !end.isValid())
        return 0;
    int count = 0;
    walkDates(start, end, [&](const QDate &date) {
        if (FindEnabledDay(date, type))
            ++count;
    });
    return count;
}

int Profile::countCompliantDays(MachineType type, const QDate &start, const QDate &end) const
{
    if (!start.isValid() || !end.isValid())
        return 0;
    const float threshold = cpap->complianceHours();
    int count = 0;
    walkDates(start, end, [&](const QDate &date) {
        Day *day = FindEnabledDay(date, type);
        if (day && day->hours(type) >= threshold)
            ++count;
    });
    return count;
}

float Profile::rangeCount(ChannelID code, MachineType type, const QDate &start, const QDate &end) const
{
    double total = 0;
    walkEnabledDays(*this, type, start, end, [&](Day *day) { total += day->count(code); });
    return float(total);
}

double Profile::rangeSum(ChannelID code, MachineType type, const QDate &start, const QDate &end) const
{
    double total = 0;
    walkEnabledDays(*this, type, start, end, [&](Day *day) { total += day->sum(code); });
    return total;
}

float Profile::rangeHours(MachineType type, const QDate &start, const QDate &end) const
{
    double total = 0;
    walkEnabledDays(*this, type, start, end, [&](Day *day) { total += day->hours(type); });
    return float(total);
}

float Profile::rangeTimeAbove(ChannelID code, MachineType type, const QDate &start, const QDate &end,
                              float threshold) const
{
    float total = 0;
    walkEnabledDays(*this, type, start, end,
                    [&](Day *day) { total += day->timeAboveThreshold(code, threshold); });
    return total;
}

float Profile::rangeTimeBelow(ChannelID code, MachineType type, const QDate &start, const QDate &end,
                              float threshold) const
{
    float total = 0;
    walkEnabledDays(*this, type, start, end,
                    [&](Day *day) { total += day->timeBelowThreshold(code, threshold); });
    return total;
}

float Profile::rangeAvg(ChannelID code, MachineType type, const QDate &start, const QDate &end) const
{
    const auto qualifies = holdsFigure(code, SummaryType::Average);
    double total = 0;
    int count = 0;
    walkEnabledDays(*this, type, start, end, [&](Day *day) {
        if (!qualifies(day))
            return;
        total += day->sum(code);
        count = int(float(count) + day->count(code));
    });
    return count == 0 ? 0.0F : float(total / count);
}

float Profile::rangeWavg(ChannelID code, MachineType type, const QDate &start, const QDate &end) const
{
    const auto qualifies = holdsFigure(code, SummaryType::WeightedAverage);
    double weighted = 0;
    double hours = 0;
    walkEnabledDays(*this, type, start, end, [&](Day *day) {
        if (!qualifies(day))
            return;
        const double h = day->hours();
        weighted += day->wavg(code) * h;
        hours += h;
    });
    return hours == 0 ? 0.0F : float(weighted / hours);
}

float Profile::rangeMin(ChannelID code, MachineType type, const QDate &start, const QDate &end) const
{
    return rangeExtreme(*this, type, start, end, Extreme::Smallest, [code](Day *day) { return day->Min(code); },
                        holdsFigure(code, SummaryType::Minimum));
}

float Profile::rangeMax(ChannelID code, MachineType type, const QDate &start, const QDate &end) const
{
    return rangeExtreme(*this, type, start, end, Extreme::Largest, [code](Day *day) { return day->Max(code); },
                        holdsFigure(code, SummaryType::Maximum));
}

float Profile::rangeSettingsMin(ChannelID code, MachineType type, const QDate &start, const QDate &end) const
{
    return rangeExtreme(
        *this, type, start, end, Extreme::Smallest, [code](Day *day) { return day->settingsMin(code); },
        [](Day *) { return true; });
}

float Profile::rangeSettingsMax(ChannelID code, MachineType type, const QDate &start, const QDate &end) const
{
    return rangeExtreme(
        *this, type, start, end, Extreme::Largest, [code](Day *day) { return day->settingsMax(code); },
        [](Day *) { return true; });
}

float Profile::rangePercentile(ChannelID code, MachineType type, const QDate &start, const QDate &end,
                               float fraction) const
{
    QMap<float, qint64> weights;
    qint64 total = 0;
    bool used = false;
    walkEnabledDays(*this, type, start, end, [&](Day *day) {
        if (day->summaryOnly())
            return;
        used = true;
        for (Session *s : day->sessions()) {
            if (!s || !s->enabled() || !s->s_valueSummary.contains(code))
                continue;
            float gain = s->s_gain.value(code, 0.0F);
            if (gain == 0)
                gain = 1.0F;
            const TimeHistogram times = s->s_timeSummary.value(code);
            for (auto it = times.cbegin(); it != times.cend(); ++it) {
                weights[float(it.key()) * gain] += it.value();
                total += it.value();
            }
        }
    });
    // Without any weight there is no time to rank values by.
    if (!used || weights.isEmpty() || total == 0)
        return 0;

    const QList<float> values = weights.keys();
    const QList<qint64> counts = weights.values();
    const double target = std::floor(double(fraction) * double(total));
    qint64 running = 0;
    for (int i = 0; i < values.size(); ++i) {
        running += counts[i];
        if (double(running) > target)
            return values[i];
        if (double(running) == target) {
            if (i + 1 == values.size())
                return values[i];
            // Ranks taken at the middle of each value's weight.
            const double rank = (double(running) - counts[i] * 0.5) * 100.0 / double(total);
            const double nextRank = (double(running) + counts[i + 1] - counts[i + 1] * 0.5) * 100.0 / double(total);
            const double p = double(fraction) * 100.0;
            return float(values[i] + (double(values[i + 1]) - values[i]) * (p - rank) / (nextRank - rank));
        }
    }
    return values.last();
}

QDate Profile::firstDay(MachineType type) const
{
    if (type == MT_UNKNOWN || !m_firstDay.isValid() || !m_lastDay.isValid())
        return m_firstDay;
    const QDate found = scanDates(m_firstDay, m_lastDay, [&](const QDate &d) { return FindDay(d, type); });
    return found.isValid() ? found : m_lastDay;
}

QDate Profile::lastDay(MachineType type) const
{
    if (type == MT_UNKNOWN || !m_firstDay.isValid() || !m_lastDay.isValid())
        return m_lastDay;
    const QDate found = scanDates(m_lastDay, m_firstDay, [&](const QDate &d) { return FindDay(d, type); });
    return found.isValid() ? found : m_firstDay;
}

QDate Profile::firstEnabledDay(MachineType type) const
{
    if (type == MT_UNKNOWN)
        return m_firstDay;
    const QDate lo = firstDay(type);
    const QDate hi = lastDay(type);
    if (!lo.isValid() || !hi.isValid() || lo > hi)
        return QDate();
    const QDate found = scanDates(lo, hi, [&](const QDate &d) { return FindEnabledDay(d, type); });
    return found.isValid() ? found : hi;
}

QDate Profile::lastEnabledDay(MachineType type) const
{
    if (type == MT_UNKNOWN)
        return m_lastDay;
    const QDate hi = lastDay(type);
    const QDate lo = firstDay(type);
    if (!lo.isValid() || !hi.isValid() || hi < lo)
        return QDate();
    const QDate found = scanDates(hi, lo, [&](const QDate &d) { return FindEnabledDay(d, type); });
    return found.isValid() ? found : lo;
}

bool Profile::hasChannel(ChannelID code) const
{
    for (Machine *machine : m_machlist) {
        if (machine && machine->hasChannel(code))
            return true;
    }
    return false;
}

bool Profile::channelHasData(ChannelID code) const
{
    if (!m_firstDay.isValid() || !m_lastDay.isValid())
        return false;
    return scanDates(m_lastDay, m_firstDay, [&](const QDate &d) {
               Day *day = m_dayMap.value(d, nullptr);
               return day && day->channelHasData(code);
           })
        .isValid();
}
