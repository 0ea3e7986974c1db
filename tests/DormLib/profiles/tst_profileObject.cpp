#include "DormLib/common/dataFolder.h"
#include "DormLib/model/cpap.h"
#include "DormLib/model/day.h"
#include "DormLib/model/oximeter.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"

#include "support/filingProfile.h"
#include "support/logCapture.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QtTest>

namespace {

const QString kLegacyXml = QStringLiteral(
    "<Quilm><Profile><PrefCalcPercentile type=\"double\">80</PrefCalcPercentile></Profile></Quilm>");

} // namespace

class TestProfileObject : public QObject
{
    Q_OBJECT

private:
    // A data folder with the database open and the folder of profile "sam" made.
    struct Home
    {
        QTemporaryDir dir;
        TestDatabase db;
        Home() { SetAppData(dir.path(), false); }
        QString folder(const QString &name = QStringLiteral("sam")) const
        {
            return dir.path() + QStringLiteral("/Profiles/") + name;
        }
        QVariant pref(const QString &column, const QString &key) const
        {
            return db.scalar(QStringLiteral("SELECT %1 FROM profile_preferences WHERE key = ?").arg(column), {key});
        }
    };

private slots:
    // Settings written by one opening come back in the next, through the groups' caches too.
    void settingsRoundTrip()
    {
        Home home;
        QVERIFY(home.db.open());
        QVERIFY(QDir().mkpath(home.folder()));
        {
            Profile profile(home.folder(), true);
            QVERIFY(profile.isOpened());
            QCOMPARE(profile.user->userName(), QStringLiteral("sam"));
            profile.general->setPrefCalcPercentile(90.0);
            profile.session->setDaySplitTime(QTime(3, 0));
            profile.user->setFirstName(QStringLiteral("Sam"));
            profile[QStringLiteral("Count")] = 7;
            QVERIFY(profile.Save());
        }
        QCOMPARE(home.db.scalar("SELECT data_folder FROM profiles WHERE username = 'sam'").toString(),
                 QStringLiteral("%PROFDIR%/sam"));
        QCOMPARE(home.db.scalar("SELECT COUNT(*) FROM profile_preferences WHERE key = 'DataFolder'").toInt(), 0);
        QCOMPARE(home.pref("data_type", "PrefCalcPercentile").toString(), QStringLiteral("float"));
        QCOMPARE(home.pref("category", "Count").toString(), QStringLiteral("profile"));

        Profile reopened(home.folder(), true);
        QCOMPARE(reopened.general->prefCalcPercentile(), 90.0);
        QCOMPARE(reopened.session->daySplitTime(), QTime(3, 0));
        QCOMPARE(reopened.user->firstName(), QStringLiteral("Sam"));
        QCOMPARE(reopened.value("Count"), QVariant(qlonglong(7)));
        QCOMPARE(reopened.value("DataFolder").toString(), QStringLiteral("{home}/Profiles/{UserName}"));
        QVERIFY(reopened.value("SteadyBreathingPerProfile").toBool());

        // A second save keeps one row per key.
        QVERIFY(reopened.Save());
        QCOMPARE(home.db.scalar("SELECT COUNT(*) FROM profile_preferences WHERE key = 'Count'").toInt(), 1);
    }

