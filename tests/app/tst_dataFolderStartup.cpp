#include "app/startup/dataFolderCreateDialog.h"
#include "app/startup/dataFolderKind.h"
#include "app/startup/dataFolderLock.h"
#include "app/startup/dataFolderStartup.h"
#include "app/startup/setupChoiceDialog.h"
#include "app/startup/setupScreens.h"
#include "DormLib/common/prompts.h"
#include "DormLib/common/dataFolder.h"

#include "support/childProcess.h"
#include "support/isolatedSettings.h"
#include "support/messageLog.h"
#include "support/testFiles.h"

#include <QApplication>
#include <QStandardPaths>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

const char *const kProbeVariable = "QUILM_LOCK_PROBE";

// Runs check on the next modal dialog once the event loop shows it.
void onNextDialog(const std::function<void(QDialog *)> &check)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, check] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            check(dialog);
        }
    });
    timer->start(10);
}

QPushButton *button(QWidget *dialog, const QString &text)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

QString messageOf(QWidget *dialog)
{
    const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
    return labels.size() > 1 ? labels.at(1)->text() : QString();
}

// Builds entries in a fresh folder: "name" is a file, "name/" a folder.
void populate(const QString &folder, const QStringList &entries)
{
    for (const QString &entry : entries) {
        if (entry.endsWith(QLatin1Char('/')))
            QVERIFY(QDir(folder).mkpath(entry));
        else
            QVERIFY(testfiles::writeFile(folder + QLatin1Char('/') + entry, "x"));
    }
}

} // namespace

class TestDataFolderStartup : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_isolatedSettings;

