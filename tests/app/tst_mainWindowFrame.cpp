#include "app/mainwindow/mainWindow.h"
#include "app/mainwindow/notifyMessageBox.h"
#include "app/mainwindow/platform/systemTray.h"

#include "DormLib/common/dataFolder.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/machineInfo.h"
#include "DormLib/common/prompts.h"
#include "DormLib/import/importStore.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"
#include "pages/daily.h"
#include "pages/overview.h"
#include "pages/welcome.h"
#include "graphs/gGraphView.h"

#include "support/isolatedSettings.h"
#include "support/logCapture.h"
#include "support/profileFolder.h"
#include "support/resmed/resmedImporter.h"
#include "support/screenChild.h"
#include "support/sessionData.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBox>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// What the window did with the desktop's tray.
struct TrayRecord
{
    bool canShowMessages = true;
    bool shown = false;
    QString iconPath;
    QPointer<QMenu> menu;
    QStringList messages; // "title|text|ms"
};

class FakeTray : public SystemTray
{
public:
    explicit FakeTray(TrayRecord *record) : m_record(record) {}
    bool canShowMessages() const override { return m_record->canShowMessages; }
    void show(const QString &iconPath, QMenu *menu) override
    {
        m_record->shown = true;
        m_record->iconPath = iconPath;
        m_record->menu = menu;
    }
    void showMessage(const QString &title, const QString &text, int ms) override
    {
        m_record->messages << QStringLiteral("%1|%2|%3").arg(title, text).arg(ms);
    }

private:
    TrayRecord *m_record;
};

QStringList tabTexts(const QTabWidget *tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

// A menu's entries by object name, "-" for a separator; a submenu by its own name.
QStringList menuEntries(const QMenu *menu)
{
    QStringList entries;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator())
            entries << QStringLiteral("-");
        else if (action->menu())
            entries << action->menu()->objectName();
        else
            entries << action->objectName();
    }
    return entries;
}

QStringList split(const char *names)
{
    return QString::fromLatin1(names).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A night of six hours from 22:00 of date, with a steady waveform of each channel, stored as an
// import stores it.
bool storeNight(const MachineInfo &info, const QDate &date, const QList<std::pair<ChannelID, qint16>> &channels)
{
    Machine *machine = ImportStore::findOrCreateMachine(p_profile, info);
    if (!machine || !machine->SaveToDatabase())
        return false;
    const QDateTime bedtime(date, QTime(22, 0));
    auto *night = new Session(machine, SessionID(bedtime.toSecsSinceEpoch()));
    const qint64 start = bedtime.toMSecsSinceEpoch();
    night->set_first(start);
    night->set_last(start + 6 * kHour);
    for (const auto &[code, value] : channels) {
        addSteadyWaveform(*night, code, start, 6 * 60, value, float(kMinute));
        announceChannel(*night, code);
    }
    night->s_settings[ch::PAPMode] = 1;
    night->s_settings[ch::Pressure] = 9;
    night->UpdateSummaries();
    ImportStore store(QStringLiteral("test"));
    const QList<Session *> parts = store.file(night);
    return !parts.isEmpty() && store.store(parts);
}

} // namespace

