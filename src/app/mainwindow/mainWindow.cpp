#include "app/mainwindow/mainWindow.h"

#include "app/mainwindow/checkUpdates.h"
#include "app/mainwindow/mainWindowForm.h"
#include "app/mainwindow/notifyMessageBox.h"
#include "app/mainwindow/platform/systemTray.h"

#include "DormLib/common/appInfo.h"
#include "DormLib/common/constants.h"
#include "DormLib/common/dataFolder.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/graphicsEngine.h"
#include "DormLib/common/logger.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/common/progressDialog.h"
#include "DormLib/common/prompts.h"
#include "DormLib/common/speedCheck.h"
#include "DormLib/common/version.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/profiles/userInfo.h"
#include "dialogs/screenFit.h"
#include "graphs/graphHooks.h"
#include "pages/daily.h"
#include "pages/overview.h"
#include "pages/profileSelector.h"
#include "pages/statistics.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QHostInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QOpenGLWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>

MainWindow *mainwin = nullptr;

namespace {

const QString kReimportBackup = QStringLiteral("ReimportBackup");
// Set once a profile without CPAP days was put into clinical mode, so that the user's later choice stays.
const QString kClinicalModeDefaulted = QStringLiteral("ClinicalModeDefaulted");
const QString kGeometryKey = QStringLiteral("MainWindow/geometry");
const QString kFrameTopLeftKey = QStringLiteral("MainWindow/frameTopLeft");

// The window's settings group: the data folder's name, so equally named folders share it.
QString settingsGroup()
{
    return QFileInfo(GetAppData()).fileName();
}

} // namespace

QString getAppNameAndVersion()
{
    return getAppName() + QLatin1Char(' ') + getVersion().displayString();
}

QString getDataFolderTitleSuffix()
{
    const QString name = QFileInfo(GetAppData()).fileName();
    if (name == getDataFolderName())
        return QString();
    return QStringLiteral(" [") + name + QLatin1Char(']');
}

QString getFingerprint()
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayLiteral("n/a"));
    hash.addData(getOpenGLVersionString().toUtf8());
    hash.addData(getGraphicsEngineName().toUtf8());
    hash.addData(getVersion().toString().toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

void ensureCleanDatabaseState()
{
    DatabaseManager &db = DatabaseManager::instance();
    if (!db.isInTransaction())
        return;
    qWarning() << "ensureCleanDatabaseState: Uncommitted transaction detected, attempting to commit...";
    if (db.commit()) {
        qDebug() << "ensureCleanDatabaseState: Successfully committed pending transaction";
    } else {
        qCritical() << "ensureCleanDatabaseState: Failed to commit pending transaction, rolling back...";
        db.rollback();
    }
}

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new MainWindowForm)
{
    ui->setupUi(this);

    QAction *search = ui->filterBookmarks->addAction(QIcon(QStringLiteral(":/icons/edit-find.png")),
                                                     QLineEdit::LeadingPosition);
    connect(ui->filterBookmarks, &QLineEdit::textChanged, this,
            [search](const QString &text) { search->setVisible(text.isEmpty()); });

    if (logger) {
        connect(logger, SIGNAL(outputLog(QString)), this, SLOT(logMessage(QString)));
        logger->setUiReady();
    }
    activateWindow();
    raise();

    QSettings settings;
    settings.beginGroup(settingsGroup());
    const QByteArray geometry = settings.value(kGeometryKey).toByteArray();
    settings.endGroup();
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        applyDefaultGeometry();
    // The state goes with the geometry, but the window set up for the graphs' OpenGL is made
    // anew before it shows and comes up in its normal size: the state is asked for once it is up.
    m_openMaximized = windowState().testFlag(Qt::WindowMaximized);
    if (m_openMaximized)
        setWindowState(windowState() & ~Qt::WindowMaximized);
    // A geometry saved on a larger screen: the frame too must fit this one.
    screenfit::keepOnScreen(this);

    createTray();
    setWindowTitle(getAppNameAndVersion() + getDataFolderTitleSuffix());

    // The graph engine reaches the daily page through these; they answer null while there is none.
    GraphHooks &hooks = graphHooks();
    hooks.dailyGraphView = [this]() { return m_daily ? m_daily->graphView() : nullptr; };
    hooks.dailyPage = [this]() -> QWidget * { return m_daily; };
    hooks.dailyDate = [this]() { return m_daily ? m_daily->shownDate() : QDate(); };
    hooks.openDailyDate = [this](const QDate &date) {
        if (!m_daily)
            return;
        m_daily->LoadDate(date);
        showDailyPage();
    };
    hooks.addBookmark = [this](qint64 start, qint64 end, const QString &note) {
        if (m_daily)
            m_daily->addBookmark(start, end, note);
    };
    // The overview's reset-zoom goes back to the page's chosen range.
    hooks.overviewZoom = [](QWidget *owner) {
        auto *page = qobject_cast<Overview *>(owner);
        if (page)
            page->on_zoomButton_clicked();
        return page != nullptr;
    };
}

