#include "dailyFixture.h"

#include "support/dayFixture.h"
#include "support/isolatedSettings.h"
#include "support/modalAnswers.h"
#include "support/resmed/resmedImporter.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include "pages/daily.h"
#include "pages/reportPrinter.h"

#include "DormLib/common/constants.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/doctorInfo.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/journal.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/profiles/viewSettings.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QDate kNight(2024, 3, 9);

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Pages of a PDF as Qt writes it: one uncompressed page dictionary each.
int pdfPageCount(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("%PDF"))
        return -1;
    int pages = 0;
    const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    for (auto it = page.globalMatch(QString::fromLatin1(bytes)); it.hasNext(); it.next())
        ++pages;
    return pages;
}

// The PDF's text when pdftotext is installed, else a null text.
QString pdfText(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return QString();
    QProcess process;
    process.start(tool, {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Writes the pages as PNGs into the test's output folder for a person to look at.
void keepPictures(const QString &pdf, const QString &prefix)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (!tool.isEmpty())
        QProcess::execute(tool, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf, prefix});
}

} // namespace

class tst_reportPrinter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void dailyReportToPdf();
    void bookmarks_data();
    void bookmarks();
    void nothingVisibleOnlyNotifies();
    void unprintedRunChangesNothing_data();
    void unprintedRunChangesNothing();
    void markupInNamesIsPrintedAsText();
    void deviceLine_data();
    void deviceLine();
    void indices_data();
    void indices();
    void journalEntries_data();
    void journalEntries();
    void dateOnlyWithoutCpap();
    void overviewHeaderTakesFirstGraph();

private:
    // A ResMed night with flow and events on kNight and a journal with notes, the page on it.
    void makeNight();
    // Prints the daily page into m_out/name; the setup records the offered file name.
    bool print(ReportPrinter &printer, const QString &name);

    IsolatedSettings m_settings;
    QTemporaryDir m_out;
    std::unique_ptr<DailyProfile> m_fixture;
    std::unique_ptr<Daily> m_page;
    CPAP *m_cpap = nullptr;
    Session *m_journal = nullptr;
    QString m_offered;
    QStringList m_notes;
    QString m_pageName;
};

void tst_reportPrinter::initTestCase()
{
    QVERIFY(m_settings.install(QStringLiteral("tst_reportPrinter")));
    QVERIFY(m_out.isValid());
    StoredProfile::prepareProcess();
}

void tst_reportPrinter::cleanupTestCase()
{
    StoredProfile::finishProcess();
}

void tst_reportPrinter::init()
{
    m_fixture = std::make_unique<DailyProfile>();
    QVERIFY(m_fixture->open());
    appSettings->setShowPersonalData(true);
    appSettings->setLineCursorMode(true);
    m_offered.clear();
    m_notes.clear();
    m_pageName = txtDaily;
}

void tst_reportPrinter::cleanup()
{
    m_page.reset();
    m_fixture.reset();
    m_cpap = nullptr;
    m_journal = nullptr;
}

void tst_reportPrinter::makeNight()
{
    m_cpap = m_fixture->addMachine<CPAP>(QStringLiteral("C1"));
    registerLoader(resmedcard::importer().release());
    m_cpap->m_info.loadername = kLoaderResMed;
    m_cpap->m_info.brand = QStringLiteral("ResMed");
    m_cpap->m_info.model = QStringLiteral("AirSense 10");
    m_cpap->m_info.modelnumber = QStringLiteral("37028");
    m_fixture->addNight(m_cpap, kNight,
                        {QStringLiteral("FlowRate"), QStringLiteral("Pressure"), QStringLiteral("Obstructive"),
                         QStringLiteral("Hypopnea"), QStringLiteral("ClearAirway")});
    Profile *profile = m_fixture->profile();
    profile->user->setFirstName(QStringLiteral("Alex"));
    profile->user->setLastName(QStringLiteral("Smith"));
    profile->user->setPhone(QStringLiteral("555 0100"));
    profile->user->setAddress(QStringLiteral("1 Main Street"));

    m_page = std::make_unique<Daily>(nullptr);
    m_page->setAttribute(Qt::WA_DontShowOnScreen);
    m_page->resize(1280, 800);
    m_page->show();
    m_page->LoadDate(kNight);
    settle();
    QCOMPARE(m_page->shownDate(), kNight);
    m_journal = GetOrCreateJournalSession(kNight);
    QVERIFY(m_journal);
    QCOMPARE(m_page->GetJournalSession(kNight, false), m_journal);
    m_journal->settings()[ch::Journal] = QStringLiteral("<p>Slept <b>well</b> after a long walk.</p>");
    m_journal->settings()[ch::Weight] = 80.0;
}

