#include "overviewFixture.h"

#include "support/isolatedSettings.h"
#include "support/testMain.h"

#include "pages/dateErrorDisplay.h"

#include "DormLib/profiles/generalProfileSettings.h"
#include "graphs/gParentToolTip.h"
#include "graphs/graphHooks.h"

#include <QCalendarWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTextCharFormat>
#include <QTimer>

namespace {

// The profile of most tests: a journal entry first, CPAP nights in January and March, the last
// one with oximetry on the night after.
const QDate kJournal(2023, 11, 20);
const QDate kJanuaryNight(2024, 1, 10);
const QDate kLastCpap(2024, 3, 30);
const QDate kLastNight(2024, 3, 31);

void fill(OverviewProfile &profile)
{
    profile.weight(kJournal, 80);
    profile.night(kJanuaryNight, 6, 3, 2);
    profile.night(kLastCpap, 7, 1, 1);
    Oximeter *oximeter = profile.addMachine<Oximeter>(QStringLiteral("O1"));
    profile.night(kLastCpap, 7, 0, 0, oximeter);
    profile.night(kLastNight, 5, 0, 0, oximeter);
}

// The dates of the graphs' x range.
std::pair<QDate, QDate> viewDates(const Overview &page)
{
    qint64 minx = 0;
    qint64 maxx = 0;
    page.graphView->GetXBounds(minx, maxx);
    return {localDate(minx), localDate(maxx)};
}

GeneralProfileSettings *settings()
{
    return p_profile->general;
}

} // namespace

class tst_overviewDateRange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void rangeEntries_data();
    void rangeEntries();
    void customAndSnapshot_data();
    void customAndSnapshot();
    void journalOnlyProfileEndsAtFirstDate();
    void setDateRangeRefusesStartAfterEnd();
    void fourDigitYears_data();
    void fourDigitYears();
    void dateEditsFollowTheRange();
    void editedDatesStoredWhileCustom();
    void startAfterEndShowsMessageThenRestores_data();
    void startAfterEndShowsMessageThenRestores();
    void calendarDayColours();
    void oneMonthRangeTurnsCalendarPages();
    void zoomButtonReappliesStoredEntry();

private:
    IsolatedSettings m_settings;
};

void tst_overviewDateRange::initTestCase()
{
    QVERIFY(m_settings.install(QStringLiteral("tst_overviewDateRange")));
    StoredProfile::prepareProcess();
}

void tst_overviewDateRange::cleanupTestCase()
{
    StoredProfile::finishProcess();
}

void tst_overviewDateRange::rangeEntries_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<int>("stored");

    // The end is the oximeter's night, the latest of the device days.
    QTest::newRow("Last Week") << 0 << QDate(2024, 3, 25) << 0;
    QTest::newRow("Last Two Weeks") << 1 << QDate(2024, 3, 18) << 1;
    QTest::newRow("Last Month from 31 March") << 2 << QDate(2024, 3, 1) << 2;
    QTest::newRow("Last Two Months") << 3 << QDate(2024, 2, 1) << 3;
    QTest::newRow("Last Three Months") << 4 << QDate(2024, 1, 1) << 4;
    QTest::newRow("Last 6 Months raised to the first date") << 5 << kJournal << 5;
    QTest::newRow("Last Year raised to the first date") << 6 << kJournal << 6;
    QTest::newRow("Everything from the journal's date") << 7 << kJournal << 7;
    QTest::newRow("no entry") << -1 << kJournal << -1;
}

void tst_overviewDateRange::rangeEntries()
{
    QFETCH(int, index);
    QFETCH(QDate, start);
    QFETCH(int, stored);

    OverviewProfile profile;
    QVERIFY(profile.open());
    fill(profile);
    Overview page(nullptr, nullptr);

    page.on_rangeCombo_activated(index);
    QCOMPARE(page.startDate(), start);
    QCOMPARE(page.endDate(), kLastNight);
    QCOMPARE(settings()->lastOverviewRange(), stored);
    QVERIFY(!page.isCustomRange());
    qint64 minx = 0;
    qint64 maxx = 0;
    page.graphView->GetXBounds(minx, maxx);
    QCOMPARE(minx, QDateTime(start, QTime(0, 10)).toMSecsSinceEpoch());
    QCOMPARE(maxx, QDateTime(kLastNight, QTime(23, 0)).toMSecsSinceEpoch());
    QCOMPARE(page.form()->dateStart->date(), start);
    QCOMPARE(page.form()->dateEnd->date(), kLastNight);
    // The stored choice outlives the page.
    QCOMPARE((*p_profile)[QStringLiteral("LastOverviewRange")].toInt(), stored);
}

