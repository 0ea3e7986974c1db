#include "app/mainwindow/mainWindowForm.h"

#include "pages/myTextBrowser.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpacerItem>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

enum Check { NotCheckable, Unchecked, Checked };

struct ActionSpec
{
    QAction *MainWindowForm::*member;
    const char *name;
    const char *text;
    const char *shortcut;
    Check check;
    const char *toolTip;
};

// Texts are looked up at retranslation, so they stay plain source strings here.
const ActionSpec kActions[] = {
    {&MainWindowForm::actionDatabaseNew, "actionDatabaseNew", QT_TRANSLATE_NOOP("MainWindow", "New..."), "", NotCheckable,
     QT_TRANSLATE_NOOP("MainWindow", "Create a new Quilm database in a chosen folder")},
    {&MainWindowForm::actionDatabaseOpen, "actionDatabaseOpen", QT_TRANSLATE_NOOP("MainWindow", "Open..."), "",
     NotCheckable, QT_TRANSLATE_NOOP("MainWindow", "Open an existing Quilm database folder")},
    {&MainWindowForm::actionDatabaseDelete, "actionDatabaseDelete", QT_TRANSLATE_NOOP("MainWindow", "Delete..."), "",
     NotCheckable, QT_TRANSLATE_NOOP("MainWindow", "Permanently delete a non-active Quilm database")},
    {&MainWindowForm::action_Import_Data, "action_Import_Data", QT_TRANSLATE_NOOP("MainWindow", "Import CPAP Card Data"),
     "Shift+F2", NotCheckable, nullptr},
    {&MainWindowForm::action_Preferences, "action_Preferences", QT_TRANSLATE_NOOP("MainWindow", "Preferences"), "",
     NotCheckable, nullptr},
    {&MainWindowForm::action_Edit_Profile, "action_Edit_Profile", QT_TRANSLATE_NOOP("MainWindow", "Edit Profile"), "",
     NotCheckable, nullptr},
    {&MainWindowForm::actionPrint_Report, "actionPrint_Report", QT_TRANSLATE_NOOP("MainWindow", "Print Report"), "",
     NotCheckable, nullptr},
    {&MainWindowForm::actionExport_CSV, "actionExport_CSV", QT_TRANSLATE_NOOP("MainWindow", "CSV Export Wizard"), "",
     NotCheckable, nullptr},
    {&MainWindowForm::actionExport_V1_CSV, "actionExport_V1_CSV",
     QT_TRANSLATE_NOOP("MainWindow", "Version 1 CSV Reports..."), "", NotCheckable,
     QT_TRANSLATE_NOOP("MainWindow", "Export data in Quilm 1.7.x CSV format")},
    {&MainWindowForm::actionExport_Journal_Notes, "actionExport_Journal_Notes",
     QT_TRANSLATE_NOOP("MainWindow", "Journal Notes..."), "", NotCheckable,
     QT_TRANSLATE_NOOP("MainWindow", "Export journal notes for a date range to HTML or Markdown")},
    {&MainWindowForm::action_Import_Quilm_Data, "action_Import_Quilm_Data",
     QT_TRANSLATE_NOOP("MainWindow", "Import from Quilm..."), "", NotCheckable,
     QT_TRANSLATE_NOOP("MainWindow", "Import profile from file-based Quilm")},
    {&MainWindowForm::actionBackup_Profile, "actionBackup_Profile", QT_TRANSLATE_NOOP("MainWindow", "Backup Profile..."),
     "", NotCheckable, QT_TRANSLATE_NOOP("MainWindow", "Back up the current profile to a .quilm file")},
    {&MainWindowForm::actionRestore_Profile, "actionRestore_Profile",
     QT_TRANSLATE_NOOP("MainWindow", "Restore Profile..."), "", NotCheckable,
     QT_TRANSLATE_NOOP("MainWindow", "Restore a profile from a .quilm backup file")},
    {&MainWindowForm::actionShare_Profile, "actionShare_Profile", QT_TRANSLATE_NOOP("MainWindow", "Share Profile..."), "",
     NotCheckable, QT_TRANSLATE_NOOP("MainWindow", "Prepare profile data for sharing with another Quilm user")},
    {&MainWindowForm::actionExport_Journal, "actionExport_Journal", QT_TRANSLATE_NOOP("MainWindow", "Export Journal..."),
     "", NotCheckable, nullptr},
    {&MainWindowForm::actionImport_Journal, "actionImport_Journal", QT_TRANSLATE_NOOP("MainWindow", "Import Journal"), "",
     NotCheckable, nullptr},
    {&MainWindowForm::action_Exit, "action_Exit", QT_TRANSLATE_NOOP("MainWindow", "Exit"), "", NotCheckable, nullptr},

    {&MainWindowForm::actionView_Daily, "actionView_Daily", QT_TRANSLATE_NOOP("MainWindow", "View Daily"), "F5",
     NotCheckable, QT_TRANSLATE_NOOP("MainWindow", "Show Daily view")},
    {&MainWindowForm::actionView_Overview, "actionView_Overview", QT_TRANSLATE_NOOP("MainWindow", "View Overview"), "F6",
     NotCheckable, QT_TRANSLATE_NOOP("MainWindow", "Show Overview view")},
    {&MainWindowForm::actionView_Statistics, "actionView_Statistics",
     QT_TRANSLATE_NOOP("MainWindow", "View Statistics"), "F4", NotCheckable,
     QT_TRANSLATE_NOOP("MainWindow", "Show Statistics view")},
    {&MainWindowForm::action_Fullscreen, "action_Fullscreen", QT_TRANSLATE_NOOP("MainWindow", "Maximize Toggle"), "F11",
     Unchecked, QT_TRANSLATE_NOOP("MainWindow", "Maximize window")},
    {&MainWindowForm::action_Screenshot, "action_Screenshot", QT_TRANSLATE_NOOP("MainWindow", "Take Screenshot"), "F12",
     NotCheckable, nullptr},
    {&MainWindowForm::action_Standard_Graph_Order, "action_Standard_Graph_Order",
     QT_TRANSLATE_NOOP("MainWindow", "Standard - CPAP, APAP"), "", NotCheckable,
     QT_TRANSLATE_NOOP("MainWindow",
                       "<html><head/><body><p>Standard graph order, good for CPAP, APAP,  Basic BPAP</p></body></html>")},
    {&MainWindowForm::action_Advanced_Graph_Order, "action_Advanced_Graph_Order",
     QT_TRANSLATE_NOOP("MainWindow", "Advanced - BPAP, ASV"), "", NotCheckable,
     QT_TRANSLATE_NOOP("MainWindow",
                       "<html><head/><body><p>Advanced graph order, good for BPAP w/BU, ASV, AVAPS, IVAPS</p></body></html>")},
    {&MainWindowForm::action_Reset_Graph_Layout, "action_Reset_Graph_Layout",
     QT_TRANSLATE_NOOP("MainWindow", "Reset Graph Heights"), "", NotCheckable,
     QT_TRANSLATE_NOOP("MainWindow", "Reset sizes of graphs")},
    {&MainWindowForm::actionLine_Cursor, "actionLine_Cursor", QT_TRANSLATE_NOOP("MainWindow", "Show Line Cursor"),
     "Ctrl+L", Unchecked, nullptr},
    {&MainWindowForm::actionPie_Chart, "actionPie_Chart", QT_TRANSLATE_NOOP("MainWindow", "Show Pie Chart"), "F3",
     Unchecked, QT_TRANSLATE_NOOP("MainWindow", "Show Pie Chart on Daily page")},
    {&MainWindowForm::actionLeft_Daily_Sidebar, "actionLeft_Daily_Sidebar",
     QT_TRANSLATE_NOOP("MainWindow", "Daily Sidebar"), "F8", Checked,
     QT_TRANSLATE_NOOP("MainWindow", "Show Daily Left Sidebar")},
    {&MainWindowForm::actionDaily_Calendar, "actionDaily_Calendar", QT_TRANSLATE_NOOP("MainWindow", "Daily Calendar"),
     "F9", Checked, QT_TRANSLATE_NOOP("MainWindow", "Show Daily Calendar")},
    {&MainWindowForm::action_Sidebar_Toggle, "action_Sidebar_Toggle", QT_TRANSLATE_NOOP("MainWindow", "Right Sidebar"),
     "F10", Checked, QT_TRANSLATE_NOOP("MainWindow", "Show Right Sidebar")},
    {&MainWindowForm::actionShowPersonalData, "actionShowPersonalData",
     QT_TRANSLATE_NOOP("MainWindow", "Show Personal Data"), "", Checked, nullptr},

    {&MainWindowForm::actionView_Oximetry, "actionView_Oximetry", QT_TRANSLATE_NOOP("MainWindow", "Oximetry Wizard"),
     "F7", NotCheckable, nullptr},
    {&MainWindowForm::actionImport_ZEO_Data, "actionImport_ZEO_Data", QT_TRANSLATE_NOOP("MainWindow", "Import ZEO Data"),
     "", NotCheckable, nullptr},
    {&MainWindowForm::actionImport_Dreem_Data, "actionImport_Dreem_Data",
     QT_TRANSLATE_NOOP("MainWindow", "Import Dreem Data"), "", NotCheckable, nullptr},
    {&MainWindowForm::actionImport_AppleHealth_Data, "actionImport_AppleHealth_Data",
     QT_TRANSLATE_NOOP("MainWindow", "Import Apple Health Data"), "", NotCheckable, nullptr},
    {&MainWindowForm::actionImport_Somnopose_Data, "actionImport_Somnopose_Data",
     QT_TRANSLATE_NOOP("MainWindow", "Import Somnopose Data"), "", NotCheckable, nullptr},
    {&MainWindowForm::actionImport_Viatom_Data, "actionImport_Viatom_Data",
     QT_TRANSLATE_NOOP("MainWindow", "Import Viatom/Wellue Data"), "", NotCheckable, nullptr},
    {&MainWindowForm::actionImport_RemStar_MSeries_Data, "actionImport_RemStar_MSeries_Data",
     QT_TRANSLATE_NOOP("MainWindow", "Import RemStar MSeries Data"), "", NotCheckable, nullptr},
    {&MainWindowForm::actionTime_Corrections, "actionTime_Corrections",
     QT_TRANSLATE_NOOP("MainWindow", "Time Corrections..."), "", NotCheckable,
     QT_TRANSLATE_NOOP("MainWindow", "Adjust device clock errors (timezone, travel, DST, reset)")},
    {&MainWindowForm::actionDrift_Analysis, "actionDrift_Analysis", QT_TRANSLATE_NOOP("MainWindow", "Drift Analysis..."),
     "", NotCheckable, QT_TRANSLATE_NOOP("MainWindow", "Analyze and model clock drift over time")},
    {&MainWindowForm::action_Rebuild_Oximetry_Index, "action_Rebuild_Oximetry_Index",
     QT_TRANSLATE_NOOP("MainWindow", "Automatic Oximetry Cleanup"), "", NotCheckable, nullptr},
    {&MainWindowForm::actionPurgeRangeOfDays, "actionPurgeRangeOfDays",
     QT_TRANSLATE_NOOP("MainWindow", "Purge Range of Days..."), "", NotCheckable, nullptr},
    {&MainWindowForm::actionPurgeAllTimeCorrections, "actionPurgeAllTimeCorrections",
     QT_TRANSLATE_NOOP("MainWindow", "Purge All Time Corrections"), "", NotCheckable, nullptr},
    {&MainWindowForm::actionPurge_Current_Day, "actionPurge_Current_Day", QT_TRANSLATE_NOOP("MainWindow", "CPAP"), "",
     NotCheckable, nullptr},
    {&MainWindowForm::actionPurgeCurrentDayOximetry, "actionPurgeCurrentDayOximetry",
     QT_TRANSLATE_NOOP("MainWindow", "Oximetry"), "", NotCheckable, nullptr},
    {&MainWindowForm::actionPurgeCurrentDaySleepStage, "actionPurgeCurrentDaySleepStage",
     QT_TRANSLATE_NOOP("MainWindow", "Sleep Stage"), "", NotCheckable, nullptr},
    {&MainWindowForm::actionPurgeCurrentDayPosition, "actionPurgeCurrentDayPosition",
     QT_TRANSLATE_NOOP("MainWindow", "Position"), "", NotCheckable, nullptr},
    {&MainWindowForm::actionPurgeCurrentDayAllExceptNotes, "actionPurgeCurrentDayAllExceptNotes",
     QT_TRANSLATE_NOOP("MainWindow", "All except Notes"), "", NotCheckable, nullptr},
    {&MainWindowForm::actionPurgeCurrentDayAll, "actionPurgeCurrentDayAll",
     QT_TRANSLATE_NOOP("MainWindow", "All including Notes"), "", NotCheckable, nullptr},
    {&MainWindowForm::actionPurgeCurrentDaysOximetry, "actionPurgeCurrentDaysOximetry",
     QT_TRANSLATE_NOOP("MainWindow", "Current Days"), "", NotCheckable, nullptr},

    {&MainWindowForm::action_Check_for_Updates, "action_Check_for_Updates",
     QT_TRANSLATE_NOOP("MainWindow", "Check For Updates"), "", NotCheckable, nullptr},
    {&MainWindowForm::actionOnline_Users_Guide, "actionOnline_Users_Guide",
     QT_TRANSLATE_NOOP("MainWindow", "Online Users Guide"), "", NotCheckable, nullptr},
    {&MainWindowForm::action_Frequently_Asked_Questions, "action_Frequently_Asked_Questions",
     QT_TRANSLATE_NOOP("MainWindow", "Frequently Asked Questions"), "", NotCheckable, nullptr},
    {&MainWindowForm::actionSleep_Disorder_Terms_Glossary, "actionSleep_Disorder_Terms_Glossary",
     QT_TRANSLATE_NOOP("MainWindow", "Sleep Disorder Terms Glossary"), "", NotCheckable, nullptr},
    {&MainWindowForm::actionChange_Language, "actionChange_Language", QT_TRANSLATE_NOOP("MainWindow", "Change Language"),
     "", NotCheckable, nullptr},
    {&MainWindowForm::action_About, "action_About", QT_TRANSLATE_NOOP("MainWindow", "About Quilm"), "", NotCheckable,
     nullptr},
    {&MainWindowForm::actionDebug, "actionDebug", QT_TRANSLATE_NOOP("MainWindow", "Show Debug Pane"), "", Unchecked,
     nullptr},
    {&MainWindowForm::actionShow_Performance_Counters, "actionShow_Performance_Counters",
     QT_TRANSLATE_NOOP("MainWindow", "Show Performance Information"), "", Unchecked, nullptr},
    {&MainWindowForm::actionCheck_Database_Integrity, "actionCheck_Database_Integrity",
     QT_TRANSLATE_NOOP("MainWindow", "Check database integrity"), "", NotCheckable, nullptr},
    {&MainWindowForm::actionCompress_Database, "actionCompress_Database",
     QT_TRANSLATE_NOOP("MainWindow", "Compress database (rarely needed)"), "", NotCheckable, nullptr},
    {&MainWindowForm::actionCreate_Card_zip, "actionCreate_Card_zip",
     QT_TRANSLATE_NOOP("MainWindow", "Create zip of CPAP data card"), "", NotCheckable, nullptr},
    {&MainWindowForm::actionCreate_Log_zip, "actionCreate_Log_zip",
     QT_TRANSLATE_NOOP("MainWindow", "Create zip of Quilm diagnostic logs"), "", NotCheckable, nullptr},
    {&MainWindowForm::actionCreate_Quilm_Data_zip, "actionCreate_Quilm_Data_zip",
     QT_TRANSLATE_NOOP("MainWindow", "Create zip of Quilm database"), "", NotCheckable, nullptr},
    {&MainWindowForm::actionReport_a_Bug, "actionReport_a_Bug", QT_TRANSLATE_NOOP("MainWindow", "Report an Issue"), "",
     NotCheckable, nullptr},
    {&MainWindowForm::actionSystem_Information, "actionSystem_Information",
     QT_TRANSLATE_NOOP("MainWindow", "System Information"), "", NotCheckable, nullptr},

    // Its texts are applied once at creation and never translated.
    {&MainWindowForm::action_CycleTabs, "action_CycleTabs", nullptr, "Ctrl+Tab", NotCheckable, nullptr},
    {&MainWindowForm::actionManage_Reports, "actionManage_Reports", QT_TRANSLATE_NOOP("MainWindow", "Manage Reports..."),
     "", NotCheckable, QT_TRANSLATE_NOOP("MainWindow", "Manage CSV export report definitions")},
    {&MainWindowForm::actionExport_Review, "actionExport_Review", QT_TRANSLATE_NOOP("MainWindow", "Export for Review"),
     "", NotCheckable, nullptr},
};

QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

const QColor kSidebarBlue(0xa3, 0xbe, 0xff);

const char kToolBoxStyle[] = "QToolBox {\n"
                             "icon-size: 24px;\n"
                             "border-radius: 15px;\n"
                             "background: rgb(163, 190, 255)\n"
                             "}\n"
                             "QToolBox::tab {\n"
                             "color: #444444;\n"
                             "background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,\n"
                             "stop: 0 #8181b1, stop: 1.0 #8393c3);\n"
                             "}\n"
                             "QToolBox::tab:pressed, QToolBox::tab:selected {\n"
                             "font: italic;\n"
                             "color: #ffffff;\n"
                             "background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,\n"
                             "stop: 0 #8181b1, stop: 1.0 #8393c3);\n"
                             "}";

const char kNavButtonStyle[] = "QToolButton {\n"
                               "background: transparent;\n"
                               "border: 2px solid transparent; border-radius: 30px;\n"
                               "}\n"
                               "QToolButton:hover {\n"
                               "border: 2px solid #56789a; border-radius: 30px;\n"
                               "}\n"
                               "QToolButton:pressed {\n"
                               "background-color: #8080ff;\n"
                               "border: 2px solid #56789a; border-radius: 30px;\n"
                               "}";

const char kFilterBarStyle[] = "background: qlineargradient(spread:pad, x1:0, y1:0, x2:1, y2:0, stop:0 rgba(125, 125, "
                               "255, 255), stop:1 rgba(200, 200, 255, 255))";