MainWindow::~MainWindow()
{
    delete ui;
    ui = nullptr;
    // The registry owns the loaders; the window only parents them while it lives.
    for (MachineLoader *loader : loadersOfType(MT_UNKNOWN)) {
        if (loader->parent() == this)
            loader->setParent(nullptr);
    }
    if (mainwin == this)
        mainwin = nullptr;
    GraphHooks &hooks = graphHooks();
    hooks.dailyGraphView = nullptr;
    hooks.dailyPage = nullptr;
    hooks.dailyDate = nullptr;
    hooks.openDailyDate = nullptr;
    hooks.addBookmark = nullptr;
    hooks.overviewZoom = nullptr;
}

QTabWidget *MainWindow::tabWidget() const
{
    return ui->tabWidget;
}

void MainWindow::applyDefaultGeometry()
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Room for the window frame, which the size does not include.
    const QSize room = available.size() - QSize(40, 80);
    resize(size().boundedTo(room).expandedTo(QSize(320, 240)));
    move(available.center() - rect().center());
}

void MainWindow::createTray()
{
    std::unique_ptr<SystemTray> tray = SystemTray::create(this);
    if (!tray || !tray->canShowMessages()) {
        qDebug() << "No System Tray menues";
        return;
    }
    qDebug() << "Using System Tray for Menu";
    m_trayMenu = new QMenu(this);
    m_trayMenu->addAction(getAppNameAndVersion())->setEnabled(false);
    m_trayMenu->addSeparator();
    QAction *about = m_trayMenu->addAction(tr("About"));
    // The About command arrives with its dialog; the entry finds it by name then.
    if (metaObject()->indexOfSlot("on_action_About_triggered()") >= 0)
        connect(about, SIGNAL(triggered()), this, SLOT(on_action_About_triggered()));
    m_trayMenu->addSeparator();
    connect(m_trayMenu->addAction(tr("Exit")), &QAction::triggered, this, &QWidget::close);
    tray->show(QStringLiteral(":/icons/logo-sm.png"), m_trayMenu);
    m_tray = std::move(tray);
}

