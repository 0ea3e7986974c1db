#include "dailyFixture.h"

#include "support/isolatedSettings.h"
#include "support/dayFixture.h"
#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/resmed/resmedCard.h"
#include "support/resmed/resmedImporter.h"
#include "support/yuwell/yuwellFolder.h"
#include "support/yuwell/yuwellImporter.h"
#include "support/storedTables.h"
#include "support/testFiles.h"
#include "support/testMain.h"
#include "support/testZone.h"

#include "pages/daily.h"
#include "pages/dailySidePanel.h"
#include "pages/myTextBrowser.h"

#include "DormLib/common/localClock.h"
#include "DormLib/import/edfInfo.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/model/positionSensor.h"
#include "DormLib/model/sleepStage.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"

#include <QDir>
#include <QSplitter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTextTable>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidget>

#include <cmath>

namespace {

const QDate kNight(2024, 3, 9);

// Markup in a device or user text: shown as text, it neither formats nor links.
const QString kHostile = QStringLiteral("<a href='togglecpapsession=1'>click</a> it's \"<b>bold</b>\"");

// The links the panel writes.
const QRegularExpression kPanelLink(
    QStringLiteral("^(leftsidebarenable=[0-7]|toggle(cpap|oxi|stage|position|unknown)session=\\d+|event=\\d+)$"));

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Every link target in the panel's document.
QStringList anchorsOf(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    QStringList anchors;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() && !anchors.contains(format.anchorHref()))
                anchors << format.anchorHref();
        }
    }
    return anchors;
}

// The texts of the table cells in one row of the laid-out document, left to right.
void collectTableRows(QTextDocument &document, QTextFrame *frame, QList<QList<QRectF>> &rows)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    for (QTextFrame *child : frame->childFrames()) {
        collectTableRows(document, child, rows);
        auto *table = qobject_cast<QTextTable *>(child);
        if (!table)
            continue;
        for (int r = 0; r < table->rows(); ++r) {
            QList<QRectF> texts;
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() != r || cell.column() != c)
                    continue;
                QRectF text;
                for (QTextBlock block = cell.firstCursorPosition().block();
                     block.isValid() && block.position() <= cell.lastCursorPosition().position(); block = block.next()) {
                    if (block.text().trimmed().isEmpty() || !block.layout())
                        continue;
                    const QPointF at = layout->blockBoundingRect(block).topLeft();
                    for (int i = 0; i < block.layout()->lineCount(); ++i)
                        text |= block.layout()->lineAt(i).naturalTextRect().translated(at);
                }
                if (!text.isNull())
                    texts << text;
            }
            rows << texts;
        }
    }
}

// The smallest room in pixels between the texts of neighbouring cells of a table row.
int smallestColumnGap(QTextDocument &document)
{
    QList<QList<QRectF>> rows;
    collectTableRows(document, document.rootFrame(), rows);
    int smallest = 1000;
    for (const QList<QRectF> &texts : std::as_const(rows)) {
        for (int i = 1; i < texts.size(); ++i)
            smallest = std::min(smallest, int(std::floor(texts.at(i).left() - texts.at(i - 1).right())));
    }
    return smallest;
}

QString plainTextOf(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// The first capture of pattern in html, or an empty text.
QString captured(const QString &html, const QString &pattern)
{
    return QRegularExpression(pattern).match(html).captured(1);
}

// The value shown in the event row of a channel, or an empty text.
QString eventRowValue(const QString &html, ChannelID id)
{
    return captured(html, QStringLiteral("href='event=%1'.*?</a></font></b></td><td style='white-space:nowrap' width=20% bgcolor='[^']*'><b><font "
                                         "color='[^']*'>([^<]*)</font>")
                              .arg(id));
}

// A CPAP machine with one night of obstructive apneas and hypopneas (11 each over 6 hours).
struct CpapNight
{
    explicit CpapNight(DailyProfile &fixture, const QStringList &extra = {})
    {
        cpap = fixture.addMachine<CPAP>(QStringLiteral("C1"));
        cpap->m_info.brand = QStringLiteral("Acme");
        cpap->m_info.model = QStringLiteral("Breeze 10");
        cpap->m_info.modelnumber = QStringLiteral("37028");
        session = fixture.addNight(cpap, kNight,
                                   QStringList{QStringLiteral("Obstructive"), QStringLiteral("Hypopnea"),
                                               QStringLiteral("Pressure"), QStringLiteral("Leak")}
                                       + extra);
    }
    CPAP *cpap = nullptr;
    Session *session = nullptr;
};

} // namespace

// The daily page's side panel: what it shows of a day, that device and user texts stay text, and
// what its links do.
class tst_dailySidePanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void sectionHeaderRules_data();
    void sectionHeaderRules();
    void deviceAndUserTextsStayText_data();
    void deviceAndUserTextsStayText();
    void sessionRows();
    void sessionStartsOnTheDevicesClock_data();
    void sessionStartsOnTheDevicesClock();
    void deviceSettingsRows();
    void oximeterInformation_data();
    void oximeterInformation();
    void statisticsTimeRows_data();
    void statisticsTimeRows();
    void eventBreakdown_data();
    void eventBreakdown();
    void ahiBanner_data();
    void ahiBanner();
    void unmaskedSleep_data();
    void unmaskedSleep();
    void zeroHoursShowZero();

    void sessionLinks_data();
    void sessionLinks();
    void togglingUpdatesFiguresAndStore();
    void clinicalModeRefusesToggles();
    void sectionLinks_data();
    void sectionLinks();
    void sectionLinkTwiceRestores();
    void eventAndZoomLinks();

    void hoursMinutes_data();
    void hoursMinutes();
    void inlineImagesStayInDocument_data();
    void inlineImagesStayInDocument();

    void figuresMatchStoredDays();
    void panelRendersOffscreen();
    void panelFitsAtTheDefaultWidth_data();
    void panelFitsAtTheDefaultWidth();

private:
    IsolatedSettings m_settings;
};

void tst_dailySidePanel::initTestCase()
{
    QVERIFY(m_settings.install(QStringLiteral("tst_dailySidePanel")));
    StoredProfile::prepareProcess();
}

void tst_dailySidePanel::cleanupTestCase()
{
    StoredProfile::finishProcess();
}

void tst_dailySidePanel::init()
{
    appSettings->setLeftSideBarEnable(0xff);
    appSettings->setEnablePieChart(true);
}

void tst_dailySidePanel::cleanup()
{
    sidePanelHtmlParts = {};
}

void tst_dailySidePanel::sectionHeaderRules_data()
{
    QTest::addColumn<int>("closedBits");
    QTest::addColumn<QList<int>>("sections");
    QTest::addColumn<QList<bool>>("ruleBefore");

    QTest::newRow("all open: no rule before a header") << 0 << QList<int>{1, 3, 4} << QList<bool>{false, false, false};
    QTest::newRow("closed then open") << (1 << 3) << QList<int>{3, 4} << QList<bool>{false, true};
    QTest::newRow("closed then closed") << ((1 << 3) | (1 << 4)) << QList<int>{3, 4} << QList<bool>{false, false};
}

