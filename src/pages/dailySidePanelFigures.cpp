#include "pages/daily.h"
#include "pages/dailySidePanel.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/formatting.h"
#include "DormLib/import/cpapLoader.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/graphGlobals.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDeviceSection = 1;
constexpr int kBreakdownSection = 3;
constexpr int kStatisticsSection = 4;
constexpr ChannelID kAhiGroup = 0xFFFF;
const QString kBannerColor = QStringLiteral("#F88017");
const QString kTextColor = QColor(Qt::black).name();
const QString kTable = QStringLiteral("<table cellspacing=0 cellpadding=0 border=0 width='100%'>\n");
// A figure of the statistics table: never broken, and kept apart from its neighbour on the left.
const QString kNumberCell = QStringLiteral("<td align=right style='%1'>%2</td>").arg(panelCellStyle(true));

// A loader's channel is found by its code, as its loader may register it under an id of its own.
struct StatisticsChannel
{
    const char *code;
    ChannelID id;
};

const StatisticsChannel kStatisticsChannels[] = {
    {"Pressure", 0x110C},
    {"PressureSet", 0x11A4},
    {"EPAP", 0x110E},
    {"EPAPSet", 0x11A6},
    {"IPAP", 0x110D},
    {"IPAPSet", 0x11A5},
    {"PS", 0x110F},
    {"PTB", 0x1107},
    {"PRS1PeakFlow", 0x115A},
    {"Prisma_ObstructLevel", 0xE440},
    {"Prisma_PressureMeasured", 0xE443},
    {"Prisma_rRMV", 0xE442},
    {"Prisma_rMVFluctuation", 0xE441},
    {"WM_rRMV", 0xD140},
    {"MinuteVent", 0x1105},
    {"RespRate", 0x1106},
    {"RespEvent", 0x1112},
    {"FLG", 0x1113},
    {"RMVENT_AlvMinVent", 0xE218},
    {"RMVENT_SpontCyc", 0xE219},
    {"RMVENT_SpontTrig", 0xE21A},
    {"Leak", 0x1108},
    {"LeakTotal", 0x1117},
    {"Snore", 0x1104},
    {"IE", 0x1109},
    {"Ti", 0x110B},
    {"Te", 0x110A},
    {"TgMV", 0x1114},
    {"TidalVolume", 0x1103},
    {"Pulse", 0x1800},
    {"SPO2", 0x1801},
    {"Inclination", 0x2991},
    {"Orientation", 0x2990},
    {"Motion", 0x2992},
    {"SteadyBreathing", 0x1201},
};

ChannelID statisticsChannelId(const StatisticsChannel &entry)
{
    const QString code = QString::fromLatin1(entry.code);
    return schema::channel.contains(code) ? schema::channel[code].id() : entry.id;
}

QString textColorOn(const QColor &background)
{
    return QColor(colorLuminance(background) < 0.3 ? Qt::white : Qt::black).name();
}

// count per hour, or 0 for a day without hours.
double perHour(double value, double hours)
{
    return hours > 0 ? value / hours : 0.0;
}

// The linkless event-table row of the watch and unmasked-sleep figures.
QString plainEventRow(const QColor &color, const QString &name, const QString &value, const QString &tip)
{
    return QStringLiteral("<tr><td style='white-space:nowrap' align='left' bgcolor='%1' title='<p>%5</p>'><b><font color='%2'>%3</font></b></td>"
                          "<td style='white-space:nowrap' width=20% bgcolor='%1'><b><font color='%2'>%4</font></b></td></tr>")
        .arg(color.name(), textColorOn(color), name, value, panelText(tip));
}

struct Interval
{
    qint64 start;
    qint64 end;
};

} // namespace