private slots:
    void initTestCase() { QVERIFY(m_isolatedSettings.install()); }

    void cleanup()
    {
        Prompts::resetInteractive();
    }

    void classification_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("kind");
        QTest::newRow("empty folder") << QStringList{} << int(DataFolderKind::Empty);
        QTest::newRow("hidden entries only") << QStringList{".DS_Store", ".hidden/"} << int(DataFolderKind::Empty);
        QTest::newRow("database") << QStringList{"quilm.db"} << int(DataFolderKind::Database);
        QTest::newRow("folder named like the database") << QStringList{"quilm.db/"} << int(DataFolderKind::Database);
        QTest::newRow("database beats 1.x data")
            << QStringList{"quilm.db", "Preferences.xml", "Profiles/"} << int(DataFolderKind::Database);
        QTest::newRow("1.x data") << QStringList{"Preferences.xml", "Profiles/"} << int(DataFolderKind::LegacyData);
        QTest::newRow("Profiles is a file") << QStringList{"Preferences.xml", "Profiles"} << int(DataFolderKind::Unusable);
        QTest::newRow("Profiles without preferences") << QStringList{"Profiles/"} << int(DataFolderKind::Unusable);
        QTest::newRow("other content") << QStringList{"notes.txt"} << int(DataFolderKind::Unusable);
    }
    void classification()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, kind);
        QTemporaryDir dir;
        populate(dir.path(), entries);
        QCOMPARE(int(classifyDataFolder(dir.path())), kind);
    }

    void classificationOfPathsThatAreNoFolder()
    {
        QTemporaryDir dir;
        QVERIFY(testfiles::writeFile(dir.filePath("file"), "x"));
        QCOMPARE(classifyDataFolder(dir.filePath("file")), DataFolderKind::Unusable);
        QCOMPARE(classifyDataFolder(dir.filePath("missing/quilm.db")), DataFolderKind::Missing);
    }

    void nameRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        const QString forbidden = QStringLiteral("A folder name cannot contain any of these characters: \\ / : * ? \" < > |");
        QTest::newRow("empty") << "" << "Enter a name for the data folder.";
        QTest::newRow("leading space") << " Data" << "A folder name cannot begin or end with a space.";
        QTest::newRow("trailing tab is a space, not a control") << "Data\t"
                                                                << "A folder name cannot begin or end with a space.";
        QTest::newRow("dot") << "." << "\".\" is not a valid folder name.";
        QTest::newRow("dot dot") << ".." << "\"..\" is not a valid folder name.";
        QTest::newRow("ends with a period") << "Data." << "A folder name cannot end with a period.";
        QTest::newRow("slash") << "a/b" << forbidden;
        QTest::newRow("colon") << "C:data" << forbidden;
        QTest::newRow("control inside") << QStringLiteral("a\x01b") << forbidden;
        QTest::newRow("con") << "con" << "\"con\" is a name reserved by Windows and cannot be used.";
        QTest::newRow("Com1") << "Com1" << "\"Com1\" is a name reserved by Windows and cannot be used.";
        QTest::newRow("lpt9.txt") << "lpt9.txt" << "\"lpt9.txt\" is a name reserved by Windows and cannot be used.";
        QTest::newRow("NUL.a.b") << "NUL.a.b" << "\"NUL.a.b\" is a name reserved by Windows and cannot be used.";
        QTest::newRow("COM0") << "COM0" << "";
        QTest::newRow("CONSOLE") << "CONSOLE" << "";
        QTest::newRow("LPT10") << "LPT10" << "";
        QTest::newRow("default name") << "Quilm20_Data" << "";
        // The file system counts a name in bytes: 255 at most.
        QTest::newRow("255 bytes") << QString(255, 'a') << "";
        QTest::newRow("256 bytes") << QString(256, 'a')
                                   << "The folder name is too long: it has 256 bytes, and a folder name may have at "
                                      "most 255.";
        QTest::newRow("128 letters of two bytes") << QString(128, QChar(0xE4))
                                                  << "The folder name is too long: it has 256 bytes, and a folder "
                                                     "name may have at most 255.";
    }
    void nameRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QCOMPARE(validateDataFolderName(name), message);
    }

    void cloudServices_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("service");
        QTest::newRow("Dropbox") << "/home/user/Dropbox/Sleep" << "Dropbox";
        QTest::newRow("substring, any case") << "/home/user/mydropboxfiles" << "Dropbox";
        QTest::newRow("iCloud") << "/Users/x/Library/Mobile Documents/com~apple~CloudDocs" << "iCloud Drive";
        QTest::newRow("GoogleDrive") << "/home/u/GoogleDrive" << "Google Drive";
        QTest::newRow("none") << "/home/user/Documents" << "";
        QTest::newRow("table order in a component") << "/home/OneDrive-Dropbox" << "OneDrive";
        QTest::newRow("component nearest the root") << "/Dropbox/OneDrive" << "Dropbox";
        QTest::newRow("removed by cleaning") << "/home/Dropbox/../data" << "";
    }
    void cloudServices()
    {
        QFETCH(QString, path);
        QFETCH(QString, service);
        QCOMPARE(cloudServiceForPath(path), service);
    }

    // Each screen run for real: its texts, its default button, and what a button or Escape answers.
    void screens()
    {
        Prompts::setInteractive(true);
        QString text;
        QString defaultButton;
        const auto look = [&](QDialog *dialog, const QString &press) {
            text = messageOf(dialog);
            for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
                if (b->isDefault())
                    defaultButton = b->text();
            }
            if (press.isEmpty())
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                button(dialog, press)->click();
        };

        onNextDialog([&](QDialog *d) { look(d, QString()); });
        QCOMPARE(promptNoDataFolder(QString()), DataFolderChoice::ExitProgram);
        QVERIFY(!text.contains("Quilm was looking for:"));
        QCOMPARE(defaultButton, QStringLiteral("Create Quilm 2 data folder"));

        onNextDialog([&](QDialog *d) { look(d, "Find my Quilm 2 data folder"); });
        QCOMPARE(promptNoDataFolder("/data/Tom & <Jerry>"), DataFolderChoice::FindFolder);
        QVERIFY(text.contains("Quilm was looking for: /data/Tom &amp; &lt;Jerry&gt;</p>"));
        QCOMPARE(defaultButton, QStringLiteral("Find my Quilm 2 data folder"));

        onNextDialog([&](QDialog *d) { look(d, "Create new empty database"); });
        QCOMPARE(promptDatabaseMissing("/data/<x>"), DataFolderChoice::CreateDatabase);
        QVERIFY(text.startsWith("Quilm's data folder is still there, but the database file it contains (quilm.db) is "
                                "missing:\n\n/data/<x>/quilm.db\n\n"));
        QCOMPARE(defaultButton, QStringLiteral("Find my Quilm 2 data folder"));

        onNextDialog([&](QDialog *d) { look(d, QString()); });
        QCOMPARE(promptDatabaseMissing("/data"), DataFolderChoice::ExitProgram);

        onNextDialog([&](QDialog *d) { look(d, "Skip migration"); });
        QCOMPARE(promptLegacyMigration(), MigrationChoice::SkipMigration);
        QCOMPARE(defaultButton, QStringLiteral("Migrate"));
        onNextDialog([&](QDialog *d) { look(d, QString()); });
        QCOMPARE(promptLegacyMigration(), MigrationChoice::CancelSetup);
    }

    void screensWithoutAPersonTakeTheWayOut()
    {
        MessageLog log;
        QCOMPARE(promptNoDataFolder("/data"), DataFolderChoice::ExitProgram);
        QCOMPARE(promptLegacyMigration(), MigrationChoice::CancelSetup);
        QVERIFY(log.contains(QtWarningMsg, "Prompt (no user): \"Quilm 2 Startup\""));
        QVERIFY(log.contains(QtWarningMsg, "-> Cancel"));
    }

    void createDialogPreview_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty name") << "/tmp" << "" << "Enter a name for the data folder." << false;
        QTest::newRow("name problem first") << "" << "Data." << "A folder name cannot end with a period." << false;
        QTest::newRow("no location") << "  " << "Data" << "Choose a location for the data folder." << false;
        QTest::newRow("location trimmed") << "  /tmp/x//y " << "Data" << "Quilm will create: /tmp/x/y/Data" << true;
        QTest::newRow("leading space in the name") << "/tmp" << " Data"
                                                   << "A folder name cannot begin or end with a space." << false;
        QTest::newRow("path over 4095 bytes")
            << QStringLiteral("/tmp") + QString(QStringLiteral("/") + QString(200, 'b')).repeated(21) << "Data"
            << "The folder's path is too long: it has 4230 bytes, and a path may have at most 4095. Choose a shorter "
               "name or location."
            << false;
    }
    void createDialogPreview()
    {
        QFETCH(QString, location);
        QFETCH(QString, name);
        QFETCH(QString, preview);
        QFETCH(bool, enabled);
        DataFolderCreateDialog dialog(InitialSetup, location, name);
        const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [&](QLabel *l) { return l->text() == preview; }));
        QCOMPARE(button(&dialog, "Create Quilm folder")->isEnabled(), enabled);
    }

    // A long name typed at the first start: one over 255 bytes is refused in the preview with its
    // reason (not left to fail at Create as a matter of permissions); a long one that may be used
    // wraps in the preview. Either way the dialog stays as wide as it was, its texts whole.
    void createDialogLongName_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::newRow("250 bytes") << 250;
        QTest::newRow("256 bytes") << 256;
    }
    void createDialogLongName()
    {
        QFETCH(int, bytes);
        QTemporaryDir dir;
        DataFolderCreateDialog dialog(InitialSetup, dir.path(), QStringLiteral("Quilm20_Data"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const int width = dialog.width();
        auto *name = dialog.findChild<QLineEdit *>();
        name->selectAll();
        QTest::keyClicks(name, QString(bytes, 'n'));
        QCOMPARE(name->text().size(), bytes);
        dialog.adjustSize();
        const QString picture = testfiles::picturePath(QStringLiteral("dataFolderCreateLongName-%1.png").arg(bytes));
        QVERIFY(dialog.grab().save(picture));
        QVERIFY2(dialog.width() <= width, qPrintable(QString::number(dialog.width())));
        const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
        for (QLabel *label : labels) {
            QVERIFY2(label->width() <= dialog.width(), qPrintable(label->text()));
            if (label->wordWrap())
                QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
        }
        QCOMPARE(button(&dialog, "Create Quilm folder")->isEnabled(), bytes <= 255);
        const bool refused = std::any_of(labels.cbegin(), labels.cend(), [](QLabel *l) {
            return l->text().startsWith(QStringLiteral("The folder name is too long: it has 256 bytes"));
        });
        QCOMPARE(refused, bytes > 255);
    }

    void createDialogRefusals_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("location"); // relative to the temporary folder; "!" alone: a relative path
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing location") << 0 << "nowhere" << QStringList{} << "The folder location does not exist.";
        QTest::newRow("relative location") << 0 << "!" << QStringList{} << "The folder location does not exist.";
        QTest::newRow("database, first start")
            << 0 << "" << QStringList{"Data/quilm.db"}
            << "This folder already contains an Quilm 2 database.\\n\\n%1\\n\\nTo use it, go back and choose";
        QTest::newRow("database, new database")
            << 1 << "" << QStringList{"Data/quilm.db"} << "To use it, choose File ▸ Database ▸ Open.";
        QTest::newRow("1.x data") << 0 << "" << QStringList{"Data/Preferences.xml", "Data/Profiles/"}
                                  << "This folder contains Quilm 1.x data.";
        QTest::newRow("other content") << 0 << "" << QStringList{"Data/a.txt"}
                                       << "Something with this name already exists";
    }
    void createDialogRefusals()
    {
        QFETCH(int, mode);
        QFETCH(QString, location);
        QFETCH(QStringList, entries);
        QFETCH(QString, message);
        QTemporaryDir dir;
        populate(dir.path(), entries);
        const QString where = location == "!" ? QStringLiteral("tmp") : dir.filePath(location);
        DataFolderCreateDialog dialog(mode, where, "Data");
        MessageLog log;
        button(&dialog, mode == 0 ? "Create Quilm folder" : "Create new database")->click();
        QVERIFY2(log.contains(QtWarningMsg, message.arg(dir.filePath("Data"))), qPrintable(log.messages(QtWarningMsg).join('\n')));
        QVERIFY(dialog.createdPath().isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void createDialogCreatesAndProbes()
    {
        QTemporaryDir dir;
        DataFolderCreateDialog dialog(InitialSetup, dir.path(), "Data");
        button(&dialog, "Create Quilm folder")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.createdPath(), dir.filePath("Data"));
        QCOMPARE(classifyDataFolder(dialog.createdPath()), DataFolderKind::Empty);

        // A cloud folder needs a Yes nobody gives here: nothing is created.
        QVERIFY(QDir(dir.path()).mkpath("Dropbox"));
        DataFolderCreateDialog cloud(InitialSetup, dir.filePath("Dropbox"), "Data");
        button(&cloud, "Create Quilm folder")->click();
        QCOMPARE(classifyDataFolder(dir.filePath("Dropbox/Data")), DataFolderKind::Missing);
    }

    // The proposed Documents folder of a fresh home does not exist yet: it is made with the data folder.
    void createDialogMakesMissingDocuments()
    {
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home.filePath(".config").toLocal8Bit());
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        DataFolderCreateDialog dialog(InitialSetup, documents, "Data");
        MessageLog log;
        button(&dialog, "Create Quilm folder")->click();
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
        QCOMPARE(documents, home.filePath("Documents"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(classifyDataFolder(home.filePath("Documents/Data")), DataFolderKind::Empty);
        QVERIFY(log.messages(QtWarningMsg).isEmpty());
    }

    void createDialogInReadOnlyLocation()
    {
        if (::geteuid() == 0)
            QSKIP("root writes anywhere");
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("ro"));
        QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::ExeOwner);
        DataFolderCreateDialog dialog(InitialSetup, dir.filePath("ro"), "Data");
        MessageLog log;
        button(&dialog, "Create Quilm folder")->click();
        QVERIFY(log.contains(QtWarningMsg, "Quilm was unable to create the folder."));
        QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Which screen the folder's state leads to, and where the loop ends.
    void setupLoop_data()
    {
        QTest::addColumn<QString>("stored");   // "" none; "missing"; "unusable"; "database"
        QTest::addColumn<bool>("batch");
        QTest::addColumn<QStringList>("answers"); // screen answers in order: create, find, database, exit
        QTest::addColumn<QString>("screens");  // n: no data folder, m: database missing
        QTest::addColumn<int>("exitCode");     // -1: go on
        QTest::addColumn<QString>("chosen");   // "new", "found", "stored", "" (unchanged)
        QTest::newRow("first start, create") << "" << false << QStringList{"create"} << "n" << -1 << "new";
        QTest::newRow("first start, exit") << "" << false << QStringList{"exit"} << "n" << 0 << "";
        QTest::newRow("first start, batch") << "" << true << QStringList{} << "" << 1 << "";
        QTest::newRow("stored folder gone, find") << "missing" << false << QStringList{"find"} << "n" << -1 << "found";
        QTest::newRow("stored folder gone, batch") << "missing" << true << QStringList{} << "" << 1 << "";
        QTest::newRow("database lost, create database")
            << "unusable" << false << QStringList{"database"} << "m" << -1 << "stored";
        QTest::newRow("database lost, cancelled find, exit")
            << "unusable" << false << QStringList{"cancel-find", "exit"} << "mm" << 0 << "";
        QTest::newRow("database lost, batch") << "unusable" << true << QStringList{} << "" << 1 << "";
        QTest::newRow("database there") << "database" << true << QStringList{} << "" << -1 << "stored";
    }
    void setupLoop()
    {
        QFETCH(QString, stored);
        QFETCH(bool, batch);
        QFETCH(QStringList, answers);
        QFETCH(QString, screens);
        QFETCH(int, exitCode);
        QFETCH(QString, chosen);

        QTemporaryDir dir;
        const QString storedFolder = dir.filePath("stored");
        QSettings().remove("Settings/AppData");
        if (!stored.isEmpty()) {
            if (stored == "unusable")
                populate(storedFolder, {"other.txt"});
            else if (stored == "database")
                populate(storedFolder, {"quilm.db"});
            SetAppData(storedFolder, true);
        }
        populate(dir.path(), {"found/quilm.db", "new/"});

        QString seen;
        QStringList queue = answers;
        const auto answer = [&](QChar screen) {
            seen += screen;
            const QString a = queue.isEmpty() ? QStringLiteral("exit") : queue.takeFirst();
            if (a == "create")
                return DataFolderChoice::CreateFolder;
            if (a == "database")
                return DataFolderChoice::CreateDatabase;
            if (a == "find" || a == "cancel-find")
                return DataFolderChoice::FindFolder;
            return DataFolderChoice::ExitProgram;
        };
        DataFolderSetupUi ui;
        ui.noDataFolder = [&](const QString &) { return answer('n'); };
        ui.databaseMissing = [&](const QString &) { return answer('m'); };
        ui.createFolder = [&](const QString &) { return dir.filePath("new"); };
        bool cancelFind = answers.contains("cancel-find");
        ui.findFolder = [&](const QString &) { return cancelFind ? QString() : dir.filePath("found"); };

        MessageLog log;
        const std::optional<int> result = resolveDataFolder(QString(), dir.path() + "/", batch, ui);
        QCOMPARE(result.value_or(-1), exitCode);
        QCOMPARE(seen, screens);
        if (chosen == "new" || chosen == "found") {
            QCOMPARE(GetAppData(), dir.filePath(chosen));
            QCOMPARE(QSettings().value("Settings/AppData").toString(), dir.filePath(chosen));
        } else if (chosen == "stored") {
            QCOMPARE(GetAppData(), storedFolder);
        }
        // A folder recorded by an earlier run is named: the user configured one.
        if (batch && exitCode == 1 && stored.isEmpty())
            QVERIFY(log.contains(QtCriticalMsg, "Main: No Quilm data folder configured. Please specify --datadir <path> "
                                                "or run Quilm interactively first."));
        if (batch && exitCode == 1 && stored == "missing")
            QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Main: The data folder %1 used last time does not exist.")
                                                    .arg(QDir::toNativeSeparators(storedFolder))));
    }

    void prepareProbesTheFolder()
    {
        QTemporaryDir dir;
        SetAppData(dir.filePath("new/data"), false);
        bool wasEmpty = false;
        QVERIFY(!prepareDataFolder(true, &wasEmpty).has_value());
        QVERIFY(wasEmpty);
        QVERIFY(QDir(dir.filePath("new/data")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

        if (::geteuid() == 0)
            return;
        QFile::setPermissions(dir.filePath("new/data"), QFile::ReadOwner | QFile::ExeOwner);
        MessageLog log;
        QCOMPARE(prepareDataFolder(true, &wasEmpty).value_or(-1), 1);
        QCOMPARE(prepareDataFolder(false, &wasEmpty).value_or(-1), 0);
        QVERIFY(log.contains(QtCriticalMsg, "Unable to write to Quilm data directory " + dir.filePath("new/data")));
        QFile::setPermissions(dir.filePath("new/data"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void secondHolderIsRefused()
    {
        QTemporaryDir dir;
        DataFolderLock first(dir.path());
        DataFolderLock second(dir.path());
        QVERIFY(first.tryLock());
        QVERIFY(!second.tryLock());
        first.release();
        QVERIFY(!QFile::exists(dir.filePath("quilm.lock")));
        QVERIFY(second.tryLock());
    }

    // Another live process holds the folder: refused with its process id; once it is killed, its
    // lock is stale and taken over.
    void killedHolderIsTakenOver()
    {
        QTemporaryDir dir;
        QProcess holder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kProbeVariable, "hold:" + dir.path());
        holder.setProcessEnvironment(env);
        holder.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(holder.waitForReadyRead(20000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

        SetAppData(dir.path(), false);
        DataFolderLock lock(dir.path());
        MessageLog log;
        // Busy, not broken: a batch run ends with 75 and may be tried again.
        QCOMPARE(lockDataFolder(lock, true).value_or(-1), 75);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("(Other instance process ID: %1)").arg(holder.processId())));

        // With imports, the hand-over decides the exit code.
        QCOMPARE(lockDataFolder(lock, true, [](QLockFile &, int &code) { code = 75; return false; }).value_or(-1), 75);

        holder.kill();
        QVERIFY(holder.waitForFinished(20000));
        QVERIFY(QFile::exists(dir.filePath("quilm.lock")));
        QVERIFY(!lockDataFolder(lock, true).has_value());
        QVERIFY(lock.isHeld());
    }

    void holderThatDiedWithoutReleasingIsTakenOver()
    {
        QTemporaryDir dir;
        const QStringList out = testfiles::runChild(QCoreApplication::applicationFilePath(),
                                                    {{kProbeVariable, "die:" + dir.path()}});
        QCOMPARE(out, QStringList{"locked"});
        QVERIFY(QFile::exists(dir.filePath("quilm.lock")));
        DataFolderLock lock(dir.path());
        QVERIFY(lock.tryLock());
    }

    void lockThatCannotBeMadeFailsAtOnce_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("cause");
        QTest::newRow("folder of that name") << "folder" << "a folder of that name is in the way";
        QTest::newRow("read-only data folder") << "read-only" << "Permission denied";
        QTest::newRow("lock file without details")
            << "empty file" << "the file holds no lock details; remove it if no Quilm is running";
    }
    // No live process holds the folder: nothing is handed over or waited for, and the cause is named
    // instead of another instance.
    void lockThatCannotBeMadeFailsAtOnce()
    {
        QFETCH(QString, obstacle);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        const QString lockPath = dir.filePath("quilm.lock");
        if (obstacle == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(lockPath + "/inside"));
        } else if (obstacle == QLatin1String("empty file")) {
            QVERIFY(testfiles::writeFile(lockPath, QByteArray()));
        } else {
            if (::geteuid() == 0)
                QSKIP("permissions do not stop root");
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        }
        SetAppData(dir.path(), false);
        DataFolderLock lock(dir.path());
        int handOvers = 0;
        MessageLog log;
        const std::optional<int> code = lockDataFolder(lock, true, [&handOvers](QLockFile &, int &) {
            ++handOvers;
            return false;
        });
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(code.value_or(-1), 1);
        QCOMPARE(handOvers, 0);
        QVERIFY(!lock.isHeld());
        const QStringList critical = log.messages(QtCriticalMsg);
        QCOMPARE(critical.size(), 1);
        QVERIFY2(critical.first().startsWith("Quilm cannot lock its data folder: the lock file could not be created."),
                 qPrintable(critical.first()));
        QVERIFY2(critical.first().endsWith("\nCause: " + cause), qPrintable(critical.first()));
        QVERIFY(critical.first().contains(QDir::toNativeSeparators(lockPath)));
        QVERIFY(!critical.first().contains("another instance"));
        // What was in the way is left as it was.
        QCOMPARE(QFileInfo(lockPath).isDir(), obstacle == QLatin1String("folder"));
        QCOMPARE(QFileInfo::exists(lockPath), obstacle != QLatin1String("read-only"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), obstacle == QLatin1String("empty file") ? 1 : 0);
    }
};

// The child side of the lock tests: takes the lock, then either holds it until killed or ends
// without releasing it.
static int runProbe(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString probe = qEnvironmentVariable(kProbeVariable);
    const QString folder = probe.section(':', 1);
    auto *lock = new DataFolderLock(folder);
    if (!lock->tryLock())
        return 2;
    printf("locked\n");
    fflush(stdout);
    if (probe.startsWith("die:"))
        ::_exit(0);
    for (;;)
        QThread::sleep(1);
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kProbeVariable))
        return runProbe(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    TestDataFolderStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dataFolderStartup.moc"
