#include "DormLib/database/databaseSchema.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/reportsInitializer.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

// Table statements. They are the stored file format: the text of each lands in sqlite_master, and
// databases made years ago must keep reading the same way. Change only through a migration step.
namespace {

const char *const kSchemaVersionTable =
    "CREATE TABLE IF NOT EXISTS schema_version ("
    "    version INTEGER PRIMARY KEY,"
    "    applied_at TEXT DEFAULT CURRENT_TIMESTAMP"
    ")";

const char *const kProfilesTable =
    "CREATE TABLE IF NOT EXISTS profiles ("
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "    username TEXT UNIQUE NOT NULL,"
    "    data_folder TEXT NOT NULL,"
    "    status TEXT DEFAULT 'active' CHECK(status IN ('active', 'missing', 'archived')),"
    "    status_changed_at TEXT,"
    "    created_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    updated_at TEXT DEFAULT CURRENT_TIMESTAMP"
    ")";

const char *const kMachinesTable =
    "CREATE TABLE IF NOT EXISTS machines ("
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "    profile_id INTEGER NOT NULL,"
    "    machine_id INTEGER NOT NULL,"
    "    loader_name TEXT NOT NULL,"
    "    machine_type INTEGER NOT NULL,"
    "    brand TEXT,"
    "    model TEXT,"
    "    series TEXT,"
    "    serial_number TEXT,"
    "    model_number TEXT,"
    "    last_imported TEXT,"
    "    purge_date TEXT,"
    "    data_version INTEGER DEFAULT 0,"
    "    properties TEXT,"
    "    created_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE,"
    "    UNIQUE(profile_id, machine_id)"
    ")";

const char *const kUserInfoTable =
    "CREATE TABLE IF NOT EXISTS user_info ("
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "    profile_id INTEGER NOT NULL UNIQUE,"
    "    dob TEXT,"
    "    first_name TEXT,"
    "    last_name TEXT,"
    "    address TEXT,"
    "    phone TEXT,"
    "    email TEXT,"
    "    country TEXT,"
    "    height REAL,"
    "    gender INTEGER,"
    "    timezone TEXT,"
    "    password_hash TEXT,"
    "    created_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    updated_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE"
    ")";

const char *const kDoctorInfoTable =
    "CREATE TABLE IF NOT EXISTS doctor_info ("
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "    profile_id INTEGER NOT NULL UNIQUE,"
    "    name TEXT,"
    "    phone TEXT,"
    "    email TEXT,"
    "    practice_name TEXT,"
    "    address TEXT,"
    "    patient_id TEXT,"
    "    created_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    updated_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE"
    ")";

const char *const kProfilePreferencesTable =
    "CREATE TABLE IF NOT EXISTS profile_preferences ("
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "    profile_id INTEGER NOT NULL,"
    "    category TEXT NOT NULL,"
    "    key TEXT NOT NULL,"
    "    value TEXT,"
    "    blob_value BLOB,"
    "    data_type TEXT,"
    "    created_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    updated_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE,"
    "    UNIQUE(profile_id, category, key)"
    ")";

const char *const kSessionsTable =
    "CREATE TABLE IF NOT EXISTS sessions ("
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "    session_id INTEGER NOT NULL,"
    "    machine_id INTEGER NOT NULL,"
    "    start_time INTEGER NOT NULL,"
    "    end_time INTEGER NOT NULL,"
    "    duration INTEGER NOT NULL,"
    "    enabled INTEGER DEFAULT 1,"
    "    summary_only INTEGER DEFAULT 0,"
    "    no_settings INTEGER DEFAULT 0,"
    "    events_loaded INTEGER DEFAULT 0,"
    "    created_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    updated_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    FOREIGN KEY (machine_id) REFERENCES machines(id) ON DELETE CASCADE,"
    "    UNIQUE(machine_id, session_id)"
    ")";

const char *const kSessionSettingsTable =
    "CREATE TABLE IF NOT EXISTS session_settings ("
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "    session_id INTEGER NOT NULL,"
    "    profile_id INTEGER NOT NULL,"
    "    channel_id INTEGER NOT NULL,"
    "    value REAL NOT NULL,"
    "    data_type TEXT,"
    "    json_value TEXT,"
    "    created_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    FOREIGN KEY (session_id) REFERENCES sessions(id) ON DELETE CASCADE,"
    "    FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE,"
    "    UNIQUE(session_id, channel_id)"
    ")";

const char *const kSessionChannelsTable =
    "CREATE TABLE IF NOT EXISTS session_channels ("
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "    session_id INTEGER NOT NULL,"
    "    profile_id INTEGER NOT NULL,"
    "    channel_id INTEGER NOT NULL,"
    "    count INTEGER DEFAULT 0,"
    "    sum REAL DEFAULT 0,"
    "    avg REAL DEFAULT 0,"
    "    wavg REAL DEFAULT 0,"
    "    min REAL DEFAULT 0,"
    "    max REAL DEFAULT 0,"
    "    median REAL DEFAULT 0,"
    "    p90 REAL DEFAULT 0,"
    "    p95 REAL DEFAULT 0,"
    "    phys_min REAL DEFAULT 0,"
    "    phys_max REAL DEFAULT 0,"
    "    cph REAL DEFAULT 0,"
    "    sph REAL DEFAULT 0,"
    "    first_time INTEGER,"
    "    last_time INTEGER,"
    "    gain REAL DEFAULT 1.0,"
    "    created_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    FOREIGN KEY (session_id) REFERENCES sessions(id) ON DELETE CASCADE,"
    "    FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE,"
    "    UNIQUE(session_id, channel_id)"
    ")";

const char *const kSessionChannelValuesTable =
    "CREATE TABLE IF NOT EXISTS session_channel_values ("
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "    session_channel_id INTEGER NOT NULL,"
    "    value INTEGER NOT NULL,"
    "    count INTEGER DEFAULT 0,"
    "    time_ms INTEGER DEFAULT 0,"
    "    created_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    FOREIGN KEY (session_channel_id) REFERENCES session_channels(id) ON DELETE CASCADE,"
    "    UNIQUE(session_channel_id, value)"
    ")";

const char *const kRespiratoryEventsTable =
    "CREATE TABLE IF NOT EXISTS respiratory_events ("
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "    session_id INTEGER NOT NULL,"
    "    profile_id INTEGER NOT NULL,"
    "    channel_id INTEGER,"
    "    event_type INTEGER NOT NULL,"
    "    start_time INTEGER NOT NULL,"
    "    end_time INTEGER NOT NULL,"
    "    duration INTEGER NOT NULL,"
    "    desaturation REAL,"
    "    severity INTEGER,"
    "    created_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    FOREIGN KEY (session_id) REFERENCES sessions(id) ON DELETE CASCADE,"
    "    FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE"
    ")";

const char *const kSessionSummariesTable =
    "CREATE TABLE IF NOT EXISTS session_summaries ("
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "    session_id INTEGER NOT NULL UNIQUE,"
    "    profile_id INTEGER NOT NULL,"
    "    ahi REAL DEFAULT 0,"
    "    rdi REAL DEFAULT 0,"
    "    obstructive_count INTEGER DEFAULT 0,"
    "    unclassified_count INTEGER DEFAULT 0,"
    "    hypopnea_count INTEGER DEFAULT 0,"
    "    rera_count INTEGER DEFAULT 0,"
    "    clear_airway_count INTEGER DEFAULT 0,"
    "    obstructive_hypopnea_count INTEGER DEFAULT 0,"
    "    central_hypopnea_count INTEGER DEFAULT 0,"
    "    all_apnea_count INTEGER DEFAULT 0,"
    "    oahi REAL DEFAULT 0,"
    "    cahi REAL DEFAULT 0,"
    "    pressure_avg REAL,"
    "    pressure_min REAL,"
    "    pressure_max REAL,"
    "    pressure_95th REAL,"
    "    leak_total_avg REAL,"
    "    leak_total_95th REAL,"
    "    leak_total_max REAL,"
    "    spo2_avg REAL,"
    "    spo2_min REAL,"
    "    pulse_avg REAL,"
    "    hours_used REAL DEFAULT 0,"
    "    mask_on_hours REAL DEFAULT 0,"
    "    created_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    updated_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    FOREIGN KEY (session_id) REFERENCES sessions(id) ON DELETE CASCADE,"
    "    FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE"
    ")";

const char *const kSessionSlicesTable =
    "CREATE TABLE IF NOT EXISTS session_slices ("
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "    session_id INTEGER NOT NULL,"
    "    start_time INTEGER NOT NULL,"
    "    end_time INTEGER NOT NULL,"
    "    status INTEGER NOT NULL,"
    "    FOREIGN KEY (session_id) REFERENCES sessions(id) ON DELETE CASCADE"
    ")";

const char *const kChannelsTable =
    "CREATE TABLE IF NOT EXISTS channels ("
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "    profile_id INTEGER NOT NULL,"
    "    channel_id INTEGER NOT NULL,"
    "    channel_code TEXT NOT NULL,"
    "    type INTEGER,"
    "    enabled INTEGER NOT NULL DEFAULT 1,"
    "    default_color TEXT,"
    "    fullname TEXT,"
    "    label TEXT,"
    "    description TEXT,"
    "    lower_threshold REAL,"
    "    lower_threshold_color TEXT,"
    "    upper_threshold REAL,"
    "    upper_threshold_color TEXT,"
    "    show_in_overview INTEGER DEFAULT 0,"
    "    created_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    updated_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE,"
    "    UNIQUE(profile_id, channel_id)"
    ")";

const char *const kChannelOptionsTable =
    "CREATE TABLE IF NOT EXISTS channel_options ("
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "    channel_id INTEGER NOT NULL,"
    "    option_key INTEGER NOT NULL,"
    "    option_value TEXT NOT NULL,"
    "    created_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    UNIQUE(channel_id, option_key)"
    ")";

const char *const kDailySummariesTable =
    "CREATE TABLE IF NOT EXISTS daily_summaries ("
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "    profile_id INTEGER NOT NULL,"
    "    date TEXT NOT NULL,"
    "    session_count INTEGER DEFAULT 0,"
    "    enabled_session_count INTEGER DEFAULT 0,"
    "    total_hours REAL DEFAULT 0,"
    "    mask_on_hours REAL DEFAULT 0,"
    "    ahi REAL DEFAULT 0,"
    "    rdi REAL DEFAULT 0,"
    "    obstructive_count INTEGER DEFAULT 0,"
    "    unclassified_count INTEGER DEFAULT 0,"
    "    hypopnea_count INTEGER DEFAULT 0,"
    "    rera_count INTEGER DEFAULT 0,"
    "    clear_airway_count INTEGER DEFAULT 0,"
    "    obstructive_hypopnea_count INTEGER DEFAULT 0,"
    "    central_hypopnea_count INTEGER DEFAULT 0,"
    "    all_apnea_count INTEGER DEFAULT 0,"
    "    oahi REAL DEFAULT 0,"
    "    cahi REAL DEFAULT 0,"
    "    pressure_avg REAL,"
    "    pressure_min REAL,"
    "    pressure_max REAL,"
    "    pressure_95th REAL,"
    "    leak_total_avg REAL,"
    "    leak_total_95th REAL,"
    "    leak_total_max REAL,"
    "    leak_unintentional_avg REAL,"
    "    spo2_avg REAL,"
    "    spo2_min REAL,"
    "    pulse_avg REAL,"
    "    pulse_min REAL,"
    "    pulse_max REAL,"
    "    is_compliant INTEGER DEFAULT 0,"
    "    has_oximetry INTEGER DEFAULT 0,"
    "    calculated_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    sessions_hash TEXT,"
    "    FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE,"
    "    UNIQUE(profile_id, date)"
    ")";

const char *const kEventListsTable =
    "CREATE TABLE IF NOT EXISTS event_lists ("
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "    session_id INTEGER NOT NULL,"
    "    profile_id INTEGER NOT NULL,"
    "    channel_id INTEGER NOT NULL,"
    "    eventlist_index INTEGER NOT NULL DEFAULT 0,"
    "    event_type INTEGER NOT NULL,"
    "    first_time INTEGER NOT NULL,"
    "    last_time INTEGER NOT NULL,"
    "    count INTEGER NOT NULL,"
    "    rate REAL NOT NULL DEFAULT 0,"
    "    gain REAL NOT NULL DEFAULT 1.0,"
    "    offset REAL NOT NULL DEFAULT 0.0,"
    "    min_value REAL NOT NULL DEFAULT 0.0,"
    "    max_value REAL NOT NULL DEFAULT 0.0,"
    "    dimension TEXT,"
    "    has_second_field INTEGER NOT NULL DEFAULT 0,"
    "    min2_value REAL,"
    "    max2_value REAL,"
    "    data_size INTEGER NOT NULL DEFAULT 0,"
    "    compressed_size INTEGER,"
    "    created_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    FOREIGN KEY (session_id) REFERENCES sessions(id) ON DELETE CASCADE,"
    "    FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE,"
    "    UNIQUE(session_id, channel_id, eventlist_index)"
    ")";

const char *const kEventDataTable =
    "CREATE TABLE IF NOT EXISTS event_data ("
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "    eventlist_id INTEGER NOT NULL,"
    "    data_blob BLOB,"
    "    data_compressed BLOB,"
    "    data2_blob BLOB,"
    "    data2_compressed BLOB,"
    "    time_blob BLOB,"
    "    time_compressed BLOB,"
    "    compression_method INTEGER NOT NULL DEFAULT 0,"
    "    checksum INTEGER,"
    "    created_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    FOREIGN KEY (eventlist_id) REFERENCES event_lists(id) ON DELETE CASCADE,"
    "    UNIQUE(eventlist_id)"
    ")";

const char *const kReportTreeTable =
    "CREATE TABLE IF NOT EXISTS report_tree ("
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "    parent_id INTEGER,"
    "    name TEXT NOT NULL,"
    "    node_type TEXT NOT NULL CHECK(node_type IN ('root', 'folder', 'report')),"
    "    source TEXT NOT NULL CHECK(source IN ('system', 'user')),"
    "    description TEXT,"
    "    query TEXT,"
    "    display_order INTEGER DEFAULT 0,"
    "    created_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    updated_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    FOREIGN KEY (parent_id) REFERENCES report_tree(id) ON DELETE CASCADE,"
    "    UNIQUE(parent_id, name)"
    ")";

const char *const kAppPreferencesTable =
    "CREATE TABLE IF NOT EXISTS app_preferences ("
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "    category TEXT NOT NULL DEFAULT 'general',"
    "    key TEXT NOT NULL,"
    "    value TEXT,"
    "    blob_value BLOB,"
    "    data_type TEXT,"
    "    created_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    updated_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    UNIQUE(category, key)"
    ")";

const char *const kGraphLayoutsTable =
    "CREATE TABLE IF NOT EXISTS graph_layouts ("
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "    profile_id INTEGER,"
    "    view_name TEXT NOT NULL,"
    "    slot_index INTEGER NOT NULL DEFAULT 0,"
    "    is_current INTEGER NOT NULL DEFAULT 0,"
    "    description TEXT,"
    "    format_version INTEGER NOT NULL,"
    "    data BLOB NOT NULL,"
    "    created_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    updated_at TEXT DEFAULT CURRENT_TIMESTAMP,"
    "    FOREIGN KEY (profile_id) REFERENCES profiles(id) ON DELETE CASCADE"
    ")";

const char *const kDeviceTimeCorrectionsTable =
    "CREATE TABLE IF NOT EXISTS device_time_corrections (\n"
    "    id          INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    machine_id  INTEGER NOT NULL REFERENCES machines(id) ON DELETE CASCADE,\n"
    "    date_from   TEXT    NOT NULL,\n"
    "    date_to     TEXT,\n"
    "    type        TEXT    NOT NULL CHECK(type IN ('timezone','travel','dst','reset','offset','drift')),\n"
    "    offset_ms   INTEGER,\n"
    "    c0_ms       INTEGER,\n"
    "    c1          REAL DEFAULT 0.0,\n"
    "    reason      TEXT,\n"
    "    applied_at  TEXT NOT NULL DEFAULT (datetime('now')),\n"
    "    undone_at   TEXT\n"
    ")";

// What an import read for each stored night of a machine: one row per file (name as on the
// card, size, last change of the file in ms since the epoch, hash of its bytes). A later import
// compares the card's files with them to find nights that must be read again.
const char *const kImportedFilesTable =
    "CREATE TABLE IF NOT EXISTS imported_files (\n"
    "    id           INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    machine_id   INTEGER NOT NULL REFERENCES machines(id) ON DELETE CASCADE,\n"
    "    night        TEXT    NOT NULL,\n"
    "    file_name    TEXT    NOT NULL,\n"
    "    size         INTEGER NOT NULL,\n"
    "    modified_at  INTEGER NOT NULL,\n"
    "    content_hash TEXT    NOT NULL,\n"
    "    UNIQUE(machine_id, night, file_name)\n"
    ")";

const char *const kReportTreeIndexes[][2] = {
    {"CREATE INDEX IF NOT EXISTS idx_report_tree_parent ON report_tree(parent_id)",
     "DatabaseSchema: Failed to create report_tree parent index:"},
    {"CREATE INDEX IF NOT EXISTS idx_report_tree_source ON report_tree(source)",
     "DatabaseSchema: Failed to create report_tree source index:"},
    {"CREATE INDEX IF NOT EXISTS idx_report_tree_type ON report_tree(node_type)",
     "DatabaseSchema: Failed to create report_tree type index:"},
};

const char *const kGraphLayoutsIndexes[][2] = {
    {"CREATE UNIQUE INDEX IF NOT EXISTS idx_graph_layouts_named ON graph_layouts(view_name, slot_index) "
     "WHERE profile_id IS NULL",
     "DatabaseSchema: Failed to create idx_graph_layouts_named:"},
    {"CREATE UNIQUE INDEX IF NOT EXISTS idx_graph_layouts_current ON graph_layouts(profile_id, view_name) "
     "WHERE is_current = 1",
     "DatabaseSchema: Failed to create idx_graph_layouts_current:"},
};

const char *const kDeviceTimeCorrectionsIndex =
    "CREATE INDEX IF NOT EXISTS idx_dtc_machine_date ON device_time_corrections(machine_id, date_from, type, undone_at)";

// The general index set, in creation order.
const char *const kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS idx_profiles_username ON profiles(username)",
    "CREATE INDEX IF NOT EXISTS idx_machines_profile ON machines(profile_id)",
    "CREATE INDEX IF NOT EXISTS idx_machines_serial ON machines(serial_number)",
    "CREATE INDEX IF NOT EXISTS idx_machines_loader ON machines(loader_name)",
    "CREATE INDEX IF NOT EXISTS idx_user_info_profile ON user_info(profile_id)",
    "CREATE INDEX IF NOT EXISTS idx_doctor_info_profile ON doctor_info(profile_id)",
    "CREATE INDEX IF NOT EXISTS idx_preferences_profile ON profile_preferences(profile_id)",
    "CREATE INDEX IF NOT EXISTS idx_preferences_category ON profile_preferences(profile_id, category)",
    "CREATE INDEX IF NOT EXISTS idx_preferences_key ON profile_preferences(profile_id, category, key)",
    "CREATE INDEX IF NOT EXISTS idx_sessions_machine ON sessions(machine_id)",
    "CREATE INDEX IF NOT EXISTS idx_sessions_time ON sessions(start_time, end_time)",
    "CREATE INDEX IF NOT EXISTS idx_sessions_enabled ON sessions(machine_id, enabled)",
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_sessions_unique ON sessions(machine_id, session_id)",
    "CREATE INDEX IF NOT EXISTS idx_session_settings_session ON session_settings(session_id)",
    "CREATE INDEX IF NOT EXISTS idx_session_settings_channel ON session_settings(session_id, channel_id)",
    "CREATE INDEX IF NOT EXISTS idx_session_channels_session ON session_channels(session_id)",
    "CREATE INDEX IF NOT EXISTS idx_session_channels_channel ON session_channels(channel_id)",
    "CREATE INDEX IF NOT EXISTS idx_session_channels_lookup ON session_channels(session_id, channel_id)",
    "CREATE INDEX IF NOT EXISTS idx_respiratory_events_session ON respiratory_events(session_id)",
    "CREATE INDEX IF NOT EXISTS idx_respiratory_events_type ON respiratory_events(session_id, event_type)",
    "CREATE INDEX IF NOT EXISTS idx_respiratory_events_time ON respiratory_events(start_time, end_time)",
    "CREATE INDEX IF NOT EXISTS idx_session_summaries_session ON session_summaries(session_id)",
    "CREATE INDEX IF NOT EXISTS idx_session_summaries_ahi ON session_summaries(ahi)",
    "CREATE INDEX IF NOT EXISTS idx_session_slices_session ON session_slices(session_id)",
    "CREATE INDEX IF NOT EXISTS idx_session_slices_time ON session_slices(start_time, end_time)",
    "CREATE INDEX IF NOT EXISTS idx_channels_profile ON channels(profile_id)",
    "CREATE INDEX IF NOT EXISTS idx_channels_code ON channels(channel_code)",
    "CREATE INDEX IF NOT EXISTS idx_channels_lookup ON channels(profile_id, channel_id)",
    "CREATE INDEX IF NOT EXISTS idx_channel_options_channel ON channel_options(channel_id)",
    "CREATE INDEX IF NOT EXISTS idx_channel_options_lookup ON channel_options(channel_id, option_key)",
    "CREATE INDEX IF NOT EXISTS idx_daily_summaries_profile_date ON daily_summaries(profile_id, date)",
    "CREATE INDEX IF NOT EXISTS idx_daily_summaries_ahi ON daily_summaries(ahi)",
    "CREATE INDEX IF NOT EXISTS idx_daily_summaries_compliance ON daily_summaries(profile_id, is_compliant)",
    "CREATE INDEX IF NOT EXISTS idx_daily_summaries_date_range ON daily_summaries(profile_id, date DESC)",
    "CREATE INDEX IF NOT EXISTS idx_event_lists_session ON event_lists(session_id)",
    "CREATE INDEX IF NOT EXISTS idx_event_lists_channel ON event_lists(session_id, channel_id)",
    "CREATE INDEX IF NOT EXISTS idx_event_lists_type ON event_lists(event_type)",
    "CREATE INDEX IF NOT EXISTS idx_event_lists_time ON event_lists(session_id, first_time, last_time)",
    "CREATE INDEX IF NOT EXISTS idx_event_data_eventlist ON event_data(eventlist_id)",
    "CREATE INDEX IF NOT EXISTS idx_session_summaries_profile ON session_summaries(profile_id)",
    "CREATE INDEX IF NOT EXISTS idx_session_summaries_profile_date ON session_summaries(profile_id, session_id)",
    "CREATE INDEX IF NOT EXISTS idx_session_settings_profile ON session_settings(profile_id)",
    "CREATE INDEX IF NOT EXISTS idx_session_settings_profile_channel ON session_settings(profile_id, channel_id)",
    "CREATE INDEX IF NOT EXISTS idx_session_channels_profile ON session_channels(profile_id)",
    "CREATE INDEX IF NOT EXISTS idx_session_channels_profile_channel ON session_channels(profile_id, channel_id)",
    "CREATE INDEX IF NOT EXISTS idx_event_lists_profile ON event_lists(profile_id)",
    "CREATE INDEX IF NOT EXISTS idx_event_lists_profile_channel ON event_lists(profile_id, channel_id)",
    "CREATE INDEX IF NOT EXISTS idx_respiratory_events_profile ON respiratory_events(profile_id)",
    "CREATE INDEX IF NOT EXISTS idx_respiratory_events_profile_type ON respiratory_events(profile_id, event_type)",
};

