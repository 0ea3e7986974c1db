#pragma once

#include "app/handover/importHandover.h"
#include "app/handover/importSource.h"
#include "DormLib/common/machineType.h"
#include "DormLib/import/cpapImportRun.h"
#include "DormLib/import/importRunner.h"
#include "DormLib/import/skippedFile.h"

#include <QDate>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct AppleHealthImportSummary;
class HealthExportLoader;
class CheckUpdates;
class Daily;
class DeviceRebuild;
class DeviceTimeCorrectionDialog;
class DriftAnalysisDialog;
class Machine;
class MachineLoader;
class Overview;
class ProcessLauncher;
class ProfileSelector;
class ProgressDialog;
class QAction;
class QDialog;
class QMenu;
class QKeyEvent;
class QPrinter;
class QTabWidget;
class QUrl;
class SystemTray;
class Welcome;
struct MainWindowForm;

// The program's one top-level window: the tabbed pages, the sidebar, the menus and the debug pane;
// it opens and closes the profile and runs every import. The pages (Welcome, Daily, Overview) exist
// only while a profile is open; the members stay null otherwise (and until the Welcome class
// arrives), and every step that would reach a page checks it first. Its widgets and actions
// come from MainWindowForm and are found by their object names.
class MainWindow : public QMainWindow, public ImportRunner
{
    Q_OBJECT

public:
    // Builds nothing that needs the database or the app-wide preferences: start-up creates the
    // window before either exists.
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // batch: the program runs without a window; imports then report through the log.
    void SetupGUI(bool batch);
    // The command line's imports: the window is never shown, so it makes no Daily or Overview page
    // (no graph view, no OpenGL) and loads no day.
    void setWindowless(bool windowless) { m_windowless = windowless; }
    // Window mode, from the event loop shortly after SetupGUI: opens the last used profile when
    // the settings ask for it.
    void Startup();
    bool isBatchMode() const { return m_batchMode; }
    // Imports running now; handed-over requests are refused while it is above 0.
    int importsInProgress() const { return m_importsInProgress; }

    // False for every refusal or abort, with a log line saying why.
    bool OpenProfile(const QString &name);
    // Safe without an open profile. False when the database took no writes at all, which it said
    // once (the profile's settings are not stored); failures of single writes are logged.
    bool closeCurrentProfile();

    void startUpdateCheck(bool showWhenCurrent);

    // Imports the location with the loader named (or aliased; "CPAP" lets the CPAP loaders
    // detect it) into the open profile; true when the data was imported and stored.
    bool importFromPath(const QString &loaderName, const QString &path, bool silent);
    bool importCPAPFromPath(const QString &path, bool silent);
    // The files the silent CPAP imports since the last call passed over (what they read was kept).
    QList<SkippedFile> takeSkippedFiles();
    // What the silent CPAP imports since the last call said of recordings they skipped for another
    // under their id (what else they read was kept).
    QStringList takeSkippedRecordings();
    // Runs on the GUI thread for the import-handover server; may process events for long.
    ImportHandover::Reply handleImportRequest(const ImportHandover::Request &request);

    // One import run in one transaction: above 0 the sessions imported, 0 nothing new (or no
    // loader), below 0 a failure, after which nothing of the run is stored. note (when given) ends
    // the message of the outcome. An aborted run keeps what it stored: lastImportAborted says so.
    // With rebuild, the run rebuilds that machine from its backup (the source) and the message
    // names the sessions it kept as they were.
    int importCPAP(ImportSource source, const QString &message, bool silent, const QString &note = QString(),
                   DeviceRebuild *rebuild = nullptr);
    // Whether the user aborted the last import run (importCPAP or importNonCPAPFiles).
    bool lastImportAborted() const { return m_lastImportAborted; }
    // importCPAP with the user watching.
    int importFolder(const QString &folder, MachineLoader *loader, const QString &message,
                     DeviceRebuild *rebuild) override;
    // The refresh after one or more runs that imported something.
    void finishCPAPImport() override;
    // Imports every CPAP machine's backup folder into the open profile; false when a run failed.
    bool importFromBackupFolders();

    void GenerateStatistics();
    void refreshOverview();
    void updateBookmarks();

