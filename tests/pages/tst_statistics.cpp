#include "statisticsFixture.h"

#include "support/testMain.h"

#include "pages/statistics.h"

#include "DormLib/profiles/applicationSettings.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

const QDate kDay1(2024, 3, 1);

// Five nights: 8 cmH2O on the first three, 10 on the last two; night k holds 3k obstructive
// apneas and 6 hypopneas in 6 hours; a disabled 30-minute session after the second night and
// an oximetry recording on the third.
void fillFiveNights(StatisticsProfile &fixture)
{
    for (int k = 1; k <= 5; ++k)
        fixture.addNight(kDay1.addDays(k - 1), k <= 3 ? 8.0 : 10.0, 3 * k, 6);
    fixture.addDisabled(kDay1.addDays(1), 30);
    fixture.addOximetry(kDay1.addDays(2), 7.0);
}

QStringList rowSources(const Statistics &statistics)
{
    QStringList sources;
    for (const StatisticsLine &line : statistics.rows)
        sources << QStringLiteral("%1:%2").arg(line.src).arg(int(line.calc));
    return sources;
}

// The cells of the usage table's line whose name cell is name.
QStringList usageCells(const QString &html, const QString &name)
{
    const QRegularExpression row(QStringLiteral("<tr class=datarow bgcolor='[^']*'><td(?: width='\\d+%')?>")
                                 + QRegularExpression::escape(name) + QStringLiteral("</td>(.*?)</tr>"));
    const QRegularExpressionMatch match = row.match(html);
    QStringList cells;
    if (!match.hasMatch())
        return cells;
    const QRegularExpression cell(QStringLiteral("<td width='\\d+%' align='right'[^>]*>(.*?)</td>"));
    auto it = cell.globalMatch(match.captured(1));
    while (it.hasNext())
        cells << it.next().captured(1);
    return cells;
}

} // namespace

class tst_statistics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void rowTableFollowsSettings_data();
    void rowTableFollowsSettings();
    void hypopneaRowsNeedAMachineThatRecordsThem();
    void disabledSessionTexts_data();
    void disabledSessionTexts();
    void rangeDailyMedianTakesTheMiddle_data();
    void rangeDailyMedianTakesTheMiddle();
    void rangesWithoutHoursGiveZero();
    void reportRangeStartsAtTheEarlierFirstDay();
    void reportRangeIsStoredOncePerDataRange();
    void periodColumns_data();
    void periodColumns();
    void usageTableCells();
    void disabledNoteFollowsTheReportRange();
    void usageTableWithoutHoursShowsDash();
    void figuresNoDayHasShowDash_data();
    void figuresNoDayHasShowDash();
    void twoDevicesGiveWhatEachRecorded_data();
    void twoDevicesGiveWhatEachRecorded();
    void monthlyColumns();
    void rowColours_data();
    void rowColours();
    void formatHoursMinutesTexts_data();
    void formatHoursMinutesTexts();
};

void tst_statistics::initTestCase()
{
    StoredProfile::prepareProcess();
}

void tst_statistics::cleanupTestCase()
{
    StoredProfile::finishProcess();
}

void tst_statistics::init()
{
    summaryInfo.reset();
    Statistics::resetReportDateRange();
}

void tst_statistics::rowTableFollowsSettings_data()
{
    QTest::addColumn<bool>("clinical");
    QTest::addColumn<bool>("rdi");
    QTest::addColumn<QStringList>("head");
    QTest::addColumn<bool>("ahiRow");

    QTest::newRow("permissive") << false << false
                                << QStringList{"CPAP Statistics:2", "1:18", "2:18", "3:18", "4:19", ":15", ":1"}
                                << false;
    QTest::newRow("clinical") << true << false << QStringList{"CPAP Statistics:2", "4:19", ":15", ":1"} << false;
    QTest::newRow("rdi") << false << true
                         << QStringList{"CPAP Statistics:2", "1:18", "2:18", "3:18", "4:19", ":15", ":1"} << true;
}

