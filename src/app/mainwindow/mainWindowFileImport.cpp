// The import of files that devices other than CPAP machines leave (sleep-stage recorders,
// position sensors, oximeters, health exports): one run of the loader over the chosen files.

#include "app/mainwindow/mainWindow.h"

#include "DormLib/common/logger.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/common/progressDialog.h"
#include "DormLib/common/prompts.h"
#include "DormLib/import/cpapImportRun.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/importUI.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/profiles/profile.h"
#include "pages/daily.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <memory>

void MainWindow::warnNoProfileForImport()
{
    messageBoxWarning(this, tr("Import"), tr("Please open or create a profile before importing data."),
                      QMessageBox::Ok, QMessageBox::Ok);
}

bool MainWindow::importFilesWithLoader(MachineLoader *loader, const QString &folderKey)
{
    if (!p_profile) {
        warnNoProfileForImport();
        return false;
    }
    const QString folder = profilePath(folderKey);
    if (m_batchMode || !Prompts::isInteractive()) {
        Prompts::logUnanswered(QtInfoMsg, loader->loaderName(), folder, QStringLiteral("Cancel"));
        return false;
    }
    QFileDialog dialog(nullptr, QString(), QString(), QString());
    const QFileInfo start(folder);
    if (start.isDir())
        dialog.setDirectory(start.absoluteFilePath());
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog.setOption(QFileDialog::ShowDirsOnly, false);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setNameFilters(loader->fileNameFilters());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    saveProfilePath(folderKey, dialog.directory().absolutePath());
    return importNonCPAPFiles(loader, dialog.selectedFiles(), false, false);
}

void MainWindow::on_actionImport_Viatom_Data_triggered()
{
    // The registered importer serves the command: the window builds no loader of its own.
    MachineLoader *loader = findLoader(QStringLiteral("Viatom"));
    if (!loader) {
        qWarning() << "MainWindow::on_actionImport_Viatom_Data_triggered: the Viatom importer is not registered";
        return;
    }
    importFilesWithLoader(loader, QStringLiteral("LastOximetryPath"));
}

bool MainWindow::importNonCPAPFiles(MachineLoader *loader, const QStringList &files, bool silent, bool requireAll)
{
    ++m_importsInProgress;
    struct Leave
    {
        int &count;
        ~Leave() { --count; }
    } leave{m_importsInProgress};

    if (!p_profile) {
        if (silent)
            qWarning() << "MainWindow::importNonCPAPFiles: No active profile";
        else
            warnNoProfileForImport();
        return false;
    }
    if (files.isEmpty() || !loader)
        return false;

    // Made first: it forgets an abort left from an earlier run, before the dialog can take a new one.
    auto run = std::make_unique<CpapImportRun>(p_profile, loader, files);

    // One file is quick: only a list gets a progress dialog.
    std::unique_ptr<ProgressDialog> progress;
    QMetaObject::Connection progressValue;
    QMetaObject::Connection abortClick;
    if (!silent && files.size() >= 2) {
        progress = std::make_unique<ProgressDialog>(this);
        progress->setMessage(tr("Importing Sessions..."));
        progress->setProgressMax(int(files.size()));
        progress->setProgressValue(0);
        progress->addAbortButton();
        progress->setWindowModality(Qt::ApplicationModal);
        progressValue = connect(loader, &MachineLoader::setProgressValue, progress.get(), &ProgressDialog::setProgressValue);
        abortClick = connect(progress.get(), &ProgressDialog::abortClicked, loader, &MachineLoader::abortImport);
        progress->open();
        QCoreApplication::processEvents();
    }
    const QString name = loader->loaderName();

    ImportUI importUI(p_profile, silent || m_batchMode);
    importUI.watch(run->context(), loader);

    auto endRun = [&]() {
        run.reset();
        disconnect(loader, nullptr, &importUI, nullptr);
        if (progress) {
            disconnect(progressValue);
            disconnect(abortClick);
            progress->closeAllowed = true;
            progress->close();
            progress.reset();
            QCoreApplication::processEvents();
        }
    };

    if (!run->begin()) {
        const CpapImportRun::Outcome outcome = run->outcome();
        endRun();
        reportImportRunFailure(outcome, silent, nullptr);
        return false;
    }
    const int count = run->open();
    if (progress) {
        // Everything was read: an Abort from here on would stop nothing.
        progress->setAbortEnabled(false);
        progress->setMessage(tr("Finishing up..."));
        QCoreApplication::processEvents();
    }
    // Stamps the loader's machines, commits, and recalculates the daily summaries once kept.
    const CpapImportRun::Outcome outcome = run->finish();
    // What was read is kept; the files passed over or read in part are said once more, together.
    const QList<SkippedFile> skipped = outcome.failure == CpapImportRun::Failure::None ? run->context()->skippedFiles()
                                                                                       : QList<SkippedFile>();
    endRun();
    if (outcome.failure != CpapImportRun::Failure::None) {
        reportImportRunFailure(outcome, silent, nullptr);
        return false;
    }

    const bool aborted = loader->abortRequested();
    m_lastImportAborted = aborted;
    const bool refresh = reportFileImport(name, files, count,
                                          aborted ? std::optional<QString>(outcome.abortedByText()) : std::nullopt,
                                          silent, loader->lastRefusal());
    const QString skippedLine = skippedFilesSummary(skipped);
    // A silent import's caller (a batch run, a handed-over import) says it at its end.
    if (silent)
        m_skippedFiles += skipped;
    else if (!skippedLine.isEmpty())
        showNotification(skippedLine, tr("Import Problem"), 5000);
    // Recordings skipped for another under their id: the rest is kept, and every run skips them.
    if (!outcome.skippedRecordings.isEmpty()) {
        qWarning().noquote() << terminalSafe(outcome.skippedRecordings);
        if (silent)
            m_skippedRecordings += outcome.skippedRecordings;
        else
            messageBoxWithIcon(QMessageBox::Warning, this, tr("Import Problem"),
                               terminalSafe(outcome.skippedRecordings), QMessageBox::Ok, QMessageBox::Ok,
                               Qt::PlainText);
    }
    if (refresh && !silent)
        refreshAfterFileImport();
    if (requireAll)
        return !aborted && count == files.size();
    return count > 0;
}

