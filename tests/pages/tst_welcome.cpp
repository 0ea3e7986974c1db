#include "statisticsFixture.h"

#include "support/logCapture.h"
#include "support/resmed/resmedImporter.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include "pages/welcome.h"

#include "DormLib/common/machineInfo.h"
#include "DormLib/schema/channelList.h"

#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

namespace {

const QDate kToday = QDate::currentDate();

// The page's text without tags, as the user reads it.
QString plainText(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

QImage iconImage(const Welcome &page, const char *name)
{
    return page.findChild<QLabel *>(QLatin1String(name))->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Which hooks ran, by name; the data-tab switch records its flag.
struct HookLog
{
    QStringList calls;
    WelcomeHooks hooks(QObject *receiver = nullptr)
    {
        WelcomeHooks h;
        h.startImport = [this]() { calls << QStringLiteral("startImport"); };
        h.startOximetryImport = [this]() { calls << QStringLiteral("startOximetryImport"); };
        h.showDailyPage = [this]() { calls << QStringLiteral("showDailyPage"); };
        h.showOverviewPage = [this]() { calls << QStringLiteral("showOverviewPage"); };
        h.showStatisticsPage = [this]() { calls << QStringLiteral("showStatisticsPage"); };
        h.enableDataTabs = [this](bool enable) { calls << QStringLiteral("enableDataTabs %1").arg(enable); };
        h.receiver = receiver;
        return h;
    }
};

// A night of hours with obstructive apneas and RERAs, ending the 7 days before the last night.
Session *nightWithReras(StatisticsProfile &fixture, QDate date, int obstructive, int reras, double hours = 6.0)
{
    QList<ChannelID> extra;
    for (int i = 0; i < reras; ++i)
        extra << ch::RERA;
    return fixture.addNight(date, 8.0, obstructive, 0, hours, nullptr, extra);
}

} // namespace

class tst_welcome : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void devicesDecideWarningButtonsAndTabs_data();
    void devicesDecideWarningButtonsAndTabs();
    void s9Warning_data();
    void s9Warning();
    void buttonsCallTheWindow_data();
    void buttonsCallTheWindow();
    void firstUseHints();
    void oximeterWithoutCpap();
    void relativeDays_data();
    void relativeDays();
    void usageAgainstCompliance_data();
    void usageAgainstCompliance();
    void ahiComparedWithAhiAverage_data();
    void ahiComparedWithAhiAverage();
    void comparisonWords_data();
    void comparisonWords();
    void leakLine_data();
    void leakLine();
    void pressureLines_data();
    void pressureLines();
    void summaryOnlyNight_data();
    void summaryOnlyNight();
    void oximetryFromCpapSessions();
    void deviceTextsEscaped();
    void rendered();
};

void tst_welcome::devicesDecideWarningButtonsAndTabs_data()
{
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("no device") << QList<int>{} << true << false;
    QTest::newRow("oximeter") << QList<int>{MT_OXIMETER} << false << true;
    QTest::newRow("position sensor") << QList<int>{MT_POSITION} << false << true;
    QTest::newRow("sleep stage") << QList<int>{MT_SLEEPSTAGE} << false << true;
    QTest::newRow("cpap") << QList<int>{MT_CPAP} << false << true;
}

void tst_welcome::devicesDecideWarningButtonsAndTabs()
{
    QFETCH(QList<int>, types);
    QFETCH(bool, warning);
    QFETCH(bool, enabled);
    StoredProfile stored;
    QVERIFY(stored.open());
    for (int type : types) {
        MachineInfo info;
        info.type = MachineType(type);
        info.serial = QStringLiteral("D-%1").arg(type);
        info.brand = QStringLiteral("Breathe");
        QVERIFY(stored.profile()->CreateMachine(info));
    }
    HookLog log;
    LogCapture capture;
    Welcome page(nullptr, log.hooks());

    QCOMPARE(page.findChild<QFrame *>(QStringLiteral("S9Warning"))->isHidden(), !warning);
    for (const char *name : {"dailyButton", "overviewButton", "statisticsButton"})
        QCOMPARE(page.findChild<QToolButton *>(QLatin1String(name))->isEnabled(), enabled);
    for (const char *name : {"importButton", "oximetryButton"})
        QVERIFY(page.findChild<QToolButton *>(QLatin1String(name))->isEnabled());
    QCOMPARE(log.calls, QStringList{QStringLiteral("enableDataTabs %1").arg(enabled)});
    const bool noCpap = !types.contains(MT_CPAP);
    QCOMPARE(capture.count(QtDebugMsg, QStringLiteral("Welcome::rebuildPage: No devices in Profile")), noCpap ? 1 : 0);
    if (noCpap)
        QCOMPARE(iconImage(page, "cpapIcon"), QImage(QStringLiteral(":/icons/mask.png")).convertToFormat(QImage::Format_ARGB32));
}

void tst_welcome::s9Warning_data()
{
    QTest::addColumn<QString>("brand");
    QTest::addColumn<QString>("series");
    QTest::addColumn<bool>("second");
    QTest::addColumn<bool>("warning");
    QTest::newRow("ResMed S9") << "ResMed" << "S9" << false << true;
    QTest::newRow("brand in capitals") << "RESMED" << "S9" << false << false;
    QTest::newRow("series in lower case") << "ResMed" << "s9" << false << false;
    QTest::newRow("other series") << "ResMed" << "AirSense 10" << false << false;
    QTest::newRow("S9 beside another device") << "ResMed" << "S9" << true << true;
}

void tst_welcome::s9Warning()
{
    QFETCH(QString, brand);
    QFETCH(QString, series);
    QFETCH(bool, second);
    QFETCH(bool, warning);
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    if (second)
        fixture.addCpap(QStringLiteral("SN-2"), QStringLiteral("Other"));
    registerLoader(resmedcard::importer().release());
    fixture.cpap->m_info.loadername = QStringLiteral("ResMed");
    fixture.cpap->m_info.brand = brand;
    fixture.cpap->m_info.series = series;
    Welcome page(nullptr);
    QCOMPARE(page.findChild<QFrame *>(QStringLiteral("S9Warning"))->isHidden(), !warning);
}

void tst_welcome::buttonsCallTheWindow_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("hook");
    QTest::addColumn<bool>("queued");
    QTest::newRow("import") << "importButton" << "startImport" << false;
    QTest::newRow("oximetry") << "oximetryButton" << "startOximetryImport" << false;
    QTest::newRow("daily") << "dailyButton" << "showDailyPage" << true;
    QTest::newRow("overview") << "overviewButton" << "showOverviewPage" << true;
    QTest::newRow("statistics") << "statisticsButton" << "showStatisticsPage" << true;
}