bool tst_reportPrinter::print(ReportPrinter &printer, const QString &name)
{
    const QString path = m_out.filePath(name);
    QFile::remove(path);
    printer.setNotify([this](const QString &text, const QString &, int) { m_notes << text; });
    printer.setPrinterSetup([this, path](QPrinter &target) {
        m_offered = target.outputFileName();
        target.setOutputFileName(path);
        return true;
    });
    printer.printReport(m_page->graphView(), m_pageName, m_page->shownDate());
    return QFile::exists(path);
}

void tst_reportPrinter::dailyReportToPdf()
{
    makeNight();
    if (QTest::currentTestFailed())
        return;
    gGraphView *view = m_page->graphView();
    qint64 start = 0;
    qint64 end = 0;
    view->GetXBounds(start, end);
    // Zoomed in: the flow waveform is printed whole and as selected.
    view->SetXBounds(start + 3600000, start + 2 * 3600000, 0, false);

    ReportPrinter printer(m_fixture->profile(), m_page.get(), m_page.get());
    QVERIFY(print(printer, QStringLiteral("daily.pdf")));
    QCOMPARE(QFileInfo(m_offered).fileName(), QStringLiteral("Daily_tester_2024-03-09.pdf"));
    QVERIFY(m_notes.isEmpty());
    // The run leaves the settings and the view as it found them.
    QVERIFY(appSettings->lineCursorMode());
    qint64 afterStart = 0;
    qint64 afterEnd = 0;
    view->GetXBounds(afterStart, afterEnd);
    QCOMPARE(afterStart, start + 3600000);
    QCOMPARE(afterEnd, start + 2 * 3600000);

    const QString pdf = m_out.filePath(QStringLiteral("daily.pdf"));
    const int pages = pdfPageCount(pdf);
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
    keepPictures(pdf, QStringLiteral("reportPrinter-daily"));

    const QString text = pdfText(pdf);
    if (text.isNull())
        QSKIP("pdftotext is not installed: the page texts were not read back");
    for (const QString &expected :
         {QStringLiteral("Daily Report"), QStringLiteral("Smith, Alex"), QStringLiteral("1 Main Street"),
          QStringLiteral("ResMed AirSense 10 (37028)"), QStringLiteral("AHI"), QStringLiteral("5.50"),
          QStringLiteral("AI=1.83 HI=1.83 CAI=1.83 UAI=0.00"), QStringLiteral("Slept well after a long walk."),
          QStringLiteral("Entire Day's Flow Waveform"), QStringLiteral("Current Selection")}) {
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" missing in:\n") + text));
    }
    for (int page = 1; page <= pages; ++page) {
        const QString footer = QStringLiteral("Page %1 of %2").arg(page).arg(pages);
        QVERIFY2(text.contains(footer), qPrintable(footer));
    }
    QVERIFY(!text.contains(QStringLiteral("Page %1 of").arg(pages + 1)));
}

void tst_reportPrinter::bookmarks_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("printed");
    QTest::newRow("yes") << "Yes" << true;
    QTest::newRow("no") << "No" << false;
    QTest::newRow("nobody") << "" << false;
}

