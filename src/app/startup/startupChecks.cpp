#include "app/startup/startupChecks.h"

#include "app/startup/dataFolderLock.h"
#include "app/startup/setupScreens.h"
#include "app/startup/startupDatabase.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/logger.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/common/prompts.h"
#include "DormLib/common/version.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/common/dataFolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>

namespace {

const QString kCleanKey = QStringLiteral("db/CleanShutdown");
const QString kPathKey = QStringLiteral("db/LastShutdownPath");
const QString kAppDataKey = QStringLiteral("Settings/AppData");

QString tr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// Everything in folder but its lock file; false when something could not be removed.
bool removeAllButLock(const QString &folder, const QString &lockName)
{
    QDir dir(folder);
    bool ok = true;
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName() == lockName)
            continue;
        if (entry.isDir() && !entry.isSymLink())
            ok = QDir(entry.filePath()).removeRecursively() && ok;
        else
            ok = QFile::remove(entry.filePath()) && ok;
    }
    return ok;
}

} // namespace

CleanShutdownMarker readAndSetCleanShutdownMarker(const QString &databasePath)
{
    QSettings settings;
    CleanShutdownMarker marker;
    marker.clean = settings.value(kCleanKey, true).toBool();
    marker.lastPath = fromPortableRelativePath(settings.value(kPathKey).toString());
    settings.setValue(kCleanKey, false);
    settings.setValue(kPathKey, toPortableRelativePath(databasePath));
    settings.sync();
    return marker;
}

void restoreCleanShutdownMarker(const CleanShutdownMarker &marker)
{
    QSettings settings;
    settings.setValue(kCleanKey, marker.clean);
    settings.setValue(kPathKey, toPortableRelativePath(marker.lastPath));
    settings.sync();
}

std::optional<int> checkIntegrityAfterUncleanShutdown(const CleanShutdownMarker &marker, const QString &databasePath,
                                                      bool batch)
{
    if (marker.clean) {
        qDebug() << "Main: Clean shutdown flag OK — skipping integrity check";
        return std::nullopt;
    }
    if (marker.lastPath != databasePath) {
        qDebug() << "Main: Dirty shutdown flag set for a different database — skipping integrity check";
        return std::nullopt;
    }
    qDebug() << "Main: Previous session ended unexpectedly — running integrity check";

    // The window only where someone can see it; widgets are never made for a batch run.
    QDialog *dialog = nullptr;
    if (!batch && Prompts::isInteractive()) {
        dialog = new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
        auto *layout = new QVBoxLayout(dialog);
        auto *label = new QLabel(tr("Checking database integrity, please wait..."), dialog);
        label->setMargin(20);
        layout->addWidget(label);
        dialog->setWindowTitle(tr("Check Database Integrity"));
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setMinimumWidth(400);
        dialog->adjustSize();
        dialog->setFixedSize(dialog->size());
        dialog->show();
        QCoreApplication::processEvents();
    }
    bool passed = false;
    runOnWorkerThread([&passed] { passed = DatabaseManager::instance().checkIntegrity(); });
    delete dialog;

    if (passed) {
        qDebug() << "Main: Database passed integrity check after unclean shutdown";
        return std::nullopt;
    }
    qCritical() << "Main: Database integrity check failed after unclean shutdown";
    if (batch) {
        DatabaseManager::instance().close();
        return 1;
    }
    const int answer = messageBoxCritical(
        nullptr, tr("Database Integrity Warning"),
        tr("Quilm detected that the previous session ended unexpectedly, and the database integrity check found problems.\n\n"
           "Some data may be missing or corrupted.\n\nRecommended actions:\n"
           "  • Restore entire database from a recent system backup\n"
           "  • Restore each profile from a recent backup (File → Restore Profile)\n"
           "  • Re-import data from your CPAP SD card(s)\n\n"
           "For advanced recovery options, see the Quilm documentation.\n\n"
           "You may continue, but some data may be incomplete or incorrect."),
        QMessageBox::Ok | QMessageBox::Close, QMessageBox::Close);
    if (answer == QMessageBox::Ok)
        return std::nullopt;
    return 0;
}

