#include "app/startup/dataFolderStartup.h"

#include "app/handover/importHandover.h"
#include "app/startup/dataFolderCreateDialog.h"
#include "app/startup/dataFolderKind.h"
#include "app/startup/dataFolderLock.h"
#include "app/startup/languageSelection.h"
#include "DormLib/common/appInfo.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/common/prompts.h"
#include "DormLib/database/databaseSchema.h"
#include "DormLib/common/dataFolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// A failure that ends start-up: a critical log line, and a box when someone can read it.
void reportFailure(bool batch, QMessageBox::Icon icon, const QString &title, const QString &message)
{
    qCritical().noquote() << message;
    if (!batch)
        messageBoxWithIcon(icon, nullptr, title, message, QMessageBox::Ok, QMessageBox::Ok);
}

QString lastComponent(const QString &path)
{
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

DataFolderSetupUi withDefaults(DataFolderSetupUi ui)
{
    if (!ui.noDataFolder)
        ui.noDataFolder = promptNoDataFolder;
    if (!ui.databaseMissing)
        ui.databaseMissing = promptDatabaseMissing;
    if (!ui.createFolder) {
        ui.createFolder = [](const QString &startLocation) {
            if (!Prompts::isInteractive())
                return QString();
            DataFolderCreateDialog dialog(InitialSetup, startLocation, QStringLiteral("Quilm20_Data"));
            return dialog.exec() == QDialog::Accepted ? dialog.createdPath() : QString();
        };
    }
    if (!ui.findFolder) {
        ui.findFolder = [](const QString &start) {
            const QString title = tr("Locate your Quilm 2 data folder");
            if (!Prompts::isInteractive()) {
                Prompts::logUnanswered(QtWarningMsg, title, start, QStringLiteral("Cancel"));
                return QString();
            }
            return QFileDialog::getExistingDirectory(nullptr, title, start,
                                                     fileDialogOptions() | QFileDialog::ShowDirsOnly);
        };
    }
    return ui;
}

// The loop of setup screens; the chosen folder, or the exit code.
std::optional<int> runSetupLoop(bool databaseMissing, const QString &lookedFor, const QString &startLocation,
                                const QString &documentsBase, const DataFolderSetupUi &ui, QString *chosen)
{
    while (chosen->isEmpty()) {
        const DataFolderChoice choice = databaseMissing ? ui.databaseMissing(lookedFor) : ui.noDataFolder(lookedFor);
        switch (choice) {
        case DataFolderChoice::CreateFolder:
            *chosen = ui.createFolder(startLocation);
            break;
        case DataFolderChoice::CreateDatabase:
            *chosen = lookedFor;
            qWarning() << "User chose to create a new empty database in" << lookedFor;
            break;
        case DataFolderChoice::ExitProgram:
            messageBoxInformation(nullptr, tr("Exiting"),
                                  (databaseMissing ? tr("Quilm will exit without changing your data folder.")
                                                   : tr("As you did not select a data folder, Quilm will exit."))
                                      + QLatin1Char('\n') + tr("Next time you run Quilm, you will be asked again."),
                                  QMessageBox::Ok, QMessageBox::Ok);
            return 0;
        case DataFolderChoice::FindFolder: {
            const QString parent = lookedFor.isEmpty() ? QString() : QFileInfo(lookedFor).absolutePath();
            QString start = parent.isEmpty() ? documentsBase : parent;
            for (;;) {
                const QString folder = ui.findFolder(start);
                if (folder.isEmpty())
                    break;
                const DataFolderKind kind = classifyDataFolder(folder);
                if (kind == DataFolderKind::Database) {
                    *chosen = folder;
                    break;
                }
                messageBoxWarning(nullptr, tr("Not an Quilm 2 data folder"),
                                  (kind == DataFolderKind::LegacyData
                                       ? tr("This folder contains Quilm 1.x data, not Quilm 2 data.")
                                       : tr("This folder does not contain an Quilm 2 database."))
                                      + QStringLiteral("\n\n") + QDir::toNativeSeparators(folder) + QStringLiteral("\n\n")
                                      + tr("Choose another folder, or Cancel to return to the previous screen."),
                                  QMessageBox::Ok, QMessageBox::Ok);
                start = folder;
            }
            break;
        }
        }
    }
    SetAppData(*chosen, true);
    qDebug() << "Data folder selected:" << *chosen;
    return std::nullopt;
}

} // namespace

