#include "app/mainwindow/mainWindow.h"
#include "mainWindowTestSetup.h"

#include "DormLib/common/formatting.h"
#include "DormLib/common/machineInfo.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/journal.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/schema/schema.h"
#include "pages/daily.h"
#include "pages/overview.h"
#include "pages/welcome.h"
#include "graphs/gGraphView.h"

#include "support/brokenWords.h"
#include "support/logCapture.h"
#include "support/resmed/resmedCard.h"
#include "support/resmed/resmedImporter.h"
#include "support/profileFolder.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextTable>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextCharFormat>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// The journal: bookmarks on the 3rd and 5th; the 1st has bookmark times without notes, the 2nd
// notes without times; nothing on the 4th.
const QDate kFirst(2024, 3, 1);
const QDate kNotesOnly(2024, 3, 2);
const QDate kTwoMarks(2024, 3, 3);
const QDate kLast(2024, 3, 5);
const QString kSentinel = QStringLiteral("left alone");
const QDate kCardLast(2025, 12, 14);

// The links of a browser's document, in order.
QStringList linksOf(const QTextBrowser *browser)
{
    QStringList hrefs;
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() && (hrefs.isEmpty() || hrefs.last() != format.anchorHref()))
                hrefs << format.anchorHref();
        }
    }
    return hrefs;
}

// The report's table of usage figures: the one whose first column holds "Details".
QTextTable *usageTable(QTextDocument *document)
{
    for (QTextFrame *frame : document->rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        for (int row = 0; table && row < table->rows(); ++row) {
            if (table->cellAt(row, 0).firstCursorPosition().block().text() == QLatin1String("Details"))
                return table;
        }
    }
    return nullptr;
}

void addJournalDay(const QDate &date, const QVariantList &starts, const QStringList &notes, bool withStarts)
{
    Session *session = GetOrCreateJournalSession(date);
    QVERIFY(session);
    if (withStarts)
        session->settings()[ch::BookmarkStart] = starts;
    session->settings()[ch::BookmarkNotes] = notes;
    session->setChanged(true);
    session->setEventsLoaded(true);
}

} // namespace

class TestMainWindowStatistics : public QObject
{
    Q_OBJECT

private:
    profilefolder::App m_app;
    ProfileFolder m_folder;
    std::unique_ptr<MainWindow> m_window;

    template <typename T> T *child(const char *name) const { return m_window->findChild<T *>(QLatin1String(name)); }
    QTextBrowser *bookmarks() const { return child<QTextBrowser>("bookmarkView"); }
    QTabWidget *tabs() const { return m_window->tabWidget(); }

