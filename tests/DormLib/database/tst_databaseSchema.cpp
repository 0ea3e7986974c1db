#include <QtTest>

#include "DormLib/database/databaseSchema.h"
#include "support/messageLog.h"
#include "support/schemaInspection.h"
#include "support/sqliteConnection.h"
#include "support/testMain.h"

using namespace schemainspection;

namespace {

struct ExpectedIndex
{
    QString name;
    QString table;
    QString columns;
    bool unique;
    QString where = QString();
};

// The stored format, written down column by column. A change here is a change of the file
// format and needs a migration step.
// Tables in creation order: column declarations, then table constraints.
const QList<QPair<QString, QStringList>> kTables = {
    {"schema_version",
     {"version INTEGER PRIMARY KEY",
      "applied_at TEXT DEFAULT CURRENT_TIMESTAMP"}},
    {"profiles",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "username TEXT UNIQUE NOT NULL",
      "data_folder TEXT NOT NULL",
      "status TEXT DEFAULT 'active' CHECK(status IN ('active', 'missing', 'archived'))",
      "status_changed_at TEXT",
      "created_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "updated_at TEXT DEFAULT CURRENT_TIMESTAMP"}},
    {"machines",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "profile_id INTEGER NOT NULL",
      "machine_id INTEGER NOT NULL",
      "loader_name TEXT NOT NULL",
      "machine_type INTEGER NOT NULL",
      "brand TEXT",
      "model TEXT",
      "series TEXT",
      "serial_number TEXT",
      "model_number TEXT",
      "last_imported TEXT",
      "purge_date TEXT",
      "data_version INTEGER DEFAULT 0",
      "properties TEXT",
      "created_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE",
      "UNIQUE(profile_id, machine_id)"}},
    {"user_info",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "profile_id INTEGER NOT NULL UNIQUE",
      "dob TEXT",
      "first_name TEXT",
      "last_name TEXT",
      "address TEXT",
      "phone TEXT",
      "email TEXT",
      "country TEXT",
      "height REAL",
      "gender INTEGER",
      "timezone TEXT",
      "password_hash TEXT",
      "created_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "updated_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE"}},
    {"doctor_info",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "profile_id INTEGER NOT NULL UNIQUE",
      "name TEXT",
      "phone TEXT",
      "email TEXT",
      "practice_name TEXT",
      "address TEXT",
      "patient_id TEXT",
      "created_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "updated_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE"}},
    {"profile_preferences",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "profile_id INTEGER NOT NULL",
      "category TEXT NOT NULL",
      "key TEXT NOT NULL",
      "value TEXT",
      "blob_value BLOB",
      "data_type TEXT",
      "created_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "updated_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE",
      "UNIQUE(profile_id, category, key)"}},
    {"sessions",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "session_id INTEGER NOT NULL",
      "machine_id INTEGER NOT NULL",
      "start_time INTEGER NOT NULL",
      "end_time INTEGER NOT NULL",
      "duration INTEGER NOT NULL",
      "enabled INTEGER DEFAULT 1",
      "summary_only INTEGER DEFAULT 0",
      "no_settings INTEGER DEFAULT 0",
      "events_loaded INTEGER DEFAULT 0",
      "created_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "updated_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "FOREIGN KEY (machine_id) REFERENCES machines(id) ON DELETE CASCADE",
      "UNIQUE(machine_id, session_id)"}},
    {"session_settings",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "session_id INTEGER NOT NULL",
      "profile_id INTEGER NOT NULL",
      "channel_id INTEGER NOT NULL",
      "value REAL NOT NULL",
      "data_type TEXT",
      "json_value TEXT",
      "created_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "FOREIGN KEY (session_id) REFERENCES sessions(id) ON DELETE CASCADE",
      "FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE",
      "UNIQUE(session_id, channel_id)"}},
    {"session_channels",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "session_id INTEGER NOT NULL",
      "profile_id INTEGER NOT NULL",
      "channel_id INTEGER NOT NULL",
      "count INTEGER DEFAULT 0",
      "sum REAL DEFAULT 0",
      "avg REAL DEFAULT 0",
      "wavg REAL DEFAULT 0",
      "min REAL DEFAULT 0",
      "max REAL DEFAULT 0",
      "median REAL DEFAULT 0",
      "p90 REAL DEFAULT 0",
      "p95 REAL DEFAULT 0",
      "phys_min REAL DEFAULT 0",
      "phys_max REAL DEFAULT 0",
      "cph REAL DEFAULT 0",
      "sph REAL DEFAULT 0",
      "first_time INTEGER",
      "last_time INTEGER",
      "gain REAL DEFAULT 1.0",
      "created_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "FOREIGN KEY (session_id) REFERENCES sessions(id) ON DELETE CASCADE",
      "FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE",
      "UNIQUE(session_id, channel_id)"}},
    {"session_channel_values",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "session_channel_id INTEGER NOT NULL",
      "value INTEGER NOT NULL",
      "count INTEGER DEFAULT 0",
      "time_ms INTEGER DEFAULT 0",
      "created_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "FOREIGN KEY (session_channel_id) REFERENCES session_channels(id) ON DELETE CASCADE",
      "UNIQUE(session_channel_id, value)"}},
    {"respiratory_events",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "session_id INTEGER NOT NULL",
      "profile_id INTEGER NOT NULL",
      "channel_id INTEGER",
      "event_type INTEGER NOT NULL",
      "start_time INTEGER NOT NULL",
      "end_time INTEGER NOT NULL",
      "duration INTEGER NOT NULL",
      "desaturation REAL",
      "severity INTEGER",
      "created_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "FOREIGN KEY (session_id) REFERENCES sessions(id) ON DELETE CASCADE",
      "FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE"}},
    {"session_summaries",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "session_id INTEGER NOT NULL UNIQUE",
      "profile_id INTEGER NOT NULL",
      "ahi REAL DEFAULT 0",
      "rdi REAL DEFAULT 0",
      "obstructive_count INTEGER DEFAULT 0",
      "unclassified_count INTEGER DEFAULT 0",
      "hypopnea_count INTEGER DEFAULT 0",
      "rera_count INTEGER DEFAULT 0",
      "clear_airway_count INTEGER DEFAULT 0",
      "obstructive_hypopnea_count INTEGER DEFAULT 0",
      "central_hypopnea_count INTEGER DEFAULT 0",
      "all_apnea_count INTEGER DEFAULT 0",
      "oahi REAL DEFAULT 0",
      "cahi REAL DEFAULT 0",
      "pressure_avg REAL",
      "pressure_min REAL",
      "pressure_max REAL",
      "pressure_95th REAL",
      "leak_total_avg REAL",
      "leak_total_95th REAL",
      "leak_total_max REAL",
      "spo2_avg REAL",
      "spo2_min REAL",
      "pulse_avg REAL",
      "hours_used REAL DEFAULT 0",
      "mask_on_hours REAL DEFAULT 0",
      "created_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "updated_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "FOREIGN KEY (session_id) REFERENCES sessions(id) ON DELETE CASCADE",
      "FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE"}},
    {"session_slices",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "session_id INTEGER NOT NULL",
      "start_time INTEGER NOT NULL",
      "end_time INTEGER NOT NULL",
      "status INTEGER NOT NULL",
      "FOREIGN KEY (session_id) REFERENCES sessions(id) ON DELETE CASCADE"}},
    {"channels",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "profile_id INTEGER NOT NULL",
      "channel_id INTEGER NOT NULL",
      "channel_code TEXT NOT NULL",
      "type INTEGER",
      "enabled INTEGER NOT NULL DEFAULT 1",
      "default_color TEXT",
      "fullname TEXT",
      "label TEXT",
      "description TEXT",
      "lower_threshold REAL",
      "lower_threshold_color TEXT",
      "upper_threshold REAL",
      "upper_threshold_color TEXT",
      "show_in_overview INTEGER DEFAULT 0",
      "created_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "updated_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE",
      "UNIQUE(profile_id, channel_id)"}},
    {"channel_options",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "channel_id INTEGER NOT NULL",
      "option_key INTEGER NOT NULL",
      "option_value TEXT NOT NULL",
      "created_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "UNIQUE(channel_id, option_key)"}},
    {"daily_summaries",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "profile_id INTEGER NOT NULL",
      "date TEXT NOT NULL",
      "session_count INTEGER DEFAULT 0",
      "enabled_session_count INTEGER DEFAULT 0",
      "total_hours REAL DEFAULT 0",
      "mask_on_hours REAL DEFAULT 0",
      "ahi REAL DEFAULT 0",
      "rdi REAL DEFAULT 0",
      "obstructive_count INTEGER DEFAULT 0",
      "unclassified_count INTEGER DEFAULT 0",
      "hypopnea_count INTEGER DEFAULT 0",
      "rera_count INTEGER DEFAULT 0",
      "clear_airway_count INTEGER DEFAULT 0",
      "obstructive_hypopnea_count INTEGER DEFAULT 0",
      "central_hypopnea_count INTEGER DEFAULT 0",
      "all_apnea_count INTEGER DEFAULT 0",
      "oahi REAL DEFAULT 0",
      "cahi REAL DEFAULT 0",
      "pressure_avg REAL",
      "pressure_min REAL",
      "pressure_max REAL",
      "pressure_95th REAL",
      "leak_total_avg REAL",
      "leak_total_95th REAL",
      "leak_total_max REAL",
      "leak_unintentional_avg REAL",
      "spo2_avg REAL",
      "spo2_min REAL",
      "pulse_avg REAL",
      "pulse_min REAL",
      "pulse_max REAL",
      "is_compliant INTEGER DEFAULT 0",
      "has_oximetry INTEGER DEFAULT 0",
      "calculated_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "sessions_hash TEXT",
      "FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE",
      "UNIQUE(profile_id, date)"}},
    {"event_lists",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "session_id INTEGER NOT NULL",
      "profile_id INTEGER NOT NULL",
      "channel_id INTEGER NOT NULL",
      "eventlist_index INTEGER NOT NULL DEFAULT 0",
      "event_type INTEGER NOT NULL",
      "first_time INTEGER NOT NULL",
      "last_time INTEGER NOT NULL",
      "count INTEGER NOT NULL",
      "rate REAL NOT NULL DEFAULT 0",
      "gain REAL NOT NULL DEFAULT 1.0",
      "offset REAL NOT NULL DEFAULT 0.0",
      "min_value REAL NOT NULL DEFAULT 0.0",
      "max_value REAL NOT NULL DEFAULT 0.0",
      "dimension TEXT",
      "has_second_field INTEGER NOT NULL DEFAULT 0",
      "min2_value REAL",
      "max2_value REAL",
      "data_size INTEGER NOT NULL DEFAULT 0",
      "compressed_size INTEGER",
      "created_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "FOREIGN KEY (session_id) REFERENCES sessions(id) ON DELETE CASCADE",
      "FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE",
      "UNIQUE(session_id, channel_id, eventlist_index)"}},
    {"event_data",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "eventlist_id INTEGER NOT NULL",
      "data_blob BLOB",
      "data_compressed BLOB",
      "data2_blob BLOB",
      "data2_compressed BLOB",
      "time_blob BLOB",
      "time_compressed BLOB",
      "compression_method INTEGER NOT NULL DEFAULT 0",
      "checksum INTEGER",
      "created_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "FOREIGN KEY (eventlist_id) REFERENCES event_lists(id) ON DELETE CASCADE",
      "UNIQUE(eventlist_id)"}},
    {"report_tree",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "parent_id INTEGER",
      "name TEXT NOT NULL",
      "node_type TEXT NOT NULL CHECK(node_type IN ('root', 'folder', 'report'))",
      "source TEXT NOT NULL CHECK(source IN ('system', 'user'))",
      "description TEXT",
      "query TEXT",
      "display_order INTEGER DEFAULT 0",
      "created_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "updated_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "FOREIGN KEY (parent_id) REFERENCES report_tree(id) ON DELETE CASCADE",
      "UNIQUE(parent_id, name)"}},
    {"app_preferences",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "category TEXT NOT NULL DEFAULT 'general'",
      "key TEXT NOT NULL",
      "value TEXT",
      "blob_value BLOB",
      "data_type TEXT",
      "created_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "updated_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "UNIQUE(category, key)"}},
    {"graph_layouts",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "profile_id INTEGER",
      "view_name TEXT NOT NULL",
      "slot_index INTEGER NOT NULL DEFAULT 0",
      "is_current INTEGER NOT NULL DEFAULT 0",
      "description TEXT",
      "format_version INTEGER NOT NULL",
      "data BLOB NOT NULL",
      "created_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "updated_at TEXT DEFAULT CURRENT_TIMESTAMP",
      "FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE"}},
    {"device_time_corrections",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "machine_id INTEGER NOT NULL REFERENCES machines(id) ON DELETE CASCADE",
      "date_from TEXT    NOT NULL",
      "date_to TEXT",
      "type TEXT    NOT NULL CHECK(type IN ('timezone','travel','dst','reset','offset','drift'))",
      "offset_ms INTEGER",
      "c0_ms INTEGER",
      "c1 REAL DEFAULT 0.0",
      "reason TEXT",
      "applied_at TEXT NOT NULL DEFAULT (datetime('now'))",
      "undone_at TEXT"}},
    {"imported_files",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "machine_id INTEGER NOT NULL REFERENCES machines(id) ON DELETE CASCADE",
      "night TEXT    NOT NULL",
      "file_name TEXT    NOT NULL",
      "size INTEGER NOT NULL",
      "modified_at INTEGER NOT NULL",
      "content_hash TEXT    NOT NULL",
      "UNIQUE(machine_id, night, file_name)"}},
};