std::optional<int> checkPortableMode(bool batch)
{
    if (!isPortableMode())
        return std::nullopt;
    qDebug().noquote() << "Portable mode:" << portableAppDir()
                       << (portableByOption() ? QStringLiteral("(--portable)")
                                              : QStringLiteral("(") + QStringLiteral("portable.ini") + QStringLiteral(" found)"))
                       << "data in" << portableDataDir()
                       << (portableDataDirCreated() ? QStringLiteral("(first use)") : QString());
    const QString appDir = QCoreApplication::applicationDirPath();
    if (QFileInfo(portableAppDir()).canonicalFilePath() != QFileInfo(appDir).canonicalFilePath())
        qWarning() << "Portable mode: folder" << portableAppDir() << "differs from the application folder" << appDir;

    if (!portableUnwritableDir().isEmpty()) {
        const QString message =
            tr("Quilm is set up to run as a portable application, but cannot write to its settings folder:")
            + QStringLiteral("\n\n") + portableUnwritableDir() + QStringLiteral("\n\n")
            + tr("Copy the Quilm folder to a location you can write to, such as a USB drive, or remove %1 from it to run Quilm normally.")
                  .arg(QStringLiteral("portable.ini"));
        reportFailure(batch, QMessageBox::Critical, txtTitleError, message);
        return 1;
    }

    const QString package = portablePackageDir();
    if (package.isEmpty())
        return std::nullopt;
    qWarning() << "Portable mode: program folder is inside" << package
               << "(named after the download); data will be kept in" << portableDataDir();
    if (batch)
        return std::nullopt;
    const QString appName = lastComponent(portableAppDir());
    const QString message =
        tr("The \"%1\" folder is inside a folder named after the download:").arg(appName) + QStringLiteral("\n\n")
        + QDir::toNativeSeparators(package) + QStringLiteral("\n\n")
        + tr("Quilm keeps your data and settings in a \"%1\" folder next to \"%2\", so they would be kept in that folder too, and a newer version of Quilm Portable extracted the same way would not find them.")
              .arg(lastComponent(portableDataDir()), appName)
        + QStringLiteral("\n\n")
        + tr("We recommend that you quit, move the \"%1\" folder to %2, and start Quilm from there.")
              .arg(appName, QDir::toNativeSeparators(QFileInfo(package).absolutePath()));
    const QString title = tr("Quilm Portable");
    bool quit = true;
    if (Prompts::isInteractive()) {
        QMessageBox box(QMessageBox::Warning, title, message);
        QPushButton *quitButton = box.addButton(tr("Quit"), QMessageBox::RejectRole);
        box.addButton(tr("Continue Here"), QMessageBox::AcceptRole);
        box.setDefaultButton(quitButton);
        box.setEscapeButton(quitButton);
        box.exec();
        quit = box.clickedButton() == quitButton;
    } else {
        Prompts::logUnanswered(QtWarningMsg, title, message, tr("Quit"));
    }
    if (!quit)
        return std::nullopt;
    removeUnusedPortableDirs();
    return 0;
}

std::optional<int> resolveDataFolder(const QString &dataDirOption, const QString &documentsBase, bool batch,
                                     const DataFolderSetupUi &setupUi)
{
    const DataFolderSetupUi ui = withDefaults(setupUi);
    const QString documents = QDir::cleanPath(documentsBase);

    if (dataDirOption.isEmpty() && !QSettings().contains(QStringLiteral("Settings/AppData"))) {
        if (isPortableMode() && classifyDataFolder(GetAppData()) == DataFolderKind::Database) {
            qDebug() << "Portable mode: using existing data folder" << GetAppData();
            SetAppData(GetAppData(), true);
        } else {
            qDebug() << "First time: no data folder recorded";
            if (batch) {
                qCritical() << "Main: No Quilm data folder configured. Please specify --datadir <path> or run Quilm "
                               "interactively first.";
                return 1;
            }
            QString chosen;
            return runSetupLoop(false, QString(), documents, documentsBase, ui, &chosen);
        }
    }

    const QString folder = GetAppData();
    const DataFolderKind kind = classifyDataFolder(folder);
    const QString lookedFor = QDir::cleanPath(folder);
    QString startLocation = QFileInfo(lookedFor).absolutePath();
    if (startLocation.isEmpty())
        startLocation = documents;

    if (kind == DataFolderKind::Unusable) {
        qWarning() << "Data folder" << folder << "exists but has no quilm.db";
        if (batch) {
            qCritical() << "Main: Data folder" << folder << "has no quilm.db. Run Quilm interactively to resolve this.";
            return 1;
        }
        QString chosen;
        return runSetupLoop(true, lookedFor, startLocation, documentsBase, ui, &chosen);
    }
    if (!QFileInfo::exists(folder)) {
        if (batch) {
            // A folder was named, on the command line or by the last run: the user is told which.
            if (!dataDirOption.isEmpty())
                qCritical().noquote() << QStringLiteral("Main: The data folder %1 given with --datadir does not exist.")
                                             .arg(QDir::toNativeSeparators(lookedFor));
            else
                qCritical().noquote() << QStringLiteral("Main: The data folder %1 used last time does not exist. "
                                                        "Please specify --datadir <path> or run Quilm interactively.")
                                             .arg(QDir::toNativeSeparators(lookedFor));
            return 1;
        }
        QString chosen;
        return runSetupLoop(false, lookedFor, startLocation, documentsBase, ui, &chosen);
    }

    qDebug() << "AppData folder already exists, so ...";
    if (!dataDirOption.isEmpty())
        SetAppData(dataDirOption, true);
    return std::nullopt;
}

