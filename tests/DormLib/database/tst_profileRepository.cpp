#include <QtTest>

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/profileRepository.h"
#include "support/messageLog.h"
#include "support/recordedRows.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

using namespace recordedrows;

namespace {

struct ProgressStep
{
    int percent;
    QString message;
};

// A profile with a machine and sessions, each with a row in every session-data table.
qint64 addRecordedProfile(TestDatabase &db, const QString &name, int sessions)
{
    ProfileRecord record;
    record.username = name;
    record.data_folder = QStringLiteral("%PROFDIR%/") + name;
    const qint64 profile = ProfileRepository().create(record);
    if (profile <= 0)
        return -1;
    const qint64 machine = addMachine(db, profile, 1);
    for (int i = 0; i < sessions; ++i) {
        if (addSession(db, machine, profile, i + 1) <= 0)
            return -1;
    }
    const bool ok = db.exec(QStringLiteral("INSERT INTO user_info (profile_id, first_name) VALUES (?, 'Jo')"), {profile})
        && db.exec(QStringLiteral("INSERT INTO doctor_info (profile_id, name) VALUES (?, 'Dr Who')"), {profile})
        && db.exec(QStringLiteral("INSERT INTO profile_preferences (profile_id, category, key, value) "
                                  "VALUES (?, 'cpap', 'LeakRedline', '24')"),
                   {profile});
    return ok ? profile : -1;
}

// Rows that belong to the profile, table by table, through whichever link each table has.
QMap<QString, int> rowsOfProfile(const TestDatabase &db, qint64 profile)
{
    const QString sessionsOf = QStringLiteral(
        "(SELECT s.id FROM sessions s JOIN machines m ON s.machine_id = m.id WHERE m.profile_id = %1)").arg(profile);
    const QMap<QString, QString> queries = {
        {"profiles", QStringLiteral("SELECT COUNT(*) FROM profiles WHERE id = %1").arg(profile)},
        {"machines", QStringLiteral("SELECT COUNT(*) FROM machines WHERE profile_id = %1").arg(profile)},
        {"user_info", QStringLiteral("SELECT COUNT(*) FROM user_info WHERE profile_id = %1").arg(profile)},
        {"doctor_info", QStringLiteral("SELECT COUNT(*) FROM doctor_info WHERE profile_id = %1").arg(profile)},
        {"profile_preferences",
         QStringLiteral("SELECT COUNT(*) FROM profile_preferences WHERE profile_id = %1").arg(profile)},
        {"sessions", QStringLiteral("SELECT COUNT(*) FROM sessions WHERE id IN ") + sessionsOf},
        {"session_settings", QStringLiteral("SELECT COUNT(*) FROM session_settings WHERE profile_id = %1").arg(profile)},
        {"session_channels", QStringLiteral("SELECT COUNT(*) FROM session_channels WHERE profile_id = %1").arg(profile)},
        {"session_channel_values",
         QStringLiteral("SELECT COUNT(*) FROM session_channel_values WHERE session_channel_id IN "
                        "(SELECT id FROM session_channels WHERE profile_id = %1)")
             .arg(profile)},
        {"respiratory_events",
         QStringLiteral("SELECT COUNT(*) FROM respiratory_events WHERE profile_id = %1").arg(profile)},
        {"session_summaries",
         QStringLiteral("SELECT COUNT(*) FROM session_summaries WHERE profile_id = %1").arg(profile)},
        {"session_slices", QStringLiteral("SELECT COUNT(*) FROM session_slices WHERE session_id IN ") + sessionsOf},
        {"event_lists", QStringLiteral("SELECT COUNT(*) FROM event_lists WHERE profile_id = %1").arg(profile)},
        {"event_data", QStringLiteral("SELECT COUNT(*) FROM event_data WHERE eventlist_id IN "
                                      "(SELECT id FROM event_lists WHERE profile_id = %1)")
                           .arg(profile)},
    };
    QMap<QString, int> counts;
    for (auto it = queries.cbegin(); it != queries.cend(); ++it)
        counts.insert(it.key(), db.scalar(it.value()).toInt());
    return counts;
}

QMap<QString, int> expectedRows(int sessions)
{
    QMap<QString, int> counts = {{"profiles", 1}, {"machines", 1}, {"user_info", 1}, {"doctor_info", 1},
                                 {"profile_preferences", 1}};
    for (const QString &table : sessionTables())
        counts.insert(table, table == QLatin1String("session_channel_values") ? 2 * sessions : sessions);
    return counts;
}

QMap<QString, int> noRows()
{
    QMap<QString, int> counts = expectedRows(0);
    for (auto it = counts.begin(); it != counts.end(); ++it)
        it.value() = 0;
    return counts;
}

// Makes every delete of a profiles row fail, as a driver error would.
bool blockProfileDeletes(const TestDatabase &db)
{
    return db.exec(QStringLiteral("CREATE TRIGGER block_delete BEFORE DELETE ON profiles "
                                  "BEGIN SELECT RAISE(ABORT, 'profile deletes blocked'); END"));
}

// A row that refers to the profile without a cascade: the deferred foreign-key check fails the commit.
bool holdProfileOnCommit(const TestDatabase &db, qint64 profile)
{
    return db.exec(QStringLiteral("CREATE TABLE holder (profile_id INTEGER REFERENCES profiles(id))"))
        && db.exec(QStringLiteral("INSERT INTO holder (profile_id) VALUES (?)"), {profile});
}

} // namespace