const char kFilterStyle[] = "QLineEdit {\n"
                            "border: 1px solid #6060e0;\n"
                            "border-radius: 20px;\n"
                            "color: black;\n"
                            "background-color: rgb(220, 232, 255);\n"
                            "}";

const char kFilterClearStyle[] = "QToolButton {\n"
                                 "background: rgb(220, 232, 255);\n"
                                 "border: none;\n"
                                 "color: #888888;\n"
                                 "}\n"
                                 "QToolButton:hover {\n"
                                 "color: #cc0000;\n"
                                 "}\n"
                                 "QToolButton:pressed {\n"
                                 "color: #880000;\n"
                                 "}";

const char kPanelStyle[] = "background: rgb(163, 190, 255)";

QPalette sidebarPalette()
{
    QPalette palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole role : {QPalette::Button, QPalette::Base, QPalette::Window})
            palette.setColor(group, role, kSidebarBlue);
    }
    return palette;
}

QPalette tabPalette()
{
    QPalette palette;
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    const QColor grey(0x7f, 0x7f, 0x7f);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::Light,
                                         QPalette::Midlight, QPalette::BrightText, QPalette::AlternateBase})
            palette.setColor(group, role, white);
        const QColor ink = group == QPalette::Disabled ? grey : black;
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(group, role, ink);
        palette.setColor(group, QPalette::Dark, grey);
        palette.setColor(group, QPalette::Mid, QColor(0xaa, 0xaa, 0xaa));
        palette.setColor(group, QPalette::ToolTipBase, QColor(0xff, 0xff, 0xdc));
        palette.setColor(group, QPalette::ToolTipText, black);
    }
    return palette;
}

