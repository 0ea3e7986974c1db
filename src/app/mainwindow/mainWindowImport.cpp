// The import road of the main window: one CPAP run, the Import command, imports named by loader
// and path, and the requests another Quilm process hands over.

#include "app/mainwindow/mainWindow.h"
#include "app/mainwindow/mainWindowForm.h"

#include "app/startup/languageSelection.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/logger.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/common/progressDialog.h"
#include "DormLib/common/prompts.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/import/cpapImportRun.h"
#include "DormLib/import/deviceRebuild.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/importUI.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/profiles/userInfo.h"
#include "pages/daily.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <QTabWidget>
#include <QUrl>

#include <memory>
#include <utility>

namespace {

// How long the folder dialog has to come up before its reminder is shown over it.
constexpr int kReminderDelayMs = 400;

const QString kLastCPAPPath = QStringLiteral("LastCPAPPath");

// The progress of a handed-over request: nobody may close it while the imports run.
class RequestedImportProgress : public ProgressDialog
{
public:
    using ProgressDialog::ProgressDialog;

protected:
    void reject() override {}
};

// The first CPAP loader, in registration order, that recognises the data at path; null when none does.
MachineLoader *detectCPAPLoader(const QString &path)
{
    for (MachineLoader *loader : loadersOfType(MT_CPAP)) {
        if (loader->Detect(path))
            return loader;
    }
    return nullptr;
}

// The wildcard patterns of a loader's file-dialog filters: "Zeo CSV File (*.csv)" gives "*.csv",
// a filter without parentheses is a pattern itself; "*" when there are none.
QStringList filterPatterns(const QStringList &filters)
{
    QStringList patterns;
    for (const QString &filter : filters) {
        const int open = filter.indexOf(QLatin1Char('('));
        const int close = filter.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close <= open) {
            const QString whole = filter.trimmed();
            if (!whole.isEmpty())
                patterns.append(whole);
        } else {
            patterns += filter.mid(open + 1, close - open - 1).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
    }
    if (patterns.isEmpty())
        patterns.append(QStringLiteral("*"));
    return patterns;
}

// What a file loader imports from path: a file as it is, whatever its name; of a folder, the
// readable, visible files its patterns match, by name, without going into subfolders.
QStringList filesToImport(MachineLoader *loader, const QFileInfo &path)
{
    if (path.isFile())
        return {path.absoluteFilePath()};
    if (!path.isDir())
        return {};
    QStringList files;
    const QDir folder(path.absoluteFilePath());
    // Entries named like the loader's files that are no readable plain files (a link that leads
    // nowhere, a file that cannot be read) are handed over too: the loader names them instead of
    // passing them over in silence. Folders are folders of their own, whatever their names.
    for (const QFileInfo &file :
         folder.entryInfoList(filterPatterns(loader->fileNameFilters()), QDir::Files | QDir::System, QDir::Name))
        files.append(file.absoluteFilePath());
    return files;
}

} // namespace