std::optional<int> prepareDataFolder(bool batch, bool *wasEmpty)
{
    const QString folder = GetAppData();
    qDebug().noquote() << "Using " + folder + " as Quilm data folder";
    addBuildInfo(QStringLiteral("Data directory:") + QStringLiteral(" <a href=\"file:///") + folder + QStringLiteral("\">")
                 + folder + QStringLiteral("</a>"));
    if (isPortableMode()) {
        addBuildInfo(QStringLiteral("Portable mode:") + QLatin1Char(' ') + QDir::toNativeSeparators(portableAppDir())
                     + QStringLiteral(" (")
                     + tr("settings in %1").arg(QDir::toNativeSeparators(portableSettingsDir())) + QStringLiteral(")"));
    }
    addBuildInfo(QStringLiteral("Database schema:") + QStringLiteral(" v") + QString::number(DatabaseSchema::CURRENT_SCHEMA_VERSION));

    if (!QDir(folder).mkpath(QStringLiteral("."))) {
        const QString message = tr("Unable to create the Quilm data folder at") + QLatin1Char('\n') + folder;
        qCritical().noquote() << message;
        if (!batch)
            messageBoxWarning(nullptr, tr("Exiting"), message, QMessageBox::Ok, QMessageBox::Ok);
        return batch ? 1 : 0;
    }

    if (wasEmpty)
        *wasEmpty = QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);

    const QString probePath = folder + QStringLiteral("/testfile.txt");
    if (QFile::exists(probePath))
        QFile::remove(probePath);
    QFile probe(probePath);
    if (probe.open(QIODevice::ReadWrite)) {
        probe.close();
        probe.remove();
        return std::nullopt;
    }
    const QString message = tr("Unable to write to Quilm data directory") + QLatin1Char(' ') + folder
        + QStringLiteral("\n\n") + tr("Error code") + QStringLiteral(": ") + QString::number(probe.error())
        + QStringLiteral(" - ") + probe.errorString() + QStringLiteral("\n\n")
        + tr("Quilm cannot continue and is exiting.") + QLatin1Char('\n');
    reportFailure(batch, QMessageBox::Critical, tr("Exiting"), message);
    return batch ? 1 : 0;
}

std::optional<int> lockDataFolder(DataFolderLock &lock, bool batch, const HandOverImports &handOver, int waitMs)
{
    if (lock.tryLock(waitMs))
        return std::nullopt;
    // Only a live holder is worth waiting for or handing the imports to.
    QString cause = lock.failureCause();
    if (cause.isEmpty() && handOver) {
        int exitCode = -1;
        const bool gotLock = handOver(lock.lockFile(), exitCode);
        if (exitCode >= 0)
            return exitCode;
        if (gotLock && lock.isHeld())
            return std::nullopt;
        cause = lock.failureCause();
    }
    if (!cause.isEmpty()) {
        const QString message = tr("Quilm cannot lock its data folder: the lock file could not be created.")
            + QStringLiteral("\n\n") + tr("Lock file:") + QLatin1Char(' ') + QDir::toNativeSeparators(lock.fileName())
            + QStringLiteral("\n") + tr("Cause:") + QLatin1Char(' ') + cause;
        reportFailure(batch, QMessageBox::Critical, txtTitleError, message);
        return batch ? 1 : 0;
    }
    QString message = tr("This Quilm database folder is already open in another instance of Quilm.")
        + QStringLiteral("\n\n") + tr("Folder:") + QLatin1Char(' ') + QDir::toNativeSeparators(GetAppData())
        + QStringLiteral("\n\n") + tr("Close the other Quilm instance before opening this database.");
    const qint64 pid = lock.holderPid();
    if (pid > 0)
        message += QStringLiteral("\n\n") + tr("(Other instance process ID: %1)").arg(pid);
    reportFailure(batch, QMessageBox::Warning, txtTitleWarning, message);
    // Busy, not broken: a scheduler tries a batch run again later.
    return batch ? ImportHandover::ExitTryAgain : 0;
}