// Page switches wait for the event loop, and are dropped with the window that would make them.
void tst_welcome::buttonsCallTheWindow()
{
    QFETCH(QString, button);
    QFETCH(QString, hook);
    QFETCH(bool, queued);
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    HookLog log;
    auto window = std::make_unique<QObject>();
    Welcome page(nullptr, log.hooks(window.get()));
    log.calls.clear();
    page.findChild<QToolButton *>(button)->click();
    QCOMPARE(log.calls, queued ? QStringList() : QStringList{hook});
    QCoreApplication::processEvents();
    QCOMPARE(log.calls, QStringList{hook});
    if (!queued)
        return;
    log.calls.clear();
    page.findChild<QToolButton *>(button)->click();
    window.reset();
    QCoreApplication::processEvents();
    QCOMPARE(log.calls, QStringList());
}

void tst_welcome::firstUseHints()
{
    StoredProfile stored;
    QVERIFY(stored.open());
    Welcome page(nullptr);
    const QString cpap = page.GenerateCPAPHTML();
    QVERIFY(cpap.contains(QStringLiteral(
        "<font size='+0'><p>It would be a good idea to check File->Preferences first,<br />as there are some "
        "options that affect import.</p><p>Note that some preferences are forced when a ResMed device is "
        "detected</p><p>First import can take a few minutes.</p></body></html>")));
    QVERIFY(cpap.startsWith(QStringLiteral("<html><head><style type='text/css'>p,a,td,body { font-family: '")));
    QVERIFY(cpap.contains(QStringLiteral("px; }body { color: black; }</style></head><body leftmargin=5 topmargin=10 "
                                         "rightmargin=5 bottommargin=5 vertical-align=center align=center>")));
    QVERIFY(page.GenerateOxiHTML().endsWith(
        QStringLiteral("<p>No oximetry data has been imported yet.</p></body></html>")));
    QVERIFY(page.findChild<QLabel *>(QStringLiteral("oxiIcon"))->isHidden());
    QVERIFY(page.findChild<QFrame *>(QStringLiteral("oxiInfoFrame"))->isHidden());
}