void tst_reportPrinter::bookmarks()
{
    QFETCH(QString, answer);
    QFETCH(bool, printed);
    makeNight();
    if (QTest::currentTestFailed())
        return;
    const qint64 first = evening(kNight, 1.0);
    m_journal->settings()[ch::BookmarkStart] = QVariantList{first, first + 3600000};
    m_journal->settings()[ch::BookmarkEnd] = QVariantList{first + 600000, first + 4200000};
    m_journal->settings()[ch::BookmarkNotes] = QStringList{QStringLiteral("early mark"), QStringLiteral("later mark")};

    ReportPrinter printer(m_fixture->profile(), m_page.get(), m_page.get());
    QStringList titles;
    if (answer.isEmpty()) {
        QVERIFY(print(printer, QStringLiteral("bookmarks.pdf")));
    } else {
        ModalAnswers answers({answer});
        QVERIFY(print(printer, QStringLiteral("bookmarks.pdf")));
        titles = answers.titles;
    }
    QCOMPARE(titles, answer.isEmpty() ? QStringList() : QStringList{"Bookmarks"});
    const QString pdf = m_out.filePath(QStringLiteral("bookmarks.pdf"));
    if (printed)
        keepPictures(pdf, QStringLiteral("reportPrinter-bookmarks"));
    const QString text = pdfText(pdf);
    if (text.isNull())
        QSKIP("pdftotext is not installed: the labels were not read back");
    QVERIFY2(text.contains(QStringLiteral("early mark")) == printed, qPrintable(text));
    QCOMPARE(text.contains(QStringLiteral("later mark")), printed);
    QCOMPARE(text.count(QStringLiteral("Entire Day")), printed ? 1 : 0);
}

void tst_reportPrinter::nothingVisibleOnlyNotifies()
{
    makeNight();
    if (QTest::currentTestFailed())
        return;
    for (gGraph *graph : m_page->graphView()->graphs())
        graph->setVisible(false);
    ReportPrinter printer(m_fixture->profile(), m_page.get(), m_page.get());
    bool asked = false;
    printer.setNotify([this](const QString &text, const QString &, int) { m_notes << text; });
    printer.setPrinterSetup([&asked](QPrinter &) { return asked = true; });
    printer.printReport(m_page->graphView(), txtDaily, kNight);
    QVERIFY(!asked);
    QCOMPARE(m_notes, QStringList{"There are no graphs visible to print"});
    // No view at all: nothing.
    printer.printReport(nullptr, txtDaily, kNight);
    QCOMPARE(m_notes.size(), 1);
}

void tst_reportPrinter::unprintedRunChangesNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("notes");
    QTest::newRow("cancelled") << "cancelled.pdf" << false << QStringList();
    QTest::newRow("folder missing") << "missing/report.pdf" << true
                                    << QStringList{"The report could not be printed to %1"};
}

// A cancelled set-up, or a file that cannot be written, leaves settings and graph ranges alone.
void tst_reportPrinter::unprintedRunChangesNothing()
{
    QFETCH(QString, file);
    QFETCH(bool, accepted);
    QFETCH(QStringList, notes);
    makeNight();
    if (QTest::currentTestFailed())
        return;
    gGraphView *view = m_page->graphView();
    QList<QPair<qint64, qint64>> ranges;
    for (gGraph *graph : view->graphs())
        ranges.append({graph->minX(), graph->maxX()});
    ReportPrinter printer(m_fixture->profile(), m_page.get(), m_page.get());
    const QString path = m_out.filePath(file);
    printer.setNotify([this](const QString &text, const QString &, int) { m_notes << text; });
    printer.setPrinterSetup([path, accepted](QPrinter &target) {
        target.setOutputFileName(path);
        return accepted;
    });
    printer.printReport(view, txtDaily, kNight);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(m_notes, notes.replaceInStrings(QStringLiteral("%1"), path));
    QVERIFY(appSettings->lineCursorMode());
    for (int i = 0; i < view->graphs().size(); ++i)
        QCOMPARE(qMakePair(view->graphs().at(i)->minX(), view->graphs().at(i)->maxX()), ranges.at(i));
}

