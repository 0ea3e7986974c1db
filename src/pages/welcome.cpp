#include "pages/welcome.h"

#include "pages/statistics.h"
#include "pages/welcomeForm.h"

#include "DormLib/common/formatting.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QApplication>
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The summaries' head: the application font, 2 points larger, as a pixel size.
QString summaryHead(const char *bodyTag)
{
    const QFont font = QApplication::font();
    return QStringLiteral("<html><head><style type='text/css'>p,a,td,body { font-family: '") + font.family() +
           QStringLiteral("'; }p,a,td,body { font-size: ") + QString::number(font.pointSize() + 2) +
           QLatin1String("px; }body { color: black; }</style></head>") + QLatin1String(bodyTag) +
           QStringLiteral("<font size='+0'>");
}

bool typeHasDays(MachineType type)
{
    for (Machine *m : p_profile->GetMachines(type)) {
        if (!m->m_days.isEmpty())
            return true;
    }
    return false;
}

// Channel units come from the channel definitions, which loaders may extend.
QString unitOf(ChannelID code)
{
    return schema::channel[code].units().toHtmlEscaped();
}

QString general(double value)
{
    return QString::number(value, 'g', 6);
}

QString fixed2(double value)
{
    return QString::number(value, 'f', 2);
}

// Rounded to one decimal, halves away from zero.
QString oneDecimal(float value)
{
    return general(std::round(double(value) * 10.0) / 10.0);
}

ChannelID channelIdOf(const char *code)
{
    const QString name = QLatin1String(code);
    return schema::channel.contains(name) ? schema::channel[name].id() : ChannelID(0);
}

// Lines joined by line breaks, the empty ones left out.
QString joinedLines(const QStringList &lines)
{
    QStringList kept;
    for (const QString &line : lines) {
        if (!line.isEmpty())
            kept.append(line);
    }
    return kept.join(QStringLiteral("<br/>"));
}

QString pressureLines(Day &day)
{
    const int mode = int(day.settingsMax(ch::PAPMode));
    // Set pressures come from the settings, which summary-only days have too.
    if (mode == 1) {
        const float constant = day.settingsMax(ch::Pressure);
        qDebug() << "Welcome::GenerateCPAPHTML: pressure channel" << ch::Pressure << "setting" << constant;
        return Welcome::tr("Your CPAP device used a constant %1 %2 of air")
            .arg(formatPressure(constant), unitOf(ch::Pressure));
    }
    if (mode == 3)
        return Welcome::tr("Your device used a constant %1-%2 %3 of air.")
            .arg(formatPressure(day.settingsMin(ch::EPAP)), formatPressure(day.settingsMax(ch::IPAP)),
                 unitOf(ch::IPAP));
    if (mode < 2 || mode > 9)
        return QString();

    // The other modes are told by percentiles of the recorded pressures; a line whose pressure
    // has no samples that night is left out.
    const ChannelID pressure = day.getPressureChannel();
    if (pressure == 0 && !day.summaryOnly())
        qWarning() << "Welcome::GenerateCPAPHTML: Unable to find pressure channel for welcome summary!";
    const double percentile = p_profile->general->prefCalcPercentile();
    const float fraction = float(percentile / 100.0);
    const ChannelID epap = day.channelHasData(ch::EEPAP)    ? ch::EEPAP
                           : day.channelHasData(ch::EPAPSet) ? ch::EPAPSet
                                                             : ch::EPAP;
    const auto recorded = [&](ChannelID code) {
        return code != 0 && day.holdsFigure(code, SummaryType::Percentile);
    };
    const auto at = [&](ChannelID code) { return general(day.percentile(code, fraction)); };
    const QString p = general(percentile);
    const QString ipapLine = recorded(pressure)
                                 ? Welcome::tr("Your IPAP pressure was under %1 %2 for %3% of the time.")
                                       .arg(at(pressure), unitOf(pressure), p)
                                 : QString();
    const QString fixedEpap = Welcome::tr("Your EPAP pressure fixed at %1 %2.")
                                  .arg(oneDecimal(day.settingsWavg(ch::EPAP)), unitOf(epap));
    switch (mode) {
    case 2:
        if (!recorded(pressure))
            return QString();
        return Welcome::tr("Your pressure was under %1 %2 for %3% of the time.").arg(at(pressure), unitOf(pressure), p);
    case 4:
        if (!recorded(pressure) || !recorded(epap))
            return QString();
        return Welcome::tr("Your device was under %1-%2 %3 for %4% of the time.")
            .arg(at(epap), at(pressure), unitOf(pressure), p);
    case 5:
    case 7:
        return joinedLines({recorded(epap) ? Welcome::tr("Your EPAP pressure was under %1 %2 for %3% of the time.")
                                                 .arg(at(epap), unitOf(epap), p)
                                           : QString(),
                            ipapLine});
    case 6:
        return joinedLines({fixedEpap, ipapLine});
    case 8:
        if (day.settingExists(ch::EPAPHi))
            return joinedLines({Welcome::tr("Your EPAP pressure ranged from %1 to %2 %3.")
                                    .arg(oneDecimal(day.settingsMin(ch::EPAPLo)),
                                         oneDecimal(day.settingsMax(ch::EPAPHi)), unitOf(epap)),
                                ipapLine});
        return joinedLines({fixedEpap, ipapLine});
    default: // 9
        return joinedLines({recorded(epap) ? Welcome::tr("Your EEPAP pressure was under %1 %2 for %3% of the time.")
                                                 .arg(at(epap), unitOf(epap), p)
                                           : QString(),
                            ipapLine});
    }
}

} // namespace

