// The oximeter import wizard, run from the Oximetry button and View > Oximetry.

#include "app/mainwindow/mainWindow.h"

#include "app/startup/languageSelection.h"
#include "DormLib/profiles/profile.h"
#include "dialogs/inputChoice.h"
#include "dialogs/oximeterImport.h"
#include "pages/daily.h"

void MainWindow::on_oximetryButton_clicked()
{
    if (!p_profile)
        return;
    OximeterImportHooks hooks;
    hooks.fileDialogOptions = fileDialogOptions();
    hooks.showNotification = [this](const QString &text, const QString &title, int ms) {
        showNotification(text, title, ms);
    };
    hooks.dataSaved = [this]() {
        enableDataTabs(true);
        if (m_daily)
            m_daily->LoadDate(m_daily->shownDate());
        refreshOverview();
    };
    {
        OximeterImport wizard(p_profile, this, hooks);
        execOrCancel(wizard);
    }
    populateMachineMenus();
    refreshOverview();
    rebuildWelcomePage();
}

void MainWindow::on_actionView_Oximetry_triggered()
{
    on_oximetryButton_clicked();
}