void tst_dailySidePanel::sectionHeaderRules()
{
    QFETCH(int, closedBits);
    QFETCH(QList<int>, sections);
    QFETCH(QList<bool>, ruleBefore);

    DailyProfile fixture;
    QVERIFY(fixture.open());
    appSettings->setLeftSideBarEnable(0xff & ~closedBits);
    Daily page(nullptr);
    for (int i = 0; i < sections.size(); ++i) {
        QString html;
        page.sectionHeaderHtml(html, QStringLiteral("T"), sections[i]);
        QCOMPARE(html.startsWith(QStringLiteral("<hr/>")), ruleBefore[i]);
        const bool open = !(closedBits & (1 << sections[i]));
        QVERIFY(html.contains(QStringLiteral("<a href='leftsidebarenable=%1'><img src='qrc:/icons/session-%2.png'/a>")
                                  .arg(sections[i])
                                  .arg(open ? "on" : "off")));
        QVERIFY(html.endsWith(QStringLiteral("<b>T</b></a></td></table>\n")));
    }
}

void tst_dailySidePanel::deviceAndUserTextsStayText_data()
{
    QTest::addColumn<QString>("field");
    // Whether the text is shown in the panel (else it is only in a tooltip).
    QTest::addColumn<bool>("shown");

    QTest::newRow("brand") << "brand" << true;
    QTest::newRow("model") << "model" << true;
    QTest::newRow("serial") << "serial" << false;
    QTest::newRow("loader name") << "loader" << true;
    QTest::newRow("channel name") << "fullname" << true;
    QTest::newRow("channel description") << "description" << false;
    QTest::newRow("channel label") << "label" << true;
}

void tst_dailySidePanel::deviceAndUserTextsStayText()
{
    QFETCH(QString, field);
    QFETCH(bool, shown);

    DailyProfile fixture;
    QVERIFY(fixture.open());
    CpapNight night(fixture);
    schema::Channel &obstructive = schema::channel[ch::Obstructive];
    schema::Channel &pressure = schema::channel[ch::Pressure];
    const schema::Channel savedObstructive = obstructive;
    const QString savedPressureLabel = pressure.label();
    MachineInfo &info = night.cpap->m_info;
    if (field == QLatin1String("brand"))
        info.brand = kHostile;
    else if (field == QLatin1String("model"))
        info.model = kHostile;
    else if (field == QLatin1String("serial"))
        info.serial = kHostile;
    else if (field == QLatin1String("loader"))
        info.loadername = kHostile;
    else if (field == QLatin1String("fullname"))
        obstructive.setFullname(kHostile);
    else if (field == QLatin1String("description"))
        obstructive.setDescription(kHostile);
    else if (field == QLatin1String("label"))
        pressure.setLabel(kHostile);

    Daily page(nullptr);
    page.Load(kNight);
    const QString html = page.sidePanelHtml(true);
    obstructive.setFullname(savedObstructive.fullname());
    obstructive.setDescription(savedObstructive.description());
    pressure.setLabel(savedPressureLabel);

    QVERIFY(!html.contains(kHostile));
    QVERIFY(!html.contains(QStringLiteral("<b>bold")));
    QVERIFY(html.contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt;")));
    const QStringList anchors = anchorsOf(html);
    QVERIFY(!anchors.isEmpty());
    for (const QString &anchor : anchors)
        QVERIFY2(kPanelLink.match(anchor).hasMatch(), qPrintable(anchor));
    QCOMPARE(plainTextOf(html).contains(QStringLiteral("<b>bold</b>")), shown);
}

void tst_dailySidePanel::sessionRows()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    CpapNight night(fixture);
    // A second session whose end came before its start, switched off.
    Session *backwards = FilingProfile::session(night.cpap, evening(kNight, 7), 30);
    backwards->setEnabled(false);
    night.cpap->AddSession(backwards);
    backwards->s_last = backwards->realFirst() - 60000;

    Daily page(nullptr);
    Day *day = fixture.profile()->GetDay(kNight, MT_UNKNOWN);
    QVERIFY(day);
    const QString html = page.sessionInformationHtml(day);

    const QString onRow =
        QStringLiteral("<tr><td colspan=5 align=center>Test Session #%1</td></tr><tr><td width=26><a "
                       "href='togglecpapsession=%2'><img src='qrc:/icons/session-on.png' title=\"Click to disable this "
                       "session.\"></a></td>")
            .arg(night.session->session(), 8, 10, QLatin1Char('0'))
            .arg(night.session->session());
    QVERIFY2(html.contains(onRow), qPrintable(html));
    // The duration is a column of its own, kept apart from the end time.
    const QString durationCell = QStringLiteral("<td style='%1' align=left>%2</td></tr>").arg(panelCellStyle(true));
    QVERIFY(html.contains(durationCell.arg(QStringLiteral("06h 00m 00s"))));
    QVERIFY(html.contains(QStringLiteral("href='togglecpapsession=%1'><img src='qrc:/icons/session-off.png' "
                                         "title=\"Click to enable this session.\">")
                              .arg(backwards->session())));
    QVERIFY(html.contains(durationCell.arg(QStringLiteral("00h 00m 00s"))));
    QVERIFY(html.contains(QStringLiteral("<i>CPAP Sessions</i>")));
    QVERIFY(html.endsWith(QStringLiteral("</table><hr/>")));
}

void tst_dailySidePanel::sessionStartsOnTheDevicesClock_data()
{
    QTest::addColumn<QDate>("startedOn");
    QTest::addColumn<QDate>("night");
    QTest::addColumn<QTime>("start");
    QTest::addColumn<QTime>("end");
    QTest::newRow("summer night, started in winter")
        << QDate(2025, 12, 16) << QDate(2025, 6, 19) << QTime(2, 48) << QTime(3, 28);
    QTest::newRow("summer night, started in summer")
        << QDate(2025, 7, 16) << QDate(2025, 6, 19) << QTime(2, 48) << QTime(3, 28);
    QTest::newRow("winter night, started in summer")
        << QDate(2025, 7, 16) << QDate(2025, 1, 9) << QTime(2, 48) << QTime(3, 28);
    // Begun in the first run of the hour, ended in its second.
    QTest::newRow("the repeated hour") << QDate(2025, 12, 16) << QDate(2025, 10, 25) << QTime(2, 30) << QTime(2, 10);
}

// A ResMed session is listed at the time its files are named after, in Europe/Berlin on any day.
void tst_dailySidePanel::sessionStartsOnTheDevicesClock()
{
    QFETCH(QDate, startedOn);
    QFETCH(QDate, night);
    QFETCH(QTime, start);
    QFETCH(QTime, end);
    TestZone zone("Europe/Berlin", startedOn);
    QTemporaryDir folder;
    resmedcard::Card card;
    // The files are named after start on the device's clock, however the run reads them.
    card.addNight(localClockDateTime(night.addDays(1), start, EDFInfo::timeZone), 40);
    QVERIFY(resmedcard::write(folder.path(), card));
    LoaderImportFixture imported;
    QVERIFY(imported.open(resmedcard::importer()));
    QCOMPARE(imported.import(folder.path()), 1);

    Daily page(nullptr);
    Day *day = imported.profile()->GetDay(night, MT_UNKNOWN);
    QVERIFY(day);
    const QString html = page.sessionInformationHtml(day);
    for (const QTime &shown : {start, end})
        QVERIFY2(html.contains(QStringLiteral(">%1</td>").arg(shown.toString(QStringLiteral("HH:mm:ss")))),
                 qPrintable(html));
}

