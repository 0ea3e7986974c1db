#include "app/startup/onDemandLoaders.h"
#include "app/startup/startup.h"

#include "app/handover/importHandoverClient.h"
#include "app/handover/importHandoverServer.h"
#include "app/mainwindow/mainWindow.h"
#include "app/startup/batchRun.h"
#include "app/startup/commandLine.h"
#include "app/startup/dataFolderLock.h"
#include "app/startup/dataFolderStartup.h"
#include "app/startup/graphicsEngineChoice.h"
#include "app/startup/languageSelection.h"
#include "app/startup/recentDatabases.h"
#include "app/startup/startupChecks.h"
#include "app/startup/startupDatabase.h"
#include "app/startup/terminationSignals.h"
#include "DormLib/backup/profileRestore.h"
#include "DormLib/common/appInfo.h"
#include "DormLib/common/appWindow.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/profiles/fonts.h"
#include "DormLib/common/formatting.h"
#include "DormLib/common/graphicsEngine.h"
#include "DormLib/common/leftoverFolders.h"
#include "DormLib/common/logger.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/migration/legacyDataMigration.h"
#include "DormLib/migration/legacyLayoutImport.h"
#include "DormLib/common/prompts.h"
#include "DormLib/common/speedCheck.h"
#include "DormLib/common/version.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/import/cpapImportRun.h"
#include "DormLib/import/deviceConnectionManager.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/loaders/applehealth/appleHealthLoader.h"
#include "DormLib/loaders/builtinLoaders.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/common/dataFolder.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLockFile>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QSysInfo>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

std::function<void(const QString &)> s_stepObserver;

// Tells a test that start-up reached a step.
void reachedStep(const QString &step)
{
    qDebug().noquote() << "Main: start-up step:" << step;
    if (s_stepObserver)
        s_stepObserver(step);
}

// The command line as one log line: arguments with blanks quoted.
QString commandLineText(const QStringList &arguments)
{
    QStringList parts;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString a = terminalSafe(arguments.at(i));
        parts << (a.contains(QLatin1Char(' ')) ? QLatin1Char('"') + a + QLatin1Char('"') : a);
    }
    return parts.isEmpty() ? QStringLiteral("(no arguments)") : parts.join(QLatin1Char(' '));
}

// Every importer there is, in the registry's fixed order.
void registerLoaders()
{
    registerBuiltinLoaders();
    registerOnDemandLoaders();
}

void deleteMainWindow()
{
    // The open profile is saved and closed before the window and the store go.
    if (mainwin)
        mainwin->closeCurrentProfile();
    setAppMainWindow(nullptr);
    delete mainwin;
    mainwin = nullptr;
}

// Records this run's device traffic under the log folder; the run goes on without it on failure.
void startDeviceRecording(QFile &file)
{
    const QString logs = logDirectory();
    if (logs.isEmpty())
        return;
    const QString folder = logs + QStringLiteral("/connections");
    rotateLogs(folder, -1);
    if (!QDir().mkpath(folder))
        qWarning() << "Main: Unable to create directory" << folder;
    file.setFileName(folder + QStringLiteral("/devices.xml"));
    if (file.open(QIODevice::ReadWrite)) {
        qDebug() << "Main: Logging device connections to" << file.fileName();
        DeviceConnectionManager::instance().record(&file);
    } else {
        qWarning() << "Main: Unable to start device connection logging to" << file.fileName();
    }
}

} // namespace

void setStartupStepObserver(std::function<void(const QString &)> observer)
{
    s_stepObserver = std::move(observer);
}

