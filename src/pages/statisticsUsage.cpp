#include "pages/dailySidePanel.h"
#include "pages/statistics.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {

using C = StatisticsCalc;

// A column of the standard and date-range tables: its name and how far back it starts.
struct Column
{
    QString name;
    int offset;
    bool inMonths;
};

qint64 daysInclusive(const QDate &start, const QDate &end)
{
    return start.daysTo(end) + 1;
}

// A period's heading: never broken but at its line breaks, and kept apart from the column on its
// left.
const QString kPeriodCellStyle = QStringLiteral("white-space:nowrap; padding-left:12px");
// A period's figure: kept apart from the figure on its left where it is wider than its heading.
const QString kFigureCellStyle = QStringLiteral("padding-left:6px");

QString headingRow(int columns, const QString &text)
{
    return QStringLiteral("<tr bgcolor='%1'><th colspan=%2 align=center><font size='+2'>%3</font></th></tr>")
        .arg(headingColor)
        .arg(columns)
        .arg(text);
}

// The kind of stored figure a row of measured values is made from; false for rows of events.
bool measuredFigure(StatisticsCalc calc, SummaryType &kind)
{
    switch (calc) {
    case C::Average:
        kind = SummaryType::Average;
        return true;
    case C::WeightedAverage:
        kind = SummaryType::WeightedAverage;
        return true;
    case C::Minimum:
        kind = SummaryType::Minimum;
        return true;
    case C::Maximum:
        kind = SummaryType::Maximum;
        return true;
    case C::Median:
    case C::Percentile:
    case C::AboveThreshold:
    case C::BelowThreshold:
        // Ranked and timed from the samples.
        kind = SummaryType::Percentile;
        return true;
    default:
        return false;
    }
}

QString valueCell(const StatisticsLine &line, MachineType type, const QDate &start, const QDate &end)
{
    const ChannelID code = line.channel();
    QString pattern = QStringLiteral("%1");
    if (line.calc == C::PercentOfTime || line.calc == C::AboveThreshold || line.calc == C::BelowThreshold)
        pattern = QStringLiteral("%1%");
    if (code == 0)
        return pattern.arg(0.0, 0, 'f', 2);
    // A figure no day of the period holds is unknown, not 0: summary-only days often report
    // neither leak nor pressure. Event indices stay, as no event there is a real 0.
    SummaryType kind = SummaryType::Count;
    if (measuredFigure(line.calc, kind) && !rangeHasFigure(code, kind, type, start, end))
        return QStringLiteral("-");
    const Profile &p = *p_profile;
    double value = 0;
    switch (line.calc) {
    case C::Median:
        value = p.rangePercentile(code, type, start, end, 0.5F);
        break;
    case C::Average:
        value = p.rangeAvg(code, type, start, end);
        break;
    case C::WeightedAverage:
        value = p.rangeWavg(code, type, start, end);
        break;
    case C::Percentile:
        value = p.rangePercentile(code, type, start, end, float(p.general->prefCalcPercentile() / 100.0));
        break;
    case C::Minimum:
        value = p.rangeMin(code, type, start, end);
        break;
    case C::Maximum:
        value = p.rangeMax(code, type, start, end);
        break;
    case C::PerHour:
        value = p.rangeCount(code, type, start, end) / p.rangeHours(type, start, end);
        break;
    case C::PercentOfTime:
        value = 100.0F / p.rangeHours(type, start, end) * float(p.rangeSum(code, type, start, end)) / 3600.0F;
        break;
    // Shares of the time the channel was recorded: a night known only from its summary has no
    // time above or below.
    case C::AboveThreshold:
        value = p.rangeTimeAbove(code, type, start, end, schema::channel[code].upperThreshold()) / 60.0F *
                (100.0F / float(rangeHoursHolding(code, kind, type, start, end)));
        break;
    case C::BelowThreshold:
        value = p.rangeTimeBelow(code, type, start, end, schema::channel[code].lowerThreshold()) / 60.0F *
                (100.0F / float(rangeHoursHolding(code, kind, type, start, end)));
        break;
    default:
        return pattern.arg(0.0, 0, 'f', 2);
    }
    // The range statistics give these single-precision limits for "no data".
    const float asFloat = float(value);
    if (asFloat == std::numeric_limits<float>::min() || asFloat == std::numeric_limits<float>::max())
        return QStringLiteral("Err");
    return reportNumber(value, pattern);
}

} // namespace

