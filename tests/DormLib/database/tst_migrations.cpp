#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtConcurrent>
#include <QtTest>

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/databaseSchema.h"
#include "DormLib/database/schemaMigrations.h"
#include "DormLib/database/sessionSummariesRepository.h"
#include "support/messageLog.h"
#include "support/schemaInspection.h"
#include "support/sqliteConnection.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

using namespace schemainspection;

namespace {

const QStringList kHypopneaColumns = {"obstructive_hypopnea_count INTEGER DEFAULT 0",
                                      "central_hypopnea_count INTEGER DEFAULT 0", "all_apnea_count INTEGER DEFAULT 0",
                                      "oahi REAL DEFAULT 0", "cahi REAL DEFAULT 0"};

// A database as an older version wrote it (13 to 20): the current schema with the upgrade steps
// undone, newest first.
//   19 -> 20 added imported_files.
//   18 -> 19 changed data only.
//   17 -> 18 added five count and index columns to session_summaries and daily_summaries.
//   16 -> 17 added device_time_corrections.
//   15 -> 16 made daily_summaries one row per profile and date; before, rows carried a machine_id
//            and were unique per profile, machine and date.
//   14 -> 15 dropped user_info.dst_enabled (and the "DST" preference rows).
//   13 -> 14 added app_preferences, graph_layouts and profile_preferences.blob_value.
bool makeOldSchema(QSqlDatabase &db, int version)
{
    if (!DatabaseSchema::createSchema(db))
        return false;
    QStringList undo;
    if (version <= 19)
        undo << QStringLiteral("DROP TABLE imported_files");
    if (version <= 17) {
        for (const char *table : {"session_summaries", "daily_summaries"}) {
            for (const QString &column : kHypopneaColumns)
                undo << QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(QLatin1String(table), column.section(' ', 0, 0));
        }
    }
    if (version <= 16)
        undo << QStringLiteral("DROP TABLE device_time_corrections");
    if (version <= 15) {
        undo << QStringLiteral(
                    "CREATE TABLE daily_summaries_v15 (id INTEGER PRIMARY KEY AUTOINCREMENT, profile_id INTEGER NOT NULL, "
                    "machine_id INTEGER, date TEXT NOT NULL, session_count INTEGER DEFAULT 0, "
                    "enabled_session_count INTEGER DEFAULT 0, total_hours REAL DEFAULT 0, mask_on_hours REAL DEFAULT 0, "
                    "ahi REAL DEFAULT 0, rdi REAL DEFAULT 0, obstructive_count INTEGER DEFAULT 0, "
                    "unclassified_count INTEGER DEFAULT 0, hypopnea_count INTEGER DEFAULT 0, rera_count INTEGER DEFAULT 0, "
                    "clear_airway_count INTEGER DEFAULT 0, pressure_avg REAL, pressure_min REAL, pressure_max REAL, "
                    "pressure_95th REAL, leak_total_avg REAL, leak_total_95th REAL, leak_total_max REAL, "
                    "leak_unintentional_avg REAL, spo2_avg REAL, spo2_min REAL, pulse_avg REAL, pulse_min REAL, "
                    "pulse_max REAL, is_compliant INTEGER DEFAULT 0, has_oximetry INTEGER DEFAULT 0, "
                    "calculated_at TEXT DEFAULT CURRENT_TIMESTAMP, sessions_hash TEXT, "
                    "FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE, "
                    "UNIQUE(profile_id, machine_id, date))")
             << QStringLiteral("DROP TABLE daily_summaries")
             << QStringLiteral("ALTER TABLE daily_summaries_v15 RENAME TO daily_summaries")
             << QStringLiteral("CREATE INDEX idx_daily_summaries_profile_machine ON daily_summaries(profile_id, machine_id, date)");
    }
    if (version <= 14)
        undo << QStringLiteral("ALTER TABLE user_info ADD COLUMN dst_enabled INTEGER DEFAULT 0");
    if (version <= 13) {
        undo << QStringLiteral("DROP TABLE graph_layouts") << QStringLiteral("DROP TABLE app_preferences")
             << QStringLiteral("ALTER TABLE profile_preferences DROP COLUMN blob_value");
    }
    for (const QString &sql : undo) {
        QSqlQuery query(db);
        if (!query.exec(sql)) {
            qWarning() << sql << query.lastError().text();
            return false;
        }
    }
    return DatabaseSchema::setSchemaVersion(db, version);
}

bool makeOldFile(const QString &path, int version, const QStringList &extra = {})
{
    SqliteConnection connection(path);
    return makeOldSchema(connection.db(), version) && connection.execAll(extra);
}

bool hasColumn(SqliteConnection &connection, const QString &table, const QString &column)
{
    return connection.scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?"), {table, column})
               .toInt() == 1;
}

// Which of the upgrade steps' shape changes a file holds, oldest first; per step: 13 -> 14 three,
// 14 -> 15 one, 15 -> 16 one, 16 -> 17 one, 17 -> 18 two, 19 -> 20 one.
QList<bool> shapeChanges(const QString &path)
{
    SqliteConnection c(path);
    const auto isTable = [&c](const char *name) {
        return c.scalar(QStringLiteral("SELECT type FROM sqlite_master WHERE name = ?"), {QLatin1String(name)})
                   .toString() == QLatin1String("table");
    };
    return {isTable("app_preferences"),
            hasColumn(c, "graph_layouts", "is_current"),
            hasColumn(c, "profile_preferences", "blob_value"),
            !hasColumn(c, "user_info", "dst_enabled"),
            !hasColumn(c, "daily_summaries", "machine_id"),
            isTable("device_time_corrections"),
            hasColumn(c, "session_summaries", "oahi"),
            hasColumn(c, "daily_summaries", "oahi"),
            isTable("imported_files")};
}

QList<bool> shapeChangesUpTo(int version)
{
    static const int changesBefore[] = {0, 3, 4, 5, 6, 8, 8, 9}; // versions 13 to 20
    QList<bool> expected(9, false);
    for (int i = 0; i < changesBefore[version - 13]; ++i)
        expected[i] = true;
    return expected;
}

int storedVersion(const QString &path)
{
    SqliteConnection connection(path);
    return connection.scalar(QStringLiteral("SELECT version FROM schema_version")).toInt();
}

// Values of one row as text: NULL stays "NULL", numbers in their shortest form.
QString rowText(SqliteConnection &connection, const QString &sql)
{
    QSqlQuery query(connection.db());
    if (!query.exec(sql) || !query.next())
        return QStringLiteral("<no row: %1>").arg(query.lastError().text());
    QStringList values;
    for (int i = 0; i < query.record().count(); ++i)
        values << (query.isNull(i) ? QStringLiteral("NULL") : query.value(i).toString());
    return values.join(',');
}

// Rows for the summary rebuild: profiles, CPAP machines (row id = device number), sessions with
// summary rows, and the sessions' per-channel rows.
struct SummaryData
{
    SqliteConnection &c;