QString Daily::statisticsHtml(Day *day)
{
    if (!day)
        return QString();
    Machine *cpap = day->machine(MT_CPAP);
    const GeneralProfileSettings *general = p_profile ? p_profile->general : nullptr;
    const int middleChoice = general ? general->prefCalcMiddle() : 0;
    const int maxChoice = general ? general->prefCalcMax() : 0;
    const QString middleWord = middleChoice == 0 ? txtMed : middleChoice == 1 ? txtWAvg : txtAvg;

    QString html;
    sectionHeaderHtml(html, tr("Statistics"), kStatisticsSection);
    if (!sectionOpen[kStatisticsSection])
        return html;
    html += kTable;
    const float p = float((general ? general->prefCalcPercentile() : 95.0) / 100.0);
    html += (QStringLiteral("<tr><td style='white-space:nowrap'><b>%1</b></td>") + kNumberCell.arg(QStringLiteral("<b>%2</b>"))
             + kNumberCell.arg(QStringLiteral("<b>%3</b>")) + kNumberCell.arg(QStringLiteral("<b>%4</b>"))
             + kNumberCell.arg(QStringLiteral("<b>%5</b>")) + QStringLiteral("</tr>"))
                .arg(txtChannel, txtMin, middleWord,
                     QStringLiteral("%1%2").arg(QString::number(100.0 * double(p), 'f', 0), txtUnitPercent),
                     maxChoice != 0 ? QStringLiteral("99.5%") : txtMax);

    int rows = 0;
    for (const StatisticsChannel &entry : kStatisticsChannels) {
        const ChannelID id = statisticsChannelId(entry);
        if (!day->channelHasData(id))
            continue;
        const schema::Channel &channel = schema::channel[id];
        QString tip = panelText(channel.description());
        if (!channel.units().isEmpty())
            tip += QStringLiteral(" (") + panelText(channel.units()) + QLatin1Char(')');
        const float max = maxChoice != 0 ? day->percentile(id, 0.995F) : day->Max(id);
        const float min = day->Min(id);
        const float perc = day->percentile(id, p);
        float middle = 0;
        float alternative = 0;
        QString alternativeWord = txtMedian;
        if (middleChoice == 0) {
            middle = day->percentile(id, 0.5F);
            alternative = day->wavg(id);
            alternativeWord = txtWAvg;
        } else if (middleChoice == 1) {
            middle = day->wavg(id);
            alternative = day->percentile(id, 0.5F);
        } else {
            middle = day->avg(id);
            alternative = day->percentile(id, 0.5F);
        }
        if (max == 0 || alternative > 0)
            tip += QStringLiteral("<br/>") + alternativeWord + QStringLiteral(": %1").arg(double(alternative), 0, 'f', 2);
        html += (QStringLiteral("<tr><td style='white-space:nowrap' align=left title='%6'>%1</td>") + kNumberCell.arg(QStringLiteral("%2"))
                 + kNumberCell.arg(QStringLiteral("%3")) + kNumberCell.arg(QStringLiteral("%4"))
                 + kNumberCell.arg(QStringLiteral("%5")) + QStringLiteral("</tr>"))
                    .arg(panelText(channel.label()), QString::number(double(min), 'f', 2),
                         QString::number(double(middle), 'f', 2), QString::number(double(perc), 'f', 2),
                         QString::number(double(max), 'f', 2), tip);
        ++rows;
    }

    const QString summaryNote = QStringLiteral("<tr><td colspan=5>&nbsp;</td></tr>\n<tr><td colspan=5 align=center><i>")
                                + QStringLiteral("<b>") + txtTitlePleaseNote + QStringLiteral("</b> ")
                                + tr("This day just contains summary data, only limited information is available.")
                                + QStringLiteral("</i></td></tr>");
    bool timeRows = cpap != nullptr;
    if (GraphView->isEmpty()) {
        if (rows > 0) {
            html += summaryNote;
            timeRows = false;
        } else if (cpap && day->summaryOnly()) {
            html += summaryNote;
            timeRows = false;
        }
    }

    if (timeRows) {
        const CPAPSettings *settings = p_profile ? p_profile->cpap : nullptr;
        html += QStringLiteral("<tr><td colspan=5>&nbsp;</td></tr>");
        const CPAPLoader *loader = cpapLoaderForMachine(cpap);
        const CPAPLoader::ApneaTimeRow apneaTime = loader ? loader->apneaTimeRow() : CPAPLoader::NoApneaTime;
        if (apneaTime == CPAPLoader::ApneaTime
            || (apneaTime == CPAPLoader::ApneaTimeWhenResynced && settings && settings->resyncFromUserFlagging())) {
            const qint64 seconds = qint64(day->sum(kAhiGroup));
            if (seconds > 0) {
                html += QStringLiteral("<tr><td colspan=3 align='left' bgcolor='white'><b>") + tr("Total time in apnea")
                        + QStringLiteral("</b></td><td style='white-space:nowrap' colspan=2 bgcolor='white'>%1</td></tr>").arg(hoursMinutesSeconds(seconds));
            }
        }
        const double hours = double(day->hours(MT_CPAP));
        if (settings && settings->showLeakRedline()) {
            const double minutes = double(day->timeAboveThreshold(ch::Leak, settings->leakRedline()));
            const double share = hours > 0 ? minutes / 60 * (100 / hours) : 0.0;
            html += QStringLiteral("<tr><td colspan=3 align='left' bgcolor='white'><b>") + tr("Time over leak redline")
                    + QStringLiteral("</b></td><td style='white-space:nowrap' colspan=2 bgcolor='white'>%1%</td></tr>")
                          .arg(QString::number(share, 'f', 3));
        }
        const qint64 ramp = qint64(day->sum(ch::Ramp));
        if (ramp > 0) {
            const QString row = QStringLiteral("<tr><td colspan=3 align='left' bgcolor='white'>%1</td><td style='white-space:nowrap' "
                                               "colspan=2 bgcolor='white'>%2</td></tr>");
            html += row.arg(tr("Total ramp time"), hoursMinutesSeconds(ramp));
            const qint64 outside = secondsOfHours(hours) - ramp;
            html += row.arg(tr("Time outside of ramp"), hoursMinutesSeconds(outside));
        }
    }
    html += QStringLiteral("</table>\n<hr/>\n");
    return html;
}

