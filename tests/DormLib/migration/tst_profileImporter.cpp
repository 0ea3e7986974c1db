#include "DormLib/common/dataFolder.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/gzip.h"
#include "DormLib/migration/profileImporter.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include "support/importTarget.h"
#include "support/legacyProfileFolder.h"
#include "support/legacySessionFiles.h"
#include "support/logCapture.h"
#include "support/recordedRows.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr MachineID kCpapId = 0x00C0FFEE;
constexpr MachineID kJournalId = 0x0000BEEF;
constexpr SessionID kFirstSession = 1700000000; // 2023-11-14 22:13:20 UTC
constexpr ChannelID kPAPMode = 0x1200;
constexpr ChannelID kFlowRate = 0x1100;
const QString kSerial = QStringLiteral("23161234567");
const QString kMachineFolder = QStringLiteral("ResMed_") + kSerial;
const QString kJournalFolder = QStringLiteral("Journal_0000beef");

SessionID sessionId(int night)
{
    return kFirstSession + SessionID(night) * 86400;
}

QByteArray summary(MachineID machine, SessionID id)
{
    legacyfiles::Summary s;
    s.machineId = machine;
    s.sessionId = id;
    s.first = qint64(id) * 1000;
    s.last = s.first + 6 * 3600 * 1000;
    s.settings = {{kPAPMode, 1}};
    return legacyfiles::summaryFile(s);
}

QByteArray events(SessionID id)
{
    legacyfiles::Events e;
    e.machineId = kCpapId;
    e.sessionId = id;
    e.first = qint64(id) * 1000;
    e.last = e.first + 6 * 3600 * 1000;
    legacyfiles::List flow;
    flow.start = e.first;
    flow.end = e.first + 200;
    flow.rate = 40.0F;
    flow.values = {1, 2, 3, 4, 5};
    e.channels = {legacyfiles::Channel{kFlowRate, QString(), {flow}}};
    return legacyfiles::eventsFile(e);
}

QByteArray journalEntry(SessionID id, double weight, int feeling)
{
    legacyfiles::Summary s;
    s.machineId = kJournalId;
    s.sessionId = id;
    s.first = qint64(id) * 1000;
    s.last = s.first + 1000;
    s.settings = {{ch::Journal, QStringLiteral("slept well")}, {ch::Weight, weight}, {ch::FeelingMeter, feeling}};
    return legacyfiles::summaryFile(s);
}

} // namespace

class TestProfileImporter : public QObject
{
    Q_OBJECT

private:
    ImportTarget m_target;
    TestDatabase *m_db = nullptr;
    std::unique_ptr<QTemporaryDir> m_old; // the 1.x data folder

    QString source() const { return m_old->path() + QStringLiteral("/Profiles/alice"); }
    QString newFolder(const QString &name = QStringLiteral("alice")) const
    {
        return GetAppData() + QStringLiteral("/Profiles/") + name;
    }

    bool write(const QString &relative, const QByteArray &bytes) const
    {
        return testfiles::writeFile(source() + QLatin1Char('/') + relative, bytes);
    }

    int rows(const char *table) const { return recordedrows::rowCount(*m_db, QString::fromLatin1(table)); }

    // A data folder with one profile: a CPAP machine with three nights (the second switched off,
    // the first with events), a card backup, a journal machine with one entry, settings, a
    // layout file and application settings.
    bool buildOldFolder() const
    {
        using legacyprofile::MachineEntry;
        const QString summaries = kMachineFolder + QStringLiteral("/Summaries/");
        bool ok = write(QStringLiteral("machines.xml"),
                        legacyprofile::machinesXml(
                            {MachineEntry{kCpapId, 1, QStringLiteral("ResMed"), QStringLiteral("ResMed"),
                                          QStringLiteral("AirSense 10"), kSerial},
                             MachineEntry{kJournalId, 4, QStringLiteral("Journal"), QStringLiteral("Journal"),
                                          QString(), QString()}}));
        for (int night = 0; night < 3; ++night)
            ok = ok && write(summaries + toHex8(sessionId(night)) + QStringLiteral(".000"), summary(kCpapId, sessionId(night)));
        ok = ok && write(kMachineFolder + QStringLiteral("/Events/") + toHex8(sessionId(0)) + QStringLiteral(".001"),
                         events(sessionId(0)));
        const QString flags = QStringLiteral("<sessions><session id=\"%1\" enabled=\"0\"/></sessions>").arg(sessionId(1));
        ok = ok && write(kMachineFolder + QStringLiteral("/Summaries.xml.gz"), gCompress(flags.toUtf8()));
        ok = ok && write(kMachineFolder + QStringLiteral("/Backup/DATALOG/20231114/night.edf"), "card bytes");
        ok = ok && write(kJournalFolder + QStringLiteral("/Summaries/") + toHex8(sessionId(0)) + QStringLiteral(".000"),
                         journalEntry(sessionId(0), 80.0, 27));
        ok = ok && write(QStringLiteral("Profile.xml"),
                         legacyprofile::settingsXml(QStringLiteral("Profile"),
                                                    {{QStringLiteral("FirstName"), QStringLiteral("Alice")},
                                                     {QStringLiteral("Height"), 200.0},
                                                     {QStringLiteral("DataFolder"), QStringLiteral("/old/place")},
                                                     {QStringLiteral("OldOwnKey"), 42}}));
        ok = ok && write(QStringLiteral("daily.dzg"), "layout");
        ok = ok && testfiles::writeFile(m_old->path() + QStringLiteral("/layoutSettings/daily.layout"), "named");
        ok = ok && testfiles::writeFile(
                       m_old->path() + QStringLiteral("/Preferences.xml"),
                       legacyprofile::settingsXml(QStringLiteral("Preferences"),
                                                  {{QStringLiteral("Language"), QStringLiteral("de")},
                                                   {QStringLiteral("VersionString"), QStringLiteral("1.5.0")}}));
        return ok;
    }