void tst_welcome::oximeterWithoutCpap()
{
    StatisticsProfile fixture(QStringLiteral("AirTest 10"), false);
    QVERIFY(fixture.opened);
    const QDate night = kToday.addDays(-3);
    fixture.addOximetry(night, 7.0);
    Welcome page(nullptr);
    QVERIFY(page.GenerateCPAPHTML().endsWith(QStringLiteral("<p>No CPAP data has been imported yet.</p></body></html>")));
    QVERIFY(page.GenerateOxiHTML().contains(
        QStringLiteral("<p>Most recent Oximetry data: <a onclick='alert(\"daily=%1\");'>%2</a> (2 days ago)</p>")
            .arg(night.toString(Qt::ISODate), night.toString(QLocale::system().dateFormat(QLocale::LongFormat)))));
    QVERIFY(!page.findChild<QLabel *>(QStringLiteral("oxiIcon"))->isHidden());
    QVERIFY(!page.findChild<QFrame *>(QStringLiteral("oxiInfoFrame"))->isHidden());
}

void tst_welcome::relativeDays_data()
{
    QTest::addColumn<int>("daysBack");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("oximetry"); // empty: not checked
    QTest::newRow("today") << 0 << "today" << "";
    QTest::newRow("yesterday") << 1 << "last night" << "(last night)";
    QTest::newRow("two days back") << 2 << "1 day ago" << "(1 day ago)";
    QTest::newRow("three days back") << 3 << "2 days ago" << "(2 days ago)";
}

void tst_welcome::relativeDays()
{
    QFETCH(int, daysBack);
    QFETCH(QString, relative);
    QFETCH(QString, oximetry);
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    const QDate night = kToday.addDays(-daysBack);
    // Today's night began after the noon day split.
    fixture.addNight(night, 8.0, 3, 3, 6.0, nullptr, {}, daysBack == 0 ? 13 : 22);
    fixture.addOximetry(night, 6.0, daysBack == 0 ? 13 : 21);
    Welcome page(nullptr);
    QVERIFY(page.GenerateCPAPHTML().contains(
        QStringLiteral("<b>The last time you used your Breathe AirTest 10...</b><br/>was %1 (on %2)<br/><br/>")
            .arg(relative, QLocale::system().toString(night, QLocale::LongFormat))));
    if (!oximetry.isEmpty())
        QVERIFY(page.GenerateOxiHTML().contains(QStringLiteral("</a> %1</p>").arg(oximetry)));
}

void tst_welcome::usageAgainstCompliance_data()
{
    QTest::addColumn<double>("hours"); // negative: a used night without length
    QTest::addColumn<QString>("usage");
    QTest::addColumn<QString>("ahi");
    QTest::newRow("over compliance") << 7.5 << "Your device was on for 7 hours, 30 minutes and 0 seconds." << "0.40";
    QTest::newRow("exactly compliance")
        << 4.0 << "<font color = red>You only had the mask on for 4 hours, 0 minutes and 0 seconds.</font>" << "0.75";
    QTest::newRow("no usage time")
        << -1.0 << "<font color = red>You only had the mask on for 0 hours, 0 minutes and 0 seconds.</font>" << "0.00";
}