void reportFailure(const char *context, const QSqlQuery &query)
{
    DatabaseManager::instance().checkQueryError(QLatin1String("DatabaseSchema::") + QLatin1String(context), query);
}

// The common creator: one statement, a debug line on success, a critical line and the error
// check on failure.
bool createTable(QSqlDatabase &db, const char *table, const char *creator, const char *sql)
{
    QSqlQuery query(db);
    if (!query.exec(QString::fromLatin1(sql))) {
        qCritical() << "DatabaseSchema: Failed to create" << table << "table:" << query.lastError().text();
        reportFailure(creator, query);
        return false;
    }
    qDebug() << "DatabaseSchema:" << table << "table created";
    return true;
}

// Creation order of the tables: each is made before any table that refers to it.
struct TableStep
{
    bool (*create)(QSqlDatabase &);
    const char *table;
};

const TableStep kCreationOrder[] = {
    {&DatabaseSchema::createSchemaVersionTable, "schema_version"},
    {&DatabaseSchema::createProfilesTable, "profiles"},
    {&DatabaseSchema::createMachinesTable, "machines"},
    {&DatabaseSchema::createUserInfoTable, "user_info"},
    {&DatabaseSchema::createDoctorInfoTable, "doctor_info"},
    {&DatabaseSchema::createProfilePreferencesTable, "profile_preferences"},
    {&DatabaseSchema::createSessionsTable, "sessions"},
    {&DatabaseSchema::createSessionSettingsTable, "session_settings"},
    {&DatabaseSchema::createSessionChannelsTable, "session_channels"},
    {&DatabaseSchema::createSessionChannelValuesTable, "session_channel_values"},
    {&DatabaseSchema::createRespiratoryEventsTable, "respiratory_events"},
    {&DatabaseSchema::createSessionSummariesTable, "session_summaries"},
    {&DatabaseSchema::createSessionSlicesTable, "session_slices"},
    {&DatabaseSchema::createChannelsTable, "channels"},
    {&DatabaseSchema::createChannelOptionsTable, "channel_options"},
    {&DatabaseSchema::createDailySummariesTable, "daily_summaries"},
    {&DatabaseSchema::createEventListsTable, "event_lists"},
    {&DatabaseSchema::createEventDataTable, "event_data"},
    {&DatabaseSchema::createReportTreeTable, "report_tree"},
    {&DatabaseSchema::createAppPreferencesTable, "app_preferences"},
    {&DatabaseSchema::createGraphLayoutsTable, "graph_layouts"},
    {&DatabaseSchema::createDeviceTimeCorrectionsTable, "device_time_corrections"},
    {&DatabaseSchema::createImportedFilesTable, "imported_files"},
};

} // namespace