    // An empty title gives the program's name and version. A notification shown while a modal
    // dialog runs names that dialog as its owner, so that it is not hidden behind it.
    void showNotification(const QString &text, const QString &title = QString(), int ms = 5000,
                          QDialog *owner = nullptr);

    QTabWidget *tabWidget() const;
    // The open profile's daily page; null while no profile is open.
    Daily *daily() const { return m_daily; }
    Daily *getDaily() const { return m_daily; }
    Daily *dailyPage() const { return m_daily; }

    // One finished line for the debug log (and so the debug pane).
    void appendLog(const QString &text);
    // Enables or disables the Daily, Overview and Statistics tabs.
    void enableDataTabs(bool enable);
    // Refills the per-device Rebuild and Purge submenus from the open profile.
    void populateMachineMenus();
    static void addMachineToMenu(Machine *machine, QMenu *menu);

private:
    // The pages, the profile list and the device menus after imports, whoever asked for them.
    void refreshAfterImport();

public slots:
    void logMessage(const QString &text);
    void on_importButton_clicked();
    void on_tabWidget_currentChanged(int index);

    // The Import command: refused without a profile or while it runs; waits for a data card,
    // asks to confirm it (or lets the user pick the folder) and imports it.
    void on_action_Import_Data_triggered() override;

    // --- Profile selector page and profile wizard ---
public:
    // The name in the profile selector's current row; empty when there is none.
    Q_INVOKABLE QString selectedProfileName() const;
    ProfileSelector *profileSelector() const { return m_profileSelector; }
    // Runs the profile wizard modally: on the named profile, or on a new one when name is empty.
    int runProfileWizard(QWidget *parent, const QString &name);

public slots:
    void refreshProfileSelector();
    void on_action_Edit_Profile_triggered();

private:
    // Makes the page (once), the window's first tab, and fills its list.
    void setupProfileSelector();

    // --- Data-card detection and support archives ---
public:
    // The wait for a card was cancelled; cleared when the next wait starts.
    bool cardScanCancelled = false;
    // Waits for a card and confirms it, asking question (always when forceConfirm, else unless
    // the profile imports automatically); the manual choice when none is found or the user asks
    // for it. Empty when cancelled or nothing was chosen. Needs an open profile.
    QList<ImportSource> chooseDataCards(const QString &question, bool forceConfirm);
    // The last import location when a loader still knows it, else the card volumes polled
    // until a card appears, the wait window is closed or the time runs out.
    QList<ImportSource> waitForDataCard();
    // Imports each card with importCPAP and remembers where and which device it came from.
    void importCPAPDataCards(const QList<ImportSource> &cards);
    // How long the wait polls for a card, in milliseconds.
    void setCardWaitLimit(int ms) { m_cardWaitLimit = ms; }

public slots:
    void on_actionCreate_Card_zip_triggered();
    void on_actionCreate_Log_zip_triggered();
    void on_actionCreate_Quilm_Data_zip_triggered();

private:
    // An empty list: choose by hand; one entry without a loader: cancelled.
    QList<ImportSource> confirmDataCard(const ImportSource &card, const QString &question, bool forceConfirm);
    // The folders the user picked, each with the first CPAP loader that knows it.
    QList<ImportSource> chooseCardFolders();
    // The archive name the user chose, ending in ".zip"; empty when cancelled.
    QString chooseZipFile(const QString &suggested);
    int m_cardWaitLimit = 20000;

    // --- About box, update check, screenshot, system information ---
public:
    // The About box on its Release Notes tab, once after an upgrade.
    void showAboutIfDue();
    // The folder remembered under key in the open profile when it still exists, else Documents.
    QString profilePath(const QString &key) const;
    void saveProfilePath(const QString &key, const QString &path);
    // The last update check started; null before the first.
    CheckUpdates *updateChecker() const { return m_updateChecker; }

public slots:
    void on_action_About_triggered();
    void on_action_Check_for_Updates_triggered();
    void on_action_Screenshot_triggered();
    // Invoked by name from the screenshot command's timer.
    void DelayedScreenshot();
    void on_actionSystem_Information_triggered();

private:
    CheckUpdates *m_updateChecker = nullptr;
    // The right sidebar was visible when the screenshot began.
    bool m_toolBoxWasVisible = false;

