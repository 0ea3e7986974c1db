#include "statisticsFixture.h"

#include "support/testFiles.h"
#include "support/testMain.h"

#include "pages/statistics.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/userInfo.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMarginsF>
#include <QPrinter>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace {

const QDate kDay1(2024, 3, 1);
const QString kHostile = QStringLiteral("<b>Air</b> & 'Co'");

// Five nights at 8 then 10 cmH2O (two settings periods), as in the usage tests.
void fillFiveNights(StatisticsProfile &fixture)
{
    for (int k = 1; k <= 5; ++k)
        fixture.addNight(kDay1.addDays(k - 1), k <= 3 ? 8.0 : 10.0, 3 * k, 6);
    fixture.addOximetry(kDay1.addDays(2), 7.0);
}

// The rows of the settings-change table, each as its cells joined by "|".
QStringList changeRows(const QString &html)
{
    QStringList rows;
    const QRegularExpression row(QStringLiteral("<tr class=datarow bgcolor='[^']*' onmouseover[^>]*>(.*?)</tr>"));
    auto it = row.globalMatch(html);
    while (it.hasNext()) {
        QString cells = it.next().captured(1);
        cells.remove(QRegularExpression(QStringLiteral("<td[^>]*>")));
        cells.replace(QStringLiteral("</td>"), QStringLiteral("|"));
        rows << cells;
    }
    return rows;
}

QString shortDate(const QDate &date)
{
    return QLocale().toString(date, shortDateFormat);
}

// The text of each "<a href='link'>" anchor of the page, with its link.
QStringList links(const QString &html)
{
    QStringList out;
    const QRegularExpression anchor(QStringLiteral("<a href='([^']*)'>(.*?)</a>"));
    auto it = anchor.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        out << m.captured(1) + " " + m.captured(2);
    }
    return out;
}

// The records panel as the main window makes it: after the report, from the same object.
QString recordsPanel()
{
    Statistics::updateReportDateRange();
    Statistics statistics;
    statistics.GenerateHTML();
    return statistics.GenerateRecordsPanel();
}

} // namespace

class tst_statisticsReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void reportHoldsEverySection();
    void settingsChangesEndOnTheReportDate();
    void deviceCellFollowsSettings_data();
    void deviceCellFollowsSettings();
    void deviceListOrdersMachines();
    void textsFromOutsideAreEscaped();
    void periodWithoutHoursShowsDash();
    void flowLimitationOverTheDaysThatHoldIt_data();
    void flowLimitationOverTheDaysThatHoldIt();
    void reportWithoutData_data();
    void reportWithoutData();
    void userInfoBlock_data();
    void userInfoBlock();
    void printedReportIsAPdf();
    void summaryOnlyRangeRendered();
    void printSizes_data();
    void printSizes();
    void reportFileStaysInHome();
    void recordsPanelRanksDays();
    void recordsPanelNeedsElevenDays();
    void recordsPanelWithoutPreloadedSummaries();
};

void tst_statisticsReport::initTestCase()
{
    StoredProfile::prepareProcess();
}

void tst_statisticsReport::cleanupTestCase()
{
    Statistics::setPrintDialog({});
    StoredProfile::finishProcess();
}

void tst_statisticsReport::init()
{
    summaryInfo.reset();
    Statistics::resetReportDateRange();
    appSettings->setCombineSimilarMachines(false);
    appSettings->setIncludeSerial(false);
    appSettings->setShowPersonalData(true);
}

