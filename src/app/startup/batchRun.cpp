#include "app/startup/batchRun.h"

#include "app/handover/importHandover.h"
#include "app/mainwindow/mainWindow.h"
#include "app/startup/commandLine.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/import/skippedFile.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/profiles.h"

#include <QDebug>
#include <QStringList>

namespace {

// The profile to import into, or empty (with the critical line logged) when there is none.
QString chooseBatchProfile(const QString &requested)
{
    if (!requested.isEmpty()) {
        const QString name = requested.trimmed();
        if (!name.isEmpty() && profileList.contains(name))
            return name;
        qCritical().noquote() << QStringLiteral("Specified profile '%1' does not exist in Quilm database.").arg(requested);
        return QString();
    }
    if (profileList.isEmpty()) {
        qCritical().noquote() << "No profiles found in Quilm database.";
        return QString();
    }
    if (profileList.size() == 1) {
        const QString name = profileList.firstKey();
        qDebug() << "Batch: single profile found, using" << name;
        return name;
    }
    const QString preferred = appSettings ? appSettings->profile() : QString();
    if (appSettings && appSettings->autoOpenLastUsed() && profileList.contains(preferred)) {
        qDebug() << "Batch: multiple profiles found, using default" << preferred;
        return preferred;
    }
    qCritical().noquote() << QStringLiteral("Ambiguous profile in batch mode: multiple profiles exist (%1). "
                                            "Specify one with --profile <name>.")
                                 .arg(QStringList(profileList.keys()).join(QStringLiteral(", ")));
    return QString();
}

// The exit code of the run: 75 when another program's lock on the database outlasted the wait
// (busy, not broken: a later run may succeed), else code.
int busyOr(int code)
{
    if (!DatabaseManager::instance().gaveUpOnLock())
        return code;
    qCritical().noquote() << "Batch: Database Locked: another program held the Quilm database for longer than the "
                             "run could wait. Try again later.";
    return ImportHandover::ExitTryAgain;
}

} // namespace

int runBatch(const CommandLineOptions &options)
{
    for (MachineLoader *loader : loadersOfType(MT_UNKNOWN))
        loader->setParent(mainwin);
    mainwin->SetupGUI(true);

    const QString profile = chooseBatchProfile(options.profileName);
    if (profile.isEmpty())
        return 1;
    if (!mainwin->OpenProfile(profile)) {
        qCritical() << "Batch: Failed to open profile" << profile;
        return busyOr(1);
    }

    int result = 0;
    mainwin->takeSkippedFiles();
    for (const ImportHandover::Item &item : options.imports) {
        qInfo().noquote() << QStringLiteral("Batch: Importing %1 from %2").arg(item.loader, item.path);
        if (!mainwin->importFromPath(item.loader, item.path, true)) {
            qCritical().noquote()
                << QStringLiteral("Batch: Import failed for loader '%1' from '%2'").arg(item.loader, item.path);
            result = 1;
            break;
        }
    }
    // What was read is stored; a run that passed files over still did not do all it was asked.
    const QString skipped = skippedFilesSummary(mainwin->takeSkippedFiles());
    if (!skipped.isEmpty()) {
        qCritical().noquote() << skipped;
        result = 1;
    }
    mainwin->closeCurrentProfile();
    // Also when the imports were stored and only the closing writes met the lock.
    return busyOr(result);
}
