#include "pages/statistics.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/speedCheck.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <limits>

SummaryInfo summaryInfo;

namespace {

// The range the report settings were last refreshed to; invalid until then.
QDate lastReportRangeStart;
QDate lastReportRangeEnd;

SpeedCheck &statisticsSpeedCheck()
{
    static SpeedCheck check(500, QString());
    return check;
}

// An invalid date counts as earlier than every valid one.
QDate laterOf(const QDate &a, const QDate &b)
{
    if (!a.isValid())
        return b;
    if (!b.isValid())
        return a;
    return a < b ? b : a;
}

QDate earlierOf(const QDate &a, const QDate &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() ? b : a;
    return a < b ? a : b;
}

// The valid one of two dates, or the one chosen by pick when both are valid.
QDate eitherDate(const QDate &a, const QDate &b, bool later)
{
    if (!a.isValid())
        return b;
    if (!b.isValid())
        return a;
    return later ? laterOf(a, b) : earlierOf(a, b);
}

bool profileHasChannelCode(const QString &code)
{
    const ChannelID id = schema::channel[code].id();
    return id != 0 && p_profile->hasChannel(id);
}

// Counts the enabled CPAP days from first to last, and those of them whose machine records
// obstructive or central hypopneas.
void countHypopneaDays(const QDate &first, const QDate &last, int &days, int &covered)
{
    days = 0;
    covered = 0;
    if (!first.isValid() || !last.isValid())
        return;
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        Day *day = p_profile->GetEnabledDay(d, MT_CPAP);
        if (!day)
            continue;
        ++days;
        Machine *m = day->machine(MT_CPAP);
        if (m && m->hasObstructiveOrCentralHypopnea())
            ++covered;
    }
}

} // namespace

bool hypopneasRecordedSomewhere(const QDate &first, const QDate &last)
{
    int days = 0;
    int covered = 0;
    countHypopneaDays(first, last, days, covered);
    return covered > 0;
}

bool hypopneasRecordedThroughout(const QDate &first, const QDate &last)
{
    int days = 0;
    int covered = 0;
    countHypopneaDays(first, last, days, covered);
    return covered == days;
}

// ---- rows -------------------------------------------------------------------

ChannelID StatisticsLine::channel() const
{
    return schema::channel.contains(src) ? schema::channel[src].id() : 0;
}