void tst_statisticsReport::reportHoldsEverySection()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    fillFiveNights(fixture);
    Statistics::updateReportDateRange();

    Statistics statistics;
    const QString html = statistics.GenerateHTML();
    const int usage = html.indexOf(QStringLiteral(">CPAP Statistics<"));
    const int changes = html.indexOf(QStringLiteral(">Changes to Device Settings<"));
    const int devices = html.indexOf(QStringLiteral(">Device Information<"));
    const int script = html.indexOf(QStringLiteral("src='qrc:/docs/script.js'"));
    const int footer = html.indexOf(QStringLiteral("This report was prepared on "));
    QVERIFY(html.startsWith(QStringLiteral("<html><head><font size='+0'><title>Quilm Statistics Report</title>")));
    QVERIFY(html.contains(QStringLiteral("<img src='data:image/png;base64,")));
    QVERIFY(usage > 0 && usage < changes && changes < devices && devices < script && script < footer);
    QVERIFY(html.endsWith(QStringLiteral("</body></html>")));

    // Newest period first; AHI 39 events in 12 hours, 36 in 18.
    const QString pressure10 = fixture.day(kDay1.addDays(3))->getPressureSettings();
    const QString pressure8 = fixture.day(kDay1)->getPressureSettings();
    const QString mode = fixture.day(kDay1)->cpapModeText();
    // The device records no flow limitation: FL is unknown.
    QCOMPARE(changeRows(html),
             QStringList({shortDate(kDay1.addDays(3)) + "|" + shortDate(kDay1.addDays(4)) + "|2|3.25|-|AirTest 10 (X1)|" +
                              fixture.day(kDay1)->getPressureRelief() + "|" + mode + "|" + pressure10 + "|",
                          shortDate(kDay1) + "|" + shortDate(kDay1.addDays(2)) + "|3|2.00|-|AirTest 10 (X1)|" +
                              fixture.day(kDay1)->getPressureRelief() + "|" + mode + "|" + pressure8 + "|"}));
    QVERIFY(html.contains(QStringLiteral("onclick='alert(\"overview=2024-03-04,2024-03-05\");'>")));
    QVERIFY(html.contains(QStringLiteral("<tr><td>Breathe</td><td>AirTest 10 (X1)</td><td>SN-1</td><td>") +
                          shortDate(kDay1) + QStringLiteral("</td><td>") + shortDate(kDay1.addDays(4)) +
                          QStringLiteral("</td></tr>")));
    QCOMPARE(statistics.rxChanges.size(), 2);
}

void tst_statisticsReport::settingsChangesEndOnTheReportDate()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    fillFiveNights(fixture);
    Statistics::updateReportDateRange();
    fixture.profile()->general->setStatReportDate(kDay1.addDays(3));

    QStringList rows = changeRows(Statistics().GenerateRXChanges());
    QCOMPARE(rows.size(), 2);
    QVERIFY(rows[0].startsWith(shortDate(kDay1.addDays(3)) + "|" + shortDate(kDay1.addDays(3)) + "|2|"));

    // A period that starts after the report date is left out.
    fixture.profile()->general->setStatReportDate(kDay1.addDays(2));
    rows = changeRows(Statistics().GenerateRXChanges());
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows[0].startsWith(shortDate(kDay1) + "|"));
}

void tst_statisticsReport::deviceCellFollowsSettings_data()
{
    QTest::addColumn<bool>("combine");
    QTest::addColumn<bool>("serial");
    QTest::addColumn<QString>("cell");

    QTest::newRow("brand") << true << true << "|Breathe|";
    QTest::newRow("serial") << false << true << "|AirTest 10 (X1) [SN-1]|";
    QTest::newRow("model") << false << false << "|AirTest 10 (X1)|";
}

void tst_statisticsReport::deviceCellFollowsSettings()
{
    QFETCH(bool, combine);
    QFETCH(bool, serial);
    QFETCH(QString, cell);

    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    fixture.addNight(kDay1, 8.0, 1, 1);
    Statistics::updateReportDateRange();
    appSettings->setCombineSimilarMachines(combine);
    appSettings->setIncludeSerial(serial);
    const QStringList rows = changeRows(Statistics().GenerateRXChanges());
    QCOMPARE(rows.size(), 1);
    QVERIFY2(rows[0].contains(cell), qPrintable(rows[0]));
}

