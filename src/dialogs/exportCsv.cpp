#include "dialogs/exportCsv.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/formatting.h"
#include "DormLib/common/logger.h"
#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"
#include "dialogs/newProfile.h"
#include "dialogs/saveFileChoice.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCharFormat>
#include <QToolButton>

namespace {

const QString kExportPathKey = QStringLiteral("LastExportCsvPath");

// Counted channels after those of the AHI, and the pressures: ids of the channel registry.
const QList<ChannelID> kMoreCountChannels = {0x1007, 0x1008, 0x1006, 0x1005, 0x100D, 0x100B,
                                             0x100C, 0x100A, 0x101E, 0x101F, 0x1009};
const QList<ChannelID> kPressureChannels = {0x110C, 0x11A4, 0x110D, 0x11A5, 0x110E, 0x11A6, 0x1113};

QList<ChannelID> countChannels()
{
    return ahiChannels + kMoreCountChannels;
}

QString channelLabel(ChannelID id)
{
    return id == 0x110C ? txtPressure : schema::channel[id].label();
}

QString dateTimeText(qint64 ms)
{
    return QDateTime::fromSecsSinceEpoch(ms / 1000).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QString valueText(float value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

ExportCSV::ExportCSV(QWidget *parent, const ExportCSVHooks &hooks) : QDialog(parent), m_hooks(hooks)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    buildForm();
    QMetaObject::connectSlotsByName(this);
    m_summary->setChecked(true);
    m_quickRangeCombo->setCurrentIndex(0);
    const QString format = NewProfile::dateFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
    m_startDate->setDisplayFormat(format);
    m_endDate->setDisplayFormat(format);
    setupCalendar(m_startDate);
    setupCalendar(m_endDate);
    connect(m_startDate->calendarWidget(), &QCalendarWidget::currentPageChanged, this,
            &ExportCSV::startDate_currentPageChanged);
    connect(m_endDate->calendarWidget(), &QCalendarWidget::currentPageChanged, this,
            &ExportCSV::endDate_currentPageChanged);
    on_quickRangeCombo_activated(0);
    m_details->clearFocus();
    m_quickRangeCombo->setFocus();
    m_exportButton->setEnabled(false);
}

ExportCSV::~ExportCSV() = default;

void ExportCSV::buildForm()
{
    setWindowTitle(tr("Export as CSV"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/save.png")));
    resize(521, 254);
    auto *form = new QFormLayout(this);

    m_quickRangeCombo = new QComboBox(this);
    m_quickRangeCombo->setObjectName(QStringLiteral("quickRangeCombo"));
    m_quickRangeCombo->addItems({tr("Most Recent Day"), tr("Last Week"), tr("Last Fortnight"), tr("Last Month"),
                                 tr("Last 6 Months"), tr("Last Year"), tr("Everything"), tr("Custom")});
    form->addRow(tr("Quick Range:"), m_quickRangeCombo);

    auto *dates = new QHBoxLayout();
    m_startLabel = new QLabel(tr("Start:"), this);
    m_startLabel->setObjectName(QStringLiteral("startLabel"));
    m_startDate = new QDateEdit(this);
    m_startDate->setObjectName(QStringLiteral("startDate"));
    m_endLabel = new QLabel(tr("End:"), this);
    m_endLabel->setObjectName(QStringLiteral("endLabel"));
    m_endDate = new QDateEdit(this);
    m_endDate->setObjectName(QStringLiteral("endDate"));
    for (QDateEdit *edit : {m_startDate, m_endDate}) {
        edit->setCalendarPopup(true);
        edit->setCurrentSection(QDateTimeEdit::DaySection);
    }
    dates->addWidget(m_startLabel);
    dates->addWidget(m_startDate, 1);
    dates->addWidget(m_endLabel);
    dates->addWidget(m_endDate, 1);
    form->addRow(tr("Dates:"), dates);

    auto *resolution = new QHBoxLayout();
    m_details = new QRadioButton(tr("Details"), this);
    m_details->setObjectName(QStringLiteral("rb1_details"));
    m_sessions = new QRadioButton(tr("Sessions"), this);
    m_sessions->setObjectName(QStringLiteral("rb1_Sessions"));
    m_summary = new QRadioButton(tr("Daily"), this);
    m_summary->setObjectName(QStringLiteral("rb1_Summary"));
    resolution->addWidget(m_details);
    resolution->addWidget(m_sessions);
    resolution->addWidget(m_summary);
    resolution->addStretch(1);
    form->addRow(tr("Resolution:"), resolution);

    auto *file = new QHBoxLayout();
    m_filenameEdit = new QLineEdit(this);
    m_filenameEdit->setObjectName(QStringLiteral("filenameEdit"));
    m_filenameBrowseButton = new QToolButton(this);
    m_filenameBrowseButton->setObjectName(QStringLiteral("filenameBrowseButton"));
    m_filenameBrowseButton->setText(QStringLiteral("..."));
    // Without the icon the button keeps its text.
    if (QFile::exists(QStringLiteral(":/icons/save.png")))
        m_filenameBrowseButton->setIcon(QIcon(QStringLiteral(":/icons/save.png")));
    file->addWidget(m_filenameEdit, 1);
    file->addWidget(m_filenameBrowseButton);
    form->addRow(tr("Filename:"), file);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setValue(0);
    form->addRow(m_progressBar);

    auto *buttons = new QHBoxLayout();
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_exportButton = new QPushButton(tr("Export"), this);
    m_exportButton->setObjectName(QStringLiteral("exportButton"));
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_exportButton);
    form->addRow(buttons);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void ExportCSV::setupCalendar(QDateEdit *edit)
{
    QCalendarWidget *calendar = edit->calendarWidget();
    QTextCharFormat weekend = calendar->weekdayTextFormat(Qt::Monday);
    weekend.setForeground(QBrush(Qt::black));
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    calendar->setFirstDayOfWeek(firstDayOfWeekFromLocale());
}

void ExportCSV::updateCalendarDay(QCalendarWidget *calendar, const QDate &date)
{
    QTextCharFormat format;
    if (p_profile && p_profile->GetDay(date, MT_CPAP)) {
        format.setForeground(QBrush(p_profile->GetDay(date, MT_OXIMETER) ? Qt::red : Qt::blue));
        format.setFontWeight(QFont::Bold);
    } else if (p_profile && p_profile->GetDay(date, MT_UNKNOWN)) {
        format.setFontWeight(QFont::Bold);
    }
    calendar->setDateTextFormat(date, format);
}

void ExportCSV::updateCalendarPage(QCalendarWidget *calendar, int year, int month)
{
    const QDate first(year, month, 1);
    for (int day = 1; day <= first.daysInMonth(); ++day)
        updateCalendarDay(calendar, QDate(year, month, day));
    calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
}

void ExportCSV::startDate_currentPageChanged(int year, int month)
{
    updateCalendarPage(m_startDate->calendarWidget(), year, month);
}

void ExportCSV::endDate_currentPageChanged(int year, int month)
{
    updateCalendarPage(m_endDate->calendarWidget(), year, month);
}

void ExportCSV::setDateEditsEnabled(bool enabled)
{
    for (QWidget *widget : std::initializer_list<QWidget *>{m_startDate, m_endDate, m_startLabel, m_endLabel})
        widget->setEnabled(enabled);
}

void ExportCSV::on_quickRangeCombo_activated(int index)
{
    const QString item = m_quickRangeCombo->itemText(index);
    if (item == tr("Custom")) {
        setDateEditsEnabled(true);
        return;
    }
    setDateEditsEnabled(false);
    if (!p_profile)
        return;
    const QDate first = p_profile->firstDay();
    const QDate last = p_profile->lastDay();
    QDate start = last;
    if (item == tr("Everything"))
        start = first;
    else if (item == tr("Last Week"))
        start = last.addDays(-7);
    else if (item == tr("Last Fortnight"))
        start = last.addDays(-14);
    else if (item == tr("Last Month"))
        start = last.addMonths(-1);
    else if (item == tr("Last 6 Months"))
        start = last.addMonths(-6);
    else if (item == tr("Last Year"))
        start = last.addYears(-1);
    m_startDate->setDate(start);
    m_endDate->setDate(last);
}

void ExportCSV::on_filenameBrowseButton_clicked()
{
    QString name = QStringLiteral("Quilm_");
    if (p_profile)
        name += p_profile->contains(QStringLiteral("UserName")) ? p_profile->Expand(QStringLiteral("UserName"))
                                                                : QStringLiteral("UserName");
    name += QLatin1Char('_');
    if (m_details->isChecked())
        name += tr("Details_");
    else if (m_sessions->isChecked())
        name += tr("Sessions_");
    else
        name += tr("Summary_");
    name += m_startDate->date().toString(Qt::ISODate);
    if (m_endDate->date() != m_startDate->date())
        name += QLatin1Char('_') + m_endDate->date().toString(Qt::ISODate);
    name += QStringLiteral(".csv");

    const QString folder = m_hooks.profilePath ? m_hooks.profilePath(kExportPathKey) : QString();
    QString fileName = saveFileChoice(this, tr("Select file to export to"), folder + QLatin1Char('/') + name,
                                      tr("CSV Files (*.csv)"));
    if (fileName.isEmpty()) {
        m_exportButton->setEnabled(false);
        return;
    }
    if (!fileName.toLower().endsWith(QLatin1String(".csv")))
        fileName += QStringLiteral(".csv");
    m_filenameEdit->setText(fileName);
    m_exportButton->setEnabled(true);
    if (m_hooks.saveProfilePath)
        m_hooks.saveProfilePath(kExportPathKey, QFileInfo(fileName).absolutePath());
}

void ExportCSV::on_exportButton_clicked()
{
    QFile file(m_filenameEdit->text());
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "ExportCSV::on_exportButton_clicked: Could not open" << terminalSafe(file.fileName())
                             << "for writing, error code" << int(file.error()) << file.errorString();
        return;
    }
    const auto write = [&file](const QString &line) { file.write((line + QLatin1Char('\n')).toLatin1()); };
    const QString sep = QStringLiteral(",");
    const double percent = p_profile ? p_profile->general->prefCalcPercentile() : 95.0;
    const float fraction = float(percent / 100.0);

    QStringList header;
    if (m_details->isChecked()) {
        header << tr("DateTime") << tr("Session") << tr("Event") << tr("Data/Duration");
    } else {
        header << (m_summary->isChecked() ? QStringList{tr("Date"), tr("Session Count")}
                                          : QStringList{tr("Date"), tr("Session")})
               << tr("Start") << tr("End") << tr("Total Time") << tr("AHI");
        for (ChannelID id : countChannels())
            header << channelLabel(id) + tr(" Count");
        for (ChannelID id : kPressureChannels)
            header << calcMiddleLabel(id);
        for (ChannelID id : kPressureChannels)
            header << tr("%1% ").arg(percent, 0, 'f', 0) + channelLabel(id);
        for (ChannelID id : kPressureChannels)
            header << calcMaxLabel(id);
    }
    write(header.join(sep));

    m_progressBar->setValue(0);
    m_progressBar->setMaximum(p_profile ? int(p_profile->dayMap().size()) : 0);
    const QDate shown = m_hooks.dailyDate ? m_hooks.dailyDate() : QDate();
    const QDate end = m_endDate->date();
    QDate date = m_startDate->date();
    // The start date is written even when it lies after the end date.
    do {
        m_progressBar->setValue(m_progressBar->value() + 1);
        QCoreApplication::processEvents();
        Day *day = p_profile ? p_profile->GetDay(date, MT_CPAP) : nullptr;
        if (day) {
            if (m_summary->isChecked())
                writeDailyRow(day, date, fraction, write);
            else if (m_sessions->isChecked())
                writeSessionRows(day, date, fraction, write);
            else
                writeDetailRows(day, date, shown, write);
        }
        date = date.addDays(1);
    } while (date <= end);
    file.close();
    accept();
}

void ExportCSV::writeDailyRow(Day *day, const QDate &date, float fraction,
                              const std::function<void(const QString &)> &write)
{
    const float hours = float(day->totalTimeOfType(MT_CPAP)) / 3600000.0f;
    QStringList row{date.toString(Qt::ISODate),
                    QString::number(day->size()),
                    dateTimeText(day->first()),
                    dateTimeText(day->last()),
                    hoursMinutesSeconds(secondsOfHours(hours)),
                    QString::number(day->ahiIndex(), 'f', 3)};
    for (ChannelID id : countChannels())
        row << valueText(day->count(id));
    for (ChannelID id : kPressureChannels)
        row << valueText(day->calcMiddle(id));
    for (ChannelID id : kPressureChannels)
        row << valueText(day->percentile(id, fraction));
    for (ChannelID id : kPressureChannels)
        row << valueText(day->calcMax(id));
    write(row.join(QLatin1Char(',')));
}

void ExportCSV::writeSessionRows(Day *day, const QDate &date, float fraction,
                                 const std::function<void(const QString &)> &write)
{
    for (Session *session : day->sessions()) {
        if (session->type() != MT_CPAP)
            continue;
        session->OpenEvents();
        const qint64 span = qMax<qint64>(0, session->realLast() - session->realFirst());
        const double hours = session->hours();
        const float ahi = hours > 0 ? float(session->count(0xFFFF) / hours) : 0.0f;
        QStringList row{date.toString(Qt::ISODate),
                        QString::number(session->session()),
                        dateTimeText(session->first()),
                        dateTimeText(session->last()),
                        hoursMinutesSeconds(span / 1000),
                        QString::number(ahi, 'f', 3)};
        for (ChannelID id : countChannels())
            row << valueText(session->count(id));
        for (ChannelID id : kPressureChannels)
            row << valueText(session->calcMiddle(id));
        for (ChannelID id : kPressureChannels)
            row << valueText(session->percentile(id, fraction));
        for (ChannelID id : kPressureChannels)
            row << valueText(session->calcMax(id));
        write(row.join(QLatin1Char(',')));
    }
}

void ExportCSV::writeDetailRows(Day *day, const QDate &date, const QDate &shown,
                                const std::function<void(const QString &)> &write)
{
    const QList<ChannelID> channels = countChannels() + kPressureChannels;
    for (Session *session : day->sessions()) {
        session->OpenEvents();
        for (ChannelID id : channels) {
            const auto lists = session->eventlist().constFind(id);
            if (lists == session->eventlist().constEnd())
                continue;
            const QString code = schema::channel[id].code();
            for (EventList *list : *lists) {
                for (quint32 k = 0; k < list->count(); ++k) {
                    write(QStringList{dateTimeText(list->time(k)), QString::number(session->session()), code,
                                      QString::number(list->data(k), 'f', 2)}
                              .join(QLatin1Char(',')));
                }
            }
        }
        // The Daily page still draws the events of the date it shows.
        if (date != shown)
            session->FreeEvents();
    }
}
