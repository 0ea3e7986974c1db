#include "app/mainwindow/mainWindow.h"

#include "app/mainwindow/checkUpdates.h"

#include "DormLib/common/appInfo.h"
#include "DormLib/common/constants.h"
#include "DormLib/common/dataFolder.h"
#include "DormLib/common/graphicsEngine.h"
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
#include "graphs/graphHooks.h"
#include "pages/daily.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostInfo>
#include <QMessageBox>
#include <QTabWidget>
#include <QTime>
#include <QTimer>

MainWindow *mainwin = nullptr;

namespace {

const QString kReimportBackup = QStringLiteral("ReimportBackup");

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

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    m_tabWidget = new QTabWidget(this);
    setCentralWidget(m_tabWidget);
    setWindowTitle(getAppNameAndVersion() + getDataFolderTitleSuffix());

    // The graph engine reaches the daily page through these; they answer null while there is none.
    GraphHooks &hooks = graphHooks();
    hooks.dailyGraphView = [this]() { return m_daily ? m_daily->graphView() : nullptr; };
    hooks.dailyPage = [this]() -> QWidget * { return m_daily; };
    hooks.dailyDate = [this]() { return m_daily ? m_daily->shownDate() : QDate(); };
    hooks.addBookmark = [this](qint64 start, qint64 end, const QString &note) {
        if (m_daily)
            m_daily->addBookmark(start, end, note);
    };
}

MainWindow::~MainWindow()
{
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
    hooks.addBookmark = nullptr;
}

void MainWindow::SetupGUI(bool batch)
{
    m_batchMode = batch;
    if (!batch)
        QTimer::singleShot(50, this, &MainWindow::Startup);
}

void MainWindow::Startup()
{
    for (MachineLoader *loader : loadersOfType(MT_UNKNOWN))
        loader->setParent(this);
    const QString name = appSettings ? appSettings->profile() : QString();
    showAboutIfDue();
    if (appSettings && appSettings->autoOpenLastUsed() && profileList.contains(name))
        OpenProfile(name);
}

void MainWindow::createDailyPage()
{
    // The page's graph view is an OpenGL widget: Qt fails on the first repaint of a shown window
    // holding one when no OpenGL context can be made (the offscreen platform), so none is added.
    if (isVisible() && getOpenGLVersionString() == kOpenGLVersionNone) {
        qWarning() << "MainWindow::createDailyPage: OpenGL is unavailable; the daily page is not shown";
        return;
    }
    m_daily = new Daily(m_tabWidget, nullptr);
    DailyHooks hooks;
    hooks.generateStatistics = [this]() { GenerateStatistics(); };
    hooks.refreshOverview = [this]() { refreshOverview(); };
    hooks.updateBookmarks = [this]() { updateBookmarks(); };
    hooks.showNotification = [this](const QString &text, const QString &title, int ms) {
        showNotification(text, title, ms);
    };
    m_daily->setHooks(hooks);
    m_tabWidget->addTab(m_daily, tr("Daily"));
    m_daily->ReloadGraphs();
}

void MainWindow::deletePages()
{
    delete m_overview;
    m_overview = nullptr;
    delete m_daily;
    m_daily = nullptr;
    delete m_welcome;
    m_welcome = nullptr;
}

bool MainWindow::abortOpening(const QString &reason, ProgressDialog *progress)
{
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

    // Nobody sees a window in batch mode.
    ProgressDialog *progress = nullptr;
    if (!m_batchMode) {
        progress = new ProgressDialog(this);
        progress->setWindowTitle(tr("Opening %1").arg(name));
        progress->setMessage(QObject::tr("Loading profile \"%1\"...").arg(name));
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

    if (profile->value(kReimportBackup, false).toBool()) {
        importFromBackupFolders();
        (*profile)[kReimportBackup] = false;
    }

    profile->LoadMachineData(progress);
    if (profile->refusedUpgrade())
        return abortOpening(QStringLiteral("OpenProfile: Loader version mismatch requires interactive database upgrade."),
                            progress);

    if (!profile->lastDay(MT_CPAP).isValid())
        profile->cpap->setClinicalMode(true);
    m_clinicalMode = profile->cpap->clinicalMode();

    if (progress)
        progress->setMessage(tr("Finishing profile \"%1\"").arg(name));
    QCoreApplication::processEvents();

    // The Welcome and Overview pages are built here once they exist.
    if (m_daily)
        return abortOpening(QStringLiteral("OpenProfile called with active Daily object!"), progress);
    if (m_overview)
        return abortOpening(QStringLiteral("OpenProfile called with active Overview object!"), progress);
    createDailyPage();

    appSettings->setProfile(profile->user->userName());
    setWindowTitle(tr("%1 (Profile: %2)%3")
                       .arg(getAppNameAndVersion(), appSettings->profile(), getDataFolderTitleSuffix()));

    if (progress) {
        progress->closeAllowed = true;
        progress->close();
        delete progress;
    }
    if (m_updateChecker)
        m_updateChecker->showMessage();
    if (!m_batchMode)
        QTimer::singleShot(0, this, &MainWindow::promptResMedOximetryRebuild);
    whole.check();
    return true;
}

void MainWindow::closeCurrentProfile()
{
    if (m_updateChecker)
        m_updateChecker->showMessage();
    deletePages();
    if (p_profile) {
        p_profile->StoreMachines();
        p_profile->UnloadMachineData();
        p_profile->saveChannelStates();
        p_profile->Save();
        p_profile->removeLockFile();
        p_profile = nullptr;
    }
    setWindowTitle(getAppNameAndVersion() + getDataFolderTitleSuffix());
    ensureCleanDatabaseState();
}

void MainWindow::importFromBackupFolders()
{
    if (!p_profile)
        return;
    QList<ImportSource> sources;
    for (Machine *machine : p_profile->GetMachines(MT_CPAP))
        sources.append(ImportSource{machine->getBackupPath(), loaderForMachine(machine)});
    int imported = 0;
    for (const ImportSource &source : std::as_const(sources))
        imported += importCPAP(source, tr("Please wait, importing from backup folder(s)..."), false);
    if (imported > 0)
        finishCPAPImport();
}

void MainWindow::GenerateStatistics()
{
    // Rebuilds the statistics report, records panel and bookmarks once those pages exist.
    updateBookmarks();
}

void MainWindow::refreshOverview()
{
    // Nothing to refresh until the Overview page exists.
    if (!m_overview)
        return;
}

void MainWindow::updateBookmarks()
{
    // The bookmark list arrives with the window's side panels.
}

void MainWindow::showNotification(const QString &text, const QString &title, int ms)
{
    const QString shownTitle = title.isEmpty() ? getAppNameAndVersion() : title;
    if (m_batchMode || !Prompts::isInteractive()) {
        qInfo().noquote() << QStringLiteral("Notification: %1: %2").arg(shownTitle, text);
        return;
    }
    // Needs no answer: a box without modality that closes itself.
    auto *box = new QMessageBox(QMessageBox::Information, shownTitle, text, QMessageBox::NoButton, this);
    box->addButton(QStringLiteral("Dismiss"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    const int seconds = qMax(4, (ms + 999) / 1000);
    QTimer::singleShot(seconds * 1000, box, &QMessageBox::close);
    box->show();
}