// The general index set: name, table, column list, unique.
const QList<ExpectedIndex> kIndexes = {
    {"idx_profiles_username", "profiles", "username", false},
    {"idx_machines_profile", "machines", "profile_id", false},
    {"idx_machines_serial", "machines", "serial_number", false},
    {"idx_machines_loader", "machines", "loader_name", false},
    {"idx_user_info_profile", "user_info", "profile_id", false},
    {"idx_doctor_info_profile", "doctor_info", "profile_id", false},
    {"idx_preferences_profile", "profile_preferences", "profile_id", false},
    {"idx_preferences_category", "profile_preferences", "profile_id, category", false},
    {"idx_preferences_key", "profile_preferences", "profile_id, category, key", false},
    {"idx_sessions_machine", "sessions", "machine_id", false},
    {"idx_sessions_time", "sessions", "start_time, end_time", false},
    {"idx_sessions_enabled", "sessions", "machine_id, enabled", false},
    {"idx_sessions_unique", "sessions", "machine_id, session_id", true},
    {"idx_session_settings_session", "session_settings", "session_id", false},
    {"idx_session_settings_channel", "session_settings", "session_id, channel_id", false},
    {"idx_session_channels_session", "session_channels", "session_id", false},
    {"idx_session_channels_channel", "session_channels", "channel_id", false},
    {"idx_session_channels_lookup", "session_channels", "session_id, channel_id", false},
    {"idx_respiratory_events_session", "respiratory_events", "session_id", false},
    {"idx_respiratory_events_type", "respiratory_events", "session_id, event_type", false},
    {"idx_respiratory_events_time", "respiratory_events", "start_time, end_time", false},
    {"idx_session_summaries_session", "session_summaries", "session_id", false},
    {"idx_session_summaries_ahi", "session_summaries", "ahi", false},
    {"idx_session_slices_session", "session_slices", "session_id", false},
    {"idx_session_slices_time", "session_slices", "start_time, end_time", false},
    {"idx_channels_profile", "channels", "profile_id", false},
    {"idx_channels_code", "channels", "channel_code", false},
    {"idx_channels_lookup", "channels", "profile_id, channel_id", false},
    {"idx_channel_options_channel", "channel_options", "channel_id", false},
    {"idx_channel_options_lookup", "channel_options", "channel_id, option_key", false},
    {"idx_daily_summaries_profile_date", "daily_summaries", "profile_id, date", false},
    {"idx_daily_summaries_ahi", "daily_summaries", "ahi", false},
    {"idx_daily_summaries_compliance", "daily_summaries", "profile_id, is_compliant", false},
    {"idx_daily_summaries_date_range", "daily_summaries", "profile_id, date DESC", false},
    {"idx_event_lists_session", "event_lists", "session_id", false},
    {"idx_event_lists_channel", "event_lists", "session_id, channel_id", false},
    {"idx_event_lists_type", "event_lists", "event_type", false},
    {"idx_event_lists_time", "event_lists", "session_id, first_time, last_time", false},
    {"idx_event_data_eventlist", "event_data", "eventlist_id", false},
    {"idx_session_summaries_profile", "session_summaries", "profile_id", false},
    {"idx_session_summaries_profile_date", "session_summaries", "profile_id, session_id", false},
    {"idx_session_settings_profile", "session_settings", "profile_id", false},
    {"idx_session_settings_profile_channel", "session_settings", "profile_id, channel_id", false},
    {"idx_session_channels_profile", "session_channels", "profile_id", false},
    {"idx_session_channels_profile_channel", "session_channels", "profile_id, channel_id", false},
    {"idx_event_lists_profile", "event_lists", "profile_id", false},
    {"idx_event_lists_profile_channel", "event_lists", "profile_id, channel_id", false},
    {"idx_respiratory_events_profile", "respiratory_events", "profile_id", false},
    {"idx_respiratory_events_profile_type", "respiratory_events", "profile_id, event_type", false},
};

