// The clock-correction and drift-analysis commands: one modeless dialog of each at a time, kept on
// the day the daily page shows.

#include "app/mainwindow/mainWindow.h"

#include "DormLib/common/messageBox.h"
#include "DormLib/common/prompts.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "dialogs/deviceTimeCorrectionDialog.h"
#include "dialogs/driftAnalysisDialog.h"
#include "dialogs/timeAlignmentWelcomeDialog.h"
#include "pages/daily.h"

#include <QMessageBox>

void MainWindow::on_actionTime_Corrections_triggered()
{
    if (!p_profile) {
        messageBoxWarning(this, tr("Time Corrections"), tr("Please open or create a profile first."),
                          QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    if (!m_daily)
        return;
    if (!p_profile->general->skipTimeAlignWelcome()) {
        // The instructions wait for a person; without one the command stops as if they were closed.
        if (!Prompts::isInteractive()) {
            Prompts::logUnanswered(QtInfoMsg, tr("Time Corrections"), tr("Time alignment instructions"),
                                   QStringLiteral("Cancel"));
            return;
        }
        TimeAlignmentWelcomeDialog welcome(this);
        if (welcome.exec() != QDialog::Accepted)
            return;
    }
    if (!m_timeCorrectionDialog) {
        m_timeCorrectionDialog = new DeviceTimeCorrectionDialog(this);
        m_timeCorrectionDialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_timeCorrectionDialog, &DeviceTimeCorrectionDialog::correctionsChanged, m_daily,
                &Daily::RefreshGraphBounds);
    }
    m_timeCorrectionDialog->setDate(m_daily->shownDate());
    m_timeCorrectionDialog->show();
    m_timeCorrectionDialog->raise();
    m_timeCorrectionDialog->activateWindow();
}

void MainWindow::on_actionDrift_Analysis_triggered()
{
    if (!p_profile) {
        messageBoxWarning(this, tr("Drift Analysis"), tr("Please open or create a profile first."),
                          QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    if (!m_daily)
        return;
    if (!m_driftDialog) {
        m_driftDialog = new DriftAnalysisDialog(this);
        m_driftDialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_driftDialog, &DriftAnalysisDialog::correctionsChanged, m_daily, &Daily::RefreshGraphBounds);
    }
    m_driftDialog->setDate(m_daily->shownDate());
    m_driftDialog->show();
    m_driftDialog->raise();
    m_driftDialog->activateWindow();
}

DeviceTimeCorrectionDialog *MainWindow::timeCorrectionDialog() const
{
    return m_timeCorrectionDialog;
}

void MainWindow::followDailyDate(const QDate &date)
{
    if (m_timeCorrectionDialog)
        m_timeCorrectionDialog->setDate(date);
}

void MainWindow::closeCorrectionDialogs()
{
    // They hold the profile's machines, which go with the profile.
    delete m_timeCorrectionDialog.data();
    delete m_driftDialog.data();
}