void MainWindow::SetupGUI(bool batch)
{
    m_batchMode = batch;
    m_setupInProgress = true;
    setWindowTitle(getAppNameAndVersion() + getDataFolderTitleSuffix());

    // A hidden OpenGL widget makes the window ready for the graph views; without OpenGL a shown
    // window holding one fails on its first repaint.
    if (getOpenGLVersionString() != kOpenGLVersionNone)
        (new QOpenGLWidget(this))->hide();

    ui->actionPrint_Report->setShortcuts(QKeySequence::Print);
    ui->action_Fullscreen->setShortcuts(QKeySequence::FullScreen);
    if (appSettings) {
        ui->actionLine_Cursor->setChecked(appSettings->lineCursorMode());
        ui->actionPie_Chart->setChecked(appSettings->enablePieChart());
        ui->actionDebug->setChecked(appSettings->showDebug());
        ui->actionShow_Performance_Counters->setChecked(appSettings->showPerformance());
    }

    for (QToolButton *button :
         {ui->oximetryButton, ui->dailyButton, ui->overviewButton, ui->statisticsButton, ui->importButton})
        button->setEnabled(false);
    ui->helpButton->hide();
    init_reportModeUi();

    setupProfileSelector();
    ui->tabWidget->setCurrentWidget(m_profileSelector);
    ui->tabWidget->setTabEnabled(ui->tabWidget->indexOf(ui->statisticsTab), false);

    if (appSettings) {
        ui->toolBox->setCurrentIndex(appSettings->rightSidebarPanel());
        ui->action_Sidebar_Toggle->setChecked(appSettings->rightSidebarVisible());
        ui->toolBox->setVisible(appSettings->rightSidebarVisible());
        const std::pair<QAction *, bool> quiet[] = {
            {ui->actionShowPersonalData, appSettings->showPersonalData()},
            {ui->actionPie_Chart, appSettings->enablePieChart()},
            {ui->actionDaily_Calendar, appSettings->calendarVisible()},
        };
        for (const auto &[action, checked] : quiet) {
            const QSignalBlocker blocker(action);
            action->setChecked(checked);
        }
    }
    ui->actionImport_RemStar_MSeries_Data->setVisible(false);

    fitSidebarMinimum();
    const int panel = qMax(appSettings ? appSettings->rightPanelWidth() : 230, ui->toolBox->minimumWidth());
    ui->mainsplitter->setSizes({width() - panel, panel});
    ui->mainsplitter->setStretchFactor(0, 1);
    ui->mainsplitter->setStretchFactor(1, 0);

    if (!batch)
        QTimer::singleShot(50, this, &MainWindow::Startup);

    ui->action_Frequently_Asked_Questions->setVisible(false);
    ui->actionReport_a_Bug->setVisible(false);
    ui->menuDatabase->menuAction()->setVisible(appSettings && appSettings->showDatabaseMenu());
    if (appSettings && appSettings->showDatabaseMenu())
        populateRecentDatabasesMenu();
    ui->actionExport_Review->setVisible(false);
    ui->actionManage_Reports->setVisible(false);
    ui->actionExport_CSV->setText(tr("CSV Export Wizard..."));
    reset_reportModeUi();
    ui->logText->setVisible(appSettings && appSettings->showDebug());
    m_setupInProgress = false;
}

void MainWindow::Startup()
{
    for (MachineLoader *loader : loadersOfType(MT_UNKNOWN))
        loader->setParent(this);
    const QString name = appSettings ? appSettings->profile() : QString();
    showAboutIfDue();
    if (appSettings && appSettings->autoOpenLastUsed() && profileList.contains(name)) {
        if (OpenProfile(name)) {
            ui->tabWidget->setCurrentIndex(appSettings->openTabAtStart());
            if (appSettings->autoLaunchImport())
                on_action_Import_Data_triggered();
        }
        return;
    }
    ui->tabWidget->setCurrentWidget(m_profileSelector);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_closeHandled) {
        qDebug() << "Qt is still calling closevent multiple times";
        QCoreApplication::processEvents();
        return;
    }
    if (appSettings && appSettings->removeCardReminder() && appSettings->hasSDCardImport()) {
        showNotification(QObject::tr("Don't forget to place your datacard back in your CPAP device"),
                         QObject::tr("Quilm Reminder"), 5000);
        QThread::msleep(1000);
        QCoreApplication::processEvents();
    }
    if (p_profile)
        closeCurrentProfile();

    QSettings settings;
    settings.beginGroup(settingsGroup());
    settings.setValue(kGeometryKey, saveGeometry());
    if (!windowState().testFlag(Qt::WindowMaximized))
        settings.setValue(kFrameTopLeftKey, frameGeometry().topLeft());
    settings.endGroup();
    settings.setValue(QStringLiteral("Fingerprint"), getFingerprint());

    // The icon first: it still points at its menu.
    m_tray.reset();
    delete m_trayMenu;
    m_trayMenu = nullptr;

    for (MachineLoader *loader : loadersOfType(MT_UNKNOWN)) {
        if (loader->parent() == this)
            loader->setParent(nullptr);
    }
    if (logger) {
        disconnect(logger, SIGNAL(outputLog(QString)), this, SLOT(logMessage(QString)));
        shutdownLogger();
    }
    m_closeHandled = true;
    event->accept();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The normal window is fitted onto the screen as it shows (keepOnScreen), then maximised.
    if (!m_frameFitted) {
        m_frameFitted = true;
        if (m_openMaximized)
            QTimer::singleShot(0, this, [this] { showMaximized(); });
    }
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Pages made for a profile may grow the window by their least size: keep its frame on the
    // screen then too.
    const QRect available = screenfit::availableArea(this);
    if (m_frameFitted && isVisible() && !available.isEmpty() && !available.contains(frameGeometry()))
        QTimer::singleShot(0, this, &MainWindow::fitFrameToScreen);
}