void tst_statistics::rowTableFollowsSettings()
{
    QFETCH(bool, clinical);
    QFETCH(bool, rdi);
    QFETCH(QStringList, head);
    QFETCH(bool, ahiRow);

    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    fixture.profile()->cpap->setClinicalMode(clinical);
    fixture.profile()->general->setCalculateRDI(rdi);
    fixture.profile()->cpap->setUserEventFlagging(true);
    fixture.profile()->general->setPrefCalcPercentile(99.5);
    // A user flag recorded makes the "Other Statistics" section worth showing, unless clinical.
    fixture.addNight(kDay1, 8.0, 3, 6, 6.0, nullptr, {ch::UserFlag1});

    const Statistics statistics;
    const QStringList sources = rowSources(statistics);
    QCOMPARE(sources.mid(0, head.size()), head);
    const int ahiOrRdi = sources.indexOf(QStringLiteral("AHI:12"));
    QVERIFY(ahiOrRdi > 0);
    QCOMPARE(sources.value(ahiOrRdi + 1) == QStringLiteral("AHI:28"), ahiRow);
    QCOMPARE(sources.contains(QStringLiteral("Other Statistics:3")), !clinical);
    QCOMPARE(sources.contains(QStringLiteral("UserFlag1:10")), !clinical);
    QCOMPARE(sources.last(), QStringLiteral("PulseChange:10"));
    QCOMPARE(statistics.calcNames.value(StatisticsCalc::Percentile), QStringLiteral("99% %1"));
    QCOMPARE(statistics.machineNames.value(MT_OXIMETER), QStringLiteral("Oximetry"));
}

void tst_statistics::hypopneaRowsNeedAMachineThatRecordsThem()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    fixture.addNight(kDay1, 8.0, 3, 6);
    QVERIFY(!rowSources(Statistics()).contains(QStringLiteral("OAHI:30")));

    Machine *second = fixture.addCpap(QStringLiteral("SN-2"), QStringLiteral("AirTest 11"));
    fixture.addNight(kDay1.addDays(1), 8.0, 0, 0, 6.0, second, {ch::CentralHypopnea});
    const QStringList sources = rowSources(Statistics());
    QVERIFY(sources.contains(QStringLiteral("OAHI:30")));
    QVERIFY(sources.contains(QStringLiteral("CAHI:31")));

    // A period holding a day of the machine that records neither shows "-" with the reason.
    const StatisticsLine line{QStringLiteral("OAHI"), StatisticsCalc::ObstructiveAhi, MT_CPAP};
    QCOMPARE(rowCellText(line, kDay1, kDay1.addDays(1), 0),
             QStringLiteral("<span title='Not available for all devices in this period'>-</span>"));
    QCOMPARE(rowCellText(line, kDay1.addDays(1), kDay1.addDays(1), 0), QStringLiteral("0.00"));
    const StatisticsLine central{QStringLiteral("CAHI"), StatisticsCalc::CentralAhi, MT_CPAP};
    QCOMPARE(rowCellText(central, kDay1.addDays(1), kDay1.addDays(1), 0), QStringLiteral("0.17"));
}

void tst_statistics::disabledSessionTexts_data()
{
    QTest::addColumn<int>("sessions");
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("text");

    QTest::newRow("1") << 0 << "1" << "Permissive Mode";
    QTest::newRow("2 none") << 0 << "2" << "Total disabled sessions: 0";
    QTest::newRow("2 some") << 3 << "2" << "Total disabled sessions: 3, found in 2 days";
    QTest::newRow("3") << 3 << "3"
                       << "Duration of longest disabled session: 1.5 minutes, Total duration of all disabled "
                          "sessions: 2.5 minutes.";
    QTest::newRow("0") << 3 << "0" << "";
    QTest::newRow("5") << 3 << "5" << "";
    QTest::newRow("text") << 3 << "two" << "";
}

void tst_statistics::disabledSessionTexts()
{
    QFETCH(int, sessions);
    QFETCH(QString, src);
    QFETCH(QString, text);

    summaryInfo.disabledSessions = sessions;
    summaryInfo.daysWithDisabledSessions = 2;
    summaryInfo.longestDisabledMinutes = 1.5;
    summaryInfo.totalDisabledMinutes = 2.5;
    QCOMPARE(disabledSessionText(src), text);
}

void tst_statistics::rangeDailyMedianTakesTheMiddle_data()
{
    QTest::addColumn<QList<float>>("values");
    QTest::addColumn<float>("median");

    QTest::newRow("odd") << QList<float>{1, 5, 3} << 3.0F;
    QTest::newRow("even") << QList<float>{1, 5, 3, 7} << 4.0F;
    QTest::newRow("one") << QList<float>{2.5F} << 2.5F;
    QTest::newRow("none") << QList<float>{} << std::numeric_limits<float>::infinity();
}

