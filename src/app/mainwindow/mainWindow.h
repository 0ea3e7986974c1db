#pragma once

#include "app/handover/importHandover.h"
#include "app/handover/importSource.h"
#include "DormLib/import/importRunner.h"

#include <QMainWindow>
#include <QString>

#include <memory>

class Daily;
class Machine;
class ProgressDialog;
class QMenu;
class QTabWidget;
class SystemTray;
struct MainWindowForm;

// The program's one top-level window: the tabbed pages, the sidebar, the menus and the debug pane;
// it opens and closes the profile and runs every import. The pages (Welcome, Daily, Overview) exist
// only while a profile is open; the members stay null otherwise (and until the Welcome and Overview
// classes arrive), and every step that would reach a page checks it first. Its widgets and actions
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
    // Window mode, from the event loop shortly after SetupGUI: opens the last used profile when
    // the settings ask for it.
    void Startup();
    bool isBatchMode() const { return m_batchMode; }
    // Imports running now; handed-over requests are refused while it is above 0.
    int importsInProgress() const { return m_importsInProgress; }

    // False for every refusal or abort, with a log line saying why.
    bool OpenProfile(const QString &name);
    // Safe without an open profile.
    void closeCurrentProfile();

    void startUpdateCheck(bool showWhenCurrent);

    // Imports the location with the loader named (or aliased; "CPAP" lets the CPAP loaders
    // detect it) into the open profile; true when the data was imported and stored.
    bool importFromPath(const QString &loaderName, const QString &path, bool silent);
    bool importCPAPFromPath(const QString &path, bool silent);
    // Runs on the GUI thread for the import-handover server; may process events for long.
    ImportHandover::Reply handleImportRequest(const ImportHandover::Request &request);

    // One import run in one transaction: above 0 the sessions imported, 0 nothing new (or no
    // loader), below 0 a failure, after which nothing of the run is stored.
    int importCPAP(ImportSource source, const QString &message, bool silent);
    // importCPAP with the user watching.
    int importFolder(const QString &folder, MachineLoader *loader, const QString &message) override;
    // The refresh after one or more runs that imported something.
    void finishCPAPImport() override;
    void importFromBackupFolders();

    void GenerateStatistics();
    void refreshOverview();
    void updateBookmarks();

    // An empty title gives the program's name and version.
    void showNotification(const QString &text, const QString &title = QString(), int ms = 5000);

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

public slots:
    void logMessage(const QString &text);
    void on_importButton_clicked();
    void on_tabWidget_currentChanged(int index);

    // The Import command: refused without a profile or while it runs; the user picks the folder
    // of a data card (nobody to ask: nothing is imported), which is imported when a CPAP loader
    // recognises it.
    void on_action_Import_Data_triggered() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Without saved geometry: the form's size, shrunk to fit the screen, centred on it.
    void applyDefaultGeometry();
    void createTray();
    // Buttons and data tabs after a profile opened: data views only when it holds some device.
    void enableProfileControls();
    // The folder the user picked for the Import command; empty when cancelled or nobody can answer.
    QString chooseImportFolder();
    // Runs the abort steps of an opening and returns false.
    bool abortOpening(const QString &reason, ProgressDialog *progress);
    void deletePages();
    // Makes the open profile's daily page, shows its most recent day and lends it to the graphs.
    void createDailyPage();
    // Warns when the card at path is not the one imported last.
    void checkCardSerial(MachineLoader *loader, const QString &absolutePath, const QString &warning);

    MainWindowForm *ui = nullptr;
    // Stands in for the profile selector until that page arrives; lives as long as the window.
    QWidget *m_profileSelector = nullptr;
    // Null when the desktop has no tray that shows messages.
    std::unique_ptr<SystemTray> m_tray;
    QMenu *m_trayMenu = nullptr;
    bool m_batchMode = false;
    // Qt may deliver more than one close event; the close sequence runs for the first only.
    bool m_closeHandled = false;
    int m_importsInProgress = 0;
    bool m_importCommandRunning = false;
    bool m_clinicalMode = false;
    // Null while no profile is open.
    QWidget *m_welcome = nullptr;
    Daily *m_daily = nullptr;
    QWidget *m_overview = nullptr;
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