    // alice with a CPAP device (for the data tabs) and the journal above, stored and opened again.
    void openProfile()
    {
        QVERIFY(Profiles::Create(QStringLiteral("alice")));
        Machine *cpap = p_profile->CreateMachine(MachineInfo(MT_CPAP, 0, QStringLiteral("ResMed"),
                                                             QStringLiteral("ResMed"), QStringLiteral("One"), QString(),
                                                             QStringLiteral("S1"), QString()));
        QVERIFY(cpap);
        // Also gives the profile its row id, which the journal's sessions are stored under.
        QVERIFY(cpap->SaveToDatabase());
        p_profile->UnloadMachineData();
        p_profile = nullptr;
        QVERIFY(m_window->OpenProfile(QStringLiteral("alice")));
        const qint64 evening = QDateTime(kFirst, QTime(23, 0)).toMSecsSinceEpoch();
        addJournalDay(kFirst, {evening}, {}, true);
        addJournalDay(kNotesOnly, {}, {QStringLiteral("no times")}, false);
        addJournalDay(kTwoMarks, {evening, evening + 60000},
                      {QStringLiteral("Snored loudly"), QStringLiteral("<b>x</b>")}, true);
        addJournalDay(kLast, {evening}, {QStringLiteral("SNORE")}, true);
        QVERIFY(journalMachine(p_profile)->Save());
        m_window->closeCurrentProfile();
        QVERIFY(m_window->OpenProfile(QStringLiteral("alice")));
        QVERIFY(m_window->daily());
        QCOMPARE(p_profile->firstDay(MT_UNKNOWN), kFirst);
        QCOMPARE(p_profile->lastDay(MT_UNKNOWN), kLast);
        p_profile->general->setStatReportDate(QDate(2024, 3, 4));
        p_profile->general->setStatReportRangeStart(QDate(2024, 3, 2));
        p_profile->general->setStatReportRangeEnd(QDate(2024, 3, 3));
    }
    // bea with a ResMed card's summary nights every third day from 10 Nov 2024 to 14 Dec 2025.
    void openCardProfile()
    {
        QTemporaryDir folder;
        resmedcard::Card card;
        for (int i = 399; i >= 0; i -= 3)
            card.addNight(QDateTime(kCardLast.addDays(-i), QTime(22, 30)), 6 * 60 + i % 90).datalog = false;
        QVERIFY(resmedcard::write(folder.path(), card));
        QVERIFY(mainwindowtest::openCardProfile(*m_window, QStringLiteral("bea"), folder.path()));
        // As a shown window has it with a profile open (the batch window leaves it off).
        tabs()->setTabEnabled(tabs()->indexOf(child<QWidget>("statisticsTab")), true);
    }
    void setMode(int mode)
    {
        p_profile->general->setStatReportMode(mode);
        m_window->GenerateStatistics();
    }

private slots:
    void initTestCase() { QVERIFY(m_app.install(QStringLiteral("tst_mainWindowStatistics"))); }

    void init()
    {
        QVERIFY(m_folder.open());
        mainwindowtest::openBatchWindow(m_window);
    }
    void cleanup()
    {
        mainwindowtest::closeBatchWindow(m_window);
        m_folder.close();
    }