void tst_overviewDateRange::customAndSnapshot_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QDate>("storedStart");
    QTest::addColumn<QDate>("storedEnd");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");

    // The view shows 1 to 20 March before the choice.
    const QDate viewStart(2024, 3, 1);
    const QDate viewEnd(2024, 3, 20);
    QTest::newRow("Custom, stored") << 8 << QDate(2024, 1, 5) << QDate(2024, 2, 5) << QDate(2024, 1, 5)
                                    << QDate(2024, 2, 5);
    QTest::newRow("Custom, nothing stored: the view's range") << 8 << QDate() << QDate() << viewStart << viewEnd;
    QTest::newRow("Custom, no end stored") << 8 << QDate(2024, 1, 5) << QDate() << viewStart << viewEnd;
    QTest::newRow("Snapshot replaces the stored range")
        << 9 << QDate(2024, 1, 5) << QDate(2024, 2, 5) << viewStart << viewEnd;
}

void tst_overviewDateRange::customAndSnapshot()
{
    QFETCH(int, index);
    QFETCH(QDate, storedStart);
    QFETCH(QDate, storedEnd);
    QFETCH(QDate, start);
    QFETCH(QDate, end);

    OverviewProfile profile;
    QVERIFY(profile.open());
    fill(profile);
    Overview page(nullptr, nullptr);
    page.setDateRange(QDate(2024, 3, 1), QDate(2024, 3, 20), true);
    settings()->setCustomOverviewRangeStart(storedStart);
    settings()->setCustomOverviewRangeEnd(storedEnd);

    page.on_rangeCombo_activated(index);
    QCOMPARE(page.startDate(), start);
    QCOMPARE(page.endDate(), end);
    QCOMPARE(viewDates(page), std::make_pair(start, end));
    QVERIFY(page.isCustomRange());
    QCOMPARE(settings()->lastOverviewRange(), 8);
    QCOMPARE(settings()->customOverviewRangeStart(), start);
    QCOMPARE(settings()->customOverviewRangeEnd(), end);
    if (storedStart != start)
        QCOMPARE(page.form()->rangeCombo->currentIndex(), 8);
}

void tst_overviewDateRange::journalOnlyProfileEndsAtFirstDate()
{
    OverviewProfile profile;
    QVERIFY(profile.open());
    profile.weight(QDate(2024, 2, 3), 80);
    profile.weight(QDate(2024, 2, 9), 81);
    Overview page(nullptr, nullptr);

    page.on_rangeCombo_activated(7);
    // No device day: the last date of every device type answers with the first date.
    QCOMPARE(page.startDate(), QDate(2024, 2, 3));
    QCOMPARE(page.endDate(), QDate(2024, 2, 3));
}

void tst_overviewDateRange::setDateRangeRefusesStartAfterEnd()
{
    OverviewProfile profile;
    QVERIFY(profile.open());
    fill(profile);
    Overview page(nullptr, nullptr);
    page.setDateRange(QDate(2024, 1, 10), QDate(2024, 1, 10), true);
    QCOMPARE(viewDates(page), std::make_pair(QDate(2024, 1, 10), QDate(2024, 1, 10)));

    page.setDateRange(QDate(2024, 3, 2), QDate(2024, 3, 1), true);
    QCOMPARE(page.startDate(), QDate(2024, 1, 10));
    QCOMPARE(page.endDate(), QDate(2024, 1, 10));
    QCOMPARE(viewDates(page), std::make_pair(QDate(2024, 1, 10), QDate(2024, 1, 10)));
}

void tst_overviewDateRange::fourDigitYears_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("d/M/yy") << "d/M/yy" << "d/M/yyyy";
    QTest::newRow("dd.MM.yyyy") << "dd.MM.yyyy" << "dd.MM.yyyy";
    QTest::newRow("upper-case YYYY counts") << "YYYY-MM-dd" << "YYYY-MM-dd";
    QTest::newRow("yy first") << "yy-MM-dd" << "yyyy-MM-dd";
}

void tst_overviewDateRange::fourDigitYears()
{
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(fourDigitYearFormat(format), expected);
}

