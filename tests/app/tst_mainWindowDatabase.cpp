#include "app/mainwindow/mainWindow.h"
#include "mainWindowTestSetup.h"

#include "app/mainwindow/databaseDeleteDialog.h"
#include "app/mainwindow/platform/processLauncher.h"
#include "app/startup/commandLine.h"
#include "app/startup/dataFolderLock.h"
#include "app/startup/dataFolderStartup.h"
#include "app/startup/recentDatabases.h"
#include "DormLib/common/dataFolder.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/prompts.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/schema/schema.h"

#include "support/damagedDatabase.h"
#include "support/isolatedSettings.h"
#include "support/logCapture.h"
#include "support/sqliteConnection.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

const QString kCleanKey = QStringLiteral("db/CleanShutdown");

// Agrees to every box while it lives (see ScriptedAnswers) and types typed into text questions.
class AgreeingUser : public mainwindowtest::ScriptedAnswers
{
public:
    explicit AgreeingUser(const QString &typed = QString()) : ScriptedAnswers(QString(), typed)
    {
        Prompts::setInteractive(true);
    }
    ~AgreeingUser() override { Prompts::resetInteractive(); }
};

// The "Prompt (no user)" lines of the boxes nobody saw.
QStringList unansweredPrompts(const LogCapture &log)
{
    QStringList prompts;
    for (const LogCapture::Line &line : log.lines()) {
        if (line.text.startsWith(QLatin1String("Prompt (no user)")))
            prompts << line.text;
    }
    return prompts;
}

// A data folder as start-up leaves one: just a database file is enough for the recent list.
QString makeDataFolder(const QString &path)
{
    testfiles::writeFile(path + QStringLiteral("/quilm.db"), QByteArray());
    return normalizeDatabasePath(path);
}

} // namespace

class TestMainWindowDatabase : public QObject
{
    Q_OBJECT

private:
    profilefolder::App m_app;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<MainWindow> m_window;
    RecordingProcessLauncher m_launcher;
    QTemporaryDir m_folders;

