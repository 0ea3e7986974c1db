// The overview page's date range: the range list, the date edits and their calendars.

#include "pages/dateEntry.h"
#include "pages/dateErrorDisplay.h"
#include "pages/overview.h"
#include "pages/overviewLayout.h"

#include "DormLib/common/cProgressBar.h"
#include "DormLib/common/formatting.h"
#include "DormLib/model/day.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "graphs/gGraphView.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QDateTime>
#include <QLocale>
#include <QSignalBlocker>
#include <QTextCharFormat>

namespace {

// Entries of the range list that are not a span back from the last date.
enum RangeEntry { RangeEverything = 7, RangeCustom = 8, RangeSnapshot = 9 };

bool sameMonth(const QDate &a, const QDate &b)
{
    return a.year() == b.year() && a.month() == b.month();
}

QDate localDate(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs).date();
}

} // namespace

qint64 timeOfDayMSecs(const QDate &date, int hours, int minutes, int seconds)
{
    return date.startOfDay().toMSecsSinceEpoch() + (qint64(hours) * 3600 + minutes * 60 + seconds) * 1000;
}

QString fourDigitYearFormat(QString format)
{
    // A two-digit year would hide which century a range lies in.
    if (!format.toLower().contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

void Overview::setUpDateEdits()
{
    dateFormat = fourDigitYearFormat(QLocale::system().dateFormat(QLocale::ShortFormat));

    QTextCharFormat weekend = ui->dateStart->calendarWidget()->weekdayTextFormat(Qt::Saturday);
    weekend.setForeground(QBrush(Qt::black, Qt::SolidPattern));
    for (QDateEdit *edit : {ui->dateStart, ui->dateEnd}) {
        edit->setDisplayFormat(dateFormat);
        edit->setTimeSpec(Qt::UTC);
        QCalendarWidget *calendar = edit->calendarWidget();
        calendar->setFirstDayOfWeek(firstDayOfWeekFromLocale());
        calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
        calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
        setUpDateEntry(edit);
    }
}

void Overview::on_zoomButton_clicked()
{
    if (p_profile)
        on_rangeCombo_activated(p_profile->general->lastOverviewRange());
}

void Overview::on_rangeCombo_activated(int index)
{
    if (!p_profile)
        return;
    GeneralProfileSettings *settings = p_profile->general;

    QDate end;
    for (MachineType type : {MT_CPAP, MT_OXIMETER, MT_POSITION, MT_SLEEPSTAGE})
        end = std::max(end, p_profile->lastDay(type));

    QDate start;
    switch (index) {
    case 0:
        start = end.addDays(-6);
        break;
    case 1:
        start = end.addDays(-13);
        break;
    case 2:
        start = end.addMonths(-1).addDays(1);
        break;
    case 3:
        start = end.addMonths(-2).addDays(1);
        break;
    case 4:
        start = end.addMonths(-3).addDays(1);
        break;
    case 5:
        start = end.addMonths(-6).addDays(1);
        break;
    case 6:
        start = end.addYears(-1).addDays(1);
        break;
    case RangeEverything:
        start = p_profile->firstDay(MT_UNKNOWN);
        break;
    case RangeCustom:
    case RangeSnapshot: {
        const QDate customStart = settings->customOverviewRangeStart();
        const QDate customEnd = settings->customOverviewRangeEnd();
        if (!customStart.isValid() || index == RangeSnapshot || !customEnd.isValid()) {
            qint64 minx = 0;
            qint64 maxx = 0;
            graphView->GetXBounds(minx, maxx);
            start = localDate(minx);
            end = localDate(maxx);
            settings->setCustomOverviewRangeStart(start);
            settings->setCustomOverviewRangeEnd(end);
            ui->rangeCombo->setCurrentIndex(RangeCustom);
        } else {
            start = customStart;
            end = customEnd;
        }
        index = RangeCustom;
        break;
    }
    default:
        // No entry chosen: from the first date (an invalid start is raised below).
        break;
    }

    const QDate first = p_profile->firstDay(MT_UNKNOWN);
    if (start < first)
        start = first;

    customDate = index == RangeCustom;
    settings->setLastOverviewRange(index);

    // Summaries of the days about to come into view, behind a progress bar for a long range.
    const qint64 days = start.daysTo(end);
    CProgressBar progress(QObject::tr("Loading summaries"), window(), days);
    const QMap<QDate, Day *> &dayMap = p_profile->dayMap();
    for (qint64 i = 0; i + 1 < days; ++i) {
        progress.add(1);
        Day *day = dayMap.value(end.addDays(-i), nullptr);
        if (day && day->size() > 0)
            day->openSummary();
    }
    progress.close();

    setDateRange(start, end, true);
}

void Overview::setDateRange(QDate start, QDate end, bool applyRange)
{
    if (!start.isValid() || !end.isValid() || start > end)
        return;
    uiStartDate = start;
    uiEndDate = end;

    // Turning away and back makes the calendars colour the month they open at.
    const bool oneMonth = sameMonth(start, end);
    if (oneMonth || turnCalendarPages) {
        ui->dateStart->calendarWidget()->setCurrentPage(1970, 1);
        ui->dateEnd->calendarWidget()->setCurrentPage(1970, 1);
    }
    turnCalendarPages = oneMonth;

    updateDateEdits();
    if (applyRange)
        graphView->SetXBounds(timeOfDayMSecs(start, 0, 10, 0), timeOfDayMSecs(end, 23, 0, 0), 0, true);
    updateGraphCombo();
}

void Overview::updateDateEdits()
{
    const QDate first = p_profile ? p_profile->firstDay(MT_UNKNOWN) : QDate();
    const QDate last = p_profile ? p_profile->lastDay(MT_UNKNOWN) : QDate();
    const std::pair<QDateEdit *, QDate> edits[] = {{ui->dateStart, uiStartDate}, {ui->dateEnd, uiEndDate}};
    for (const auto &[edit, date] : edits) {
        const QSignalBlocker blocker(edit);
        edit->setMinimumDate(first);
        edit->setMaximumDate(last);
        edit->setDate(date);
    }
}

void Overview::formatCalendarMonth(QDateEdit *edit, int year, int month, bool startEdit)
{
    const QDate firstOfMonth(year, month, 1);
    for (int day = 1; day <= firstOfMonth.daysInMonth(); ++day)
        formatCalendarDay(edit, QDate(year, month, day), startEdit);
}

void Overview::dateStart_currentPageChanged(int year, int month)
{
    formatCalendarMonth(ui->dateStart, year, month, true);
}

void Overview::dateEnd_currentPageChanged(int year, int month)
{
    formatCalendarMonth(ui->dateEnd, year, month, false);
}

void Overview::formatCalendarDay(QDateEdit *edit, QDate date, bool startEdit)
{
    QTextCharFormat format;
    format.setForeground(QBrush(Qt::blue, Qt::SolidPattern));
    format.setFontWeight(700);
    // Days the other end rules out.
    if (startEdit ? date > uiEndDate : date < uiStartDate)
        format.setFontWeight(300);
    if (p_profile) {
        if (p_profile->FindDay(date, MT_CPAP)) {
            const bool oximetry = p_profile->FindDay(date, MT_OXIMETER) != nullptr;
            format.setForeground(QBrush(oximetry ? Qt::red : Qt::blue, Qt::SolidPattern));
        } else if (!p_profile->GetDay(date, MT_UNKNOWN)) {
            format.setForeground(QBrush(Qt::gray, Qt::SolidPattern));
            format.setFontWeight(300);
        }
    }
    QCalendarWidget *calendar = edit->calendarWidget();
    calendar->setDateTextFormat(date, format);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
}

void Overview::on_dateStart_dateChanged(const QDate &date)
{
    if (date > uiEndDate) {
        dateErrorDisplay->error(true, date);
        return;
    }
    if (customDate && p_profile)
        p_profile->general->setCustomOverviewRangeStart(date);
    setDateRange(date, uiEndDate, true);
    if (sameMonth(uiStartDate, uiEndDate))
        formatCalendarMonth(ui->dateStart, date.year(), date.month(), true);
}

void Overview::on_dateEnd_dateChanged(const QDate &date)
{
    if (date < uiStartDate) {
        dateErrorDisplay->error(false, date);
        return;
    }
    if (customDate && p_profile)
        p_profile->general->setCustomOverviewRangeEnd(date);
    setDateRange(uiStartDate, date, true);
    if (sameMonth(uiStartDate, uiEndDate))
        formatCalendarMonth(ui->dateEnd, date.year(), date.month(), false);
}