std::optional<int> offerLegacyMigration(bool batch, bool folderWasEmpty, DataFolderLock &lock, const QString &folder,
                                        const QString &previousSetting, const CleanShutdownMarker &marker,
                                        const MigrationHooks &hooks)
{
    if (batch || !folderWasEmpty)
        return std::nullopt;
    switch (promptLegacyMigration()) {
    case MigrationChoice::MigrateData:
        if (hooks.migrate)
            hooks.migrate(folder);
        return std::nullopt;
    case MigrationChoice::SkipMigration:
        return std::nullopt;
    case MigrationChoice::CancelSetup:
        break;
    }
    undoNewDataFolder(lock, folder, previousSetting, marker, hooks);
    return 0;
}

void undoNewDataFolder(DataFolderLock &lock, const QString &folder, const QString &previousSetting,
                       const CleanShutdownMarker &marker, const MigrationHooks &hooks)
{
    qDebug() << "Setup cancelled at the migration step; removing new data folder" << folder;
    DatabaseManager::instance().close();
    // The debug log is written inside the folder.
    shutdownLogger();

    const QString lockName = QFileInfo(lock.fileName()).fileName();
    const bool emptied = removeAllButLock(folder, lockName);

    if (hooks.removeRecentDatabase)
        hooks.removeRecentDatabase(folder);
    QString leaveBehind;
    if (!previousSetting.isEmpty()
        && QDir::cleanPath(previousSetting).compare(QDir::cleanPath(folder), Qt::CaseInsensitive) != 0) {
        leaveBehind = previousSetting;
    } else if (hooks.recentDatabases) {
        leaveBehind = hooks.recentDatabases().value(0);
    }
    {
        QSettings settings;
        if (leaveBehind.isEmpty())
            settings.remove(kAppDataKey);
        else
            settings.setValue(kAppDataKey, toPortableRelativePath(leaveBehind));
        settings.sync();
    }
    restoreCleanShutdownMarker(marker);

    lock.release();
    // Only an empty folder goes: whatever appeared after the lock was given up is left alone.
    if (!emptied || !QDir().rmdir(folder))
        qWarning() << "Unable to remove" << folder;
}

bool applyUpdateCheckSettings(const Version &current, const QDateTime &now)
{
    if (!current.mPrerelease.isEmpty()) {
        appSettings->setUpdatesAutoCheck(true);
        appSettings->setUpdatesCheckFrequency(qMin(appSettings->updatesCheckFrequency(), 7));
        appSettings->setAllowEarlyUpdates(true);
    }
    if (!appSettings->updatesAutoCheck())
        return false;
    const QDateTime last = appSettings->updatesLastChecked();
    const qint64 days = last.isValid() ? last.secsTo(now) / 86400 : 1000;
    return days >= appSettings->updatesCheckFrequency();
}

std::optional<int> checkProgramVersion(bool batch, const Version &current)
{
    const Version stored(appSettings->versionString());
    if (!current.IsValid()) {
        const QString message = tr("Version \"%1\" is invalid, cannot continue!").arg(current.toString());
        qCritical().noquote() << message;
        if (!batch)
            messageBoxCritical(nullptr, txtTitleError, message, QMessageBox::Ok, QMessageBox::Ok);
        return batch ? 1 : 0;
    }
    const int order = current.compare(stored);
    if (order > 0) {
        appSettings->setShowAboutDialog(1);
    } else if (order < 0) {
        const QString message =
            tr("The version of Quilm you are running (%1) is OLDER than the one used to create this data (%2).")
                .arg(current.displayString(), stored.displayString())
            + QStringLiteral("\n\n")
            + tr("It is likely that doing this will cause data corruption, are you sure you want to do this?");
        if (batch) {
            // Nobody can agree to the risk in a batch run: refuse, and say so in the exit code.
            qCritical().noquote() << message;
            return 1;
        }
        if (messageBoxWarning(nullptr, txtTitleError, message, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
            return 0;
    }
    appSettings->setVersionString(current.toString());
    return std::nullopt;
}