class TestMainWindowFrame : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_isolatedSettings;
    ProfileFolder m_folder;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<ApplicationSettings> m_settings;
    TrayRecord m_tray;

    template <typename T> T *child(const char *name) const
    {
        return m_window->findChild<T *>(QLatin1String(name));
    }
    QAction *action(const QString &name) const { return m_window->findChild<QAction *>(name); }
    // A fresh window made the way start-up makes it.
    void newWindow(bool batch = false)
    {
        m_window.reset();
        m_window = std::make_unique<MainWindow>();
        mainwin = m_window.get();
        m_window->SetupGUI(batch);
    }
    void openProfile(const QList<MachineInfo> &machines)
    {
        QVERIFY(Profiles::Create(QStringLiteral("alice")));
        for (const MachineInfo &info : machines)
            QVERIFY(p_profile->CreateMachine(info));
        p_profile->StoreMachines();
        p_profile->UnloadMachineData();
        p_profile = nullptr;
        QVERIFY(m_window->OpenProfile(QStringLiteral("alice")));
    }
    static MachineInfo cpap(const QString &brand, const QString &serial)
    {
        return MachineInfo(MT_CPAP, 0, QStringLiteral("ResMed"), brand, QStringLiteral("One"), QString(), serial,
                           QString());
    }
    // alice with a night of a ResMed S9 (whose card warning makes the Welcome page tallest), a night
    // of an oximeter, and a position sensor and a sleep-stage device.
    void openEveryDeviceKind()
    {
        if (!findLoader(QStringLiteral("ResMed")))
            registerLoader(resmedcard::importer().release());
        QVERIFY(Profiles::Create(QStringLiteral("alice")));
        const QDate night = QDate::currentDate().addDays(-1);
        QVERIFY(storeNight(MachineInfo(MT_CPAP, 0, QStringLiteral("ResMed"), QStringLiteral("ResMed"),
                                       QStringLiteral("S9 AutoSet"), QStringLiteral("36005"), QStringLiteral("S1"),
                                       QStringLiteral("S9")),
                           night, {{ch::Pressure, 9}, {ch::Leak, 20}}));
        QVERIFY(storeNight(MachineInfo(MT_OXIMETER, 0, QStringLiteral("Viatom"), QStringLiteral("Viatom"),
                                       QStringLiteral("O2Ring"), QString(), QStringLiteral("X1"), QString()),
                           night, {{ch::SPO2, 95}, {ch::Pulse, 60}}));
        for (MachineType type : {MT_POSITION, MT_SLEEPSTAGE})
            QVERIFY(p_profile->CreateMachine(MachineInfo(type, 0, QStringLiteral("Other"), QStringLiteral("Other"),
                                                         QStringLiteral("One"), QString(),
                                                         QString::number(int(type)), QString())));
        p_profile->StoreMachines();
        p_profile->UnloadMachineData();
        p_profile = nullptr;
        QVERIFY(m_window->OpenProfile(QStringLiteral("alice")));
    }
    QString storedGeometryKey(const QString &key) const
    {
        return QFileInfo(GetAppData()).fileName() + QLatin1Char('/') + key;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_isolatedSettings.install(QStringLiteral("tst_mainWindowFrame")));
        initializeStrings();
        schema::init();
        m_settings = std::make_unique<ApplicationSettings>(nullptr);
        appSettings = m_settings.get();
        appSettings->setEnableMultithreading(false);
        appSettings->setAutoOpenLastUsed(false);
    }
    void cleanupTestCase()
    {
        appSettings = nullptr;
        m_settings.reset();
    }

    void init()
    {
        m_tray = TrayRecord();
        SystemTray::setFactory([this](QObject *) { return std::make_unique<FakeTray>(&m_tray); });
        QSettings().clear();
        QVERIFY(m_folder.open());
        newWindow();
    }
    void cleanup()
    {
        Prompts::resetInteractive();
        m_window->closeCurrentProfile();
        m_window.reset();
        mainwin = nullptr;
        SystemTray::setFactory(nullptr);
        m_folder.close();
    }

    // The tab area and debug pane on the left, the sidebar on the right with its three items.
    void layoutTree()
    {
        auto *mainsplitter = child<QSplitter>("mainsplitter");
        auto *logsplitter = child<QSplitter>("logsplitter");
        QVERIFY(mainsplitter && logsplitter);
        QCOMPARE(mainsplitter->orientation(), Qt::Horizontal);
        QCOMPARE(mainsplitter->widget(0), logsplitter);
        QCOMPARE(mainsplitter->widget(1), child<QToolBox>("toolBox"));
        QCOMPARE(logsplitter->orientation(), Qt::Vertical);
        QCOMPARE(logsplitter->widget(0), m_window->tabWidget());
        QCOMPARE(logsplitter->widget(1), child<QPlainTextEdit>("logText"));
        QVERIFY(child<QPlainTextEdit>("logText")->isReadOnly());
        QCOMPARE(m_window->centralWidget()->objectName(), QStringLiteral("centralwidget"));
        QCOMPARE(m_window->objectName(), QStringLiteral("MainWindow"));

        const QToolBox *toolBox = child<QToolBox>("toolBox");
        QCOMPARE(toolBox->count(), 3);
        const QStringList items{QStringLiteral("Navigation"), QStringLiteral("Bookmarks"), QStringLiteral("Records")};
        const QStringList pages{QStringLiteral("navPage"), QStringLiteral("bookmarksPage"), QStringLiteral("recordsPage")};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(toolBox->itemText(i), items.at(i));
            QCOMPARE(toolBox->widget(i)->objectName(), pages.at(i));
        }
        QStringList buttons;
        for (const QToolButton *button : child<QWidget>("navPage")->findChildren<QToolButton *>())
            buttons << button->objectName() + QLatin1Char(':') + button->text();
        QCOMPARE(buttons, split("profilesButton:Profiles statisticsButton:Statistics dailyButton:Daily "
                                "overviewButton:Overview oximetryButton:Oximetry importButton:Import helpButton:Help"));
        QVERIFY(child<QRadioButton>("reportModeStandard")->isChecked());
        QVERIFY(!child<QTextBrowser>("bookmarkView")->openLinks());
        QVERIFY(!child<QTextBrowser>("recordsBox")->openLinks());
        QVERIFY(m_window->menuBar());
        QCOMPARE(m_window->menuBar()->objectName(), QStringLiteral("menubar"));
    }

    void menus_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("bar") << "menubar" << "" << split("menu_File menu_View menu_Data menu_Help");
        QTest::newRow("File") << "menu_File" << "File"
                              << split("menuDatabase - action_Import_Data action_Preferences action_Edit_Profile - "
                                       "actionPrint_Report - menuExp_ort_CSV_Data menuProfiles menuJournals - "
                                       "action_Exit");
        QTest::newRow("Database") << "menuDatabase" << "Database"
                                  << split("actionDatabaseNew actionDatabaseOpen menuDatabaseRecent - "
                                           "actionDatabaseDelete");
        QTest::newRow("Recent") << "menuDatabaseRecent" << "Recent" << QStringList();
        QTest::newRow("Export") << "menuExp_ort_CSV_Data" << "Export Data"
                                << split("actionExport_CSV actionExport_V1_CSV actionExport_Journal_Notes");
        QTest::newRow("Profiles") << "menuProfiles" << "Profiles"
                                  << split("action_Import_Quilm_Data actionBackup_Profile actionRestore_Profile - "
                                           "actionShare_Profile");
        QTest::newRow("Journals") << "menuJournals" << "Journals" << split("actionExport_Journal actionImport_Journal");
        QTest::newRow("View") << "menu_View" << "View"
                              << split("actionView_Daily actionView_Overview actionView_Statistics - "
                                       "action_Fullscreen action_Screenshot - menu_Reset_Graphs "
                                       "action_Reset_Graph_Layout - actionLine_Cursor actionPie_Chart "
                                       "actionLeft_Daily_Sidebar actionDaily_Calendar action_Sidebar_Toggle - "
                                       "actionShowPersonalData");
        QTest::newRow("Reset Graphs") << "menu_Reset_Graphs" << "Reset Graphs"
                                      << split("action_Standard_Graph_Order action_Advanced_Graph_Order");
        QTest::newRow("Data") << "menu_Data" << "Data"
                              << split("actionView_Oximetry - actionImport_ZEO_Data actionImport_Dreem_Data "
                                       "actionImport_AppleHealth_Data actionImport_Somnopose_Data "
                                       "actionImport_Viatom_Data actionImport_RemStar_MSeries_Data - "
                                       "actionTime_Corrections actionDrift_Analysis - action_Rebuild_Oximetry_Index "
                                       "menu_Rebuild_CPAP_Data - menu_Advanced");
        QTest::newRow("Rebuild") << "menu_Rebuild_CPAP_Data" << "Rebuild CPAP Data" << QStringList();
        QTest::newRow("Advanced") << "menu_Advanced" << "Advanced"
                                  << split("menuPurge_Current_Selected_Day actionPurgeRangeOfDays menuPurge_CPAP_Data - "
                                           "menuPurge_Oximetry_Data - actionPurgeAllTimeCorrections");
        QTest::newRow("Purge day") << "menuPurge_Current_Selected_Day" << "Purge Current Selected Day"
                                   << split("actionPurge_Current_Day actionPurgeCurrentDayOximetry "
                                            "actionPurgeCurrentDaySleepStage actionPurgeCurrentDayPosition - "
                                            "actionPurgeCurrentDayAllExceptNotes actionPurgeCurrentDayAll");
        QTest::newRow("Purge device") << "menuPurge_CPAP_Data" << "Purge ALL Device Data" << QStringList();
        QTest::newRow("Purge oximetry") << "menuPurge_Oximetry_Data" << "Purge Oximetry Data"
                                        << split("actionPurgeCurrentDaysOximetry");
        QTest::newRow("Help") << "menu_Help" << "Help"
                              << split("action_Check_for_Updates - actionOnline_Users_Guide "
                                       "action_Frequently_Asked_Questions actionSleep_Disorder_Terms_Glossary - "
                                       "actionChange_Language - menuTroubleshooting - action_About");
        QTest::newRow("Troubleshooting") << "menuTroubleshooting" << "Troubleshooting"
                                         << split("actionDebug actionShow_Performance_Counters - "
                                                  "actionCheck_Database_Integrity actionCompress_Database - "
                                                  "actionCreate_Card_zip actionCreate_Log_zip "
                                                  "actionCreate_Quilm_Data_zip actionReport_a_Bug - "
                                                  "actionSystem_Information");
    }
    // Every menu holds its entries in order; the per-device and recent menus start empty.
    void menus()
    {
        QFETCH(QString, menu);
        QFETCH(QString, title);
        QFETCH(QStringList, entries);
        if (menu == QLatin1String("menubar")) {
            QStringList bar;
            for (const QAction *top : m_window->menuBar()->actions())
                bar << top->menu()->objectName();
            QCOMPARE(bar, entries);
            return;
        }
        const QMenu *found = m_window->findChild<QMenu *>(menu);
        QVERIFY(found);
        QCOMPARE(found->title(), title);
        QCOMPARE(menuEntries(found), entries);
    }

    void actions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<int>("check"); // -1 not checkable, else the state at build
        QTest::addColumn<QString>("toolTip");
        const struct
        {
            const char *name, *text, *shortcut;
            int check;
            const char *toolTip;
        } rows[] = {
            {"actionDatabaseNew", "New...", "", -1, "Create a new Quilm database in a chosen folder"},
            {"actionDatabaseOpen", "Open...", "", -1, "Open an existing Quilm database folder"},
            {"actionDatabaseDelete", "Delete...", "", -1, "Permanently delete a non-active Quilm database"},
            {"action_Import_Data", "Import CPAP Card Data", "Shift+F2", -1, nullptr},
            {"action_Preferences", "Preferences", "", -1, nullptr},
            {"action_Edit_Profile", "Edit Profile", "", -1, nullptr},
            {"actionExport_V1_CSV", "Version 1 CSV Reports...", "", -1, "Export data in Quilm 1.7.x CSV format"},
            {"actionExport_Journal_Notes", "Journal Notes...", "", -1,
             "Export journal notes for a date range to HTML or Markdown"},
            {"action_Import_Quilm_Data", "Import from Quilm...", "", -1, "Import profile from file-based Quilm"},
            {"actionBackup_Profile", "Backup Profile...", "", -1, "Back up the current profile to a .quilm file"},
            {"actionRestore_Profile", "Restore Profile...", "", -1, "Restore a profile from a .quilm backup file"},
            {"actionShare_Profile", "Share Profile...", "", -1, "Prepare profile data for sharing with another Quilm user"},
            {"actionExport_Journal", "Export Journal...", "", -1, nullptr},
            {"actionImport_Journal", "Import Journal", "", -1, nullptr},
            {"action_Exit", "Exit", "", -1, nullptr},
            {"actionView_Daily", "View Daily", "F5", -1, "Show Daily view"},
            {"actionView_Overview", "View Overview", "F6", -1, "Show Overview view"},
            {"actionView_Statistics", "View Statistics", "F4", -1, "Show Statistics view"},
            {"action_Screenshot", "Take Screenshot", "F12", -1, nullptr},
            {"action_Standard_Graph_Order", "Standard - CPAP, APAP", "", -1,
             "<html><head/><body><p>Standard graph order, good for CPAP, APAP,  Basic BPAP</p></body></html>"},
            {"action_Advanced_Graph_Order", "Advanced - BPAP, ASV", "", -1,
             "<html><head/><body><p>Advanced graph order, good for BPAP w/BU, ASV, AVAPS, IVAPS</p></body></html>"},
            {"action_Reset_Graph_Layout", "Reset Graph Heights", "", -1, "Reset sizes of graphs"},
            {"actionLeft_Daily_Sidebar", "Daily Sidebar", "F8", 1, "Show Daily Left Sidebar"},
            {"actionView_Oximetry", "Oximetry Wizard", "F7", -1, nullptr},
            {"actionImport_ZEO_Data", "Import ZEO Data", "", -1, nullptr},
            {"actionImport_Dreem_Data", "Import Dreem Data", "", -1, nullptr},
            {"actionImport_AppleHealth_Data", "Import Apple Health Data", "", -1, nullptr},
            {"actionImport_Somnopose_Data", "Import Somnopose Data", "", -1, nullptr},
            {"actionImport_Viatom_Data", "Import Viatom/Wellue Data", "", -1, nullptr},
            {"actionTime_Corrections", "Time Corrections...", "", -1,
             "Adjust device clock errors (timezone, travel, DST, reset)"},
            {"actionDrift_Analysis", "Drift Analysis...", "", -1, "Analyze and model clock drift over time"},
            {"action_Rebuild_Oximetry_Index", "Automatic Oximetry Cleanup", "", -1, nullptr},
            {"actionPurgeRangeOfDays", "Purge Range of Days...", "", -1, nullptr},
            {"actionPurgeAllTimeCorrections", "Purge All Time Corrections", "", -1, nullptr},
            {"actionPurge_Current_Day", "CPAP", "", -1, nullptr},
            {"actionPurgeCurrentDayOximetry", "Oximetry", "", -1, nullptr},
            {"actionPurgeCurrentDaySleepStage", "Sleep Stage", "", -1, nullptr},
            {"actionPurgeCurrentDayPosition", "Position", "", -1, nullptr},
            {"actionPurgeCurrentDayAllExceptNotes", "All except Notes", "", -1, nullptr},
            {"actionPurgeCurrentDayAll", "All including Notes", "", -1, nullptr},
            {"actionPurgeCurrentDaysOximetry", "Current Days", "", -1, nullptr},
            {"action_Check_for_Updates", "Check For Updates", "", -1, nullptr},
            {"actionOnline_Users_Guide", "Online Users Guide", "", -1, nullptr},
            {"actionSleep_Disorder_Terms_Glossary", "Sleep Disorder Terms Glossary", "", -1, nullptr},
            {"actionChange_Language", "Change Language", "", -1, nullptr},
            {"action_About", "About Quilm", "", -1, nullptr},
            {"actionCheck_Database_Integrity", "Check database integrity", "", -1, nullptr},
            {"actionCompress_Database", "Compress database (rarely needed)", "", -1, nullptr},
            {"actionCreate_Card_zip", "Create zip of CPAP data card", "", -1, nullptr},
            {"actionCreate_Log_zip", "Create zip of Quilm diagnostic logs", "", -1, nullptr},
            {"actionCreate_Quilm_Data_zip", "Create zip of Quilm database", "", -1, nullptr},
            {"actionSystem_Information", "System Information", "", -1, nullptr},
            {"action_CycleTabs", "-", "Ctrl+Tab", -1, "-"},
            // Set-up renames this one and takes the checked states below from the settings.
            {"actionExport_CSV", "CSV Export Wizard...", "", -1, nullptr},
            {"action_Fullscreen", "Maximize Toggle", "", 0, "Maximize window"},
            {"actionLine_Cursor", "Show Line Cursor", "Ctrl+L", 1, nullptr},
            {"actionPie_Chart", "Show Pie Chart", "F3", 0, "Show Pie Chart on Daily page"},
            {"actionDaily_Calendar", "Daily Calendar", "F9", 0, "Show Daily Calendar"},
            {"action_Sidebar_Toggle", "Right Sidebar", "F10", 0, "Show Right Sidebar"},
            {"actionShowPersonalData", "Show Personal Data", "", 1, nullptr},
            {"actionDebug", "Show Debug Pane", "", 0, nullptr},
            {"actionShow_Performance_Counters", "Show Performance Information", "", 0, nullptr},
            {"actionPrint_Report", "Print Report", "", -1, nullptr},
            {"actionManage_Reports", "Manage Reports...", "", -1, "Manage CSV export report definitions"},
            {"actionExport_Review", "Export for Review", "", -1, nullptr},
            {"actionImport_RemStar_MSeries_Data", "Import RemStar MSeries Data", "", -1, nullptr},
            {"action_Frequently_Asked_Questions", "Frequently Asked Questions", "", -1, nullptr},
            {"actionReport_a_Bug", "Report an Issue", "", -1, nullptr},
        };
        for (const auto &row : rows) {
            QTest::newRow(row.name) << row.name << row.text << row.shortcut << row.check
                                    << (row.toolTip ? QString::fromUtf8(row.toolTip)
                                                  : QString::fromUtf8(row.text).remove(QStringLiteral("...")));
        }
    }
    // After set-up with the default settings; a missing tool tip shows the text without its dots.
    void actions()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, shortcut);
        QFETCH(int, check);
        QFETCH(QString, toolTip);
        const QAction *found = action(name);
        QVERIFY(found);
        QCOMPARE(found->parent(), m_window.get());
        QCOMPARE(found->text(), text);
        QCOMPARE(found->toolTip(), toolTip);
        QCOMPARE(found->isCheckable(), check >= 0);
        if (check >= 0)
            QCOMPARE(found->isChecked(), check == 1);
        // A hidden action counts as disabled; every shown command works.
        QCOMPARE(found->isEnabled(), found->isVisible());
        if (name != QLatin1String("action_Fullscreen") && name != QLatin1String("actionPrint_Report"))
            QCOMPARE(found->shortcut().toString(), shortcut);
    }

    // Set-up hides the commands that are not offered and gives print and full screen the desktop's keys.
    void setupChangesActions()
    {
        for (const char *name : {"actionImport_RemStar_MSeries_Data", "action_Frequently_Asked_Questions",
                                 "actionReport_a_Bug", "actionExport_Review", "actionManage_Reports"})
            QVERIFY2(!action(QLatin1String(name))->isVisible(), name);
        QCOMPARE(action(QStringLiteral("actionPrint_Report"))->shortcuts(),
                 QKeySequence::keyBindings(QKeySequence::Print));
        QCOMPARE(action(QStringLiteral("action_Fullscreen"))->shortcuts(),
                 QKeySequence::keyBindings(QKeySequence::FullScreen));
        QVERIFY(!child<QMenu>("menuDatabase")->menuAction()->isVisible());
        QVERIFY(child<QPlainTextEdit>("logText")->isHidden());
        QVERIFY(child<QToolButton>("helpButton")->isHidden());
        QCOMPARE(m_window->windowTitle(), getAppNameAndVersion() + getDataFolderTitleSuffix());
    }

    // The stored choices come back at set-up: checked states, sidebar, debug pane, Database menu.
    void setupAppliesSettings()
    {
        appSettings->setShowDebug(true);
        appSettings->setShowDatabaseMenu(true);
        appSettings->setRightSidebarVisible(true);
        appSettings->setRightSidebarPanel(1);
        appSettings->setLineCursorMode(true);
        appSettings->setEnablePieChart(true);
        appSettings->setShowPersonalData(false);
        appSettings->setCalendarVisible(true);
        newWindow();
        QVERIFY(!child<QPlainTextEdit>("logText")->isHidden());
        QVERIFY(child<QMenu>("menuDatabase")->menuAction()->isVisible());
        QVERIFY(!child<QToolBox>("toolBox")->isHidden());
        QCOMPARE(child<QToolBox>("toolBox")->currentIndex(), 1);
        for (const char *name :
             {"actionDebug", "action_Sidebar_Toggle", "actionLine_Cursor", "actionPie_Chart", "actionDaily_Calendar"})
            QVERIFY2(action(QLatin1String(name))->isChecked(), name);
        QVERIFY(!action(QStringLiteral("actionShowPersonalData"))->isChecked());

        appSettings->setShowDebug(false);
        appSettings->setShowDatabaseMenu(false);
        appSettings->setRightSidebarVisible(false);
        appSettings->setRightSidebarPanel(2);
        appSettings->setLineCursorMode(false);
        appSettings->setEnablePieChart(false);
        appSettings->setShowPersonalData(true);
        appSettings->setCalendarVisible(false);
    }

    void tabsAndButtonsFollowProfile_data()
    {
        QTest::addColumn<bool>("withDevice");
        QTest::newRow("no device") << false;
        QTest::newRow("a CPAP") << true;
    }
    // Without a profile: the selector and a disabled Statistics tab, every data button off. A
    // profile adds Welcome, Daily and Overview; the data views open only when it holds a device.
    void tabsAndButtonsFollowProfile()
    {
        QFETCH(bool, withDevice);
        QTabWidget *tabs = m_window->tabWidget();
        QCOMPARE(tabTexts(tabs), (QStringList{txtProfile, QStringLiteral("Statistics")}));
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(!tabs->isTabEnabled(1));
        const QStringList buttons = split("importButton oximetryButton dailyButton overviewButton statisticsButton");
        for (const QString &name : buttons)
            QVERIFY2(!m_window->findChild<QToolButton *>(name)->isEnabled(), qPrintable(name));

        QList<MachineInfo> machines;
        if (withDevice)
            machines << cpap(QStringLiteral("ResMed"), QStringLiteral("S1"));
        openProfile(machines);
        QCOMPARE(tabTexts(tabs), (QStringList{txtProfile, QStringLiteral("Welcome"), txtDaily, txtOverview,
                                       QStringLiteral("Statistics")}));
        QCOMPARE(tabs->indexOf(m_window->getDaily()), 2);
        QCOMPARE(tabs->indexOf(m_window->overview()), 3);
        QCOMPARE(m_window->dailyPage(), m_window->getDaily());
        // The overview shares the daily page's graph view.
        QCOMPARE(m_window->overview()->graphView->sharedView(), m_window->getDaily()->graphView());
        QVERIFY(child<QToolButton>("importButton")->isEnabled());
        QVERIFY(child<QToolButton>("oximetryButton")->isEnabled());
        for (const char *name : {"dailyButton", "overviewButton", "statisticsButton"})
            QCOMPARE(child<QToolButton>(name)->isEnabled(), withDevice);
        QVERIFY(tabs->isTabEnabled(1));
        for (int tab = 2; tab <= 4; ++tab)
            QCOMPARE(tabs->isTabEnabled(tab), withDevice);

        m_window->enableDataTabs(!withDevice);
        QVERIFY(tabs->isTabEnabled(1));
        for (int tab = 2; tab <= 4; ++tab)
            QCOMPARE(tabs->isTabEnabled(tab), !withDevice);

        QPointer<QWidget> overview = m_window->overview();
        m_window->closeCurrentProfile();
        QVERIFY(!m_window->getDaily());
        QVERIFY(!m_window->dailyPage());
        QVERIFY(!m_window->overview());
        QVERIFY(overview.isNull());
        QCOMPARE(tabTexts(tabs), (QStringList{txtProfile, QStringLiteral("Statistics")}));
        QCOMPARE(tabs->isTabEnabled(1), !withDevice);
        QVERIFY(child<QToolButton>("importButton")->isEnabled());
    }

    void startupOpensLastProfile_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::addColumn<bool>("autoOpen");
        QTest::addColumn<bool>("opened");
        QTest::newRow("window") << false << true << true;
        QTest::newRow("not asked to") << false << false << false;
        QTest::newRow("batch never starts up") << true << true << false;
    }
    // Shortly after set-up the window reopens the last profile and shows the start tab, unless it
    // runs in batch mode; otherwise the profile selector stays in front.
    void startupOpensLastProfile()
    {
        QFETCH(bool, batch);
        QFETCH(bool, autoOpen);
        QFETCH(bool, opened);
        openProfile({cpap(QStringLiteral("ResMed"), QStringLiteral("S1"))});
        m_window->closeCurrentProfile();
        appSettings->setAutoOpenLastUsed(autoOpen);
        appSettings->setOpenTabAtStart(2);
        newWindow(batch);
        QTest::qWait(200);
        appSettings->setAutoOpenLastUsed(false);
        appSettings->setOpenTabAtStart(1);
        QCOMPARE(p_profile != nullptr, opened);
        QCOMPARE(m_window->tabWidget()->currentIndex(), opened ? 2 : 0);
    }

    // View Daily and Overview click their sidebar buttons; a disabled button refuses. View Statistics
    // switches through its own slot alone, without clicking the button as well.
    void viewActionsClickSidebarButtons()
    {
        const std::pair<const char *, const char *> pairs[] = {{"actionView_Daily", "dailyButton"},
                                                               {"actionView_Overview", "overviewButton"}};
        for (const auto &[actionName, buttonName] : pairs) {
            QSignalSpy clicks(child<QToolButton>(buttonName), &QAbstractButton::clicked);
            action(QLatin1String(actionName))->trigger();
            QCOMPARE(clicks.count(), 0);
        }
        openProfile({cpap(QStringLiteral("ResMed"), QStringLiteral("S1"))});
        for (const auto &[actionName, buttonName] : pairs) {
            QSignalSpy clicks(child<QToolButton>(buttonName), &QAbstractButton::clicked);
            action(QLatin1String(actionName))->trigger();
            QCOMPARE(clicks.count(), 1);
        }
        QSignalSpy statisticsClicks(child<QToolButton>("statisticsButton"), &QAbstractButton::clicked);
        action(QStringLiteral("actionView_Statistics"))->trigger();
        QCOMPARE(m_window->tabWidget()->currentWidget(), child<QWidget>("statisticsTab"));
        QCOMPARE(statisticsClicks.count(), 0);
    }

    // The Import button runs the Import command, which without a profile refuses.
    void importButtonRunsImportCommand()
    {
        LogCapture log;
        child<QToolButton>("importButton")->setEnabled(true);
        child<QToolButton>("importButton")->click();
        QVERIFY2(!log.texts(QtWarningMsg).isEmpty() || !log.texts(QtDebugMsg).isEmpty() || !log.texts(QtInfoMsg).isEmpty(),
                 "the Import command left no trace");
    }

    // Exit goes through the close sequence, which stores the geometry under the folder's name.
    void exitStoresGeometry_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("normal") << false;
        QTest::newRow("maximised") << true;
    }
    void exitStoresGeometry()
    {
        QFETCH(bool, maximised);
        if (maximised)
            m_window->setWindowState(Qt::WindowMaximized);
        action(QStringLiteral("action_Exit"))->trigger();
        QSettings settings;
        QVERIFY(settings.contains(storedGeometryKey(QStringLiteral("MainWindow/geometry"))));
        QCOMPARE(settings.contains(storedGeometryKey(QStringLiteral("MainWindow/frameTopLeft"))), !maximised);
        QCOMPARE(settings.value(QStringLiteral("Fingerprint")).toString(), getFingerprint());
        QCOMPARE(getFingerprint().size(), 64);

        // A second close event does nothing more.
        settings.remove(storedGeometryKey(QStringLiteral("MainWindow/geometry")));
        LogCapture log;
        QCloseEvent again;
        QCoreApplication::sendEvent(m_window.get(), &again);
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Qt is still calling closevent multiple times")), 1);
        QVERIFY(!QSettings().contains(storedGeometryKey(QStringLiteral("MainWindow/geometry"))));
    }

    // A window opens where the last one of this data folder closed; without a stored geometry it
    // takes the form's size, shrunk to the screen.
    void geometryRestored()
    {
        const QRect available = m_window->screen()->availableGeometry();
        QVERIFY(available.contains(QRect(m_window->pos(), m_window->size())));
        QCOMPARE(m_window->size(), QSize(1023, 804).boundedTo(available.size() - QSize(40, 80)));

        m_window->setGeometry(QRect(QPoint(30, 40), QSize(500, 400)));
        m_window->close();
        newWindow();
        QCOMPARE(m_window->size(), QSize(500, 400));
        QCOMPARE(m_window->pos(), QPoint(30, 40));
    }

    void notificationBalloon_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        const QString app = getAppNameAndVersion();
        QTest::newRow("no desktop") << QString() << "Import" << "Import|Done|5000";
        QTest::newRow("gnome") << "gnome-xorg" << "Import" << "Import|Done\n|5000";
        QTest::newRow("capital GNOME") << "GNOME" << "" << app + "|Done|5000";
        QTest::newRow("kde") << "plasma" << "" << app + "|Done|5000";
    }
    // With a tray that shows messages a notification is a balloon, even with nobody at the screen.
    void notificationBalloon()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, title);
        QFETCH(QString, expected);
        const QByteArray old = qgetenv("DESKTOP_SESSION");
        if (desktop.isNull())
            qunsetenv("DESKTOP_SESSION");
        else
            qputenv("DESKTOP_SESSION", desktop.toUtf8());
        m_window->showNotification(QStringLiteral("Done"), title, 5000);
        qputenv("DESKTOP_SESSION", old);
        QCOMPARE(m_tray.messages, QStringList{expected});
        QVERIFY(!m_window->findChild<NotifyMessageBox *>());
    }

    // The tray shows the logo with a menu: the name (disabled), About and Exit; Exit closes the window.
    void trayMenu()
    {
        QVERIFY(m_tray.shown);
        QCOMPARE(m_tray.iconPath, QStringLiteral(":/icons/logo-sm.png"));
        // A desktop tray shows nothing for an icon that cannot be loaded.
        QVERIFY(!QPixmap(m_tray.iconPath).isNull());
        QVERIFY(m_tray.menu);
        QStringList texts;
        for (const QAction *entry : m_tray.menu->actions())
            texts << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
        QCOMPARE(texts, (QStringList{getAppNameAndVersion(), QStringLiteral("-"), QStringLiteral("About"),
                                     QStringLiteral("-"), QStringLiteral("Exit")}));
        QVERIFY(!m_tray.menu->actions().first()->isEnabled());
        m_tray.menu->actions().last()->trigger();
        QVERIFY(QSettings().contains(storedGeometryKey(QStringLiteral("MainWindow/geometry"))));
        QVERIFY(!m_tray.menu); // the close sequence lets the tray go
    }

    void notificationBoxInsteadOfBalloon_data()
    {
        QTest::addColumn<bool>("trayMessages");
        QTest::addColumn<bool>("boxOption");
        QTest::newRow("no tray") << false << false;
        QTest::newRow("box preferred") << true << true;
    }
    // Without a tray that shows messages, or when the box is preferred, the counting box is used:
    // the window's own, which the window manager keeps above it (a box of its own came up behind
    // the window the progress dialog gave the focus back to).
    void notificationBoxInsteadOfBalloon()
    {
        QFETCH(bool, trayMessages);
        QFETCH(bool, boxOption);
        m_tray = TrayRecord();
        m_tray.canShowMessages = trayMessages;
        appSettings->setNotifyMessagBoxOption(boxOption);
        newWindow();
        QCOMPARE(m_tray.shown, trayMessages);
        Prompts::setInteractive(true);
        m_window->showNotification(QStringLiteral("Done"), QString(), 5000);
        appSettings->setNotifyMessagBoxOption(false);
        QVERIFY(m_tray.messages.isEmpty());
        const auto boxes = m_window->findChildren<NotifyMessageBox *>();
        QCOMPARE(boxes.size(), 1);
        NotifyMessageBox *note = boxes.first();
        note->onTimeout();
        QVERIFY(note->box());
        QCOMPARE(note->box()->windowTitle(), getAppNameAndVersion());
        QCOMPARE(note->box()->text(), QStringLiteral("Done"));
        QCOMPARE(note->box()->parentWidget(), m_window.get());
        QVERIFY(note->box()->isWindow());
        note->onTerminate();
        QTRY_VERIFY(!note->box());
    }

    // However the pages grew the window, once shown its whole frame lies in the screen's free area.
    void frameFitsTheScreen()
    {
        newWindow();
        const QRect room = m_window->screen()->availableGeometry();
        const QSize least = m_window->minimumSizeHint().expandedTo(m_window->minimumSize());
        if (least.width() > room.width() || least.height() > room.height())
            QSKIP("The screen is smaller than the window can be");
        m_window->resize(room.width() + 200, room.height() + 100);
        m_window->move(room.left() + 50, room.top() + 80);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY2(room.contains(m_window->frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4")
                                    .arg(m_window->frameGeometry().x())
                                    .arg(m_window->frameGeometry().y())
                                    .arg(m_window->frameGeometry().width())
                                    .arg(m_window->frameGeometry().height())));
    }

    // A window last closed on a larger screen opens on a laptop's, with a profile of every kind of
    // device, the Welcome page of both summaries and the card warning, and the sidebar open: the
    // tall page scrolls instead of setting the window's least height, and the whole frame, sidebar
    // titles included, lies on the screen.
    void fitsLaptopScreens_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1366x728") << QSize(1366, 728);
        QTest::newRow("1280x720") << QSize(1280, 720);
    }
    void fitsLaptopScreens()
    {
        QFETCH(QSize, screen);
        const QString name = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
        if (testfiles::screenOfChild().isEmpty()) {
            const QString failure = testfiles::failureOnScreen(QStringLiteral("tst_mainWindowFrame"),
                                                               QStringLiteral("TestMainWindowFrame"),
                                                               QStringLiteral("fitsLaptopScreens"), screen);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        QCOMPARE(m_window->screen()->availableGeometry().size(), screen);
        m_window->setGeometry(QRect(QPoint(60, 40), QSize(1600, 1000)));
        m_window->close();
        newWindow();
        // Shown first: without OpenGL a shown window cannot hold the Daily page, which is then left out.
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        openEveryDeviceKind();
        action(QStringLiteral("action_Sidebar_Toggle"))->setChecked(true);
        auto *welcome = m_window->findChild<Welcome *>();
        m_window->tabWidget()->setCurrentWidget(welcome);

        const QRect room = m_window->screen()->availableGeometry();
        QTRY_VERIFY2(room.contains(m_window->frameGeometry()),
                     qPrintable(QStringLiteral("%1x%2, at least %3x%4")
                                    .arg(m_window->frameGeometry().width())
                                    .arg(m_window->frameGeometry().height())
                                    .arg(m_window->minimumSize().width())
                                    .arg(m_window->minimumSize().height())));
        const QSize least = m_window->minimumSizeHint().expandedTo(m_window->minimumSize());
        QVERIFY(least.width() <= screen.width() && least.height() <= screen.height());
        const auto *toolBox = child<QToolBox>("toolBox");
        QVERIFY(toolBox->isVisible());
        QVERIFY(toolBox->width() >= toolBox->minimumWidth());
        QVERIFY(m_window->tabWidget()->width() >= m_window->tabWidget()->minimumSizeHint().width());
        // The page keeps its least height and scrolls; the summaries show whole.
        auto *scroll = welcome->findChild<QScrollArea *>(QStringLiteral("welcomeScroll"));
        QVERIFY(scroll);
        QTRY_VERIFY(welcome->findChild<QTextBrowser *>(QStringLiteral("cpapInfo"))->minimumHeight() > 0);
        QCoreApplication::processEvents();
        QVERIFY(scroll->widget()->height() >= scroll->widget()->minimumSizeHint().height());
        QVERIFY(scroll->verticalScrollBar()->isVisible());
        for (const char *name : {"cpapInfo", "oxiInfo"}) {
            const auto *browser = welcome->findChild<QTextBrowser *>(QLatin1String(name));
            QVERIFY2(browser->isVisible() && browser->height() >= browser->minimumHeight(), name);
        }
        QVERIFY(welcome->findChild<QFrame *>(QStringLiteral("S9Warning"))->isVisible());
        QVERIFY(m_window->grab().save(testfiles::picturePath(QStringLiteral("mainWindow-%1.png").arg(name))));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QVERIFY(m_window->grab().save(testfiles::picturePath(QStringLiteral("mainWindow-%1-scrolled.png").arg(name))));
    }

    // A window closed maximised opens maximised.
    void maximisedStateIsRestored()
    {
        newWindow();
        m_window->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(m_window->isMaximized());
        m_window->close();
        newWindow();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(m_window->isMaximized());
    }

    // A notification owned by a modal dialog (the import reminder over the folder dialog) is the
    // dialog's child: a window of its own would sit behind the dialog, out of reach.
    void notificationOwnedByADialog()
    {
        m_tray = TrayRecord();
        m_tray.canShowMessages = false;
        newWindow();
        Prompts::setInteractive(true);
        QDialog dialog(m_window.get());
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        m_window->showNotification(QStringLiteral("Reminder"), QString(), 8000, &dialog);
        QVERIFY(!m_window->findChild<NotifyMessageBox *>(QString(), Qt::FindDirectChildrenOnly));
        NotifyMessageBox *note = dialog.findChild<NotifyMessageBox *>();
        QVERIFY(note);
        QCOMPARE(note->secondsLeft(), 8);
        note->onTimeout();
        QVERIFY(note->box());
        QCOMPARE(note->box()->parentWidget(), &dialog);
        QVERIFY(note->box()->isVisible());
        QCOMPARE(note->box()->text(), QStringLiteral("Reminder"));
    }

    // Nobody sees a notification in batch mode: a log line instead, not even a balloon.
    void batchNotificationIsLogged()
    {
        newWindow(true);
        LogCapture log;
        m_window->showNotification(QStringLiteral("Done"), QStringLiteral("Import"), 5000);
        QCOMPARE(log.texts(QtInfoMsg), QStringList{QStringLiteral("Notification: Import: Done")});
        QVERIFY(!m_window->findChild<NotifyMessageBox *>());
    }

    void notificationSeconds_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("seconds");
        QTest::newRow("5000") << 5000 << 5;
        QTest::newRow("4001") << 4001 << 5;
        QTest::newRow("4000") << 4000 << 4;
        QTest::newRow("1500 raised") << 1500 << 4;
        QTest::newRow("zero") << 0 << 4;
        QTest::newRow("negative") << -3000 << 4;
    }
    void notificationSeconds()
    {
        QFETCH(int, ms);
        QFETCH(int, seconds);
        m_tray.canShowMessages = false;
        newWindow();
        Prompts::setInteractive(true);
        m_window->showNotification(QStringLiteral("Done"), QString(), ms);
        const NotifyMessageBox *note = m_window->findChild<NotifyMessageBox *>();
        QVERIFY(note);
        QCOMPARE(note->secondsLeft(), seconds);
        QCOMPARE(note->state(), int(NotifyMessageBox::Waiting));
    }

    // The box counts down each second and closes at zero.
    void countdownClosesTheBox()
    {
        NotifyMessageBox note(nullptr, QStringLiteral("Title"), QStringLiteral("Text"), 4, QString());
        QVERIFY(!note.box());
        note.onTimeout();
        QCOMPARE(note.state(), int(NotifyMessageBox::Counting));
        QPointer<QMessageBox> box = note.box();
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->informativeText(), QStringLiteral("Notification expires in 4 seconds."));
        QStringList buttons;
        for (const QAbstractButton *button : box->buttons())
            buttons << button->text();
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("Dismiss"), QStringLiteral("Stop Timer")}));
        for (int left = 3; left >= 1; --left) {
            note.onTimeout();
            QCOMPARE(box->informativeText(), QStringLiteral("Notification expires in %1 seconds.").arg(left));
        }
        note.onTimeout();
        QCOMPARE(note.state(), int(NotifyMessageBox::Stopped));
        QTRY_VERIFY(box.isNull() || !box->isVisible());
    }

    // Stop Timer keeps the message up without a countdown; Dismiss closes it for good.
    void stopTimerThenDismiss()
    {
        NotifyMessageBox note(nullptr, QStringLiteral("Title"), QStringLiteral("Text"), 4, QStringLiteral("%1 left"));
        note.onTimeout();
        QCOMPARE(note.box()->informativeText(), QStringLiteral("4 left"));
        QAbstractButton *stop = nullptr;
        for (QAbstractButton *button : note.box()->buttons()) {
            if (button->text() == QLatin1String("Stop Timer"))
                stop = button;
        }
        QVERIFY(stop);
        stop->click();
        QCOMPARE(note.state(), int(NotifyMessageBox::Stopped));
        QPointer<QMessageBox> kept = note.box();
        QVERIFY(kept && kept->isVisible());
        QCOMPARE(kept->buttons().size(), 1);
        QVERIFY(kept->informativeText().isEmpty());
        for (int i = 0; i < 6; ++i)
            note.onTimeout();
        QVERIFY(kept && kept->isVisible());

        kept->buttons().first()->click();
        QTRY_VERIFY(kept.isNull() || !kept->isVisible());
    }

    void dismissDuringCountdown()
    {
        NotifyMessageBox note(nullptr, QStringLiteral("Title"), QStringLiteral("Text"), 5, QString());
        note.onTimeout();
        QPointer<QMessageBox> box = note.box();
        QTest::keyClick(box.data(), Qt::Key_Escape);
        QTRY_VERIFY(box.isNull() || !box->isVisible());
        note.onTimeout();
        QCOMPARE(note.secondsLeft(), 5);
    }

    void cardReminderAtClose_data()
    {
        QTest::addColumn<bool>("reminder");
        QTest::addColumn<bool>("imported");
        QTest::addColumn<bool>("shown");
        QTest::newRow("card imported") << true << true << true;
        QTest::newRow("reminder off") << false << true << false;
        QTest::newRow("no card yet") << true << false << false;
    }
    void cardReminderAtClose()
    {
        QFETCH(bool, reminder);
        QFETCH(bool, imported);
        QFETCH(bool, shown);
        appSettings->setRemoveCardReminder(reminder);
        appSettings->setHasSDCardImport(imported);
        m_window->close();
        appSettings->setRemoveCardReminder(true);
        appSettings->setHasSDCardImport(false);
        const QStringList expected{
            QStringLiteral("Quilm Reminder|Don't forget to place your datacard back in your CPAP device|5000")};
        QCOMPARE(m_tray.messages, shown ? expected : QStringList());
    }

    // One entry per device: CPAPs to rebuild, every device but the journal to purge.
    void machineMenus()
    {
        openProfile({cpap(QStringLiteral("R&D"), QStringLiteral("S1")), cpap(QString(), QStringLiteral("S2")),
                     MachineInfo(MT_OXIMETER, 0, QStringLiteral("Oxi"), QStringLiteral("Contec"), QStringLiteral("CMS50"),
                                 QString(), QStringLiteral("X9"), QString()),
                     MachineInfo(MT_JOURNAL, 0, QStringLiteral("Journal"), QString(), QString(), QString(),
                                 QStringLiteral("J1"), QString())});
        for (int round = 0; round < 2; ++round) {
            m_window->populateMachineMenus();
            QStringList rebuild;
            for (const QAction *entry : child<QMenu>("menu_Rebuild_CPAP_Data")->actions())
                rebuild << entry->text() + QLatin1Char('=') + entry->data().toString();
            rebuild.sort();
            QCOMPARE(rebuild, (QStringList{QStringLiteral("R&&D One S1=ResMed:S1"),
                                           QStringLiteral("ResMed One S2=ResMed:S2")}));
            QStringList purge;
            for (const QAction *entry : child<QMenu>("menuPurge_CPAP_Data")->actions())
                purge << entry->text();
            purge.sort();
            QCOMPARE(purge, (QStringList{QStringLiteral("Contec CMS50 X9"), QStringLiteral("R&&D One S1"),
                                         QStringLiteral("ResMed One S2")}));
        }
    }

    // The search icon shows exactly while the bookmark filter is empty.
    void bookmarkFilterIcon()
    {
        auto *filter = child<QLineEdit>("filterBookmarks");
        QCOMPARE(filter->actions().size(), 1);
        QAction *icon = filter->actions().first();
        filter->setText(QStringLiteral("mask"));
        QVERIFY(!icon->isVisible());
        filter->clear();
        QVERIFY(icon->isVisible());
    }

    void debugPaneTakesLines()
    {
        m_window->logMessage(QStringLiteral("first"));
        m_window->appendLog(QStringLiteral("second"));
        QCOMPARE(child<QPlainTextEdit>("logText")->toPlainText(), QStringLiteral("first\nsecond"));
    }

    // The frame as a user sees it, for a look at the picture.
    void drawsFrame()
    {
        appSettings->setRightSidebarVisible(true);
        appSettings->setShowDebug(true);
        newWindow();
        appSettings->setRightSidebarVisible(false);
        appSettings->setShowDebug(false);
        // Shown first, as start-up does: without OpenGL the page with graphs is then left out.
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        openProfile({cpap(QStringLiteral("ResMed"), QStringLiteral("S1"))});
        m_window->logMessage(QStringLiteral("Debug pane line"));
        QCoreApplication::processEvents();
        const QImage image = m_window->grab().toImage();
        QVERIFY(image.save(testfiles::picturePath(QStringLiteral("mainWindowFrame.png"))));
        QCOMPARE(image.size() / image.devicePixelRatio(), m_window->size());
    }
};

#include "support/testMain.h"
QUILM_TEST_MAIN(TestMainWindowFrame)
#include "tst_mainWindowFrame.moc"