bool DatabaseSchema::createSchema(QSqlDatabase &db)
{
    qDebug() << "DatabaseSchema: Creating schema...";

    // One transaction for the whole build: a creation that stops half-way leaves an empty file,
    // not one that later reads as a damaged database.
    if (!db.transaction()) {
        qCritical() << "DatabaseSchema: Failed to start schema transaction:" << db.lastError().text();
        return false;
    }
    const auto abandon = [&db]() {
        if (!db.rollback())
            qWarning() << "DatabaseSchema: Failed to roll back schema creation:" << db.lastError().text();
        return false;
    };

    for (const TableStep &step : kCreationOrder) {
        if (!step.create(db)) {
            qCritical() << "DatabaseSchema: Failed to create" << step.table << "table";
            return abandon();
        }
    }

    createIndexes(db);

    if (!setSchemaVersion(db, CURRENT_SCHEMA_VERSION)) {
        qCritical() << "DatabaseSchema: Failed to set schema version";
        return abandon();
    }

    if (!ReportsInitializer::initialize(db)) {
        qCritical() << "DatabaseSchema: Failed to initialize report tree";
        return abandon();
    }

    if (!db.commit()) {
        qCritical() << "DatabaseSchema: Failed to commit schema:" << db.lastError().text();
        return abandon();
    }

    qDebug() << "DatabaseSchema: Schema creation complete";
    return true;
}