    // Restart, database switching, deletion, integrity check and compression
    // (mainWindowDatabase.cpp, mainWindowCompression.cpp).
public:
    // Tests put a recording launcher in; null goes back to the real detached start. Not owned.
    void setProcessLauncher(ProcessLauncher *launcher) { m_processLauncher = launcher; }
    // Closes the profile and starts a new copy of the program on folder; this one then ends.
    void switchToDatabase(const QString &folder);

public slots:
    void RestartApplication(const QString &extraArgument = QString());
    void on_actionChange_Language_triggered();
    void on_actionDatabaseNew_triggered();
    void on_actionDatabaseOpen_triggered();
    void populateRecentDatabasesMenu();
    void updateDatabaseMenuVisibility();
    void on_actionDatabaseDelete_triggered();
    void on_actionCheck_Database_Integrity_triggered();
    void on_actionCompress_Database_triggered();

private:
    // "MainWindow/geometry" and frameTopLeft in the settings group of the data folder.
    void storeWindowGeometry();
    // The program file started detached with arguments; false when it did not start.
    bool startNewInstance(const QStringList &arguments);
    // Runs work on its own thread while a small modal window shows text; returns when it ended.
    void runWithWaitWindow(const QString &title, const QString &text, int minimumWidth,
                           const std::function<void()> &work);
    ProcessLauncher *m_processLauncher = nullptr;

    // Maintenance: purge of days, rebuild and purge of a device, reprocess and recompress.
public:
    // Deletes the sessions of the kind (0 all but the journal, 4 all, else a machine type) filed on
    // date; true when at least one session was removed from the database.
    bool purgeDaySessions(QDate date, int purgeKind);
    void purgeShownDay(int purgeKind);
    // False when the user declined (nothing changed) or the device could not be purged.
    bool rebuildDeviceData(Machine *machine);
    // Deletes machine when it returns true; false (machine kept) when the purge failed.
    bool purgeDeviceData(Machine *machine);
    void scheduleRecompressEvents();
    void scheduleReprocessEvents(bool);

public slots:
    void on_actionPurge_Current_Day_triggered();
    void on_actionPurgeCurrentDayOximetry_triggered();
    void on_actionPurgeCurrentDaySleepStage_triggered();
    void on_actionPurgeCurrentDayPosition_triggered();
    void on_actionPurgeCurrentDayAllExceptNotes_triggered();
    void on_actionPurgeCurrentDayAll_triggered();
    void on_actionPurgeRangeOfDays_triggered();
    void on_actionPurgeCurrentDaysOximetry_triggered();
    void on_actionRebuildCPAP(QAction *entry);
    void on_actionPurgeMachine(QAction *entry);
    void on_action_Rebuild_Oximetry_Index_triggered();
    void doRecompressEvents();
    void doReprocessEvents();
    void promptResMedOximetryRebuild();

private:
    // Computes the stored daily summary of each date again, or deletes it when nothing is left.
    void refreshDailySummaries(const QList<QDate> &dates);
    // The pages after sessions went: daily page moved to its latest day, overview redrawn.
    void reloadPagesAfterPurge();
    // The machine of the type whose loader name and serial the menu entry's data names.
    Machine *machineForEntry(const QAction *entry, MachineType type) const;
    // A progress window with the logo for the whole-profile jobs; max is the number of days.
    ProgressDialog *openJobProgress(const QString &message, int max);
    // The progress of a device's purge, shown and painted before the purge begins.
    ProgressDialog *openPurgeProgress();
    // Purges the machine (deleting it), with progress; closes the progress. False, with a box
    // saying so, when the purge failed.
    bool purgeDevice(Machine *machine, std::unique_ptr<ProgressDialog> progress);
    // Loads, rewrites and stores every session of the profile; reprocess also recalculates.
    void rewriteAllSessions(ProgressDialog *progress, bool recalculate);

