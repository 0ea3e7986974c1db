#include "app/mainwindow/mainWindow.h"
#include "mainWindowTestSetup.h"
#include "app/mainwindow/platform/urlOpener.h"

#include "DormLib/common/machineInfo.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "pages/daily.h"
#include "pages/overview.h"

#include "support/brokenWords.h"
#include "support/modalAnswers.h"
#include "support/profileFolder.h"
#include "support/resmed/resmedCard.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolBox>
#include <QToolButton>
#include <QtTest>

#include <memory>

using SettingGetter = bool (ApplicationSettings::*)() const;
Q_DECLARE_METATYPE(SettingGetter)

namespace {

QStringList graphNames(const gGraphView *view)
{
    QStringList names;
    for (const gGraph *graph : view->graphs())
        names << graph->name();
    return names;
}

// The first name of order that the view holds.
QString firstHeld(const QStringList &order, const gGraphView *view)
{
    for (const QString &name : order) {
        if (view->findGraph(name))
            return name;
    }
    return QString();
}

} // namespace

class TestMainWindowView : public QObject
{
    Q_OBJECT

private:
    profilefolder::App m_app;
    ProfileFolder m_folder;
    std::unique_ptr<MainWindow> m_window;
    RecordingUrlOpener m_opener;

    template <typename T> T *child(const char *name) const { return m_window->findChild<T *>(QLatin1String(name)); }
    QAction *action(const QString &name) const { return m_window->findChild<QAction *>(name); }
    QTabWidget *tabs() const { return m_window->tabWidget(); }
    // A profile with one CPAP device, so the daily page and the data tabs are there.
    void openProfile()
    {
        QVERIFY(Profiles::Create(QStringLiteral("alice")));
        QVERIFY(p_profile->CreateMachine(MachineInfo(MT_CPAP, 0, QStringLiteral("ResMed"), QStringLiteral("ResMed"),
                                                     QStringLiteral("One"), QString(), QStringLiteral("S1"),
                                                     QString())));
        p_profile->StoreMachines();
        p_profile->UnloadMachineData();
        p_profile = nullptr;
        QVERIFY(m_window->OpenProfile(QStringLiteral("alice")));
        QVERIFY(m_window->daily());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.install(QStringLiteral("tst_mainWindowView")));
        setUrlOpener(&m_opener);
    }
    void cleanupTestCase() { setUrlOpener(nullptr); }

    void init()
    {
        m_opener.opened.clear();
        QVERIFY(m_folder.open());
        mainwindowtest::openBatchWindow(m_window);
    }
    void cleanup()
    {
        mainwindowtest::closeBatchWindow(m_window);
        m_folder.close();
    }

    void cycleTabs_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("expected");
        QTest::newRow("last wraps to first") << 5 << 4 << 0;
        QTest::newRow("middle moves on") << 5 << 2 << 3;
        QTest::newRow("single tab stays") << 1 << 0 << 0;
    }
    void cycleTabs()
    {
        QFETCH(int, count);
        QFETCH(int, current);
        QFETCH(int, expected);
        while (tabs()->count() > 0)
            tabs()->removeTab(0);
        for (int i = 0; i < count; ++i)
            tabs()->addTab(new QWidget(tabs()), QString::number(i));
        tabs()->setCurrentIndex(current);
        action(QStringLiteral("action_CycleTabs"))->trigger();
        QCOMPARE(tabs()->currentIndex(), expected);
    }

    // The click returns first; the page changes on the next pass of the event loop.
    void dailyButtonSwitchesQueued()
    {
        child<QToolButton>("dailyButton")->setEnabled(true);
        QWidget *before = tabs()->currentWidget();
        m_window->on_dailyButton_clicked();
        QTest::qWait(20);
        QCOMPARE(tabs()->currentWidget(), before);

        openProfile();
        m_window->on_profilesButton_clicked();
        QCOMPARE(tabs()->currentWidget()->objectName(), QStringLiteral("profileSelector"));
        m_window->on_dailyButton_clicked();
        QCOMPARE(tabs()->currentWidget()->objectName(), QStringLiteral("profileSelector"));
        QTRY_COMPARE(tabs()->currentWidget(), static_cast<QWidget *>(m_window->daily()));
    }

    void immediateSwitches_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("page");
        QTest::newRow("statistics action") << "actionView_Statistics" << "statisticsTab";
        QTest::newRow("show statistics") << "showStatisticsPage" << "statisticsTab";
        QTest::newRow("show daily") << "showDailyPage" << "daily";
        QTest::newRow("profiles button") << "profilesButton" << "profileSelector";
    }
    void immediateSwitches()
    {
        QFETCH(QString, command);
        QFETCH(QString, page);
        openProfile();
        tabs()->setCurrentIndex(page == QLatin1String("profileSelector") ? tabs()->indexOf(m_window->daily()) : 0);
        if (command == QLatin1String("actionView_Statistics"))
            m_window->on_actionView_Statistics_triggered();
        else if (command == QLatin1String("showStatisticsPage"))
            m_window->showStatisticsPage();
        else if (command == QLatin1String("showDailyPage"))
            m_window->showDailyPage();
        else
            m_window->on_profilesButton_clicked();
        QWidget *expected = page == QLatin1String("daily") ? m_window->daily() : child<QWidget>(qPrintable(page));
        QVERIFY(expected);
        QCOMPARE(tabs()->currentWidget(), expected);
    }

    void storedSwitches_data()
    {
        QTest::addColumn<QString>("actionName");
        QTest::addColumn<SettingGetter>("getter");
        QTest::newRow("debug pane") << "actionDebug" << &ApplicationSettings::showDebug;
        QTest::newRow("line cursor") << "actionLine_Cursor" << &ApplicationSettings::lineCursorMode;
        QTest::newRow("pie chart") << "actionPie_Chart" << &ApplicationSettings::enablePieChart;
        QTest::newRow("performance") << "actionShow_Performance_Counters" << &ApplicationSettings::showPerformance;
        QTest::newRow("right sidebar") << "action_Sidebar_Toggle" << &ApplicationSettings::rightSidebarVisible;
        QTest::newRow("calendar") << "actionDaily_Calendar" << &ApplicationSettings::calendarVisible;
        QTest::newRow("personal data") << "actionShowPersonalData" << &ApplicationSettings::showPersonalData;
    }
    // With the daily page current, so the commands that redraw it do so.
    void storedSwitches()
    {
        QFETCH(QString, actionName);
        QFETCH(SettingGetter, getter);
        openProfile();
        m_window->showDailyPage();
        QAction *switchAction = action(actionName);
        QVERIFY(switchAction && switchAction->isCheckable());
        for (bool state : {!switchAction->isChecked(), switchAction->isChecked()}) {
            switchAction->setChecked(state);
            QCOMPARE((appSettings->*getter)(), state);
        }
    }

    void panesFollowTheirSwitches()
    {
        openProfile();
        m_window->showDailyPage();
        auto *logText = child<QPlainTextEdit>("logText");
        auto *toolBox = child<QToolBox>("toolBox");
        auto *calendarFrame = m_window->daily()->findChild<QWidget *>(QStringLiteral("calendarFrame"));
        QVERIFY(calendarFrame);
        const std::pair<QAction *, QWidget *> panes[] = {
            {action(QStringLiteral("actionDebug")), logText},
            {action(QStringLiteral("action_Sidebar_Toggle")), toolBox},
            {action(QStringLiteral("actionDaily_Calendar")), calendarFrame},
        };
        for (const auto &[paneAction, pane] : panes) {
            for (bool state : {true, false, true}) {
                paneAction->setChecked(state);
                QVERIFY2(pane->isHidden() != state, qPrintable(paneAction->objectName()));
            }
        }

        // The page's own calendar button is followed by the menu's switch.
        auto *calendarButton = m_window->daily()->findChild<QToolButton *>(QStringLiteral("calButton"));
        QVERIFY(calendarButton);
        QAction *calendarSwitch = action(QStringLiteral("actionDaily_Calendar"));
        for (bool state : {false, true}) {
            calendarButton->click();
            QCOMPARE(calendarFrame->isHidden(), !state);
            QCOMPARE(calendarSwitch->isChecked(), state);
        }

        auto *leftSplitter = m_window->daily()->findChild<QSplitter *>(QStringLiteral("splitter_2"));
        QVERIFY(leftSplitter);
        QAction *leftSidebar = action(QStringLiteral("actionLeft_Daily_Sidebar"));
        leftSidebar->setChecked(true);
        leftSidebar->setChecked(false);
        QCOMPARE(leftSplitter->sizes().at(0), 0);
        leftSidebar->setChecked(true);
        QVERIFY(leftSplitter->sizes().at(0) > 0);
    }

    void sidebarPanelAndWidthStored()
    {
        // The splitter lays out its panes only when shown.
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        auto *toolBox = child<QToolBox>("toolBox");
        QVERIFY(toolBox->count() > 1);
        toolBox->setCurrentIndex(toolBox->count() - 1);
        QCOMPARE(appSettings->rightSidebarPanel(), toolBox->count() - 1);
        toolBox->setCurrentIndex(0);
        QCOMPARE(appSettings->rightSidebarPanel(), 0);

        auto *splitter = child<QSplitter>("mainsplitter");
        const int total = splitter->sizes().at(0) + splitter->sizes().at(1);
        splitter->setSizes({total - 311, 311});
        // The handle position the signal carries is not the sidebar's width.
        m_window->on_mainsplitter_splitterMoved(5, 1);
        QCOMPARE(appSettings->rightPanelWidth(), splitter->sizes().at(1));
        QCOMPARE(appSettings->rightPanelWidth(), 311);
    }

    // The sidebar hidden at the start, F10 in a window of the first size, not maximised, opens it
    // at its stored width, not at the nothing its hidden pane kept: the section titles whole, no
    // word of the records broken.
    void sidebarOpensAtItsWidth()
    {
        QAction *sidebar = action(QStringLiteral("action_Sidebar_Toggle"));
        sidebar->setChecked(false);
        // Shown first: a shown window leaves out the pages that need OpenGL.
        m_window->resize(1023, 720);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTemporaryDir card;
        resmedcard::Card nights;
        for (int i = 60; i >= 0; i -= 2)
            nights.addNight(QDateTime(QDate(2025, 12, 14).addDays(-i), QTime(22, 30)), 6 * 60 + i).datalog = false;
        QVERIFY(resmedcard::write(card.path(), nights));
        QVERIFY(mainwindowtest::openCardProfile(*m_window, QStringLiteral("bea"), card.path()));
        m_window->GenerateStatistics();
        // The window's first size, whatever fitting it to the small offscreen screen made of it.
        m_window->resize(1023, 720);
        QTRY_COMPARE(m_window->size(), QSize(1023, 720));

        auto *toolBox = child<QToolBox>("toolBox");
        toolBox->setCurrentIndex(toolBox->indexOf(child<QWidget>("recordsPage")));
        sidebar->trigger();
        QTRY_VERIFY(toolBox->isVisible());
        QCoreApplication::processEvents();
        QVERIFY(m_window->grab().save(testfiles::picturePath(QStringLiteral("rightSidebar-1023x720.png"))));

        // Its stored width where the screen has room for it beside the pages, its least otherwise
        // (the offscreen screen is narrower than the window).
        const int pages = child<QWidget>("logsplitter")->minimumSizeHint().width();
        const int room = m_window->screen()->availableGeometry().width() - pages;
        QVERIFY2(toolBox->width() >= qMin(appSettings->rightPanelWidth(), room)
                     && toolBox->width() >= toolBox->minimumWidth(),
                 qPrintable(QString::number(toolBox->width())));
        auto *records = child<QTextBrowser>("recordsBox");
        QVERIFY(records->toPlainText().contains(QStringLiteral("CPAP Usage")));
        auto nothingCut = [&](const char *where) {
            // Each section title drawn as it is with all the room it could want: not shortened.
            for (QAbstractButton *title :
                 toolBox->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly)) {
                const QSize size = title->size();
                const QImage drawn = title->grab().toImage();
                title->resize(size.width() + 300, size.height());
                const QImage roomy = title->grab(QRect(QPoint(0, 0), size)).toImage();
                title->resize(size);
                // Up to the style's marks at the right end, which move with it.
                const QRect label(0, 0, size.width() * 3 / 4, size.height());
                if (drawn.copy(label) != roomy.copy(label))
                    return QStringLiteral("%1: \"%2\" shortened").arg(where, title->text());
            }
            const QStringList broken = brokenWords(records->document());
            if (!broken.isEmpty() || records->horizontalScrollBar()->isVisible())
                return QStringLiteral("%1: %2").arg(where, broken.join(QLatin1Char('\n')));
            return QString();
        };
        QCOMPARE(nothingCut("opened"), QString());

        // At its least width, where a drag stops, it still holds its titles and longest word.
        auto *splitter = child<QSplitter>("mainsplitter");
        const int total = splitter->sizes().at(0) + splitter->sizes().at(1);
        splitter->setSizes({total - toolBox->minimumWidth(), toolBox->minimumWidth()});
        QCoreApplication::processEvents();
        QCOMPARE(toolBox->width(), toolBox->minimumWidth());
        QVERIFY(m_window->grab().save(testfiles::picturePath(QStringLiteral("rightSidebar-narrowest.png"))));
        QCOMPARE(nothingCut("narrowest"), QString());
    }

    void personalDataNeedsProfile()
    {
        const bool before = appSettings->showPersonalData();
        QAction *personal = action(QStringLiteral("actionShowPersonalData"));
        ModalAnswers answers;
        personal->setChecked(!personal->isChecked());
        QCOMPARE(answers.titles, QStringList{QStringLiteral("Quilm")});
        QCOMPARE(answers.texts, QStringList{QStringLiteral("You must select and open the profile you wish to modify")});
        QCOMPARE(appSettings->showPersonalData(), before);
        QCOMPARE(personal->isChecked(), !before);
    }

    void fullScreenMaximises()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QAction *fullScreen = action(QStringLiteral("action_Fullscreen"));
        QVERIFY(fullScreen->isCheckable());
        fullScreen->setChecked(true);
        m_window->on_action_Fullscreen_triggered();
        QTRY_VERIFY(m_window->isMaximized());
        QVERIFY(!m_window->isFullScreen());
        fullScreen->setChecked(false);
        m_window->on_action_Fullscreen_triggered();
        QTRY_VERIFY(!m_window->isMaximized());
    }

    void graphCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("dailyCurrent");
        QTest::addColumn<bool>("advanced");
        QTest::newRow("standard order on daily") << "action_Standard_Graph_Order" << true << false;
        QTest::newRow("advanced order on daily") << "action_Advanced_Graph_Order" << true << true;
        QTest::newRow("standard order on statistics") << "action_Standard_Graph_Order" << false << false;
        QTest::newRow("advanced order on statistics") << "action_Advanced_Graph_Order" << false << true;
        QTest::newRow("layout reset on statistics") << "action_Reset_Graph_Layout" << false << false;
    }
    void graphCommands()
    {
        QFETCH(QString, command);
        QFETCH(bool, dailyCurrent);
        QFETCH(bool, advanced);
        openProfile();
        gGraphView *view = m_window->daily()->graphView();
        QStringList reversed = graphNames(view);
        std::reverse(reversed.begin(), reversed.end());
        view->setGraphOrder(false, reversed);
        QCOMPARE(graphNames(view), reversed);
        if (dailyCurrent)
            m_window->showDailyPage();
        else
            m_window->showStatisticsPage();
        action(command)->trigger();
        if (!dailyCurrent) {
            QCOMPARE(graphNames(view), reversed);
            return;
        }
        const QString first = firstHeld(advanced ? advancedGraphOrder : standardGraphOrder, view);
        QVERIFY(!first.isEmpty());
        QCOMPARE(graphNames(view).first(), first);
    }

    void overviewGraphCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("overviewCurrent");
        QTest::newRow("standard order on overview") << "action_Standard_Graph_Order" << true;
        QTest::newRow("advanced order on overview") << "action_Advanced_Graph_Order" << true;
        QTest::newRow("layout reset on overview") << "action_Reset_Graph_Layout" << true;
        QTest::newRow("standard order on daily") << "action_Standard_Graph_Order" << false;
    }
    // On the overview tab the commands put its graphs back in their first order and height.
    void overviewGraphCommands()
    {
        QFETCH(QString, command);
        QFETCH(bool, overviewCurrent);
        openProfile();
        gGraphView *view = m_window->overview()->graphView;
        const QStringList order = graphNames(view);
        QStringList reversed = order;
        std::reverse(reversed.begin(), reversed.end());
        view->setGraphOrder(false, reversed);
        gGraph *graph = view->graphs().first();
        const float height = graph->height();
        graph->setHeight(height + 77);
        if (overviewCurrent)
            m_window->showOverviewPage();
        else
            m_window->showDailyPage();
        action(command)->trigger();
        const bool layoutOnly = command == QLatin1String("action_Reset_Graph_Layout");
        QCOMPARE(graphNames(view), overviewCurrent && !layoutOnly ? order : reversed);
        QCOMPARE(graph->height(), overviewCurrent ? height : height + 77);
    }

    void helpMessages_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("help button") << "helpButton" << "Error" << "No help is available.";
        QTest::newRow("faq") << "faq" << "Information" << "The FAQ is not yet implemented";
    }
    void helpMessages()
    {
        QFETCH(QString, command);
        QFETCH(QString, title);
        QFETCH(QString, text);
        ModalAnswers answers;
        if (command == QLatin1String("helpButton"))
            m_window->on_helpButton_clicked();
        else
            m_window->on_action_Frequently_Asked_Questions_triggered();
        QCOMPARE(answers.titles, QStringList{title});
        QCOMPARE(answers.texts, QStringList{text});
        QVERIFY(m_opener.opened.isEmpty());
    }

    // Both open a page of the online guide's site, asking first; no site is built in: without the
    // setting "HelpServer" (or with one that is not HTTPS) they say so, each naming what it opens,
    // and open nothing.
    void wikiPages_data()
    {
        QTest::addColumn<QString>("actionName");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("opened");
        const QString guide = QStringLiteral("The User's Guide will open in your default browser");
        const QString glossary = QStringLiteral("The Glossary will open in your default browser");
        const QString none = QStringLiteral("There is no address for the online guide configured, so Quilm cannot "
                                            "open it.");
        const QString noGlossary = QStringLiteral("There is no address for the Sleep Disorder Terms Glossary "
                                                  "configured, so Quilm cannot open it.");
        const QString site = QStringLiteral("https://help.example.org");
        QTest::newRow("guide, no address") << "actionOnline_Users_Guide" << "" << none << "Information" << "OK" << "";
        QTest::newRow("glossary, no address")
            << "actionSleep_Disorder_Terms_Glossary" << "" << noGlossary << "Information" << "OK" << "";
        QTest::newRow("glossary, plain http")
            << "actionSleep_Disorder_Terms_Glossary" << "http://help.example.org" << noGlossary << "Information" << "OK"
            << "";
        QTest::newRow("guide, ok") << "actionOnline_Users_Guide" << site << guide << "Question" << "OK"
                                   << "https://help.example.org/wiki/index.php?title=Quilm_Help";
        QTest::newRow("guide, cancel") << "actionOnline_Users_Guide" << site << guide << "Question" << "Cancel" << "";
        QTest::newRow("glossary, ok") << "actionSleep_Disorder_Terms_Glossary" << site + "/other/path?x=1" << glossary
                                      << "Question" << "OK"
                                      << "https://help.example.org/wiki/index.php?title=Definitions";
        QTest::newRow("glossary, host and port only")
            << "actionSleep_Disorder_Terms_Glossary" << " wiki.example.net:8443 " << glossary << "Question" << "OK"
            << "https://wiki.example.net:8443/wiki/index.php?title=Definitions";
        QTest::newRow("glossary, cancel")
            << "actionSleep_Disorder_Terms_Glossary" << site << glossary << "Question" << "Cancel" << "";
    }
    void wikiPages()
    {
        QFETCH(QString, actionName);
        QFETCH(QString, server);
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QString, button);
        QFETCH(QString, opened);
        QSettings().setValue(QStringLiteral("HelpServer"), server);
        ModalAnswers answers({button});
        action(actionName)->trigger();
        QSettings().remove(QStringLiteral("HelpServer"));
        QCOMPARE(answers.titles, QStringList{title});
        QCOMPARE(answers.texts, QStringList{text});
        QCOMPARE(m_opener.opened.size(), opened.isEmpty() ? 0 : 1);
        if (!opened.isEmpty())
            QCOMPARE(m_opener.opened.first(), QUrl(opened));
    }

    void aboutLinksOpen()
    {
        const QUrl link(QStringLiteral("file:///tmp/quilm-data"));
        m_window->aboutBoxLinkClicked(link);
        QCOMPARE(m_opener.opened, QList<QUrl>{link});
    }
};

#include "support/testMain.h"
QUILM_TEST_MAIN(TestMainWindowView)

#include "tst_mainWindowView.moc"