void tst_statisticsReport::deviceListOrdersMachines()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    Machine *newer = fixture.addCpap(QStringLiteral("SN-2"), QStringLiteral("AirTest 11"));
    newer->m_info.modelnumber.clear();
    fixture.addNight(kDay1, 8.0, 1, 1);
    fixture.addNight(kDay1.addDays(3), 8.0, 1, 1, 6.0, newer);
    fixture.addOximetry(kDay1.addDays(1), 5.0);
    Statistics::updateReportDateRange();

    const QString html = Statistics().GenerateMachineList();
    QStringList order;
    const QRegularExpression row(QStringLiteral("<tr><td>([^<]*)</td><td>([^<]*)</td><td>([^<]*)</td>"));
    auto it = row.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        order << m.captured(2) + " " + m.captured(3);
    }
    QCOMPARE(order, QStringList({"AirTest 11 SN-2", "AirTest 10 (X1) SN-1", "O2 OX-1"}));
}

void tst_statisticsReport::textsFromOutsideAreEscaped()
{
    StatisticsProfile fixture(kHostile);
    QVERIFY(fixture.opened);
    fixture.cpap->m_info.brand = kHostile;
    fixture.profile()->user->setFirstName(QStringLiteral("<script>x</script>"));
    fixture.profile()->user->setLastName(kHostile);
    fixture.profile()->user->setAddress(QStringLiteral("1 <i>Main</i> St\nTown"));
    for (int k = 0; k < 12; ++k)
        fixture.addNight(kDay1.addDays(k), k < 6 ? 8.0 : 10.0, k, 1);
    Statistics::updateReportDateRange();

    appSettings->setIncludeSerial(true);
    Statistics statistics;
    const QString report = statistics.GenerateHTML();
    const QString panel = statistics.GenerateRecordsPanel();
    const QString escaped = QStringLiteral("&lt;b&gt;Air&lt;/b&gt; &amp; &apos;Co&apos;");
    for (const QString &html : {report, panel}) {
        QVERIFY(!html.contains(kHostile));
        QVERIFY(html.contains(escaped));
    }
    QVERIFY(!report.contains(QStringLiteral("<script>x")));
    QVERIFY(report.contains(QStringLiteral("Name: ") + escaped + QStringLiteral(", &lt;script&gt;x&lt;/script&gt;")));
    QVERIFY(report.contains(QStringLiteral("Address:<br>1 &lt;i&gt;Main&lt;/i&gt; St<br>Town")));
}

void tst_statisticsReport::periodWithoutHoursShowsDash()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    fixture.addNightWithoutHours(kDay1);
    Statistics::updateReportDateRange();

    Statistics statistics;
    const QStringList rows = changeRows(statistics.GenerateRXChanges());
    QCOMPARE(rows.size(), 1);
    QVERIFY2(rows[0].contains(QStringLiteral("|1|-|-|")), qPrintable(rows[0]));
}

void tst_statisticsReport::flowLimitationOverTheDaysThatHoldIt_data()
{
    // Six-hour nights at 8 cmH2O, recorded (R, one flow limitation an hour in) or known from a
    // summary that reports none (S); a later night at 10 cmH2O with one makes the device one that
    // records them.
    QTest::addColumn<QString>("nights");
    QTest::addColumn<QString>("fl");

    QTest::newRow("summary-only period") << "SS" << "-";
    QTest::newRow("recorded nights") << "RR" << "0.17";
    QTest::newRow("recorded and summary nights") << "RSRS" << "0.17";
    // Recorded nights without any: a real 0.
    QTest::newRow("recorded, none flagged") << "rr" << "0.00";
}