    // No trace of a run that did not finish: no profile row, no rows under it, no folder.
    void verifyNothingLeft(const QString &name = QStringLiteral("alice")) const
    {
        QCOMPARE(rows("profiles"), 0);
        QCOMPARE(rows("machines"), 0);
        QCOMPARE(rows("sessions"), 0);
        QCOMPARE(rows("user_info"), 0);
        QCOMPARE(rows("profile_preferences"), 0);
        QVERIFY(!QFileInfo::exists(newFolder(name)));
        QCOMPARE(p_profile, nullptr);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_target.install(QStringLiteral("tst_profileImporter")));
    }

    void init()
    {
        QVERIFY(m_target.open());
        m_db = &m_target.db();
        m_old = std::make_unique<QTemporaryDir>();
        QVERIFY(buildOldFolder());
    }

    void cleanup()
    {
        m_target.close();
        m_old.reset();
    }

    // Machines, sessions with their flags and events, journal, settings and files all arrive.
    void importsWholeProfile()
    {
        ProfileImporter importer;
        QList<int> steps;
        connect(&importer, &ProfileImporter::progressChanged, this, [&](int current, int total, const QString &) {
            QCOMPARE(total, 100);
            steps.append(current);
        });
        QVERIFY2(importer.importProfile(source(), QStringLiteral("alice"), nullptr), qPrintable(importer.lastError()));
        QVERIFY(importer.lastError().isEmpty());
        QCOMPARE(p_profile, nullptr);
        QCOMPARE(steps.first(), 0);
        QCOMPARE(steps.last(), 100);
        QVERIFY(std::is_sorted(steps.begin(), steps.end()));

        QCOMPARE(rows("profiles"), 1);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT username FROM profiles")).toString(), QStringLiteral("alice"));
        QCOMPARE(rows("machines"), 2);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT serial_number FROM machines WHERE machine_type = 1")).toString(),
                 kSerial);
        const QString cpapSessions = QStringLiteral(
            "SELECT %1 FROM sessions s JOIN machines m ON m.id = s.machine_id WHERE m.machine_type = 1");
        QCOMPARE(m_db->scalar(cpapSessions.arg(QStringLiteral("COUNT(*)"))).toInt(), 3);
        QCOMPARE(m_db->scalar(cpapSessions.arg(QStringLiteral("SUM(s.enabled = 0)"))).toInt(), 1);
        QCOMPARE(m_db->scalar(cpapSessions.arg(QStringLiteral("s.enabled")) + QStringLiteral(" AND s.session_id = ?"),
                              {qint64(sessionId(1))})
                     .toInt(),
                 0);
        QVERIFY(rows("event_lists") >= 1);

        // Journal: the feeling of 27 becomes 7, the BMI follows the old height of 200 cm.
        const QString journal = QStringLiteral(
            "SELECT st.value FROM session_settings st JOIN sessions s ON s.id = st.session_id "
            "JOIN machines m ON m.id = s.machine_id WHERE m.machine_type = 4 AND st.channel_id = ?");
        QCOMPARE(m_db->scalar(journal, {int(ch::FeelingMeter)}).toInt(), 7);
        QCOMPARE(m_db->scalar(journal, {int(ch::BMI)}).toDouble(), 20.0);

        // Settings: the old profile's own keys arrive, its folder does not.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT first_name FROM user_info")).toString(), QStringLiteral("Alice"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT value FROM profile_preferences WHERE key = 'OldOwnKey'")).toInt(), 42);
        QVERIFY(!m_db->scalar(QStringLiteral("SELECT value FROM profile_preferences WHERE key = 'DataFolder'"))
                     .toString()
                     .contains(QStringLiteral("/old/place")));
        QCOMPARE(p_pref->value(QStringLiteral("Language")).toString(), QStringLiteral("de"));
        QVERIFY(p_pref->value(QStringLiteral("VersionString")).toString() != QStringLiteral("1.5.0"));
        QCOMPARE(appSettings->store(), p_pref);

        // Files: layouts, backup tree and journal folder; the machine list copy is gone again.
        QCOMPARE(testfiles::readFile(newFolder() + QStringLiteral("/daily.dzg")), QByteArray("layout"));
        QCOMPARE(testfiles::readFile(newFolder() + QLatin1Char('/') + kMachineFolder
                                     + QStringLiteral("/Backup/DATALOG/20231114/night.edf")),
                 QByteArray("card bytes"));
        QVERIFY(QFileInfo(newFolder() + QLatin1Char('/') + kJournalFolder).isDir());
        QVERIFY(!QFileInfo::exists(newFolder() + QStringLiteral("/machines.xml")));
        QCOMPARE(testfiles::readFile(GetAppData() + QStringLiteral("/layoutSettings/daily.layout")), QByteArray("named"));
        // The old folder is only read.
        QVERIFY(QFileInfo::exists(source() + QStringLiteral("/Profile.xml")));
    }

    // A folder without Profile.xml takes nothing from the database profile that shares its name.
    void noSettingsFileTakesNoOtherProfilesDetails()
    {
        const qint64 other = recordedrows::addProfile(*m_db, QStringLiteral("alice"));
        QVERIFY(other > 0);
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO user_info (profile_id, first_name, phone) VALUES (?, ?, ?)"),
                           {other, QStringLiteral("Mallory"), QStringLiteral("555-0100")}));
        QVERIFY(QFile::remove(source() + QStringLiteral("/Profile.xml")));

        ProfileImporter importer;
        QVERIFY2(importer.importProfile(source(), QStringLiteral("bob"), nullptr), qPrintable(importer.lastError()));
        const QString details = QStringLiteral(
            "SELECT COALESCE(u.first_name, '') || '|' || COALESCE(u.phone, '') FROM profiles p "
            "LEFT JOIN user_info u ON u.profile_id = p.id WHERE p.username = 'bob'");
        QCOMPARE(m_db->scalar(details).toString(), QStringLiteral("|"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT first_name FROM user_info WHERE profile_id = ?"), {other})
                     .toString(),
                 QStringLiteral("Mallory"));
    }

    // A failure at any step removes the profile row, everything under it and the new folder.
    void failureLeavesNothing_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QStringList>("damage"); // "file" is removed, "file=text" written
        QTest::addColumn<QString>("error");
        QTest::newRow("no machine list") << QString() << QStringList{QStringLiteral("machines.xml")}
                                         << QStringLiteral("Invalid source profile: Source is not a valid Quilm "
                                                           "profile (missing machines.xml)");
        QTest::newRow("machine list not XML") << QString() << QStringList{QStringLiteral("machines.xml=<machines>")}
                                              << QStringLiteral("Invalid XML content in machines.xml");
        QTest::newRow("machine rows refused") << QStringLiteral("BEFORE INSERT ON machines") << QStringList()
                                              << QStringLiteral("Migrated 0 machines with 2 errors");
        // Two CPAP machines: the matched folder's sessions are committed before the others fail.
        QTest::newRow("folders match no machine")
            << QString()
            << QStringList{QStringLiteral("machines.xml=<machines><machine id=\"12648430\" type=\"1\"><serial>")
                               + kSerial
                               + QStringLiteral("</serial></machine><machine id=\"7\" type=\"1\"><serial>999"
                                                "</serial></machine></machines>"),
                           QStringLiteral("Other_1/Summaries/00000001.000=x"),
                           QStringLiteral("Other_2/Summaries/00000001.000=x")}
            << QStringLiteral("Could not match machine folder(s) to imported profile: Other_1, Other_2");
        QTest::newRow("session rows refused") << QStringLiteral("BEFORE INSERT ON sessions") << QStringList()
                                              << QStringLiteral("Session persistence failures: 3 session(s) and 0 "
                                                                "event set(s) failed to store");
    }

    void failureLeavesNothing()
    {
        QFETCH(QString, trigger);
        QFETCH(QStringList, damage);
        QFETCH(QString, error);
        if (!trigger.isEmpty())
            QVERIFY(m_db->exec(QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                   .arg(trigger)));
        for (const QString &change : damage) {
            const QString file = change.section(QLatin1Char('='), 0, 0);
            if (change.contains(QLatin1Char('=')))
                QVERIFY(write(file, change.section(QLatin1Char('='), 1).toUtf8()));
            else
                QVERIFY(QFile::remove(source() + QLatin1Char('/') + file));
        }
        Profile *open = p_profile;
        ProfileImporter importer;
        QVERIFY(!importer.importProfile(source(), QStringLiteral("alice"), nullptr));
        QCOMPARE(importer.lastError(), error);
        QVERIFY(!importer.wasCancelled());
        if (!trigger.isEmpty())
            QVERIFY(m_db->exec(QStringLiteral("DROP TRIGGER refuse")));
        verifyNothingLeft();
        QCOMPARE(p_profile, open);
    }

    // A cancel during the backup copy or the session loading undoes the run.
    void cancelRemovesPartialData_data()
    {
        QTest::addColumn<int>("cancelAt");
        QTest::newRow("while copying") << 10;
        QTest::newRow("while loading sessions") << 40;
    }

    void cancelRemovesPartialData()
    {
        QFETCH(int, cancelAt);
        ProfileImporter importer;
        connect(&importer, &ProfileImporter::progressChanged, &importer, [&](int current, int, const QString &) {
            if (current == cancelAt)
                importer.cancel();
        });
        QVERIFY(!importer.importProfile(source(), QStringLiteral("alice"), nullptr));
        QVERIFY(importer.wasCancelled());
        QCOMPARE(importer.lastError(), QStringLiteral("Import cancelled by user"));
        verifyNothingLeft();
    }

    // Names that would leave the profiles folder or reuse a profile are refused before anything
    // is written; an existing profile's folder and row are left as they were.
    void refusesUnsafeOrTakenNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << QStringLiteral("..");
        QTest::newRow("separator") << QStringLiteral("../outside");
        QTest::newRow("placeholder") << QStringLiteral("{home}");
        QTest::newRow("empty") << QString();
        QTest::newRow("taken") << QStringLiteral("bob");
    }

    void refusesUnsafeOrTakenNames()
    {
        QFETCH(QString, name);
        QVERIFY(recordedrows::addProfile(*m_db, QStringLiteral("bob")) > 0);
        QVERIFY(testfiles::writeFile(newFolder(QStringLiteral("bob")) + QStringLiteral("/keep"), "mine"));
        const QStringList before = QDir(GetAppData()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        ProfileImporter importer;
        QVERIFY(!importer.importProfile(source(), name, nullptr));
        QVERIFY(!importer.lastError().isEmpty());
        QCOMPARE(rows("profiles"), 1);
        QCOMPARE(rows("machines"), 0);
        QCOMPARE(testfiles::readFile(newFolder(QStringLiteral("bob")) + QStringLiteral("/keep")), QByteArray("mine"));
        QCOMPARE(QDir(GetAppData()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QCOMPARE(QDir(GetAppData() + QStringLiteral("/Profiles")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("bob")});
    }

    // The settings reader ends the program on the predecessor's files: such a folder is refused
    // before anything is read or written.
    void predecessorSettingsRefused_data()
    {
        QTest::addColumn<QString>("file"); // relative to the old data folder
        QTest::newRow("profile settings") << QStringLiteral("Profiles/alice/Profile.xml");
        QTest::newRow("application settings") << QStringLiteral("Preferences.xml");
    }
    void predecessorSettingsRefused()
    {
        QFETCH(QString, file);
        QVERIFY(testfiles::writeFile(m_old->path() + QLatin1Char('/') + file,
                                     "<?xml version=\"1.0\"?>\n<Drowsel><general/></Drowsel>\n"));
        ProfileImporter importer;
        QVERIFY(!importer.importProfile(source(), QStringLiteral("alice"), nullptr));
        QVERIFY2(importer.lastError().contains(QStringLiteral("came before Quilm 1.x")), qPrintable(importer.lastError()));
        QCOMPARE(rows("profiles"), 0);
        QVERIFY(!QFileInfo::exists(newFolder(QStringLiteral("alice"))));
    }

    // A link loop in a card backup neither hangs the copy nor leads it out of the old folder.
    void backupLinksAreNotFollowed()
    {
        const QString backup = source() + QLatin1Char('/') + kMachineFolder + QStringLiteral("/Backup");
        QVERIFY(QFile::link(backup, backup + QStringLiteral("/loop")));
        QVERIFY(QFile::link(m_old->path(), backup + QStringLiteral("/outside")));
        ProfileImporter importer;
        QVERIFY2(importer.importProfile(source(), QStringLiteral("alice"), nullptr), qPrintable(importer.lastError()));
        const QString copied = newFolder() + QLatin1Char('/') + kMachineFolder + QStringLiteral("/Backup");
        QCOMPARE(QDir(copied).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("DATALOG")});
    }
};

QUILM_TEST_GUILESS_MAIN(TestProfileImporter)
#include "tst_profileImporter.moc"