    void storedTypes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("bool true") << "true" << "bool" << QVariant(true);
        QTest::newRow("bool 1") << "1" << "bool" << QVariant(true);
        QTest::newRow("bool capitals") << "TRUE" << "bool" << QVariant(true);
        QTest::newRow("bool yes") << "yes" << "bool" << QVariant(false);
        QTest::newRow("int") << "123" << "int" << QVariant(qlonglong(123));
        QTest::newRow("qlonglong") << "-5" << "qlonglong" << QVariant(qlonglong(-5));
        QTest::newRow("int not a number") << "x" << "int" << QVariant(qlonglong(0));
        QTest::newRow("double") << "2.5" << "double" << QVariant(2.5);
        QTest::newRow("float stays text") << "2.5" << "float" << QVariant(QStringLiteral("2.5"));
        QTest::newRow("date") << "2024-06-10" << "date" << QVariant(QDate(2024, 6, 10));
        QTest::newRow("time") << "03:30:00" << "time" << QVariant(QTime(3, 30));
        QTest::newRow("unknown label") << "abc" << "Bool" << QVariant(QStringLiteral("abc"));
    }
    void storedTypes()
    {
        QFETCH(QString, text);
        QFETCH(QString, label);
        QFETCH(QVariant, expected);
        Home home;
        QVERIFY(home.db.open());
        Profile profile(home.folder(), true);
        QVERIFY(!profile.loadProfilePreferencesFromDatabase());
        QVERIFY(profile.Save());
        const qint64 id = home.db.scalar("SELECT id FROM profiles WHERE username = 'sam'").toLongLong();
        QVERIFY(home.db.exec("INSERT INTO profile_preferences (profile_id, category, key, value, data_type) "
                             "VALUES (?, 'profile', 'Probe', ?, ?)",
                             {id, text, label}));
        QVERIFY(profile.loadProfilePreferencesFromDatabase());
        QCOMPARE(profile.value("Probe"), expected);
    }

    // The legacy file is the only copy of its values: it goes only once all of them are stored.
    void legacyFileMigration_data()
    {
        QTest::addColumn<QString>("refusedTable");
        QTest::addColumn<QString>("warning");
        QTest::newRow("stored") << "" << "";
        QTest::newRow("preferences refused") << "profile_preferences"
                                             << "Profile::saveExtendedDataToDatabase() - Failed to save preferences";
        QTest::newRow("user info refused") << "user_info"
                                           << "Profile::saveExtendedDataToDatabase() - Failed to save user info";
        QTest::newRow("doctor info refused") << "doctor_info"
                                             << "Profile::saveExtendedDataToDatabase() - Failed to save doctor info";
    }
    void legacyFileMigration()
    {
        QFETCH(QString, refusedTable);
        QFETCH(QString, warning);
        Home home;
        QVERIFY(home.db.open());
        const QString legacy = home.folder() + QStringLiteral("/Profile.xml");
        QVERIFY(testfiles::writeFile(legacy, kLegacyXml.toUtf8()));

        LogCapture log;
        Profile profile(home.folder(), true);
        QVERIFY(log.texts(QtDebugMsg).contains(
            "Profile::Profile(): Profile.xml exists, XML data loaded - will migrate to database on Save()"));
        QCOMPARE(profile.general->prefCalcPercentile(), 80.0);

        if (!refusedTable.isEmpty()) {
            QVERIFY(home.db.exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON %1 "
                                                "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                     .arg(refusedTable)));
        }
        const bool saved = profile.Save();
        QCOMPARE(saved, refusedTable.isEmpty());
        QCOMPARE(QFile::exists(legacy), !saved);
        if (saved)
            QCOMPARE(home.pref("value", "PrefCalcPercentile").toString(), QStringLiteral("80"));
        else
            QVERIFY(log.texts(QtWarningMsg).contains(warning));
    }

    void machineRowRefused()
    {
        Home home;
        QVERIFY(home.db.open());
        QVERIFY(testfiles::writeFile(home.folder() + QStringLiteral("/Profile.xml"), kLegacyXml.toUtf8()));
        Profile profile(home.folder(), true);
        auto *cpap = new CPAP(&profile, 42);
        cpap->m_info.loadername = QStringLiteral("TestLoader");
        cpap->m_info.serial = QStringLiteral("SN1");
        profile.AddMachine(cpap);
        QVERIFY(home.db.exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON machines "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QVERIFY(!profile.storeMachinesToDatabase());
        QVERIFY(!profile.Save());
        QVERIFY(QFile::exists(home.folder() + QStringLiteral("/Profile.xml")));
        QVERIFY(home.db.exec("DROP TRIGGER refuse"));
        QVERIFY(profile.storeMachinesToDatabase());
        QVERIFY(cpap->m_databaseId > 0);
    }

    // A profile name becomes a folder under the profiles folder and a settings placeholder target.
    void badNamesRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "..";
        QTest::newRow("placeholder") << "{home}";
        QTest::newRow("brace") << "a{b";
        QTest::newRow("control character") << "a\tb";
    }
    void badNamesRefused()
    {
        QFETCH(QString, name);
        Home home;
        QVERIFY(home.db.open());
        LogCapture log;
        Profile profile(home.folder(name), true);
        QVERIFY(!profile.isOpened());
        QVERIFY(profile.user->userName() != name);
        QVERIFY(!profile.Save());
        QCOMPARE(home.db.scalar("SELECT COUNT(*) FROM profiles").toInt(), 0);
        QCOMPARE(log.texts(QtWarningMsg).size(), 1);

        // A name changed in memory is refused by the stores too.
        Profile renamed(home.folder(), true);
        renamed.user->setUserName(name);
        QVERIFY(!renamed.Save());
        QVERIFY(!renamed.saveExtendedDataToDatabase());
        QCOMPARE(home.db.scalar("SELECT COUNT(*) FROM profiles").toInt(), 0);
    }

    void lockFile()
    {
        Home home;
        QVERIFY(home.db.open());
        {
            Profile profile(home.folder(), true);
            QCOMPARE(profile.readLockFile(), QString());
            QVERIFY(testfiles::writeFile(home.folder() + "/lockfile", "host-a\n  \nsecond"));
            QCOMPARE(profile.readLockFile(), QStringLiteral("host-a"));
            profile.writeLockFile();
            QVERIFY(!profile.readLockFile().isEmpty());
            // Closing the profile's data releases the lock while the profile lives on.
            profile.UnloadMachineData();
            QVERIFY(!QFile::exists(home.folder() + "/lockfile"));
            profile.writeLockFile();
        }
        QVERIFY(!QFile::exists(home.folder() + "/lockfile"));
    }

    void days()
    {
        FilingProfile filing;
        Profile &profile = *filing.profile;
        auto *cpap = filing.addMachine<CPAP>();
        const QDate date(2024, 6, 10);
        const qint64 evening = QDateTime(date, QTime(22, 0)).toMSecsSinceEpoch();
        Session *session = FilingProfile::session(cpap, evening, 60);
        QVERIFY(cpap->AddSession(session));

        QVERIFY(profile.GetDay(date));
        QVERIFY(profile.GetDay(date, MT_CPAP));
        QCOMPARE(profile.GetDay(date, MT_OXIMETER), nullptr);
        QCOMPARE(profile.GetDay(date.addDays(1)), nullptr);
        QCOMPARE(profile.FindDay(date, MT_CPAP), profile.GetDay(date));
        QCOMPARE(profile.FindEnabledDay(date, MT_CPAP), profile.GetDay(date));
        session->setEnabled(false);
        QCOMPARE(profile.FindEnabledDay(date, MT_CPAP), nullptr);
        QCOMPARE(profile.GetEnabledDay(date), nullptr);
    }

    void machines()
    {
        FilingProfile filing;
        Profile &profile = *filing.profile;
        auto *older = filing.addMachine<CPAP>();
        auto *tie = filing.addMachine<CPAP>();
        auto *oximeter = filing.addMachine<Oximeter>();
        const QDateTime imported(QDate(2024, 6, 1), QTime(8, 0));
        older->m_info.lastimported = imported;
        tie->m_info.lastimported = imported;
        oximeter->m_info.lastimported = imported.addDays(1);

        QCOMPARE(profile.GetMachines(MT_CPAP), (QList<Machine *>{older, tie}));
        QCOMPARE(profile.GetMachines().size(), 3);
        QCOMPARE(profile.GetMachine(MT_CPAP), older);
        tie->m_info.lastimported = imported.addSecs(1);
        QCOMPARE(profile.GetMachine(MT_CPAP), tie);
        QCOMPARE(profile.GetMachine(), oximeter);
        QCOMPARE(profile.GetMachine(MT_POSITION), nullptr);

        oximeter->m_info.loadername = QStringLiteral("OxiLoader");
        oximeter->m_info.serial = QStringLiteral("OX1");
        profile.m_machineIndex[QStringLiteral("OxiLoader")][QStringLiteral("OX1")] = oximeter;
        QCOMPARE(profile.lookupMachine("OX1", "OxiLoader"), oximeter);
        QCOMPARE(profile.lookupMachine("OX1", "oxiloader"), nullptr);
        QCOMPARE(profile.lookupMachine("OX2", "OxiLoader"), nullptr);

        // A machine listed twice goes out entirely, with its index entry; it is not deleted.
        profile.AddMachine(oximeter);
        profile.removeMachine(oximeter);
        QCOMPARE(profile.GetMachines(MT_OXIMETER), QList<Machine *>{});
        QCOMPARE(profile.lookupMachine("OX1", "OxiLoader"), nullptr);
        QVERIFY(profile.m_machineIndex.contains(QStringLiteral("OxiLoader")));
        delete oximeter;

        LogCapture log;
        profile.AddMachine(nullptr);
        profile.removeMachine(nullptr);
        QCOMPARE(profile.GetMachines().size(), 2);
        QCOMPARE(log.texts(QtWarningMsg).size(), 2);
    }
};

QUILM_TEST_GUILESS_MAIN(TestProfileObject)
#include "tst_profileObject.moc"
