// The main window's commands around the data folder: restart, switching to another database,
// the Recent submenu and database deletion.

#include "app/mainwindow/mainWindow.h"

#include "app/mainwindow/databaseDeleteDialog.h"
#include "app/mainwindow/platform/processLauncher.h"
#include "app/startup/dataFolderCreateDialog.h"
#include "app/startup/dataFolderKind.h"
#include "app/startup/recentDatabases.h"
#include "DormLib/common/logger.h"
#include "DormLib/common/dataFolder.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/common/prompts.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/preferences.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

namespace {

QMenu *menuNamed(const QObject *window, const char *name)
{
    return window->findChild<QMenu *>(QLatin1String(name));
}

// The folder that holds the data folder in use: where New and Open start.
QString dataFolderParent()
{
    return QFileInfo(GetAppData()).absolutePath();
}

} // namespace

void MainWindow::storeWindowGeometry()
{
    QSettings settings;
    settings.beginGroup(QFileInfo(GetAppData()).fileName());
    settings.setValue(QStringLiteral("MainWindow/geometry"), saveGeometry());
    if (!isMaximized())
        settings.setValue(QStringLiteral("MainWindow/frameTopLeft"), frameGeometry().topLeft());
    settings.endGroup();
}

bool MainWindow::startNewInstance(const QStringList &arguments)
{
    static DetachedProcessLauncher detached;
    ProcessLauncher *launcher = m_processLauncher ? m_processLauncher : &detached;
    return launcher->startDetached(QCoreApplication::applicationFilePath(), arguments);
}

// The clean-shutdown marker is left to the shutdown that follows the event loop, after the
// database is closed: a start that fails leaves this process running on an open database.
void MainWindow::RestartApplication(const QString &extraArgument)
{
    qDebug() << "Restarting Quilm";
    storeWindowGeometry();
    closeCurrentProfile();
    if (p_pref)
        p_pref->Save(QString());
    portableBeforeExit();

    QStringList arguments{QStringLiteral("-p")};
    arguments << portableRestartArgs();
    if (!extraArgument.isEmpty())
        arguments << extraArgument;
    if (startNewInstance(arguments)) {
        QCoreApplication::exit(0);
        return;
    }
    messageBoxWarning(this, txtTitleError,
                      tr("If you can read this, the restart command didn't work. You will have to do it yourself "
                         "manually."),
                      QMessageBox::Ok, QMessageBox::NoButton);
}

void MainWindow::on_actionChange_Language_triggered()
{
    RestartApplication(QStringLiteral("--language"));
}

void MainWindow::switchToDatabase(const QString &folder)
{
    qDebug().noquote() << "switchToDatabase: closing profile, current=" << GetAppData()
                       << "target=" << terminalSafe(folder);
    closeCurrentProfile();
    if (p_pref)
        p_pref->Save(QString());
    addRecentDatabase(folder);
    portableBeforeExit();
    qDebug().noquote() << "=== This log is ending: switching to database" << terminalSafe(folder) << "===";
    const QString program = QCoreApplication::applicationFilePath();
    qDebug().noquote() << "switchToDatabase: spawning" << program;

    QStringList arguments{QStringLiteral("-p"), QStringLiteral("--datadir"), folder};
    arguments << portableRestartArgs();
    if (startNewInstance(arguments)) {
        qDebug() << "switchToDatabase: startDetached succeeded, exiting";
        QCoreApplication::exit(0);
        return;
    }
    qDebug().noquote() << "switchToDatabase: startDetached FAILED for" << program;
    messageBoxWarning(this, txtTitleError, tr("Failed to restart Quilm. Please restart it manually."),
                      QMessageBox::Ok, QMessageBox::NoButton);
}

void MainWindow::on_actionDatabaseNew_triggered()
{
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtDebugMsg, tr("New Database"), dataFolderParent(), QStringLiteral("Cancel"));
        return;
    }
    DataFolderCreateDialog dialog(1, dataFolderParent(), QStringLiteral("Quilm20_Data"), this);
    if (dialog.exec() == 1)
        switchToDatabase(dialog.createdPath());
}

void MainWindow::on_actionDatabaseOpen_triggered()
{
    const QString title = tr("Select Quilm Database Folder");
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtDebugMsg, title, dataFolderParent(), QStringLiteral("Cancel"));
        return;
    }
    const QString chosen = QFileDialog::getExistingDirectory(
        this, title, dataFolderParent(), QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (chosen.isEmpty())
        return;
    switch (classifyDataFolder(chosen)) {
    case DataFolderKind::Database:
        switchToDatabase(chosen);
        break;
    case DataFolderKind::LegacyData:
        messageBoxWarning(this, tr("Open Database"),
                          tr("The selected folder contains Quilm 1.x data, which Quilm 2 cannot open directly.")
                              + QStringLiteral("\n\n")
                              + tr("To bring that data into Quilm 2, use File ▸ Profiles ▸ Import from Quilm..."),
                          QMessageBox::Ok, QMessageBox::Ok);
        break;
    default:
        messageBoxWarning(this, tr("Open Database"),
                          tr("The selected folder does not contain an Quilm database.\nPlease select a folder that "
                             "contains an quilm.db file."),
                          QMessageBox::Ok, QMessageBox::Ok);
        break;
    }
}

void MainWindow::populateRecentDatabasesMenu()
{
    QMenu *recent = menuNamed(this, "menuDatabaseRecent");
    if (!recent)
        return;
    recent->clear();
    const QStringList folders = recentDatabases();
    const QString active = normalizeDatabasePath(GetAppData());
    for (const QString &folder : folders) {
        const bool isActive = folder == active;
        QString text = QFileInfo(folder).fileName();
        if (isActive)
            text += tr(" (active)");
        QAction *action = recent->addAction(text);
        action->setToolTip(folder);
        action->setEnabled(!isActive);
        connect(action, &QAction::triggered, this, [this, folder]() { switchToDatabase(folder); });
    }
    if (folders.isEmpty())
        recent->addAction(tr("(none)"))->setEnabled(false);
    if (QMenu *database = menuNamed(this, "menuDatabase"))
        connect(database, &QMenu::aboutToShow, this, &MainWindow::populateRecentDatabasesMenu, Qt::UniqueConnection);
}

void MainWindow::updateDatabaseMenuVisibility()
{
    QMenu *database = menuNamed(this, "menuDatabase");
    if (!database || !appSettings)
        return;
    const bool show = appSettings->showDatabaseMenu();
    database->menuAction()->setVisible(show);
    if (show)
        populateRecentDatabasesMenu();
}

void MainWindow::on_actionDatabaseDelete_triggered()
{
    const QString active = normalizeDatabasePath(GetAppData());
    QStringList candidates;
    for (const QString &folder : recentDatabases()) {
        if (!containsFolder(folder, active))
            candidates << folder;
    }
    if (candidates.isEmpty()) {
        messageBoxInformation(this, tr("Delete Database"),
                              tr("There are no inactive databases in the recent list to delete.\n\nOpen databases "
                                 "with File ▸ Database ▸ Open first to add them to the recent list."),
                              QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    qDebug().noquote() << "DatabaseDelete: active=" << active << "candidates=" << candidates.join(QStringLiteral(", "));
    if (Prompts::isInteractive()) {
        DatabaseDeleteDialog dialog(candidates, active, this);
        dialog.exec();
    } else {
        Prompts::logUnanswered(QtDebugMsg, tr("Delete Database"), candidates.join(QLatin1Char('\n')),
                               QStringLiteral("Close"));
    }
    qDebug() << "DatabaseDelete: dialog closed";
    populateRecentDatabasesMenu();
}