Statistics::Statistics(QObject *parent) : QObject(parent)
{
    using C = StatisticsCalc;
    const bool clinical = p_profile && p_profile->cpap->clinicalMode();
    auto add = [this](const QString &src, C calc, MachineType type = MT_CPAP) { rows.append({src, calc, type}); };

    add(tr("CPAP Statistics"), C::Heading);
    if (!clinical) {
        add(QStringLiteral("1"), C::PermissiveNote);
        add(QStringLiteral("2"), C::PermissiveNote);
        // Whether there are disabled sessions is only known once the report's range is summarised,
        // so the usage table decides at that point whether to show this note.
        add(QStringLiteral("3"), C::PermissiveNote);
    }
    add(QStringLiteral("4"), C::PeriodNote);
    add(QString(), C::DataSummary);
    add(QString(), C::ColumnHeaders);
    add(tr("CPAP Usage"), C::Subheading);
    add(tr("Total Days"), C::TotalDays);
    add(tr("Used Days"), C::UsedDays);
    add(tr("Days Not Used"), C::DaysNotUsed);
    add(tr("Used Days %1%2 hrs/day"), C::UsedDaysCompliant);
    add(tr("Used Days %1%2 hrs/day"), C::UsedDaysNonCompliant);
    add(tr("Percent Total Days %1%2 hrs/day"), C::PercentTotalDaysCompliant);
    add(tr("Percent Used Days %1%2 hrs/day"), C::PercentUsedDaysCompliant);
    add(tr("Average Hours per Night"), C::AverageHours);
    add(tr("Median Hours per Night"), C::MedianHours);
    add(tr("Therapy Efficacy"), C::Subheading);
    add(QStringLiteral("AHI"), C::AhiOrRdi);
    if (p_profile && p_profile->general->calculateRDI())
        add(txtAHI, C::Ahi);
    add(tr("AHI Median"), C::MedianAhi);
    if (p_profile) {
        const QDate first = p_profile->firstDay(MT_CPAP);
        const QDate last = p_profile->lastDay(MT_CPAP);
        if (first.isValid() && last.isValid() && first <= last && hypopneasRecordedSomewhere(first, last)) {
            add(txtOAHI, C::ObstructiveAhi);
            add(txtCAHI, C::CentralAhi);
        }
    }
    for (const char *code : {"AllApnea", "Obstructive", "Hypopnea", "ObstructiveHypopnea", "CentralHypopnea", "Apnea",
                             "ClearAirway", "RERA", "FlowLimit"})
        add(QLatin1String(code), C::PerHour);
    add(QStringLiteral("FLG"), C::Percentile);
    add(QStringLiteral("SensAwake"), C::PerHour);
    add(QStringLiteral("CSR"), C::PercentOfTime);
    if (!clinical && p_profile) {
        const bool flagging = p_profile->cpap->userEventFlagging();
        const bool userFlags = flagging && (profileHasChannelCode(QStringLiteral("UserFlag1")) ||
                                            profileHasChannelCode(QStringLiteral("UserFlag2")));
        const bool steady =
            p_profile->cpap->steadyBreathing() != 0 && profileHasChannelCode(QStringLiteral("SteadyBreathing"));
        if (userFlags || steady) {
            add(tr("Other Statistics"), C::Subheading);
            if (flagging) {
                add(QStringLiteral("UserFlag1"), C::PerHour);
                add(QStringLiteral("UserFlag2"), C::PerHour);
            }
            if (p_profile->cpap->steadyBreathing() != 0)
                add(QStringLiteral("SteadyBreathing"), C::WeightedAverage);
        }
    }
    add(tr("Leak Statistics"), C::Subheading);
    for (C calc : {C::WeightedAverage, C::Percentile, C::AboveThreshold})
        add(QStringLiteral("Leak"), calc);
    add(tr("Pressure Statistics"), C::Subheading);
    for (const char *code : {"Pressure", "PressureSet"}) {
        for (C calc : {C::WeightedAverage, C::Minimum, C::Maximum, C::Percentile})
            add(QLatin1String(code), calc);
    }
    for (const char *code : {"EPAP", "EPAPSet"}) {
        for (C calc : {C::WeightedAverage, C::Minimum, C::Maximum})
            add(QLatin1String(code), calc);
    }
    for (const char *code : {"IPAP", "IPAPSet"}) {
        for (C calc : {C::WeightedAverage, C::Percentile, C::Minimum, C::Maximum})
            add(QLatin1String(code), calc);
    }
    add(QString(), C::Separator, MT_OXIMETER);
    add(tr("Oximeter Statistics"), C::Heading, MT_OXIMETER);
    add(QString(), C::DataSummary, MT_OXIMETER);
    add(QString(), C::ColumnHeaders, MT_OXIMETER);
    add(tr("Oximeter Usage"), C::Subheading);
    add(tr("Total Days"), C::TotalDays, MT_OXIMETER);
    add(tr("Used Days"), C::UsedDays, MT_OXIMETER);
    add(tr("Days Not Used"), C::DaysNotUsed, MT_OXIMETER);
    add(tr("Blood Oxygen Saturation"), C::Subheading);
    add(QStringLiteral("SPO2"), C::WeightedAverage, MT_OXIMETER);
    add(QStringLiteral("SPO2"), C::Minimum, MT_OXIMETER);
    add(QStringLiteral("SPO2Drop"), C::PerHour, MT_OXIMETER);
    add(QStringLiteral("SPO2Drop"), C::PercentOfTime, MT_OXIMETER);
    add(tr("Pulse Rate"), C::Subheading);
    for (C calc : {C::WeightedAverage, C::Minimum, C::Maximum})
        add(QStringLiteral("Pulse"), calc, MT_OXIMETER);
    add(QStringLiteral("PulseChange"), C::PerHour, MT_OXIMETER);

    const int percent = p_profile ? int(p_profile->general->prefCalcPercentile()) : 95;
    char buffer[20];
    std::snprintf(buffer, sizeof buffer, "%d%% %%1", percent);
    calcNames = {{C::Undefined, QString()},
                 {C::Median, tr("%1 Median")},
                 {C::Average, tr("Average %1")},
                 {C::WeightedAverage, tr("Average %1")},
                 {C::Percentile, tr(buffer)},
                 {C::Minimum, tr("Min %1")},
                 {C::Maximum, tr("Max %1")},
                 {C::PerHour, tr("%1 Index")},
                 {C::PercentOfTime, tr("% of time in %1")},
                 {C::AboveThreshold, tr("% of time above %1 threshold")},
                 {C::BelowThreshold, tr("% of time below %1 threshold")}};
    machineNames = {{MT_UNKNOWN, tr("Unknown")},
                    {MT_CPAP, tr("CPAP")},
                    {MT_OXIMETER, tr("Oximetry")},
                    {MT_SLEEPSTAGE, tr("Sleep Stage")}};
}