void tst_statisticsReport::flowLimitationOverTheDaysThatHoldIt()
{
    QFETCH(QString, nights);
    QFETCH(QString, fl);

    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    for (int k = 0; k < nights.size(); ++k) {
        const QDate date = kDay1.addDays(k);
        if (nights.at(k) == QLatin1Char('S'))
            fixture.addSummaryNight(date, 8.0, 1.0F, 1.0F);
        else
            fixture.addNight(date, 8.0, 6, 0, 6.0, nullptr,
                             nights.at(k) == QLatin1Char('R') ? QList<ChannelID>{ch::FlowLimit} : QList<ChannelID>{});
    }
    fixture.addNight(kDay1.addDays(10), 10.0, 6, 0, 6.0, nullptr, {ch::FlowLimit});
    Statistics::updateReportDateRange();

    const QStringList rows = changeRows(Statistics().GenerateRXChanges());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).split(QLatin1Char('|')).value(4), QStringLiteral("0.17"));
    QCOMPARE(rows.at(1).split(QLatin1Char('|')).value(2), QString::number(nights.size()));
    QCOMPARE(rows.at(1).split(QLatin1Char('|')).value(4), fl);
}

void tst_statisticsReport::reportWithoutData_data()
{
    QTest::addColumn<bool>("oximetry");
    QTest::newRow("nothing") << false;
    QTest::newRow("oximetry only") << true;
}

void tst_statisticsReport::reportWithoutData()
{
    QFETCH(bool, oximetry);

    StatisticsProfile fixture(QString(), false);
    QVERIFY(fixture.opened);
    if (oximetry)
        fixture.addOximetry(kDay1, 5.0);
    Statistics::updateReportDateRange();

    Statistics statistics;
    const QString html = statistics.GenerateHTML();
    QCOMPARE(html.contains(QStringLiteral("No data found?!?")), !oximetry);
    QCOMPARE(html.contains(QStringLiteral(">Oximeter Statistics<")), oximetry);
    QCOMPARE(html.contains(QStringLiteral(">Device Information<")), oximetry);
    QVERIFY(!html.contains(QStringLiteral(">Changes to Device Settings<")));
    QVERIFY(!html.contains(QStringLiteral(">CPAP Statistics<")));
    QVERIFY(html.endsWith(QStringLiteral("</body></html>")));
    const QString panel = statistics.GenerateRecordsPanel();
    QVERIFY(panel.endsWith(QStringLiteral("<title>Device Statistics Panel</title></head><body></body></html>")));
}

void tst_statisticsReport::userInfoBlock_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QDate>("dob");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("block");

    QTest::newRow("name and email") << "Ann" << QDate() << "" << "ann@example.org" << "" << true
                                    << "Name: Lee, Ann<br>Email: ann@example.org";
    QTest::newRow("no first name") << "" << QDate() << "555" << "" << "" << true << "";
    QTest::newRow("address") << "Ann" << QDate() << "555" << "" << "1 Main St\nTown" << true
                             << "Name: Lee, Ann<br>Phone: 555<br>Address:<br>1 Main St<br>Town";
    QTest::newRow("hidden") << "Ann" << QDate() << "555" << "" << "" << false << "";
}

void tst_statisticsReport::userInfoBlock()
{
    QFETCH(QString, first);
    QFETCH(QDate, dob);
    QFETCH(QString, phone);
    QFETCH(QString, email);
    QFETCH(QString, address);
    QFETCH(bool, shown);
    QFETCH(QString, block);

    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    UserInfo &user = *fixture.profile()->user;
    user.setFirstName(first);
    user.setLastName(QStringLiteral("Lee"));
    user.setDOB(dob);
    user.setPhone(phone);
    user.setEmailAddress(email);
    user.setAddress(address);
    appSettings->setShowPersonalData(shown);
    QCOMPARE(Statistics::htmlUserInfo(), block);
}