void tst_welcome::usageAgainstCompliance()
{
    QFETCH(double, hours);
    QFETCH(QString, usage);
    QFETCH(QString, ahi);
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    const QDate night = kToday.addDays(-1);
    if (hours < 0)
        fixture.addNightWithoutHours(night);
    else
        fixture.addNight(night, 8.0, 3, 0, hours);
    Welcome page(nullptr);
    const QString html = page.GenerateCPAPHTML();
    QVERIFY2(html.contains(usage + QStringLiteral("<br/>You had an AHI of ") + ahi + QStringLiteral(", which is ")),
             qPrintable(html));
}

void tst_welcome::ahiComparedWithAhiAverage_data()
{
    QTest::addColumn<bool>("rdi");
    QTest::newRow("RDI off") << false;
    QTest::newRow("RDI on") << true;
}

// The week before counts RERAs (which RDI adds); the night's AHI does not, nor may its average.
void tst_welcome::ahiComparedWithAhiAverage()
{
    QFETCH(bool, rdi);
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    fixture.profile()->general->setCalculateRDI(rdi);
    const QDate night = kToday.addDays(-1);
    nightWithReras(fixture, night.addDays(-8), 30, 0); // outside the week
    nightWithReras(fixture, night.addDays(-7), 6, 6);
    nightWithReras(fixture, night.addDays(-1), 6, 6);
    nightWithReras(fixture, night, 6, 0);
    Welcome page(nullptr);
    QVERIFY2(page.GenerateCPAPHTML().contains(
                 QStringLiteral("You had an AHI of 1.00, which is equal to your 7 day average of 1.00.<br/>")),
             qPrintable(page.GenerateCPAPHTML()));
}

void tst_welcome::comparisonWords_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<float>("average");
    QTest::addColumn<QString>("word");
    QTest::newRow("under") << 5.00F << 5.20F << "under";
    QTest::newRow("over") << 5.20F << 5.00F << "over";
    QTest::newRow("close") << 5.00F << 5.05F << "reasonably close to";
    QTest::newRow("equal") << 5.00F << 5.005F << "equal to";
}

void tst_welcome::comparisonWords()
{
    QFETCH(float, value);
    QFETCH(float, average);
    QFETCH(QString, word);
    QCOMPARE(Welcome::comparisonWord(value, average), word);
}

void tst_welcome::leakLine_data()
{
    QTest::addColumn<bool>("earlierNight");
    QTest::addColumn<QString>("line");
    QTest::newRow("week with leaks") << true << ", which is equal to your 7 day average of 20.00.";
    // No night of the week to compare with: no made-up average of 0.
    QTest::newRow("week without leaks") << false << ".";
}

void tst_welcome::leakLine()
{
    QFETCH(bool, earlierNight);
    QFETCH(QString, line);
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    const QDate night = kToday.addDays(-1);
    if (earlierNight)
        fixture.addNight(night.addDays(-2), 8.0, 0, 0);
    fixture.addNight(night, 8.0, 0, 0);
    Welcome page(nullptr);
    const QString html = page.GenerateCPAPHTML();
    QVERIFY2(html.endsWith(QStringLiteral("<br/>Your average leaks were 20.00 %1%2<br/></body></html>")
                               .arg(schema::channel[ch::Leak].units(), line)),
             qPrintable(html.right(200)));
}