class TestProfileRepository : public QObject
{
    Q_OBJECT

private slots:
    void createAndFind()
    {
        TestDatabase db;
        QVERIFY(db.open());
        ProfileRepository repo;
        ProfileRecord record;
        record.username = QStringLiteral("Jo");
        record.data_folder = QStringLiteral("%PROFDIR%/Jo");
        record.status = QStringLiteral("archived"); // ignored: a new profile starts active
        const qint64 id = repo.create(record);
        QVERIFY(id > 0);

        const ProfileRecord found = repo.findById(id);
        QCOMPARE(found.id, id);
        QCOMPARE(found.username, QStringLiteral("Jo"));
        QCOMPARE(found.data_folder, QStringLiteral("%PROFDIR%/Jo"));
        QCOMPARE(found.status, QStringLiteral("active"));
        QVERIFY(found.status_changed_at.isEmpty());
        QVERIFY2(QDateTime::fromString(found.created_at, "yyyy-MM-dd HH:mm:ss").isValid(), qPrintable(found.created_at));
        QVERIFY(!found.updated_at.isEmpty());

        QCOMPARE(repo.findByUsername(QStringLiteral("Jo")).id, id);
        const ProfileRecord none = repo.findByUsername(QStringLiteral("jo"));
        QCOMPARE(none.id, qint64(0));
        QCOMPARE(none.status, QStringLiteral("active"));
        QCOMPARE(repo.findById(id + 1).id, qint64(0));
        QVERIFY(repo.exists(QStringLiteral("Jo")));
        QVERIFY(!repo.exists(QStringLiteral("jo")));
        QCOMPARE(repo.count(), 1);

        MessageLog log;
        QCOMPARE(repo.create(record), qint64(-1));
        QVERIFY(log.contains(QtWarningMsg, "ProfileRepository::create() failed:"));
        QVERIFY(log.contains(QtWarningMsg, "UNIQUE"));
        QCOMPARE(repo.count(), 1);
    }

    void listsAreOrderedByteWise()
    {
        TestDatabase db;
        QVERIFY(db.open());
        ProfileRepository repo;
        QCOMPARE(repo.count(), 0);
        QVERIFY(repo.findAll().isEmpty());
        QMap<QString, qint64> ids;
        for (const char *name : {"bob", "carol", "Alice", "dave"}) {
            ProfileRecord record;
            record.username = QLatin1String(name);
            record.data_folder = QStringLiteral("%PROFDIR%/") + record.username;
            ids.insert(record.username, repo.create(record));
        }
        QVERIFY(repo.updateStatus(ids["bob"], "missing"));
        QVERIFY(repo.updateStatus(ids["dave"], "missing"));
        QVERIFY(repo.updateStatus(ids["carol"], "archived"));

        const auto names = [](const QList<ProfileRecord> &records) {
            QStringList list;
            for (const ProfileRecord &r : records)
                list << r.username;
            return list;
        };
        MessageLog log;
        QCOMPARE(names(repo.findAll()), QStringList({"Alice", "bob", "carol", "dave"}));
        QCOMPARE(names(repo.findActive()), QStringList({"Alice"}));
        QCOMPARE(names(repo.findMissing()), QStringList({"bob", "dave"}));
        QCOMPARE(log.messages(QtDebugMsg),
                 QStringList({"ProfileRepository: Found 4 profiles", "ProfileRepository: Found 1 active profiles",
                              "ProfileRepository: Found 2 missing profiles"}));
        QCOMPARE(repo.count(), 4);
    }