void tst_statisticsReport::printedReportIsAPdf()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    fillFiveNights(fixture);
    fixture.addDisabled(kDay1.addDays(1), 30);
    Statistics::updateReportDateRange();
    Statistics().GenerateHTML();

    const QString path = QDir::current().absoluteFilePath(QStringLiteral("statisticsReport.pdf"));
    QFile::remove(path);
    QString offered;
    Statistics::setPrintDialog([&](QPrinter &printer, QWidget *) {
        offered = printer.outputFileName();
        printer.setOutputFileName(path);
        return true;
    });
    Statistics::printReport(nullptr);
    QCOMPARE(QFileInfo(offered).fileName(),
             QStringLiteral("Statistics_tester_") + QDate::currentDate().toString(Qt::ISODate) + ".pdf");
    const QByteArray pdf = testfiles::readFile(path);
    QVERIFY(pdf.startsWith("%PDF"));
    // The settings changes start a page of their own.
    QVERIFY(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page>") +
                pdf.count("/Type /Page ") >=
            2);

    // A cancelled dialog prints nothing. The printed report stays in the output folder to be looked at.
    const QString cancelled = QDir::current().absoluteFilePath(QStringLiteral("statisticsCancelled.pdf"));
    QFile::remove(cancelled);
    Statistics::setPrintDialog([&](QPrinter &printer, QWidget *) {
        printer.setOutputFileName(cancelled);
        return false;
    });
    Statistics::printReport(nullptr);
    QVERIFY(!QFile::exists(cancelled));
    Statistics::setPrintDialog({});
}

// A week of summary-only nights after two recorded ones, drawn for a person to look at: no
// leak or pressure figure the week lacks, and one index for the same days in both tables.
void tst_statisticsReport::summaryOnlyRangeRendered()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    fixture.addNight(kDay1, 8.0, 3, 3);
    fixture.addNight(kDay1.addDays(1), 8.0, 3, 3);
    const float indices[] = {55.1F, 60.3F, 48.75F, 59.65F, 1.4F, 0.0F, 2.25F};
    for (int k = 0; k < 7; ++k)
        fixture.addSummaryNight(kDay1.addDays(2 + k), k < 4 ? 4.0 : 5.0, indices[k] / 2, indices[k] / 2);
    Statistics::updateReportDateRange();
    const QString html = Statistics().GenerateHTML();
    QVERIFY(html.contains(QStringLiteral("Changes to Device Settings")));

    QTextDocument document;
    document.setHtml(html);
    document.setTextWidth(1200);
    QImage image(1200, int(document.size().height()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    document.drawContents(&painter);
    painter.end();
    QVERIFY(image.save(testfiles::picturePath(QStringLiteral("statistics_summary_only.png"))));
}

void tst_statisticsReport::printSizes_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("points");

    QTest::newRow("A4 with 10 mm margins") << 1076.0 << 9;
    QTest::newRow("narrow") << 800.0 << 7;
}

void tst_statisticsReport::printSizes()
{
    QFETCH(double, width);
    QFETCH(int, points);
    QCOMPARE(printFontPointSize(width), points);
    QCOMPARE(printMargins(QMarginsF(5, 5, 5, 5)), QMarginsF(10, 10, 10, 12));
    QCOMPARE(printMargins(QMarginsF(20, 5, 5, 15)), QMarginsF(20, 10, 10, 15));
}

void tst_statisticsReport::reportFileStaysInHome()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    const QString home = QDir::cleanPath(fixture.profile()->Expand(QStringLiteral("{home}")));
    for (const QString &name : {QStringLiteral("../../etc/x"), QStringLiteral("..\\up"), QStringLiteral("{home}")}) {
        fixture.profile()->user->setUserName(name);
        const QFileInfo file(Statistics::reportFileName());
        QCOMPARE(QDir::cleanPath(file.absolutePath()), home);
        QVERIFY2(file.fileName().startsWith(QStringLiteral("Statistics_")), qPrintable(file.fileName()));
    }
}