Welcome::Welcome(QWidget *parent, const WelcomeHooks &hooks)
    : QWidget(parent)
    , m_hooks(hooks)
    , ui(new WelcomeForm)
{
    // With summaries of several kinds of device the page is taller than a laptop's screen: it
    // scrolls rather than setting the window's least height.
    setObjectName(QStringLiteral("Welcome"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("welcomeScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("welcomeContent"));
    ui->setupUi(content);
    m_scroll->setWidget(content);
    layout->addWidget(m_scroll);
    // The panels' text is fitted to their width, which the scroll bar's coming and going changes.
    content->installEventFilter(this);
    QMetaObject::connectSlotsByName(this);
    m_maskPixmap = QPixmap(QStringLiteral(":/icons/mask.png"));
    rebuildPage();
}

Welcome::~Welcome()
{
    delete ui;
}

void Welcome::rebuildPage()
{
    const QList<Machine *> cpaps = p_profile->GetMachines(MT_CPAP);
    const QList<Machine *> oximeters = p_profile->GetMachines(MT_OXIMETER);
    const QList<Machine *> positions = p_profile->GetMachines(MT_POSITION);
    const QList<Machine *> stages = p_profile->GetMachines(MT_SLEEPSTAGE);

    bool hasDevices = false;
    bool showWarning = false;
    if (!cpaps.isEmpty()) {
        hasDevices = true;
        for (Machine *m : cpaps) {
            const MachineInfo &info = m->getInfo();
            const MachineLoader *loader = loaderForMachine(m);
            showWarning = showWarning || (loader && loader->warnsToLockCard(info));
        }
    } else if (!positions.isEmpty() || !oximeters.isEmpty()) {
        hasDevices = true;
    } else {
        hasDevices = !stages.isEmpty();
        showWarning = !hasDevices;
    }
    ui->S9Warning->setVisible(showWarning);

    if (cpaps.isEmpty()) {
        qDebug() << "Welcome::rebuildPage: No devices in Profile";
        ui->cpapIcon->setPixmap(m_maskPixmap);
    }

    const QList<QToolButton *> buttons = {ui->importButton, ui->dailyButton, ui->overviewButton,
                                          ui->statisticsButton, ui->oximetryButton};
    for (QToolButton *button : buttons)
        button->setFont(QApplication::font());
    for (QToolButton *button : {ui->dailyButton, ui->overviewButton, ui->statisticsButton})
        button->setEnabled(hasDevices);
    ui->oximetryButton->setEnabled(true);
    for (QToolButton *button : buttons)
        button->repaint();

    if (m_hooks.enableDataTabs)
        m_hooks.enableDataTabs(hasDevices);

    ui->cpapInfo->setHtml(GenerateCPAPHTML());
    ui->oxiInfo->setHtml(GenerateOxiHTML());
    QTimer::singleShot(0, this, &Welcome::fitSummaryPanels);
}

QString Welcome::GenerateCPAPHTML()
{
    QString html = summaryHead("<body leftmargin=5 topmargin=10 rightmargin=5 bottommargin=5 "
                               "vertical-align=center align=center>");
    const bool cpapHasDays = typeHasDays(MT_CPAP);
    if (!cpapHasDays && !typeHasDays(MT_OXIMETER)) {
        html += QStringLiteral("<p>") + tr("It would be a good idea to check File->Preferences first,") +
                QStringLiteral("<br />") + tr("as there are some options that affect import.") +
                QStringLiteral("</p><p>") + tr("Note that some preferences are forced when a ResMed device is detected") +
                QStringLiteral("</p><p>") + tr("First import can take a few minutes.") + QStringLiteral("</p>");
        return html + QStringLiteral("</body></html>");
    }

    const QDate date = p_profile->lastDay(MT_CPAP);
    Day *day = cpapHasDays ? p_profile->GetDay(date, MT_CPAP) : nullptr;
    Machine *cpap = day ? day->machine(MT_CPAP) : nullptr;
    if (!cpap) {
        html += QStringLiteral("<p>") + tr("No CPAP data has been imported yet.") + QStringLiteral("</p>");
        return html + QStringLiteral("</body></html>");
    }

    ui->cpapIcon->setPixmap(QPixmap(cpap->getPixmapPath()));
    const MachineInfo &info = cpap->getInfo();
    html += QStringLiteral("<b>") +
            tr("The last time you used your %1...").arg((info.brand + QLatin1Char(' ') + info.model).toHtmlEscaped()) +
            QStringLiteral("</b><br/>");

    const qint64 daysAgo = date.daysTo(QDate::currentDate());
    QString relative;
    if (daysAgo == 0)
        relative = tr("today");
    else if (daysAgo == 1)
        relative = tr("last night");
    else if (daysAgo == 2)
        relative = tr("1 day ago");
    else
        relative = tr("%2 days ago").arg(daysAgo - 1);
    html += tr("was %1 (on %2)").arg(relative, QLocale::system().toString(date, QLocale::LongFormat)) +
            QStringLiteral("<br/><br/>");

    const float hours = dayUsageHours(*day);
    const qint64 seconds = secondsOfHours(hours);
    const QString usage = tr("%1 hours, %2 minutes and %3 seconds")
                              .arg(seconds / 3600)
                              .arg(seconds / 60 % 60)
                              .arg(seconds % 60);
    if (hours > p_profile->cpap->complianceHours())
        html += tr("Your device was on for %1.").arg(usage);
    else
        html += tr("<font color = red>You only had the mask on for %1.</font>").arg(usage);
    html += QStringLiteral("<br/>");

    // Both sides count the same events: RERA stays out of the average as it does of the night.
    float events = 0;
    for (ChannelID code : std::as_const(ahiChannels))
        events += day->count(code);
    const float ahi = hours > 0 ? events / hours : 0.0F;
    const QDate weekStart = date.addDays(-7);
    const QDate weekEnd = date.addDays(-1);
    const float ahiAverage = rangeIndex(ahiChannels, false, weekStart, weekEnd);
    html += tr("You had an AHI of %1, which is %2 your %3 day average of %4.")
                .arg(fixed2(ahi), Welcome::comparisonWord(ahi, ahiAverage))
                .arg(7)
                .arg(fixed2(ahiAverage)) +
            QStringLiteral("<br/>");

    const QString pressures = pressureLines(*day);
    if (!pressures.isEmpty())
        html += pressures + QStringLiteral("<br/>");

    // Days known only from a summary often have no leak average: such a night gets no leak
    // sentence, and a week without one has nothing to compare with, not an average of 0.
    if (day->holdsFigure(ch::Leak, SummaryType::WeightedAverage)) {
        const float leak = day->wavg(ch::Leak);
        if (rangeHasFigure(ch::Leak, SummaryType::WeightedAverage, MT_CPAP, weekStart, weekEnd)) {
            const float leakAverage = p_profile->rangeWavg(ch::Leak, MT_CPAP, weekStart, weekEnd);
            html += tr("Your average leaks were %1 %2, which is %3 your %4 day average of %5.")
                        .arg(fixed2(leak), unitOf(ch::Leak), Welcome::comparisonWord(leak, leakAverage))
                        .arg(7)
                        .arg(fixed2(leakAverage));
        } else {
            html += tr("Your average leaks were %1 %2.").arg(fixed2(leak), unitOf(ch::Leak));
        }
        html += QStringLiteral("<br/>");
    }
    return html + QStringLiteral("</body></html>");
}

QString Welcome::GenerateOxiHTML()
{
    QString html = summaryHead("<body leftmargin=5 topmargin=5 rightmargin=5 bottommargin=5 "
                               "valign=center align=center>");
    const bool oximeterHasDays = typeHasDays(MT_OXIMETER);
    const ChannelID spo2 = channelIdOf("SPO2");
    const ChannelID pulse = channelIdOf("Pulse");
    const bool hasData = oximeterHasDays || (spo2 != 0 && p_profile->hasChannel(spo2)) ||
                         (pulse != 0 && p_profile->hasChannel(pulse));
    if (!hasData) {
        html += QStringLiteral("<p>") + QObject::tr("No oximetry data has been imported yet.") + QStringLiteral("</p>");
        ui->oxiIcon->hide();
        ui->oxiInfoFrame->hide();
        return html + QStringLiteral("</body></html>");
    }

    QDate date;
    if (oximeterHasDays) {
        date = p_profile->lastDay(MT_OXIMETER);
    } else {
        // Oximeters plugged into the CPAP device record into its sessions.
        const QDate first = p_profile->firstDay(MT_CPAP);
        const QDate last = p_profile->lastDay(MT_CPAP);
        for (QDate d = last; d.isValid() && first.isValid() && !(d < first); d = d.addDays(-1)) {
            Day *day = p_profile->GetDay(d, MT_CPAP);
            if (day && ((spo2 != 0 && day->channelHasData(spo2)) || (pulse != 0 && day->channelHasData(pulse)))) {
                date = d;
                break;
            }
        }
        if (!date.isValid())
            date = last;
    }

    const qint64 daysAgo = date.daysTo(QDate::currentDate());
    html += QStringLiteral("<p>") +
            QObject::tr("Most recent Oximetry data: <a onclick='alert(\"daily=%2\");'>%1</a> ")
                .arg(date.toString(QLocale::system().dateFormat(QLocale::LongFormat)),
                     date.toString(Qt::ISODate));
    if (daysAgo == 1)
        html += QObject::tr("(last night)");
    else if (daysAgo == 2)
        html += QObject::tr("(1 day ago)");
    else
        html += QObject::tr("(%2 days ago)").arg(daysAgo - 1);
    html += QStringLiteral("</p>");
    ui->oxiIcon->show();
    ui->oxiInfoFrame->show();
    return html + QStringLiteral("</body></html>");
}

QString Welcome::comparisonWord(float value, float average)
{
    if (average > value && double(average - value) >= 0.1)
        return tr("under");
    if (value > average && double(value - average) >= 0.1)
        return tr("over");
    if (std::abs(double(value - average)) < 0.01)
        return tr("equal to");
    return tr("reasonably close to");
}

void Welcome::fitSummaryPanels()
{
    // Before the page is laid out its panels are narrow, and the text's height there would become
    // a least height that grows the whole window.
    if (!isVisible())
        return;
    for (QTextBrowser *browser : {ui->cpapInfo, ui->oxiInfo}) {
        const int width = browser->viewport()->width();
        if (width <= 0)
            continue;
        browser->document()->setTextWidth(width);
        browser->setMinimumHeight(int(browser->document()->size().height()));
    }
}

void Welcome::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    QTimer::singleShot(0, this, &Welcome::fitSummaryPanels);
}

bool Welcome::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->widget() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, &Welcome::fitSummaryPanels);
    return QWidget::eventFilter(watched, event);
}

void Welcome::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, &Welcome::fitSummaryPanels);
}

void Welcome::postPageSwitch(const std::function<void()> &hook)
{
    if (!hook)
        return;
    QTimer::singleShot(0, m_hooks.receiver ? m_hooks.receiver : this, hook);
}

void Welcome::on_importButton_clicked()
{
    if (m_hooks.startImport)
        m_hooks.startImport();
}

void Welcome::on_oximetryButton_clicked()
{
    if (m_hooks.startOximetryImport)
        m_hooks.startOximetryImport();
}

void Welcome::on_dailyButton_clicked()
{
    postPageSwitch(m_hooks.showDailyPage);
}

void Welcome::on_overviewButton_clicked()
{
    postPageSwitch(m_hooks.showOverviewPage);
}

void Welcome::on_statisticsButton_clicked()
{
    postPageSwitch(m_hooks.showStatisticsPage);
}