QString Daily::eventBreakdownHtml(Day *day, float total)
{
    QString html;
    sectionHeaderHtml(html, tr("Event Breakdown"), kBreakdownSection);
    if (!sectionOpen[kBreakdownSection])
        return html;
    html += QStringLiteral("<table style='margin-top:-8px' cellspacing=0 cellpadding=0 border=0 width='100%'>");
    html += QStringLiteral("<tr><td align=center><b>%1</b></td></tr>").arg(QString());

    if (total > 0) {
        QPixmap pixmap;
        if (gGraph *graph = eventBreakdownGraph()) {
            graph->setShowTitle(false);
            pixmap = graph->renderPixmap(155, 155, false);
        }
        QByteArray png;
        if (!pixmap.isNull()) {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            pixmap.save(&buffer, "PNG");
        }
        if (png.isEmpty()) {
            html += QStringLiteral("<tr><td align=center>") + tr("Unable to display Pie Chart on this system")
                    + QStringLiteral("</td></tr>\n");
        } else {
            html += QStringLiteral("<tr><td align=center><a href='leftsidebarenable=%1' "
                                   "style='text-decoration:none;color:black'><img src=\"data:image/png;base64,")
                        .arg(kBreakdownSection)
                    + QString::fromLatin1(png.toBase64()) + QStringLiteral("\"></td></tr>\n");
        }
    } else if (day) {
        QList<ChannelID> candidates = ahiChannels;
        candidates << ch::RERA << ch::FlowLimit << ch::SensAwake;
        Machine *cpap = day->machine(MT_CPAP);
        const QList<ChannelID> recorded = cpap ? cpap->availableChannels(~quint32(0)) : QList<ChannelID>();
        const bool any = std::any_of(candidates.cbegin(), candidates.cend(), [day, &recorded](ChannelID id) {
            return day->channelHasData(id) || recorded.contains(id);
        });
        if (any)
            html += QStringLiteral("<tr><td align=center><img src=\"qrc:/docs/0.0.gif\"></td></tr>\n");
    }
    html += QStringLiteral("</table>\n<hr style='margin-top:8px'/>\n");
    return html;
}