// Names and notes are drawn as plain text: markup in them is printed, not obeyed.
void tst_reportPrinter::markupInNamesIsPrintedAsText()
{
    makeNight();
    if (QTest::currentTestFailed())
        return;
    m_fixture->profile()->user->setFirstName(QStringLiteral("<b>Al</b>"));
    m_fixture->profile()->doctor->setDoctorPatientID(QStringLiteral("P&7"));
    m_cpap->m_info.model = QStringLiteral("<i>Model</i>");
    m_journal->settings()[ch::Journal] = QStringLiteral("<p>&lt;script&gt; stays text</p>");

    ReportPrinter printer(m_fixture->profile(), m_page.get(), m_page.get());
    const QString personal = printer.personalDataText();
    QVERIFY2(personal.contains(QStringLiteral("Smith, <b>Al</b>")), qPrintable(personal));
    QVERIFY(personal.contains(QStringLiteral("P&7")));
    QCOMPARE(ReportPrinter::journalNoteText(m_journal), QStringLiteral("<script> stays text"));

    QVERIFY(print(printer, QStringLiteral("markup.pdf")));
    const QString text = pdfText(m_out.filePath(QStringLiteral("markup.pdf")));
    if (text.isNull())
        QSKIP("pdftotext is not installed: the printed names were not read back");
    for (const QString &expected :
         {QStringLiteral("<b>Al</b>"), QStringLiteral("P&7"), QStringLiteral("ResMed <i>Model</i> (37028)"),
          QStringLiteral("<script> stays text")})
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" missing in:\n") + text));
}

void tst_reportPrinter::deviceLine_data()
{
    QTest::addColumn<QString>("modelNumber");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("usage");
    QTest::newRow("model number") << "37028" << 425 << "Device: ResMed AirSense 10 (37028)\n"
                                  << "Mask Time: 7 hours, 5 minutes, 0 seconds\n";
    QTest::newRow("without model number") << "" << 61 << "Device: ResMed AirSense 10\n"
                                          << "Mask Time: 1 hours, 1 minutes, 0 seconds\n";
}

void tst_reportPrinter::deviceLine()
{
    QFETCH(QString, modelNumber);
    QFETCH(int, minutes);
    QFETCH(QString, device);
    QFETCH(QString, usage);

    CPAP *cpap = m_fixture->addMachine<CPAP>(QStringLiteral("C1"));
    cpap->m_info.brand = QStringLiteral("ResMed");
    cpap->m_info.model = QStringLiteral("AirSense 10");
    cpap->m_info.modelnumber = modelNumber;
    Session *session = FilingProfile::session(cpap, evening(kNight), minutes);
    // Nine seconds more than whole minutes.
    session->set_last(session->last() + 9000);
    QVERIFY(cpap->AddSession(session));
    Day *day = m_fixture->profile()->GetDay(kNight, MT_CPAP);
    QVERIFY(day);

    ReportPrinter printer(m_fixture->profile(), nullptr, nullptr);
    const QString text = printer.dailySummaryText(kNight, day, cpap);
    QVERIFY2(text.contains(QStringLiteral("\n\n") + device), qPrintable(text));
    QVERIFY2(text.contains(QString(usage).replace(QStringLiteral("0 seconds"), QStringLiteral("9 seconds"))),
             qPrintable(text));
    QVERIFY(text.startsWith(QLocale::system().toString(kNight, QLocale::LongFormat) + QStringLiteral("\n\n")));
    QVERIFY(text.contains(QStringLiteral("Bedtime: 22:00:00 Wake-up: ")));
}