void tst_overviewDateRange::dateEditsFollowTheRange()
{
    OverviewProfile profile;
    QVERIFY(profile.open());
    fill(profile);
    Overview page(nullptr, nullptr);
    page.setDateRange(QDate(2024, 1, 2), QDate(2024, 3, 4), false);

    for (QDateEdit *edit : {page.form()->dateStart, page.form()->dateEnd}) {
        QCOMPARE(edit->minimumDate(), kJournal);
        QCOMPARE(edit->maximumDate(), kLastNight);
        QCOMPARE(edit->displayFormat(), page.displayDateFormat());
        QCOMPARE(edit->timeSpec(), Qt::UTC);
    }
    QCOMPARE(page.form()->dateStart->date(), QDate(2024, 1, 2));
    QCOMPARE(page.form()->dateEnd->date(), QDate(2024, 3, 4));

    // The view zooms: the edits follow without setting the range again.
    page.graphView->SetXBounds(timeOfDayMSecs(QDate(2024, 2, 1), 12, 0, 0), timeOfDayMSecs(QDate(2024, 2, 9), 12, 0, 0));
    QCOMPARE(page.startDate(), QDate(2024, 2, 1));
    QCOMPARE(page.endDate(), QDate(2024, 2, 9));
    QCOMPARE(page.form()->dateStart->date(), QDate(2024, 2, 1));
    QCOMPARE(page.form()->dateEnd->date(), QDate(2024, 2, 9));
}

void tst_overviewDateRange::editedDatesStoredWhileCustom()
{
    OverviewProfile profile;
    QVERIFY(profile.open());
    fill(profile);
    Overview page(nullptr, nullptr);

    page.on_rangeCombo_activated(2);
    page.form()->dateStart->setDate(QDate(2024, 2, 20));
    QCOMPARE(viewDates(page), std::make_pair(QDate(2024, 2, 20), kLastNight));
    QVERIFY(!settings()->customOverviewRangeStart().isValid());

    settings()->setCustomOverviewRangeStart(QDate(2024, 1, 1));
    settings()->setCustomOverviewRangeEnd(QDate(2024, 1, 31));
    page.on_rangeCombo_activated(8);
    page.form()->dateStart->setDate(QDate(2024, 1, 15));
    page.form()->dateEnd->setDate(QDate(2024, 2, 15));
    QCOMPARE(settings()->customOverviewRangeStart(), QDate(2024, 1, 15));
    QCOMPARE(settings()->customOverviewRangeEnd(), QDate(2024, 2, 15));
    QCOMPARE(viewDates(page), std::make_pair(QDate(2024, 1, 15), QDate(2024, 2, 15)));
}

void tst_overviewDateRange::startAfterEndShowsMessageThenRestores_data()
{
    QTest::addColumn<bool>("startEdit");
    QTest::addColumn<QDate>("entered");
    QTest::addColumn<QString>("message");

    // %1 the entered date, %2 the other end, as the edits show them.
    QTest::newRow("start after end") << true << QDate(2024, 3, 5)
                                     << "ERROR\nThe start date MUST be before the end date\nThe entered start date "
                                        "%1 is after the end date %2\nHint: Change the end date first";
    QTest::newRow("end before start") << false << QDate(2024, 1, 20)
                                      << "ERROR\nThe start date MUST be before the end date\nThe entered end date "
                                         "%1 is before the start date %2\nHint: Change the start date first";
}

void tst_overviewDateRange::startAfterEndShowsMessageThenRestores()
{
    QFETCH(bool, startEdit);
    QFETCH(QDate, entered);
    QFETCH(QString, message);

    OverviewProfile profile;
    QVERIFY(profile.open());
    fill(profile);
    Overview page(nullptr, nullptr);
    page.setDateRange(QDate(2024, 2, 1), QDate(2024, 3, 1), true);

    QDateEdit *edit = startEdit ? page.form()->dateStart : page.form()->dateEnd;
    edit->setDate(entered);
    QCOMPARE(page.startDate(), QDate(2024, 2, 1));
    QCOMPARE(page.endDate(), QDate(2024, 3, 1));
    QCOMPARE(viewDates(page), std::make_pair(QDate(2024, 2, 1), QDate(2024, 3, 1)));
    QVERIFY(page.graphView->parentToolTip()->requested());
    QVERIFY(page.dateError()->timer()->isActive());
    QCOMPARE(page.dateError()->timer()->interval(), 1000);
    const QString &format = page.displayDateFormat();
    const QDate other = startEdit ? QDate(2024, 3, 1) : QDate(2024, 2, 1);
    QCOMPARE(page.dateError()->message(startEdit, entered), message.arg(entered.toString(format), other.toString(format)));

    page.dateError()->timerDone();
    QCOMPARE(edit->date(), startEdit ? QDate(2024, 2, 1) : QDate(2024, 3, 1));
    QVERIFY(!page.graphView->parentToolTip()->requested());
}

