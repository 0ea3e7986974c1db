#include "pages/dailySidePanel.h"
#include "pages/statistics.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/formatting.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include <QApplication>
#include <QFont>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace {

// Days by value, ascending; a day goes in front of the days of equal value already there.
using Ranking = std::multimap<float, QDate>;

// A ranking needs more than this many days before best and worst days are listed.
constexpr size_t kMinimumRankedDays = 10;

QString shortDate(const QDate &date)
{
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

QString fixed(double value, int decimals)
{
    return std::isfinite(value) ? QString::number(value, 'f', decimals) : QStringLiteral("-");
}

// Walks the CPAP days from first to last into the ranking; a value that is not a number (a day
// without CPAP hours) ranks as 0.
void rankDays(Ranking &ranking, const QDate &first, const QDate &last, const std::function<float(Day &)> &value)
{
    ranking.clear();
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        Day *day = p_profile->GetDay(d, MT_CPAP);
        if (!day)
            continue;
        float v = value(*day);
        if (std::isnan(v))
            v = 0;
        ranking.emplace_hint(ranking.lower_bound(v), v, d);
    }
}

QString dayLine(const QDate &date, const QString &text)
{
    return QStringLiteral("<a href='daily=%1'>").arg(date.toString(Qt::ISODate)) + text + QStringLiteral("</a><br>");
}

QString lineText(const QString &pattern, const QDate &date, float value)
{
    return pattern.arg(shortDate(date), QString::number(double(value), 'f', 2));
}

// The five lowest days, ascending, zeros included.
QString bestLines(const Ranking &ranking, const QString &pattern)
{
    QString html;
    int n = 0;
    for (auto it = ranking.cbegin(); it != ranking.cend() && n < 5; ++it, ++n)
        html += dayLine(it->second, lineText(pattern, it->second, it->first));
    return html;
}

// The days above 0 among the five highest, highest first.
QString worstLines(const Ranking &ranking, const QString &pattern)
{
    QString html;
    int n = 0;
    for (auto it = ranking.crbegin(); it != ranking.crend() && n < 5; ++it, ++n) {
        if (it->first > 0)
            html += dayLine(it->second, lineText(pattern, it->second, it->first));
    }
    return html;
}

QString worstBlock(const Ranking &ranking, const QString &heading, const QString &pattern, const QString &empty)
{
    if (ranking.size() <= kMinimumRankedDays)
        return QString();
    QString lines = worstLines(ranking, pattern);
    if (lines.isEmpty())
        lines = QStringLiteral("<i>") + empty + QStringLiteral("</i><br>");
    return QStringLiteral("<b>") + heading + QStringLiteral("</b><br>") + lines + QStringLiteral("<br>");
}

QString periodBlock(const RXChangeRecord &record, const QString &label)
{
    const MachineInfo info = record.machine ? record.machine->getInfo() : MachineInfo();
    const QString rate = record.hours > 0 ? fixed(rxChangeRate(record), 2) : QStringLiteral("-");
    return QStringLiteral("<a href='overview=%1,%2'>")
               .arg(record.first.toString(Qt::ISODate), record.last.toString(Qt::ISODate)) +
           Statistics::tr("Date: %1 - %2").arg(shortDate(record.first), shortDate(record.last)) +
           QStringLiteral("</a><br>") + panelText(info.model) + QStringLiteral("<br>") +
           QStringLiteral("Serial: %1").arg(panelText(info.serial)) + QStringLiteral("<br>") +
           QStringLiteral("%1: %2").arg(label, rate) + QStringLiteral("<br>") +
           Statistics::tr("Total Hours: %1").arg(fixed(record.hours, 2)) + QStringLiteral("<br>") +
           panelText(record.pressure) + QStringLiteral("<br>") + panelText(spaceBeforeCmH2O(record.relief)) +
           QStringLiteral("<br>");
}

} // namespace

