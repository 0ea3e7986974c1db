#include "app/mainwindow/mainWindow.h"

#include "app/startup/languageSelection.h"
#include "dialogs/backupDialog.h"

void MainWindow::on_actionBackup_Profile_triggered()
{
    BackupDialogHooks hooks;
    hooks.selectedProfileName = [this] { return selectedProfileName(); };
    hooks.fileDialogOptions = fileDialogOptions();
    auto *dialog = new BackupDialog(this, hooks);
    dialog->exec();
    delete dialog;
}