// Periods in hours after 22:00 of the night.
using Periods = QList<QPair<double, double>>;

// The labels of the device-setting rows, in order.
QStringList settingLabels(const QString &html)
{
    QStringList labels;
    const QRegularExpression row(QStringLiteral("<p title='[^']*'>([^<]*)</p></td><td style='white-space:nowrap' colspan=2 width='40%'>"));
    for (auto it = row.globalMatch(html); it.hasNext();)
        labels << it.next().captured(1);
    return labels;
}

void tst_dailySidePanel::deviceSettingsRows()
{
    std::unique_ptr<MachineLoader> resmed = resmedcard::importer();
    if (!findLoader(QStringLiteral("ResMed")))
        registerLoader(resmed.release());
    DailyProfile fixture;
    QVERIFY(fixture.open());
    CpapNight night(fixture);
    night.cpap->m_info.loadername = QStringLiteral("ResMed");
    const ChannelID epr = schema::channel[QStringLiteral("EPR")].id();
    const ChannelID eprLevel = schema::channel[QStringLiteral("EPRLevel")].id();
    const ChannelID mode = schema::channel[QStringLiteral("RMS9_Mode")].id();
    QHash<ChannelID, QVariant> &settings = night.session->settings();
    settings[ch::PressureMax] = 15.0;
    settings[ch::PressureMin] = 5.0;
    settings[epr] = 1;
    settings[eprLevel] = 2;
    settings[ch::MaskOnTime] = 100;
    settings[ch::SPO2Drop] = 3;

    schema::Channel &eprChannel = schema::channel[epr];
    const QHash<int, QString> savedOptions = eprChannel.options();
    eprChannel.addOption(1, kHostile);

    Daily page(nullptr);
    Day *day = fixture.profile()->GetDay(kNight, MT_UNKNOWN);
    QVERIFY(day);
    const QString html = page.deviceSettingsHtml(day);

    // The mode and pressures first, the rest by label; no row for the skipped settings.
    QStringList rest{schema::channel[epr].label(), schema::channel[eprLevel].label()};
    rest.sort();
    const QStringList expected = QStringList{schema::channel[mode].label(), schema::channel[ch::PressureMin].label(),
                                             schema::channel[ch::PressureMax].label()}
                                 + rest;
    QCOMPARE(settingLabels(html), expected);
    QVERIFY(html.contains(QStringLiteral("<b>Device Settings</b>")));
    QVERIFY(html.contains(panelText(kHostile)));
    QVERIFY(!html.contains(kHostile));

    // Two settings under one label make one row.
    schema::Channel &levelChannel = schema::channel[eprLevel];
    const QString savedLabel = levelChannel.label();
    levelChannel.setLabel(eprChannel.label());
    const QString shared = page.deviceSettingsHtml(day);
    levelChannel.setLabel(savedLabel);
    eprChannel.setOptions(savedOptions);
    QCOMPARE(settingLabels(shared).count(eprChannel.label()), 1);
    QCOMPARE(settingLabels(shared).size(), 4);
}

void tst_dailySidePanel::oximeterInformation_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("absent");

    const QString desaturations = QStringLiteral("SpO2 Desaturations");
    QTest::newRow("spot checks") << "AppleHealth"
                                 << QStringList{"<tr><td colspan=5 align=center>Pear Watch</td></tr>",
                                                "SpO2 spot checks</td><td style='white-space:nowrap' colspan=2 width='40%'>5</td>",
                                                "Pulse readings</td><td style='white-space:nowrap' colspan=2 width='40%'>7</td>",
                                                "<i>Spot-check data; desaturation detection is not applicable</i>"}
                                 << QStringList{desaturations, "Baseline"};
    // A score of 0 gives no score row; the drops and the time below 90% are shown all the same.
    QTest::newRow("reported without a score")
        << "Viatom"
        << QStringList{"SpO2 Desaturations: 0 (0.00%) 0.00/h", "<i>Reported by the oximeter</i>",
                       "3% / 4% Drops: 3 / 1</td>", "Time below 90%: 0:10</td>"}
        << QStringList{"O2 Score", "Asleep", "Steps"};
    QTest::newRow("recorded by the CPAP device")
        << "CPAP" << QStringList{"Recorded by Acme Breeze 10", "SpO2 Desaturations: 0 (0.00%) 0.00/h"}
        << QStringList{"spot checks"};
    QTest::newRow("no oximetry") << "none" << QStringList() << QStringList{"Oximeter Information"};
}

void tst_dailySidePanel::oximeterInformation()
{
    QFETCH(QString, source);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, absent);

    DailyProfile fixture;
    QVERIFY(fixture.open());
    CpapNight night(fixture);
    if (source == QLatin1String("CPAP")) {
        night.session->setCount(ch::SPO2, 300);
    } else if (source != QLatin1String("none")) {
        Oximeter *oximeter = fixture.addMachine<Oximeter>(QStringLiteral("O1"));
        oximeter->m_info.loadername = source;
        // The oximeter's registered loader says what its data holds.
        auto *loader = new TestLoader(source, MT_OXIMETER);
        loader->spotChecks = source == QLatin1String("AppleHealth");
        loader->oximeterScores = source == QLatin1String("Viatom");
        registerLoader(loader);
        oximeter->m_info.brand = QStringLiteral("Pear");
        oximeter->m_info.model = QStringLiteral("Watch");
        Session *s = FilingProfile::session(oximeter, evening(kNight), 6 * 60);
        s->setCount(ch::SPO2, 5);
        s->setCount(ch::Pulse, 7);
        s->settings()[0xE5A0] = 0;
        s->settings()[0xE5A1] = 3;
        s->settings()[0xE5A2] = 1;
        s->settings()[0xE5A3] = 600;
        oximeter->AddSession(s);
    }

    Daily page(nullptr);
    Day *day = fixture.profile()->GetDay(kNight, MT_UNKNOWN);
    QVERIFY(day);
    const QString html = page.oximeterInformationHtml(day);
    QCOMPARE(html.isEmpty(), source == QLatin1String("none"));
    for (const QString &text : shown)
        QVERIFY2(html.contains(text), qPrintable(text + QLatin1Char('\n') + html));
    for (const QString &text : absent)
        QVERIFY2(!html.contains(text), qPrintable(text));
}

void tst_dailySidePanel::statisticsTimeRows_data()
{
    QTest::addColumn<int>("apneaTime");
    QTest::addColumn<bool>("resync");
    QTest::addColumn<bool>("apneaRow");

    QTest::newRow("ResMed") << int(CPAPLoader::ApneaTime) << false << true;
    QTest::newRow("PRS1") << int(CPAPLoader::ApneaTimeWhenResynced) << false << false;
    QTest::newRow("PRS1 resynced") << int(CPAPLoader::ApneaTimeWhenResynced) << true << true;
    QTest::newRow("another loader") << int(CPAPLoader::NoApneaTime) << true << false;
}