void MainWindow::fitFrameToScreen()
{
    screenfit::fitOntoScreen(this);
}

void MainWindow::logMessage(const QString &text)
{
    ui->logText->appendPlainText(text);
}

void MainWindow::appendLog(const QString &text)
{
    if (logger)
        logger->appendRaw(text);
    else
        logMessage(text);
}

void MainWindow::enableDataTabs(bool enable)
{
    // Found by page: the Welcome and Overview tabs may be missing.
    for (QWidget *page : {static_cast<QWidget *>(m_daily), m_overview, ui->statisticsTab}) {
        const int index = page ? ui->tabWidget->indexOf(page) : -1;
        if (index >= 0)
            ui->tabWidget->setTabEnabled(index, enable);
    }
}

void MainWindow::enableProfileControls()
{
    ui->importButton->setEnabled(true);
    ui->oximetryButton->setEnabled(true);
    bool hasData = false;
    for (MachineType type : {MT_CPAP, MT_OXIMETER, MT_POSITION, MT_SLEEPSTAGE})
        hasData = hasData || !p_profile->GetMachines(type).isEmpty();
    for (QToolButton *button : {ui->dailyButton, ui->overviewButton, ui->statisticsButton})
        button->setEnabled(hasData);
    enableDataTabs(hasData);
}

void MainWindow::populateMachineMenus()
{
    // The entries' handlers come with the device maintenance commands; they connect by name.
    const std::pair<QMenu *, const char *> menus[] = {
        {ui->menu_Rebuild_CPAP_Data, "on_actionRebuildCPAP(QAction*)"},
        {ui->menuPurge_CPAP_Data, "on_actionPurgeMachine(QAction*)"},
    };
    for (const auto &[menu, slot] : menus) {
        disconnect(menu, SIGNAL(triggered(QAction*)), this, nullptr);
        menu->clear();
    }
    if (p_profile) {
        for (Machine *machine : p_profile->GetMachines(MT_CPAP))
            addMachineToMenu(machine, ui->menu_Rebuild_CPAP_Data);
        for (Machine *machine : p_profile->GetMachines(MT_UNKNOWN)) {
            if (machine->type() != MT_JOURNAL)
                addMachineToMenu(machine, ui->menuPurge_CPAP_Data);
        }
    }
    for (const auto &[menu, slot] : menus) {
        if (metaObject()->indexOfSlot(slot) < 0)
            continue;
        const QByteArray member = QByteArray::number(QSLOT_CODE) + slot;
        connect(menu, SIGNAL(triggered(QAction*)), this, member.constData());
    }
}

void MainWindow::addMachineToMenu(Machine *machine, QMenu *menu)
{
    const MachineInfo &info = machine->m_info;
    QString label = info.brand.isEmpty() ? info.loadername : info.brand;
    label += QLatin1Char(' ') + info.model + QLatin1Char(' ') + info.serial;
    label.replace(QLatin1Char('&'), QStringLiteral("&&"));
    auto *action = new QAction(label, menu);
    action->setIcon(QIcon(machine->getPixmap()));
    action->setIconVisibleInMenu(true);
    action->setData(QString(info.loadername + QLatin1Char(':') + info.serial));
    menu->addAction(action);
}

void MainWindow::on_importButton_clicked()
{
    on_action_Import_Data_triggered();
}

void MainWindow::on_tabWidget_currentChanged(int index)
{
    Q_UNUSED(index)
}