void tst_statistics::rangeDailyMedianTakesTheMiddle()
{
    QFETCH(QList<float>, values);
    QFETCH(float, median);

    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    QHash<QDate, float> byDate;
    for (int i = 0; i < values.size(); ++i) {
        fixture.addNight(kDay1.addDays(i), 8.0, 1, 1);
        byDate.insert(kDay1.addDays(i), values[i]);
    }
    // An oximetry-only day is no CPAP day and stays out of the median.
    fixture.addOximetry(kDay1.addDays(10), 5.0);
    const float result = rangeDailyMedian(kDay1, kDay1.addDays(10), [&](Day &day) { return byDate.value(day.m_date); });
    QCOMPARE(result, median);
}

void tst_statistics::rangesWithoutHoursGiveZero()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    fixture.addOximetry(kDay1, 5.0);
    QCOMPARE(rangeAhi(kDay1, kDay1), 0.0F);
    QCOMPARE(rangeObstructiveAhi(kDay1, kDay1), 0.0F);
    QCOMPARE(rangeCentralAhi(kDay1, kDay1), 0.0F);

    fixture.addNight(kDay1.addDays(1), 8.0, 3, 6);
    QCOMPARE(rangeAhi(kDay1, kDay1.addDays(1)), 1.5F);
    QCOMPARE(rangeObstructiveAhi(kDay1, kDay1.addDays(1)), 1.5F);
}

void tst_statistics::reportRangeStartsAtTheEarlierFirstDay()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    fixture.addNight(QDate(2020, 5, 1), 8.0, 1, 1);
    fixture.addNight(QDate(2024, 6, 2), 8.0, 1, 1);
    fixture.addOximetry(QDate(2024, 6, 1), 5.0);

    Statistics::updateReportDateRange();
    const GeneralProfileSettings &general = *fixture.profile()->general;
    QCOMPARE(general.statReportRangeStart(), QDate(2020, 5, 1));
    QCOMPARE(general.statReportRangeEnd(), QDate(2024, 6, 2));
    QCOMPARE(general.statReportDate(), QDate(2024, 6, 2));

    // A day after today (a clock set back) ends the range today.
    fixture.addNight(QDate::currentDate().addDays(3), 8.0, 1, 1);
    Statistics::updateReportDateRange();
    QCOMPARE(general.statReportRangeEnd(), QDate::currentDate());
    QCOMPARE(general.statReportDate(), QDate::currentDate());
}

void tst_statistics::reportRangeIsStoredOncePerDataRange()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    GeneralProfileSettings &general = *fixture.profile()->general;
    Statistics::updateReportDateRange();
    QVERIFY(!general.statReportDate().isValid() || general.statReportDate() == QDate::currentDate());

    fixture.addNight(kDay1, 8.0, 1, 1);
    Statistics::updateReportDateRange();
    QCOMPARE(general.statReportDate(), kDay1);

    // The user's choice stays while the data's range does not change...
    general.setStatReportDate(kDay1.addDays(-5));
    Statistics::updateReportDateRange();
    QCOMPARE(general.statReportDate(), kDay1.addDays(-5));
    // ... and follows the data again after a reset (another profile opened).
    Statistics::resetReportDateRange();
    Statistics::updateReportDateRange();
    QCOMPARE(general.statReportDate(), kDay1);
}

void tst_statistics::periodColumns_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("inMonths");
    QTest::addColumn<bool>("reachedBefore");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QString>("header");
    QTest::addColumn<bool>("reached");

    const QDate first(2025, 1, 10);
    const QDate last(2025, 3, 31);
    const QString f = QLocale::system().toString(first, QLocale::ShortFormat);
    const QString l = QLocale::system().toString(last, QLocale::ShortFormat);
    const auto on = [](const QDate &d) { return QLocale::system().toString(d, QLocale::ShortFormat); };
    // A range's ends on lines of their own.
    QTest::newRow("one day") << 0 << 0 << false << false << last << "Col<br>" + l << false;
    QTest::newRow("week") << 0 << -6 << false << false << last.addDays(-6)
                          << "Col<br>" + on(last.addDays(-6)) + " -<br>" + l << false;
    QTest::newRow("month") << 0 << -1 << true << false << QDate(2025, 3, 1) << "Col<br>" + on(QDate(2025, 3, 1)) + " -<br>" + l
                           << false;
    QTest::newRow("exactly first") << 2 << -80 << false << false << first << "Col<br>" + f + " -<br>" + l << true;
    QTest::newRow("before first") << 0 << -6 << true << false << first << "Col<br>" + f + " -<br>" + l << true;
    QTest::newRow("before first, range") << 2 << -6 << true << false << first << "Everything<br>" + f + " -<br>" + l
                                         << true;
    QTest::newRow("after reached") << 0 << -6 << false << true << QDate() << "" << true;
}