QFont pointFont(int points, bool bold = false)
{
    QFont font;
    font.setPointSize(points);
    if (bold)
        font.setWeight(QFont::Bold);
    return font;
}

QToolButton *navButton(QWidget *page, const char *name, const char *icon, QSizePolicy::Policy horizontal)
{
    auto *button = new QToolButton(page);
    button->setObjectName(QLatin1String(name));
    button->setSizePolicy(horizontal, QSizePolicy::Minimum);
    button->setStyleSheet(QLatin1String(kNavButtonStyle));
    button->setIcon(QIcon(QLatin1String(icon)));
    button->setIconSize(QSize(64, 64));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    return button;
}

QTextBrowser *panelBrowser(QWidget *page, const char *name)
{
    auto *browser = new QTextBrowser(page);
    browser->setObjectName(QLatin1String(name));
    browser->setStyleSheet(QLatin1String(kPanelStyle));
    browser->setOpenLinks(false);
    return browser;
}

// A named child of parent, added to layout.
template <typename W> W *addNamed(QWidget *parent, const char *name, QBoxLayout *layout)
{
    auto *widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    layout->addWidget(widget);
    return widget;
}

QDateEdit *reportDate(QWidget *parent, const char *name, QBoxLayout *layout)
{
    auto *edit = addNamed<QDateEdit>(parent, name, layout);
    edit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    edit->setCurrentSection(QDateTimeEdit::MonthSection);
    edit->setCalendarPopup(true);
    return edit;
}