void tst_welcome::pressureLines_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QVariantMap>("settings"); // channel code -> value
    QTest::addColumn<bool>("epapData");        // an EPAP waveform of 6 beside the pressure of 8
    QTest::addColumn<QString>("lines");
    const QString ipap = QStringLiteral("<br/>Your IPAP pressure was under 8 cmH2O for 95% of the time.");
    QTest::newRow("CPAP") << 1 << QVariantMap{} << false << "Your CPAP device used a constant 8.0 cmH2O of air";
    QTest::newRow("APAP") << 2 << QVariantMap{} << false << "Your pressure was under 8 cmH2O for 95% of the time.";
    QTest::newRow("bi-level")
        << 3 << QVariantMap{{"EPAP", 5.0}, {"IPAP", 9.5}} << false << "Your device used a constant 5.0-9.5 cmH2O of air.";
    QTest::newRow("bi-level without IPAP")
        << 3 << QVariantMap{{"EPAP", 5.0}} << false << "Your device used a constant 5.0-n/a cmH2O of air.";
    QTest::newRow("auto bi-level fixed PS")
        << 4 << QVariantMap{} << true << "Your device was under 6-8 cmH2O for 95% of the time.";
    QTest::newRow("ASV variable EPAP")
        << 7 << QVariantMap{} << true << "Your EPAP pressure was under 6 cmH2O for 95% of the time." + ipap;
    QTest::newRow("ASV fixed EPAP")
        << 6 << QVariantMap{{"EPAP", 5.25}} << false << "Your EPAP pressure fixed at 5.3 cmH2O." + ipap;
    QTest::newRow("AVAPS with EPAP range") << 8 << QVariantMap{{"EPAP", 5.0}, {"EPAPLo", 4.04}, {"EPAPHi", 7.06}}
                                           << false << "Your EPAP pressure ranged from 4 to 7.1 cmH2O." + ipap;
    QTest::newRow("AVAPS without EPAPHi")
        << 8 << QVariantMap{{"EPAP", 5.0}} << false << "Your EPAP pressure fixed at 5 cmH2O." + ipap;
    QTest::newRow("no mode") << 0 << QVariantMap{} << false << "";
}

void tst_welcome::pressureLines()
{
    QFETCH(int, mode);
    QFETCH(QVariantMap, settings);
    QFETCH(bool, epapData);
    QFETCH(QString, lines);
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    const QDate night = kToday.addDays(-1);
    Session *s = fixture.addNight(night, 8.0, 0, 0);
    s->s_settings.remove(ch::PAPMode);
    if (mode > 0)
        s->s_settings[ch::PAPMode] = mode;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        s->s_settings[schema::channel[it.key()].id()] = it.value();
    if (epapData) {
        addWaveform(*s, ch::EPAP, evening(night), QVector<qint16>(360, 60), 60000.0F, 0.1F);
        s->UpdateSummaries();
    }
    Welcome page(nullptr);
    const QString html = page.GenerateCPAPHTML();
    const QString before = QStringLiteral(" day average of 0.00.<br/>");
    // A day without a pressure line leaves no empty line either.
    const QString shown = lines.isEmpty() ? lines : lines + QStringLiteral("<br/>");
    QVERIFY2(html.contains(before + shown + QStringLiteral("Your average leaks were")), qPrintable(html));
}

void tst_welcome::summaryOnlyNight_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("pressure");
    QTest::addColumn<QString>("picture");
    QTest::newRow("CPAP") << 1 << "Your CPAP device used a constant 4.0 cmH2O of air<br/>" << "welcome_cpap_mode.png";
    // Percentiles need samples: without them the pressure is not told.
    QTest::newRow("APAP") << 2 << "" << "welcome_summary_only.png";
}