int MainWindow::importCPAP(ImportSource source, const QString &message, bool silent, const QString &note,
                           DeviceRebuild *rebuild)
{
    ++m_importsInProgress;
    m_lastImportAborted = false;
    qDebug() << "MainWindow::importCPAP entered";
    MachineLoader *loader = source.loader;
    if (!loader) {
        qDebug() << "MainWindow::importCPAP no import loader found";
        --m_importsInProgress;
        return 0;
    }
    if (!p_profile) {
        qWarning() << "MainWindow::importCPAP: No active profile";
        --m_importsInProgress;
        return -1;
    }
    std::unique_ptr<ProgressDialog> progress;
    if (!silent) {
        showWelcomePage();
        QCoreApplication::processEvents();
        progress = std::make_unique<ProgressDialog>(this);
        const MachineInfo info = loader->PeekInfo(source.path);
        if (progress->imageLabel)
            progress->imageLabel->setPixmap(
                loader->devicePixmap(info).scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        progress->addAbortButton();
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setWindowTitle(tr("Importing CPAP data"));
        progress->open();
        progress->setMessage(message);
        connect(loader, &MachineLoader::updateMessage, progress.get(), &ProgressDialog::setMessage);
        connect(loader, &MachineLoader::setProgressMax, progress.get(), &ProgressDialog::setProgressMax);
        connect(loader, &MachineLoader::setProgressValue, progress.get(), &ProgressDialog::setProgressValue);
        connect(progress.get(), &ProgressDialog::abortClicked, loader, &MachineLoader::abortImport);
    }

    ImportUI importUI(p_profile, m_batchMode || silent);
    auto run = std::make_unique<CpapImportRun>(p_profile, loader, source.path);
    run->setRebuild(rebuild);
    importUI.watch(run->context(), loader);

    auto finishRun = [&]() {
        run.reset();
        if (progress) {
            progress->disconnect(loader);
            loader->disconnect(progress.get());
            progress->closeAllowed = true;
            progress->close();
            progress.reset();
        }
        disconnect(loader, nullptr, &importUI, nullptr);
    };

    if (!run->begin()) {
        const CpapImportRun::Outcome outcome = run->outcome();
        finishRun();
        reportImportRunFailure(outcome, silent, "MainWindow::importCPAP");
        --m_importsInProgress;
        return -1;
    }

    run->open();
    // An Abort pressed once Open returned stopped nothing.
    const bool aborted = run->abortedWhileReading();
    if (progress) {
        progress->setAbortEnabled(false);
        progress->setMessage(tr("Finishing up..."));
        QCoreApplication::processEvents();
        // The commit is one call that cannot be split: the window says what it waits for first.
        run->setBeforeCommit([&progress] {
            progress->setMessage(tr("Saving the imported data..."));
            QCoreApplication::processEvents();
        });
    }
    const CpapImportRun::Outcome outcome = run->finish();
    const int result = outcome.result;
    // A failure the run names (the database's, recordings with one id) is reported as such.
    const bool storeFailed = outcome.failure != CpapImportRun::Failure::None;
    m_lastImportAborted = aborted && result >= 0 && !storeFailed;
    // A rebuild names what it kept as it was.
    const QString closing = rebuild && result >= 0 && !storeFailed ? rebuild->keptLine() : note;
    const QString ending = closing.isEmpty() ? QString() : QStringLiteral("\n\n") + closing;
    // A rebuild that kept nights as they were did not succeed in full.
    const bool keptNights = rebuild && result >= 0 && !storeFailed && !rebuild->kept().isEmpty();
    // What was read is kept; the files passed over are said once more, all together.
    const QList<SkippedFile> skipped = result >= 0 && !storeFailed ? run->context()->skippedFiles()
                                                                   : QList<SkippedFile>();
    const QString skippedLine = skippedFilesSummary(skipped);
    // Recordings skipped for another under their id: the rest is kept.
    const QString skippedRecordings = storeFailed ? QString() : outcome.skippedRecordings;
    // A silent import's caller (a batch run, a handed-over import) says it at its end.
    if (silent) {
        m_skippedFiles += skipped;
        if (!skippedRecordings.isEmpty())
            m_skippedRecordings += skippedRecordings;
    } else if (!skippedLine.isEmpty()) {
        qWarning().noquote() << skippedLine;
    }
    if (!skippedRecordings.isEmpty())
        qWarning().noquote() << terminalSafe(skippedRecordings);

    // The window's message, said once the progress is gone.
    struct Notice
    {
        QString text;
        QString title;
    } notice;
    if (storeFailed) {
        // Reported below.
    } else if (silent) {
        if (m_lastImportAborted)
            qWarning().noquote() << QStringLiteral(
                                        "CPAP import from %1 aborted%2: %3 session(s) stored before it "
                                        "stopped were kept; importing it again completes the import")
                                        .arg(terminalSafe(source.path), outcome.abortedByText())
                                        .arg(result);
        else if (result > 0)
            qInfo().noquote()
                << QStringLiteral("Imported %1 CPAP session(s) from %2").arg(result).arg(terminalSafe(source.path));
        else if (result == 0)
            qInfo().noquote()
                << QStringLiteral("Already up to date with CPAP data at %1").arg(terminalSafe(source.path));
        else
            qWarning().noquote()
                << QStringLiteral("Couldn't find any valid Device Data at %1").arg(terminalSafe(source.path));
        if (!closing.isEmpty())
            qWarning().noquote() << closing;
    } else {
        // What was read before the abort is kept; the rest comes with the next import of the card.
        // A rebuild's own words say what it kept. The folder is named as the terminal names it.
        const QString shownPath = terminalSafe(source.path);
        const QString abortedText = rebuild
            ? tr("The rebuild from the backup was aborted.") + QStringLiteral("\n\n") + shownPath
            : (result > 0 ? tr("The import was aborted. The %n CPAP session(s) stored before it stopped were kept.", "",
                               result)
                          : tr("The import was aborted before it stored any session."))
                + QStringLiteral("\n\n") + shownPath + QStringLiteral("\n\n")
                + tr("Import the card again to complete the import.");
        if (m_lastImportAborted && rebuild && rebuild->upgrade()) {
            // The upgrade says how it ended, with its own advice.
        } else if (m_lastImportAborted)
            notice = Notice{abortedText + (skippedLine.isEmpty() ? QString() : QStringLiteral("\n\n") + skippedLine)
                                + ending,
                            rebuild ? tr("Rebuild Aborted") : tr("Import Aborted")};
        else if (!skippedLine.isEmpty() || !skippedRecordings.isEmpty())
            notice = Notice{tr("Imported %1 CPAP session(s) from\n\n%2").arg(result).arg(shownPath)
                                + (skippedRecordings.isEmpty()
                                       ? QString()
                                       : QStringLiteral("\n\n") + terminalSafe(skippedRecordings))
                                + (skippedLine.isEmpty() ? QString() : QStringLiteral("\n\n") + skippedLine) + ending,
                            tr("Import Problem")};
        else if (result > 0)
            notice = Notice{tr("Imported %1 CPAP session(s) from\n\n%2").arg(result).arg(shownPath) + ending,
                            keptNights ? (rebuild->upgrade() ? tr("Upgrade Incomplete") : tr("Rebuild Incomplete"))
                                       : tr("Import Success")};
        else if (result == 0)
            notice = Notice{tr("Already up to date with CPAP data at\n\n%1").arg(shownPath) + ending, tr("Up to date")};
        else
            notice = Notice{tr("Couldn't find any valid Device Data at\n\n%1").arg(shownPath) + QStringLiteral("\n\n")
                                + tr("No data was stored.") + ending,
                            tr("Import Problem")};
    }

    finishRun();

    if (!notice.title.isEmpty()) {
        // Nights a rebuild kept as they were, and recordings skipped, are said until the user
        // closes the message: every import of the card skips them again.
        // Paths and words from the card are plain text, whatever they look like.
        if ((rebuild && !rebuild->kept().isEmpty()) || !skippedRecordings.isEmpty())
            messageBoxWithIcon(QMessageBox::Warning, this, notice.title, notice.text, QMessageBox::Ok, QMessageBox::Ok,
                               Qt::PlainText);
        else
            showNotification(notice.text, notice.title, 5000);
    }
    if (storeFailed) {
        reportImportRunFailure(outcome, silent, "MainWindow::importCPAP");
    } else if (!silent && appSettings && appSettings->openTabAfterImport() > 0) {
        ui->tabWidget->setCurrentIndex(appSettings->openTabAfterImport());
    }

    --m_importsInProgress;
    return result;
}

void MainWindow::reportImportRunFailure(const CpapImportRun::Outcome &outcome, bool silent, const char *criticalLog)
{
    QString title;
    QString text;
    switch (outcome.failure) {
    case CpapImportRun::Failure::None:
        return;
    case CpapImportRun::Failure::DatabaseLocked:
        title = tr("Database Locked");
        text = tr("Cannot import data: the Quilm database is locked by another application.\n\n"
                  "If you have the database open in a SQLite viewer or editor, please close it and "
                  "try again.\n\nError: %1")
                   .arg(outcome.error);
        break;
    case CpapImportRun::Failure::DatabaseUnwritable:
        title = tr("Import Failed");
        text = tr("Cannot import data: the Quilm database cannot be written.\n\nError: %1").arg(outcome.error);
        break;
    case CpapImportRun::Failure::NotStored: {
        title = tr("Import Failed");
        // The advice follows the cause: another program's lock, a full disk, or the error alone.
        const bool locked =
            outcome.errorCode == DatabaseManager::SqliteBusy || outcome.errorCode == DatabaseManager::SqliteLocked;
        QString advice;
        if (outcome.errorCode == DatabaseManager::SqliteFull)
            advice = tr("The disk that holds the Quilm database is full. Free some space on it and import again.");
        else if (locked)
            advice = tr("If you have the Quilm database open in another application (e.g., a SQLite viewer or "
                        "editor), please close it and try again.");
        text = tr("The imported data could not be saved to the database. No data was stored.") + QStringLiteral("\n\n")
            + (advice.isEmpty() ? QString() : advice + QStringLiteral("\n\n")) + tr("Error: %1").arg(outcome.error);
        break;
    }
    }
    m_lastImportFailure = QString(text).replace(QStringLiteral("\n\n"), QStringLiteral(" "));
    if (!silent) {
        messageBoxCritical(this, title, text, QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    if (criticalLog)
        qCritical().noquote() << QStringLiteral("%1: %2: %3").arg(QLatin1String(criticalLog), title, m_lastImportFailure);
}

int MainWindow::importFolder(const QString &folder, MachineLoader *loader, const QString &message,
                             DeviceRebuild *rebuild)
{
    return importCPAP(ImportSource{folder, loader}, message, false, QString(), rebuild);
}

void MainWindow::on_action_Import_Data_triggered()
{
    if (!p_profile) {
        messageBoxWarning(this, tr("Import"), tr("Please open or create a profile before importing data."),
                          QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    if (m_importCommandRunning) {
        showNotification(tr("Import is already running in the background."), txtTitleBusy, 5000);
        return;
    }
    m_importCommandRunning = true;
    ++m_importsInProgress;
    showWelcomePage();
    QCoreApplication::processEvents();

    const QList<ImportSource> cards = chooseDataCards(tr("Would you like to import from this location?"), false);
    if (!cards.isEmpty())
        importCPAPDataCards(cards);

    m_importCommandRunning = false;
    --m_importsInProgress;
}

QStringList MainWindow::chooseImportFolders()
{
    const QString title = tr("Find your CPAP data card");
    const QString start = p_profile && p_profile->contains(kLastCPAPPath)
        ? p_profile->value(kLastCPAPPath).toString()
        : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (m_batchMode || !Prompts::isInteractive()) {
        Prompts::logUnanswered(QtWarningMsg, title, start, QStringLiteral("Cancel"));
        return {};
    }
    const QString reminder = tr("Please remember to select the root folder or drive letter of your data card, and "
                                "not a folder inside it.");
    QFileDialog dialog(this, QString(), start);
    dialog.setWindowTitle(title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(fileDialogOptions() | QFileDialog::ShowDirsOnly);
    // A reminder in a window of its own sits behind the modal dialog and expires unread: Qt's own
    // dialog shows it in its last row; a platform dialog gets it over it once it is placed.
    if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout())) {
        auto *label = new QLabel(QStringLiteral("<b>%1</b> %2").arg(tr("Import Reminder"), reminder.toHtmlEscaped()),
                                 &dialog);
        label->setObjectName(QStringLiteral("importReminder"));
        label->setWordWrap(true);
        grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    } else {
        QTimer::singleShot(kReminderDelayMs, &dialog,
                           [this, &dialog, reminder] { showNotification(reminder, tr("Import Reminder"), 8000, &dialog); });
    }
    // Card readers show up as drives; offer each beside the dialog's own places.
    QList<QUrl> places = dialog.sidebarUrls();
    for (const QFileInfo &drive : QDir::drives()) {
        const QUrl url = QUrl::fromLocalFile(drive.absoluteFilePath());
        if (!places.contains(url))
            places.append(url);
    }
    dialog.setSidebarUrls(places);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QList<ImportSource> MainWindow::chooseCardFolders()
{
    const QStringList folders = chooseImportFolders();
    if (folders.isEmpty())
        return {};
    QList<ImportSource> cards;
    for (const QString &folder : folders) {
        if (MachineLoader *loader = detectCPAPLoader(folder))
            cards.append(ImportSource{folder, loader});
    }
    if (cards.isEmpty())
        messageBoxInformation(nullptr, tr("Quilm Information"),
                              tr("No supported data was found") + QStringLiteral("\n\n")
                                  + QDir::toNativeSeparators(folders.first()),
                              QMessageBox::Ok, QMessageBox::Ok);
    return cards;
}

void MainWindow::finishCPAPImport()
{
    qDebug() << "MainWindow::finishCPAPImport(): entered";
    refreshAfterImport();
    if (appSettings && appSettings->openTabAfterImport() > 0)
        ui->tabWidget->setCurrentIndex(appSettings->openTabAfterImport());
    qDebug() << "MainWindow::finishCPAPImport(): returning to caller";
}

void MainWindow::refreshAfterImport()
{
    if (m_daily)
        m_daily->Unload(m_daily->shownDate());
    GenerateStatistics();
    refreshProfileSelector();
    rebuildWelcomePage();
    refreshOverview();
    if (m_daily)
        m_daily->ReloadGraphs();
    // A profile's first import gives it data: its pages become usable without reopening it.
    if (p_profile)
        enableProfileControls();
    // An import may have added a device.
    populateMachineMenus();
}

void MainWindow::checkCardSerial(MachineLoader *loader, const QString &absolutePath, const QString &warning)
{
    if (!p_profile || !p_profile->cpap->warnOnDifferentSDCard())
        return;
    const MachineInfo info = loader->PeekInfo(absolutePath);
    const QString last = p_profile->cpap->lastSDCardSerial();
    if (!info.serial.isEmpty() && !last.isEmpty() && info.serial != last)
        qWarning().noquote() << warning.arg(info.brand, info.model, info.serial, last);
}

bool MainWindow::importFromPath(const QString &loaderName, const QString &path, bool silent)
{
    m_lastImportAborted = false;
    m_lastImportFailure.clear();
    if (loaderName.compare(QStringLiteral("CPAP"), Qt::CaseInsensitive) == 0)
        return importCPAPFromPath(path, silent);

    MachineLoader *loader = findLoader(loaderName);
    // File loaders that start-up does not register are built for this call only.
    std::unique_ptr<MachineLoader> built;
    if (!loader) {
        built = onDemandLoader(loaderName);
        loader = built.get();
    }
    if (!loader) {
        QStringList names{QStringLiteral("CPAP")};
        for (MachineLoader *registered : loadersOfType(MT_UNKNOWN))
            names.append(registered->loaderName());
        names += onDemandLoaderNames();
        names.removeDuplicates();
        qWarning().noquote() << QStringLiteral("MainWindow::importFromPath: Loader '%1' not recognized. Available "
                                               "loaders: %2")
                                    .arg(loaderName, names.join(QStringLiteral(", ")));
        return false;
    }

    const QFileInfo info(path);
    if (!info.exists()) {
        qWarning().noquote()
            << QStringLiteral("MainWindow::importFromPath: Path does not exist: %1").arg(terminalSafe(path));
        return false;
    }
    if (loader->machineType() != MT_CPAP) {
        const QStringList files = filesToImport(loader, info);
        if (files.isEmpty() && info.isDir()) {
            qWarning().noquote() << QStringLiteral(
                                        "MainWindow::importFromPath: No matching files found in '%1' for "
                                        "loader '%2'")
                                        .arg(terminalSafe(path), loader->loaderName());
            return false;
        }
        // Success only when every file was imported: the caller has nobody to tell about the rest.
        return importNonCPAPFiles(loader, files, silent, true);
    }

    const QString absolute = info.absoluteFilePath();
    qDebug() << "MainWindow::importFromPath: importing CPAP data using" << loader->loaderName() << "from" << path;
    checkCardSerial(loader, absolute,
                    QStringLiteral("MainWindow::importFromPath: Different CPAP machine detected on target path "
                                   "(%1 %2, serial %3 vs last imported serial %4)."));
    const int result = importCPAP(ImportSource{absolute, loader}, tr("Importing %1 data").arg(loader->loaderName()),
                                  silent);
    if (!silent)
        finishCPAPImport();
    // An aborted run kept what it stored, but did not import what it was asked to.
    if (result < 0 || m_lastImportAborted)
        return false;
    if (p_profile && !m_batchMode)
        (*p_profile)[kLastCPAPPath] = absolute;
    return true;
}

QList<SkippedFile> MainWindow::takeSkippedFiles()
{
    return std::exchange(m_skippedFiles, {});
}

QStringList MainWindow::takeSkippedRecordings()
{
    return std::exchange(m_skippedRecordings, {});
}

bool MainWindow::importCPAPFromPath(const QString &path, bool silent)
{
    if (!p_profile) {
        qWarning() << "MainWindow::importCPAPFromPath: No active profile";
        return false;
    }
    const QFileInfo info(path);
    if (!info.isDir()) {
        qWarning().noquote()
            << QStringLiteral("MainWindow::importCPAPFromPath: Path does not exist: %1").arg(terminalSafe(path));
        return false;
    }
    MachineLoader *found = detectCPAPLoader(path);
    if (!found) {
        qWarning().noquote() << QStringLiteral(
                                    "MainWindow::importCPAPFromPath: No CPAP loader recognized data structure at: %1")
                                    .arg(terminalSafe(path));
        return false;
    }
    qDebug() << "MainWindow::importCPAPFromPath: detected" << found->loaderName() << "at" << path;
    const QString absolute = info.absoluteFilePath();
    checkCardSerial(found, absolute,
                    QStringLiteral("MainWindow::importCPAPFromPath: Different CPAP machine detected on target path "
                                   "(%1 %2, serial %3 vs last imported serial %4)."));
    const int result = importCPAP(ImportSource{absolute, found}, tr("Importing CPAP data"), silent);
    if (!silent)
        finishCPAPImport();
    if (result < 0 || m_lastImportAborted)
        return false;
    if (!m_batchMode)
        (*p_profile)[kLastCPAPPath] = absolute;
    return true;
}

ImportHandover::Reply MainWindow::handleImportRequest(const ImportHandover::Request &request)
{
    ImportHandover::Reply reply;
    reply.exitCode = ImportHandover::ExitFailed;

    if (m_importsInProgress > 0 || QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        reply.exitCode = ImportHandover::ExitTryAgain;
        reply.message = QStringLiteral("The running Quilm is busy (an import is running or a dialog is open).");
        return reply;
    }
    if (!p_profile) {
        reply.exitCode = ImportHandover::ExitTryAgain;
        reply.message = QStringLiteral("No profile is open in the running Quilm.");
        return reply;
    }
    const QString open = p_profile->user->userName();
    if (!request.profile.isEmpty()) {
        if (request.profile != open) {
            reply.message = QStringLiteral("The running Quilm has profile '%1' open, not '%2'.").arg(open, request.profile);
            return reply;
        }
    } else {
        const bool lastUsed = appSettings && appSettings->autoOpenLastUsed() && appSettings->profile() == open;
        if (profileList.size() != 1 && !lastUsed) {
            reply.message = QStringLiteral("Several profiles exist and the running Quilm has '%1' open. Say which one "
                                           "the import is for with --profile <name>.")
                                .arg(open);
            return reply;
        }
    }

    qInfo().noquote() << QStringLiteral("Import requested by another Quilm process: %1 import(s) into profile '%2'")
                             .arg(request.imports.size())
                             .arg(open);

    RequestedImportProgress progress(this);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setWindowTitle(tr("Importing data"));
    progress.setMessage(tr("Importing data, as requested on the command line..."));
    progress.setProgressMax(0);
    progress.setProgressValue(0);
    progress.show();
    QCoreApplication::processEvents();

    QStringList imported;
    QString failure;
    {
        // Nobody is asked anything while another process waits for the answer.
        struct BatchRaise
        {
            bool &flag;
            bool saved;
            ~BatchRaise() { flag = saved; }
        } raise{m_batchMode, m_batchMode};
        m_batchMode = true;
        takeSkippedFiles();
        takeSkippedRecordings();
        for (const ImportHandover::Item &item : request.imports) {
            qInfo().noquote()
                << QStringLiteral("Importing %1 from %2 on request").arg(item.loader, terminalSafe(item.path));
            progress.setMessage(tr("Importing %1 data, as requested on the command line...").arg(item.loader));
            QCoreApplication::processEvents();
            if (!importFromPath(item.loader, item.path, true)) {
                failure = m_lastImportAborted
                    ? QStringLiteral(
                          "Import aborted for loader '%1' from '%2'; what it stored before it stopped "
                          "was kept")
                          .arg(item.loader, terminalSafe(item.path))
                    : QStringLiteral("Import failed for loader '%1' from '%2'")
                            .arg(item.loader, terminalSafe(item.path))
                        + (m_lastImportFailure.isEmpty() ? QString() : QStringLiteral(": ") + m_lastImportFailure);
                qCritical().noquote() << failure;
                break;
            }
            imported.append(QStringLiteral("%1 from %2").arg(item.loader, item.path));
        }
    }
    progress.setMessage(tr("Finishing up..."));
    QCoreApplication::processEvents();

    // The window shows what came in as after an import from its own menu; the tab stays where
    // the user left it.
    refreshAfterImport();

    progress.closeAllowed = true;
    progress.close();
    QCoreApplication::processEvents();

    const QString skipped = skippedFilesSummary(takeSkippedFiles());
    // Recordings skipped for another under their id are said; all else read is stored.
    const QString skippedRecordings = takeSkippedRecordings().join(QLatin1Char(' '));
    if (!failure.isEmpty()) {
        reply.exitCode = ImportHandover::ExitFailed;
        reply.message = failure + QStringLiteral(" (in the running Quilm, profile '%1'; see its debug log)").arg(open);
    } else if (!skipped.isEmpty()) {
        // What was read is stored, but not all of it could be.
        reply.exitCode = ImportHandover::ExitFailed;
        reply.message = QStringLiteral("Imported by the running Quilm into profile '%1': %2. %3")
                            .arg(open, imported.join(QStringLiteral("; ")), skipped);
    } else {
        reply.exitCode = ImportHandover::ExitImported;
        reply.message = QStringLiteral("Imported by the running Quilm into profile '%1': %2")
                            .arg(open, imported.join(QStringLiteral("; ")));
    }
    if (failure.isEmpty() && !skippedRecordings.isEmpty())
        reply.message += (skipped.isEmpty() ? QStringLiteral(". ") : QStringLiteral(" ")) + skippedRecordings;
    return reply;
}
