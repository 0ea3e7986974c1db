#include "app/startup/dataFolderLock.h"
#include "app/startup/startupChecks.h"
#include "app/startup/startupDatabase.h"
#include "DormLib/common/version.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/databaseSchema.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/preferences.h"

#include "support/isolatedSettings.h"
#include "support/messageLog.h"
#include "support/sqliteConnection.h"
#include "support/damagedDatabase.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

DatabaseManager &manager()
{
    return DatabaseManager::instance();
}

} // namespace

class TestStartupChecks : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_isolatedSettings;

private slots:
    void initTestCase() { QVERIFY(m_isolatedSettings.install()); }

    void init()
    {
        QSettings().clear();
    }

    void markerIsReadThenSetUnclean()
    {
        const CleanShutdownMarker first = readAndSetCleanShutdownMarker("/data/quilm.db");
        QVERIFY(first.clean); // nothing stored yet
        QCOMPARE(QSettings().value("db/CleanShutdown").toBool(), false);
        QCOMPARE(QSettings().value("db/LastShutdownPath").toString(), QStringLiteral("/data/quilm.db"));

        const CleanShutdownMarker second = readAndSetCleanShutdownMarker("/other/quilm.db");
        QVERIFY(!second.clean);
        QCOMPARE(second.lastPath, QStringLiteral("/data/quilm.db"));

        DatabaseManager::markCleanShutdown("/other/quilm.db");
        QVERIFY(readAndSetCleanShutdownMarker("/other/quilm.db").clean);
    }

    void integrityCheckFollowsTheMarker_data()
    {
        QTest::addColumn<bool>("clean");
        QTest::addColumn<bool>("samePath");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<int>("exitCode"); // -1 goes on
        QTest::addColumn<QString>("line");
        QTest::newRow("clean") << true << true << true << -1 << "Main: Clean shutdown flag OK — skipping integrity check";
        QTest::newRow("other database")
            << false << false << true << -1
            << "Main: Dirty shutdown flag set for a different database — skipping integrity check";
        QTest::newRow("unclean, sound") << false << true << false << -1
                                        << "Main: Database passed integrity check after unclean shutdown";
        QTest::newRow("unclean, damaged") << false << true << true << 1
                                          << "Main: Database integrity check failed after unclean shutdown";
    }
    void integrityCheckFollowsTheMarker()
    {
        QFETCH(bool, clean);
        QFETCH(bool, samePath);
        QFETCH(bool, damaged);
        QFETCH(int, exitCode);
        QFETCH(QString, line);

        TestDatabase db;
        QVERIFY(db.open());
        if (damaged)
            QVERIFY(damageDatabase(db));
        else
            db.close();
        // Start-up opens it again, as after an unclean end.
        QVERIFY(manager().initialize(db.path()));
        const CleanShutdownMarker marker{clean, samePath ? db.path() : QStringLiteral("/elsewhere/quilm.db")};
        MessageLog log;
        QCOMPARE(checkIntegrityAfterUncleanShutdown(marker, db.path(), true).value_or(-1), exitCode);
        const QStringList lines = log.messages(QtDebugMsg) + log.messages(QtCriticalMsg);
        QVERIFY2(lines.contains(line), qPrintable(lines.join('\n')));
        // A failed check in batch mode closes the database and stops start-up.
        QCOMPARE(manager().isInitialized(), exitCode != 1);
        QCOMPARE(log.contains(QtDebugMsg, "DatabaseManager::checkIntegrity: Running PRAGMA quick_check..."),
                 !clean && samePath);
        manager().close();
    }

    void versionGuard_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("running");
        QTest::addColumn<bool>("batch");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("storedAfter");
        QTest::addColumn<int>("showAbout");
        QTest::newRow("older data") << "1.5.0" << "2.0.0" << true << -1 << "2.0.0" << 1;
        QTest::newRow("same version") << "2.0.0+b1" << "2.0.0+b2" << true << -1 << "2.0.0+b2" << 0;
        QTest::newRow("newer data, batch") << "2.1.0" << "2.0.0" << true << 1 << "2.1.0" << 0;
        QTest::newRow("newer data, nobody says yes") << "2.1.0" << "2.0.0" << false << 0 << "2.1.0" << 0;
        QTest::newRow("invalid own version, batch") << "2.0.0" << "two" << true << 1 << "2.0.0" << 0;
    }
    void versionGuard()
    {
        QFETCH(QString, stored);
        QFETCH(QString, running);
        QFETCH(bool, batch);
        QFETCH(int, exitCode);
        QFETCH(QString, storedAfter);
        QFETCH(int, showAbout);

        ApplicationSettings settings(nullptr);
        appSettings = &settings;
        settings.setVersionString(stored);
        settings.setShowAboutDialog(0);
        MessageLog log;
        QCOMPARE(checkProgramVersion(batch, Version(running)).value_or(-1), exitCode);
        QCOMPARE(settings.versionString(), storedAfter);
        QCOMPARE(settings.showAboutDialog(), showAbout);
        if (exitCode == 1 && running == "2.0.0")
            QVERIFY(log.contains(QtCriticalMsg, "The version of Quilm you are running (2.0.0) is OLDER than the one "
                                                "used to create this data (2.1.0)."));
        appSettings = nullptr;
    }

    void updateCheckSettings_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("autoCheck");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("daysAgo"); // -1: never checked
        QTest::addColumn<bool>("due");
        QTest::addColumn<int>("frequencyAfter");
        QTest::newRow("pre-release lowers the frequency") << "2.0.0-beta.1" << false << 30 << 10 << true << 7;
        QTest::newRow("release, not yet due") << "2.0.0" << true << 30 << 10 << false << 30;
        QTest::newRow("release, never checked") << "2.0.0" << true << 30 << -1 << true << 30;
        QTest::newRow("automatic checks off") << "2.0.0" << false << 1 << 10 << false << 1;
    }
    void updateCheckSettings()
    {
        QFETCH(QString, version);
        QFETCH(bool, autoCheck);
        QFETCH(int, frequency);
        QFETCH(int, daysAgo);
        QFETCH(bool, due);
        QFETCH(int, frequencyAfter);
        ApplicationSettings settings(nullptr);
        appSettings = &settings;
        const QDateTime now(QDate(2026, 5, 1), QTime(12, 0));
        settings.setUpdatesAutoCheck(autoCheck);
        settings.setUpdatesCheckFrequency(frequency);
        settings.setUpdatesLastChecked(daysAgo < 0 ? QDateTime() : now.addDays(-daysAgo));
        QCOMPARE(applyUpdateCheckSettings(Version(version), now), due);
        QCOMPARE(settings.updatesCheckFrequency(), frequencyAfter);
        appSettings = nullptr;
    }

    // Cancel at the migration step: the new folder goes, the settings point back, and the lock is
    // given up only after the folder was emptied and the settings written.
    void cancelledSetupUndoesTheNewFolder()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("New");
        QVERIFY(QDir().mkpath(folder + "/logs"));
        QVERIFY(testfiles::writeFile(folder + "/logs/debug.txt", "log"));
        QVERIFY(manager().initialize(folder + "/quilm.db"));
        const CleanShutdownMarker marker = readAndSetCleanShutdownMarker(folder + "/quilm.db");
        QSettings().setValue("Settings/AppData", folder);

        DataFolderLock lock(folder);
        QVERIFY(lock.tryLock());
        QStringList recent{dir.filePath("Old"), folder};
        bool lockHeldWhenAsked = false;
        MigrationHooks hooks;
        hooks.removeRecentDatabase = [&](const QString &f) {
            lockHeldWhenAsked = lock.isHeld() && !QFile::exists(folder + "/quilm.db");
            recent.removeAll(f);
        };
        hooks.recentDatabases = [&] { return recent; };

        // The previous setting named this very folder (other letter case): the recent list decides.
        undoNewDataFolder(lock, folder, folder.toUpper(), marker, hooks);
        QVERIFY(lockHeldWhenAsked);
        QVERIFY(!lock.isHeld());
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!manager().isInitialized());
        QCOMPARE(QSettings().value("Settings/AppData").toString(), dir.filePath("Old"));
        QCOMPARE(QSettings().value("db/CleanShutdown", true).toBool(), marker.clean);
        QCOMPARE(QSettings().value("db/LastShutdownPath").toString(), marker.lastPath);
    }

    void cancelledSetupWithoutAnyOtherFolderRemovesTheSetting()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("New");
        QVERIFY(QDir().mkpath(folder));
        DataFolderLock lock(folder);
        QVERIFY(lock.tryLock());
        QSettings().setValue("Settings/AppData", folder);
        MessageLog log;
        undoNewDataFolder(lock, folder, QString(), CleanShutdownMarker(), MigrationHooks());
        QVERIFY(!QSettings().contains("Settings/AppData"));
        QVERIFY(!QFileInfo::exists(folder));
    }
};

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    TestStartupChecks test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startupChecks.moc"
