// Zip archives for a support request: a data card, the diagnostic logs, the database with the logs.

#include "app/mainwindow/mainWindow.h"

#include "app/startup/languageSelection.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/fileUtils.h"
#include "DormLib/common/logger.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/common/progressDialog.h"
#include "DormLib/common/prompts.h"
#include "DormLib/common/zipFile.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/profiles/profile.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

QString currentLogFile()
{
    return logger ? logger->logFileName() : QString();
}

// Writes the queue; false only for a failure, not when the user pressed Abort (the archive is
// discarded either way). progress is disposed of.
bool writeArchive(ZipFile &zip, FileQueue &queue, ProgressDialog *progress)
{
    const bool written = zip.AddFiles(queue, progress);
    zip.Close();
    return written || zip.aborted();
}

void reportNoArchive(QWidget *parent)
{
    messageBoxWarning(parent, txtTitleError, MainWindow::tr("Unable to create zip!"), QMessageBox::Ok, QMessageBox::Ok);
}

// Opens the archive, or says it cannot; then the progress window with text, application-modal
// when asked (the log archive's is shown by ZipFile itself). Null when the archive did not open.
ProgressDialog *openArchive(ZipFile &zip, const QString &filename, QWidget *parent, const QString &text, bool modal)
{
    if (!zip.Open(filename)) {
        qWarning() << "Unable to open" << filename;
        reportNoArchive(parent);
        return nullptr;
    }
    auto *progress = new ProgressDialog(parent);
    progress->setMessage(text);
    if (modal) {
        progress->setWindowModality(Qt::ApplicationModal);
        progress->open();
    }
    return progress;
}

} // namespace

QString MainWindow::chooseZipFile(const QString &suggested)
{
    const QString caption = tr("Choose where to save zip");
    if (m_batchMode || !Prompts::isInteractive()) {
        Prompts::logUnanswered(QtInfoMsg, caption, suggested, QStringLiteral("Cancel"));
        return QString();
    }
    QFileDialog dialog(this, caption, suggested, tr("ZIP files (*.zip)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOptions(fileDialogOptions());
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    QString file = dialog.selectedFiles().first();
    if (file.isEmpty())
        return QString();
    if (!file.toLower().endsWith(QStringLiteral(".zip")))
        file += QStringLiteral(".zip");
    return file;
}

void MainWindow::on_actionCreate_Card_zip_triggered()
{
    if (!p_profile) {
        messageBoxWarning(this, tr("Import"), tr("Please open or create a profile before importing data."),
                          QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    const QList<ImportSource> cards = chooseDataCards(tr("Would you like to zip this card?"), true);
    for (const ImportSource &card : cards) {
        if (!card.loader)
            continue;
        const QString cardFolder = QFileInfo(card.path).canonicalFilePath();
        const MachineInfo info = card.loader->PeekInfo(card.path);
        QString prefix = card.loader->loaderName();
        if (!info.modelnumber.isEmpty())
            prefix += QLatin1Char('-') + info.modelnumber + QLatin1Char('-') + info.serial;

        QString filename;
        for (;;) {
            filename = chooseZipFile(documentsFolder() + QLatin1Char('/') + prefix + QStringLiteral(".zip"));
            if (filename.isEmpty())
                return;
            const QString folder = QFileInfo(QFileInfo(filename).absolutePath()).canonicalFilePath();
            if (!folder.startsWith(cardFolder))
                break;
            messageBoxWarning(this, txtTitleError,
                              tr("Please select a location for your zip other than the data card itself!"),
                              QMessageBox::Ok, QMessageBox::Ok);
        }
        qDebug() << "Create zip of SD card:" << cardFolder;

        ZipFile zip;
        ProgressDialog *progress = openArchive(zip, filename, this, tr("Calculating size..."), true);
        if (!progress)
            continue;

        FileQueue queue;
        if (!queue.AddDirectory(cardFolder, prefix)) {
            qWarning() << "Unexpected errors when scanning SD card, adding debug log to zip.";
            queue.AddFile(currentLogFile(), prefix + QStringLiteral("-debug.txt"));
        }
        progress->setMessage(tr("Creating zip..."));
        writeArchive(zip, queue, progress);
    }
}

void MainWindow::on_actionCreate_Log_zip_triggered()
{
    const QString filename = chooseZipFile(documentsFolder() + QStringLiteral("/Quilm-logs.zip"));
    if (filename.isEmpty())
        return;
    qDebug() << "Create zip of Quilm diagnostic logs:" << filename;

    ZipFile zip;
    ProgressDialog *progress = openArchive(zip, filename, this, tr("Creating zip..."), false);
    if (!progress)
        return;

    FileQueue queue;
    queue.AddDirectory(logDirectory(), QStringLiteral("logs"));
    // The log still being written goes last, so that it holds as much of this run as possible.
    const QString current = currentLogFile();
    QString name;
    if (!current.isEmpty() && queue.Remove(current, &name) > 0)
        queue.AddFile(current, name);

    if (!writeArchive(zip, queue, progress))
        reportNoArchive(this);
}

void MainWindow::on_actionCreate_Quilm_Data_zip_triggered()
{
    const QString database = DatabaseManager::instance().databasePath();
    const QFileInfo databaseInfo(database);
    const QString folderName = databaseInfo.absoluteDir().dirName();
    const QString filename = chooseZipFile(documentsFolder() + QLatin1Char('/') + folderName + QStringLiteral(".zip"));
    if (filename.isEmpty())
        return;
    qDebug() << "Create zip of Quilm data:" << filename;

    // Everything committed must be in the database file itself before it is copied.
    if (!DatabaseManager::instance().checkpointWAL()) {
        messageBoxWarning(this, txtTitleError, tr("Unable to create zip: the database is locked by another process."),
                          QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    ZipFile zip;
    ProgressDialog *progress = openArchive(zip, filename, this, tr("Creating %1.zip...").arg(folderName), true);
    if (!progress)
        return;

    FileQueue queue;
    queue.AddFile(database, databaseInfo.fileName());
    queue.AddDirectory(logDirectory(), QStringLiteral("logs"));
    // The profile folders' names tell support which profiles exist; their files stay out.
    const QDir profiles(databaseInfo.absoluteDir().filePath(QStringLiteral("Profiles")));
    if (profiles.exists()) {
        queue.AddFile(profiles.canonicalPath(), QStringLiteral("Profiles"));
        for (const QFileInfo &sub : profiles.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
            queue.AddFile(sub.canonicalFilePath(), QStringLiteral("Profiles/") + sub.fileName());
    }

    if (!writeArchive(zip, queue, progress))
        reportNoArchive(this);
}
