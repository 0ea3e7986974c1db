#include "DormLib/common/displayStrings.h"
#include "DormLib/database/machineRepository.h"
#include "DormLib/migration/migrationManager.h"
#include "DormLib/schema/schema.h"

#include "support/isolatedSettings.h"
#include "support/profileFolder.h"
#include "support/recordedRows.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestMigrationManager : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_settings;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_dir;

    QString folder() const { return m_dir->path() + QStringLiteral("/carol"); }
    int rows(const char *table) const { return recordedrows::rowCount(*m_db, QString::fromLatin1(table)); }

    bool writeMachines(const QByteArray &xml) const
    {
        return testfiles::writeFile(folder() + QStringLiteral("/machines.xml"), xml);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.install(QStringLiteral("tst_migrationManager")));
        initializeStrings();
        schema::init();
    }

    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(profilefolder::open(*m_db));
        m_dir = std::make_unique<QTemporaryDir>();
    }

    void cleanup()
    {
        profilefolder::close();
        m_dir.reset();
        m_db.reset();
    }

    // Every field of the format, tags in any case, and the values that fall back to 0.
    void readsMachineFields()
    {
        QVERIFY(writeMachines(
            "<!-- written by 1.x -->\n"
            "<Machines>\n"
            " <MACHINE id=\"305419896\" type=\"1\" class=\"ResMed\">\n"
            "  <Brand>ResMed</Brand><model>AirSense</model><series>10</series><Serial>2316</Serial>\n"
            "  <modelnumber>37028</modelnumber><dataversion>3.5</dataversion>\n"
            "  <lastimported>2024-01-02</lastimported><purgedate>x</purgedate><other>ignored</other>\n"
            "  <properties><BasePath>/card</BasePath></properties><properties><Zeta>z</Zeta></properties>\n"
            " </MACHINE>\n"
            " <device id=\"9\"/>\n"
            " <machine id=\"abc\" type=\"99999999999\"><serial>one</serial></machine>\n"
            " <machine id=\"\"><serial>two</serial></machine>\n"
            "</Machines>\n"));
        MigrationManager manager;
        QSignalSpy progress(&manager, &MigrationManager::progressChanged);
        QVERIFY(manager.migrateMachines(folder() + QStringLiteral("/machines.xml"), recordedrows::addProfile(*m_db, QStringLiteral("carol"))));
        QVERIFY(manager.lastError().isEmpty());
        // The two machines without a usable id share machine id 0: one row, updated by the second.
        QCOMPARE(rows("machines"), 2);
        const MachineRecord first = MachineRepository().findByProfileAndMachineId(1, 305419896);
        QCOMPARE(first.loader_name, QStringLiteral("ResMed"));
        QCOMPARE(first.machine_type, 1);
        QCOMPARE(first.brand, QStringLiteral("ResMed"));
        QCOMPARE(first.model, QStringLiteral("AirSense"));
        QCOMPARE(first.series, QStringLiteral("10"));
        QCOMPARE(first.serial_number, QStringLiteral("2316"));
        QCOMPARE(first.model_number, QStringLiteral("37028"));
        QCOMPARE(first.data_version, 0);
        QCOMPARE(first.last_imported, QStringLiteral("2024-01-02"));
        QCOMPARE(first.purge_date, QStringLiteral("x"));
        QCOMPARE(first.properties, QStringLiteral("{\"BasePath\":\"/card\",\"Zeta\":\"z\"}"));
        const MachineRecord zero = MachineRepository().findByProfileAndMachineId(1, 0);
        QCOMPARE(zero.serial_number, QStringLiteral("two"));
        QCOMPARE(zero.machine_type, 0);
        QCOMPARE(progress.count(), 3);
        QCOMPARE(progress.last().at(0).toInt(), 90);
    }

    void refusesUnusableFiles_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("error");
        QTest::newRow("not XML") << QByteArray("<machines>") << QStringLiteral("Invalid XML content in machines.xml");
        QTest::newRow("other root") << QByteArray("<profiles/>") << QStringLiteral("No machines tag in machines.xml");
        QTest::newRow("missing") << QByteArray() << QStringLiteral("Could not open %1: No such file or directory");
    }

    void refusesUnusableFiles()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, error);
        if (!xml.isEmpty())
            QVERIFY(writeMachines(xml));
        else
            QVERIFY(QDir().mkpath(folder()));
        MigrationManager manager;
        QSignalSpy complete(&manager, &MigrationManager::migrationComplete);
        QVERIFY(!manager.migrateProfileFolder(folder() + QStringLiteral("/")));
        QCOMPARE(manager.lastError(), error.arg(folder() + QStringLiteral("//machines.xml")));
        QCOMPARE(complete.count(), 1);
        QCOMPARE(complete.first().first().toBool(), false);
        QCOMPARE(rows("machines"), 0);
    }

    // A second run finds the profile row and updates the machine rows in place.
    void migratesFolderTwice()
    {
        QVERIFY(writeMachines("<machines><machine id=\"7\" type=\"1\" class=\"X\"><serial>s1</serial></machine>"
                              "</machines>"));
        MigrationManager manager;
        QVERIFY(manager.migrateProfileFolder(folder() + QStringLiteral("//")));
        QVERIFY(manager.migrateProfileFolder(folder()));
        QVERIFY(manager.lastError().isEmpty());
        QCOMPARE(rows("profiles"), 1);
        QCOMPARE(rows("machines"), 1);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT username || '|' || data_folder FROM profiles")).toString(),
                 QStringLiteral("carol|%PROFDIR%/carol"));
        QVERIFY(!manager.needsMigration(folder()));
    }

    // A folder name that cannot be a profile name never reaches the profiles table.
    void refusesUnusableFolderNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("root") << QStringLiteral("/");
        QTest::newRow("placeholder") << QStringLiteral("{home}");
    }

    void refusesUnusableFolderNames()
    {
        QFETCH(QString, path);
        const QString full = path.startsWith(QLatin1Char('/')) ? path : m_dir->path() + QLatin1Char('/') + path;
        if (!path.startsWith(QLatin1Char('/')))
            QVERIFY(testfiles::writeFile(full + QStringLiteral("/machines.xml"), "<machines/>"));
        MigrationManager manager;
        QVERIFY(!manager.migrateProfileFolder(full));
        QVERIFY(!manager.lastError().isEmpty());
        QCOMPARE(rows("profiles"), 0);
    }
};

QUILM_TEST_GUILESS_MAIN(TestMigrationManager)
#include "tst_migrationManager.moc"