    void openProfile()
    {
        QVERIFY(Profiles::Create(QStringLiteral("alice")));
        p_profile = nullptr;
        QVERIFY(m_window->OpenProfile(QStringLiteral("alice")));
    }
    // Rows of a table of our own, with space freed in the middle for compression to reclaim.
    void fillSamples()
    {
        QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE samples (id INTEGER PRIMARY KEY, data BLOB)")));
        QVERIFY(DatabaseManager::instance().transaction());
        for (int i = 0; i < 400; ++i)
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO samples (id, data) VALUES (?, randomblob(4000))"), {i}));
        QVERIFY(DatabaseManager::instance().commit());
        QVERIFY(m_db->exec(QStringLiteral("DELETE FROM samples WHERE id % 2 = 0")));
    }
    static QString samplesDigest(SqliteConnection &db)
    {
        QSqlQuery query(db.db());
        if (!query.exec(QStringLiteral("SELECT id, hex(data) FROM samples ORDER BY id")))
            return QStringLiteral("unreadable");
        QCryptographicHash hash(QCryptographicHash::Sha1);
        int rows = 0;
        while (query.next()) {
            hash.addData(query.value(0).toByteArray());
            hash.addData(query.value(1).toByteArray());
            ++rows;
        }
        return QString::number(rows) + QLatin1Char(' ') + QString::fromLatin1(hash.result().toHex());
    }
    QString samplesDigest()
    {
        SqliteConnection db(m_db->path());
        return samplesDigest(db);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.install(QStringLiteral("tst_mainWindowDatabase")));
        QVERIFY(m_folders.isValid());
    }

    void init()
    {
        QVERIFY(mainwindowtest::openWindow(m_db, m_window));
        m_window->setProcessLauncher(&m_launcher);
        m_launcher = RecordingProcessLauncher();
        QSettings().clear();
        // As start-up leaves it while the database is open.
        QSettings().setValue(kCleanKey, false);
    }
    void cleanup()
    {
        mainwindowtest::closeWindow(m_db, m_window);
        // A restart asked the application to exit, which makes every later event loop (and so
        // every message box) return at once; a run of the application's own loop clears that.
        QTimer::singleShot(0, qApp, []() { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    // How each way of starting the next copy calls it, and what a failed start leaves.
    void restartStartsNextCopy_data()
    {
        QTest::addColumn<QString>("command"); // "restart", "language" or "switch"
        QTest::addColumn<bool>("started");
        QTest::addColumn<QStringList>("arguments"); // %1: the target folder
        QTest::addColumn<QString>("failureText");
        QTest::newRow("restart") << "restart" << true << QStringList{"-p"} << "";
        QTest::newRow("change language") << "language" << true << QStringList{"-p", "--language"} << "";
        QTest::newRow("switch") << "switch" << true << QStringList{"-p", "--datadir", "%1"} << "";
        QTest::newRow("restart fails") << "restart" << false << QStringList{"-p"}
                                       << "If you can read this, the restart command didn't work. You will have to "
                                          "do it yourself manually.";
        QTest::newRow("switch fails") << "switch" << false << QStringList{"-p", "--datadir", "%1"}
                                      << "Failed to restart Quilm. Please restart it manually.";
    }
    void restartStartsNextCopy()
    {
        QFETCH(QString, command);
        QFETCH(bool, started);
        QFETCH(QStringList, arguments);
        QFETCH(QString, failureText);
        openProfile();
        const QString target = makeDataFolder(m_folders.filePath(QStringLiteral("other")));
        for (QString &argument : arguments)
            argument = argument.arg(target);
        m_launcher.result = started;
        (*p_pref)[QStringLiteral("UnsavedBeforeRestart")] = 7;

        LogCapture log;
        if (command == QLatin1String("restart"))
            m_window->RestartApplication();
        else if (command == QLatin1String("language"))
            m_window->on_actionChange_Language_triggered();
        else
            m_window->switchToDatabase(target);

        QCOMPARE(m_launcher.starts.size(), 1);
        QCOMPARE(m_launcher.starts.first().program, QCoreApplication::applicationFilePath());
        QCOMPARE(m_launcher.starts.first().arguments, arguments);
        // The profile is closed and the preferences are in the database before the start.
        QVERIFY(!p_profile);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT value FROM app_preferences WHERE key = ?"),
                              {QStringLiteral("UnsavedBeforeRestart")})
                     .toString(),
                 QStringLiteral("7"));
        // Only the real close marks a clean shutdown: this process still has the database open.
        QCOMPARE(QSettings().value(kCleanKey).toBool(), false);
        QVERIFY(DatabaseManager::instance().isInitialized());
        // Only the restart keeps the window's placement.
        QSettings settings;
        settings.beginGroup(QFileInfo(GetAppData()).fileName());
        QCOMPARE(settings.contains(QStringLiteral("MainWindow/geometry")), command != QLatin1String("switch"));
        const QStringList prompts = unansweredPrompts(log);
        if (failureText.isEmpty()) {
            QVERIFY2(prompts.isEmpty(), qPrintable(prompts.join('\n')));
        } else {
            QCOMPARE(prompts.size(), 1);
            QVERIFY2(prompts.first().contains(failureText), qPrintable(prompts.first()));
        }
    }

    // Every switch puts its target first; a folder written differently is still one entry, and
    // the list keeps the ten most recent.
    void switchingKeepsRecentList()
    {
        QStringList folders;
        for (int i = 0; i < 11; ++i)
            folders << makeDataFolder(m_folders.filePath(QStringLiteral("db%1").arg(i)));
        for (const QString &folder : std::as_const(folders))
            m_window->switchToDatabase(folder);
        QCOMPARE(recentDatabases().size(), 10);
        QVERIFY(!recentDatabases().contains(folders.first()));

        const QString link = m_folders.filePath(QStringLiteral("link5"));
        QVERIFY(QFile::link(folders.at(5), link));
        const QStringList spellings = {folders.at(3) + QStringLiteral("/"),
                                       folders.at(4) + QStringLiteral("/../db4"), link};
        for (const QString &spelling : spellings)
            m_window->switchToDatabase(spelling);

        const QStringList expected = {folders.at(5), folders.at(4), folders.at(3), folders.at(10), folders.at(9),
                                      folders.at(8), folders.at(7), folders.at(6), folders.at(2), folders.at(1)};
        QCOMPARE(recentDatabases(), expected);
        QCOMPARE(QSettings().value(QStringLiteral("RecentDatabases")).toStringList(), expected);
        QCOMPARE(m_launcher.starts.last().arguments, (QStringList{"-p", "--datadir", link}));
    }

    void recentMenuShowsFolders()
    {
        // The form's own menus.
        auto *database = m_window->findChild<QMenu *>(QStringLiteral("menuDatabase"));
        auto *recent = m_window->findChild<QMenu *>(QStringLiteral("menuDatabaseRecent"));
        QVERIFY(database && recent);

        m_window->populateRecentDatabasesMenu();
        QCOMPARE(recent->actions().size(), 1);
        QCOMPARE(recent->actions().first()->text(), QStringLiteral("(none)"));
        QVERIFY(!recent->actions().first()->isEnabled());

        const QString other = makeDataFolder(m_folders.filePath(QStringLiteral("menuOther")));
        addRecentDatabase(other);
        addRecentDatabase(m_db->dir());
        m_window->populateRecentDatabasesMenu();
        m_window->populateRecentDatabasesMenu();
        const QList<QAction *> actions = recent->actions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions.at(0)->text(), QFileInfo(m_db->dir()).fileName() + QStringLiteral(" (active)"));
        QVERIFY(!actions.at(0)->isEnabled());
        QCOMPARE(actions.at(0)->toolTip(), normalizeDatabasePath(m_db->dir()));
        QCOMPARE(actions.at(1)->text(), QStringLiteral("menuOther"));
        QVERIFY(actions.at(1)->isEnabled());

        actions.at(1)->trigger();
        QCOMPARE(m_launcher.starts.size(), 1);
        QCOMPARE(m_launcher.starts.first().arguments, (QStringList{"-p", "--datadir", other}));

        appSettings->setShowDatabaseMenu(false);
        m_window->updateDatabaseMenuVisibility();
        QVERIFY(!database->menuAction()->isVisible());
        appSettings->setShowDatabaseMenu(true);
        m_window->updateDatabaseMenuVisibility();
        QVERIFY(database->menuAction()->isVisible());
    }

    void integrityCheckReports_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sound") << false << "The database integrity check passed. No problems were found.";
        QTest::newRow("damaged") << true << "The database integrity check found problems.";
    }
    void integrityCheckReports()
    {
        QFETCH(bool, damaged);
        QFETCH(QString, expected);
        if (damaged) {
            QVERIFY(damageDatabase(*m_db));
            QVERIFY(m_db->open());
        }
        AgreeingUser user;
        m_window->on_actionCheck_Database_Integrity_triggered();
        QCOMPARE(user.boxes.size(), 1);
        QVERIFY2(user.boxes.first().startsWith(QStringLiteral("Check Database Integrity: ") + expected),
                 qPrintable(user.boxes.first()));
        QVERIFY(DatabaseManager::instance().isInitialized());
    }

    void compressionKeepsEveryRow()
    {
        openProfile();
        fillSamples();
        const QString before = samplesDigest();
        QCOMPARE(before.section(' ', 0, 0), QStringLiteral("200"));
        // Written by the program but not yet saved: compression saves it first, and the copy must hold it.
        (*p_pref)[QStringLiteral("WrittenJustBefore")] = QStringLiteral("kept");
        testfiles::writeFile(m_db->dir() + QStringLiteral("/quilm_new.db"), "left over from an earlier run");
        const qint64 sizeBefore = QFileInfo(m_db->path()).size();

        {
            AgreeingUser user;
            m_window->on_actionCompress_Database_triggered();
            QCOMPARE(user.boxes.size(), 2);
            QVERIFY2(user.boxes.at(1).contains(QStringLiteral("Database compressed successfully.\n\nBefore:")),
                     qPrintable(user.boxes.at(1)));
        }

        QVERIFY(!p_profile);
        QVERIFY(!DatabaseManager::instance().isInitialized());
        QCOMPARE(m_launcher.starts.size(), 1);
        QCOMPARE(m_launcher.starts.first().arguments, QStringList{"-p"});
        QCOMPARE(QSettings().value(kCleanKey).toBool(), false);
        for (const char *gone : {"quilm_new.db", "quilm.db.bak", "quilm.db-wal"})
            QVERIFY2(!QFileInfo::exists(m_db->dir() + '/' + QLatin1String(gone)), gone);
        QVERIFY(QFileInfo(m_db->path()).size() < sizeBefore);

        SqliteConnection db(m_db->path());
        QCOMPARE(samplesDigest(db), before);
        QCOMPARE(db.scalar(QStringLiteral("SELECT value FROM app_preferences WHERE key = ?"),
                           {QStringLiteral("WrittenJustBefore")})
                     .toString(),
                 QStringLiteral("kept"));
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
    }

    // Nothing of a refused or failed compression touches the data; after a failed swap the old
    // database is back in use and a profile opens again.
    void compressionFailureKeepsDatabase_data()
    {
        QTest::addColumn<QString>("how"); // "no", "damaged", "leftover", "reader" or "swap"
        QTest::addColumn<QString>("lastBox");
        QTest::addColumn<bool>("profileOpen");
        QTest::newRow("answered no") << "no" << "" << true;
        QTest::newRow("damaged") << "damaged"
                                 << "Compress Database: The database integrity check failed. Compression cannot "
                                    "proceed on a damaged database."
                                 << false;
        QTest::newRow("leftover copy stuck") << "leftover" << "Compress Database: Database compression failed:\n" << true;
        QTest::newRow("log held by a reader") << "reader"
                                             << "Compress Database: Database compression failed:\nthe write-ahead "
                                                "log could not be moved into the database"
                                             << true;
        QTest::newRow("backup name taken") << "swap"
                                           << "Compress Database: Compression succeeded but the database file could "
                                              "not be replaced.\n\nThe original database is unchanged."
                                           << false;
    }
    void compressionFailureKeepsDatabase()
    {
        QFETCH(QString, how);
        QFETCH(QString, lastBox);
        QFETCH(bool, profileOpen);
        // Another program reading since before the rows were written: the log cannot be emptied.
        std::unique_ptr<SqliteConnection> reader;
        if (how == QLatin1String("damaged")) {
            QVERIFY(damageDatabase(*m_db));
            QVERIFY(m_db->open());
        } else {
            openProfile();
            if (how == QLatin1String("reader")) {
                reader = std::make_unique<SqliteConnection>(m_db->path());
                QVERIFY(reader->db().transaction());
                QVERIFY(reader->scalar(QStringLiteral("SELECT COUNT(*) FROM profiles")).isValid());
            }
            fillSamples();
        }
        const QString before = how == QLatin1String("damaged") ? QString() : samplesDigest();
        // A folder in the way of the backup name: the database cannot be moved aside.
        if (how == QLatin1String("swap"))
            testfiles::writeFile(m_db->path() + QStringLiteral(".bak/keep.txt"), "in the way");
        const QString compacted = m_db->dir() + QStringLiteral("/quilm_new.db");
        if (how == QLatin1String("leftover"))
            testfiles::writeFile(compacted + QStringLiteral("/keep.txt"), "in the way");

        LogCapture log;
        if (how == QLatin1String("no")) {
            m_window->on_actionCompress_Database_triggered();
            QCOMPARE(unansweredPrompts(log).size(), 1);
        } else {
            AgreeingUser user;
            m_window->on_actionCompress_Database_triggered();
            QVERIFY(!user.boxes.isEmpty());
            QVERIFY2(user.boxes.last().startsWith(lastBox), qPrintable(user.boxes.last()));
        }

        QVERIFY(m_launcher.starts.isEmpty());
        QVERIFY(DatabaseManager::instance().isInitialized());
        QCOMPARE(QFileInfo(compacted).isDir(), how == QLatin1String("leftover"));
        QCOMPARE(p_profile != nullptr, profileOpen);
        if (!before.isEmpty())
            QCOMPARE(samplesDigest(), before);
        if (how == QLatin1String("swap"))
            QVERIFY(m_window->OpenProfile(QStringLiteral("alice")));
        if (reader) {
            QVERIFY(QFileInfo(m_db->path() + QStringLiteral("-wal")).size() > 0);
            reader->db().rollback();
        }
    }

    // Only Quilm's own entries go; the folder goes too when nothing of the user's is left in it.
    void deletionLeavesUsersFiles_data()
    {
        QTest::addColumn<QStringList>("userFiles");
        QTest::newRow("user's files beside") << QStringList{"notes.txt", "Scans/night1.png", "quilm.db.mine"};
        QTest::newRow("nothing else") << QStringList{};
    }
    void deletionLeavesUsersFiles()
    {
        QFETCH(QStringList, userFiles);
        const QString folder = m_folders.filePath(QStringLiteral("toDelete"));
        const QStringList own = {"quilm.db", "quilm.db-wal", "quilm.db-shm", "Profiles/alice/Backup/STR.edf",
                                 "logs/debug.txt", "connections/devices.xml"};
        for (const QString &name : own + userFiles)
            testfiles::writeFile(folder + QLatin1Char('/') + name, "x");

        QCOMPARE(deleteDataFolder(folder), DataFolderDeletion::Deleted);
        for (const QString &name : own)
            QVERIFY2(!QFileInfo::exists(folder + QLatin1Char('/') + name), qPrintable(name));
        for (const QString &name : userFiles)
            QVERIFY2(QFileInfo::exists(folder + QLatin1Char('/') + name), qPrintable(name));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/quilm.lock")));
        QCOMPARE(QFileInfo::exists(folder), !userFiles.isEmpty());
        QDir(folder).removeRecursively();
    }

    void deletionRefusedWhileLocked()
    {
        const QString folder = m_folders.filePath(QStringLiteral("inUse"));
        testfiles::writeFile(folder + QStringLiteral("/quilm.db"), "x");
        DataFolderLock holder(folder);
        QVERIFY(holder.tryLock());
        QCOMPARE(deleteDataFolder(folder), DataFolderDeletion::InUse);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/quilm.db")));
        QVERIFY(holder.isHeld());
    }

    void deleteCommandOffersNoActiveFolder()
    {
        addRecentDatabase(m_db->dir());
        LogCapture log;
        m_window->on_actionDatabaseDelete_triggered();
        const QStringList prompts = unansweredPrompts(log);
        QCOMPARE(prompts.size(), 1);
        QVERIFY2(prompts.first().contains(QStringLiteral("There are no inactive databases in the recent list")),
                 qPrintable(prompts.first()));
        QVERIFY(QFileInfo::exists(m_db->path()));
    }

    // The dialog deletes only after the exact name is typed, and only what no one else holds.
    void deleteDialogDeletesChosenFolder_data()
    {
        QTest::addColumn<QString>("typed"); // %1: the folder's name
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("lastBox");
        QTest::newRow("name typed") << "%1" << false << true << "Database Deleted: The database \"Old Data\" has been deleted.";
        QTest::newRow("other case") << "old data" << false << false << "Confirm Deletion: ";
        QTest::newRow("trailing blank") << "%1 " << false << false << "Confirm Deletion: ";
        QTest::newRow("held by another") << "%1" << true << false << "Cannot Delete: The database at\n";
    }
    void deleteDialogDeletesChosenFolder()
    {
        QFETCH(QString, typed);
        QFETCH(bool, locked);
        QFETCH(bool, deleted);
        QFETCH(QString, lastBox);
        const QString folder = makeDataFolder(m_folders.filePath(QStringLiteral("Old Data")));
        testfiles::writeFile(folder + QStringLiteral("/Profiles/alice/Backup/STR.edf"), QByteArray(2048, 'x'));
        testfiles::writeFile(folder + QStringLiteral("/letter.odt"), "the user's");
        const QString kept = makeDataFolder(m_folders.filePath(QStringLiteral("Kept Data")));
        addRecentDatabase(kept);
        addRecentDatabase(folder);
        DataFolderLock holder(folder);
        if (locked)
            QVERIFY(holder.tryLock());

        DatabaseDeleteDialog dialog(recentDatabases(), m_db->dir(), m_window.get());
        dialog.show();
        auto *list = dialog.findChild<QListWidget *>();
        QVERIFY(list);
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Old Data"));
        QCOMPARE(list->item(0)->toolTip(), folder);
        list->setCurrentRow(0);
        QLabel *details = nullptr;
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            if (label->text().startsWith(QLatin1String("Path: ")))
                details = label;
        }
        QVERIFY(details);
        QCOMPARE(details->text().section('\n', 0, 2),
                 QStringLiteral("Path: %1\nSize: 2 KB\nProfiles: 1").arg(folder));
        QCoreApplication::processEvents();
        QVERIFY(dialog.grab().save(testfiles::picturePath(QStringLiteral("deleteDialog.png"))));

        AgreeingUser user(typed.arg(QStringLiteral("Old Data")));
        QPushButton *deleteButton = nullptr;
        for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
            if (button->text() == QLatin1String("Delete..."))
                deleteButton = button;
        }
        QVERIFY(deleteButton && deleteButton->isEnabled());
        deleteButton->click();

        QVERIFY(!user.boxes.isEmpty());
        QVERIFY2(user.boxes.last().startsWith(lastBox), qPrintable(user.boxes.last()));
        QCOMPARE(QFileInfo::exists(folder + QStringLiteral("/quilm.db")), !deleted);
        QCOMPARE(QFileInfo::exists(folder + QStringLiteral("/Profiles")), !deleted);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/letter.odt")));
        QCOMPARE(recentDatabases(), deleted ? QStringList{kept} : (QStringList{folder, kept}));
        QCOMPARE(list->count(), deleted ? 1 : 2);
        QCOMPARE(dialog.isVisible(), !deleted);
        QCOMPARE(holder.isHeld(), locked);
        holder.release();
        QDir(folder).removeRecursively();
    }

    void folderSizeAndProfiles_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("sizeLine");
        QTest::newRow("one MB") << 1048576 << "Size: 1 MB";
        QTest::newRow("just under") << 1048575 << "Size: 1023 KB";
    }
    void folderSizeAndProfiles()
    {
        QFETCH(int, bytes);
        const QString folder = m_folders.filePath(QStringLiteral("sized%1").arg(bytes));
        testfiles::writeFile(folder + QStringLiteral("/quilm.db"), QByteArray(bytes - 10, 'x'));
        testfiles::writeFile(folder + QStringLiteral("/Profiles/alice/a"), QByteArray(4, 'x'));
        testfiles::writeFile(folder + QStringLiteral("/Profiles/bob/b"), QByteArray(6, 'x'));
        QVERIFY(QFile::link(folder + QStringLiteral("/quilm.db"), folder + QStringLiteral("/linked.db")));
        QCOMPARE(databaseFolderSize(folder), qint64(bytes));
        QCOMPARE(profileFolderCount(folder), 2);
        QCOMPARE(profileFolderCount(m_folders.filePath(QStringLiteral("nowhere"))), 0);
    }

    // A restarted copy waits for the lock its predecessor still holds while it closes.
    void restartedCopyWaitsForLock_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("locked");
        QTest::newRow("restarted") << QStringList{"quilm", "-p"} << true;
        QTest::newRow("started by the user") << QStringList{"quilm"} << false;
    }
    void restartedCopyWaitsForLock()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, locked);
        const CommandLineParse parse = parseCommandLine(arguments, m_folders.path() + QLatin1Char('/'));
        const int waitMs = parse.options.waitForLock ? kRestartLockWaitMs : 0;

        const QString folder = m_folders.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(folder));
        auto predecessor = std::make_unique<DataFolderLock>(folder);
        QVERIFY(predecessor->tryLock());
        QThread *closing = QThread::create([&predecessor]() {
            QThread::msleep(500);
            predecessor->release();
        });
        closing->start();
        DataFolderLock lock(folder);
        const std::optional<int> exitCode = lockDataFolder(lock, true, {}, waitMs);
        closing->wait();
        delete closing;
        QCOMPARE(!exitCode.has_value(), locked);
        QCOMPARE(lock.isHeld(), locked);
    }
};

QUILM_TEST_MAIN(TestMainWindowDatabase)
#include "tst_mainWindowDatabase.moc"