void MainWindow::createDailyPage()
{
    // Nobody sees the page of a run without a window: no graph view, nor the OpenGL it needs.
    if (m_windowless)
        return;
    // The page's graph view is an OpenGL widget: Qt fails on the first repaint of a shown window
    // holding one when no OpenGL context can be made (the offscreen platform), so none is added.
    if (isVisible() && getOpenGLVersionString() == kOpenGLVersionNone) {
        qWarning() << "MainWindow::createDailyPage: OpenGL is unavailable; the daily page is not shown";
        return;
    }
    m_daily = new Daily(ui->tabWidget, nullptr);
    DailyHooks hooks;
    hooks.generateStatistics = [this]() { GenerateStatistics(); };
    hooks.refreshOverview = [this]() { refreshOverview(); };
    hooks.updateBookmarks = [this]() { updateBookmarks(); };
    hooks.showNotification = [this](const QString &text, const QString &title, int ms) {
        showNotification(text, title, ms);
    };
    m_daily->setHooks(hooks);
    connect(m_daily, &Daily::dateLoaded, this, &MainWindow::followDailyDate);
    // The page's own calendar button shows and hides the calendar too; the menu follows it.
    connect(m_daily, &Daily::calendarVisibilityChanged, this, [this](bool visible) {
        const QSignalBlocker blocker(ui->actionDaily_Calendar);
        ui->actionDaily_Calendar->setChecked(visible);
    });
    // After the profile selector and Welcome, before Overview and Statistics.
    ui->tabWidget->insertTab(ui->tabWidget->indexOf(m_overview ? m_overview : ui->statisticsTab), m_daily, txtDaily);
    m_daily->ReloadGraphs();
}

void MainWindow::deletePages()
{
    closeCorrectionDialogs();
    delete m_overview;
    m_overview = nullptr;
    delete m_daily;
    m_daily = nullptr;
    delete m_welcome;
    m_welcome = nullptr;
}

bool MainWindow::abortOpening(const QString &reason, ProgressDialog *progress)
{
    if (!reason.isEmpty())
        qCritical().noquote() << reason;
    if (progress) {
        progress->closeAllowed = true;
        progress->close();
        delete progress;
    }
    deletePages();
    if (p_profile) {
        p_profile->UnloadMachineData();
        p_profile->removeLockFile();
        p_profile = nullptr;
    }
    ensureCleanDatabaseState();
    return false;
}

