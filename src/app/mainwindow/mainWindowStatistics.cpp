// The Statistics tab and the two side panels that go with it: the report-mode controls, the
// regeneration of the report, the records panel and the bookmark list, and the "key=value" links
// of the three text browsers.

#include "app/mainwindow/mainWindow.h"
#include "app/mainwindow/mainWindowForm.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/formatting.h"
#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"
#include "pages/daily.h"
#include "pages/dateEntry.h"
#include "pages/overview.h"
#include "pages/myTextBrowser.h"
#include "pages/statistics.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int kModeStandard = 0;
constexpr int kModeMonthly = 1;
constexpr int kModeRange = 2;

// One day's row of the bookmark list; empty when the day has no bookmark notes or none of them
// contains filter.
QString bookmarkEntry(const QDate &date, const QStringList &notes, const QString &filter)
{
    if (notes.isEmpty())
        return QString();
    if (!filter.isEmpty()) {
        const bool matches = std::any_of(notes.cbegin(), notes.cend(), [&filter](const QString &note) {
            return note.contains(filter, Qt::CaseInsensitive);
        });
        if (!matches)
            return QString();
    }
    QString entry = QStringLiteral("<tr><td><b><a href='daily=%1'>%2</a></b>")
                        .arg(date.toString(Qt::ISODate), QLocale().toString(date, shortDateFormat));
    entry += QStringLiteral("<list>");
    // Notes are the user's text, not markup.
    for (const QString &note : notes)
        entry += QStringLiteral("<li>") + note.toHtmlEscaped() + QStringLiteral("</li>");
    entry += QStringLiteral("</list></td>");
    return entry;
}

} // namespace

void MainWindow::init_reportModeUi()
{
    QTextCharFormat weekend = ui->statStartDate->calendarWidget()->weekdayTextFormat(Qt::Saturday);
    weekend.setForeground(QBrush(Qt::black, Qt::SolidPattern));
    const QSignalBlocker startBlocker(ui->statStartDate);
    const QSignalBlocker endBlocker(ui->statEndDate);
    for (QDateEdit *edit : {ui->statStartDate, ui->statEndDate}) {
        QCalendarWidget *calendar = edit->calendarWidget();
        calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
        calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        calendar->setFirstDayOfWeek(firstDayOfWeekFromLocale());
        setUpDateEntry(edit);
    }
}

void MainWindow::reset_reportModeUi()
{
    Statistics::updateReportDateRange();
    // Only the user's edits are meant to reach the date slots.
    const QSignalBlocker startBlocker(ui->statStartDate);
    const QSignalBlocker endBlocker(ui->statEndDate);

    int mode = kModeStandard;
    if (p_profile) {
        mode = p_profile->general->statReportMode();
        for (QDateEdit *edit : {ui->statStartDate, ui->statEndDate}) {
            edit->setMinimumDate(p_profile->firstDay(MT_UNKNOWN));
            edit->setMaximumDate(p_profile->lastDay(MT_UNKNOWN));
        }
    }

    if (mode == kModeRange) {
        ui->reportModeRange->setChecked(true);
        ui->statStartDate->show();
        ui->statEndDate->show();
        ui->statEnableEndDisplay->hide();
        ui->statStartDate->setDate(p_profile->general->statReportRangeStart());
        ui->statEndDate->setDate(p_profile->general->statReportRangeEnd());
        return;
    }
    // Any other stored value shows the standard report; it stays stored until a button is clicked.
    if (mode == kModeMonthly)
        ui->reportModeMonthly->setChecked(true);
    else
        ui->reportModeStandard->setChecked(true);
    ui->statStartDate->hide();
    ui->statEndDate->show();
    ui->statEnableEndDisplay->show();
    if (p_profile)
        ui->statEndDate->setDate(p_profile->general->statReportDate());
}

void MainWindow::GenerateStatistics()
{
    reset_reportModeUi();
    if (!p_profile)
        return;
    // The records panel ranks the settings periods that the report computed: one object, report first.
    Statistics statistics;
    const QString report = statistics.GenerateHTML();
    const QString records = statistics.GenerateRecordsPanel();
    updateBookmarks();
    ui->statisticsView->setHtml(report);
    ui->recordsBox->setHtml(records);
    fitSidebarMinimum();
}