// A night known from its summary alone: the set pressure with its unit, no pressure percentile
// and no leak average it does not have, and no warning about a missing pressure channel.
void tst_welcome::summaryOnlyNight()
{
    QFETCH(int, mode);
    QFETCH(QString, pressure);
    QFETCH(QString, picture);
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    fixture.cpap->m_info.brand = QStringLiteral("ResMed");
    fixture.cpap->m_info.model = QStringLiteral("AirSense 10");
    fixture.addNight(kToday.addDays(-3), 8.0, 3, 3);
    Session *s = fixture.addSummaryNight(kToday.addDays(-1), 4.0, 1.5F, 0.5F);
    s->s_settings[ch::PAPMode] = mode;
    Welcome page(nullptr);
    LogCapture log;
    const QString html = page.GenerateCPAPHTML();
    QVERIFY(log.texts(QtWarningMsg).isEmpty());
    QVERIFY2(html.contains(QStringLiteral("You had an AHI of 2.00, which is over your 7 day average of 1.00.<br/>") + pressure + QStringLiteral("</body>")),
             qPrintable(html.right(300)));
    QVERIFY(!html.contains(QStringLiteral("leaks")));

    page.resize(965, 750);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCoreApplication::processEvents();
    QVERIFY(page.grab().save(testfiles::picturePath(picture)));
}

void tst_welcome::oximetryFromCpapSessions()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    const QDate withSpo2 = kToday.addDays(-3);
    Session *s = fixture.addNight(withSpo2, 8.0, 0, 0);
    addSteadyWaveform(*s, ch::SPO2, evening(withSpo2), 360, 95, 60000.0F);
    s->UpdateSummaries();
    fixture.cpap->registerChannelsWithData(s);
    fixture.addNight(kToday.addDays(-1), 8.0, 0, 0);
    Welcome page(nullptr);
    QVERIFY2(page.GenerateOxiHTML().contains(QStringLiteral("daily=%1").arg(withSpo2.toString(Qt::ISODate))),
             qPrintable(page.GenerateOxiHTML()));
}

void tst_welcome::deviceTextsEscaped()
{
    StatisticsProfile fixture(QStringLiteral("<img src=x onerror=alert(1)>"));
    QVERIFY(fixture.opened);
    fixture.cpap->m_info.brand = QStringLiteral("Tom & <b>Jerry</b>");
    fixture.addNight(kToday.addDays(-1), 8.0, 0, 0);
    Welcome page(nullptr);
    const QString html = page.GenerateCPAPHTML();
    QVERIFY(html.contains(QStringLiteral(
        "The last time you used your Tom &amp; &lt;b&gt;Jerry&lt;/b&gt; &lt;img src=x onerror=alert(1)&gt;...")));
    QVERIFY(!html.contains(QStringLiteral("<img")));
    QVERIFY(plainText(html).contains(QStringLiteral("Tom & <b>Jerry</b> <img src=x onerror=alert(1)>...")));
}

// A picture of the page with a full summary, for the developer to look at.
void tst_welcome::rendered()
{
    StatisticsProfile fixture;
    QVERIFY(fixture.opened);
    fixture.cpap->m_info.brand = QStringLiteral("ResMed");
    fixture.cpap->m_info.series = QStringLiteral("S9");
    for (int k = 2; k <= 6; ++k)
        fixture.addNight(kToday.addDays(-k), 8.0, 4, 4, 7.0);
    fixture.addNight(kToday.addDays(-1), 8.0, 3, 2, 7.5);
    fixture.addOximetry(kToday.addDays(-2), 7.0);
    Welcome page(nullptr);
    // Not laid out yet, the narrow panels set no least height that would grow the window.
    QCoreApplication::processEvents();
    QCOMPARE(page.findChild<QTextBrowser *>(QStringLiteral("cpapInfo"))->minimumHeight(), 0);
    page.resize(965, 750);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCoreApplication::processEvents();
    auto *cpapInfo = page.findChild<QTextBrowser *>(QStringLiteral("cpapInfo"));
    QTRY_VERIFY(cpapInfo->minimumHeight() > 100);
    QVERIFY(cpapInfo->minimumHeight() < 300);
    QVERIFY(page.grab().save(testfiles::picturePath(QStringLiteral("welcome.png"))));
}

QUILM_TEST_MAIN(tst_welcome)
#include "tst_welcome.moc"