QString rowCellText(const StatisticsLine &line, const QDate &start, const QDate &end, int typeOverride)
{
    const MachineType type = typeOverride != 0 ? MachineType(typeOverride) : line.type;
    const Profile &p = *p_profile;
    const int d = p.countEnabledDays(type, start, end);
    switch (line.calc) {
    case C::DataSummary:
    case C::UsedDays:
        return QString::number(d);
    case C::TotalDays:
        return QString::number(daysInclusive(start, end));
    default:
        break;
    }
    if (d == 0)
        return QStringLiteral("-");
    const QString plain = QStringLiteral("%1");
    const QString percent = QStringLiteral("%1%");
    switch (line.calc) {
    case C::Undefined:
    case C::ColumnHeaders:
    case C::Subheading:
        return QString();
    case C::AhiOrRdi:
        return reportNumber(rangeAhi(start, end), plain);
    case C::AverageHours: {
        const float hours = p.rangeHours(type, start, end) / float(d);
        return std::isfinite(hours) ? formatHoursMinutes(hours) : QStringLiteral("-");
    }
    case C::PercentTotalDaysCompliant: {
        const int c = p.countCompliantDays(type, start, end);
        return reportNumber(float(float(c) * 100.0F / float(daysInclusive(start, end))), percent);
    }
    case C::DaysNotUsed:
        return QString::number(float(daysInclusive(start, end) - d), 'g', 6);
    case C::UsedDaysCompliant:
        return QString::number(p.countCompliantDays(type, start, end));
    case C::PercentUsedDaysCompliant:
        return reportNumber(float(p.countCompliantDays(type, start, end)) * 100.0F / float(d), percent);
    case C::UsedDaysNonCompliant:
        return QString::number(std::max(0, d - p.countCompliantDays(type, start, end)));
    case C::MedianHours: {
        const float m = rangeDailyMedian(start, end, dayUsageHours);
        return std::isfinite(m) ? formatHoursMinutes(m) : QStringLiteral("-");
    }
    case C::MedianAhi:
        return reportNumber(rangeDailyMedian(start, end, dayAhi), plain);
    case C::Ahi: {
        float events = 0;
        for (ChannelID code : ahiChannels)
            events += p.rangeCount(code, MT_CPAP, start, end);
        const float hours = p.rangeHours(MT_CPAP, start, end);
        return reportNumber(hours > 0 ? events / hours : 0.0F, plain);
    }
    case C::ObstructiveAhi:
    case C::CentralAhi:
        if (start.isValid() && end.isValid() && !(end < start) && !hypopneasRecordedThroughout(start, end))
            return QStringLiteral("<span title='%1'>-</span>")
                .arg(Statistics::tr("Not available for all devices in this period"));
        return reportNumber(line.calc == C::ObstructiveAhi ? rangeObstructiveAhi(start, end)
                                                           : rangeCentralAhi(start, end),
                            plain);
    default:
        return valueCell(line, type, start, end);
    }
}