QVBoxLayout *tightColumn(QWidget *owner, const char *name)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setObjectName(QLatin1String(name));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// One menu's contents: an action, a submenu (its menu action) or a separator (null).
struct MenuEntry
{
    MenuEntry(QAction *a) : action(a) {}
    MenuEntry(QMenu *m) : menu(m) {}
    MenuEntry(std::nullptr_t) {}
    QAction *action = nullptr;
    QMenu *menu = nullptr;
};

void fillMenu(QMenu *menu, std::initializer_list<MenuEntry> entries)
{
    for (const MenuEntry &entry : entries) {
        if (entry.menu)
            menu->addAction(entry.menu->menuAction());
        else if (entry.action)
            menu->addAction(entry.action);
        else
            menu->addSeparator();
    }
}

} // namespace

void MainWindowForm::setupUi(QMainWindow *window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWindow"));
    window->resize(1023, 804);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    policy.setVerticalStretch(1);
    window->setSizePolicy(policy);
    window->setPalette(QPalette());
    window->setWindowTitle(QStringLiteral("Quilm"));
    window->setWindowIcon(QIcon(QStringLiteral(":/icons/logo-sm.png")));
    window->setIconSize(QSize(64, 64));

    createActions(window);

    centralwidget = new QWidget(window);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    centralwidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout_3 = new QVBoxLayout(centralwidget);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(4);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    mainsplitter = new QSplitter(Qt::Horizontal, centralwidget);
    mainsplitter->setObjectName(QStringLiteral("mainsplitter"));
    logsplitter = new QSplitter(Qt::Vertical, mainsplitter);
    logsplitter->setObjectName(QStringLiteral("logsplitter"));
    logsplitter->setFrameShape(QFrame::StyledPanel);
    buildTabArea();
    logText = new QPlainTextEdit(logsplitter);
    logText->setObjectName(QStringLiteral("logText"));
    logText->setReadOnly(true);
    logsplitter->addWidget(logText);
    mainsplitter->addWidget(logsplitter);
    buildSidebar();
    mainsplitter->addWidget(toolBox);
    verticalLayout_3->addWidget(mainsplitter);
    window->setCentralWidget(centralwidget);

    buildMenus(window);
    window->setMenuBar(menubar);

    retranslateUi();

    QObject::connect(action_Exit, &QAction::triggered, window, &QWidget::close);
    QObject::connect(actionView_Daily, &QAction::triggered, dailyButton, &QAbstractButton::click);
    QObject::connect(actionView_Overview, &QAction::triggered, overviewButton, &QAbstractButton::click);
    // actionView_Statistics reaches its own slot by name, which switches at once.

    tabWidget->setCurrentIndex(0);
    toolBox->setCurrentIndex(0);
    toolBox->layout()->setSpacing(0);

    QMetaObject::connectSlotsByName(window);
}

void MainWindowForm::createActions(QMainWindow *window)
{
    for (const ActionSpec &spec : kActions) {
        auto *action = new QAction(window);
        action->setObjectName(QLatin1String(spec.name));
        if (spec.check != NotCheckable) {
            action->setCheckable(true);
            action->setChecked(spec.check == Checked);
        }
        if (*spec.shortcut)
            action->setShortcut(QKeySequence(QLatin1String(spec.shortcut)));
        if (!spec.text) {
            action->setText(QStringLiteral("-"));
            action->setIconText(QStringLiteral("-"));
            action->setToolTip(QStringLiteral("-"));
        }
        this->*spec.member = action;
    }
}