bool MainWindow::OpenProfile(const QString &name)
{
    qDebug() << "Opening profile" << name;
    SpeedCheck whole(10000, QStringLiteral("opened profile ") + name);
    ensureCleanDatabaseState();

    Profile *profile = profileList.value(name, nullptr);
    if (!profile) {
        qWarning() << "OpenProfile:" << name << "is listed but was not loaded by Profiles::Scan(); check earlier"
                   << "log lines for a skipped profile directory";
        return false;
    }
    if (p_profile) {
        if (p_profile == profile) {
            qDebug() << "OpenProfile:" << name << "is already open";
            return false;
        }
        closeCurrentProfile();
    }
    if (m_daily || m_overview || m_welcome) {
        qCritical() << "OpenProfile called with active page objects remaining:"
                    << "daily=" << (m_daily != nullptr) << "overview=" << (m_overview != nullptr)
                    << "welcome=" << (m_welcome != nullptr);
        return false;
    }
    // Marks the profile's row on the selector page while it opens.
    if (m_profileSelector && !m_profileSelector->SelectProfile(name)) {
        qWarning() << "OpenProfile: profileSelector->SelectProfile() returned null for" << name;
        return false;
    }

    const QString host = profile->readLockFile();
    if (!host.isEmpty()) {
        if (host == QHostInfo::localHostName()) {
            profile->removeLockFile();
        } else if (m_batchMode) {
            qCritical().noquote() << QStringLiteral("OpenProfile: Lockfile already present for profile '%1', claimed on "
                                                    "host '%2'. Aborting batch operation.")
                                         .arg(profile->user->userName(), host);
            return false;
        } else {
            const QString text =
                QObject::tr("There is a lockfile already present for this profile '%1', claimed on '%2'.")
                    .arg(profile->user->userName(), host)
                + QStringLiteral("\n\n")
                + QObject::tr("You can only work with one instance of an individual Quilm profile at a time.")
                + QStringLiteral("\n\n")
                + QObject::tr("If you are using cloud storage, make sure Quilm is closed and syncing has completed "
                              "first on the other computer before proceeding.");
            const int answer = messageBoxWarning(this, QObject::tr("Warning"), text,
                                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
            if (answer == QMessageBox::Cancel) {
                qDebug() << "OpenProfile:" << name << "cancelled by user at the lockfile prompt; lock held by" << host;
                return false;
            }
            profile->removeLockFile();
        }
    }

    p_profile = profile;
    Statistics::resetReportDateRange();

    // Nobody sees a window in batch mode.
    ProgressDialog *progress = nullptr;
    if (!m_batchMode) {
        progress = new ProgressDialog(this);
        progress->setWindowTitle(tr("Opening %1").arg(terminalSafe(name)));
        progress->setMessage(QObject::tr("Loading profile \"%1\"...").arg(terminalSafe(name)));
        progress->open();
    }

    const QList<Machine *> cpaps = profile->GetMachines(MT_CPAP);
    if (cpaps.isEmpty()) {
        qDebug() << "No devices in profile";
    } else {
        for (Machine *machine : cpaps) {
            const MachineLoader *loader = loaderForMachine(machine);
            if (!loader || !loader->locksSessionPreferences())
                continue;
            qDebug() << "ResMed device found.. locking Quilm preferences to suit it's summary system";
            profile->session->setCombineCloserSessions(0.0);
            profile->session->setDaySplitTime(QTime(12, 0, 0, 0));
            profile->session->setIgnoreShorterSessions(0.0);
            profile->session->setLockSummarySessions(true);
            profile->general->setPrefCalcPercentile(95.0);
            profile->general->setPrefCalcMiddle(0);
            profile->general->setPrefCalcMax(1);
            break;
        }
    }
    if (profile->cpap->ahiWindow() < 30.0f)
        profile->cpap->setAHIWindow(60.0f);

    profile->LoadMachineData(progress);
    // An upgrade the user declined was said where it was declined: nothing failed.
    if (profile->refusedUpgrade())
        return abortOpening(profile->upgradeDeclined()
                                ? QString()
                                : QStringLiteral("OpenProfile: Loader version mismatch requires interactive database "
                                                 "upgrade."),
                            progress);

    // After the load, so that the import meets the stored sessions; a failed run keeps the
    // request for the next opening.
    if (profile->value(kReimportBackup, false).toBool() && importFromBackupFolders())
        (*profile)[kReimportBackup] = false;

    if (!profile->lastDay(MT_CPAP).isValid() && !profile->value(kClinicalModeDefaulted, false).toBool()) {
        profile->cpap->setClinicalMode(true);
        (*profile)[kClinicalModeDefaulted] = true;
        // Stored now: the decision is made once, and an import before the close makes CPAP days, so a
        // run that ends without closing the profile would never make it again.
        profile->saveExtendedDataToDatabase();
    }
    m_clinicalMode = profile->cpap->clinicalMode();

    if (progress)
        progress->setMessage(tr("Finishing profile \"%1\"").arg(terminalSafe(name)));
    QCoreApplication::processEvents();

    // The Welcome page is built here once it exists.
    if (m_daily)
        return abortOpening(QStringLiteral("OpenProfile called with active Daily object!"), progress);
    if (m_overview)
        return abortOpening(QStringLiteral("OpenProfile called with active Overview object!"), progress);
    createWelcomePage();
    createDailyPage();
    createOverviewPage();
    enableProfileControls();
    populateMachineMenus();

    appSettings->setProfile(profile->user->userName());
    setWindowTitle(tr("%1 (Profile: %2)%3")
                       .arg(getAppNameAndVersion(), appSettings->profile(), getDataFolderTitleSuffix()));

    if (progress) {
        progress->closeAllowed = true;
        progress->close();
        delete progress;
    }
    // The rows stay as they were, and the reports and exports read them so until the next opening.
    // A batch run says it in its own words.
    if (!m_batchMode && !profile->dayRowsFailure().isEmpty())
        messageBoxWithIcon(QMessageBox::Warning, this, txtTitleWarning,
                           tr("Quilm could not bring the figures of the profile's days up to date: %1")
                                   .arg(profile->dayRowsFailure())
                               + QStringLiteral("\n\n")
                               + tr("The figures stored before were kept. Quilm will try again the next time it "
                                    "opens this profile."),
                           QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
    if (m_updateChecker)
        m_updateChecker->showMessage();
    if (!m_batchMode)
        QTimer::singleShot(0, this, &MainWindow::promptResMedOximetryRebuild);
    whole.check();
    return true;
}

bool MainWindow::closeCurrentProfile()
{
    if (m_updateChecker)
        m_updateChecker->showMessage();
    // A database that takes no writes now (another program's lock outlasted its wait) is met once
    // here, rather than at each of the hundreds of writes of the close.
    DatabaseManager &db = DatabaseManager::instance();
    bool storing = true;
    if (p_profile && db.isInitialized() && !db.isInTransaction()) {
        storing = db.transaction();
        if (storing) {
            db.rollback();
        } else {
            // A batch run's failure, said in a critical line; what it kept is said already.
            QDebug line = m_batchMode ? qCritical() : qWarning();
            line.noquote() << "MainWindow::closeCurrentProfile: the profile's settings are not stored:"
                           << db.lastError().text();
        }
    }
    deletePages();
    if (p_profile) {
        if (storing) {
            p_profile->StoreMachines();
            p_profile->UnloadMachineData();
            p_profile->saveChannelStates();
            p_profile->Save();
        } else {
            p_profile->UnloadMachineData();
        }
        p_profile->removeLockFile();
        p_profile = nullptr;
    }
    clearSidePanels();
    setWindowTitle(getAppNameAndVersion() + getDataFolderTitleSuffix());
    ensureCleanDatabaseState();
    return storing;
}

bool MainWindow::importFromBackupFolders()
{
    if (!p_profile)
        return false;
    QList<ImportSource> sources;
    for (Machine *machine : p_profile->GetMachines(MT_CPAP))
        sources.append(ImportSource{machine->getBackupPath(), loaderForMachine(machine)});
    int imported = 0;
    bool ok = true;
    for (const ImportSource &source : std::as_const(sources)) {
        const int result = importCPAP(source, tr("Please wait, importing from backup folder(s)..."), false);
        if (result < 0)
            ok = false;
        else
            imported += result;
    }
    if (imported > 0)
        finishCPAPImport();
    return ok;
}

void MainWindow::refreshOverview()
{
    if (Overview *page = overview())
        page->refreshGraphs();
}

Overview *MainWindow::overview() const
{
    return static_cast<Overview *>(m_overview);
}

void MainWindow::createOverviewPage()
{
    // As the daily page: its graph view is an OpenGL widget too.
    if (m_windowless)
        return;
    if (isVisible() && getOpenGLVersionString() == kOpenGLVersionNone) {
        qWarning() << "MainWindow::createOverviewPage: OpenGL is unavailable; the overview page is not shown";
        return;
    }
    auto *page = new Overview(ui->tabWidget, m_daily ? m_daily->graphView() : nullptr);
    m_overview = page;
    // After Daily, before Statistics.
    ui->tabWidget->insertTab(ui->tabWidget->indexOf(ui->statisticsTab), page, txtOverview);
    page->refreshGraphs();
}

void MainWindow::showNotification(const QString &text, const QString &title, int ms, QDialog *owner)
{
    const QString shownTitle = title.isEmpty() ? getAppNameAndVersion() : title;
    const bool boxWanted = !m_tray || (appSettings && appSettings->notifyMessagBoxOption());
    if (m_batchMode || (boxWanted && !Prompts::isInteractive())) {
        // The names in it are escaped where it was written: its own lines stay.
        qInfo().noquote() << QStringLiteral("Notification: %1: %2").arg(shownTitle, text);
        return;
    }
    // An upgrade's result while the opening still has upgrades to ask about: the next question
    // would cover a box that counts down, and it would close unread.
    if (boxWanted && p_profile && p_profile->upgradesAhead() > 0) {
        messageBoxWithIcon(QMessageBox::Information, owner ? static_cast<QWidget *>(owner) : this, shownTitle, text,
                           QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
        return;
    }
    if (boxWanted) {
        NotifyMessageBox::showMessage(owner ? static_cast<QObject *>(owner) : this, shownTitle, text,
                                      (ms + 999) / 1000, QString());
        return;
    }
    QString balloon = text;
    // GNOME's balloons cut off the last line unless it ends with a line break.
    if (qEnvironmentVariable("DESKTOP_SESSION").startsWith(QLatin1String("gnome")))
        balloon += QLatin1Char('\n');
    m_tray->showMessage(shownTitle, balloon, ms);
}