bool MainWindow::reportFileImport(const QString &loaderName, const QStringList &files, int count,
                                  const std::optional<QString> &aborted, bool silent, const QString &refusal)
{
    const int n = int(files.size());
    const QString done = QString::number(count);
    // What is said of the file the run stopped at.
    const auto problem = [&](const QString &file) {
        return refusal.isEmpty()
            ? tr("There was a problem opening %1 Data File: %2").arg(loaderName, terminalSafe(file))
            : refusal;
    };
    // Without a window the log says it, in the same words.
    const auto logRefusal = [&]() {
        if (!refusal.isEmpty())
            qWarning().noquote() << refusal.simplified();
    };
    if (aborted) {
        if (silent)
            qWarning().noquote() << QStringLiteral("%1 import aborted%2: %3 file(s) processed").arg(loaderName, *aborted, done);
        else if (count > 0)
            showNotification(tr("Import aborted: %1 file(s) already imported were kept").arg(count),
                             tr("%1 Import Partial Success").arg(loaderName), 5000);
        return true;
    }
    if (count >= n) {
        if (silent)
            qInfo().noquote() << QStringLiteral("%1 import of %2 file(s) complete").arg(loaderName, done);
        else
            showNotification(tr("%1 Data Import complete").arg(loaderName), QString(), 5000);
        return true;
    }
    if (count > 0) {
        // The loader stopped at the first file it could not import.
        const QString failed = files.at(count);
        if (silent) {
            qWarning().noquote() << QStringLiteral("%1 import partial: %2 of %3 files imported. Failed on: %4")
                                        .arg(loaderName, done, QString::number(n), terminalSafe(failed));
            logRefusal();
        } else {
            showNotification(tr("%1 Data Import of %2 file(s) complete").arg(loaderName, done) + QStringLiteral("\n\n")
                                 + problem(failed),
                             tr("%1 Import Partial Success").arg(loaderName), 5000);
        }
        return true;
    }
    if (silent) {
        qWarning().noquote()
            << QStringLiteral("Failed to import %1 data from: %2").arg(loaderName, terminalSafe(files.first()));
        logRefusal();
    } else if (count == 0) {
        showNotification(problem(files.first()), QString(), 5000);
    } else {
        showNotification(tr("There was a problem parsing %1 \nData File: %2")
                             .arg(loaderName, QFileInfo(files.first()).fileName()),
                         QString(), 20000);
    }
    return false;
}

void MainWindow::refreshAfterFileImport()
{
    // The import may have brought a new device.
    populateMachineMenus();
    refreshOverview();
    rebuildWelcomePage();
    GenerateStatistics();
    if (m_daily)
        m_daily->LoadDate(m_daily->shownDate());
    if (p_profile)
        enableProfileControls();
}
