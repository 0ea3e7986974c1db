#include "pages/daily.h"
#include "pages/dailySidePanel.h"

#include "pages/dailyLayout.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/formatting.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/import/cpapLoader.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"
#include "graphs/gGraphView.h"

#include <QDateTime>
#include <QDebug>
#include <QLocale>
#include <QMap>
#include <QTreeWidget>

#include <algorithm>

namespace {

constexpr int kDeviceSection = 1;
constexpr int kOximeterSection = 5;
constexpr int kSettingsSection = 6;
constexpr int kSessionSection = 7;

QString localShortDate(qint64 ms)
{
    return QLocale::system().toString(QDateTime::fromSecsSinceEpoch(ms / 1000).date(), QLocale::ShortFormat);
}

QString localTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss"));
}

QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

bool clinicalMode()
{
    return p_profile && p_profile->cpap && p_profile->cpap->clinicalMode();
}

// The value text of one device setting, by the channel's data type.
QString settingValueText(const schema::Channel &channel, const QVariant &value)
{
    const QString option = channel.option(value.toInt());
    const QString unit = QLatin1Char(' ') + channel.units();
    switch (int(channel.dataType())) {
    case schema::BOOL:
        return value.toBool() ? txtYes : txtNo;
    case schema::DOUBLE:
        return QString::number(value.toDouble(), 'f', 2) + unit;
    case schema::DEFAULT:
        return option.isEmpty() ? QString::number(value.toDouble(), 'f', 2) + unit : option;
    case 9:
        return option.isEmpty() ? QString::number(value.toInt()) + unit : option;
    default:
        return option.isEmpty() ? value.toString() + unit : option;
    }
}

// The device-setting rows that come first, in this order.
QList<ChannelID> orderedSettings(ChannelID mode)
{
    return {mode,     ch::Pressure, ch::PressureMin, ch::PressureMax, ch::EPAP, ch::EPAPLo, ch::EPAPHi,
            ch::IPAP, ch::IPAPLo,   ch::IPAPHi,      ch::PS,          ch::PSMin, ch::PSMax};
}

// What a link's value names: the whole text as a number, or nothing. A value the page never
// writes (empty, signed, with other characters or too large) is not acted on.
bool linkNumber(const QString &value, quint32 &number)
{
    if (value.isEmpty() || !std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c.isDigit(); }))
        return false;
    bool ok = false;
    number = value.toUInt(&ok);
    return ok;
}

// A toggled session changes the overview's figures too.
void overviewDataChanged(const DailyHooks &hooks)
{
    if (!hooks.overviewGraphView)
        return;
    if (gGraphView *overview = hooks.overviewGraphView())
        overview->dataChanged();
}

} // namespace

bool sessionHasOximetryCounts(Session *session)
{
    if (!session || !session->enabled())
        return false;
    return session->s_count.value(ch::SPO2, 0) > 0 || session->s_count.value(ch::Pulse, 0) > 0;
}

QString hoursMinutesText(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 3600).arg(twoDigits((seconds % 3600) / 60));
}

QString panelCellStyle(bool gap)
{
    // About two blanks of the panel's font: one blank let neighbouring figures read as one.
    return gap ? QStringLiteral("white-space:nowrap; padding-left:10px") : QStringLiteral("white-space:nowrap");
}

QString panelText(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&apos;"));
}

void Daily::sectionHeaderHtml(QString &html, const QString &title, int section)
{
    const bool open = section >= 0 && section < int(sectionOpen.size()) && sectionOpen[size_t(section)];
    if (!lastSectionOpen && open)
        html += QStringLiteral("<hr/>");
    lastSectionOpen = open;
    html += QStringLiteral("<table cellspacing=0 cellpadding=0 border=0 width='100%'><tr><td align=left><a "
                           "href='leftsidebarenable=%3'><img src='qrc:/icons/session-%2.png'/a></td><td "
                           "align=centered;><a href='leftsidebarenable=%3' "
                           "style='text-decoration:none;color:black'><b>%1</b></a></td></table>\n")
                .arg(title, open ? QStringLiteral("on") : QStringLiteral("off"), QString::number(section));
}