// Indexes that a table's creator makes right after the table.
const QHash<QString, QList<ExpectedIndex>> kTableIndexes = {
    {"report_tree",
     {{"idx_report_tree_parent", "report_tree", "parent_id", false},
      {"idx_report_tree_source", "report_tree", "source", false},
      {"idx_report_tree_type", "report_tree", "node_type", false}}},
    {"graph_layouts",
     {{"idx_graph_layouts_named", "graph_layouts", "view_name, slot_index", true, "profile_id IS NULL"},
      {"idx_graph_layouts_current", "graph_layouts", "profile_id, view_name", true, "is_current = 1"}}},
    {"device_time_corrections",
     {{"idx_dtc_machine_date", "device_time_corrections", "machine_id, date_from, type, undone_at", false}}},
};

QString indexLine(const ExpectedIndex &index)
{
    QString sql = QStringLiteral("CREATE %1INDEX %2 ON %3(%4)")
                      .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), index.name, index.table, index.columns);
    if (!index.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + index.where;
    return QStringLiteral("index %1 ON %2: %3").arg(index.name, index.table, normalizedSql(sql));
}

// sqlite_master of a new database, in creation order.
QStringList expectedObjects()
{
    QStringList objects;
    for (const auto &table : kTables) {
        const QString sql = QStringLiteral("CREATE TABLE %1 (%2)").arg(table.first, table.second.join(QStringLiteral(", ")));
        objects << QStringLiteral("table %1 ON %1: %2").arg(table.first, normalizedSql(sql));
        for (const ExpectedIndex &index : kTableIndexes.value(table.first))
            objects << indexLine(index);
    }
    for (const ExpectedIndex &index : kIndexes)
        objects << indexLine(index);
    return objects;
}