void tst_reportPrinter::indices_data()
{
    QTest::addColumn<int>("indices");
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<bool>("rdi");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("line");

    // Every flag channel records 11 events in the 6 hours: 1.83 an hour.
    const QStringList apneas{"Obstructive", "Hypopnea", "ClearAirway"};
    QTest::newRow("ResMed") << int(CPAPLoader::UnclassifiedIndex) << (QStringList(apneas) << "Apnea") << false
                            << "AHI\t7.33\n"
                            << "AI=1.83 HI=1.83 CAI=1.83 UAI=1.83 ";
    QTest::newRow("PRS1") << int(CPAPLoader::EffortIndices)
                          << (QStringList(apneas) << "RERA"
                                                  << "VSnore"
                                                  << "FlowLimit")
                          << false << "AHI\t5.50\n"
                          << "AI=1.83 HI=1.83 CAI=1.83 REI=1.83 VSI=1.83 FLI=1.83 PB/CSR=0.00%%";
    QTest::newRow("RDI counts RERAs") << int(CPAPLoader::EffortIndices) << (QStringList(apneas) << "RERA") << true
                                      << "RDI\t7.33\n"
                                      << "AI=1.83 HI=1.83 CAI=1.83 REI=1.83 VSI=0.00 FLI=0.00 PB/CSR=0.00%%";
    QTest::newRow("Intellipap") << int(CPAPLoader::NonRespondingIndices)
                                << (QStringList(apneas) << "NRI"
                                                        << "ExP")
                                << false << "AHI\t5.50\n"
                                << "AI=1.83 HI=3.67 CAI=1.83 NRI=1.83 LKI=0.00 EPI=1.83";
    QTest::newRow("SleepStyle") << int(CPAPLoader::AllApneaIndex) << QStringList{"AllApnea"} << false << "AHI\t1.83\n"
                                << "AI=0.00 HI=0.00 CAI=0.00 AI=1.83 ";
    QTest::newRow("other, with OH and CH")
        << int(CPAPLoader::NoExtraIndices) << QStringList{"ObstructiveHypopnea", "CentralHypopnea"} << false
        << "AHI\t3.67\n"
        << "AI=0.00 HI=0.00 CAI=0.00 OHI=1.83 CHI=1.83 ";
    QTest::newRow("nothing happened") << int(CPAPLoader::NoExtraIndices) << QStringList{"Pressure"} << false
                                      << "AHI\t0.00\n"
                                      << "AI=0.00 HI=0.00 CAI=0.00 ";
}

void tst_reportPrinter::indices()
{
    QFETCH(int, indices);
    QFETCH(QStringList, channels);
    QFETCH(bool, rdi);
    QFETCH(QString, headline);
    QFETCH(QString, line);

    CPAP *cpap = m_fixture->addMachine<CPAP>(QStringLiteral("C1"));
    auto *loader = new TestCPAPLoader(QStringLiteral("Device"));
    loader->indices = CPAPLoader::ReportIndices(indices);
    registerLoader(loader);
    cpap->m_info.loadername = loader->loaderName();
    m_fixture->addNight(cpap, kNight, channels);
    m_fixture->profile()->general->setCalculateRDI(rdi);
    Day *day = m_fixture->profile()->GetDay(kNight, MT_CPAP);
    QVERIFY(day);

    ReportPrinter printer(m_fixture->profile(), nullptr, nullptr);
    QCOMPARE(printer.headlineText(day), headline);
    const QString text = printer.eventIndicesText(day, cpap);
    // The obstructive and central indices follow the day's own calculation.
    if (line.contains(QStringLiteral("OHI=")))
        QVERIFY2(text.startsWith(line + QStringLiteral("OAHI=")), qPrintable(text));
    else
        QCOMPARE(text, line);
}

void tst_reportPrinter::journalEntries_data()
{
    QTest::addColumn<bool>("zombie");
    QTest::addColumn<QVariant>("bmi");
    QTest::addColumn<QString>("expected");
    QTest::newRow("feeling 0 .. 10") << false << QVariant() << "Weight 80.00kg Feeling 7.3  (0 .. 10) ";
    QTest::newRow("feeling 0 .. 100") << true << QVariant() << "Weight 80.00kg Feeling 73  (0 .. 100) ";
    QTest::newRow("with BMI") << false << QVariant(24.456) << "Weight 80.00kg BMI 24.46 Feeling 7.3  (0 .. 10) ";
}