void tst_statistics::periodColumns()
{
    QFETCH(int, mode);
    QFETCH(int, offset);
    QFETCH(bool, inMonths);
    QFETCH(bool, reachedBefore);
    QFETCH(QDate, start);
    QFETCH(QString, header);
    QFETCH(bool, reached);

    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    fixture.profile()->general->setStatReportMode(mode);
    bool flag = reachedBefore;
    QString heading = QStringLiteral("Col");
    const Period period(QDate(2025, 1, 10), QDate(2025, 3, 31), flag, offset, inMonths, heading);
    QCOMPARE(period.start, start);
    QCOMPARE(period.end, start.isValid() ? QDate(2025, 3, 31) : QDate());
    QCOMPARE(period.header, header);
    QCOMPARE(flag, reached);
}

void tst_statistics::usageTableCells()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    fillFiveNights(fixture);
    Statistics::updateReportDateRange();

    const Statistics statistics;
    const QString html = statistics.GenerateCPAPUsage();
    const QStringList blank{"&nbsp;", "&nbsp;", "&nbsp;"};
    QCOMPARE(usageCells(html, "Total Days"), QStringList({"1", "5"}) + blank);
    QCOMPARE(usageCells(html, "Used Days"), QStringList({"1", "5"}) + blank);
    QCOMPARE(usageCells(html, "Days Not Used"), QStringList({"0", "0"}) + blank);
    QCOMPARE(usageCells(html, "Used Days &gt;= 4 hrs/day"), QStringList({"1", "5"}) + blank);
    QCOMPARE(usageCells(html, "Percent Used Days &gt;= 4 hrs/day"), QStringList({"100.00%", "100.00%"}) + blank);
    QCOMPARE(usageCells(html, "Average Hours per Night"), QStringList({"06:00", "06:00"}) + blank);
    // 15 + 6 events in the last night's 6 hours; 45 + 30 in all 30 hours.
    QCOMPARE(usageCells(html, "AHI"), QStringList({"3.50", "2.50"}) + blank);
    QCOMPARE(usageCells(html, "AHI Median"), QStringList({"3.50", "2.50"}) + blank);
    QCOMPARE(usageCells(html, "Obstructive Apnea (OA) Index"), QStringList({"2.50", "1.50"}) + blank);
    QCOMPARE(usageCells(html, "Min Pressure"), QStringList({"10.00", "8.00"}) + blank);
    QCOMPARE(usageCells(html, "Max Pressure"), QStringList({"10.00", "10.00"}) + blank);
    QCOMPARE(usageCells(html, "Average SpO2 %"), QStringList({"-", "95.00"}) + blank);

    // Columns: the name column and five periods of 14%.
    QVERIFY(
        html.contains(QStringLiteral("<tr class=datarow bgcolor='#ffffff'><td width='30%'>Total Days</td>"
                                     "<td width='14%' align='right' style='padding-left:6px'>1</td>")));
    QVERIFY(html.contains(QStringLiteral("onclick='alert(\"overview=2024-03-05,2024-03-05\");'><b>Most Recent<br>")));
    QVERIFY(html.contains(QStringLiteral("onclick='alert(\"overview=2024-03-01,2024-03-05\");'><b>Last Week<br>")));
    QVERIFY(html.contains(QStringLiteral("<th colspan=6 align=center><font size='+2'>Oximeter Statistics</font>")));
    QVERIFY(html.contains(QStringLiteral("Database has 5 days of CPAP Data, between ")));
    QVERIFY(html.contains(QStringLiteral("Database has 1 day of Oximetry Data on ")));
}