using Creator = bool (*)(QSqlDatabase &);
const Creator kCreators[] = {
    &DatabaseSchema::createSchemaVersionTable,      &DatabaseSchema::createProfilesTable,
    &DatabaseSchema::createMachinesTable,           &DatabaseSchema::createUserInfoTable,
    &DatabaseSchema::createDoctorInfoTable,         &DatabaseSchema::createProfilePreferencesTable,
    &DatabaseSchema::createSessionsTable,           &DatabaseSchema::createSessionSettingsTable,
    &DatabaseSchema::createSessionChannelsTable,    &DatabaseSchema::createSessionChannelValuesTable,
    &DatabaseSchema::createRespiratoryEventsTable,  &DatabaseSchema::createSessionSummariesTable,
    &DatabaseSchema::createSessionSlicesTable,      &DatabaseSchema::createChannelsTable,
    &DatabaseSchema::createChannelOptionsTable,     &DatabaseSchema::createDailySummariesTable,
    &DatabaseSchema::createEventListsTable,         &DatabaseSchema::createEventDataTable,
    &DatabaseSchema::createReportTreeTable,         &DatabaseSchema::createAppPreferencesTable,
    &DatabaseSchema::createGraphLayoutsTable,       &DatabaseSchema::createDeviceTimeCorrectionsTable,
    &DatabaseSchema::createImportedFilesTable,
};

} // namespace