    // Both calendars show the weekend in black and start the week where the locale does.
    void calendarsFormatted()
    {
        for (const char *name : {"statStartDate", "statEndDate"}) {
            QCalendarWidget *calendar = child<QDateEdit>(name)->calendarWidget();
            for (Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
                QCOMPARE(calendar->weekdayTextFormat(day).foreground().color(), QColor(Qt::black));
            QCOMPARE(calendar->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
            QCOMPARE(calendar->firstDayOfWeek(), firstDayOfWeekFromLocale());
        }
    }

    void reportModeControls_data()
    {
        QTest::addColumn<int>("mode"); // stored; -1 closes the profile after showing mode 2
        QTest::addColumn<QString>("checked");
        QTest::addColumn<bool>("startShown");
        QTest::addColumn<bool>("labelShown");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        const QDate rangeStart(2024, 3, 2);
        const QDate rangeEnd(2024, 3, 3);
        const QDate reportDate(2024, 3, 4);
        QTest::newRow("standard") << 0 << "reportModeStandard" << false << true << QDate() << reportDate;
        QTest::newRow("monthly") << 1 << "reportModeMonthly" << false << true << QDate() << reportDate;
        QTest::newRow("date range") << 2 << "reportModeRange" << true << false << rangeStart << rangeEnd;
        QTest::newRow("unknown value") << 5 << "reportModeStandard" << false << true << QDate() << reportDate;
        QTest::newRow("no profile: dates untouched")
            << -1 << "reportModeStandard" << false << true << rangeStart << rangeEnd;
    }
    // The controls are a view of the stored mode; regenerating never stores one.
    void reportModeControls()
    {
        QFETCH(int, mode);
        QFETCH(QString, checked);
        QFETCH(bool, startShown);
        QFETCH(bool, labelShown);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        openProfile();
        setMode(mode < 0 ? 2 : mode);
        if (mode < 0) {
            m_window->closeCurrentProfile();
            m_window->GenerateStatistics();
        } else {
            QCOMPARE(p_profile->general->statReportMode(), mode);
        }

        for (const char *name : {"reportModeStandard", "reportModeMonthly", "reportModeRange"})
            QCOMPARE(child<QRadioButton>(name)->isChecked(), checked == QLatin1String(name));
        auto *startDate = child<QDateEdit>("statStartDate");
        auto *endDate = child<QDateEdit>("statEndDate");
        QCOMPARE(!startDate->isHidden(), startShown);
        QCOMPARE(!child<QLabel>("statEnableEndDisplay")->isHidden(), labelShown);
        QVERIFY(!endDate->isHidden());
        if (start.isValid())
            QCOMPARE(startDate->date(), start);
        QCOMPARE(endDate->date(), end);
        for (QDateEdit *edit : {startDate, endDate}) {
            QCOMPARE(edit->minimumDate(), kFirst);
            QCOMPARE(edit->maximumDate(), kLast);
        }
    }

    void reportModeButtons_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("regenerated");
        QTest::newRow("monthly") << 0 << "reportModeMonthly" << 1 << true;
        QTest::newRow("date range") << 1 << "reportModeRange" << 2 << true;
        QTest::newRow("standard over an unknown value") << 5 << "reportModeStandard" << 0 << true;
        QTest::newRow("monthly again") << 1 << "reportModeMonthly" << 1 << false;
    }
    // A button stores its mode and regenerates, unless the mode is stored already.
    void reportModeButtons()
    {
        QFETCH(int, stored);
        QFETCH(QString, button);
        QFETCH(int, expected);
        QFETCH(bool, regenerated);
        openProfile();
        setMode(stored);
        bookmarks()->setPlainText(kSentinel);

        m_window->findChild<QRadioButton *>(button)->click();
        QCOMPARE(p_profile->general->statReportMode(), expected);
        QCOMPARE(bookmarks()->toPlainText() != kSentinel, regenerated);
        QCOMPARE(child<QDateEdit>("statStartDate")->isHidden(), expected != 2);
    }

    void reportDates_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("changed"); // the one key that takes the date
        QTest::newRow("standard, end") << 0 << "statEndDate" << "StatReportDate";
        QTest::newRow("monthly, end") << 1 << "statEndDate" << "StatReportDate";
        QTest::newRow("range, end") << 2 << "statEndDate" << "StatReportRangeEnd";
        QTest::newRow("standard, start") << 0 << "statStartDate" << "StatReportRangeStart";
        QTest::newRow("range, start") << 2 << "statStartDate" << "StatReportRangeStart";
    }
    // A date the user edits goes to the key of the mode, and the report is regenerated.
    void reportDates()
    {
        QFETCH(int, mode);
        QFETCH(QString, field);
        QFETCH(QString, changed);
        openProfile();
        setMode(mode);
        const QStringList keys{"StatReportDate", "StatReportRangeStart", "StatReportRangeEnd"};
        QList<QDate> before;
        for (const QString &key : keys)
            before << p_profile->value(key).toDate();
        bookmarks()->setPlainText(kSentinel);

        const QDate edited = kLast;
        m_window->findChild<QDateEdit *>(field)->setDate(edited);
        for (int i = 0; i < keys.size(); ++i)
            QCOMPARE(p_profile->value(keys.at(i)).toDate(), keys.at(i) == changed ? edited : before.at(i));
        QVERIFY(bookmarks()->toPlainText() != kSentinel);
    }