    // View, navigation and help commands (mainWindowView.cpp).
public:
    // Page switches for the other pages; at once, not queued.
    void showDailyPage();
    void showOverviewPage();
    void showStatisticsPage();
    void startImport();
    void startOximetryImport();

public slots:
    void on_dailyButton_clicked();
    void on_overviewButton_clicked();
    void on_profilesButton_clicked();
    void on_oximetryButton_clicked();
    void on_actionView_Oximetry_triggered();
    void on_helpButton_clicked();
    void on_actionView_Statistics_triggered();
    void on_action_CycleTabs_triggered();
    void on_action_Fullscreen_triggered();
    void on_actionDebug_toggled(bool checked);
    void on_action_Reset_Graph_Layout_triggered();
    void on_action_Standard_Graph_Order_triggered();
    void on_action_Advanced_Graph_Order_triggered();
    void on_actionLine_Cursor_toggled(bool checked);
    void on_actionPie_Chart_toggled(bool checked);
    void on_actionLeft_Daily_Sidebar_toggled(bool checked);
    void on_actionDaily_Calendar_toggled(bool checked);
    void on_action_Sidebar_Toggle_toggled(bool visible);
    void on_toolBox_currentChanged(int index);
    void on_mainsplitter_splitterMoved(int, int);
    void on_actionShowPersonalData_toggled(bool checked);
    void on_actionShow_Performance_Counters_toggled(bool checked);
    void aboutBoxLinkClicked(const QUrl &url);
    void on_actionOnline_Users_Guide_triggered();
    void on_actionSleep_Disorder_Terms_Glossary_triggered();
    void on_action_Frequently_Asked_Questions_triggered();

protected:
    // Keys that reach the window itself end here.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Raised while SetupGUI gives the checkable actions their states: no page is rebuilt then.
    bool m_setupInProgress = false;
    // The right sidebar is never narrower than its section titles and the longest word of its
    // records panel.
    void fitSidebarMinimum();
    // The shown sidebar at its stored width, not at the nothing a hidden pane keeps.
    void restoreSidebarWidth();
    // graphOrder: 0 resets the layout, 1 and 2 the standard and advanced graph orders.
    void resetShownGraphs(int graphOrder);
    // Asks question and, on OK, opens the online guide's page of that title in the browser; says
    // noAddress when no address for the guide is configured.
    void openWikiPageAsked(const QString &question, const QString &title, const QString &noAddress);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Without saved geometry: the form's size, shrunk to fit the screen, centred on it.
    void applyDefaultGeometry();
    // Moves and shrinks the window so that its frame, not only its inside, lies within the
    // screen's free area; a maximised window is left as it is.
    void fitFrameToScreen();
    bool m_frameFitted = false;
    // The saved geometry was that of a maximised window.
    bool m_openMaximized = false;
    void createTray();
    // Buttons and data tabs after a profile opened: data views only when it holds some device.
    void enableProfileControls();
    // The folders the user picked for the Import command; empty when cancelled or nobody can answer.
    QStringList chooseImportFolders();
    // Logs reason as a critical line (none when empty), runs the abort steps of an opening and
    // returns false.
    bool abortOpening(const QString &reason, ProgressDialog *progress);
    void deletePages();
    // Makes the open profile's daily page, shows its most recent day and lends it to the graphs.
    void createDailyPage();
    // Warns when the card at path is not the one imported last.
    void checkCardSerial(MachineLoader *loader, const QString &absolutePath, const QString &warning);

    MainWindowForm *ui = nullptr;
    // Made by SetupGUI; lives as long as the window.
    ProfileSelector *m_profileSelector = nullptr;
    // Null when the desktop has no tray that shows messages.
    std::unique_ptr<SystemTray> m_tray;
    QMenu *m_trayMenu = nullptr;
    bool m_batchMode = false;
    bool m_windowless = false;
    // Qt may deliver more than one close event; the close sequence runs for the first only.
    bool m_closeHandled = false;
    int m_importsInProgress = 0;
    bool m_lastImportAborted = false;
    // What the last import's failure told the user (reportImportRunFailure), in one line; empty
    // when it did not fail so.
    QString m_lastImportFailure;
    QList<SkippedFile> m_skippedFiles;
    QStringList m_skippedRecordings;
    bool m_importCommandRunning = false;
    bool m_clinicalMode = false;
    // Null while no profile is open.
    QWidget *m_welcome = nullptr;
    Daily *m_daily = nullptr;
    QWidget *m_overview = nullptr;