void tst_statisticsReport::recordsPanelRanksDays()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    // Seven nights without events, then AHI 1.5, 3, 4.5, 6 and 7.5; the pressure changes with
    // the first night that has events.
    for (int k = 0; k < 12; ++k)
        fixture.addNight(kDay1.addDays(k), k < 7 ? 8.0 : 10.0, 9 * std::max(0, k - 6), 0);
    const QString panel = recordsPanel();
    const auto day = [](int k) { return kDay1.addDays(k); };
    const auto line = [&](int k, const QString &text) {
        return "daily=" + day(k).toString(Qt::ISODate) + " Date: " + QLocale::system().toString(day(k), QLocale::ShortFormat) + " " + text;
    };
    QVERIFY(panel.contains(QStringLiteral("Days Used: 12<br>")));
    QVERIFY(!panel.contains(QStringLiteral("Days Not Used")));
    QVERIFY(panel.contains(QStringLiteral("Days &gt;= 4.0 100.0%<br>")));
    QVERIFY(panel.contains(QStringLiteral("Days AHI of 5 or greater: 2<br><br>")));
    const QStringList anchors = links(panel);
    // Best: the five most recent of the seven nights without events; worst: highest first.
    QCOMPARE(anchors.mid(0, 10),
             QStringList({line(6, "AHI: 0.00"), line(5, "AHI: 0.00"), line(4, "AHI: 0.00"), line(3, "AHI: 0.00"),
                          line(2, "AHI: 0.00"), line(11, "AHI: 7.50"), line(10, "AHI: 6.00"), line(9, "AHI: 4.50"),
                          line(8, "AHI: 3.00"), line(7, "AHI: 1.50")}));
    QVERIFY(panel.contains(QStringLiteral("<b>Best Flow Limitation</b><br>")));
    QVERIFY(panel.contains(QStringLiteral("<b>Worst Flow Limitation</b><br><i>No Flow Limitation on record</i>")));
    QVERIFY(panel.contains(QStringLiteral("<b>Worst Large Leaks</b><br><i>No Large Leaks on record</i>")));
    QVERIFY(!panel.contains(QStringLiteral("CSR")));

    // The quiet period is the best setting, the other the worst.
    const int best = panel.indexOf(QStringLiteral("<b>Best Device Setting</b><br><a href='overview=2024-03-01,2024-03-07'>"));
    const int worst = panel.indexOf(QStringLiteral("<b>Worst Device Setting</b><br><a href='overview=2024-03-08,2024-03-12'>"));
    QVERIFY(best > 0 && worst > best);
    QVERIFY(panel.contains(QStringLiteral("Serial: SN-1<br>AHI: 0.00<br>Total Hours: 42.00<br>")));
    QVERIFY(panel.contains(QStringLiteral("AHI: 4.50<br>Total Hours: 30.00<br>")));
}

void tst_statisticsReport::recordsPanelNeedsElevenDays()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    for (int k = 0; k < 10; ++k) {
        if (k != 5)
            fixture.addNight(kDay1.addDays(k), 8.0, 36, 0);
    }
    fixture.profile()->general->setCalculateRDI(true);
    const QString panel = recordsPanel();
    QVERIFY(panel.contains(QStringLiteral("Total Days: 10<br>Days Not Used: 1<br>Days Used: 9<br>")));
    QVERIFY(panel.contains(QStringLiteral("Days &gt;= 4.0 90.0%<br>")));
    QVERIFY(panel.contains(QStringLiteral("Days RDI of 5 or greater: 9<br><br>")));
    QVERIFY(links(panel).isEmpty());
    QVERIFY(!panel.contains(QStringLiteral("Worst")));
    // One settings period: no best or worst setting.
    QVERIFY(!panel.contains(QStringLiteral("Device Setting")));
}

void tst_statisticsReport::recordsPanelWithoutPreloadedSummaries()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    for (int k = 0; k < 12; ++k)
        fixture.addNight(kDay1.addDays(k), k < 6 ? 8.0 : 10.0, k, 0);
    fixture.profile()->session->setPreloadSummaries(false);
    const QString panel = recordsPanel();
    QVERIFY(panel.contains(QStringLiteral("<br><b>Want more information?</b><br>")));
    QVERIFY(!panel.contains(QStringLiteral("daily=")));
    QVERIFY(panel.contains(QStringLiteral("<b>Best Device Setting</b>")));
}

QUILM_TEST_MAIN(tst_statisticsReport)
#include "tst_statisticsReport.moc"