QString Daily::ahiBannerHtml(Day *day, bool complianceOnly)
{
    const GeneralProfileSettings *general = p_profile ? p_profile->general : nullptr;
    const bool rdi = general && general->calculateRDI();
    double count = double(day->count(kAhiGroup));
    if (rdi)
        count += double(day->count(ch::RERA));
    const double hours = double(day->hours(MT_CPAP));

    QString html = kTable + QStringLiteral("<tr>");
    if (complianceOnly) {
        html += QStringLiteral("<td colspan=5 bgcolor='%1' align=center><font size=+3 color='yellow'><b>%2</b></font></td>\n")
                    .arg(kBannerColor, tr("This CPAP device does NOT record detailed data"));
    } else {
        const ChannelID index = rdi ? ch::RDI : ch::AHI;
        html += QStringLiteral("<td colspan=5 bgcolor='%1' align=center><div title='  %4 \t  ' style='white-space: "
                               "nowrap;'><font size=+3 color='%2'><b>%3</b></font>&nbsp;&nbsp;&nbsp;&nbsp; <font size=+3 "
                               "color='%2'><b>%5</b></font></div></td>\n")
                    .arg(kBannerColor, kTextColor, rdi ? txtRDI : txtAHI, panelText(schema::channel[index].fullname()),
                         QString::number(perHour(count, hours), 'f', 2));
    }
    html += QStringLiteral("</tr>\n");
    Machine *cpap = day->machine(MT_CPAP);
    if (!complianceOnly && hours > 0 && cpap && cpap->hasObstructiveOrCentralHypopnea()) {
        html += QStringLiteral("<tr><td colspan=5 bgcolor='%1' align=center><div title='  %2 \t  ' style='white-space: "
                               "nowrap;'><font color='%3'>%4&nbsp;<b>%5</b>&nbsp;&nbsp;&nbsp;&nbsp;%6&nbsp;<b>%7</b></font>"
                               "</div></td>\n</tr>\n")
                    .arg(kBannerColor, tr("Obstructive and Central shares of the %1").arg(txtAHI), kTextColor, txtOAHI,
                         QString::number(double(day->obstructiveIndex()), 'f', 2), txtCAHI,
                         QString::number(double(day->centralIndex()), 'f', 2));
    }
    html += QStringLiteral("</table>\n");
    return html;
}

QString Daily::sleepTimesHtml(Day *day)
{
    if (!day)
        return QString();
    const double total = double(day->totalTime()) / 3600000.0;
    if (total < 0.0000001 || !sectionOpen[kDeviceSection])
        return QString();
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(day->first());
    const QDateTime last = QDateTime::fromMSecsSinceEpoch(day->last());
    QString html = kTable;
    // Centred in the panel's width, each column keeps room of its own when the panel is narrow.
    const QString cell = QStringLiteral("<td style='%1' align='center'>%2</td>");
    const QString lead = panelCellStyle(false);
    const QString apart = panelCellStyle(true);
    html += QStringLiteral("<tr>") + cell.arg(lead, QStringLiteral("<b>") + txtDate + QStringLiteral("</b>"))
            + cell.arg(apart, QStringLiteral("<b>") + tr("Start") + QStringLiteral("</b>"))
            + cell.arg(apart, QStringLiteral("<b>") + tr("End") + QStringLiteral("</b>"))
            + cell.arg(apart, QStringLiteral("<b>") + txtUnitHours + QStringLiteral("</b>")) + QStringLiteral("</tr>");
    html += (QStringLiteral("<tr>") + cell.arg(lead, QStringLiteral("%1")) + cell.arg(apart, QStringLiteral("%2"))
             + cell.arg(apart, QStringLiteral("%3")) + cell.arg(apart, QStringLiteral("%4")) + QStringLiteral("</tr>\n"))
                .arg(QLocale::system().toString(QDateTime::fromSecsSinceEpoch(day->first() / 1000).date(),
                                                QLocale::ShortFormat),
                     first.toString(QStringLiteral("HH:mm:ss")), last.toString(QStringLiteral("HH:mm:ss")),
                     hoursMinutesSeconds(day->totalTimeOfType(MT_CPAP) / 1000));
    html += QStringLiteral("</table>\n<hr/>");
    return html;
}