bool DatabaseSchema::createSchemaVersionTable(QSqlDatabase &db)
{
    return createTable(db, "schema_version", "createSchemaVersionTable", kSchemaVersionTable);
}

bool DatabaseSchema::createProfilesTable(QSqlDatabase &db)
{
    return createTable(db, "profiles", "createProfilesTable", kProfilesTable);
}

bool DatabaseSchema::createMachinesTable(QSqlDatabase &db)
{
    return createTable(db, "machines", "createMachinesTable", kMachinesTable);
}

bool DatabaseSchema::createUserInfoTable(QSqlDatabase &db)
{
    return createTable(db, "user_info", "createUserInfoTable", kUserInfoTable);
}

bool DatabaseSchema::createDoctorInfoTable(QSqlDatabase &db)
{
    return createTable(db, "doctor_info", "createDoctorInfoTable", kDoctorInfoTable);
}

bool DatabaseSchema::createProfilePreferencesTable(QSqlDatabase &db)
{
    return createTable(db, "profile_preferences", "createProfilePreferencesTable", kProfilePreferencesTable);
}

bool DatabaseSchema::createSessionsTable(QSqlDatabase &db)
{
    return createTable(db, "sessions", "createSessionsTable", kSessionsTable);
}

bool DatabaseSchema::createSessionSettingsTable(QSqlDatabase &db)
{
    return createTable(db, "session_settings", "createSessionSettingsTable", kSessionSettingsTable);
}

