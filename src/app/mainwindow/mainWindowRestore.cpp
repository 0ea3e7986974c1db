#include "app/mainwindow/mainWindow.h"
#include "app/mainwindow/mainWindowForm.h"

#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/profiles/userInfo.h"
#include "app/startup/languageSelection.h"
#include "dialogs/restoreDialog.h"
#include "pages/profileSelector.h"

#include <QTabWidget>

void MainWindow::on_actionRestore_Profile_triggered()
{
    qDebug() << "MainWindow::on_actionRestore_Profile_triggered()";
    RestoreDialogHooks hooks;
    hooks.fileDialogOptions = fileDialogOptions();
    if (p_profile && p_profile->user)
        hooks.openProfileName = p_profile->user->userName();
    auto *dialog = new RestoreDialog(this, hooks);
    dialog->exec();
    delete dialog;
    // A restored profile joins the list; the dialog itself leaves the list alone.
    Profiles::Scan();
    if (m_profileSelector) {
        refreshProfileSelector();
        ui->tabWidget->setCurrentWidget(m_profileSelector);
    }
}