void tst_dailySidePanel::statisticsTimeRows()
{
    QFETCH(int, apneaTime);
    QFETCH(bool, resync);
    QFETCH(bool, apneaRow);

    DailyProfile fixture;
    QVERIFY(fixture.open());
    fixture.profile()->cpap->setResyncFromUserFlagging(resync);
    CpapNight night(fixture);
    auto *loader = new TestCPAPLoader(QStringLiteral("Device"));
    loader->apneaTime = CPAPLoader::ApneaTimeRow(apneaTime);
    registerLoader(loader);
    night.cpap->m_info.loadername = loader->loaderName();
    // Half an hour of ramp on the six-hour night.
    addEvents(*night.session, ch::Ramp, {{night.session->first() + kMinute, 1800}});
    night.session->UpdateSummaries();

    Daily page(nullptr);
    page.Load(kNight);
    Day *day = fixture.profile()->GetDay(kNight, MT_UNKNOWN);
    QVERIFY(day);
    const QString html = page.statisticsHtml(day);

    QVERIFY(html.contains(QStringLiteral("<td align=right style='%1'><b>95%</b></td>").arg(panelCellStyle(true))));
    // The median's column gets the weighted average in its tooltip.
    QVERIFY(html.contains(QStringLiteral("title='Rate of detected mask leakage (l/min)<br/>W-Avg: ")));
    // 22 events of 10 seconds each.
    QCOMPARE(html.contains(QStringLiteral("Total time in apnea</b></td><td style='white-space:nowrap' colspan=2 bgcolor='white'>00:03:40</td>")),
             apneaRow);
    QVERIFY2(html.contains(QStringLiteral("Total ramp time</td><td style='white-space:nowrap' colspan=2 bgcolor='white'>00:30:00</td>")),
             qPrintable(html));
    QVERIFY(html.contains(QStringLiteral("Time outside of ramp</td><td style='white-space:nowrap' colspan=2 bgcolor='white'>05:30:00</td>")));
}

void tst_dailySidePanel::eventBreakdown_data()
{
    QTest::addColumn<QStringList>("recorded");
    QTest::addColumn<float>("total");
    QTest::addColumn<QString>("content");

    QTest::newRow("events: the chart") << QStringList{"Obstructive"} << 5.0F << "chart";
    QTest::newRow("event channels without events: the placeholder") << QStringList{"Obstructive"} << 0.0F
                                                                    << "placeholder";
    QTest::newRow("no event channels: nothing") << QStringList{"Pressure"} << 0.0F << "nothing";
}

void tst_dailySidePanel::eventBreakdown()
{
    QFETCH(QStringList, recorded);
    QFETCH(float, total);
    QFETCH(QString, content);

    DailyProfile fixture;
    QVERIFY(fixture.open());
    CPAP *cpap = fixture.addMachine<CPAP>(QStringLiteral("C1"));
    fixture.addNight(cpap, kNight, recorded);
    Daily page(nullptr);
    Day *day = fixture.profile()->GetDay(kNight, MT_UNKNOWN);
    QVERIFY(day);
    const QString html = page.eventBreakdownHtml(day, total);

    QVERIFY(html.contains(QStringLiteral("<b>Event Breakdown</b>")));
    QVERIFY(html.contains(QStringLiteral("<tr><td align=center><b></b></td></tr>")));
    QVERIFY(html.endsWith(QStringLiteral("</table>\n<hr style='margin-top:8px'/>\n")));
    QCOMPARE(html.contains(QStringLiteral("qrc:/docs/0.0.gif")), content == QLatin1String("placeholder"));
    const QString chart = captured(html, QStringLiteral("<a href='leftsidebarenable=3' "
                                                        "style='text-decoration:none;color:black'><img "
                                                        "src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\">"));
    QCOMPARE(!chart.isEmpty(), content == QLatin1String("chart"));
    if (!chart.isEmpty()) {
        const QImage image = QImage::fromData(QByteArray::fromBase64(chart.toLatin1()), "PNG");
        QCOMPARE(image.size(), QSize(155, 155));
    }
}

void tst_dailySidePanel::ahiBanner_data()
{
    QTest::addColumn<bool>("rdi");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("index");

    // 11 each of obstructive apneas, hypopneas, obstructive hypopneas and RERAs over six hours.
    QTest::newRow("AHI") << false << "AHI" << "5.50";
    QTest::newRow("RDI") << true << "RDI" << "7.33";
}

void tst_dailySidePanel::ahiBanner()
{
    QFETCH(bool, rdi);
    QFETCH(QString, word);
    QFETCH(QString, index);

    DailyProfile fixture;
    QVERIFY(fixture.open());
    fixture.profile()->general->setCalculateRDI(rdi);
    CpapNight night(fixture, {QStringLiteral("RERA"), QStringLiteral("ObstructiveHypopnea")});
    Daily page(nullptr);
    Day *day = fixture.profile()->GetDay(kNight, MT_UNKNOWN);
    QVERIFY(day);
    const QString html = page.ahiBannerHtml(day, false);
    fixture.profile()->general->setCalculateRDI(false);

    const QString fullname = schema::channel[rdi ? ch::RDI : ch::AHI].fullname();
    QVERIFY(html.contains(QStringLiteral("<div title='  %1 \t  '").arg(fullname)));
    QVERIFY2(html.contains(QStringLiteral("<b>%1</b></font>&nbsp;&nbsp;&nbsp;&nbsp; <font size=+3 color='#000000'><b>%2</b>")
                               .arg(word, index)),
             qPrintable(html));
    // The second line names the AHI whichever index the first shows; 11 obstructive hypopneas.
    QVERIFY(html.contains(QStringLiteral("Obstructive and Central shares of the AHI")));
    QVERIFY(html.contains(QStringLiteral("OAHI&nbsp;<b>%1</b>").arg(QString::number(double(day->obstructiveIndex()), 'f', 2))));

    const QString noDetail = page.ahiBannerHtml(day, true);
    QVERIFY(noDetail.contains(QStringLiteral("<b>This CPAP device does NOT record detailed data</b>")));
    QVERIFY(!noDetail.contains(QStringLiteral("OAHI")));
}

void tst_dailySidePanel::unmaskedSleep_data()
{
    QTest::addColumn<Periods>("maskOn");
    QTest::addColumn<QString>("text");

    // Hours after 22:00 of the watch's sleep from 23:00 to 07:00.
    QTest::newRow("half an hour each end") << Periods{{1.5, 8.5}} << "1:00 (13%)";
    QTest::newRow("overlapping periods count once")
        << Periods{{1.5, 5.0}, {4.0, 8.5}} << "1:00 (13%)";
    QTest::newRow("mask on all night") << Periods{{0.5, 9.5}} << "0:00 (0%)";
}

