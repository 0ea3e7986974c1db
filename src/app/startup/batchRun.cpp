#include "app/startup/batchRun.h"

#include "app/handover/importHandover.h"
#include "app/mainwindow/mainWindow.h"
#include "app/startup/commandLine.h"
#include "app/startup/terminationSignals.h"
#include "DormLib/common/logger.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/import/skippedFile.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"

#include <QCoreApplication>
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

// The exit code of a run that another program's lock on the database kept from storing what it
// was asked to: busy, not broken, so a later run may succeed.
int busy()
{
    qCritical().noquote() << "Batch: Database Locked: another program held the Quilm database for longer than the "
                             "run could wait. Try again later.";
    return ImportHandover::ExitTryAgain;
}

// Handles a stop signal that waits in the event queue; the number of the first one received, 0
// while none was.
int stopSignal(const TerminationSignals &stops)
{
    QCoreApplication::processEvents();
    return stops.received();
}

} // namespace

int runBatch(const CommandLineOptions &options, const TerminationSignals &stops)
{
    for (MachineLoader *loader : loadersOfType(MT_UNKNOWN))
        loader->setParent(mainwin);
    mainwin->SetupGUI(true);
    mainwin->setWindowless(true);

    DatabaseManager &database = DatabaseManager::instance();
    const QString profile = chooseBatchProfile(options.profileName);
    if (profile.isEmpty())
        return 1;
    if (!mainwin->OpenProfile(profile)) {
        qCritical() << "Batch: Failed to open profile" << profile;
        return database.gaveUpOnLock() ? busy() : 1;
    }

    int result = 0;
    // The rows of the days stay as the last run grouped them: what reads them is out of date.
    if (p_profile && !p_profile->dayRowsFailure().isEmpty()) {
        qCritical().noquote() << QStringLiteral("Batch: The profile's day figures could not be brought up to date "
                                                "(%1); its next opening tries again")
                                     .arg(p_profile->dayRowsFailure());
        result = database.gaveUpOnLock() ? busy() : 1;
    }
    int stoppedBy = 0;
    mainwin->takeSkippedFiles();
    mainwin->takeSkippedRecordings();
    for (const ImportHandover::Item &item : options.imports) {
        if ((stoppedBy = stopSignal(stops)) != 0) {
            qCritical().noquote() << QStringLiteral("Batch: Stopped by %1 before importing %2 from %3; neither it nor "
                                                    "the imports after it were done")
                                         .arg(TerminationSignals::name(stoppedBy), item.loader, item.path);
            break;
        }
        qInfo().noquote() << QStringLiteral("Batch: Importing %1 from %2").arg(item.loader, terminalSafe(item.path));
        const bool imported = mainwin->importFromPath(item.loader, item.path, true);
        if ((stoppedBy = stopSignal(stops)) != 0) {
            // An aborted import said what it kept, and what stopped it.
            if (!mainwin->lastImportAborted())
                qCritical().noquote() << QStringLiteral("Batch: Stopped by %1 once the import from %2 had ended (%3); "
                                                        "the imports after it were not done")
                                             .arg(TerminationSignals::name(stoppedBy), item.path,
                                                  imported ? QStringLiteral("it was stored")
                                                           : QStringLiteral("it failed"));
            break;
        }
        if (!imported) {
            qCritical().noquote() << QStringLiteral("Batch: Import failed for loader '%1' from '%2'")
                                         .arg(item.loader, terminalSafe(item.path));
            if (result == 0)
                result = database.gaveUpOnLock() ? busy() : 1;
            break;
        }
    }
    // What was read is stored; a run that passed files over still did not do all it was asked.
    // A stopped run is incomplete anyway: its files are left to the log.
    const QString skipped = skippedFilesSummary(mainwin->takeSkippedFiles());
    if (!skipped.isEmpty() && stoppedBy != 0) {
        qDebug().noquote() << skipped;
    } else if (!skipped.isEmpty()) {
        qCritical().noquote() << skipped;
        result = result == 0 ? 1 : result;
    }
    // A recording skipped for another under its id is said on every run; all else it read is
    // stored, so the run succeeded.
    for (const QString &line : mainwin->takeSkippedRecordings())
        qWarning().noquote() << terminalSafe(line);
    // The close stores the profile's settings, then the application's preferences. A database
    // that takes no writes when the close begins is said once by the close; writes that fail
    // after that (a full disk, a lock taken meanwhile) are said here, once.
    const int keptBefore = warningsKeptFromTerminal();
    const bool closeSaid = !mainwin->closeCurrentProfile();
    if (p_pref)
        p_pref->Save(QString());
    if (warningsKeptFromTerminal() > keptBefore && !closeSaid)
        qCritical().noquote() << QStringLiteral("Batch: The profile's settings could not all be stored (%1 failures, "
                                                "each in the log)")
                                     .arg(warningsKeptFromTerminal() - keptBefore);
    if (stoppedBy == 0 && (stoppedBy = stopSignal(stops)) != 0)
        qCritical().noquote() << QStringLiteral("Batch: Stopped by %1 once the imports had ended")
                                     .arg(TerminationSignals::name(stoppedBy));
    return stoppedBy != 0 ? 128 + stoppedBy : result;
}
