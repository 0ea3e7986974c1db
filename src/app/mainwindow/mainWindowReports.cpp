#include "app/mainwindow/mainWindow.h"

#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"
#include "dialogs/reportExporter.h"

void MainWindow::on_actionExport_CSV_triggered()
{
    runReportExporter();
}

void MainWindow::on_actionManage_Reports_triggered()
{
    runReportExporter();
}

void MainWindow::runReportExporter()
{
    const QString profileName = p_profile ? p_profile->user->userName() : QString();
    auto *dialog = new ReportExporter(this, profileName);
    dialog->exec();
    delete dialog;
}