bool DatabaseSchema::createSessionChannelsTable(QSqlDatabase &db)
{
    return createTable(db, "session_channels", "createSessionChannelsTable", kSessionChannelsTable);
}

bool DatabaseSchema::createSessionChannelValuesTable(QSqlDatabase &db)
{
    return createTable(db, "session_channel_values", "createSessionChannelValuesTable",
                       kSessionChannelValuesTable);
}

bool DatabaseSchema::createRespiratoryEventsTable(QSqlDatabase &db)
{
    return createTable(db, "respiratory_events", "createRespiratoryEventsTable", kRespiratoryEventsTable);
}

bool DatabaseSchema::createSessionSummariesTable(QSqlDatabase &db)
{
    return createTable(db, "session_summaries", "createSessionSummariesTable", kSessionSummariesTable);
}

bool DatabaseSchema::createSessionSlicesTable(QSqlDatabase &db)
{
    return createTable(db, "session_slices", "createSessionSlicesTable", kSessionSlicesTable);
}

bool DatabaseSchema::createChannelsTable(QSqlDatabase &db)
{
    return createTable(db, "channels", "createChannelsTable", kChannelsTable);
}

bool DatabaseSchema::createChannelOptionsTable(QSqlDatabase &db)
{
    return createTable(db, "channel_options", "createChannelOptionsTable", kChannelOptionsTable);
}