void MainWindow::updateBookmarks()
{
    if (!p_profile)
        return;
    const QDate last = p_profile->lastDay(MT_JOURNAL);
    const QDate first = p_profile->firstDay(MT_JOURNAL);
    if (!last.isValid() || !first.isValid())
        return;

    const QFont font = QApplication::font();
    QString html = QStringLiteral("<html><head><style type='text/css'>p,a,td,body { font-family: '") + font.family()
        + QStringLiteral("'; }p,a,td,body { font-size: ") + QString::number(font.pointSize() + 2)
        + QStringLiteral("px; }a:link,a:visited { color: inherit; text-decoration: none; }a:hover { background-color: "
                         "inherit; color: white; text-decoration:none; font-weight: bold; }</style></head><body>"
                         "<table width=100% cellpadding=2 cellspacing=0>");
    // Newest first.
    for (QDate date = last; date >= first; date = date.addDays(-1)) {
        Day *day = p_profile->GetDay(date, MT_JOURNAL);
        if (!day || day->size() == 0)
            continue;
        const Session *session = day->firstSession(MT_JOURNAL);
        if (!session) {
            qWarning() << "null session for MT_JOURNAL first session";
            continue;
        }
        const QHash<ChannelID, QVariant> &settings = session->settings();
        if (!settings.contains(ch::BookmarkStart))
            continue;
        html += bookmarkEntry(date, settings.value(ch::BookmarkNotes).toStringList(), m_bookmarkFilter);
    }
    html += QStringLiteral("</table></body></html>");
    ui->bookmarkView->setHtml(html);
}

void MainWindow::clearSidePanels()
{
    ui->statisticsView->clear();
    ui->recordsBox->clear();
    ui->bookmarkView->clear();
    fitSidebarMinimum();
}

void MainWindow::switchReportMode(int mode)
{
    if (!p_profile || p_profile->general->statReportMode() == mode)
        return;
    p_profile->general->setStatReportMode(mode);
    GenerateStatistics();
}

void MainWindow::on_reportModeStandard_clicked()
{
    switchReportMode(kModeStandard);
}

void MainWindow::on_reportModeMonthly_clicked()
{
    switchReportMode(kModeMonthly);
}

void MainWindow::on_reportModeRange_clicked()
{
    switchReportMode(kModeRange);
}

void MainWindow::on_statStartDate_dateChanged(const QDate &date)
{
    if (!p_profile)
        return;
    p_profile->general->setStatReportRangeStart(date);
    GenerateStatistics();
}

void MainWindow::on_statEndDate_dateChanged(const QDate &date)
{
    if (!p_profile)
        return;
    if (p_profile->general->statReportMode() == kModeRange)
        p_profile->general->setStatReportRangeEnd(date);
    else
        p_profile->general->setStatReportDate(date);
    GenerateStatistics();
}

void MainWindow::on_filterBookmarks_editingFinished()
{
    m_bookmarkFilter = ui->filterBookmarks->text();
    updateBookmarks();
}

void MainWindow::on_filterBookmarksButton_clicked()
{
    if (m_bookmarkFilter.isEmpty())
        return;
    ui->filterBookmarks->clear();
    m_bookmarkFilter.clear();
    updateBookmarks();
}

void MainWindow::on_recordsBox_anchorClicked(const QUrl &url)
{
    const QString link = url.toString();
    const int split = link.indexOf(QLatin1Char('='));
    const QString key = (split < 0 ? link : link.left(split)).toLower();
    const QString value = split < 0 ? QString() : link.mid(split + 1).toLower();
    qDebug() << "MainWindow::on_recordsBox_anchorClicked: link" << link << "key" << key << "value" << value;

    if (key == QLatin1String("daily")) {
        if (!m_daily)
            return;
        const QDate date = QDate::fromString(value, Qt::ISODate);
        ui->tabWidget->setCurrentWidget(m_daily);
        QCoreApplication::processEvents();
        // The events may have closed the profile.
        if (m_daily)
            m_daily->LoadDate(date);
    } else if (key == QLatin1String("overview")) {
        Overview *page = overview();
        if (!page)
            return;
        // Two ISO dates, comma-separated; the page refuses a range that ends before it starts.
        const int comma = value.indexOf(QLatin1Char(','));
        const QDate start = QDate::fromString(value.left(comma), Qt::ISODate);
        const QDate end = comma < 0 ? QDate() : QDate::fromString(value.mid(comma + 1), Qt::ISODate);
        page->setDateRange(start, end, true);
        ui->tabWidget->setCurrentWidget(page);
    } else if (key == QLatin1String("import")) {
        // Queued: the click is handled in full before an import starts.
        if (value == QLatin1String("cpap"))
            QTimer::singleShot(0, this, &MainWindow::on_importButton_clicked);
        else if (value == QLatin1String("oximeter"))
            QTimer::singleShot(0, this, &MainWindow::on_oximetryButton_clicked);
    } else if (key == QLatin1String("statistics")) {
        ui->tabWidget->setCurrentWidget(ui->statisticsTab);
    }
}

void MainWindow::on_bookmarkView_anchorClicked(const QUrl &url)
{
    on_recordsBox_anchorClicked(url);
}

void MainWindow::on_statisticsView_anchorClicked(const QUrl &url)
{
    on_recordsBox_anchorClicked(url);
}

void MainWindow::on_statisticsButton_clicked()
{
    if (!p_profile)
        return;
    QTimer::singleShot(0, this, [this]() { ui->tabWidget->setCurrentWidget(ui->statisticsTab); });
}