void tst_dailySidePanel::unmaskedSleep()
{
    QFETCH(Periods, maskOn);
    QFETCH(QString, text);

    DailyProfile fixture;
    QVERIFY(fixture.open());
    CPAP *cpap = fixture.addMachine<CPAP>(QStringLiteral("C1"));
    Session *therapy = fixture.addNight(cpap, kNight, {QStringLiteral("Obstructive")});
    therapy->slices().clear();
    for (const auto &period : maskOn)
        therapy->slices().append(SessionSlice(evening(kNight, period.first), evening(kNight, period.second)));
    SleepStage *watch = fixture.addMachine<SleepStage>(QStringLiteral("W1"));
    watch->m_info.loadername = QStringLiteral("AppleHealth");
    auto *loader = new TestLoader(watch->loaderName(), MT_SLEEPSTAGE);
    loader->watchSleep = true;
    registerLoader(loader);
    Session *sleep = FilingProfile::session(watch, evening(kNight, 1), 8 * 60);
    sleep->slices().append(SessionSlice(evening(kNight, 1), evening(kNight, 9), 1));
    watch->AddSession(sleep);

    Daily page(nullptr);
    Day *day = fixture.profile()->GetDay(kNight, MT_UNKNOWN);
    QVERIFY(day);
    QHash<ChannelID, double> rates;
    const QString html = page.eventIndicesHtml(day, rates);
    QVERIFY2(html.contains(QStringLiteral("<font color='#ffffff'>Unmasked Sleep</font></b></td><td style='white-space:nowrap' width=20% "
                                          "bgcolor='#8b0000'><b><font color='#ffffff'>%1</font>")
                               .arg(text)),
             qPrintable(html));
}

void tst_dailySidePanel::zeroHoursShowZero()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    fixture.profile()->cpap->setShowLeakRedline(true);
    fixture.profile()->cpap->setLeakRedline(24.0F);
    CPAP *cpap = fixture.addMachine<CPAP>(QStringLiteral("C1"));
    Oximeter *oximeter = fixture.addMachine<Oximeter>(QStringLiteral("O1"));
    // Sessions that begin and end at once: events and no hours.
    const qint64 start = evening(kNight);
    Session *therapy = FilingProfile::session(cpap, start, 0);
    addEvents(*therapy, ch::Obstructive, {{start, 10}, {start, 12}});
    addEvents(*therapy, ch::Leak, {{start, 30}});
    therapy->UpdateSummaries();
    cpap->AddSession(therapy);
    Session *oximetry = FilingProfile::session(oximeter, start, 0);
    addEvents(*oximetry, ch::SPO2Drop, {{start, 5}, {start, 6}, {start, 7}});
    oximetry->UpdateSummaries();
    oximeter->AddSession(oximetry);
    // A recording of another kind gives the graphs data, so the statistics reach the time rows.
    fixture.addNight(fixture.addMachine<PositionSensor>(QStringLiteral("P1")), kNight, {QStringLiteral("Motion")});

    Daily page(nullptr);
    page.Load(kNight);
    Day *day = fixture.profile()->GetDay(kNight, MT_UNKNOWN);
    QVERIFY(day);
    QVERIFY(!page.graphView()->isEmpty());
    QCOMPARE(day->hours(MT_CPAP), 0.0F);

    QHash<ChannelID, double> rates;
    const QString banner = page.ahiBannerHtml(day, false);
    const QString rows = page.eventIndicesHtml(day, rates);
    const QString oxi = page.oximeterInformationHtml(day);
    const QString statistics = page.statisticsHtml(day);
    const QRegularExpression notANumber(QStringLiteral("\\b(inf|nan)\\b"), QRegularExpression::CaseInsensitiveOption);
    for (const QString &html : {banner, rows, oxi, statistics})
        QVERIFY2(!notANumber.match(html).hasMatch(), qPrintable(html));
    QVERIFY(banner.contains(QStringLiteral("<font size=+3 color='#000000'><b>0.00</b>")));
    QCOMPARE(eventRowValue(rows, ch::Obstructive), QStringLiteral("0.00"));
    QCOMPARE(rates.value(ch::Obstructive, -1.0), 0.0);
    QVERIFY2(oxi.contains(QStringLiteral("SpO2 Desaturations: 3 (0.00%) 0.00/h")), qPrintable(oxi));
    QVERIFY2(statistics.contains(QStringLiteral("Time over leak redline</b></td><td style='white-space:nowrap' colspan=2 bgcolor='white'>0.000%")),
             qPrintable(statistics));
}

void tst_dailySidePanel::sessionLinks_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("toggles");

    QTest::newRow("cpap") << int(MT_CPAP) << "togglecpapsession=%1" << true;
    QTest::newRow("oximeter") << int(MT_OXIMETER) << "toggleoxisession=%1" << true;
    QTest::newRow("sleep stage") << int(MT_SLEEPSTAGE) << "togglestagesession=%1" << true;
    QTest::newRow("position") << int(MT_POSITION) << "togglepositionsession=%1" << true;
    QTest::newRow("name in capitals") << int(MT_CPAP) << "ToggleCPAPSession=%1" << true;
    QTest::newRow("another device type") << int(MT_CPAP) << "toggleoxisession=%1" << false;
    QTest::newRow("unknown device type") << int(MT_CPAP) << "toggleunknownsession=%1" << false;
    QTest::newRow("unknown session") << int(MT_CPAP) << "togglecpapsession=12345" << false;
    QTest::newRow("value with more text") << int(MT_CPAP) << "togglecpapsession=%1x" << false;
    QTest::newRow("signed value") << int(MT_CPAP) << "togglecpapsession=+%1" << false;
    QTest::newRow("no value") << int(MT_CPAP) << "togglecpapsession=" << false;
    QTest::newRow("past 32 bits") << int(MT_CPAP) << "togglecpapsession=4294967296" << false;
    QTest::newRow("a web address") << int(MT_CPAP) << "https://example.invalid/?togglecpapsession=%1" << false;
    QTest::newRow("a script") << int(MT_CPAP) << "javascript:alert(%1)" << false;
}

void tst_dailySidePanel::sessionLinks()
{
    QFETCH(int, kind);
    QFETCH(QString, link);
    QFETCH(bool, toggles);

    DailyProfile fixture;
    QVERIFY(fixture.open());
    CpapNight night(fixture);
    Session *target = night.session;
    switch (kind) {
    case MT_OXIMETER:
        target = fixture.addNight(fixture.addMachine<Oximeter>(QStringLiteral("O1")), kNight, {QStringLiteral("SPO2")});
        break;
    case MT_SLEEPSTAGE:
        target = fixture.addNight(fixture.addMachine<SleepStage>(QStringLiteral("S1")), kNight,
                                  {QStringLiteral("SleepStage")});
        break;
    case MT_POSITION:
        target = fixture.addNight(fixture.addMachine<PositionSensor>(QStringLiteral("P1")), kNight,
                                  {QStringLiteral("Motion")});
        break;
    default:
        break;
    }
    Daily page(nullptr);
    // The overview is told that its data changed.
    int overviewAsked = 0;
    DailyHooks hooks;
    int statistics = 0;
    hooks.generateStatistics = [&statistics] { ++statistics; };
    hooks.overviewGraphView = [&overviewAsked]() -> gGraphView * {
        ++overviewAsked;
        return nullptr;
    };
    page.setHooks(hooks);
    page.Load(kNight);
    statistics = 0;
    QSignalSpy loads(&page, &Daily::dateLoaded);

    page.Link_clicked(QUrl(link.contains(QStringLiteral("%1")) ? link.arg(target->session()) : link));
    settle();
    QCOMPARE(target->enabled(true), !toggles);
    // Sessions of other devices with the same number stay as they were.
    if (target != night.session)
        QVERIFY(night.session->enabled(true));
    QCOMPARE(loads.size(), toggles ? 1 : 0);
    // A link reloads the day (the load regenerates the statistics once) but no more.
    QCOMPARE(statistics, toggles ? 1 : 0);
    QCOMPARE(overviewAsked, toggles ? 1 : 0);
}