bool DatabaseSchema::createDailySummariesTable(QSqlDatabase &db)
{
    return createTable(db, "daily_summaries", "createDailySummariesTable", kDailySummariesTable);
}

bool DatabaseSchema::createEventListsTable(QSqlDatabase &db)
{
    return createTable(db, "event_lists", "createEventListsTable", kEventListsTable);
}

bool DatabaseSchema::createEventDataTable(QSqlDatabase &db)
{
    return createTable(db, "event_data", "createEventDataTable", kEventDataTable);
}

bool DatabaseSchema::createReportTreeTable(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QString::fromLatin1(kReportTreeTable))) {
        qCritical() << "DatabaseSchema: Failed to create report_tree table:" << query.lastError().text();
        reportFailure("createReportTreeTable", query);
        return false;
    }
    // The tree works without these indexes, only more slowly.
    for (const auto &index : kReportTreeIndexes) {
        if (!query.exec(QString::fromLatin1(index[0])))
            qWarning() << index[1] << query.lastError().text();
    }
    qDebug() << "DatabaseSchema: report_tree table created";
    return true;
}

bool DatabaseSchema::createAppPreferencesTable(QSqlDatabase &db)
{
    return createTable(db, "app_preferences", "createAppPreferencesTable", kAppPreferencesTable);
}