void MainWindowForm::buildTabArea()
{
    tabWidget = new QTabWidget(logsplitter);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    tabWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    tabWidget->setTabPosition(QTabWidget::North);
    tabWidget->setTabShape(QTabWidget::Rounded);
    tabWidget->setDocumentMode(false);
    tabWidget->setTabsClosable(false);
    tabWidget->setMovable(false);
    tabWidget->setMouseTracking(true);
    tabWidget->setPalette(tabPalette());
    tabWidget->setAutoFillBackground(true);

    statisticsTab = new QWidget();
    statisticsTab->setObjectName(QStringLiteral("statisticsTab"));
    verticalLayout_7 = tightColumn(statisticsTab, "verticalLayout_7");
    statisticsView = addNamed<MyTextBrowser>(statisticsTab, "statisticsView", verticalLayout_7);
    // Its "key=value" links go to the window, like those of the side panels.
    statisticsView->setOpenLinks(false);
    // A table too wide for the view scrolls: it never breaks its words (the default would, in
    // every cell, as soon as one column holds more than its share).
    statisticsView->setWordWrapMode(QTextOption::WordWrap);

    frame_3 = new QFrame(statisticsTab);
    frame_3->setObjectName(QStringLiteral("frame_3"));
    frame_3->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    frame_3->setFrameShape(QFrame::StyledPanel);
    frame_3->setFrameShadow(QFrame::Raised);
    horizontalLayout_2 = new QHBoxLayout(frame_3);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(8);
    horizontalLayout_2->setContentsMargins(8, 4, 4, 4);
    reportModeLabel = addNamed<QLabel>(frame_3, "reportModeLabel", horizontalLayout_2);
    reportModeStandard = addNamed<QRadioButton>(frame_3, "reportModeStandard", horizontalLayout_2);
    reportModeStandard->setChecked(true);
    reportModeMonthly = addNamed<QRadioButton>(frame_3, "reportModeMonthly", horizontalLayout_2);
    reportModeRange = addNamed<QRadioButton>(frame_3, "reportModeRange", horizontalLayout_2);
    statStartDate = reportDate(frame_3, "statStartDate", horizontalLayout_2);
    statEnableEndDisplay = addNamed<QLabel>(frame_3, "statEnableEndDisplay", horizontalLayout_2);
    statEndDate = reportDate(frame_3, "statEndDate", horizontalLayout_2);
    statEndDate->setCurrentSectionIndex(1);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    verticalLayout_7->addWidget(frame_3);

    tabWidget->addTab(statisticsTab, QString());
    logsplitter->addWidget(tabWidget);
}

void MainWindowForm::buildSidebar()
{
    toolBox = new QToolBox(mainsplitter);
    toolBox->setObjectName(QStringLiteral("toolBox"));
    toolBox->setFont(pointFont(12));
    toolBox->setFrameShape(QFrame::Box);
    toolBox->setFrameShadow(QFrame::Sunken);
    toolBox->setLineWidth(1);
    toolBox->setMidLineWidth(1);
    toolBox->setStyleSheet(QLatin1String(kToolBoxStyle));
    toolBox->setPalette(sidebarPalette());

    navPage = new QWidget();
    navPage->setObjectName(QStringLiteral("navPage"));
    navPage->setMouseTracking(true);
    navPage->setStyleSheet(QLatin1String(kPanelStyle));
    navPage->setPalette(sidebarPalette());
    verticalLayout_2 = new QVBoxLayout(navPage);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    const auto expanding = QSizePolicy::MinimumExpanding;
    profilesButton = navButton(navPage, "profilesButton", ":/icons/go-home.png", expanding);
    statisticsButton = navButton(navPage, "statisticsButton", ":/icons/eye.png", expanding);
    dailyButton = navButton(navPage, "dailyButton", ":/icons/edit-find.png", expanding);
    overviewButton = navButton(navPage, "overviewButton", ":/icons/overview.png", expanding);
    oximetryButton = navButton(navPage, "oximetryButton", ":/icons/oximeter.png", expanding);
    importButton = navButton(navPage, "importButton", ":/icons/sdcard.png", expanding);
    importButton->setCheckable(false);
    importButton->setArrowType(Qt::NoArrow);
    helpButton = navButton(navPage, "helpButton", ":/icons/help.png", QSizePolicy::Preferred);
    for (QToolButton *button :
         {profilesButton, statisticsButton, dailyButton, overviewButton, oximetryButton, importButton, helpButton})
        verticalLayout_2->addWidget(button);
    verticalLayout_2->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    toolBox->addItem(navPage, QIcon(QStringLiteral(":/icons/logo-sm.png")), QStringLiteral("Navigation"));

    bookmarksPage = new QWidget();
    bookmarksPage->setObjectName(QStringLiteral("bookmarksPage"));
    bookmarksPage->setMouseTracking(true);
    verticalLayout_5 = tightColumn(bookmarksPage, "verticalLayout_5");
    verticalLayout_5->setSizeConstraint(QLayout::SetNoConstraint);
    frame_2 = new QFrame(bookmarksPage);
    frame_2->setObjectName(QStringLiteral("frame_2"));
    frame_2->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    frame_2->setFrameShape(QFrame::Box);
    frame_2->setFrameShadow(QFrame::Sunken);
    frame_2->setStyleSheet(QLatin1String(kFilterBarStyle));
    {
        QLinearGradient gradient(0, 0, 1, 0);
        gradient.setSpread(QGradient::PadSpread);
        gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
        gradient.setColorAt(0, QColor(125, 125, 255));
        gradient.setColorAt(1, QColor(200, 200, 255));
        QPalette palette;
        for (QPalette::ColorRole role : {QPalette::Button, QPalette::Base, QPalette::Window})
            palette.setBrush(role, QBrush(gradient));
        frame_2->setPalette(palette);
    }
    horizontalLayout = new QHBoxLayout(frame_2);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    filterBookmarks = new QLineEdit(frame_2);
    filterBookmarks->setObjectName(QStringLiteral("filterBookmarks"));
    filterBookmarks->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    filterBookmarks->setFont(pointFont(15));
    filterBookmarks->setStyleSheet(QLatin1String(kFilterStyle));
    horizontalLayout->addWidget(filterBookmarks);
    filterBookmarksButton = new QToolButton(frame_2);
    filterBookmarksButton->setObjectName(QStringLiteral("filterBookmarksButton"));
    filterBookmarksButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    filterBookmarksButton->setFont(pointFont(13, true));
    filterBookmarksButton->setAutoRaise(true);
    filterBookmarksButton->setStyleSheet(QLatin1String(kFilterClearStyle));
    filterBookmarksButton->setText(QStringLiteral("\u2715"));
    horizontalLayout->addWidget(filterBookmarksButton);
    verticalLayout_5->addWidget(frame_2);
    bookmarkView = panelBrowser(bookmarksPage, "bookmarkView");
    verticalLayout_5->addWidget(bookmarkView);
    toolBox->addItem(bookmarksPage, QIcon(QStringLiteral(":/icons/bookmark.png")), QStringLiteral("Bookmarks"));

    recordsPage = new QWidget();
    recordsPage->setObjectName(QStringLiteral("recordsPage"));
    recordsPage->setMouseTracking(true);
    verticalLayout_6 = tightColumn(recordsPage, "verticalLayout_6");
    recordsBox = panelBrowser(recordsPage, "recordsBox");
    verticalLayout_6->addWidget(recordsBox);
    toolBox->addItem(recordsPage, QIcon(QStringLiteral(":/icons/trophy.png")), QStringLiteral("Records"));
}