QString Statistics::GenerateCPAPUsage() const
{
    qDebug() << "Statistics::GenerateCPAPUsage: entered";
    // The report's range is summarised afresh below, whatever range was summarised before.
    summaryInfo.reset();
    if (!p_profile)
        return QString();
    const QList<Machine *> machines = p_profile->GetMachines(MT_CPAP) + p_profile->GetMachines(MT_OXIMETER);
    bool anyDay = false;
    for (const Machine *m : machines)
        anyDay = anyDay || !m->m_days.isEmpty();
    if (!anyDay)
        return QString();

    QString html;
    html.reserve(10000);
    html += QStringLiteral("<font size='+0'>");
    QDate end = p_profile->lastDay(MT_UNKNOWN);
    QDate start = p_profile->firstDay(MT_UNKNOWN);
    adjustReportRange(start, end);
    html += QStringLiteral("<div align=center><font size='+0'><table class=curved ") + tableWidth +
            QStringLiteral(">");

    int months = 0;
    switch (p_profile->general->statReportMode()) {
    case 1: {
        const QDate t = end.addMonths(-12);
        start = t.addDays(t.daysInMonth() - t.day() + 1);
        adjustReportRange(start, end);
        months = (end.year() - start.year()) * 12 + end.month() - start.month();
        months = qBound(0, months, 11) + 1;
        break;
    }
    case 0:
        start = end.addYears(-1).addDays(1);
        adjustReportRange(start, end);
        break;
    case 2:
        start = p_profile->general->statReportRangeStart();
        end = p_profile->general->statReportRangeEnd();
        adjustReportRange(start, end);
        break;
    default:
        break;
    }

    MachineType oximetryType = MT_OXIMETER;
    if (p_profile->countEnabledDays(MT_OXIMETER, start, end) == 0) {
        const ChannelID spo2 = schema::channel[QStringLiteral("SPO2")].id();
        const ChannelID pulse = schema::channel[QStringLiteral("Pulse")].id();
        if ((spo2 != 0 && p_profile->hasChannel(spo2)) || (pulse != 0 && p_profile->hasChannel(pulse)))
            oximetryType = MT_CPAP;
    }
    const bool rdi = p_profile->general->calculateRDI();
    const QString indexLabel = rdi ? txtRDI : txtAHI;
    const QString compliance = QString::number(p_profile->cpap->complianceHours(), 'g');
    const bool monthly = p_profile->general->statReportMode() == 1;

    QList<Period> periods;
    bool skip = false;
    int counter = 0;
    for (const StatisticsLine &line : rows) {
        const int n = int(periods.size());
        const MachineType lineType = line.type == MT_OXIMETER ? oximetryType : line.type;
        if (line.calc == C::Heading) {
            if (!summaryInfo.start.isValid() || !summaryInfo.end.isValid()) {
                skip = true;
                continue;
            }
            const QDate first = summaryInfo.start;
            const QDate last = summaryInfo.end;
            periods.clear();
            if (monthly) {
                periods.append(Period());
                periods.last().start = periods.last().end = last;
                periods.last().header = tr("Last Session");
                QDate cursor = last;
                int made = 0;
                while (made < months) {
                    QDate monthStart(cursor.year(), cursor.month(), 1);
                    if (monthStart < first)
                        monthStart = first;
                    Period period;
                    period.start = monthStart;
                    period.end = cursor;
                    period.header = QLocale().toString(monthStart, QStringLiteral("MMMM<br>yyyy"));
                    periods.append(period);
                    ++made;
                    cursor = monthStart.addDays(-1);
                    if (!(cursor > first))
                        break;
                }
                while (made < months) {
                    Period blank;
                    blank.start = blank.end = last;
                    periods.append(blank);
                    ++made;
                }
            } else {
                const int mode = p_profile->general->statReportMode();
                bool reached = false;
                const Column columns[] = {{tr("Most Recent"), 0, false},
                                          {tr("Last Week"), -6, false},
                                          {tr("Last 30 Days"), -29, false},
                                          {tr("Last 6 Months"), -6, true},
                                          mode == 0 ? Column{tr("Last Year"), -12, true}
                                                    : Column{tr("Everything"), int(-first.daysTo(last)), false}};
                for (const auto &column : columns) {
                    QString header = column.name;
                    periods.append(Period(first, last, reached, column.offset, column.inMonths, header));
                }
            }
            const int count = p_profile->countEnabledDays(lineType, first, last);
            if (count > 0) {
                html += headingRow(int(periods.size()) + 1, line.src);
                skip = false;
            } else {
                skip = true;
            }
            continue;
        }
        if (skip)
            continue;
        switch (line.calc) {
        case C::Undefined:
            continue;
        case C::ColumnHeaders:
            html += QStringLiteral("<tr><td><b>%1</b></td>").arg(tr("Details"));
            for (const Period &period : periods) {
                html += QStringLiteral("<td align='right' style='%4' onmouseover='ChangeColor(this, \"#eeeeee\");' "
                                       "onmouseout='ChangeColor(this, \"#ffffff\");' "
                                       "onclick='alert(\"overview=%1,%2\");'><b>%3</b></td>")
                            .arg(period.start.toString(Qt::ISODate), period.end.toString(Qt::ISODate), period.header,
                                 kPeriodCellStyle);
            }
            html += QStringLiteral("</tr>");
            continue;
        case C::Subheading:
            html += QStringLiteral("<tr bgcolor='%1'><td colspan=%2 align=center><b>%3</b></td></tr>")
                        .arg(subheadingColor)
                        .arg(n + 1)
                        .arg(line.src);
            counter = 0;
            continue;
        case C::DataSummary: {
            const QDate f = p_profile->firstDay(lineType);
            const QDate l = p_profile->lastDay(lineType);
            const int d = p_profile->countEnabledDays(lineType, f, l);
            const QString name = machineNames.value(line.type);
            QString text;
            if (d == 1)
                text = tr("Database has %1 day of %2 Data on %3").arg(1).arg(name, reportDate(l));
            else if (d > 1)
                text = tr("Database has %1 days of %2 Data, between %3 and %4")
                           .arg(d)
                           .arg(name, reportDate(f), reportDate(l));
            else
                text = tr("Database has No %1 data available.").arg(name);
            html += QStringLiteral("<tr><td colspan=%1 align=center>%2</td></tr>").arg(n + 1).arg(text);
            continue;
        }
        case C::PermissiveNote:
            // The durations only mean something once a disabled session was found in the range.
            if (line.src == QLatin1String("3") && summaryInfo.disabledSessions <= 0)
                continue;
            html += QStringLiteral("<tr bgcolor='%1'><th colspan=%2 align=center><font size='+0'><i>%3</i></font>"
                                   "</th></tr>")
                        .arg(noteColor)
                        .arg(n + 1)
                        .arg(disabledSessionText(line.src));
            continue;
        case C::PeriodNote:
            html += QStringLiteral("<tr><td colspan=%1 align=center>%2</td></tr>")
                        .arg(n + 1)
                        .arg(disabledSessionText(line.src));
            continue;
        case C::Separator:
            html += headingRow(n + 1, line.src);
            skip = false;
            continue;
        default:
            break;
        }

        QString name;
        switch (line.calc) {
        case C::AhiOrRdi:
            name = indexLabel;
            break;
        case C::AverageHours:
        case C::TotalDays:
        case C::UsedDays:
        case C::DaysNotUsed:
        case C::MedianHours:
        case C::MedianAhi:
        case C::Ahi:
        case C::ObstructiveAhi:
        case C::CentralAhi:
            name = line.src;
            break;
        case C::PercentTotalDaysCompliant:
        case C::UsedDaysCompliant:
        case C::PercentUsedDaysCompliant:
            name = line.src.arg(QStringLiteral("&gt;= "), compliance);
            break;
        case C::UsedDaysNonCompliant:
            name = line.src.arg(QStringLiteral("&lt; "), compliance);
            break;
        default: {
            const ChannelID code = line.channel();
            if (code == 0 || !p_profile->hasChannel(code))
                continue;
            name = calcNames.value(line.calc).arg(panelText(schema::channel[code].fullname()));
            break;
        }
        }

        // The figures' columns take their share of the width, yet never less than their widest
        // figure or heading. The names' column takes the rest, never less than its longest word:
        // beside thirteen monthly columns a share of its own would crowd them.
        QString row;
        row.reserve(500);
        row += QStringLiteral("<tr class=datarow bgcolor='%1'><td%2>%3</td>")
                   .arg(rowColour(counter), monthly ? QString() : QStringLiteral(" width='30%'"), name);
        for (int i = 0; i < n; ++i) {
            int width = monthly ? 6 : 14;
            if (i == n - 1)
                width = monthly ? 78 - 6 * (n - 1) : 70 - 14 * (n - 1);
            row += QStringLiteral("<td width='%1%' align='right' style='%2'>")
                       .arg(QString::number(width), kFigureCellStyle);
            if (periods[i].header.isEmpty())
                row += QStringLiteral("&nbsp;");
            else
                row += rowCellText(line, periods[i].start, periods[i].end,
                                   line.type == MT_OXIMETER ? int(oximetryType) : 0);
            row += QStringLiteral("</td>");
        }
        html += row + QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table></div>");
    return html;
}