void tst_reportPrinter::journalEntries()
{
    QFETCH(bool, zombie);
    QFETCH(QVariant, bmi);
    QFETCH(QString, expected);

    Profile *profile = m_fixture->profile();
    profile->general->setUnitSystem(1);
    profile->appearance->setZombieMode(zombie);
    Machine *journalMachine = m_fixture->addMachine<Machine>(QStringLiteral("J"));
    Session journal(journalMachine, 1);
    journal.settings()[ch::Weight] = 80.0;
    journal.settings()[ch::FeelingMeter] = 73;
    if (bmi.isValid())
        journal.settings()[ch::BMI] = bmi;

    ReportPrinter printer(profile, nullptr, nullptr);
    QCOMPARE(printer.journalEntriesText(&journal), expected);
    QCOMPARE(printer.journalEntriesText(nullptr), QString());
    QCOMPARE(ReportPrinter::journalNoteText(&journal), QString());
}

// A day without CPAP use prints its date and the graphs it has, no device facts.
void tst_reportPrinter::dateOnlyWithoutCpap()
{
    Oximeter *oximeter = m_fixture->addMachine<Oximeter>(QStringLiteral("O1"));
    m_fixture->addNight(oximeter, kNight, {QStringLiteral("Pulse"), QStringLiteral("SPO2")});
    m_page = std::make_unique<Daily>(nullptr);
    m_page->LoadDate(kNight);
    settle();
    ReportPrinter printer(m_fixture->profile(), m_page.get(), m_page.get());
    QCOMPARE(printer.dailySummaryText(kNight, nullptr, nullptr),
             QLocale::system().toString(kNight, QLocale::LongFormat) + QStringLiteral("\n\n"));
    QVERIFY(print(printer, QStringLiteral("oximetry.pdf")));
    QCOMPARE(pdfPageCount(m_out.filePath(QStringLiteral("oximetry.pdf"))), 1);
    keepPictures(m_out.filePath(QStringLiteral("oximetry.pdf")), QStringLiteral("reportPrinter-oximetry"));
    const QString text = pdfText(m_out.filePath(QStringLiteral("oximetry.pdf")));
    if (text.isNull())
        QSKIP("pdftotext is not installed: the page text was not read back");
    QVERIFY(!text.contains(QStringLiteral("Mask Time")));
    QVERIFY(text.contains(QStringLiteral("Page 1 of 1")));
}

// Any page but the daily one reports the range of the view's first graph, shown or not.
void tst_reportPrinter::overviewHeaderTakesFirstGraph()
{
    makeNight();
    if (QTest::currentTestFailed())
        return;
    gGraph *first = m_page->graphView()->graphs().first();
    first->setVisible(false);
    const QDate from = QDateTime::fromMSecsSinceEpoch(first->minX()).date();
    const QDate to = QDateTime::fromMSecsSinceEpoch(first->maxX()).date();
    QCOMPARE(from, kNight);
    m_pageName = txtOverview;
    ReportPrinter printer(m_fixture->profile(), m_page.get(), m_page.get());
    QVERIFY(print(printer, QStringLiteral("overview.pdf")));
    QCOMPARE(QFileInfo(m_offered).fileName(), QStringLiteral("Overview_tester_2024-03-09.pdf"));
    const QString text = pdfText(m_out.filePath(QStringLiteral("overview.pdf")));
    if (text.isNull())
        QSKIP("pdftotext is not installed: the header was not read back");
    const QLocale locale = QLocale::system();
    const QString range = QStringLiteral("Reporting from %1 to %2")
                              .arg(locale.toString(from, QLocale::ShortFormat),
                                   locale.toString(to, QLocale::ShortFormat));
    QVERIFY2(text.contains(range), qPrintable(range + QStringLiteral(" missing in:\n") + text));
    QVERIFY(text.contains(QStringLiteral("Overview Report")));
    QVERIFY(!text.contains(QStringLiteral("Mask Time")));
}

QUILM_TEST_MAIN(tst_reportPrinter)
#include "tst_reportPrinter.moc"