// Switching a session off through its link changes the day's figures on the panel and the
// session's stored flag; switching it on again brings both back.
void tst_dailySidePanel::togglingUpdatesFiguresAndStore()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    CpapNight night(fixture);
    // A second, quiet hour after the night: 22 events over 7 hours, none over the last one.
    Session *quiet = FilingProfile::session(night.cpap, evening(kNight, 6.5), 60);
    addWaveform(*quiet, ch::Pressure, evening(kNight, 6.5), QVector<qint16>(60, 10), 60000.0F);
    quiet->UpdateSummaries();
    night.cpap->AddSession(quiet);
    QVERIFY(quiet->StoreToDatabase());

    const auto banner = [](const QString &html) {
        return captured(html, QStringLiteral("<b>AHI</b></font>&nbsp;&nbsp;&nbsp;&nbsp; <font size=\\+3 "
                                             "color='#000000'><b>([^<]*)</b>"));
    };
    const auto storedEnabled = [&night]() {
        return storedtables::rows(QStringLiteral("SELECT enabled FROM sessions WHERE id = %1")
                                      .arg(night.session->databaseId()));
    };
    Daily page(nullptr);
    page.Load(kNight);
    QCOMPARE(banner(page.sidePanelHtml(false)), QStringLiteral("3.14"));
    QCOMPARE(storedEnabled(), QStringList{QStringLiteral("1")});

    const QString link = QStringLiteral("togglecpapsession=%1").arg(night.session->session());
    page.Link_clicked(QUrl(link));
    settle();
    QCOMPARE(banner(page.sidePanelHtml(false)), QStringLiteral("0.00"));
    QCOMPARE(storedEnabled(), QStringList{QStringLiteral("0")});

    page.Link_clicked(QUrl(link));
    settle();
    QCOMPARE(banner(page.sidePanelHtml(false)), QStringLiteral("3.14"));
    QCOMPARE(storedEnabled(), QStringList{QStringLiteral("1")});
}

void tst_dailySidePanel::clinicalModeRefusesToggles()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    CpapNight night(fixture);
    Daily page(nullptr);
    int statistics = 0;
    DailyHooks hooks;
    hooks.generateStatistics = [&statistics] { ++statistics; };
    page.setHooks(hooks);
    page.Load(kNight);

    // Without clinical mode the session bar toggles, reloads and regenerates the statistics.
    statistics = 0;
    page.doToggleSession(night.session);
    settle();
    QVERIFY(!night.session->enabled(true));
    QCOMPARE(statistics, 2);

    fixture.profile()->cpap->setClinicalMode(true);
    QSignalSpy loads(&page, &Daily::dateLoaded);
    statistics = 0;
    LogCapture log;
    page.doToggleSession(night.session);
    page.Link_clicked(QUrl(QStringLiteral("togglecpapsession=%1").arg(night.session->session())));
    settle();
    fixture.profile()->cpap->setClinicalMode(false);

    QVERIFY(!night.session->enabled(true));
    QCOMPARE(loads.size(), 0);
    QCOMPARE(statistics, 0);
    const QStringList warnings = log.texts(QtWarningMsg).filter(QStringLiteral("Clinical Mode"));
    QCOMPARE(warnings.size(), 2);
    QVERIFY(warnings.first().contains(QStringLiteral("requires Permissive Mode")));
    QVERIFY(page.rejectToggleSessionEnable(nullptr));
}

void tst_dailySidePanel::sectionLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("stored");

    QTest::newRow("fold the breakdown") << "leftsidebarenable=3" << (0xff & ~(1 << 3));
    QTest::newRow("name in capitals") << "LeftSideBarEnable=4" << (0xff & ~(1 << 4));
    QTest::newRow("section 8") << "leftsidebarenable=8" << -1;
    QTest::newRow("negative") << "leftsidebarenable=-1" << -1;
    QTest::newRow("not a number") << "leftsidebarenable=abc" << -1;
    QTest::newRow("unknown name") << "graph=3" << -1;
}

void tst_dailySidePanel::sectionLinks()
{
    QFETCH(QString, link);
    QFETCH(int, stored);

    DailyProfile fixture;
    QVERIFY(fixture.open());
    CpapNight night(fixture);
    Daily page(nullptr);
    page.Load(kNight);
    QSignalSpy loads(&page, &Daily::dateLoaded);
    appSettings->setLeftSideBarEnable(-1);

    page.Link_clicked(QUrl(link));
    settle();
    QCOMPARE(appSettings->leftSideBarEnable(), stored);
    QCOMPARE(loads.size(), stored == -1 ? 0 : 1);
    if (stored == -1)
        return;
    const int section = link.section(QLatin1Char('='), 1).toInt();
    const QString html = page.sidePanelHtml(true);
    QVERIFY(html.contains(
        QStringLiteral("<a href='leftsidebarenable=%1'><img src='qrc:/icons/session-off.png'/a>").arg(section)));
}

void tst_dailySidePanel::sectionLinkTwiceRestores()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    CpapNight night(fixture);
    Daily page(nullptr);
    page.Load(kNight);
    const QString before = page.sidePanelHtml(true);
    QVERIFY(before.contains(QStringLiteral("data:image/png;base64,")));

    page.Link_clicked(QUrl(QStringLiteral("leftsidebarenable=3")));
    settle();
    // The folded breakdown keeps its header and loses the chart.
    QVERIFY(!page.sidePanelHtml(true).contains(QStringLiteral("data:image/png;base64,")));
    page.Link_clicked(QUrl(QStringLiteral("leftsidebarenable=3")));
    settle();
    QCOMPARE(appSettings->leftSideBarEnable(), 0xff);
    QVERIFY(page.sidePanelHtml(true).contains(QStringLiteral("data:image/png;base64,")));
}