    bool profile(int id) { return c.exec("INSERT INTO profiles (id, username, data_folder) VALUES (?, ?, 'p')", {id, QString::number(id)}); }
    bool machine(int id, int profile)
    {
        return c.exec("INSERT INTO machines (id, profile_id, machine_id, loader_name, machine_type) "
                      "VALUES (?, ?, ?, 'loader', 1)",
                      {id, profile, id});
    }
    // A session with a summary whose counts and indices are 0 and whose statistics are all set.
    bool session(int id, int machine, int profile)
    {
        return c.exec("INSERT INTO sessions (id, session_id, machine_id, start_time, end_time, duration) "
                      "VALUES (?, ?, ?, 0, 3600000, 3600000)",
                      {id, id, machine})
               && c.exec("INSERT INTO session_summaries (session_id, profile_id, pressure_avg, pressure_min, pressure_max, "
                         "pressure_95th, leak_total_avg, leak_total_95th, leak_total_max, spo2_avg, spo2_min, pulse_avg, "
                         "hours_used) VALUES (?, ?, 11.2, 6, 15, 0, 20, 30, 40, 95, 90, 60, 1)",
                         {id, profile});
    }
    bool channel(int session, int profile, int channel, int count, double cph)
    {
        return c.exec("INSERT INTO session_channels (session_id, profile_id, channel_id, count, cph) VALUES (?, ?, ?, ?, ?)",
                      {session, profile, channel, count, cph});
    }
};

const char *const kSummaryColumns =
    "clear_airway_count, obstructive_count, hypopnea_count, unclassified_count, rera_count, all_apnea_count, "
    "obstructive_hypopnea_count, central_hypopnea_count, ahi, rdi, oahi, cahi, "
    "pressure_avg, pressure_95th, leak_total_avg, spo2_avg, pulse_avg";

QString summaryOf(SqliteConnection &c, int session)
{
    return rowText(c, QStringLiteral("SELECT %1 FROM session_summaries WHERE session_id = %2")
                          .arg(QLatin1String(kSummaryColumns))
                          .arg(session));
}

} // namespace