int quilmMain(int argc, char *argv[])
{
    // Qt's "-platform NAME" also in the form "--platform=NAME", which Qt itself would leave to Quilm.
    QByteArrayList argumentBytes;
    for (int i = 0; i < argc; ++i)
        argumentBytes << QByteArray(argv[i]);
    argumentBytes = splitPlatformOption(argumentBytes);
    std::vector<char *> argumentVector;
    for (QByteArray &bytes : argumentBytes)
        argumentVector.push_back(bytes.data());
    argumentVector.push_back(nullptr);
    argc = int(argumentBytes.size());
    argv = argumentVector.data();

    QString documentsBase = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/');
    QCoreApplication::setApplicationName(getAppName() + QStringLiteral(" 2.0"));
    QCoreApplication::setOrganizationName(getOrganizationName());
    QCoreApplication::setOrganizationDomain(getOrganizationDomain());
    initPortableMode(argc, argv);
    if (isPortableMode())
        documentsBase = portableDataDir() + QLatin1Char('/');
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Floor);

    // A batch run on a machine without a display (cron, ssh) needs none.
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    const bool offscreen = wantsOffscreenPlatform(rawArguments, QProcessEnvironment::systemEnvironment());
    if (offscreen)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Qt is shown no value of Quilm's options: a folder named "-platform" is no platform to load.
    const QList<qsizetype> shownToQt = qtArgumentIndexes(argumentBytes);
    std::vector<char *> qtArgumentVector;
    for (const qsizetype i : shownToQt)
        qtArgumentVector.push_back(argv[i]);
    qtArgumentVector.push_back(nullptr);
    int qtArgc = int(shownToQt.size());

    QSettings settings;
    // Offscreen there is no keyboard to hold Shift on.
    const QString engineNote =
        chooseGraphicsEngine(settings, rawArguments, qtArgc, qtArgumentVector.data(), !offscreen);

    QApplication app(qtArgc, qtArgumentVector.data());
    QGuiApplication::setApplicationDisplayName(getAppName() + QStringLiteral(" 2"));
    // Quilm's parser reads every argument but those Qt took out of the vector it was shown.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        const bool takenByQt = shownToQt.contains(i)
            && std::find(qtArgumentVector.begin(), qtArgumentVector.begin() + qtArgc, argv[i])
                   == qtArgumentVector.begin() + qtArgc;
        if (!takenByQt)
            arguments << rawArguments.at(i);
    }
    if (QApplication::font().pointSize() <= 9) {
        QFont font = QApplication::font();
        font.setPointSize(10);
        QApplication::setFont(font);
    }

    initializeLogger();
    // Caught from here on, long before the data folder is locked: a signal during start-up ends it
    // at its next step, through earlyExit, so that the lock and the database are let go. (One that
    // comes before has nothing to leave behind.)
    TerminationSignals termination;
    termination.install();
    const QString previousDataFolder =
        fromPortableRelativePath(settings.value(QStringLiteral("Settings/AppData")).toString());

    const CommandLineOptions options = readCommandLine(arguments, documentsBase);
    const bool batch = isBatchMode(options);
    // Nobody answers questions in a batch run: the prompt layer logs them and takes the safe way.
    // Nobody reads hundreds of lines either: a failure of the storage is said once.
    if (batch) {
        Prompts::setInteractive(false);
        armQuietAfterStorageFailure();
    }

    // Taken once the data folder is known; released last on every way out.
    std::unique_ptr<DataFolderLock> lock;
    // Every exit before the shutdown sequence: the window goes before the application object,
    // the database is closed and the log ended before another process may take the folder.
    const auto earlyExit = [&lock, &termination, batch](int code) {
        if (const int signal = termination.poll()) {
            qCritical().noquote() << QStringLiteral("Main: Stopped by %1 during start-up; %2")
                                         .arg(TerminationSignals::name(signal),
                                              batch ? QStringLiteral("none of the run's work was done")
                                                    : QStringLiteral("the window was not opened"));
            code = 128 + signal;
        }
        deleteMainWindow();
        if (DatabaseManager::instance().isInitialized())
            DatabaseManager::instance().close();
        shutdownLogger();
        if (lock)
            lock->release();
        portableBeforeExit();
        return code;
    };

    qDebug().noquote() << "Quilm starting" << QDateTime::currentDateTime().toString(Qt::TextDate);
    qDebug().noquote() << "Command line:" << commandLineText(arguments);
    if (batch)
        qDebug().noquote() << "Running in batch mode: no GUI; Quilm exits when the imports finish";
    qDebug() << "APP-NAME:" << QCoreApplication::applicationName();
    qDebug() << "APP-PATH:" << QCoreApplication::applicationDirPath();
    qDebug() << "APP-RESOURCES:" << appResourcePath();

    if (const std::optional<int> code = checkPortableMode(batch))
        return earlyExit(*code);

    const QString versionLine = QStringLiteral("Quilm %1 (%2 %3)")
                                    .arg(getVersion().toString(), QSysInfo::kernelType(),
                                         QSysInfo::currentCpuArchitecture());
    qDebug().noquote() << versionLine;
    addBuildInfo(versionLine);
    qDebug() << "Built with Qt" << QT_VERSION_STR << "on" << getBuildDateTime();

    // A run without a window draws nothing: OpenGL is neither probed nor said to be missing.
    if (batch)
        skipOpenGLProbe();

    initializeDateFormats();
    initTranslations(batch);
    initializeStrings();

    mainwin = new MainWindow();
    setAppMainWindow(mainwin);
    for (const QString &line : makeBuildInfo(engineNote))
        qDebug().noquote() << line;
    if (!batch)
        probeOpenGLSupport();

    if (const std::optional<int> code = resolveDataFolder(options.dataFolder, documentsBase, batch))
        return earlyExit(*code);
    bool folderWasEmpty = false;
    if (const std::optional<int> code = prepareDataFolder(batch, &folderWasEmpty))
        return earlyExit(*code);
    reachedStep(QStringLiteral("data folder chosen"));
    if (termination.poll())
        return earlyExit(0);
    // One spelling of the folder, so the clean-shutdown marker recognises its database.
    const QString dataFolder = QDir::cleanPath(QFileInfo(GetAppData()).absoluteFilePath());
    lock = std::make_unique<DataFolderLock>(dataFolder);
    HandOverImports handOver;
    if (!options.imports.isEmpty()) {
        handOver = [&options](QLockFile &lockFile, int &exitCode) {
            return handOverImports(lockFile, options.profileName, options.imports, exitCode);
        };
    }
    if (const std::optional<int> code =
            lockDataFolder(*lock, batch, handOver, options.waitForLock ? kRestartLockWaitMs : 0))
        return earlyExit(*code);
    reachedStep(QStringLiteral("data folder locked"));
    if (termination.poll())
        return earlyExit(0);
    // Whoever else may write here may also rename folders in it or plant their own.
    if (writableByOthers(dataFolder))
        qWarning().noquote() << "Main: the data folder" << QDir::toNativeSeparators(dataFolder)
                             << "is writable by other users; they can change or remove your data. Allow only "
                                "yourself to write to it.";
    // Only the lock holder restores or imports into this folder: what is there now was left by a crash.
    ProfileRestore::removeLeftoverFolders(dataFolder);
    AppleHealthLoader::removeLeftoverFolders(dataFolder);

    if (!logger->logToFile()) {
        if (batch) {
            qWarning() << "Unable to write to debug log.";
        } else {
            messageBoxWarning(nullptr, txtTitleWarning,
                              QObject::tr("Unable to write to debug log. You can still use the debug pane "
                                          "(Help/Troubleshooting/Show Debug Pane) but the debug log will not "
                                          "be written to disk."),
                              QMessageBox::Ok, QMessageBox::Ok);
        }
    }

    const QString databasePath = dataFolder + QStringLiteral("/quilm.db");
    const CleanShutdownMarker marker = readAndSetCleanShutdownMarker(databasePath);
    connectDatabaseErrors(&app, batch);

    DatabaseManager &database = DatabaseManager::instance();
    // Nobody waits at a window in a batch run: any statement may use the whole wait budget.
    if (batch)
        database.setStatementLockWait(-1);
    if (!database.initialize(databasePath)) {
        qCritical() << "Main: Database initialization failed";
        return earlyExit(batch ? 1 : 0);
    }
    if (const int pending = database.pendingUpgradeVersion(); pending > 0) {
        if (!confirmAndUpgradeDatabase(databasePath, pending, options.upgradeDatabase, batch)) {
            database.close();
            // As it was: a database that was not closed cleanly before is still checked next time.
            restoreCleanShutdownMarker(marker);
            return earlyExit(batch ? 1 : 0);
        }
    }
    qDebug() << "Main: Database initialized successfully!";
    qDebug() << "Main: Database file:" << databasePath;
    reachedStep(QStringLiteral("database open"));
    // Nothing was done to the database that a clean close would not leave.
    const auto stopAfterOpening = [&] {
        restoreCleanShutdownMarker(marker);
        return earlyExit(0);
    };
    if (termination.poll())
        return stopAfterOpening();

    if (const std::optional<int> code = checkIntegrityAfterUncleanShutdown(marker, databasePath, batch))
        return earlyExit(*code);
    // A restore stopped after its commit is finished before its profile is scanned, one stopped
    // before it undone.
    ProfileRestore::finishInterruptedRestores(dataFolder);

    addRecentDatabase(dataFolder);
    // Layouts an earlier Quilm kept as files move into the database once it is open.
    importLegacyNamedLayouts();
    importLegacyProfileLayouts();

    p_pref = new Preferences(QStringLiteral("Preferences"), QString());
    p_pref->Open(QString());
    appSettings = new ApplicationSettings(p_pref);
    if (appSettings->useFusionTheme())
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    appSettings->setLanguage(settings.value(LanguageSettingKey, QString()).toString());
    if (!batch && !options.profileName.isEmpty())
        appSettings->setProfile(options.profileName);

    qDebug() << "Main: App font before Prefs setting" << QApplication::font();
    validateAllFonts();
    setApplicationFont();

    p_pref->Rename(QStringLiteral("EnableGraphSnapshots"), QStringLiteral("EnablePieChart"));
    p_pref->Erase(QStringLiteral("Quilm"));
    p_pref->Erase(QStringLiteral("SkipLoginScreen"));

    schema::init();
    registerLoaders();

    MigrationHooks migration;
    migration.migrate = [](const QString &folder) {
        migrateLegacyData(folder, fileDialogOptions());
        importLegacyNamedLayouts();
        importLegacyProfileLayouts();
    };
    migration.removeRecentDatabase = removeRecentDatabase;
    migration.recentDatabases = recentDatabases;
    if (const std::optional<int> code = offerLegacyMigration(batch, folderWasEmpty, *lock, dataFolder,
                                                             previousDataFolder, marker, migration))
        return earlyExit(*code);

    const bool updateCheckDue = !batch && applyUpdateCheckSettings(getVersion());
    if (const std::optional<int> code = checkProgramVersion(batch, getVersion()))
        return earlyExit(*code);
    appSettings->setVersionString(getVersion().toString());

    QFile deviceTraffic;
    startDeviceRecording(deviceTraffic);

    schema::setOrders();

    SpeedCheck speed(500, QStringLiteral("Scanning for profiles"));
    Profiles::Scan();
    speed.check();

    reachedStep(QStringLiteral("profiles scanned"));
    if (termination.poll())
        return stopAfterOpening();

    ShutdownHooks hooks;
    hooks.deleteMainWindow = deleteMainWindow;
    hooks.beforeLockRelease = [&deviceTraffic] {
        DeviceConnectionManager::instance().record(static_cast<QFile *>(nullptr));
        deviceTraffic.close();
        shutdownLogger();
    };

    int exitCode = 0;
    if (batch) {
        // Ctrl-C, SIGTERM and SIGHUP stop the imports as Abort does; the run then closes as usual.
        termination.stopRun([](int number) { CpapImportRun::abortRunning(TerminationSignals::name(number)); });
        exitCode = runBatch(options, termination);
        shutdownApplication(*lock, databasePath, hooks);
    } else {
        // A session manager's SIGTERM (or Ctrl-C) closes the window as Quit does, so that what is
        // stored at the close is stored.
        termination.closeWindow(mainwin, [] { return mainwin && mainwin->importsInProgress() > 0; });
        if (updateCheckDue)
            mainwin->startUpdateCheck(false);
        speed.next(400, QStringLiteral("SetupGUI"));
        mainwin->SetupGUI(false);
        speed.check();
        mainwin->show();

        ImportHandover::Server server;
        if (!server.listen(dataFolder, [](const ImportHandover::Request &request) {
                return mainwin->handleImportRequest(request);
            })) {
            qWarning().noquote() << "Main: Not accepting import requests from other Quilm processes:"
                                 << server.errorString();
        }
        exitCode = QApplication::exec();
        server.close();
        shutdownApplication(*lock, databasePath, hooks);
    }
    portableBeforeExit();
    return exitCode;
}
