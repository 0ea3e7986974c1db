#include "DormLib/common/constants.h"
#include "DormLib/common/dataFolder.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/database/channelRepository.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include "support/isolatedSettings.h"
#include "support/messageLog.h"
#include "support/recordedRows.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QDir>
#include <QtTest>

class TestProfiles : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_isolatedSettings;
    std::unique_ptr<TestDatabase> m_db;
    QList<Profile *> m_made;

    QString root() const { return m_db->dir() + QStringLiteral("/Profiles"); }

    // A profile folder that is not empty, as the directory scan requires.
    void makeFolder(const QString &name) const
    {
        QVERIFY(testfiles::writeFile(root() + QLatin1Char('/') + name + QStringLiteral("/note.txt"), "x"));
    }
    QString status(const QString &name) const
    {
        return m_db->scalar(QStringLiteral("SELECT status FROM profiles WHERE username = ?"), {name}).toString();
    }
    bool refusedWithPrompt(const MessageLog &log, const QString &title) const
    {
        for (const QString &line : log.messages(QtWarningMsg) + log.messages(QtCriticalMsg)) {
            if (line.contains(QStringLiteral("Prompt (no user)")) && line.contains(title))
                return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_isolatedSettings.install(QStringLiteral("tst_profiles")));
        initializeStrings();
        schema::init();
    }

    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        SetAppData(m_db->dir(), false);
        p_pref = new Preferences(QStringLiteral("Preferences"), QString());
        p_pref->Open(); // nothing stored yet; binds the store to the database
        p_profile = nullptr;
        profileList.clear();
    }
    void cleanup()
    {
        // The list does not own its profiles.
        QSet<Profile *> owned(m_made.begin(), m_made.end());
        for (Profile *profile : std::as_const(profileList))
            owned.insert(profile);
        profileList.clear();
        p_profile = nullptr;
        qDeleteAll(owned);
        m_made.clear();
        delete p_pref;
        p_pref = nullptr;
        m_db.reset();
    }

    // One row per case: its stored status, whether its folder is there, whether it is listed
    // and the status it has after the scan.
    void scanReadsTheDatabase_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("folderThere");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("after");
        QTest::newRow("active, folder there") << "active" << true << true << "active";
        QTest::newRow("missing, folder back") << "missing" << true << true << "active";
        QTest::newRow("active, folder gone") << "active" << false << false << "missing";
        QTest::newRow("missing, still gone") << "missing" << false << false << "missing";
        QTest::newRow("archived, folder there") << "archived" << true << true << "archived";
        QTest::newRow("archived, folder gone") << "archived" << false << false << "missing";
    }
    void scanReadsTheDatabase()
    {
        QFETCH(QString, stored);
        QFETCH(bool, folderThere);
        QFETCH(bool, listed);
        QFETCH(QString, after);
        const QString name = QStringLiteral("carol");
        QVERIFY(recordedrows::addProfile(*m_db, name) > 0);
        QVERIFY(m_db->exec(QStringLiteral("UPDATE profiles SET status = ?"), {stored}));
        if (folderThere)
            makeFolder(name);

        MessageLog log;
        Profiles::Scan();
        QCOMPARE(profileList.contains(name), listed);
        if (listed) {
            QCOMPARE(Profiles::Get(name), profileList.value(name));
            QCOMPARE(Profiles::Get(name)->user->userName(), name);
        } else {
            QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Skipping profile")));
        }
        QCOMPARE(status(name), after);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Profiles::Scan() - Loading")));
    }

    // A stored folder that leaves the profiles folder is neither opened nor marked missing, and
    // nothing in it is read or changed.
    void scanSkipsFoldersOutsideTheRoot_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("marker and parents") << "%PROFDIR%/../../elsewhere";
        QTest::newRow("absolute") << "@OUT@/elsewhere";
    }
    void scanSkipsFoldersOutsideTheRoot()
    {
        QFETCH(QString, stored);
        QTemporaryDir outside;
        const QString folder = outside.path() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(folder));
        QFile xml(folder + QStringLiteral("/Profile.xml"));
        QVERIFY(xml.open(QIODevice::WriteOnly));
        xml.write("<Profile/>");
        xml.close();
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO profiles (username, data_folder) VALUES ('eve', ?)"),
                           {stored.replace(QStringLiteral("@OUT@"), outside.path())}));
        Profiles::Scan();
        QVERIFY(profileList.isEmpty());
        QCOMPARE(status(QStringLiteral("eve")), QStringLiteral("active"));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({QStringLiteral("Profile.xml")}));
    }

    void scanFallsBackToFolders()
    {
        {
            MessageLog log;
            Profiles::Scan(); // no table rows, no root folder
            QVERIFY(profileList.isEmpty());
            QVERIFY(log.contains(QtDebugMsg, QStringLiteral("falling back to directory scan")));
        }
        makeFolder(QStringLiteral("bob"));
        makeFolder(QStringLiteral("Alice"));
        makeFolder(QStringLiteral("{home}"));
        QVERIFY(QDir().mkpath(root() + QStringLiteral("/empty")));
        Profiles::Scan();
        QCOMPARE(profileList.keys(), QStringList({QStringLiteral("Alice"), QStringLiteral("bob")}));
        QCOMPARE(profileList.value(QStringLiteral("bob"))->user->userName(), QStringLiteral("bob"));
        QCOMPARE(recordedrows::rowCount(*m_db, QStringLiteral("profiles")), 0);
    }

    // The app-wide keys leave the profile; the profile handled last gives the value.
    void migrateAppPreferencesMovesKeys()
    {
        auto *first = new Profile(QStringLiteral("first"));
        auto *second = new Profile(QStringLiteral("second"));
        m_made << first << second;
        (*first)[kKeyGraphHeight] = 111;
        (*first)[kKeyShowDebug] = true;
        (*second)[kKeyGraphHeight] = 222;
        QCOMPARE(Profiles::migrateAppPreferences(first), 2);
        QCOMPARE(Profiles::migrateAppPreferences(second), 1);
        QCOMPARE(p_pref->value(kKeyGraphHeight).toInt(), 222);
        QVERIFY(p_pref->value(kKeyShowDebug).toBool());
        QVERIFY(!first->contains(kKeyGraphHeight));
        QVERIFY(!second->contains(kKeyGraphHeight));
        QCOMPARE(Profiles::migrateAppPreferences(second), 0);
    }

    void createMakesRowFolderAndJournal()
    {
        // The profile being left has its channel states saved; the new one starts from defaults.
        QVERIFY(recordedrows::addProfile(*m_db, QStringLiteral("old")) > 0);
        auto *old = new Profile(QStringLiteral("old"));
        m_made << old;
        p_profile = old;
        const QString defaultName = schema::channel[ch::Pulse].fullname();
        schema::channel[ch::Pulse].setFullname(QStringLiteral("Old pulse"));

        MessageLog log;
        Profile *made = Profiles::Create(QStringLiteral("dave"));
        QVERIFY(made);
        QCOMPARE(p_profile, made);
        QCOMPARE(Profiles::Get(QStringLiteral("dave")), made);
        QVERIFY(QFileInfo(root() + QStringLiteral("/dave")).isDir());
        QCOMPARE(status(QStringLiteral("dave")), QStringLiteral("active"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT data_folder FROM profiles WHERE username = 'dave'")).toString(),
                 QStringLiteral("%PROFDIR%/dave"));
        QCOMPARE(made->value(kKeyDataFolder).toString(), QStringLiteral("{home}/Profiles/{UserName}"));
        QCOMPARE(schema::channel[ch::Pulse].fullname(), defaultName);
        QCOMPARE(ChannelRepository()
                     .findByProfileAndChannelId(ProfileRepository().findByUsername(QStringLiteral("old")).id, ch::Pulse)
                     .fullname,
                 QStringLiteral("Old pulse"));

        Machine *journal = made->GetMachine(MT_JOURNAL);
        QVERIFY(journal);
        QCOMPARE(journal->m_info.loadername, QStringLiteral("Journal"));
        QCOMPARE(journal->m_info.brand, QStringLiteral("Quilm"));
        QCOMPARE(journal->serial(), journal->hexID());
        const qint64 rowId = ProfileRepository().findByUsername(QStringLiteral("dave")).id;
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM machines WHERE profile_id = ? AND machine_type = 4"),
                              {rowId})
                     .toInt(),
                 1);
        // The new profile knows its row, so a journal note of its first day can be stored.
        QCOMPARE(made->databaseId(), rowId);
    }

    void createReusesAnArchivedName()
    {
        QVERIFY(recordedrows::addProfile(*m_db, QStringLiteral("frank")) > 0);
        QVERIFY(m_db->exec(QStringLiteral("UPDATE profiles SET status = 'archived'")));
        QVERIFY(QDir().mkpath(root() + QStringLiteral("/frank")));
        MessageLog log;
        QVERIFY(Profiles::Create(QStringLiteral("frank")));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Profiles::Create() - Profile already exists in database with id")));
    }

    // Names that could leave the profiles folder, and names the database holds, are refused
    // with a prompt; nothing is made.
    void createRefuses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("existingStatus"); // empty: no row
        QTest::addColumn<QString>("title");
        const QString invalid = QStringLiteral("Invalid Profile Name");
        QTest::newRow("parent") << QStringLiteral("..") << QString() << invalid;
        QTest::newRow("climbs out") << QStringLiteral("../escaped") << QString() << invalid;
        QTest::newRow("separator") << QStringLiteral("a/b") << QString() << invalid;
        QTest::newRow("backslash") << QStringLiteral("a\\b") << QString() << invalid;
        QTest::newRow("placeholder") << QStringLiteral("{home}") << QString() << invalid;
        QTest::newRow("control character") << QStringLiteral("tab\there") << QString() << invalid;
        QTest::newRow("empty") << QString() << QString() << invalid;
        QTest::newRow("missing row") << QStringLiteral("gina") << QStringLiteral("missing")
                                     << QStringLiteral("Profile Name Conflict");
        QTest::newRow("active row") << QStringLiteral("gina") << QStringLiteral("active")
                                    << QStringLiteral("Profile Already Exists");
    }
    void createRefuses()
    {
        QFETCH(QString, name);
        QFETCH(QString, existingStatus);
        QFETCH(QString, title);
        if (!existingStatus.isEmpty()) {
            QVERIFY(recordedrows::addProfile(*m_db, name) > 0);
            QVERIFY(m_db->exec(QStringLiteral("UPDATE profiles SET status = ?"), {existingStatus}));
        }
        const QStringList before = QDir(m_db->dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        MessageLog log;
        QVERIFY(!Profiles::Create(name));
        QVERIFY2(refusedWithPrompt(log, title), qPrintable(title));
        QVERIFY(!p_profile);
        QVERIFY(profileList.isEmpty());
        QCOMPARE(QDir(m_db->dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QVERIFY(!QFileInfo::exists(root()));
        QCOMPARE(recordedrows::rowCount(*m_db, QStringLiteral("profiles")), existingStatus.isEmpty() ? 0 : 1);
    }

    // A folder given from outside must lie inside the profiles folder.
    void createRefusesAFolderOutsideTheRoot()
    {
        const QString outside = m_db->dir() + QStringLiteral("/elsewhere/hank");
        MessageLog log;
        QVERIFY(!Profiles::Create(QStringLiteral("hank"), outside));
        QVERIFY(refusedWithPrompt(log, QStringLiteral("Profile Not Created")));
        QVERIFY(!QFileInfo::exists(outside));
        QVERIFY(!p_profile);
    }

    // A profile whose row cannot be stored is not handed out as made: null, a prompt, and the
    // previous profile open again with its channel states.
    void createReportsAFailedInsert()
    {
        QVERIFY(recordedrows::addProfile(*m_db, QStringLiteral("old")) > 0);
        auto *old = new Profile(QStringLiteral("old"));
        m_made << old;
        p_profile = old;
        schema::channel[ch::Pulse].setFullname(QStringLiteral("Old pulse"));
        QVERIFY(m_db->exec(QStringLiteral("CREATE TRIGGER refuse_profiles BEFORE INSERT ON profiles "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END")));

        MessageLog log;
        QVERIFY(!Profiles::Create(QStringLiteral("ivan")));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Profiles::Create() - Failed to create profile in database")));
        QVERIFY(refusedWithPrompt(log, QStringLiteral("Profile Not Created")));
        QCOMPARE(p_profile, old);
        QVERIFY(!profileList.contains(QStringLiteral("ivan")));
        QCOMPARE(schema::channel[ch::Pulse].fullname(), QStringLiteral("Old pulse"));
    }

    void shutdownSavesAndClears()
    {
        makeFolder(QStringLiteral("bob"));
        Profiles::Scan();
        QCOMPARE(profileList.size(), 1);
        m_made << profileList.value(QStringLiteral("bob"));
        (*p_pref)[kKeyGraphHeight] = 333;
        Profiles::Shutdown();
        QVERIFY(profileList.isEmpty());
        QVERIFY(!p_pref);
        Preferences reread(QStringLiteral("Preferences"), QString());
        reread.Open();
        QCOMPARE(reread.value(kKeyGraphHeight).toInt(), 333);
    }
};

QUILM_TEST_MAIN(TestProfiles)
#include "tst_profiles.moc"