QString Daily::deviceInformationHtml(Day *day)
{
    Machine *cpap = day ? day->machine(MT_CPAP) : nullptr;
    if (!cpap)
        return QString();
    QString html;
    sectionHeaderHtml(html, panelText(cpap->m_info.brand), kDeviceSection);
    if (!sectionOpen[kDeviceSection])
        return html;

    html += QStringLiteral("<table cellspacing=0 cellpadding=0 border=0 width='100%'>\n");
    const QString tip = panelText(tr("Model %1 - %2").arg(cpap->m_info.modelnumber, cpap->m_info.serial))
                            .replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    html += QStringLiteral("<tr><td align=center><p title=\"") + tip + QStringLiteral("\">")
            + panelText(cpap->m_info.model) + QStringLiteral("</p></td></tr>\n");
    html += QStringLiteral("<tr><td align=center>") + tr("PAP Mode: %1").arg(panelText(day->cpapModeText()))
            + QStringLiteral("<br/>") + panelText(day->getPressureSettings()) + QStringLiteral("</td></tr>\n");
    if (day->noSettings(cpap)) {
        html += QStringLiteral("<tr><td align=center><font color='red'><i>%1</i></font></td></tr>")
                    .arg(tr("(Mode and Pressure settings missing; yesterday's shown.)"));
    }
    html += QStringLiteral("</table>\n<hr/>\n");
    return html;
}

QString Daily::sessionInformationHtml(Day *day)
{
    if (!day)
        return QString();
    QString html;
    sectionHeaderHtml(html, tr("Session Information"), kSessionSection);
    if (!sectionOpen[kSessionSection]) {
        html += QStringLiteral("<hr/>");
        return html;
    }
    html += QStringLiteral("<table cellpadding=0 cellspacing=0 border=0 width=100%>"
                           "<tr><td colspan=5 align=center>&nbsp;</td></tr>");

    // One stable order: by machine type.
    QList<Machine *> machines = day->m_machines.values();
    std::sort(machines.begin(), machines.end(), [](const Machine *a, const Machine *b) {
        return a->type() < b->type() || (a->type() == b->type() && a->id() < b->id());
    });
    for (Machine *machine : std::as_const(machines)) {
        if (machine->type() == MT_JOURNAL)
            continue;
        QString word;
        QString heading;
        switch (machine->type()) {
        case MT_CPAP:
            word = QStringLiteral("cpap");
            heading = tr("CPAP Sessions");
            break;
        case MT_OXIMETER:
            word = QStringLiteral("oxi");
            heading = tr("Oximetry Sessions");
            break;
        case MT_SLEEPSTAGE:
            word = QStringLiteral("stage");
            heading = tr("Sleep Stage Sessions");
            break;
        case MT_POSITION:
            word = QStringLiteral("position");
            heading = tr("Position Sensor Sessions");
            break;
        default:
            word = QStringLiteral("unknown");
            heading = tr("Unknown Session");
            break;
        }
        html += QStringLiteral("<tr><td colspan=5 align=center><i>") + heading + QStringLiteral("</i></td></tr>\n");
        const QString first = QStringLiteral("<td style='%1'>").arg(panelCellStyle(false));
        const QString next = QStringLiteral("<td style='%1'>").arg(panelCellStyle(true));
        html += QStringLiteral("<tr>") + first + txtOn + QStringLiteral("</td>") + first + txtDate
                + QStringLiteral("</td>") + next + txtStart + QStringLiteral("</td>") + next + txtEnd
                + QStringLiteral("</td>") + next + tr("Duration") + QStringLiteral("</td></tr>");
        const QString cell = QStringLiteral("<td style='%1' align=left>%2</td>");

        for (Session *s : day->getSessions(machine->type(), true)) {
            const bool enabled = s->enabled();
            const QString clickText = tr("Click to %1 this session.").arg(enabled ? tr("disable") : tr("enable"));
            const qint64 seconds = std::max<qint64>(0, s->realLast() - s->realFirst()) / 1000;
            const QString duration = tr("%1h %2m %3s")
                                         .arg(twoDigits(seconds / 3600), twoDigits((seconds / 60) % 60),
                                              twoDigits(seconds % 60));
            const QString title =
                tr("%1 Session #%2")
                    .arg(panelText(s->machine()->loaderName()), QStringLiteral("%1").arg(s->session(), 8, 10, QLatin1Char('0')));
            // One pass over the placeholders, so that no filled-in text is read as one.
            html += (QStringLiteral("<tr><td colspan=5 align=center>%2</td></tr><tr><td width=26><a href='toggle")
                     + word + QStringLiteral("session=%1'><img src='qrc:/icons/session-%4.png' title=\"")
                     + clickText + QStringLiteral("\"></a></td>") + cell.arg(panelCellStyle(false), QStringLiteral("%5"))
                     + cell.arg(panelCellStyle(true), QStringLiteral("%6"))
                     + cell.arg(panelCellStyle(true), QStringLiteral("%7"))
                     + cell.arg(panelCellStyle(true), QStringLiteral("%3")) + QStringLiteral("</tr>"))
                        .arg(QString::number(s->session()), title, duration,
                             enabled ? QStringLiteral("on") : QStringLiteral("off"), localShortDate(s->first()),
                             localTime(s->first()), localTime(s->last()));
        }
    }
    html += QStringLiteral("</table><hr/>");
    return html;
}