void tst_statistics::disabledNoteFollowsTheReportRange()
{
    const QString note = QStringLiteral("Duration of longest disabled session: 30.0 minutes, Total duration of all "
                                        "disabled sessions: 30.0 minutes.");
    {
        StatisticsProfile fixture;
        QVERIFY(fixture.opened);
        fillFiveNights(fixture);
        Statistics::updateReportDateRange();
        // The first report of the run already shows the disabled session of its range.
        const QString html = Statistics().GenerateCPAPUsage();
        QVERIFY(html.contains(note));
        QVERIFY(html.contains(QStringLiteral("Total disabled sessions: 1, found in 1 days")));
        QVERIFY(html.contains(QStringLiteral("The reporting period is 5 days between ")));
    }
    Statistics::resetReportDateRange();
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    fixture.addNight(kDay1, 8.0, 3, 6);
    Statistics::updateReportDateRange();
    // The table is built while the summary still holds the earlier profile's counts.
    const Statistics statistics;
    const QString html = statistics.GenerateCPAPUsage();
    QVERIFY(!html.contains(QStringLiteral("Duration of longest disabled session")));
    QVERIFY(html.contains(QStringLiteral("Total disabled sessions: 0<")));
}

void tst_statistics::usageTableWithoutHoursShowsDash()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    fixture.addNightWithoutHours(kDay1);
    QVERIFY(fixture.profile()->FindEnabledDay(kDay1, MT_CPAP));
    Statistics::updateReportDateRange();

    const QString html = Statistics().GenerateCPAPUsage();
    QCOMPARE(usageCells(html, "Obstructive Apnea (OA) Index").value(0), QStringLiteral("-"));
    QVERIFY(!html.contains(QStringLiteral("inf")));
    QVERIFY(!html.contains(QStringLiteral("nan")));
}

void tst_statistics::figuresNoDayHasShowDash_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QStringList>("cells");

    // The most recent three nights are summary-only: no leak or pressure samples, only indices
    // (one of them 0) and a reported maximum leak. The week holds two recorded nights too.
    QTest::newRow("average leak") << "Average Leak Rate" << QStringList{"-", "20.00"};
    QTest::newRow("leak percentile") << "95% Leak Rate" << QStringList{"-", "20.00"};
    QTest::newRow("average pressure") << "Average Pressure" << QStringList{"-", "8.00"};
    QTest::newRow("min pressure") << "Min Pressure" << QStringList{"-", "8.00"};
    QTest::newRow("max pressure") << "Max Pressure" << QStringList{"-", "8.00"};
    QTest::newRow("pressure percentile") << "95% Pressure" << QStringList{"-", "8.00"};
    // A share of the recorded time: the summary nights add no hours to it.
    QTest::newRow("leak above threshold") << "% of time above Leak Rate threshold" << QStringList{"-", "100.00%"};
    // No obstructive apnea reported that night is a real 0.
    QTest::newRow("index, real zero") << "Obstructive Apnea (OA) Index" << QStringList{"0.00", "1.00"};
}

void tst_statistics::figuresNoDayHasShowDash()
{
    QFETCH(QString, row);
    QFETCH(QStringList, cells);

    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    fixture.addNight(kDay1, 8.0, 3, 0);
    fixture.addNight(kDay1.addDays(1), 8.0, 3, 0);
    fixture.addSummaryNight(kDay1.addDays(2), 8.0, 2.5F, 1.0F);
    fixture.addSummaryNight(kDay1.addDays(3), 8.0, 1.5F, 1.0F);
    fixture.addSummaryNight(kDay1.addDays(4), 8.0, 0.0F, 2.0F);
    Statistics::updateReportDateRange();

    const QString html = Statistics().GenerateCPAPUsage();
    QCOMPARE(usageCells(html, row).mid(0, 2), cells);
}

void tst_statistics::twoDevicesGiveWhatEachRecorded_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("all");

    // Two bilevel nights of the second device (EPAP 6, IPAP 10, no therapy pressure), then two
    // six-hour nights of the first at 8 and 10 cmH2O (no EPAP): each figure over the nights that
    // hold it.
    QTest::newRow("average pressure") << "Average Pressure" << "9.00";
    QTest::newRow("min pressure") << "Min Pressure" << "8.00";
    QTest::newRow("max pressure") << "Max Pressure" << "10.00";
    QTest::newRow("average EPAP") << "Average EPAP" << "6.00";
    QTest::newRow("min EPAP") << "Min EPAP" << "6.00";
}