    void updateStatus_data()
    {
        QTest::addColumn<bool>("knownId");
        QTest::addColumn<bool>("zeroId");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("warning");

        QTest::newRow("missing") << true << false << "missing" << true << "";
        QTest::newRow("archived") << true << false << "archived" << true << "";
        QTest::newRow("same status still stamps") << true << false << "active" << true << "";
        QTest::newRow("capital letter refused") << true << false << "Active" << false
                                                << "ProfileRepository::updateStatus() - invalid status: \"Active\"";
        QTest::newRow("unknown status refused") << true << false << "deleted" << false
                                                << "ProfileRepository::updateStatus() - invalid status: \"deleted\"";
        QTest::newRow("id 0") << false << true << "missing" << false << "ProfileRepository::updateStatus() - invalid id (0)";
        QTest::newRow("no such row") << false << false << "missing" << false
                                     << "ProfileRepository::updateStatus() - no profile found with id";
    }
    void updateStatus()
    {
        QFETCH(bool, knownId);
        QFETCH(bool, zeroId);
        QFETCH(QString, status);
        QFETCH(bool, result);
        QFETCH(QString, warning);

        TestDatabase db;
        QVERIFY(db.open());
        ProfileRepository repo;
        ProfileRecord record;
        record.username = QStringLiteral("Jo");
        record.data_folder = QStringLiteral("%PROFDIR%/Jo");
        const qint64 id = repo.create(record);
        // Old stamps, so that a refresh shows.
        QVERIFY(db.exec("UPDATE profiles SET updated_at = '2000-01-01 00:00:00', status_changed_at = '2000-01-01 00:00:00'"));

        MessageLog log;
        const qint64 target = knownId ? id : (zeroId ? 0 : id + 100);
        QCOMPARE(repo.updateStatus(target, status), result);
        const ProfileRecord after = repo.findById(id);
        if (result) {
            QCOMPARE(after.status, status);
            QVERIFY(after.status_changed_at > QStringLiteral("2000-01-01 00:00:00"));
            QVERIFY(after.updated_at > QStringLiteral("2000-01-01 00:00:00"));
            QVERIFY(log.messages(QtWarningMsg).isEmpty());
        } else {
            QCOMPARE(after.status, QStringLiteral("active"));
            QCOMPARE(after.status_changed_at, QStringLiteral("2000-01-01 00:00:00"));
            QVERIFY2(log.contains(QtWarningMsg, warning), qPrintable(log.messages(QtWarningMsg).join('\n')));
        }
    }

    // A rename rewrites the row in place: the machine, its sessions and the other rows that
    // hang off the profile are all still there afterwards.
    void updateKeepsEverythingStoredForTheProfile()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const qint64 id = addRecordedProfile(db, QStringLiteral("Jo"), 2);
        QVERIFY(id > 0);
        QVERIFY(db.exec("UPDATE profiles SET status = 'missing'"));

        ProfileRepository repo;
        ProfileRecord renamed;
        renamed.id = id;
        renamed.username = QStringLiteral("Joanna");
        renamed.data_folder = QStringLiteral("%PROFDIR%/Joanna");
        renamed.status = QStringLiteral("archived"); // not written by update
        QVERIFY(repo.update(renamed));

        const ProfileRecord after = repo.findById(id);
        QCOMPARE(after.username, QStringLiteral("Joanna"));
        QCOMPARE(after.data_folder, QStringLiteral("%PROFDIR%/Joanna"));
        QCOMPARE(after.status, QStringLiteral("missing"));
        QCOMPARE(rowsOfProfile(db, id), expectedRows(2));