    // Import of other devices' files (mainWindowFileImport.cpp).
public:
    // Imports files of a device other than a CPAP machine with loader, in one run, and tells the
    // outcome (silent: in the log only). With requireAll true only when every file was imported
    // and nothing aborted, else when at least one file was imported and stored.
    bool importNonCPAPFiles(MachineLoader *loader, const QStringList &files, bool silent, bool requireAll);
    // Asks for files of the loader, starting in the folder remembered under folderKey, and
    // imports them; false without a profile or when the dialog is cancelled.
    bool importFilesWithLoader(MachineLoader *loader, const QString &folderKey);

public slots:
    // Imports the Viatom / Wellue oximeter files chosen in a file dialog.
    void on_actionImport_Viatom_Data_triggered();

private:
    // The box for a run the database did not let begin or did not keep, or that recordings with
    // one id failed; when silent, only the critical line "criticalLog: title: text", and nothing
    // when criticalLog is null. The text, in one line, is the last import's failure.
    void reportImportRunFailure(const CpapImportRun::Outcome &outcome, bool silent, const char *criticalLog);
    // The outcome of a file run, as a notification or (silent) a log line; whether the pages
    // should show it. aborted: set for an aborted run, to what abortedBy says of its outcome.
    // refusal: what the loader said of the file it stopped at, shown instead of the general text.
    bool reportFileImport(const QString &loaderName, const QStringList &files, int count,
                          const std::optional<QString> &aborted, bool silent, const QString &refusal);
    // The Data menu's device lists and the pages, after a file import.
    void refreshAfterFileImport();
    void warnNoProfileForImport();

    // Dialog and export commands, report printing (mainWindowCommands.cpp).
public:
    // Stands in for the print dialog of the Print command (tests print to a file); empty: the
    // print dialog.
    void setPrinterSetup(const std::function<bool(QPrinter &)> &setup) { m_printerSetup = setup; }

public slots:
    // Closes and reopens the open profile on the same tab.
    void reloadProfile();
    void on_actionPurgeAllTimeCorrections_triggered();
    void on_actionPrint_Report_triggered();
    void on_actionImport_Journal_triggered();
    void on_actionExport_Journal_triggered();
    void on_actionExport_Review_triggered();
    void on_actionReport_a_Bug_triggered();

private:
    // The journal file chosen in a file dialog; empty when cancelled or nobody can answer.
    QString chooseJournalFile(bool save, const QString &caption, const QString &suggested);
    std::function<bool(QPrinter &)> m_printerSetup;

    // Statistics tab and side panels: report mode, bookmark list, links (mainWindowStatistics.cpp).
public slots:
    // Once, from SetupGUI: the calendars of the two report dates.
    void init_reportModeUi();
    // The mode buttons and date fields as the profile's report settings say; signals blocked.
    void reset_reportModeUi();
    void on_reportModeStandard_clicked();
    void on_reportModeMonthly_clicked();
    void on_reportModeRange_clicked();
    void on_statStartDate_dateChanged(const QDate &date);
    void on_statEndDate_dateChanged(const QDate &date);
    void on_filterBookmarks_editingFinished();
    void on_filterBookmarksButton_clicked();
    // Links "key=value" of the three browsers: daily, overview, import and statistics.
    void on_recordsBox_anchorClicked(const QUrl &url);
    void on_bookmarkView_anchorClicked(const QUrl &url);
    void on_statisticsView_anchorClicked(const QUrl &url);
    void on_statisticsButton_clicked();

private:
    // Stores mode and regenerates, unless it is the stored one already.
    void switchReportMode(int mode);
    // A closed profile's report, records and bookmarks do not stay on screen.
    void clearSidePanels();
    // The filter text last confirmed; empty shows every bookmark.
    QString m_bookmarkFilter;

    // Preferences command (mainWindowPreferences.cpp).
public slots:
    void on_action_Preferences_triggered();