void MainWindowForm::buildMenus(QMainWindow *window)
{
    menubar = new QMenuBar(window);
    menubar->setObjectName(QStringLiteral("menubar"));
    menubar->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    auto menu = [](QWidget *parent, const char *name) {
        auto *made = new QMenu(parent);
        made->setObjectName(QLatin1String(name));
        return made;
    };
    menu_File = menu(menubar, "menu_File");
    menuDatabase = menu(menu_File, "menuDatabase");
    menuDatabaseRecent = menu(menuDatabase, "menuDatabaseRecent");
    menuExp_ort_CSV_Data = menu(menu_File, "menuExp_ort_CSV_Data");
    menuProfiles = menu(menu_File, "menuProfiles");
    menuJournals = menu(menu_File, "menuJournals");
    menu_View = menu(menubar, "menu_View");
    menu_Reset_Graphs = menu(menu_View, "menu_Reset_Graphs");
    menu_Data = menu(menubar, "menu_Data");
    menu_Rebuild_CPAP_Data = menu(menu_Data, "menu_Rebuild_CPAP_Data");
    menu_Advanced = menu(menu_Data, "menu_Advanced");
    menuPurge_Current_Selected_Day = menu(menu_Advanced, "menuPurge_Current_Selected_Day");
    menuPurge_CPAP_Data = menu(menu_Advanced, "menuPurge_CPAP_Data");
    menuPurge_Oximetry_Data = menu(menu_Advanced, "menuPurge_Oximetry_Data");
    menu_Help = menu(menubar, "menu_Help");
    menuTroubleshooting = menu(menu_Help, "menuTroubleshooting");

    for (QMenu *top : {menu_File, menu_View, menu_Data, menu_Help})
        menubar->addAction(top->menuAction());
    fillMenu(menu_File, {menuDatabase, nullptr, action_Import_Data, action_Preferences, action_Edit_Profile, nullptr,
                         actionPrint_Report, nullptr, menuExp_ort_CSV_Data, menuProfiles, menuJournals, nullptr,
                         action_Exit});
    fillMenu(menuDatabase, {actionDatabaseNew, actionDatabaseOpen, menuDatabaseRecent, nullptr, actionDatabaseDelete});
    fillMenu(menuExp_ort_CSV_Data, {actionExport_CSV, actionExport_V1_CSV, actionExport_Journal_Notes});
    fillMenu(menuProfiles,
             {action_Import_Quilm_Data, actionBackup_Profile, actionRestore_Profile, nullptr, actionShare_Profile});
    fillMenu(menuJournals, {actionExport_Journal, actionImport_Journal});
    fillMenu(menu_View, {actionView_Daily, actionView_Overview, actionView_Statistics, nullptr, action_Fullscreen,
                         action_Screenshot, nullptr, menu_Reset_Graphs, action_Reset_Graph_Layout, nullptr,
                         actionLine_Cursor, actionPie_Chart, actionLeft_Daily_Sidebar, actionDaily_Calendar,
                         action_Sidebar_Toggle, nullptr, actionShowPersonalData});
    fillMenu(menu_Reset_Graphs, {action_Standard_Graph_Order, action_Advanced_Graph_Order});
    fillMenu(menu_Data, {actionView_Oximetry, nullptr, actionImport_ZEO_Data, actionImport_Dreem_Data,
                         actionImport_AppleHealth_Data, actionImport_Somnopose_Data, actionImport_Viatom_Data,
                         actionImport_RemStar_MSeries_Data, nullptr, actionTime_Corrections, actionDrift_Analysis,
                         nullptr, action_Rebuild_Oximetry_Index, menu_Rebuild_CPAP_Data, nullptr, menu_Advanced});
    fillMenu(menu_Advanced, {menuPurge_Current_Selected_Day, actionPurgeRangeOfDays, menuPurge_CPAP_Data, nullptr,
                             menuPurge_Oximetry_Data, nullptr, actionPurgeAllTimeCorrections});
    fillMenu(menuPurge_Current_Selected_Day,
             {actionPurge_Current_Day, actionPurgeCurrentDayOximetry, actionPurgeCurrentDaySleepStage,
              actionPurgeCurrentDayPosition, nullptr, actionPurgeCurrentDayAllExceptNotes, actionPurgeCurrentDayAll});
    fillMenu(menuPurge_Oximetry_Data, {actionPurgeCurrentDaysOximetry});
    fillMenu(menu_Help, {action_Check_for_Updates, nullptr, actionOnline_Users_Guide, action_Frequently_Asked_Questions,
                         actionSleep_Disorder_Terms_Glossary, nullptr, actionChange_Language, nullptr,
                         menuTroubleshooting, nullptr, action_About});
    fillMenu(menuTroubleshooting, {actionDebug, actionShow_Performance_Counters, nullptr, actionCheck_Database_Integrity,
                                   actionCompress_Database, nullptr, actionCreate_Card_zip, actionCreate_Log_zip,
                                   actionCreate_Quilm_Data_zip, actionReport_a_Bug, nullptr,
                                   actionSystem_Information});
}

