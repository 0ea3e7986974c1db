#include "app/mainwindow/mainWindow.h"

#include "dialogs/exportCsv.h"
#include "dialogs/journalNotesDialog.h"
#include "pages/daily.h"

void MainWindow::on_actionExport_Journal_Notes_triggered()
{
    auto *dialog = new JournalNotesDialog(this, [this] { return selectedProfileName(); });
    dialog->exec();
    delete dialog;
}

void MainWindow::on_actionExport_V1_CSV_triggered()
{
    ExportCSVHooks hooks;
    hooks.profilePath = [this](const QString &key) { return profilePath(key); };
    hooks.saveProfilePath = [this](const QString &key, const QString &path) { saveProfilePath(key, path); };
    hooks.dailyDate = [this] { return m_daily ? m_daily->shownDate() : QDate(); };
    auto *dialog = new ExportCSV(this, hooks);
    dialog->exec();
    delete dialog;
}