class TestDatabaseSchema : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("quilm.db")); }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(path());
    }

    void newDatabaseMatchesTheStoredFormat()
    {
        SqliteConnection connection(path());
        QVERIFY(connection.isOpen());
        MessageLog log;
        QVERIFY(DatabaseSchema::createSchema(connection.db()));
        QCOMPARE(log.messages(QtWarningMsg), QStringList());
        QCOMPARE(log.messages(QtCriticalMsg), QStringList());

        QCOMPARE(objectNames(connection.db(), QStringLiteral("table")).size(), 23);
        QCOMPARE(objectNames(connection.db(), QStringLiteral("index")).size(), 55);
        const QStringList expected = expectedObjects();
        const QStringList actual = schemaObjects(connection.db());
        for (int i = 0; i < qMin(expected.size(), actual.size()); ++i)
            QCOMPARE(actual[i], expected[i]);
        QCOMPARE(actual.size(), expected.size());

        QCOMPARE(connection.scalar(QStringLiteral("SELECT COUNT(*) FROM schema_version")).toInt(), 1);
        QCOMPARE(DatabaseSchema::getSchemaVersion(connection.db()), 20);
        QCOMPARE(connection.scalar(QStringLiteral("SELECT group_concat(name || '/' || node_type || '/' || source, ',') "
                                                  "FROM (SELECT * FROM report_tree WHERE parent_id IS NULL ORDER BY id)"))
                     .toString(),
                 QStringLiteral("System/root/system,User/root/user"));

        // Committed: another connection sees the whole schema.
        SqliteConnection other(path());
        QCOMPARE(schemaObjects(other.db()), actual);
    }

    void creatorsLeaveAnExistingSchemaAlone()
    {
        SqliteConnection connection(path());
        QVERIFY(DatabaseSchema::createSchema(connection.db()));
        QVERIFY(connection.exec(QStringLiteral("INSERT INTO profiles (username, data_folder) VALUES ('ann', 'a')")));
        const QStringList before = schemaObjects(connection.db());

        for (Creator create : kCreators)
            QVERIFY(create(connection.db()));
        QVERIFY(DatabaseSchema::createIndexes(connection.db()));
        QCOMPARE(schemaObjects(connection.db()), before);
        QCOMPARE(connection.scalar(QStringLiteral("SELECT username FROM profiles")).toString(), QStringLiteral("ann"));

        // Setting the version replaces the one row.
        QVERIFY(DatabaseSchema::setSchemaVersion(connection.db(), 7));
        QCOMPARE(connection.scalar(QStringLiteral("SELECT COUNT(*) FROM schema_version")).toInt(), 1);
        QCOMPARE(DatabaseSchema::getSchemaVersion(connection.db()), 7);
    }

    void failedCreationLeavesNothingBehind_data()
    {
        QTest::addColumn<QStringList>("planted");
        QTest::addColumn<QString>("critical");

        QTest::newRow("table name taken by an index")
            << QStringList{"CREATE TABLE planted (x)", "CREATE INDEX event_lists ON planted(x)"}
            << "DatabaseSchema: Failed to create event_lists table";
        QTest::newRow("version table of another shape")
            << QStringList{"CREATE TABLE schema_version (version INTEGER, note TEXT NOT NULL)"}
            << "DatabaseSchema: Failed to set schema version";
        QTest::newRow("report tree of another shape")
            << QStringList{"CREATE TABLE report_tree (id INTEGER PRIMARY KEY, label TEXT)"}
            << "DatabaseSchema: Failed to initialize report tree";
    }
    void failedCreationLeavesNothingBehind()
    {
        QFETCH(QStringList, planted);
        QFETCH(QString, critical);

        SqliteConnection connection(path());
        QVERIFY(connection.execAll(planted));
        const QStringList before = schemaObjects(connection.db());

        MessageLog log;
        QVERIFY(!DatabaseSchema::createSchema(connection.db()));
        QVERIFY2(log.messages(QtCriticalMsg).contains(critical), qPrintable(log.messages(QtCriticalMsg).join('\n')));

        QCOMPARE(schemaObjects(connection.db()), before);
        SqliteConnection other(path());
        QCOMPARE(schemaObjects(other.db()), before);
        // The connection is out of the failed transaction and usable.
        QVERIFY(connection.db().transaction());
        QVERIFY(connection.db().rollback());
    }

    void versionOfADatabaseWithoutOne_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<bool>("warned");
        QTest::newRow("no version table") << QStringList() << true;
        QTest::newRow("empty version table") << QStringList{"CREATE TABLE schema_version (version INTEGER PRIMARY KEY)"}
                                             << false;
    }
    void versionOfADatabaseWithoutOne()
    {
        QFETCH(QStringList, statements);
        QFETCH(bool, warned);
        SqliteConnection connection(path());
        QVERIFY(connection.execAll(statements));
        MessageLog log;
        QCOMPARE(DatabaseSchema::getSchemaVersion(connection.db()), 0);
        QCOMPARE(log.contains(QtWarningMsg, QStringLiteral("DatabaseSchema: Failed to get schema version:")), warned);
    }

    void indexesOfMissingTablesAreSkipped()
    {
        SqliteConnection connection(path());
        QVERIFY(DatabaseSchema::createProfilesTable(connection.db()));
        MessageLog log;
        QVERIFY(DatabaseSchema::createIndexes(connection.db()));
        QCOMPARE(objectNames(connection.db(), QStringLiteral("index")), QStringList{"idx_profiles_username"});
        const QStringList warnings = log.messages(QtWarningMsg);
        QCOMPARE(warnings.size(), 48);
        for (const QString &warning : warnings)
            QVERIFY(warning.startsWith(QStringLiteral("DatabaseSchema: Failed to create index: \"")));
    }
};

QUILM_TEST_GUILESS_MAIN(TestDatabaseSchema)
#include "tst_databaseSchema.moc"