QString Daily::settingsRowHtml(ChannelID id, const QString &value) const
{
    const schema::Channel &channel = schema::channel[id];
    return QStringLiteral("<tr><td colspan=3 width='60%'><p title='%2'>%1</p></td><td style='white-space:nowrap' colspan=2 "
                          "width='40%'>%3</td></tr>")
        .arg(panelText(channel.label()), panelText(channel.description()), panelText(value));
}

QString Daily::deviceSettingsHtml(Day *day)
{
    Machine *cpap = day ? day->machine(MT_CPAP) : nullptr;
    if (!cpap || !day->hasEnabledSessionsOf(MT_CPAP))
        return QString();
    QString html;
    auto *loader = dynamic_cast<CPAPLoader *>(loaderForMachine(cpap));
    if (!loader) {
        sectionHeaderHtml(html, tr("DEVICE SETTINGS ERROR"), kSettingsSection);
        return html;
    }
    sectionHeaderHtml(html, tr("Device Settings"), kSettingsSection);
    if (!sectionOpen[kSettingsSection])
        return html;

    html += QStringLiteral("<table cellpadding=0 cellspacing=0 border=0 width=100%>");
    if (day->noSettings(cpap)) {
        html += QStringLiteral("<tr><td colspan=5 align=center><i><font color='red'>")
                + tr("<b>Please Note:</b> All settings shown below are based on assumptions that nothing has "
                     "changed since previous days.")
                + QStringLiteral("</font></i></td></tr>\n");
    } else {
        html += QStringLiteral("<tr><td colspan=5>&nbsp;</td></tr>");
    }

    const ChannelID mode = loader->modeChannel();
    const QList<ChannelID> ordered = orderedSettings(mode);
    QHash<ChannelID, QString> byId;
    QMap<QString, QString> byLabel;
    byId[mode] = settingsRowHtml(mode, day->cpapModeText());

    const ChannelID eprLevel =
        schema::channel.contains(QStringLiteral("EPRLevel")) ? schema::channel[QStringLiteral("EPRLevel")].id() : 0xE202;
    if (Session *first = day->firstSession(MT_CPAP)) {
        const QHash<ChannelID, QVariant> &settings = first->settings();
        for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
            const ChannelID id = it.key();
            if (id == mode || id < 2 || id == ch::MaskOnTime || id == ch::PAPMode || id == ch::SummaryOnly
                || id == ch::SPO2Drop)
                continue;
            const schema::Channel &channel = schema::channel[id];
            QString value = settingValueText(channel, it.value());
            if (id == eprLevel)
                value = spaceBeforeCmH2O(value);
            if (ordered.contains(id))
                byId[id] = settingsRowHtml(id, value);
            else
                byLabel[channel.label()] = settingsRowHtml(id, value);
        }
    }
    for (ChannelID id : ordered)
        html += byId.value(id);
    for (const QString &row : std::as_const(byLabel))
        html += row;
    html += QStringLiteral("</table><hr/>\n");
    return html;
}