bool DatabaseSchema::createGraphLayoutsTable(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QString::fromLatin1(kGraphLayoutsTable))) {
        qCritical() << "DatabaseSchema: Failed to create graph_layouts table:" << query.lastError().text();
        reportFailure("createGraphLayoutsTable", query);
        return false;
    }
    // The layout upserts name these partial indexes as their conflict targets: without them the
    // repository cannot store a layout, so a missing index fails the table.
    for (const auto &index : kGraphLayoutsIndexes) {
        if (!query.exec(QString::fromLatin1(index[0]))) {
            qCritical() << index[1] << query.lastError().text();
            reportFailure("createGraphLayoutsTable", query);
            return false;
        }
    }
    qDebug() << "DatabaseSchema: graph_layouts table created";
    return true;
}

bool DatabaseSchema::createDeviceTimeCorrectionsTable(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QString::fromLatin1(kDeviceTimeCorrectionsTable))) {
        qCritical() << "DatabaseSchema: Failed to create device_time_corrections:" << query.lastError().text();
        reportFailure("createDeviceTimeCorrectionsTable", query);
        return false;
    }
    if (!query.exec(QString::fromLatin1(kDeviceTimeCorrectionsIndex))) {
        qCritical() << "DatabaseSchema: Failed to create idx_dtc_machine_date:" << query.lastError().text();
        reportFailure("createDeviceTimeCorrectionsTable", query);
        return false;
    }
    return true;
}