QString Statistics::GenerateRecordsPanel() const
{
    const QFont font = QApplication::font();
    QString html = QStringLiteral("<html><head><style type='text/css'>p,a,td,body { font-family: '") + font.family() +
                   QStringLiteral("'; }p,a,td,body { font-size: ") + QString::number(font.pointSize() + 2) +
                   QStringLiteral("px; }body { line-height: 0.95; }a:link,a:visited { color: inherit; "
                                  "text-decoration: none; }a:hover { background-color: inherit; color: white; "
                                  "text-decoration:none; font-weight: bold; }</style><title>Device Statistics "
                                  "Panel</title></head><body>");
    const QString tail = QStringLiteral("</body></html>");
    if (!p_profile || !p_profile->GetMachine(MT_CPAP))
        return html + tail;
    const QDate first = p_profile->firstDay(MT_CPAP);
    const QDate last = p_profile->lastDay(MT_CPAP);
    // Without CPAP days the profile's day range comes back reversed.
    if (!first.isValid() || !last.isValid() || first > last)
        return html + tail;

    const qint64 total = first.daysTo(last) + 1;
    const int used = p_profile->countEnabledDays(MT_CPAP, first, last);
    const int compliant = p_profile->countCompliantDays(MT_CPAP, first, last);
    const QString h = QString::number(double(p_profile->cpap->complianceHours()), 'f', 1);
    html += QStringLiteral("<font size='+0'><b>") + tr("CPAP Usage") + QStringLiteral("</b><br>");
    html += shortDate(first) + QStringLiteral(" - ") + shortDate(last) + QStringLiteral("<br>");
    if (total - used > 0) {
        html += tr("Total Days: %1").arg(total) + QStringLiteral("<br>");
        html += tr("Days Not Used: %1").arg(total - used) + QStringLiteral("<br>");
    }
    html += tr("Days Used: %1").arg(used) + QStringLiteral("<br>");
    const float percent = float(compliant) * (100.0F / float(total));
    html += tr("Days %1 %2 %3%").arg(QStringLiteral("&gt;="), h, fixed(percent, 1)) + QStringLiteral("<br>");
    html += tr("Days %1 %2 Hours: %3").arg(QStringLiteral("&gt;="), h).arg(compliant) + QStringLiteral("<br>");
    html += tr("Days %1 %2 Hours: %3").arg(QStringLiteral("&lt;"), h).arg(used - compliant) + QStringLiteral("<br>");

    const bool rdi = p_profile->general->calculateRDI();
    const QString label = rdi ? txtRDI : txtAHI;
    if (!p_profile->session->preloadSummaries()) {
        html += QStringLiteral("<br><b>") + tr("Want more information?") + QStringLiteral("</b><br>");
        html += QStringLiteral("<i>") +
                tr("Quilm needs all summary data loaded to calculate best/worst data for individual days.") +
                QStringLiteral("</i><br><br>");
        html += QStringLiteral("<i>") +
                tr("Please enable Pre-Load Summaries checkbox in preferences to make sure this data is available.") +
                QStringLiteral("</i><br><br>");
    } else {
        Ranking ranking;
        int severe = 0;
        rankDays(ranking, first, last, [&](Day &day) {
            const float v = rdi ? day.calcRDI() : day.calcAHI();
            if (v >= 5.0F)
                ++severe;
            return v;
        });
        html += tr("Days %1 of 5 or greater: %2").arg(label).arg(severe) + QStringLiteral("<br><br>");
        if (ranking.size() > kMinimumRankedDays) {
            const QString pattern = tr("Date: %1 %2: %3").arg(QStringLiteral("%1"), label, QStringLiteral("%2"));
            html += QStringLiteral("<b>") + tr("Best %1").arg(label) + QStringLiteral("</b><br>") +
                    bestLines(ranking, pattern) + QStringLiteral("<br>");
            html += QStringLiteral("<b>") + tr("Worst %1").arg(label) + QStringLiteral("</b><br>");
            int n = 0;
            for (auto it = ranking.crbegin(); it != ranking.crend() && n < 5; ++it, ++n)
                html += dayLine(it->second, lineText(pattern, it->second, it->first));
            html += QStringLiteral("<br>");
        }

        const QString flPattern = tr("Date: %1 FL: %2");
        rankDays(ranking, first, last, [](Day &day) {
            if (day.channelHasData(ch::FlowLimit))
                return day.calcIndex(ch::FlowLimit);
            return day.channelHasData(ch::FLG) ? day.calcPercentile(ch::FLG) : 0.0F;
        });
        if (ranking.size() > kMinimumRankedDays) {
            html += QStringLiteral("<b>") + tr("Best Flow Limitation") + QStringLiteral("</b><br>") +
                    bestLines(ranking, flPattern) + QStringLiteral("<br>");
            html += worstBlock(ranking, tr("Worst Flow Limitation"), flPattern, tr("No Flow Limitation on record"));
        }

        const struct
        {
            ChannelID code;
            bool always;
            QString heading;
            QString line;
            QString empty;
        } worst[] = {{ch::LeakSpan, true, tr("Worst Large Leaks"), tr("Date: %1 Leak: %2%"),
                      tr("No Large Leaks on record")},
                     {ch::CSR, false, tr("Worst CSR"), tr("Date: %1 CSR: %2%"), tr("No CSR on record")},
                     {ch::PB, false, tr("Worst PB"), tr("Date: %1 PB: %2%"), tr("No PB on record")}};
        for (const auto &section : worst) {
            if (!section.always && !p_profile->channelHasData(section.code))
                continue;
            const ChannelID code = section.code;
            rankDays(ranking, first, last, [code](Day &day) { return day.calcPercentOfTime(code); });
            html += worstBlock(ranking, section.heading, section.line, section.empty);
        }
    }

    QList<const RXChangeRecord *> periods;
    for (const RXChangeRecord &record : rxChanges)
        periods.append(&record);
    std::sort(periods.begin(), periods.end(), rxChangeAhiLess);
    if (periods.size() >= 2) {
        html += QStringLiteral("<b>") + tr("Best Device Setting") + QStringLiteral("</b><br>") +
                periodBlock(*periods.first(), label) + QStringLiteral("<br>");
        html += QStringLiteral("<b>") + tr("Worst Device Setting") + QStringLiteral("</b><br>") +
                periodBlock(*periods.last(), label);
    }
    return html + tail;
}