void tst_statistics::twoDevicesGiveWhatEachRecorded()
{
    QFETCH(QString, row);
    QFETCH(QString, all);

    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    Machine *bilevel = fixture.addCpap(QStringLiteral("SN-2"), QStringLiteral("Bi 2"), QStringLiteral("Other"));
    for (int k = 0; k < 2; ++k) {
        const qint64 first = evening(kDay1.addDays(k));
        Session *s = FilingProfile::session(bilevel, first, 6 * 60);
        addWaveform(*s, ch::EPAP, first, QVector<qint16>(6 * 60, 60), 60000.0F, 0.1F);
        addWaveform(*s, ch::IPAP, first, QVector<qint16>(6 * 60, 100), 60000.0F, 0.1F);
        s->s_settings[ch::PAPMode] = 3;
        s->s_settings[ch::EPAP] = 6.0;
        s->s_settings[ch::IPAP] = 10.0;
        s->UpdateSummaries();
        QVERIFY(bilevel->AddSession(s));
        QVERIFY(s->StoreToDatabase());
    }
    fixture.addNight(kDay1.addDays(2), 8.0, 0, 0);
    fixture.addNight(kDay1.addDays(3), 10.0, 0, 0);
    Statistics::updateReportDateRange();

    // The column reaching back to the first night, the last one with figures.
    QStringList cells = usageCells(Statistics().GenerateCPAPUsage(), row);
    cells.removeAll(QStringLiteral("&nbsp;"));
    QVERIFY(!cells.isEmpty());
    QCOMPARE(cells.last(), all);
}

void tst_statistics::monthlyColumns()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    fixture.addNight(QDate(2025, 1, 15), 8.0, 1, 1);
    fixture.addNight(QDate(2025, 3, 31), 8.0, 1, 1);
    Statistics::updateReportDateRange();
    fixture.profile()->general->setStatReportMode(1);

    const QString html = Statistics().GenerateCPAPUsage();
    const QLocale locale;
    QStringList heads;
    const QRegularExpression head(QStringLiteral("overview=([0-9-]+),([0-9-]+)\"\\);'><b>(.*?)</b>"));
    auto it = head.globalMatch(html);
    while (it.hasNext() && heads.size() < 4) {
        const auto m = it.next();
        heads << m.captured(1) + "," + m.captured(2) + " " + m.captured(3);
    }
    QCOMPARE(heads, QStringList({"2025-03-31,2025-03-31 Last Session",
                                 "2025-03-01,2025-03-31 " + locale.toString(QDate(2025, 3, 1), "MMMM<br>yyyy"),
                                 "2025-02-01,2025-02-28 " + locale.toString(QDate(2025, 2, 1), "MMMM<br>yyyy"),
                                 "2025-01-15,2025-01-31 " + locale.toString(QDate(2025, 1, 15), "MMMM<br>yyyy")}));
    // The names' column has no share of its own: it takes what the months leave.
    const QString figure = QStringLiteral("<td width='%1%' align='right' style='padding-left:6px'>%2</td>");
    QVERIFY(html.contains(QStringLiteral("<td>Total Days</td>") + figure.arg(6).arg(1) + figure.arg(6).arg(31)
                          + figure.arg(6).arg(28) + figure.arg(60).arg(17)));
}

void tst_statistics::rowColours_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("shaded");

    QTest::newRow("every third") << 0 << "001001";
    QTest::newRow("every second") << 1 << "010101";
    QTest::newRow("none") << 2 << "000000";
}

void tst_statistics::rowColours()
{
    QFETCH(int, choice);
    QFETCH(QString, shaded);

    appSettings->setAlternatingColorsCombo(choice);
    refreshRowBand();
    int counter = 0;
    QString seen;
    for (int i = 0; i < 6; ++i)
        seen += rowColour(counter) == QStringLiteral("#e8ffe8") ? '1' : '0';
    QCOMPARE(seen, shaded);
    QCOMPARE(counter, 6);
    appSettings->setAlternatingColorsCombo(0);
    refreshRowBand();
}

void tst_statistics::formatHoursMinutesTexts_data()
{
    QTest::addColumn<float>("hours");
    QTest::addColumn<QString>("text");

    QTest::newRow("1.5") << 1.5F << "01:30";
    QTest::newRow("7.5") << 7.5F << "07:30";
    QTest::newRow("10.25") << 10.25F << "10:15";
    QTest::newRow("25.25") << 25.25F << "25:15";
    QTest::newRow("0.999") << 0.999F << "00:59";
    QTest::newRow("120") << 120.0F << "120:00";
}

void tst_statistics::formatHoursMinutesTexts()
{
    QFETCH(float, hours);
    QFETCH(QString, text);
    QCOMPARE(formatHoursMinutes(hours), text);
}

QUILM_TEST_GUILESS_MAIN(tst_statistics)
#include "tst_statistics.moc"