QString Daily::oximeterInformationHtml(Day *day)
{
    Machine *source = day->machine(MT_OXIMETER);
    bool byCpap = false;
    if (!source || !day->hasEnabledSessionsOf(MT_OXIMETER)) {
        source = nullptr;
        if (Machine *cpap = day->machine(MT_CPAP)) {
            for (Session *s : day->sessions()) {
                if (s && s->machine() == cpap && sessionHasOximetryCounts(s)) {
                    source = cpap;
                    byCpap = true;
                    break;
                }
            }
        }
    }
    if (!source)
        return QString();

    QString html;
    sectionHeaderHtml(html, tr("Oximeter Information"), kOximeterSection);
    if (!sectionOpen[kOximeterSection])
        return html;
    html += QStringLiteral("<table cellpadding=0 cellspacing=0 border=0 width=100%>");
    const QString brand = panelText(source->m_info.brand);
    const QString model = panelText(source->m_info.model);
    html += QStringLiteral("<tr><td colspan=5 align=center>")
            + (byCpap ? tr("Recorded by %1 %2").arg(brand, model) : brand + QLatin1Char(' ') + model)
            + QStringLiteral("</td></tr>\n");

    QList<Session *> sessions;
    for (Session *s : day->sessions()) {
        if (s && s->enabled() && s->machine() == source && (!byCpap || sessionHasOximetryCounts(s)))
            sessions.append(s);
    }

    if (loaderTrait(source, &MachineLoader::recordsSpotChecks)) {
        double spo2 = 0;
        double pulse = 0;
        for (Session *s : std::as_const(sessions)) {
            spo2 += s->count(ch::SPO2);
            pulse += s->count(ch::Pulse);
        }
        const QString row = QStringLiteral("<tr><td colspan=3 width='60%'>%1</td><td style='white-space:nowrap' colspan=2 width='40%'>%2</td></tr>");
        html += row.arg(tr("SpO2 spot checks"), QString::number(qint64(spo2)));
        html += row.arg(tr("Pulse readings"), QString::number(qint64(pulse)));
        html += QStringLiteral("<tr><td colspan=5><i>%1</i></td></tr>")
                    .arg(tr("Spot-check data; desaturation detection is not applicable"));
    } else {
        double hours = 0;
        double drops = 0;
        double dropTime = 0;
        double changes = 0;
        double changeTime = 0;
        double weighted = 0;
        double weight = 0;
        for (Session *s : std::as_const(sessions)) {
            const double h = s->hours();
            hours += h;
            if (s->s_count.contains(ch::SPO2Drop))
                drops += s->count(ch::SPO2Drop);
            if (s->s_sum.contains(ch::SPO2Drop))
                dropTime += s->sum(ch::SPO2Drop);
            if (s->s_count.contains(ch::PulseChange))
                changes += s->count(ch::PulseChange);
            if (s->s_sum.contains(ch::PulseChange))
                changeTime += s->sum(ch::PulseChange);
            if (s->settings().contains(ch::SPO2Drop)) {
                weighted += s->settings().value(ch::SPO2Drop).toDouble() * h;
                weight += h;
            }
        }
        const bool anyHours = hours > 0;
        const double dropShare = anyHours ? dropTime / 3600 * (100 / hours) : 0;
        const double changeShare = anyHours ? changeTime / 3600 * (100 / hours) : 0;
        const double dropsPerHour = anyHours ? drops / hours : 0;
        const double changesPerHour = anyHours ? changes / hours : 0;
        const double baseline = weight > 0 ? weighted / weight : 0;
        const QString row = QStringLiteral("<tr><td colspan=5 align=center>%1: %2 (%3%) %4/h</td></tr>");
        html += row.arg(tr("SpO2 Desaturations"), QString::number(drops), QString::number(dropShare, 'f', 2),
                        QString::number(dropsPerHour, 'f', 2));
        html += row.arg(tr("Pulse Change events"), QString::number(changes), QString::number(changeShare, 'f', 2),
                        QString::number(changesPerHour, 'f', 2));
        html += QStringLiteral("<tr><td colspan=5 align=center>%1: %2%</td></tr>")
                    .arg(tr("SpO2 Baseline Used"), QString::number(baseline, 'f', 2));
        if (loaderTrait(source, &MachineLoader::reportsOximeterScores))
            html += oximeterReportedHtml(day, source);
    }
    html += QStringLiteral("</table>\n<hr/>\n");
    return html;
}

QString Daily::oximeterReportedHtml(Day *day, Machine *oximeter)
{
    constexpr ChannelID score = 0xE5A0;
    constexpr ChannelID totalled[] = {0xE5A1, 0xE5A2, 0xE5A3, 0xE5A4, 0xE5A5};
    qint64 totals[5] = {};
    double hours = 0;
    double weighted = 0;
    bool scored = false;
    for (Session *s : day->sessions()) {
        if (!s || !s->enabled() || s->machine() != oximeter || !s->settings().contains(score))
            continue;
        scored = true;
        const double value = s->settings().value(score).toDouble();
        if (value > 0) {
            hours += s->hours();
            weighted += value * s->hours();
        }
        for (int i = 0; i < 5; ++i)
            totals[i] += s->settings().value(totalled[i], 0).toLongLong();
    }
    if (!scored)
        return QString();

    const QString row = QStringLiteral("<tr><td colspan=5 align=center>%1: %2</td></tr>");
    QString html = QStringLiteral("<tr><td colspan=5 align=center><i>%1</i></td></tr>").arg(tr("Reported by the oximeter"));
    if (hours > 0)
        html += row.arg(tr("O2 Score"), QString::number(weighted / hours, 'f', 1));
    html += QStringLiteral("<tr><td colspan=5 align=center>%1: %2 / %3</td></tr>")
                .arg(tr("3% / 4% Drops"), QString::number(totals[0]), QString::number(totals[1]));
    html += row.arg(tr("Time below 90%"), hoursMinutesText(totals[2]));
    if (totals[3] > 0)
        html += row.arg(tr("Asleep"), hoursMinutesText(totals[3]));
    if (totals[4] > 0)
        html += row.arg(tr("Steps"), QString::number(totals[4]));
    return html;
}