void tst_dailySidePanel::eventAndZoomLinks()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    CpapNight night(fixture);
    Daily page(nullptr);
    QStringList notes;
    DailyHooks hooks;
    hooks.showNotification = [&notes](const QString &text, const QString &title, int ms) {
        notes << QStringLiteral("%1|%2|%3").arg(text, title).arg(ms);
    };
    page.setHooks(hooks);
    page.Load(kNight);

    auto *tree = page.findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
    auto *tabs = page.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QVERIFY(tree && tabs);
    tree->clear();
    auto *hypopneas = new QTreeWidgetItem(tree, {schema::channel[ch::Hypopnea].fullname() + QStringLiteral(" (11)")});
    new QTreeWidgetItem(hypopneas, {QStringLiteral("22:30:00")});
    hypopneas->setExpanded(true);
    auto *apneas = new QTreeWidgetItem(tree, {schema::channel[ch::Obstructive].fullname() + QStringLiteral(" (11)")});
    new QTreeWidgetItem(apneas, {QStringLiteral("22:30:00")});
    new QTreeWidgetItem(apneas, {QStringLiteral("23:00:00")});
    tabs->setCurrentIndex(0);

    page.Link_clicked(QUrl(QStringLiteral("event=%1").arg(ch::Obstructive)));
    QCOMPARE(tabs->currentIndex(), 1);
    // The first child as the tree shows it, in its sort order.
    QCOMPARE(tree->currentItem(), apneas->child(0));
    QVERIFY(apneas->isExpanded());
    QVERIFY(!hypopneas->isExpanded());
    QVERIFY(notes.isEmpty());

    // A type without rows tells so; a channel that does not exist is not looked for.
    tabs->setCurrentIndex(0);
    page.Link_clicked(QUrl(QStringLiteral("event=%1").arg(ch::ClearAirway)));
    page.Link_clicked(QUrl(QStringLiteral("event=999999")));
    page.Link_clicked(QUrl(QStringLiteral("event=0")));
    QCOMPARE(notes, QStringList{QStringLiteral("No %1 events are recorded on this day||1500")
                                    .arg(schema::channel[ch::ClearAirway].fullname())});
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tree->currentItem(), apneas->child(0));

    // "cpap" zooms to that session; an unknown or disabled one leaves the range.
    gGraph *pressure = page.graphView()->findGraph(QStringLiteral("Pressure"));
    QVERIFY(pressure);
    pressure->SetMinX(night.session->first() + kHour);
    pressure->SetMaxX(night.session->first() + 2 * kHour);
    page.Link_clicked(QUrl(QStringLiteral("cpap=4242")));
    QCOMPARE(pressure->minX(), night.session->first() + kHour);
    page.Link_clicked(QUrl(QStringLiteral("cpap=%1").arg(night.session->session())));
    QCOMPARE(pressure->minX(), night.session->first());
    QCOMPARE(pressure->maxX(), night.session->last());
}

void tst_dailySidePanel::hoursMinutes_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << qint64(0) << "0:00";
    QTest::newRow("an hour and a half") << qint64(5400) << "1:30";
    QTest::newRow("seconds dropped") << qint64(3659) << "1:00";
    QTest::newRow("many hours") << qint64(30 * 3600 + 5 * 60) << "30:05";
}

void tst_dailySidePanel::hoursMinutes()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(hoursMinutesText(seconds), text);
}

void tst_dailySidePanel::inlineImagesStayInDocument_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("leftToDocument");

    QTest::newRow("png data") << int(QTextDocument::ImageResource) << "data:image/png;base64,iVBORw0KGgo=" << true;
    QTest::newRow("scheme in capitals") << int(QTextDocument::ImageResource) << "DATA:image/png;base64,iVBORw0KGgo="
                                        << true;
    // Other resources still come from the base loader: the file beside the document.
    QTest::newRow("an image file") << int(QTextDocument::ImageResource) << "picture.png" << false;
    QTest::newRow("a style sheet") << int(QTextDocument::StyleSheetResource) << "picture.png" << false;
}

void tst_dailySidePanel::inlineImagesStayInDocument()
{
    QFETCH(int, type);
    QFETCH(QString, url);
    QFETCH(bool, leftToDocument);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("picture.png")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("bytes");
    file.close();

    MyTextBrowser browser;
    browser.setSearchPaths({dir.path()});
    const QVariant resource = browser.loadResource(type, QUrl(url));
    QCOMPARE(!resource.isValid(), leftToDocument);
    if (!leftToDocument)
        QCOMPARE(resource.toByteArray(), QByteArray("bytes"));
}

void tst_dailySidePanel::figuresMatchStoredDays()
{
    const QString card = testfiles::realDataDir() + QStringLiteral("/resmed-airsense10-card");
    if (!QFileInfo::exists(card + QStringLiteral("/STR.edf")))
        QSKIP("the recorded card is not here");
    LoaderImportFixture fixture;
    QVERIFY(fixture.open(resmedcard::importer()));
    QVERIFY(fixture.import(card) > 0);

    const QStringList rows = storedtables::rows(QStringLiteral(
        "SELECT date, mask_on_hours, ahi, oahi IS NULL, oahi, cahi, obstructive_count, hypopnea_count, "
        "clear_airway_count FROM daily_summaries ORDER BY date"));
    QVERIFY(rows.size() > 200);

    Daily page(nullptr);
    int withHours = 0;
    for (const QString &row : rows) {
        const QStringList f = row.split(QLatin1Char('|'));
        const QDate date = QDate::fromString(f[0], Qt::ISODate);
        const double hours = f[1].toDouble();
        page.Load(date);
        const QString html = page.sidePanelHtml(true);
        const QString banner = captured(html, QStringLiteral("<b>AHI</b></font>&nbsp;&nbsp;&nbsp;&nbsp; <font size=\\+3 "
                                                             "color='#000000'><b>([^<]*)</b>"));
        const QByteArray where = f[0].toLatin1();
        if (hours <= 0) {
            QVERIFY2(banner.isEmpty(), where);
            continue;
        }
        ++withHours;
        QVERIFY2(banner == QString::number(f[2].toDouble(), 'f', 2), where + " AHI " + banner.toLatin1());

        // Hours to the second.
        const QString cell = QStringLiteral("<td style='%1' align='center'>").arg(panelCellStyle(true));
        const QString shown = captured(html, cell + QStringLiteral("[^<]*</td>") + cell + QStringLiteral("[^<]*</td>") + cell
                                                 + QStringLiteral("([0-9:]+)</td></tr>"));
        const QTime time = QTime::fromString(shown, QStringLiteral("HH:mm:ss"));
        QVERIFY2(time.isValid(), where);
        QVERIFY2(std::abs(time.msecsSinceStartOfDay() / 3600000.0 - hours) < 1.0 / 3600, where + " hours " + shown.toLatin1());

        if (f[3] == QLatin1String("0")) {
            QCOMPARE(captured(html, QStringLiteral("OAHI&nbsp;<b>([^<]*)</b>")), QString::number(f[4].toDouble(), 'f', 2));
            QCOMPARE(captured(html, QStringLiteral("CAHI&nbsp;<b>([^<]*)</b>")), QString::number(f[5].toDouble(), 'f', 2));
        }
        // The stored counts are whole numbers; the rows show the day's own rates.
        const struct
        {
            ChannelID id;
            QString count;
        } indices[] = {{ch::Obstructive, f[6]}, {ch::Hypopnea, f[7]}, {ch::ClearAirway, f[8]}};
        for (const auto &index : indices) {
            if (index.count.isEmpty())
                continue;
            const QString value = eventRowValue(html, index.id);
            if (value.isEmpty()) {
                QVERIFY2(index.count == QLatin1String("0"), where);
                continue;
            }
            QVERIFY2(std::abs(value.toDouble() - index.count.toDouble() / hours) <= 0.5 / hours + 0.005,
                     where + " " + value.toLatin1() + " " + index.count.toLatin1());
        }
    }
    QVERIFY(withHours > 200);
}

