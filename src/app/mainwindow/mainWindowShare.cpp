#include "app/mainwindow/mainWindow.h"

#include "app/mainwindow/platform/urlOpener.h"
#include "app/startup/languageSelection.h"
#include "dialogs/shareDialog.h"

void MainWindow::on_actionShare_Profile_triggered()
{
    ShareDialogHooks hooks;
    hooks.selectedProfileName = [this] { return selectedProfileName(); };
    hooks.fileDialogOptions = fileDialogOptions();
    hooks.openUrl = [](const QUrl &url) { return urlOpener().openUrl(url); };
    auto *dialog = new ShareDialog(this, hooks);
    dialog->exec();
    delete dialog;
}