bool Daily::rejectToggleSessionEnable(Session *session)
{
    if (!session)
        return true;
    if (clinicalMode()) {
        messageBoxWarning(this, tr("Clinical Mode"),
                          tr(" Disabling Sessions requires Permissive Mode be set in Quilm Preferences in the "
                             "Clinical tab."),
                          QMessageBox::Ok, QMessageBox::Ok);
        return true;
    }
    session->setEnabled(!session->enabled());
    return false;
}

void Daily::doToggleSession(Session *session)
{
    if (rejectToggleSessionEnable(session))
        return;
    LoadDate(previous_date);
    overviewDataChanged(m_hooks);
    if (m_hooks.generateStatistics)
        m_hooks.generateStatistics();
}

void Daily::toggleSessionFromLink(int machineType, quint32 sessionId)
{
    const auto type = MachineType(machineType);
    Day *day = p_profile ? p_profile->GetDay(previous_date, type) : nullptr;
    if (!day)
        return;
    if (rejectToggleSessionEnable(day->find(sessionId, type)))
        return;
    LoadDate(previous_date);
    overviewDataChanged(m_hooks);
}

void Daily::zoomToSession(int machineType, quint32 sessionId)
{
    const auto type = MachineType(machineType);
    Day *day = p_profile ? p_profile->GetDay(previous_date, type) : nullptr;
    Machine *machine = day ? day->machine(type) : nullptr;
    if (!machine)
        return;
    Session *session = machine->sessionList().value(sessionId, nullptr);
    if (session && session->enabled())
        GraphView->SetXBounds(session->first(), session->last(), 0, true);
}

void Daily::showEventType(ChannelID id)
{
    // An id no channel has would match every row by its empty name.
    if (!schema::channel.contains(id) || schema::channel[id].fullname().isEmpty())
        return;
    const QString name = schema::channel[id].fullname();
    const QList<QTreeWidgetItem *> found = ui->treeWidget->findItems(name, Qt::MatchContains, 0);
    if (found.isEmpty()) {
        if (m_hooks.showNotification)
            m_hooks.showNotification(tr("No %1 events are recorded on this day").arg(name), QString(), 1500);
        return;
    }
    ui->treeWidget->collapseAll();
    QTreeWidgetItem *item = found.first();
    item->setExpanded(true);
    ui->treeWidget->setCurrentItem(item->childCount() > 0 ? item->child(0) : nullptr);
    ui->tabWidget->setCurrentIndex(1);
}

void Daily::toggleSection(int section)
{
    sectionOpen.flip(size_t(section));
    if (appSettings)
        appSettings->setLeftSideBarEnable(int(sectionOpen.to_ulong()));
    LoadDate(previous_date);
}

void Daily::Link_clicked(const QUrl &url)
{
    const QString text = url.toString();
    const int equals = text.indexOf(QLatin1Char('='));
    const QString name = text.left(equals < 0 ? text.size() : equals).toLower();
    const QString value = equals < 0 ? QString() : text.mid(equals + 1);
    quint32 number = 0;
    const bool isNumber = linkNumber(value, number);

    static const QHash<QString, MachineType> toggles = {{QStringLiteral("togglecpapsession"), MT_CPAP},
                                                        {QStringLiteral("toggleoxisession"), MT_OXIMETER},
                                                        {QStringLiteral("togglestagesession"), MT_SLEEPSTAGE},
                                                        {QStringLiteral("togglepositionsession"), MT_POSITION}};
    if (toggles.contains(name)) {
        if (isNumber)
            toggleSessionFromLink(toggles.value(name), number);
    } else if (name == QLatin1String("cpap") || name == QLatin1String("oxi")) {
        if (isNumber)
            zoomToSession(name == QLatin1String("cpap") ? MT_CPAP : MT_OXIMETER, number);
    } else if (name == QLatin1String("event")) {
        if (isNumber)
            showEventType(number);
    } else if (name == QLatin1String("graph")) {
        qDebug() << "Select graph " << value;
    } else if (name == QLatin1String("leftsidebarenable")) {
        if (isNumber && number < sectionOpen.size())
            toggleSection(int(number));
    } else {
        qDebug() << "Clicked on" << name << value;
    }
}