void tst_dailySidePanel::panelRendersOffscreen()
{
    DailyProfile fixture;
    QVERIFY(fixture.open());
    CpapNight night(fixture, {QStringLiteral("ClearAirway")});
    night.cpap->m_info.serial = QStringLiteral("<b>2314</b>");
    fixture.addNight(fixture.addMachine<Oximeter>(QStringLiteral("O1")), kNight,
                     {QStringLiteral("Pulse"), QStringLiteral("SPO2")});
    appSettings->setDailyPanelWidth(360);

    Daily page(nullptr);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(1280, 1000);
    page.show();
    page.ReloadGraphs();
    page.setSidebarVisible(true);
    settle();

    auto *browser = page.findChild<MyTextBrowser *>();
    QVERIFY(browser);
    const QString text = browser->toPlainText();
    for (const char *part : {"Acme", "Breeze 10", "Session Information", "CPAP Sessions", "Oximetry Sessions",
                             "Statistics", "Event Breakdown"})
        QVERIFY2(text.contains(QLatin1String(part)), part);
    browser->resize(360, 1400);
    const QImage image = browser->grab().toImage();
    QVERIFY(image.save(testfiles::picturePath(QStringLiteral("dailySidePanel.png"))));
    // The banner's orange fills the top of the panel.
    QCOMPARE(image.pixelColor(image.width() / 2, 8).name(), QStringLiteral("#f88017"));
}

void tst_dailySidePanel::panelFitsAtTheDefaultWidth_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("recorded night") << "recorded";
    QTest::newRow("summary-only night") << "summary";
    QTest::newRow("ResMed card") << "resmed";
    QTest::newRow("Yuwell folder") << "yuwell";
}

// At the default width of the panel and the default font no table is wider than the panel, and
// as its cells do not wrap, no number or word is broken; the columns of every row keep apart.
void tst_dailySidePanel::panelFitsAtTheDefaultWidth()
{
    QFETCH(QString, source);
    // The font the program starts with.
    const QFont font = QApplication::font();
    const auto restoreFont = qScopeGuard([font]() { QApplication::setFont(font); });
    QFont programFont = font;
    programFont.setPointSize(10);
    QApplication::setFont(programFont);

    DailyProfile fixture;
    LoaderImportFixture imported;
    QTemporaryDir folder;
    // The loaders' nights on a date with a two-digit day, the widest there is.
    QDate date = kNight;
    if (source == QLatin1String("recorded")) {
        QVERIFY(fixture.open());
        CpapNight night(fixture, {QStringLiteral("ClearAirway"), QStringLiteral("MinuteVent"),
                                  QStringLiteral("RespRate"), QStringLiteral("Snore")});
        // Four-digit tidal volumes make the widest row of the statistics table.
        QVector<qint16> volumes;
        for (int i = 0; i < 360; ++i)
            volumes.append(qint16(240 + i * 880 / 359));
        addWaveform(*night.session, ch::TidalVolume, evening(kNight), volumes, 60000.0F);
        night.session->UpdateSummaries();
    } else if (source == QLatin1String("summary")) {
        QVERIFY(fixture.open());
        auto *cpap = fixture.addMachine<CPAP>(QStringLiteral("C1"));
        cpap->m_info.brand = QStringLiteral("ResMed");
        cpap->m_info.model = QStringLiteral("AirSense 10 AutoSet");
        Session *s = FilingProfile::session(cpap, evening(kNight), 7 * 60 + 28);
        s->setSummaryOnly(true);
        s->setCph(ch::Obstructive, 1.2F);
        s->setCount(ch::Obstructive, 1.2F * 7.47F);
        s->setMax(ch::Leak, 128.5F);
        s->settings()[ch::PAPMode] = 1;
        s->settings()[ch::Pressure] = 4.0;
        cpap->AddSession(s);
        s->StoreToDatabase();
    } else if (source == QLatin1String("resmed")) {
        date = QDate(2025, 12, 27);
        if (!findLoader(QStringLiteral("ResMed")))
            registerLoader(resmedcard::importer().release());
        resmedcard::Card card;
        resmedcard::Night &night = card.addNight(QDateTime(date, QTime(22, 31)), 7 * 60 + 41);
        night.events = {{"Obstructive Apnea", 600}, {"Hypopnea", 3600}, {"Central Apnea", 7200}};
        QVERIFY(resmedcard::write(folder.path(), card));
        QVERIFY(imported.open(resmedcard::importer()));
        QVERIFY(imported.import(folder.path()) > 0);
    } else {
        // A night from 23:51:45 to 06:33:42, as a layout E device writes it.
        date = QDate(2026, 2, 27);
        if (!findLoader(QStringLiteral("Yuwell")))
            registerLoader(yuwellfolder::importer().release());
        const QDateTime start(date, QTime(23, 51, 45));
        const QDateTime end = start.addSecs(6 * 3600 + 41 * 60 + 57);
        QList<yuwellfolder::MinuteE> minutes(401);
        for (int i = 0; i < minutes.size(); i += 37)
            minutes[i].obstructive = true;
        const QString session = folder.path() + QStringLiteral("/YW/") + start.toString(QStringLiteral("yyyyMMddhhmm"));
        QVERIFY(yuwellfolder::writeFile(folder.path() + QStringLiteral("/YW/RunLog.bys"), "log"));
        QVERIFY(yuwellfolder::writeFile(session + QStringLiteral("/01s.bys"),
                                        yuwellfolder::sessionFileE(start, end, "YH20240101000001")));
        QVERIFY(yuwellfolder::writeFile(session + QStringLiteral("/01m.bys"), yuwellfolder::minuteFileE(minutes)));
        QVERIFY(imported.open(yuwellfolder::importer()));
        QVERIFY(imported.import(folder.path()) > 0);
    }
    appSettings->setDailyPanelWidth(ApplicationSettings(nullptr).dailyPanelWidth());

    Daily page(nullptr);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(1280, 720);
    page.show();
    page.ReloadGraphs();
    page.LoadDate(date);
    settle();
    page.setSidebarVisible(true);
    settle();
    auto *browser = page.findChild<MyTextBrowser *>();
    QVERIFY(browser);
    QVERIFY(browser->toPlainText().contains(QStringLiteral("Session Information")));
    // Laid out as narrow as it goes, the panel's document is as wide as its widest unbroken row.
    std::unique_ptr<QTextDocument> narrowest(browser->document()->clone());
    narrowest->setTextWidth(1);
    QVERIFY2(narrowest->size().width() <= browser->viewport()->width(),
             qPrintable(QStringLiteral("the panel's %1 px show %2 px of tables")
                            .arg(browser->viewport()->width())
                            .arg(narrowest->size().width())));
    // Nor is there a scroll bar for the pixel a full-width table may be laid out wider.
    QVERIFY(!browser->horizontalScrollBar()->isVisible());
    // Clearly more than the one blank that let the columns read as one text.
    const int gap = smallestColumnGap(*browser->document());
    const int blank = QFontMetrics(programFont).horizontalAdvance(QLatin1Char(' '));
    QVERIFY2(gap >= blank * 3 / 2, qPrintable(QStringLiteral("columns %1 px apart, a blank is %2 px").arg(gap).arg(blank)));
    auto *splitter = page.findChild<QSplitter *>(QStringLiteral("splitter_2"));
    QVERIFY(
        splitter->widget(0)->grab().save(testfiles::picturePath(QStringLiteral("dailySidePanel_%1.png").arg(source))));
    // The session row as a whole, for a look.
    browser->resize(browser->width(), 2400);
    settle();
    QVERIFY(browser->grab().save(testfiles::picturePath(QStringLiteral("dailySidePanel_%1_whole.png").arg(source))));
}

QUILM_TEST_MAIN(tst_dailySidePanel)
#include "tst_dailySidePanel.moc"