QString Daily::eventIndicesHtml(Day *day, QHash<ChannelID, double> &eventIndexMap)
{
    const GeneralProfileSettings *general = p_profile ? p_profile->general : nullptr;
    const CPAPSettings *cpapSettings = p_profile ? p_profile->cpap : nullptr;
    const bool userFlags = cpapSettings && cpapSettings->userEventFlagging() && !cpapSettings->clinicalMode();
    quint32 mask = schema::FLAG | schema::SPAN;
    if (general && general->showUnknownFlags())
        mask |= schema::ALWAYS_MINOR;
    const double cpapHours = double(day->hours(MT_CPAP));

    QString html = kTable;
    for (ChannelID id : day->getSortedMachineChannels(mask)) {
        if ((id == ch::UserFlag1 || id == ch::UserFlag2) && !userFlags)
            continue;
        const schema::Channel &channel = schema::channel[id];
        double hours = cpapHours;
        if (channel.machineType() != MT_CPAP && channel.machineType() != MT_UNKNOWN) {
            const double own = double(day->hours(channel.machineType()));
            if (own > 0)
                hours = own;
        }
        double value = 0;
        QString text;
        if (channel.type() == schema::SPAN) {
            value = hours > 0 ? 100.0 / hours * (double(day->sum(id)) / 3600.0) : 0.0;
            text = QStringLiteral("%1%").arg(QString::number(value, 'f', 2));
        } else {
            value = perHour(double(id == ch::VSnore2 ? day->sum(id) : day->count(id)), hours);
            text = QString::number(value, 'f', 2);
        }
        eventIndexMap[id] = value;
        const QColor color = channel.defaultColor();
        const QString textColor = textColorOn(color);
        html += QStringLiteral("<tr><td style='white-space:nowrap' align='left' bgcolor='%1'><b><font color='%2'><a href='event=%5' "
                               "style='text-decoration:none;color:%2' title='<p>%6</p>'>%3</a></font></b></td><td "
                               "style='white-space:nowrap' width=20% bgcolor='%1'><b><font color='%2'>%4</font></b></td></tr>")
                    .arg(color.name(), textColor, panelText(channel.fullname()), text, QString::number(id),
                         panelText(channel.description()));
    }

    for (ChannelID id : {ch::AWBreathingDisturbances, ch::AWWristTemp}) {
        if (!day->settingExists(id))
            continue;
        const schema::Channel &channel = schema::channel[id];
        const double average = double(day->settingsWavg(id));
        const bool breathing = id == ch::AWBreathingDisturbances;
        html += plainEventRow(channel.defaultColor(),
                              breathing ? tr("Breathing Disturbances (Apple)") : tr("Wrist Temperature"),
                              breathing ? QString::number(average, 'f', 2)
                                        : QStringLiteral("%1 %2").arg(QString::number(average, 'f', 1),
                                                                      panelText(channel.units())),
                              channel.description());
    }
    html += unmaskedSleepHtml(day);
    html += QStringLiteral("</table><hr/>");
    return sectionOpen[kDeviceSection] ? html : QString();
}

QString Daily::unmaskedSleepHtml(Day *day) const
{
    QList<Interval> masked;
    QList<Interval> watch;
    qint64 sleep = 0;
    bool cpapSeen = false;
    bool watchSeen = false;
    for (Session *s : day->sessions()) {
        if (!s || !s->enabled())
            continue;
        const qint64 offset = s->clockOffset();
        if (s->type() == MT_CPAP) {
            cpapSeen = true;
            if (s->slices().isEmpty()) {
                if (s->realFirst() < s->realLast())
                    masked.append({s->realFirst() + offset, s->realLast() + offset});
            }
            for (const SessionSlice &slice : s->slices()) {
                if (slice.status == SessionSlice::MaskOn && slice.start < slice.end)
                    masked.append({slice.start + offset, slice.end + offset});
            }
        } else if (s->type() == MT_SLEEPSTAGE && loaderTrait(s->machine(), &MachineLoader::recordsWatchSleep)) {
            watchSeen = true;
            for (const SessionSlice &slice : s->slices()) {
                if (slice.start < slice.end) {
                    watch.append({slice.start + offset, slice.end + offset});
                    sleep += slice.end - slice.start;
                }
            }
        }
    }
    if (!cpapSeen || !watchSeen || sleep <= 0)
        return QString();

    std::sort(masked.begin(), masked.end(), [](const Interval &a, const Interval &b) {
        return a.start < b.start || (a.start == b.start && a.end < b.end);
    });
    QList<Interval> merged;
    for (const Interval &m : std::as_const(masked)) {
        if (!merged.isEmpty() && m.start <= merged.last().end)
            merged.last().end = std::max(merged.last().end, m.end);
        else
            merged.append(m);
    }
    qint64 covered = 0;
    for (const Interval &w : std::as_const(watch)) {
        for (const Interval &m : std::as_const(merged)) {
            if (m.start >= w.end)
                break;
            if (m.end > w.start)
                covered += std::min(m.end, w.end) - std::max(m.start, w.start);
        }
    }
    const qint64 unmasked = sleep - covered;
    const qint64 share = std::llround(double(unmasked) * 100.0 / double(sleep));
    const QString text = QStringLiteral("%1:%2 (%3%)")
                             .arg(unmasked / 3600000)
                             .arg((unmasked / 60000) % 60, 2, 10, QLatin1Char('0'))
                             .arg(share);
    return plainEventRow(QColor(QStringLiteral("darkred")), tr("Unmasked Sleep"), text,
                         tr("Time within the watch's sleep session spent without the CPAP mask on, and its share of "
                            "that session"));
}