        MessageLog log;
        renamed.id = 0;
        QVERIFY(!repo.update(renamed));
        renamed.id = id + 100;
        QVERIFY(!repo.update(renamed));
        QCOMPARE(log.messages(QtWarningMsg),
                 QStringList({"ProfileRepository::update() - invalid id (0)",
                              QStringLiteral("ProfileRepository::update() - no profile found with id %1").arg(id + 100)}));
    }

    // A user name is also the name of the profile's folder under the profiles root.
    void unsafeNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "..";
        QTest::newRow("current") << ".";
        QTest::newRow("empty") << "";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("escaping slash") << "../Other";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("braces") << "{x}";
        QTest::newRow("placeholder") << "{home}";
        QTest::newRow("tab") << "Jo\tB";
        QTest::newRow("newline") << "Jo\n";
    }
    void unsafeNamesAreRefused()
    {
        QFETCH(QString, name);
        QVERIFY(!ProfileRepository::isValidProfileName(name));

        TestDatabase db;
        QVERIFY(db.open());
        ProfileRepository repo;
        ProfileRecord record;
        record.username = name;
        record.data_folder = QStringLiteral("%PROFDIR%/") + name;
        MessageLog log;
        QCOMPARE(repo.create(record), qint64(-1));
        QVERIFY(log.contains(QtWarningMsg, "ProfileRepository::create() - invalid user name:"));
        QCOMPARE(repo.count(), 0);

        record.username = QStringLiteral("Jo");
        record.data_folder = QStringLiteral("%PROFDIR%/Jo");
        record.id = repo.create(record);
        record.username = name;
        QVERIFY(!repo.update(record));
        QVERIFY(log.contains(QtWarningMsg, "ProfileRepository::update() - invalid user name:"));
        QCOMPARE(repo.findById(record.id).username, QStringLiteral("Jo"));
    }

    void safeNamesAreKept()
    {
        for (const QString name : {"Jo", "Jo Smith", "jo.smith", "...Jo", "Zoë", "日本"})
            QVERIFY2(ProfileRepository::isValidProfileName(name), qPrintable(name));
    }

    void resolveDataFolder_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("folder");

        QTest::newRow("marker") << "%PROFDIR%/Jo" << "/data/Profiles" << "/data/Profiles/Jo";
        QTest::newRow("root with separator") << "%PROFDIR%/Jo" << "/data/Profiles/" << "/data/Profiles/Jo";
        QTest::newRow("redundant parts") << "%PROFDIR%//./Jo/" << "/data/Profiles" << "/data/Profiles/Jo";
        QTest::newRow("nested inside") << "%PROFDIR%/a/b" << "/data/Profiles" << "/data/Profiles/a/b";
        QTest::newRow("absolute inside the root") << "/data/Profiles/./Jo//" << "/data/Profiles" << "/data/Profiles/Jo";
        // Below: a stored folder that would reach the root, the data folder or beyond gives no folder.
        QTest::newRow("parent is the data folder") << "%PROFDIR%/.." << "/data/Profiles" << "";
        QTest::newRow("the root itself") << "%PROFDIR%" << "/data/Profiles" << "";
        QTest::newRow("current is the root") << "%PROFDIR%/." << "/data/Profiles" << "";
        QTest::newRow("up and across") << "%PROFDIR%/../../etc" << "/data/Profiles" << "";
        QTest::newRow("sibling of the root") << "%PROFDIR%/../Profiles2/Jo" << "/data/Profiles" << "";
        QTest::newRow("down and out") << "%PROFDIR%/a/../../quilm.db" << "/data/Profiles" << "";
        QTest::newRow("placeholder") << "%PROFDIR%/{home}" << "/data/Profiles" << "";
        QTest::newRow("control character") << "%PROFDIR%/Jo\r" << "/data/Profiles" << "";
        QTest::newRow("no root") << "%PROFDIR%/Jo" << "" << "";
        QTest::newRow("absolute outside the root") << "/elsewhere/./Jo//" << "/data/Profiles" << "";
        QTest::newRow("absolute, the root itself") << "/data/Profiles" << "/data/Profiles" << "";
        QTest::newRow("relative") << "Profiles/Jo" << "/data/Profiles" << "";
        QTest::newRow("marker is case-sensitive") << "%profdir%/Jo" << "/data/Profiles" << "";
    }
    void resolveDataFolder()
    {
        QFETCH(QString, stored);
        QFETCH(QString, root);
        QFETCH(QString, folder);
        MessageLog log;
        QCOMPARE(ProfileRepository::resolveDataFolder(stored, root), folder);
        QCOMPARE(log.contains(QtWarningMsg, "ProfileRepository::resolveDataFolder() - folder is not inside"),
                 folder.isEmpty());
    }

    // Rows written by an older program may carry any name: deleting such a profile the way the
    // profile list does (database rows, then the resolved folder) never touches the database
    // file or a folder beside the profiles root.
    void deletingAnOddProfileLeavesTheDataFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folderRemoved");
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("root") << "." << false;
        QTest::newRow("sibling") << "../Other" << false;
        QTest::newRow("braces") << "{x}" << false;
        QTest::newRow("nested") << "a/b" << true;
    }
    void deletingAnOddProfileLeavesTheDataFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, folderRemoved);

        TestDatabase db;
        QVERIFY(db.open());
        const QString root = db.dir() + QStringLiteral("/Profiles");
        QVERIFY(QDir().mkpath(root + "/a/b"));
        QVERIFY(QDir().mkpath(root + "/{x}"));
        QVERIFY(QDir().mkpath(db.dir() + "/Other"));
        QVERIFY(db.exec("INSERT INTO profiles (username, data_folder) VALUES (?, ?)", {name, "%PROFDIR%/" + name}));

        ProfileRepository repo;
        const ProfileRecord row = repo.findByUsername(name);
        QVERIFY(row.id > 0);
        QVERIFY(repo.removeWithProgress(row.id, {}));
        const QString folder = ProfileRepository::resolveDataFolder(row.data_folder, root);
        if (!folder.isEmpty()) {
            QVERIFY(ProfileRepository::isInsideProfilesFolder(folder, root));
            QVERIFY(QDir(folder).removeRecursively());
        }

        QCOMPARE(!folder.isEmpty(), folderRemoved);
        QVERIFY(QFile::exists(db.path()));
        QVERIFY(QFileInfo(root).isDir());
        QVERIFY(QFileInfo(db.dir() + "/Other").isDir());
        QCOMPARE(QFileInfo(root + "/{x}").isDir(), true);
        QCOMPARE(QFileInfo(root + "/a/b").exists(), !folderRemoved);
        QCOMPARE(repo.count(), 0);
    }

    void removeDeletesEverythingOfTheProfileOnly()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const qint64 gone = addRecordedProfile(db, QStringLiteral("Jo"), 3);
        const qint64 kept = addRecordedProfile(db, QStringLiteral("Sam"), 2);
        QVERIFY(gone > 0 && kept > 0);

        MessageLog log;
        QVERIFY(ProfileRepository().remove(gone));
        QCOMPARE(rowsOfProfile(db, gone), noRows());
        QCOMPARE(rowsOfProfile(db, kept), expectedRows(2));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("ProfileRepository: Profile %1 deleted successfully").arg(gone)));
        QCOMPARE(log.messages(QtDebugMsg).last(), QStringLiteral("ProfileRepository: Profile removal complete"));
        QVERIFY(log.messages(QtWarningMsg).isEmpty());
        // The connection's settings are back to normal.
        QCOMPARE(db.scalar("PRAGMA cache_size").toInt(), -64000);
        QCOMPARE(db.scalar("PRAGMA defer_foreign_keys").toInt(), 0);
    }

    // A deletion that fails anywhere leaves every row, including those an earlier phase had
    // deleted, and puts the connection's settings back.
    void deletionFailures_data()
    {
        QTest::addColumn<bool>("withProgress");
        QTest::addColumn<QString>("arrange");
        QTest::addColumn<QString>("warning");

        QTest::newRow("id 0") << false << "zero" << "ProfileRepository::remove() - invalid id (0)";
        QTest::newRow("no such row") << false << "unknown" << "ProfileRepository::remove() - no profile found with id";
        QTest::newRow("delete fails") << false << "block"
                                      << "ProfileRepository::remove() - Delete failed: \"profile deletes blocked";
        QTest::newRow("commit fails") << false << "hold" << "ProfileRepository::remove() - Commit failed:";
        QTest::newRow("transaction open") << false << "transaction"
                                          << "ProfileRepository::remove() - Failed to start transaction:";
        QTest::newRow("progress: session query fails")
            << true << "drop sessions" << "ProfileRepository::removeWithProgress() - Failed to query sessions:";
        QTest::newRow("progress: channel value delete fails")
            << true << "drop session_channel_values"
            << "ProfileRepository::removeWithProgress() - Failed to delete session_channel_values:";
        QTest::newRow("progress: waveform delete fails")
            << true << "drop event_data" << "ProfileRepository::removeWithProgress() - Failed to delete event_data:";
        QTest::newRow("progress: profile delete fails")
            << true << "block" << "ProfileRepository::removeWithProgress() - Failed to delete profile:";
        QTest::newRow("progress: commit fails") << true << "hold" << "ProfileRepository::removeWithProgress() - Commit failed:";
        QTest::newRow("progress: transaction open")
            << true << "transaction" << "ProfileRepository::removeWithProgress() - Failed to start transaction:";
    }
    void deletionFailures()
    {
        QFETCH(bool, withProgress);
        QFETCH(QString, arrange);
        QFETCH(QString, warning);

        TestDatabase db;
        QVERIFY(db.open());
        // Two batches of sessions, so that a later phase fails after an earlier one deleted rows.
        const int sessions = 120;
        const qint64 id = addRecordedProfile(db, QStringLiteral("Jo"), sessions);
        QVERIFY(id > 0);
        QMap<QString, int> expected = expectedRows(sessions);
        qint64 target = id;
        if (arrange == "zero") {
            target = 0;
        } else if (arrange == "unknown") {
            target = id + 100;
        } else if (arrange == "block") {
            QVERIFY(blockProfileDeletes(db));
        } else if (arrange == "hold") {
            QVERIFY(holdProfileOnCommit(db, id));
        } else if (arrange == "transaction") {
            QVERIFY(DatabaseManager::instance().transaction());
        } else {
            // Without foreign-key actions, so that dropping the table deletes nothing else.
            const QString table = arrange.mid(5);
            QVERIFY(db.exec("PRAGMA foreign_keys = OFF"));
            QVERIFY(db.exec("DROP TABLE " + table));
            QVERIFY(db.exec("PRAGMA foreign_keys = ON"));
            expected.remove(table);
            if (table == "sessions")
                expected.remove("session_slices"); // counted through sessions
        }

        QList<int> reported;
        MessageLog log;
        const bool result = withProgress
            ? ProfileRepository().removeWithProgress(target, [&reported](int p, const QString &) { reported << p; })
            : ProfileRepository().remove(target);
        QVERIFY(!result);
        QVERIFY2(log.contains(QtWarningMsg, warning), qPrintable(log.messages(QtWarningMsg).join('\n')));
        QVERIFY(!reported.contains(75));
        if (arrange == "transaction")
            QVERIFY(DatabaseManager::instance().rollback());

        const QMap<QString, int> rows = rowsOfProfile(db, id);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(rows.value(it.key()), it.value());
        QCOMPARE(db.scalar("PRAGMA cache_size").toInt(), -64000);
        QCOMPARE(db.scalar("PRAGMA defer_foreign_keys").toInt(), 0);
    }

    void removeWithProgressInBatches()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const qint64 gone = addRecordedProfile(db, QStringLiteral("Jo"), 250);
        const qint64 kept = addRecordedProfile(db, QStringLiteral("Sam"), 1);
        QVERIFY(gone > 0 && kept > 0);

        QList<ProgressStep> steps;
        MessageLog log;
        QVERIFY(ProfileRepository().removeWithProgress(gone, [&steps](int p, const QString &m) { steps.append({p, m}); }));

        QList<int> percents;
        for (const ProgressStep &s : steps)
            percents << s.percent;
        QCOMPARE(percents, QList<int>({0, 5, 5, 10, 30, 30, 36, 43, 50, 60, 70, 75, 75}));
        QCOMPARE(steps.at(5).message, QStringLiteral("Deleting waveform data (100 of 250 sessions)..."));
        QCOMPARE(steps.at(6).message, QStringLiteral("Deleting waveform data (200 of 250 sessions)..."));
        QCOMPARE(steps.at(7).message, QStringLiteral("Deleting waveform data (250 of 250 sessions)..."));
        QCOMPARE(steps.last().message, QStringLiteral("Profile deleted successfully"));

        QCOMPARE(rowsOfProfile(db, gone), noRows());
        QCOMPARE(rowsOfProfile(db, kept), expectedRows(1));

        // Channel values of every batch go before any waveform data.
        const QStringList debug = log.messages(QtDebugMsg);
        QStringList batches;
        for (const QString &line : debug) {
            if (line.startsWith("  Batch"))
                batches << line;
        }
        QCOMPARE(batches, QStringList({"  Batch 1 / 3 : Deleted 200 channel values", "  Batch 2 / 3 : Deleted 200 channel values",
                                       "  Batch 3 / 3 : Deleted 100 channel values", "  Batch 1 / 3 : Deleted 100 event data records",
                                       "  Batch 2 / 3 : Deleted 100 event data records",
                                       "  Batch 3 / 3 : Deleted 50 event data records"}));
        QVERIFY(debug.contains("ProfileRepository: Deleted 250 sessions"));
        QCOMPARE(db.scalar("PRAGMA cache_size").toInt(), -64000);
    }

    void removeWithProgressWithoutSessions_data()
    {
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QList<int>>("percents");
        QTest::newRow("profile without sessions") << true << true << QList<int>({0, 5, 5, 50, 70});
        QTest::newRow("no such row") << false << false << QList<int>({0, 5, 5, 50});
    }
    void removeWithProgressWithoutSessions()
    {
        QFETCH(bool, known);
        QFETCH(bool, result);
        QFETCH(QList<int>, percents);

        TestDatabase db;
        QVERIFY(db.open());
        const qint64 id = addRecordedProfile(db, QStringLiteral("Jo"), 0);
        QVERIFY(id > 0);

        QList<int> reported;
        MessageLog log;
        QCOMPARE(ProfileRepository().removeWithProgress(known ? id : id + 100,
                                                        [&reported](int p, const QString &) { reported << p; }),
                 result);
        QCOMPARE(reported, percents);
        QVERIFY(log.messages(QtWarningMsg).isEmpty());
        QCOMPARE(rowsOfProfile(db, id), known ? noRows() : expectedRows(0));
    }

    void removeWithProgressWithoutAFunction()
    {
        TestDatabase db;
        QVERIFY(db.open());
        const qint64 id = addRecordedProfile(db, QStringLiteral("Jo"), 3);
        QVERIFY(ProfileRepository().removeWithProgress(id, {}));
        QCOMPARE(rowsOfProfile(db, id), noRows());

        MessageLog log;
        int reports = 0;
        QVERIFY(!ProfileRepository().removeWithProgress(0, [&reports](int, const QString &) { ++reports; }));
        QCOMPARE(reports, 0);
        QCOMPARE(log.messages(QtWarningMsg), QStringList({"ProfileRepository::removeWithProgress() - invalid id (0)"}));
    }

    // With the manager closed every query fails: logged, and the neutral value comes back.
    void closedDatabase()
    {
        TestDatabase db;
        QVERIFY(db.open());
        ProfileRecord record;
        record.username = QStringLiteral("Jo");
        record.data_folder = QStringLiteral("%PROFDIR%/Jo");
        ProfileRepository repo;
        const qint64 id = repo.create(record);
        db.close();

        MessageLog log;
        QCOMPARE(repo.create(record), qint64(-1));
        QCOMPARE(repo.findById(id).id, qint64(0));
        QCOMPARE(repo.findByUsername("Jo").id, qint64(0));
        QVERIFY(repo.findAll().isEmpty());
        QVERIFY(repo.findActive().isEmpty());
        QVERIFY(repo.findMissing().isEmpty());
        QVERIFY(!repo.updateStatus(id, "missing"));
        record.id = id;
        QVERIFY(!repo.update(record));
        QVERIFY(!repo.exists("Jo"));
        QCOMPARE(repo.count(), 0);
        QVERIFY(!repo.remove(id));
        QVERIFY(!repo.removeWithProgress(id, {}));

        QStringList prefixes;
        for (const QString &line : log.messages(QtWarningMsg))
            prefixes << line.section(':', 0, 2);
        for (const char *op : {"create", "findById", "findByUsername", "findAll", "findActive", "findMissing",
                               "updateStatus", "update", "exists", "count"})
            QVERIFY2(prefixes.contains(QStringLiteral("ProfileRepository::%1() failed").arg(op)), op);
        QVERIFY(log.contains(QtWarningMsg, "ProfileRepository::remove() - Failed to start transaction:"));
        QVERIFY(log.contains(QtWarningMsg, "ProfileRepository::removeWithProgress() - Failed to start transaction:"));
        QVERIFY(db.errors().isEmpty());
    }
};

QUILM_TEST_GUILESS_MAIN(TestProfileRepository)
#include "tst_profileRepository.moc"