Statistics::~Statistics() = default;

// ---- range summaries --------------------------------------------------------

void SummaryInfo::reset()
{
    disabledSessions = 0;
    daysWithDisabledSessions = 0;
    longestDisabledMinutes = 0;
    totalDisabledMinutes = 0;
    start = QDate();
    end = QDate();
}

void SummaryInfo::update(const QDate &from, const QDate &to)
{
    if (!from.isValid() || !to.isValid() || (from == start && to == end) || !p_profile)
        return;
    SpeedCheck &check = statisticsSpeedCheck();
    check.next(500, QStringLiteral("SummaryInfo::update(") + from.toString() + QStringLiteral(" - ") + to.toString() +
                        QStringLiteral(")"));
    reset();
    start = from;
    end = to;
    for (QDate d = to; d >= from; d = d.addDays(-1)) {
        Day *day = p_profile->GetDay(d, MT_UNKNOWN);
        if (!day)
            continue;
        int disabled = 0;
        for (Session *s : day->getSessions(MT_CPAP, true)) {
            const double length = double(std::max<qint64>(0, s->last() - s->first()));
            if (s->enabled(true))
                continue;
            ++disabled;
            totalDisabledMinutes += length;
            longestDisabledMinutes = std::max(longestDisabledMinutes, length);
        }
        if (disabled > 0) {
            disabledSessions += disabled;
            ++daysWithDisabledSessions;
        }
    }
    totalDisabledMinutes /= 60000.0;
    longestDisabledMinutes /= 60000.0;
    check.check();
}

void adjustReportRange(QDate &start, QDate &end)
{
    QDate bound;
    if (p_profile->general->statReportMode() == 2) {
        start = laterOf(start, p_profile->general->statReportRangeStart());
        bound = p_profile->general->statReportRangeEnd();
    } else {
        bound = p_profile->general->statReportDate();
    }
    end = earlierOf(end, bound);
    start = earlierOf(laterOf(start, p_profile->firstDay(MT_UNKNOWN)), end);
    summaryInfo.update(start, end);
}

QString disabledSessionText(const QString &src)
{
    bool ok = false;
    const int number = src.toInt(&ok, 10);
    if (!ok)
        return QString();
    switch (number) {
    case 1:
        return QObject::tr("Permissive Mode");
    case 2:
        if (summaryInfo.disabledSessions > 0)
            return QObject::tr("Total disabled sessions: %1, found in %2 days")
                .arg(summaryInfo.disabledSessions)
                .arg(summaryInfo.daysWithDisabledSessions);
        return QObject::tr("Total disabled sessions: %1").arg(summaryInfo.disabledSessions);
    case 3:
        return QObject::tr("Duration of longest disabled session: %1 minutes, Total duration of all disabled "
                           "sessions: %2 minutes.")
            .arg(summaryInfo.longestDisabledMinutes, 0, 'f', 1)
            .arg(summaryInfo.totalDisabledMinutes, 0, 'f', 1);
    case 4: {
        const qint64 days = summaryInfo.start.isValid() && summaryInfo.end.isValid()
                                ? summaryInfo.start.daysTo(summaryInfo.end) + 1
                                : 0;
        return QObject::tr("The reporting period is %1 days between %2 and %3")
            .arg(days)
            .arg(reportDate(summaryInfo.start), reportDate(summaryInfo.end));
    }
    default:
        return QString();
    }
}

QString reportDate(const QDate &date)
{
    return QLocale().toString(date, shortDateFormat);
}

float rangeIndex(const QList<ChannelID> &channels, bool withRera, const QDate &start, const QDate &end)
{
    float events = 0;
    for (ChannelID code : channels)
        events += p_profile->rangeCount(code, MT_CPAP, start, end);
    if (withRera)
        events += p_profile->rangeCount(ch::RERA, MT_CPAP, start, end);
    const float hours = p_profile->rangeHours(MT_CPAP, start, end);
    return hours > 0 ? events / hours : 0.0F;
}