class TestMigrations : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const char *name = "quilm.db") const { return m_dir.filePath(QLatin1String(name)); }

    // The upgrade as start-up runs it: on a worker thread, with a progress callback.
    static bool upgradeOnWorker(const DatabaseManager::UpgradeProgress &progress)
    {
        return QtConcurrent::run([&progress] { return DatabaseManager::instance().upgradeSchema(progress); }).result();
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        for (const QString &file : QDir(m_dir.path()).entryList(QDir::Files))
            QVERIFY(QFile::remove(m_dir.filePath(file)));
    }

    void upgradeReachesTheCurrentShape_data()
    {
        QTest::addColumn<int>("from");
        for (int version = 13; version <= 18; ++version)
            QTest::addRow("from %d", version) << version;
    }
    void upgradeReachesTheCurrentShape()
    {
        QFETCH(int, from);
        TestDatabase db;
        QVERIFY(makeOldFile(db.path(), from));
        QVERIFY(db.open());
        DatabaseManager &manager = DatabaseManager::instance();
        QCOMPARE(manager.pendingUpgradeVersion(), from);

        // Each call comes before its step, so the version stored then is the last committed step's.
        QList<QList<int>> calls;
        const QString file = db.path();
        QVERIFY(upgradeOnWorker([&calls, file](int step, int count, int before, int after) {
            calls.append({step, count, before, after, storedVersion(file)});
        }));

        QList<QList<int>> expected;
        const int count = DatabaseSchema::CURRENT_SCHEMA_VERSION - from;
        for (int step = 1; step <= count; ++step)
            expected.append({step, count, from + step - 1, from + step, from + step - 1});
        QCOMPARE(calls, expected);
        QCOMPARE(manager.pendingUpgradeVersion(), 0);
        QVERIFY(manager.completeInitialization());
        QVERIFY(manager.isInitialized());
        db.close();

        SqliteConnection upgraded(db.path());
        QCOMPARE(rowText(upgraded, "SELECT COUNT(*), MAX(version) FROM schema_version"), QStringLiteral("1,20"));
        QCOMPARE(shapeChanges(db.path()), shapeChangesUpTo(20));

        // Same tables, indexes, columns, keys and unique constraints as a new file; added columns
        // stand at the end, so columns are compared by name.
        SqliteConnection fresh(path("fresh.db"));
        QVERIFY(DatabaseSchema::createSchema(fresh.db()));
        const QStringList tables = objectNames(fresh.db(), "table");
        QStringList upgradedTables = objectNames(upgraded.db(), "table");
        QStringList freshTables = tables;
        upgradedTables.sort();
        freshTables.sort();
        QCOMPARE(upgradedTables, freshTables);
        for (const QString &table : tables)
            QCOMPARE(tableShape(upgraded.db(), table), tableShape(fresh.db(), table));
        QStringList upgradedIndexes = schemaObjects(upgraded.db()).filter(QRegularExpression("^index "));
        QStringList freshIndexes = schemaObjects(fresh.db()).filter(QRegularExpression("^index "));
        upgradedIndexes.sort();
        freshIndexes.sort();
        QCOMPARE(upgradedIndexes, freshIndexes);
    }

    void versionsWithoutAPathAreRefused_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("critical");
        QTest::newRow("version 12") << 12 << 12 << "DatabaseSchema: No migration path from version 12";
        QTest::newRow("newer than this program") << 21 << 21 << "DatabaseSchema: No migration path from version 21";
        QTest::newRow("file older than the caller says")
            << 12 << 13 << "DatabaseSchema::upgradeSchema: stored version 12 is not 13";
    }
    void versionsWithoutAPathAreRefused()
    {
        QFETCH(int, stored);
        QFETCH(int, from);
        QFETCH(QString, critical);
        SqliteConnection c(path());
        QVERIFY(makeOldSchema(c.db(), 13));
        QVERIFY(DatabaseSchema::setSchemaVersion(c.db(), stored));
        const QStringList before = schemaObjects(c.db());

        MessageLog log;
        int calls = 0;
        QVERIFY(!DatabaseSchema::upgradeSchema(c.db(), from, [&calls](int, int, int, int) { ++calls; }));
        QVERIFY2(log.messages(QtCriticalMsg).contains(critical), qPrintable(log.messages(QtCriticalMsg).join('\n')));
        QCOMPARE(calls, 0);
        QCOMPARE(schemaObjects(c.db()), before);
        QCOMPARE(DatabaseSchema::getSchemaVersion(c.db()), stored);
    }

    void currentVersionNeedsNothing()
    {
        TestDatabase db;
        QVERIFY(db.open());
        MessageLog log;
        QVERIFY(!DatabaseManager::instance().upgradeSchema({}));
        QVERIFY(log.contains(QtWarningMsg, "DatabaseManager::upgradeSchema: no upgrade pending"));

        QSqlDatabase shared = DatabaseManager::instance().database();
        int calls = 0;
        QVERIFY(DatabaseSchema::upgradeSchema(shared, 20, [&calls](int, int, int, int) { ++calls; }));
        QCOMPARE(calls, 0);
    }

    void failedStepKeepsTheStepsBefore_data()
    {
        QTest::addColumn<QStringList>("planted");
        QTest::addColumn<int>("failingFrom");
        QTest::addColumn<QString>("critical");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("probed");
        QTest::addColumn<QStringList>("removal");

        QTest::newRow("13 -> 14: graph layouts table of another shape")
            << QStringList{"CREATE TABLE graph_layouts (id INTEGER PRIMARY KEY, view_name TEXT)"} << 13
            << "DatabaseSchema: Failed to create idx_graph_layouts_named:"
            << "SELECT COUNT(*) FROM sqlite_master WHERE name = 'app_preferences'" << "0"
            << QStringList{"DROP TABLE graph_layouts"};
        QTest::newRow("15 -> 16: summary of a profile that is gone")
            << QStringList{"PRAGMA foreign_keys = OFF",
                           "INSERT INTO daily_summaries (profile_id, machine_id, date) VALUES (999, 1, '2024-01-01')"}
            << 15 << "DatabaseSchema: migrateV15ToV16: copy data failed:"
            << "SELECT COUNT(*) FROM daily_summaries" << "1"
            << QStringList{"DELETE FROM daily_summaries WHERE profile_id = 999"};
        QTest::newRow("16 -> 17: a view in place of the clock corrections")
            << QStringList{"CREATE VIEW device_time_corrections AS SELECT 1 AS machine_id"} << 16
            << "DatabaseSchema: Failed to create idx_dtc_machine_date:"
            << "SELECT type FROM sqlite_master WHERE name = 'device_time_corrections'" << "view"
            << QStringList{"DROP VIEW device_time_corrections"};
        // The summary rebuild runs first in its step; its changes go back with the failed delete.
        QTest::newRow("18 -> 19: a trigger that keeps channel rows")
            << QStringList{"INSERT INTO profiles (id, username, data_folder) VALUES (1, 'ann', 'p')",
                           "INSERT INTO machines (id, profile_id, machine_id, loader_name, machine_type) "
                           "VALUES (1, 1, 1, 'l', 1)",
                           "INSERT INTO sessions (id, session_id, machine_id, start_time, end_time, duration) "
                           "VALUES (1, 1, 1, 0, 1, 1)",
                           "INSERT INTO session_summaries (session_id, profile_id) VALUES (1, 1)",
                           "INSERT INTO session_channels (session_id, profile_id, channel_id, count) VALUES (1, 1, 4113, 0)",
                           "CREATE TRIGGER keep_channels BEFORE DELETE ON session_channels "
                           "BEGIN SELECT RAISE(ABORT, 'kept'); END"}
            << 18
            << "DatabaseSchema: migrateV18ToV19: \"DELETE FROM session_channels WHERE channel_id IN (4113, 4114) AND "
               "count = 0 AND \" failed:"
            << "SELECT quote(rera_count) FROM session_summaries" << "0"
            << QStringList{"DROP TRIGGER keep_channels"};
    }
    void failedStepKeepsTheStepsBefore()
    {
        QFETCH(QStringList, planted);
        QFETCH(int, failingFrom);
        QFETCH(QString, critical);
        QFETCH(QString, probe);
        QFETCH(QString, probed);
        QFETCH(QStringList, removal);

        TestDatabase db;
        QVERIFY(makeOldFile(db.path(), 13, planted));
        QVERIFY(db.open());
        DatabaseManager &manager = DatabaseManager::instance();
        {
            MessageLog log;
            QVERIFY(!upgradeOnWorker({}));
            const QStringList criticals = log.messages(QtCriticalMsg);
            QVERIFY2(std::any_of(criticals.begin(), criticals.end(),
                                 [&critical](const QString &line) { return line.startsWith(critical); }),
                     qPrintable(criticals.join('\n')));
            QVERIFY(criticals.contains(QStringLiteral("DatabaseSchema: v %1 ->v %2 migration failed")
                                           .arg(failingFrom)
                                           .arg(failingFrom + 1)));
            QVERIFY(criticals.contains("DatabaseManager::upgradeSchema: Schema upgrade failed"));
        }
        QCOMPARE(manager.pendingUpgradeVersion(), 13);
        QVERIFY(!manager.completeInitialization());
        db.close();

        // Earlier steps committed, the failed one left no trace.
        QCOMPARE(storedVersion(db.path()), failingFrom);
        QCOMPARE(shapeChanges(db.path()), shapeChangesUpTo(failingFrom));
        {
            SqliteConnection c(db.path());
            QCOMPARE(rowText(c, probe), probed);
            QVERIFY(!objectNames(c.db(), "table").contains("daily_summaries_new"));
            QVERIFY(c.execAll(removal));
        }

        // The next start resumes where the failed run stopped.
        QVERIFY(db.open());
        QCOMPARE(manager.pendingUpgradeVersion(), failingFrom);
        QVERIFY(upgradeOnWorker({}));
        db.close();
        QCOMPARE(storedVersion(db.path()), 20);
        QCOMPARE(shapeChanges(db.path()), shapeChangesUpTo(20));
    }

    void stepToleratesItsChangeAlreadyMade_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QStringList>("prepare");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("probed");

        QTest::newRow("13 -> 14, blob_value already there")
            << 13 << QStringList{"ALTER TABLE profile_preferences ADD COLUMN blob_value BLOB"}
            << "SELECT COUNT(*) FROM pragma_table_info('profile_preferences') WHERE name = 'blob_value'" << "1";
        QTest::newRow("14 -> 15, dst_enabled already gone")
            << 14
            << QStringList{"ALTER TABLE user_info DROP COLUMN dst_enabled",
                           "INSERT INTO profiles (id, username, data_folder) VALUES (1, 'ann', 'p')",
                           "INSERT INTO profile_preferences (profile_id, category, key, value) VALUES (1, 'general', 'DST', '1')",
                           "INSERT INTO profile_preferences (profile_id, category, key, value) VALUES (1, 'general', 'Height', '170')"}
            << "SELECT group_concat(key) FROM profile_preferences" << "Height";
        QStringList sessionColumns;
        for (const QString &column : kHypopneaColumns)
            sessionColumns << "ALTER TABLE session_summaries ADD COLUMN " + column;
        QTest::newRow("17 -> 18, session summaries already upgraded")
            << 17 << sessionColumns
            << "SELECT (SELECT COUNT(*) FROM pragma_table_info('session_summaries') WHERE name IN "
               "('obstructive_hypopnea_count', 'central_hypopnea_count', 'all_apnea_count', 'oahi', 'cahi')) || ',' || "
               "(SELECT COUNT(*) FROM pragma_table_info('daily_summaries') WHERE name IN "
               "('obstructive_hypopnea_count', 'central_hypopnea_count', 'all_apnea_count', 'oahi', 'cahi'))"
            << "5,5";
    }
    void stepToleratesItsChangeAlreadyMade()
    {
        QFETCH(int, from);
        QFETCH(QStringList, prepare);
        QFETCH(QString, probe);
        QFETCH(QString, probed);

        SqliteConnection c(path());
        QVERIFY(makeOldSchema(c.db(), from));
        QVERIFY(c.execAll(prepare));
        QVERIFY(schemaMigrations().at(from - 13).step(c.db()));
        QCOMPARE(DatabaseSchema::getSchemaVersion(c.db()), from + 1);
        QCOMPARE(rowText(c, probe), probed);
    }

    void dailySummariesKeepOneRowPerProfileAndDate()
    {
        SqliteConnection c(path());
        QVERIFY(makeOldSchema(c.db(), 15));
        QVERIFY(c.execAll({"INSERT INTO profiles (id, username, data_folder) VALUES (1, 'ann', 'p')",
                           // One day with a machine row of higher id and a machine-less row: the latter stays.
                           "INSERT INTO daily_summaries (id, profile_id, machine_id, date, ahi) VALUES (10, 1, 5, '2024-01-01', 1.5)",
                           "INSERT INTO daily_summaries (id, profile_id, machine_id, date, ahi) VALUES (7, 1, NULL, '2024-01-01', 2.5)",
                           // One day with two machine rows: the higher id stays.
                           "INSERT INTO daily_summaries (id, profile_id, machine_id, date, ahi) VALUES (11, 1, 5, '2024-01-02', 3.5)",
                           "INSERT INTO daily_summaries (id, profile_id, machine_id, date, ahi) VALUES (12, 1, 6, '2024-01-02', 4.5)"}));
        QVERIFY(DatabaseSchema::migrateV15ToV16(c.db()));
        QCOMPARE(rowText(c, "SELECT group_concat(id || ':' || date || ':' || ahi) FROM (SELECT * FROM daily_summaries ORDER BY id)"),
                 QStringLiteral("7:2024-01-01:2.5,12:2024-01-02:4.5"));
        QVERIFY(!hasColumn(c, "daily_summaries", "machine_id"));
        QVERIFY(!c.exec("INSERT INTO daily_summaries (profile_id, date) VALUES (1, '2024-01-02')"));
    }

    void unreportedChannelsBecomeNull()
    {
        SqliteConnection c(path());
        QVERIFY(makeOldSchema(c.db(), 18));
        SummaryData data{c};
        // Profile 1: one CPAP machine. Profile 2: two CPAP machines that report different channels.
        QVERIFY(data.profile(1) && data.profile(2));
        QVERIFY(data.machine(1, 1) && data.machine(2, 2) && data.machine(3, 2));
        QVERIFY(data.session(1, 1, 1) && data.session(2, 1, 1) && data.session(3, 2, 2) && data.session(4, 3, 2));
        QVERIFY(data.channel(1, 1, 4098, 4, 2.0) && data.channel(1, 1, 4099, 2, 1.0) && data.channel(1, 1, 4102, 1, 0.5)
                && data.channel(1, 1, 4364, 0, 0.0));
        QVERIFY(data.channel(2, 1, 4098, 0, 0.0) && data.channel(2, 1, 4113, 0, 0.0));
        QVERIFY(data.channel(3, 2, 4098, 3, 1.5));
        QVERIFY(data.channel(4, 2, 4097, 2, 1.0) && data.channel(4, 2, 4114, 1, 0.5) && data.channel(4, 2, 4113, 0, 0.0));
        const QString day = "INSERT INTO daily_summaries (profile_id, date, pressure_avg, pressure_max, leak_total_avg, "
                            "leak_total_max, spo2_avg, pulse_avg) VALUES (?, '2024-01-01', 0, 0, 5, 0, 0, 60)";
        QVERIFY(c.exec(day, {1}) && c.exec(day, {2}));

        QVERIFY(DatabaseSchema::migrateV18ToV19(c.db()));
        QCOMPARE(DatabaseSchema::getSchemaVersion(c.db()), 19);

        // clear_airway, obstructive, hypopnea, unclassified, rera, all_apnea, obstructive_hypopnea,
        // central_hypopnea, ahi, rdi, oahi, cahi, pressure_avg, pressure_95th, leak_total_avg, spo2_avg, pulse_avg
        QCOMPARE(summaryOf(c, 1), QStringLiteral("NULL,4,2,NULL,1,NULL,NULL,NULL,3,3.5,NULL,NULL,11.2,NULL,NULL,NULL,NULL"));
        QCOMPARE(summaryOf(c, 2), QStringLiteral("NULL,0,0,NULL,0,NULL,NULL,NULL,0,0,NULL,NULL,NULL,NULL,NULL,NULL,NULL"));
        QCOMPARE(summaryOf(c, 3), QStringLiteral("NULL,3,NULL,NULL,NULL,NULL,NULL,NULL,1.5,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL"));
        QCOMPARE(summaryOf(c, 4), QStringLiteral("2,NULL,NULL,NULL,NULL,NULL,NULL,1,1.5,NULL,0,1.5,NULL,NULL,NULL,NULL,NULL"));

        // A zero-count hypopnea row goes only where the machine reported neither hypopnea kind.
        QCOMPARE(rowText(c, "SELECT group_concat(session_id) FROM session_channels WHERE channel_id = 4113"),
                 QStringLiteral("4"));
        // Profile 1 keeps its day with the channels it never reported cleared; profile 2's mixed day goes.
        QCOMPARE(rowText(c, "SELECT clear_airway_count, obstructive_count, hypopnea_count, unclassified_count, rera_count, "
                            "all_apnea_count, obstructive_hypopnea_count, central_hypopnea_count, rdi, oahi, cahi, "
                            "pressure_avg, pressure_max, leak_total_avg, spo2_avg, pulse_avg "
                            "FROM daily_summaries WHERE profile_id = 1"),
                 QStringLiteral("NULL,0,0,NULL,0,NULL,NULL,NULL,0,NULL,NULL,NULL,NULL,5,NULL,60"));
        QCOMPARE(rowText(c, "SELECT COUNT(*) FROM daily_summaries WHERE profile_id = 2"), QStringLiteral("0"));
        QCOMPARE(rowText(c, "SELECT COUNT(*) FROM temp.sqlite_master"), QStringLiteral("0"));
    }

    void rebuildCoversItsMachineOnly_data()
    {
        QTest::addColumn<qint64>("machine");
        QTest::addColumn<QString>("rebuilt");
        QTest::newRow("one machine") << qint64(1) << "1";
        QTest::newRow("every machine (0)") << qint64(0) << "1,2";
        QTest::newRow("every machine (-1)") << qint64(-1) << "1,2";
    }
    void rebuildCoversItsMachineOnly()
    {
        QFETCH(qint64, machine);
        QFETCH(QString, rebuilt);
        SqliteConnection c(path());
        QVERIFY(DatabaseSchema::createSchema(c.db()));
        SummaryData data{c};
        QVERIFY(data.profile(1) && data.machine(1, 1) && data.machine(2, 1));
        QVERIFY(data.session(1, 1, 1) && data.session(2, 2, 1));
        QVERIFY(data.channel(1, 1, 4098, 2, 1.0) && data.channel(2, 1, 4098, 2, 1.0));

        // Twice in a row: the second run starts by dropping what the first left.
        QVERIFY(SessionSummariesRepository::rebuildFromChannels(c.db(), machine));
        QVERIFY(SessionSummariesRepository::rebuildFromChannels(c.db(), machine));
        QCOMPARE(rowText(c, "SELECT group_concat(session_id) FROM "
                            "(SELECT session_id FROM session_summaries WHERE obstructive_count = 2 ORDER BY session_id)"),
                 rebuilt);
        QCOMPARE(rowText(c, "SELECT COUNT(*) FROM session_summaries WHERE obstructive_count = 0 AND ahi = 0 "
                            "AND clear_airway_count = 0 AND pressure_avg = 11.2"),
                 QString::number(2 - rebuilt.split(',').size()));
    }

    void rebuildStopsAtTheFirstFailure()
    {
        SqliteConnection c(path());
        QVERIFY(DatabaseSchema::createSchema(c.db()));
        SummaryData data{c};
        QVERIFY(data.profile(1) && data.machine(1, 1) && data.session(1, 1, 1));
        QVERIFY(c.exec("CREATE TRIGGER frozen BEFORE UPDATE ON session_summaries BEGIN SELECT RAISE(ABORT, 'frozen'); END"));

        MessageLog log;
        QVERIFY(!SessionSummariesRepository::rebuildFromChannels(c.db(), 0));
        const QStringList criticals = log.messages(QtCriticalMsg);
        QCOMPARE(criticals.size(), 1);
        // The first count statement, cut to 80 characters.
        QVERIFY2(criticals.first().startsWith("SessionSummariesRepository::rebuildFromChannels failed: \"frozen"),
                 qPrintable(criticals.first()));
        QVERIFY2(criticals.first().endsWith(" in \"UPDATE session_summaries SET clear_airway_count = CASE WHEN EXISTS "
                                            "(SELECT 1 FRO\""),
                 qPrintable(criticals.first()));
        QCOMPARE(summaryOf(c, 1), QStringLiteral("0,0,0,0,0,0,0,0,0,0,0,0,11.2,0,20,95,60"));
    }
};

QUILM_TEST_GUILESS_MAIN(TestMigrations)
#include "tst_migrations.moc"
