#pragma once

class MyTextBrowser;
class QAction;
class QDateEdit;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QTextBrowser;
class QToolBox;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The main window's widgets, actions and menus, one member per object named as the object. It owns
// nothing: Qt's parents do, so the window's destruction takes them all.
struct MainWindowForm
{
    // Builds everything on the window, applies the texts, makes the fixed connections and then
    // connects the window's on_<object>_<signal> slots by name. Call once, first thing.
    void setupUi(QMainWindow *window);

    // File
    QAction *actionDatabaseNew = nullptr;
    QAction *actionDatabaseOpen = nullptr;
    QAction *actionDatabaseDelete = nullptr;
    QAction *action_Import_Data = nullptr;
    QAction *action_Preferences = nullptr;
    QAction *action_Edit_Profile = nullptr;
    QAction *actionPrint_Report = nullptr;
    QAction *actionExport_CSV = nullptr;
    QAction *actionExport_V1_CSV = nullptr;
    QAction *actionExport_Journal_Notes = nullptr;
    QAction *action_Import_Quilm_Data = nullptr;
    QAction *actionBackup_Profile = nullptr;
    QAction *actionRestore_Profile = nullptr;
    QAction *actionShare_Profile = nullptr;
    QAction *actionExport_Journal = nullptr;
    QAction *actionImport_Journal = nullptr;
    QAction *action_Exit = nullptr;
    // View
    QAction *actionView_Daily = nullptr;
    QAction *actionView_Overview = nullptr;
    QAction *actionView_Statistics = nullptr;
    QAction *action_Fullscreen = nullptr;
    QAction *action_Screenshot = nullptr;
    QAction *action_Standard_Graph_Order = nullptr;
    QAction *action_Advanced_Graph_Order = nullptr;
    QAction *action_Reset_Graph_Layout = nullptr;
    QAction *actionLine_Cursor = nullptr;
    QAction *actionPie_Chart = nullptr;
    QAction *actionLeft_Daily_Sidebar = nullptr;
    QAction *actionDaily_Calendar = nullptr;
    QAction *action_Sidebar_Toggle = nullptr;
    QAction *actionShowPersonalData = nullptr;
    // Data
    QAction *actionView_Oximetry = nullptr;
    QAction *actionImport_ZEO_Data = nullptr;
    QAction *actionImport_Dreem_Data = nullptr;
    QAction *actionImport_AppleHealth_Data = nullptr;
    QAction *actionImport_Somnopose_Data = nullptr;
    QAction *actionImport_Viatom_Data = nullptr;
    QAction *actionImport_RemStar_MSeries_Data = nullptr;
    QAction *actionTime_Corrections = nullptr;
    QAction *actionDrift_Analysis = nullptr;
    QAction *action_Rebuild_Oximetry_Index = nullptr;
    QAction *actionPurgeRangeOfDays = nullptr;
    QAction *actionPurgeAllTimeCorrections = nullptr;
    QAction *actionPurge_Current_Day = nullptr;
    QAction *actionPurgeCurrentDayOximetry = nullptr;
    QAction *actionPurgeCurrentDaySleepStage = nullptr;
    QAction *actionPurgeCurrentDayPosition = nullptr;
    QAction *actionPurgeCurrentDayAllExceptNotes = nullptr;
    QAction *actionPurgeCurrentDayAll = nullptr;
    QAction *actionPurgeCurrentDaysOximetry = nullptr;
    // Help
    QAction *action_Check_for_Updates = nullptr;
    QAction *actionOnline_Users_Guide = nullptr;
    QAction *action_Frequently_Asked_Questions = nullptr;
    QAction *actionSleep_Disorder_Terms_Glossary = nullptr;
    QAction *actionChange_Language = nullptr;
    QAction *action_About = nullptr;
    QAction *actionDebug = nullptr;
    QAction *actionShow_Performance_Counters = nullptr;
    QAction *actionCheck_Database_Integrity = nullptr;
    QAction *actionCompress_Database = nullptr;
    QAction *actionCreate_Card_zip = nullptr;
    QAction *actionCreate_Log_zip = nullptr;
    QAction *actionCreate_Quilm_Data_zip = nullptr;
    QAction *actionReport_a_Bug = nullptr;
    QAction *actionSystem_Information = nullptr;
    // In no menu.
    QAction *action_CycleTabs = nullptr;
    QAction *actionManage_Reports = nullptr;
    QAction *actionExport_Review = nullptr;

    QWidget *centralwidget = nullptr;
    QVBoxLayout *verticalLayout_3 = nullptr;
    QSplitter *mainsplitter = nullptr;
    QSplitter *logsplitter = nullptr;
    QTabWidget *tabWidget = nullptr;
    QWidget *statisticsTab = nullptr;
    QVBoxLayout *verticalLayout_7 = nullptr;
    MyTextBrowser *statisticsView = nullptr;
    QFrame *frame_3 = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QLabel *reportModeLabel = nullptr;
    QRadioButton *reportModeStandard = nullptr;
    QRadioButton *reportModeMonthly = nullptr;
    QRadioButton *reportModeRange = nullptr;
    QDateEdit *statStartDate = nullptr;
    QLabel *statEnableEndDisplay = nullptr;
    QDateEdit *statEndDate = nullptr;
    QPlainTextEdit *logText = nullptr;
    QToolBox *toolBox = nullptr;
    QWidget *navPage = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QToolButton *profilesButton = nullptr;
    QToolButton *statisticsButton = nullptr;
    QToolButton *dailyButton = nullptr;
    QToolButton *overviewButton = nullptr;
    QToolButton *oximetryButton = nullptr;
    QToolButton *importButton = nullptr;
    QToolButton *helpButton = nullptr;
    QWidget *bookmarksPage = nullptr;
    QVBoxLayout *verticalLayout_5 = nullptr;
    QFrame *frame_2 = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLineEdit *filterBookmarks = nullptr;
    QToolButton *filterBookmarksButton = nullptr;
    QTextBrowser *bookmarkView = nullptr;
    QWidget *recordsPage = nullptr;
    QVBoxLayout *verticalLayout_6 = nullptr;
    QTextBrowser *recordsBox = nullptr;

    QMenuBar *menubar = nullptr;
    QMenu *menu_File = nullptr;
    QMenu *menuDatabase = nullptr;
    QMenu *menuDatabaseRecent = nullptr;
    QMenu *menuExp_ort_CSV_Data = nullptr;
    QMenu *menuProfiles = nullptr;
    QMenu *menuJournals = nullptr;
    QMenu *menu_View = nullptr;
    QMenu *menu_Reset_Graphs = nullptr;
    QMenu *menu_Data = nullptr;
    QMenu *menu_Rebuild_CPAP_Data = nullptr;
    QMenu *menu_Advanced = nullptr;
    QMenu *menuPurge_Current_Selected_Day = nullptr;
    QMenu *menuPurge_CPAP_Data = nullptr;
    QMenu *menuPurge_Oximetry_Data = nullptr;
    QMenu *menu_Help = nullptr;
    QMenu *menuTroubleshooting = nullptr;

private:
    void createActions(QMainWindow *window);
    void buildTabArea();
    void buildSidebar();
    void buildMenus(QMainWindow *window);
    void retranslateUi();
};