void MainWindowForm::retranslateUi()
{
    for (const ActionSpec &spec : kActions) {
        if (!spec.text)
            continue;
        QAction *action = this->*spec.member;
        action->setText(tr(spec.text));
        if (spec.toolTip)
            action->setToolTip(tr(spec.toolTip));
    }
    actionView_Statistics->setIconText(tr("View Statistics"));

    reportModeLabel->setText(tr("Report Mode"));
    reportModeStandard->setToolTip(tr("Show Standard Report"));
    reportModeStandard->setText(tr("Standard"));
    reportModeMonthly->setToolTip(tr("Show Monthly Report"));
    reportModeMonthly->setText(tr("Monthly"));
    reportModeRange->setToolTip(tr("Show Range Report"));
    reportModeRange->setText(tr("Date Range"));
    statEnableEndDisplay->setToolTip(tr("Select Report Date"));
    statEnableEndDisplay->setText(tr("Report Date"));
    tabWidget->setTabText(tabWidget->indexOf(statisticsTab), tr("Statistics"));
    profilesButton->setText(tr("Profiles"));
    statisticsButton->setText(tr("Statistics"));
    dailyButton->setText(tr("Daily"));
    overviewButton->setText(tr("Overview"));
    oximetryButton->setText(tr("Oximetry"));
    importButton->setText(tr("Import"));
    helpButton->setText(tr("Help"));
    toolBox->setItemText(toolBox->indexOf(navPage), tr("Navigation"));
    toolBox->setItemText(toolBox->indexOf(bookmarksPage), tr("Bookmarks"));
    toolBox->setItemText(toolBox->indexOf(recordsPage), tr("Records"));

    const std::pair<QMenu *, const char *> titles[] = {
        {menu_File, QT_TRANSLATE_NOOP("MainWindow", "File")},
        {menuDatabase, QT_TRANSLATE_NOOP("MainWindow", "Database")},
        {menuDatabaseRecent, QT_TRANSLATE_NOOP("MainWindow", "Recent")},
        {menuExp_ort_CSV_Data, QT_TRANSLATE_NOOP("MainWindow", "Export Data")},
        {menuProfiles, QT_TRANSLATE_NOOP("MainWindow", "Profiles")},
        {menuJournals, QT_TRANSLATE_NOOP("MainWindow", "Journals")},
        {menu_View, QT_TRANSLATE_NOOP("MainWindow", "View")},
        {menu_Reset_Graphs, QT_TRANSLATE_NOOP("MainWindow", "Reset Graphs")},
        {menu_Data, QT_TRANSLATE_NOOP("MainWindow", "Data")},
        {menu_Rebuild_CPAP_Data, QT_TRANSLATE_NOOP("MainWindow", "Rebuild CPAP Data")},
        {menu_Advanced, QT_TRANSLATE_NOOP("MainWindow", "Advanced")},
        {menuPurge_Current_Selected_Day, QT_TRANSLATE_NOOP("MainWindow", "Purge Current Selected Day")},
        {menuPurge_CPAP_Data, QT_TRANSLATE_NOOP("MainWindow", "Purge ALL Device Data")},
        {menuPurge_Oximetry_Data, QT_TRANSLATE_NOOP("MainWindow", "Purge Oximetry Data")},
        {menu_Help, QT_TRANSLATE_NOOP("MainWindow", "Help")},
        {menuTroubleshooting, QT_TRANSLATE_NOOP("MainWindow", "Troubleshooting")},
    };
    for (const auto &[menu, title] : titles)
        menu->setTitle(tr(title));
}