    void typedDateIsTaken_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QDate>("before");
        QTest::addColumn<QDate>("typed");
        QTest::addColumn<int>("confirm");
        // The card's nights run from 14 Dec 2024 to 14 Dec 2025; "3 Jan 2025" typed over
        // "14 Dec 2024" passes through 3 Jan 2024.
        QTest::newRow("start, through a date before the first") << "statStartDate" << "StatReportRangeStart"
                                                                << QDate(2024, 12, 14) << QDate(2025, 1, 3)
                                                                << int(Qt::Key_Return);
        QTest::newRow("end") << "statEndDate" << "StatReportRangeEnd" << QDate(2025, 12, 14) << QDate(2025, 2, 27)
                             << int(Qt::Key_Enter);
        QTest::newRow("escape drops it") << "statStartDate" << "StatReportRangeStart" << QDate(2024, 12, 14)
                                         << QDate(2025, 1, 3) << int(Qt::Key_Escape);
    }
    // A date typed over the whole field and confirmed with Enter is the report's, as one from the
    // calendar is. The field is as wide as the widest date of its format.
    void typedDateIsTaken()
    {
        QFETCH(QString, field);
        QFETCH(QString, key);
        QFETCH(QDate, before);
        QFETCH(QDate, typed);
        QFETCH(int, confirm);
        openCardProfile();
        setMode(2);
        p_profile->general->setStatReportRangeStart(QDate(2024, 12, 14));
        p_profile->general->setStatReportRangeEnd(QDate(2025, 12, 14));
        m_window->GenerateStatistics();
        auto *edit = m_window->findChild<QDateEdit *>(field);
        QCOMPARE(edit->date(), before);
        QCOMPARE(p_profile->value(key).toDate(), before);
        const QString text = edit->locale().toString(typed, edit->displayFormat());
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key(confirm));
        QCoreApplication::processEvents();
        const QDate expected = confirm == Qt::Key_Escape ? before : typed;
        QCOMPARE(p_profile->value(key).toDate(), expected);
        QCOMPARE(edit->date(), expected);
        QCOMPARE(edit->text(), edit->locale().toString(expected, edit->displayFormat()));

        const QFontMetrics metrics(edit->font());
        for (int month = 1; month <= 12; ++month) {
            const QString date = edit->locale().toString(QDate(2024, month, 28), edit->displayFormat());
            QVERIFY2(edit->minimumWidth() > metrics.horizontalAdvance(date) + 20, qPrintable(date));
        }
    }

    void reportAtWindowSizes_data()
    {
        // The page's room in a window of 1280 x 800, and of 1600 x 1000 beside the right sidebar
        // (its default width of 230 and the splitter's handle); the menu and tab bars take 60.
        QTest::addColumn<QSize>("room");
        QTest::newRow("1280x800") << QSize(1276, 740);
        QTest::newRow("1600x1000, right sidebar") << QSize(1600 - 230 - 10, 940);
    }
    // A year of a ResMed card's nights: the report's columns and the date fields fit the page,
    // for a look at the pictures too. (The offscreen screen is smaller than these windows: the
    // page is drawn on its own at their size.)
    void reportAtWindowSizes()
    {
        QFETCH(QSize, room);
        openCardProfile();
        const QDate last = kCardLast;

        auto *page = child<QWidget>("statisticsTab");
        auto *report = child<QTextBrowser>("statisticsView");
        for (int mode : {0, 2}) {
            setMode(mode);
            if (mode == 2) {
                child<QDateEdit>("statStartDate")->setDate(QDate(2024, 12, 14));
                child<QDateEdit>("statEndDate")->setDate(last);
            }
            page->resize(room);
            QCoreApplication::processEvents();
            QVERIFY(page->grab().save(testfiles::picturePath(QStringLiteral("statistics-%1x%2-%3.png")
                                                                 .arg(room.width())
                                                                 .arg(room.height())
                                                                 .arg(mode == 0 ? "standard" : "range"))));
            // The report's widest row fits the view: no column is pushed against its neighbour.
            std::unique_ptr<QTextDocument> narrowest(report->document()->clone());
            narrowest->setTextWidth(1);
            QVERIFY2(narrowest->size().width() <= report->viewport()->width(),
                     qPrintable(QStringLiteral("%1 px of report in %2 px")
                                    .arg(narrowest->size().width())
                                    .arg(report->viewport()->width())));
            QVERIFY(!report->horizontalScrollBar()->isVisibleTo(page));
            for (const char *name : {"statStartDate", "statEndDate"}) {
                auto *edit = child<QDateEdit>(name);
                if (!edit->isHidden())
                    QVERIFY2(edit->width() >= edit->minimumWidth() && edit->minimumWidth() > 0, name);
            }
        }
    }

    void monthlyReportAtWindowSizes_data()
    {
        // As above, and beside the sidebar at 1280 x 800 too, where thirteen columns of figures
        // are wider than the page: the report scrolls sideways there.
        QTest::addColumn<QSize>("room");
        QTest::addColumn<bool>("fits");
        QTest::newRow("1280x800") << QSize(1276, 740) << true;
        QTest::newRow("1280x800, right sidebar") << QSize(1280 - 230 - 10, 740) << false;
        QTest::newRow("1600x1000") << QSize(1596, 940) << true;
        QTest::newRow("1600x1000, right sidebar") << QSize(1600 - 230 - 10, 940) << true;
    }
    void monthlyReportAtWindowSizes()
    {
        QFETCH(QSize, room);
        QFETCH(bool, fits);
        const QString cardPath = testfiles::realDataDir() + QStringLiteral("/resmed-airsense10-card");
        if (!QFileInfo::exists(cardPath + QStringLiteral("/STR.edf")))
            QSKIP("the real ResMed card is not here");
        // The application's font: start-up raises a smaller one to 10 points.
        const QFont before = QApplication::font();
        QFont font = before;
        font.setPointSize(10);
        QApplication::setFont(font);
        const auto restoreFont = qScopeGuard([&before] { QApplication::setFont(before); });
        QVERIFY(mainwindowtest::openCardProfile(*m_window, QStringLiteral("bea"), cardPath));
        tabs()->setTabEnabled(tabs()->indexOf(child<QWidget>("statisticsTab")), true);
        setMode(1);

        auto *page = child<QWidget>("statisticsTab");
        auto *report = child<QTextBrowser>("statisticsView");
        page->resize(room);
        QCoreApplication::processEvents();
        QVERIFY(page->grab().save(testfiles::picturePath(
            QStringLiteral("statistics-%1x%2-monthly.png").arg(room.width()).arg(room.height()))));
        QTextDocument *document = report->document();
        const QStringList broken = brokenWords(document);
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QStringLiteral("\n"))));

        QTextTable *table = usageTable(document);
        QVERIFY(table);
        QCOMPARE(table->columns(), 14);
        int percentages = 0;
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                if (cell.column() != column || cell.columnSpan() != 1)
                    continue;
                const QTextBlock block = cell.firstCursorPosition().block();
                const QTextLine line = block.layout()->lineAt(0);
                if (column == 0) {
                    const QFont cellFont = block.begin().fragment().charFormat().font();
                    const QFontMetricsF metrics(cellFont.resolve(document->defaultFont()));
                    for (const QString &word : block.text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                        QVERIFY2(metrics.horizontalAdvance(word) <= line.width(),
                                 qPrintable(QStringLiteral("\"%1\" in %2 px").arg(word).arg(line.width())));
                } else if (block.text().endsWith(QLatin1Char('%'))) {
                    ++percentages;
                    QVERIFY2(block.layout()->lineCount() == 1, qPrintable(block.text()));
                }
            }
        }
        QVERIFY(percentages > 13);
        QCOMPARE(report->horizontalScrollBar()->isVisibleTo(page), !fits);
    }

    // Newest day first, notes in their order and shown as typed; days without bookmark times or
    // without notes have no row.
    void bookmarkList()
    {
        openProfile();
        m_window->updateBookmarks();
        QCOMPARE(linksOf(bookmarks()), (QStringList{"daily=2024-03-05", "daily=2024-03-03"}));
        const QString text = bookmarks()->toPlainText();
        QVERIFY2(text.contains(QStringLiteral("<b>x</b>")), qPrintable(text));
        QVERIFY(text.indexOf(QStringLiteral("Snored loudly")) < text.indexOf(QStringLiteral("<b>x</b>")));
        QVERIFY(!text.contains(QStringLiteral("no times")));
        QVERIFY(bookmarks()->grab().save(testfiles::picturePath(QStringLiteral("bookmarkList.png"))));
    }

    void bookmarkFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("any case") << "snore" << QStringList{"daily=2024-03-05", "daily=2024-03-03"};
        QTest::newRow("markup as text") << "<B>" << QStringList{"daily=2024-03-03"};
        QTest::newRow("dates are not searched") << "2024-03" << QStringList();
        QTest::newRow("notes of a day without times") << "no times" << QStringList();
    }
    // The filter confirmed in the line keeps the days with a matching note; the clear button
    // shows every day again.
    void bookmarkFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        openProfile();
        auto *line = child<QLineEdit>("filterBookmarks");
        line->setText(filter);
        emit line->editingFinished();
        QCOMPARE(linksOf(bookmarks()), shown);

        child<QToolButton>("filterBookmarksButton")->click();
        QVERIFY(line->text().isEmpty());
        QCOMPARE(linksOf(bookmarks()), (QStringList{"daily=2024-03-05", "daily=2024-03-03"}));
        // Nothing to clear: the list is not rebuilt.
        bookmarks()->setPlainText(kSentinel);
        child<QToolButton>("filterBookmarksButton")->click();
        QCOMPARE(bookmarks()->toPlainText(), kSentinel);
    }

    void links_data()
    {
        QTest::addColumn<QString>("browser");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("logged"); // key and value as the handler sees them
        QTest::addColumn<QString>("page"); // current after the click: "daily", "statistics" or "" (unchanged)
        QTest::addColumn<QDate>("day");
        QTest::addColumn<bool>("importQueued");
        QTest::newRow("daily") << "bookmarkView" << "daily=2024-03-03" << "key \"daily\" value \"2024-03-03\""
                               << "daily" << kTwoMarks << false;
        QTest::newRow("daily, upper case") << "recordsBox" << "DAILY=2024-03-05"
                                           << "key \"daily\" value \"2024-03-05\"" << "daily" << kLast << false;
        QTest::newRow("statistics") << "bookmarkView" << "statistics=any" << "key \"statistics\" value \"any\""
                                    << "statistics" << QDate() << false;
        QTest::newRow("import cpap") << "statisticsView" << "Import=CPAP" << "key \"import\" value \"cpap\""
                                     << "" << QDate() << true;
        QTest::newRow("second = stays in the value")
            << "recordsBox" << "import=cpap=now" << "key \"import\" value \"cpap=now\"" << "" << QDate() << false;
        QTest::newRow("overview")
            << "recordsBox" << "overview=2024-01-01,2024-01-31" << "key \"overview\" value \"2024-01-01,2024-01-31\""
            << "overview" << QDate() << false;
        QTest::newRow("unknown key") << "statisticsView" << "weekly=2024-03-03"
                                     << "key \"weekly\" value \"2024-03-03\"" << "" << QDate() << false;
    }
    // The three browsers hand their links to one handler; the import starts only after the click.
    void links()
    {
        QFETCH(QString, browser);
        QFETCH(QString, link);
        QFETCH(QString, logged);
        QFETCH(QString, page);
        QFETCH(QDate, day);
        QFETCH(bool, importQueued);
        openProfile();
        Daily *daily = m_window->daily();
        QTRY_VERIFY(daily->shownDate().isValid());
        const QDate shownBefore = daily->shownDate();
        QWidget *statistics = child<QWidget>("statisticsTab");
        QWidget *start = page == QLatin1String("statistics") ? tabs()->widget(0) : statistics;
        tabs()->setCurrentWidget(start);

        auto *view = m_window->findChild<QTextBrowser *>(browser);
        // The window follows the links; the browser itself must not navigate away.
        QVERIFY(!view->openLinks());
        LogCapture log;
        emit view->anchorClicked(QUrl(link));
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("MainWindow::on_recordsBox_anchorClicked: link \"%1\" %2")
                                           .arg(link, logged)),
                 1);
        QWidget *expected = page == QLatin1String("daily")        ? daily
            : page == QLatin1String("statistics")                 ? statistics
            : page == QLatin1String("overview")                   ? m_window->overview()
                                                                  : start;
        QCOMPARE(tabs()->currentWidget(), expected);
        QTRY_COMPARE(daily->shownDate(), day.isValid() ? day : shownBefore);
        // The Import command shows the Welcome page when it starts.
        QTest::qWait(20);
        QCOMPARE(tabs()->currentWidget() == m_window->findChild<Welcome *>(), importQueued);
    }

    void overviewLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        // Shown before: 1 to 5 March.
        QTest::newRow("a range") << "overview=2024-03-02,2024-03-04" << QDate(2024, 3, 2) << QDate(2024, 3, 4);
        QTest::newRow("one day") << "OVERVIEW=2024-03-03,2024-03-03" << QDate(2024, 3, 3) << QDate(2024, 3, 3);
        QTest::newRow("ending before it starts")
            << "overview=2024-03-04,2024-03-02" << QDate(2024, 3, 1) << QDate(2024, 3, 5);
        QTest::newRow("no second date") << "overview=2024-03-02" << QDate(2024, 3, 1) << QDate(2024, 3, 5);
    }
    // The link's range goes to the overview page, graphs included, and the page is shown.
    void overviewLink()
    {
        QFETCH(QString, link);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        openProfile();
        Overview *overview = m_window->overview();
        QVERIFY(overview);
        overview->setDateRange(kFirst, kLast, true);
        tabs()->setCurrentIndex(0);

        emit child<QTextBrowser>("recordsBox")->anchorClicked(QUrl(link));
        QCOMPARE(tabs()->currentWidget(), overview);
        QCOMPARE(overview->startDate(), start);
        QCOMPARE(overview->endDate(), end);
        qint64 minx = 0;
        qint64 maxx = 0;
        overview->graphView->GetXBounds(minx, maxx);
        QCOMPARE(minx, timeOfDayMSecs(start, 0, 10, 0));
        QCOMPARE(maxx, timeOfDayMSecs(end, 23, 0, 0));
    }

    void statisticsButtonQueued()
    {
        auto *button = child<QToolButton>("statisticsButton");
        QWidget *statistics = child<QWidget>("statisticsTab");
        button->setEnabled(true);
        button->click();
        QTest::qWait(20);
        QVERIFY(tabs()->currentWidget() != statistics);

        openProfile();
        tabs()->setCurrentIndex(0);
        button->click();
        QCOMPARE(tabs()->currentIndex(), 0);
        QTRY_COMPARE(tabs()->currentWidget(), statistics);
    }

    // A closed profile's report, records and bookmarks leave the screen with it.
    void sidePanelsEmptyAfterClose()
    {
        openProfile();
        m_window->GenerateStatistics();
        QVERIFY(!bookmarks()->toPlainText().isEmpty());
        // The report comes from the profile's statistics; this profile has no CPAP days to rank.
        QVERIFY(child<QTextBrowser>("statisticsView")->toPlainText().contains(QStringLiteral("Usage Statistics")));
        QVERIFY(child<QTextBrowser>("recordsBox")->toPlainText().trimmed().isEmpty());
        child<QTextBrowser>("recordsBox")->setHtml(QStringLiteral("<p>records</p>"));

        m_window->closeCurrentProfile();
        for (const char *name : {"statisticsView", "recordsBox", "bookmarkView"})
            QVERIFY2(child<QTextBrowser>(name)->toPlainText().isEmpty(), name);
        m_window->GenerateStatistics();
        QVERIFY(bookmarks()->toPlainText().isEmpty());
    }
};

QUILM_TEST_MAIN(TestMainWindowStatistics)
#include "tst_mainWindowStatistics.moc"