float rangeAhi(const QDate &start, const QDate &end)
{
    return rangeIndex(ahiChannels, p_profile->general->calculateRDI(), start, end);
}

bool rangeHasFigure(ChannelID code, SummaryType kind, MachineType type, const QDate &start, const QDate &end)
{
    const QList<Day *> days = p_profile->daysInRange(type, start, end);
    return std::any_of(days.cbegin(), days.cend(), [&](Day *day) {
        day->openSummary();
        return day->holdsFigure(code, kind);
    });
}

double rangeHoursHolding(ChannelID code, SummaryType kind, MachineType type, const QDate &start, const QDate &end)
{
    double hours = 0;
    for (Day *day : p_profile->daysInRange(type, start, end)) {
        day->openSummary();
        if (day->holdsFigure(code, kind))
            hours += day->hours(type);
    }
    return hours;
}

float rangeObstructiveAhi(const QDate &start, const QDate &end)
{
    return rangeIndex(obstructiveChannels, false, start, end);
}

float rangeCentralAhi(const QDate &start, const QDate &end)
{
    return rangeIndex(centralChannels, false, start, end);
}

float dayUsageHours(Day &day)
{
    return day.hours(MT_CPAP);
}

float dayAhi(Day &day)
{
    return rangeAhi(day.m_date, day.m_date);
}

float rangeDailyMedian(const QDate &start, const QDate &end, const std::function<float(Day &)> &perDay)
{
    QList<float> values;
    for (Day *day : p_profile->daysInRange(MT_CPAP, start, end))
        values.append(perDay(*day));
    const qsizetype n = values.size();
    if (n == 0)
        return std::numeric_limits<float>::infinity();
    const qsizetype h = n / 2;
    std::nth_element(values.begin(), values.begin() + h, values.end());
    if (n % 2 == 1)
        return values[h];
    const float upper = values[h];
    const float lower = *std::max_element(values.begin(), values.begin() + h);
    return (lower + upper) * 0.5F;
}

bool machineFirstDayLater(const Machine *a, const Machine *b)
{
    return a->m_firstDay.isValid() && (!b->m_firstDay.isValid() || a->m_firstDay > b->m_firstDay);
}

QDate firstReportDay()
{
    // The earlier of the two, so that years of CPAP data are not hidden behind a recent oximeter.
    return eitherDate(p_profile->firstEnabledDay(MT_CPAP), p_profile->firstEnabledDay(MT_OXIMETER), false);
}

QDate lastReportDay()
{
    const QDate last = eitherDate(p_profile->lastEnabledDay(MT_CPAP), p_profile->lastEnabledDay(MT_OXIMETER), true);
    return last.isValid() ? earlierOf(last, QDate::currentDate()) : last;
}

// ---- report date range and periods -----------------------------------------

void Statistics::resetReportDateRange()
{
    lastReportRangeStart = QDate();
    lastReportRangeEnd = QDate();
}

void Statistics::updateReportDateRange()
{
    if (!p_profile)
        return;
    const QDate end = lastReportDay();
    const QDate start = firstReportDay();
    if (!start.isValid() || !end.isValid())
        return;
    if (end == lastReportRangeEnd && start == lastReportRangeStart)
        return;
    p_profile->general->setStatReportRangeStart(start);
    p_profile->general->setStatReportRangeEnd(end);
    p_profile->general->setStatReportDate(end);
    lastReportRangeEnd = end;
    lastReportRangeStart = start;
}

Period::Period(const QDate &first, const QDate &last, bool &reached, int offset, bool inMonths, QString &header)
{
    if (reached)
        return;
    QDate from = inMonths ? last.addMonths(offset).addDays(1) : last.addDays(offset);
    if (!(from > first)) {
        if (from < first && p_profile->general->statReportMode() == 2)
            header = QObject::tr("Everything");
        reached = true;
        from = first;
    }
    const QLocale locale = QLocale::system();
    header += QStringLiteral("<br>") + locale.toString(from, QLocale::ShortFormat);
    // A range's ends on lines of their own: five columns of "d MMM yyyy - d MMM yyyy" are wider
    // than the page in a window of 1280 pixels, and a date broken inside ran into its neighbour.
    if (offset != 0)
        header += QStringLiteral(" -<br>") + locale.toString(last, QLocale::ShortFormat);
    start = from;
    end = last;
    this->header = header;
}
