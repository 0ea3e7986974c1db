#include "app/mainwindow/mainWindow.h"

#include "app/mainwindow/mainWindowForm.h"
#include "app/startup/languageSelection.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/fileUtils.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/common/prompts.h"
#include "DormLib/database/deviceTimeCorrectionRepository.h"
#include "DormLib/model/clockCorrections.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/journal.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"
#include "pages/daily.h"
#include "dialogs/deviceTimeCorrectionDialog.h"
#include "pages/overview.h"
#include "pages/reportPrinter.h"
#include "pages/statistics.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTabWidget>

namespace {

// The stored key keeps its historical spelling.
const QString kLastJournalPath = QStringLiteral("LastJouralPath");

} // namespace

void MainWindow::reloadProfile()
{
    if (!p_profile)
        return;
    const QString name = p_profile->user->userName();
    const int tab = ui->tabWidget->currentIndex();
    closeCurrentProfile();
    OpenProfile(name);
    ui->tabWidget->setCurrentIndex(tab);
}

void MainWindow::on_actionPurgeAllTimeCorrections_triggered()
{
    if (!p_profile)
        return;
    const int answer = messageBoxWarning(
        this, tr("Purge All Time Corrections"),
        tr("This will permanently delete all time corrections for every device in this profile.\n\nAre you sure?"),
        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Yes)
        return;

    DeviceTimeCorrectionRepository corrections;
    for (Machine *machine : p_profile->GetMachines(MT_UNKNOWN)) {
        if (!takesClockCorrections(machine->type()) || machine->m_databaseId < 1)
            continue;
        bool withdrawn = true;
        for (const DeviceTimeCorrection &correction : corrections.findActive(machine->m_databaseId))
            withdrawn = corrections.markUndone(correction.id) && withdrawn;
        if (withdrawn) {
            machine->setClockCorrections({});
        } else {
            // The device keeps applying what is still active in the database.
            qWarning().noquote() << QStringLiteral(
                                        "MainWindow::on_actionPurgeAllTimeCorrections_triggered: some time "
                                        "corrections of %1 %2 could not be withdrawn")
                                        .arg(machine->loaderName(), machine->serial());
            machine->loadClockCorrections();
        }
    }
    if (m_daily)
        m_daily->RefreshGraphBounds();
    if (m_timeCorrectionDialog)
        m_timeCorrectionDialog->setDate(m_daily ? m_daily->shownDate() : QDate());
}

void MainWindow::on_actionPrint_Report_triggered()
{
    QWidget *current = ui->tabWidget->currentWidget();
    const auto print = [this](Daily *daily, gGraphView *view, const QString &name, QDate date) {
        ReportPrinter printer(p_profile, daily, this);
        printer.setPrinterSetup(m_printerSetup);
        printer.setNotify(
            [this](const QString &text, const QString &title, int ms) { showNotification(text, title, ms); });
        printer.printReport(view, name, date);
    };
    if (Overview *page = overview(); page && current == page) {
        print(nullptr, page->graphView, txtOverview, QDate::currentDate());
    } else if (m_daily && current == m_daily) {
        print(m_daily, m_daily->graphView(), txtDaily, m_daily->shownDate());
    } else if (current == ui->statisticsTab) {
        Statistics::printReport(this);
    }
}

QString MainWindow::chooseJournalFile(bool save, const QString &caption, const QString &suggested)
{
    if (m_batchMode || !Prompts::isInteractive()) {
        Prompts::logUnanswered(QtInfoMsg, caption, suggested, QStringLiteral("Cancel"));
        return QString();
    }
    QFileDialog dialog(this, caption, suggested, tr("XML Files (*.xml)"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOptions(fileDialogOptions());
    if (save)
        dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

void MainWindow::on_actionImport_Journal_triggered()
{
    if (!p_profile) {
        messageBoxWarning(this, tr("Import Journal"), tr("No profile is currently open."), QMessageBox::Ok,
                          QMessageBox::NoButton);
        return;
    }
    const QString file = chooseJournalFile(false, tr("Choose where to read journal"), profilePath(kLastJournalPath));
    if (file.isEmpty())
        return;
    // The daily page holds its day's journal in its widgets and writes them back when it leaves the
    // day: what it holds is stored first, and the merged journal shown afterwards, so that leaving
    // the day cannot overwrite what the file brought.
    const QDate shown = m_daily ? m_daily->shownDate() : QDate();
    if (shown.isValid())
        m_daily->Unload(shown);
    const bool imported = ImportJournal(file);
    if (shown.isValid())
        m_daily->Load(shown);
    const QFileInfo info(file);
    if (imported && info.absoluteDir().exists())
        saveProfilePath(kLastJournalPath, info.absolutePath());
}

void MainWindow::on_actionExport_Journal_triggered()
{
    if (!p_profile) {
        messageBoxWarning(this, tr("Export Journal"), tr("No profile is currently open."), QMessageBox::Ok,
                          QMessageBox::NoButton);
        return;
    }
    QString folder = p_profile->value(kLastJournalPath).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = documentsFolder();
    const QString suggested = folder + QLatin1Char('/') + tr("%1's Journal").arg(p_profile->user->userName())
        + QStringLiteral(".xml");
    const QString file = chooseJournalFile(true, tr("Choose where to save the journal"), suggested);
    if (file.isEmpty())
        return;
    const QFileInfo info(file);
    if (ExportJournal(file) && info.absoluteDir().exists())
        (*p_profile)[kLastJournalPath] = info.absolutePath();
}

void MainWindow::on_actionExport_Review_triggered()
{
    messageBoxInformation(this, txtTitleInformation, tr("Export review is not yet implemented"), QMessageBox::Ok,
                          QMessageBox::NoButton);
}

void MainWindow::on_actionReport_a_Bug_triggered()
{
    messageBoxInformation(this, txtTitleError, tr("Reporting issues is not yet implemented"), QMessageBox::Ok,
                          QMessageBox::NoButton);
}