void tst_overviewDateRange::calendarDayColours()
{
    OverviewProfile profile;
    QVERIFY(profile.open());
    fill(profile);
    profile.weight(QDate(2024, 3, 29), 80);
    Overview page(nullptr, nullptr);
    page.setDateRange(QDate(2024, 3, 1), QDate(2024, 3, 30), false);
    page.dateStart_currentPageChanged(2024, 3);
    page.dateEnd_currentPageChanged(2024, 3);

    struct Case {
        QDate date;
        QColor colour;
        int startWeight;
        int endWeight;
    };
    const Case cases[] = {
        {kLastCpap, Qt::red, 700, 700},                // CPAP and oximetry
        {kLastNight, Qt::blue, 300, 700},              // oximetry only, after the end date
        {QDate(2024, 3, 29), Qt::blue, 700, 700},      // journal only
        {QDate(2024, 3, 15), Qt::gray, 300, 300},      // nothing
    };
    for (const Case &c : cases) {
        const QTextCharFormat start = page.form()->dateStart->calendarWidget()->dateTextFormat(c.date);
        const QTextCharFormat end = page.form()->dateEnd->calendarWidget()->dateTextFormat(c.date);
        QCOMPARE(start.foreground().color(), c.colour);
        QCOMPARE(end.foreground().color(), c.colour);
        QCOMPARE(start.fontWeight(), c.startWeight);
        QCOMPARE(end.fontWeight(), c.endWeight);
    }
    // In the end calendar, days before the start date are light.
    page.setDateRange(QDate(2024, 3, 30), QDate(2024, 3, 31), false);
    page.dateEnd_currentPageChanged(2024, 3);
    QCOMPARE(page.form()->dateEnd->calendarWidget()->dateTextFormat(QDate(2024, 3, 29)).fontWeight(), 300);
    QCOMPARE(page.form()->dateEnd->calendarWidget()->horizontalHeaderFormat(), QCalendarWidget::ShortDayNames);
}

void tst_overviewDateRange::oneMonthRangeTurnsCalendarPages()
{
    OverviewProfile profile;
    QVERIFY(profile.open());
    fill(profile);
    Overview page(nullptr, nullptr);
    QCalendarWidget *calendar = page.form()->dateStart->calendarWidget();

    // Whether the calendar left the start date's month on the way (to January 1970, or as near
    // as the edit's minimum date lets it).
    const auto turned = [&](QDate start, QDate end) {
        calendar->setCurrentPage(start.year(), start.month());
        QSignalSpy pages(calendar, &QCalendarWidget::currentPageChanged);
        page.setDateRange(start, end, false);
        return !pages.isEmpty() && pages.first() != QVariantList{start.year(), start.month()};
    };
    QVERIFY(turned(QDate(2024, 1, 2), QDate(2024, 3, 4))); // the first range after construction
    QVERIFY(!turned(QDate(2024, 1, 2), QDate(2024, 3, 5)));
    QVERIFY(turned(QDate(2024, 3, 2), QDate(2024, 3, 5)));
    QVERIFY(turned(QDate(2024, 1, 2), QDate(2024, 3, 5))); // the range after a one-month range
    QVERIFY(!turned(QDate(2024, 1, 2), QDate(2024, 3, 5)));
}

void tst_overviewDateRange::zoomButtonReappliesStoredEntry()
{
    OverviewProfile profile;
    QVERIFY(profile.open());
    fill(profile);
    Overview page(nullptr, nullptr);
    page.on_rangeCombo_activated(0);
    page.graphView->SetXBounds(timeOfDayMSecs(QDate(2024, 3, 27), 0, 0, 0), timeOfDayMSecs(QDate(2024, 3, 28), 0, 0, 0));
    QCOMPARE(page.startDate(), QDate(2024, 3, 27));

    page.form()->zoomButton->click();
    QCOMPARE(viewDates(page), std::make_pair(QDate(2024, 3, 25), kLastNight));
    page.graphView->SetXBounds(timeOfDayMSecs(QDate(2024, 3, 27), 0, 0, 0), timeOfDayMSecs(QDate(2024, 3, 28), 0, 0, 0));
    // The view's own reset-zoom ends at the page too, once the application has said how.
    graphHooks().overviewZoom = [](QWidget *owner) {
        auto *overview = qobject_cast<Overview *>(owner);
        if (overview)
            overview->on_zoomButton_clicked();
        return overview != nullptr;
    };
    page.graphView->resetZoom();
    graphHooks().overviewZoom = nullptr;
    QCOMPARE(viewDates(page), std::make_pair(QDate(2024, 3, 25), kLastNight));
}

QUILM_TEST_MAIN(tst_overviewDateRange)
#include "tst_overviewDateRange.moc"