bool DatabaseSchema::createImportedFilesTable(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QString::fromLatin1(kImportedFilesTable))) {
        qCritical() << "DatabaseSchema: Failed to create imported_files:" << query.lastError().text();
        reportFailure("createImportedFilesTable", query);
        return false;
    }
    return true;
}

bool DatabaseSchema::createIndexes(QSqlDatabase &db)
{
    QSqlQuery query(db);
    for (const char *statement : kIndexes) {
        // A missing index only slows queries down; the tables' own constraints still hold.
        if (!query.exec(QString::fromLatin1(statement)))
            qWarning() << "DatabaseSchema: Failed to create index:" << query.lastError().text();
    }
    qDebug() << "DatabaseSchema: Indexes created";
    return true;
}

int DatabaseSchema::getSchemaVersion(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT version FROM schema_version LIMIT 1"))) {
        qWarning() << "DatabaseSchema: Failed to get schema version:" << query.lastError().text();
        reportFailure("getSchemaVersion", query);
        return 0;
    }
    if (query.next())
        return query.value(0).toInt();
    return 0;
}

bool DatabaseSchema::setSchemaVersion(QSqlDatabase &db, int version)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("DELETE FROM schema_version")))
        qWarning() << "DatabaseSchema: Failed to clear old schema versions:" << query.lastError().text();

    query.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
    query.addBindValue(version);
    if (!query.exec()) {
        qCritical() << "DatabaseSchema: Failed to set schema version:" << query.lastError().text();
        reportFailure("setSchemaVersion", query);
        return false;
    }
    qDebug() << "DatabaseSchema: Schema version set to" << version;
    return true;
}