    // Welcome page: made with the profile's pages, rebuilt after data changes (mainWindowWelcome.cpp).
private:
    // Inserts the open profile's Welcome page right after the profile selector.
    void createWelcomePage();
    // Safe while there is no Welcome page.
    void rebuildWelcomePage();
    Welcome *welcomePage() const;
    // Makes the Welcome page current, where imports and purges show their progress; nothing while
    // there is none.
    void showWelcomePage();

    // Clock corrections and drift analysis (mainWindowTimeCorrections.cpp).
public slots:
    void on_actionTime_Corrections_triggered();
    void on_actionDrift_Analysis_triggered();

public:
    // The open clock-correction dialog, null when none is open.
    DeviceTimeCorrectionDialog *timeCorrectionDialog() const;

private:
    // The open clock-correction dialog follows the day the daily page loads.
    void followDailyDate(const QDate &date);
    void closeCorrectionDialogs();
    QPointer<DeviceTimeCorrectionDialog> m_timeCorrectionDialog;
    QPointer<DriftAnalysisDialog> m_driftDialog;

    // The Overview page (mainWindow.cpp): tab 3 while a profile is open, held in m_overview.
public:
    // Null while no profile is open.
    Overview *overview() const;

private:
    // Makes the open profile's overview page on the daily page's graph view and shows its range.
    void createOverviewPage();

    // Import of a Quilm 1.x profile folder (mainWindowProfileImport.cpp).
public slots:
    void on_action_Import_Quilm_Data_triggered();

public:
    // Imports the profile folder at source as a new profile called name, with progress, and
    // tells the outcome; the open profile stays open. True when it was imported.
    bool importLegacyProfile(const QString &source, const QString &name);

    // Journal-notes and older CSV exports (mainWindowExports.cpp).
public slots:
    void on_actionExport_Journal_Notes_triggered();
    void on_actionExport_V1_CSV_triggered();

    // Backup package of a profile (mainWindowBackup.cpp).
public slots:
    void on_actionBackup_Profile_triggered();

    // CSV export wizard and report manager (mainWindowReports.cpp).
public slots:
    void on_actionExport_CSV_triggered();
    void on_actionManage_Reports_triggered();

private:
    // Runs ReportExporter modally on the open profile (none: an empty name).
    void runReportExporter();

    // Sharing a de-identified package as a file or through a cloud account (mainWindowShare.cpp).
public slots:
    void on_actionShare_Profile_triggered();

    // Sleep-stage, position and Apple Health files (mainWindowSleepImport.cpp).
public slots:
    void on_actionImport_ZEO_Data_triggered();
    void on_actionImport_Dreem_Data_triggered();
    void on_actionImport_Somnopose_Data_triggered();
    void on_actionImport_AppleHealth_Data_triggered();

public:
    // The names of the file loaders built for one import by name, and one of them built (the name
    // in any case); null for another name.
    static const QStringList &onDemandLoaderNames();
    static std::unique_ptr<MachineLoader> onDemandLoader(const QString &name);
    // The Apple Health summary's notification text.
    static QString appleHealthSummaryText(const AppleHealthImportSummary &summary);

private:
    // Asks for files and imports them with a new loader of that name.
    void importWithFileLoader(const QString &name, const QString &folderKey);
    // How much Apple Health history to import; false when the user cancels. Overlapping when
    // nobody can answer.
    bool askAppleHealthHistory(bool &fullHistory);
    // The sleep source the user picks among the export's, the sources with sleep stages listed
    // first; a source without any is refused with a word while another has them. Empty when
    // cancelled; the preferred source when nobody can answer.
    QString chooseSleepSource(const HealthExportLoader &loader, const QHash<QString, int> &counts,
                              const QHash<QString, int> &stageCounts);

    // Restore of a profile from a backup package (mainWindowRestore.cpp).
public slots:
    void on_actionRestore_Profile_triggered();
};

// The window start-up creates; null before that and after shutdown deletes it.
extern MainWindow *mainwin;

// The program's name, a blank and its display version.
QString getAppNameAndVersion();
// " [name]" when the data folder is not the default one, else empty.
QString getDataFolderTitleSuffix();

// SHA-256 (hex) of the graphics set-up and the version, written at close to tell machines apart.
QString getFingerprint();

// Commits a transaction that earlier work left open, or rolls it back when that fails.
void ensureCleanDatabaseState();
