#include "DormLib/database/schemaMigrations.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/databaseSchema.h"
#include "DormLib/database/sessionSummariesRepository.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <initializer_list>

namespace {

// Channel ids of the built-in event channels whose summary columns the 18 -> 19 step rewrites.
// Channel ids are never renumbered, so stored rows and these numbers stay in step.
constexpr int kClearAirway = 4097;        // 0x1001
constexpr int kObstructive = 4098;        // 0x1002
constexpr int kHypopnea = 4099;           // 0x1003
constexpr int kApnea = 4100;              // 0x1004, unclassified apnea
constexpr int kRERA = 4102;               // 0x1006
constexpr int kAllApnea = 4112;           // 0x1010
constexpr int kObstructiveHypopnea = 4113; // 0x1011
constexpr int kCentralHypopnea = 4114;     // 0x1012

QString idList(std::initializer_list<int> ids)
{
    QStringList parts;
    for (int id : ids)
        parts << QString::number(id);
    return parts.join(QStringLiteral(", "));
}

void reportFailure(const char *step, const QSqlQuery &query)
{
    DatabaseManager::instance().checkQueryError(QLatin1String("DatabaseSchema::") + QLatin1String(step), query);
}

// A column change that is already in place fails with a known text; the step treats it as done.
bool alreadyApplied(const QSqlQuery &query, const char *errorText)
{
    return query.lastError().text().contains(QLatin1String(errorText), Qt::CaseInsensitive);
}

// The frame every step shares: its body and its version row commit together or not at all.
bool runStep(QSqlDatabase &db, int from, bool (*body)(QSqlDatabase &))
{
    const int to = from + 1;
    const QByteArray name = QStringLiteral("migrateV%1ToV%2").arg(from).arg(to).toLatin1();
    qDebug() << qPrintable(QStringLiteral("DatabaseSchema: Migrating v%1 -> v%2").arg(from).arg(to));

    if (!db.transaction()) {
        qCritical() << qPrintable(QStringLiteral("DatabaseSchema: %1: failed to start transaction").arg(name));
        return false;
    }
    const auto abandon = [&db]() {
        if (!db.rollback())
            qWarning() << "DatabaseSchema: rollback failed:" << db.lastError().text();
        return false;
    };

    if (!body(db))
        return abandon();
    if (!DatabaseSchema::setSchemaVersion(db, to)) {
        qCritical() << qPrintable(QStringLiteral("DatabaseSchema: %1: setSchemaVersion failed").arg(name));
        return abandon();
    }
    if (!db.commit()) {
        qCritical() << qPrintable(QStringLiteral("DatabaseSchema: %1: commit failed").arg(name));
        return abandon();
    }
    qDebug() << qPrintable(QStringLiteral("DatabaseSchema: Migration v%1->v%2 complete").arg(from).arg(to));
    return true;
}

// --- step bodies -------------------------------------------------------------------------------

bool appPreferencesAndGraphLayouts(QSqlDatabase &db)
{
    if (!DatabaseSchema::createAppPreferencesTable(db)) {
        qCritical() << "DatabaseSchema: migrateV13ToV14: createAppPreferencesTable failed";
        return false;
    }
    if (!DatabaseSchema::createGraphLayoutsTable(db)) {
        qCritical() << "DatabaseSchema: migrateV13ToV14: createGraphLayoutsTable failed";
        return false;
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("ALTER TABLE profile_preferences ADD COLUMN blob_value BLOB"))
        && !alreadyApplied(query, "duplicate column")) {
        qCritical() << "DatabaseSchema: migrateV13ToV14: ALTER TABLE profile_preferences failed:"
                    << query.lastError().text();
        return false;
    }
    return true;
}

bool dropDaylightSavingFlag(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("ALTER TABLE user_info DROP COLUMN dst_enabled"))
        && !alreadyApplied(query, "no such column")) {
        qCritical() << "DatabaseSchema: migrateV14ToV15: DROP COLUMN failed:" << query.lastError().text();
        return false;
    }
    if (!query.exec(QStringLiteral("DELETE FROM profile_preferences WHERE key = 'DST'"))) {
        qCritical() << "DatabaseSchema: migrateV14ToV15: DELETE profile_preferences failed:"
                    << query.lastError().text();
        reportFailure("migrateV14ToV15", query);
        return false;
    }
    return true;
}

bool dailySummariesPerProfileAndDate(QSqlDatabase &db)
{
    // The copy keeps one row per profile and date: in this order a later row replaces an earlier
    // one, so the newest machine-less row wins, else the newest row. Nothing refers to
    // daily_summaries, so replacing a row drops no other rows.
    static const char *const statements[][2] = {
        {"CREATE TABLE daily_summaries_new (    id INTEGER PRIMARY KEY AUTOINCREMENT,    profile_id INTEGER "
         "NOT NULL,    date TEXT NOT NULL,    session_count INTEGER DEFAULT 0,    enabled_session_count "
         "INTEGER DEFAULT 0,    total_hours REAL DEFAULT 0,    mask_on_hours REAL DEFAULT 0,    ahi REAL "
         "DEFAULT 0,    rdi REAL DEFAULT 0,    obstructive_count INTEGER DEFAULT 0,    unclassified_count "
         "INTEGER DEFAULT 0,    hypopnea_count INTEGER DEFAULT 0,    rera_count INTEGER DEFAULT 0,    "
         "clear_airway_count INTEGER DEFAULT 0,    pressure_avg REAL,    pressure_min REAL,    pressure_max "
         "REAL,    pressure_95th REAL,    leak_total_avg REAL,    leak_total_95th REAL,    leak_total_max "
         "REAL,    leak_unintentional_avg REAL,    spo2_avg REAL,    spo2_min REAL,    pulse_avg REAL,    "
         "pulse_min REAL,    pulse_max REAL,    is_compliant INTEGER DEFAULT 0,    has_oximetry INTEGER "
         "DEFAULT 0,    calculated_at TEXT DEFAULT CURRENT_TIMESTAMP,    sessions_hash TEXT,    FOREIGN KEY "
         "(profile_id) REFERENCES profiles(id) ON DELETE CASCADE,    UNIQUE(profile_id, date))",
         "DatabaseSchema: migrateV15ToV16: CREATE replacement table failed:"},
        {"INSERT OR REPLACE INTO daily_summaries_new (    id, profile_id, date,    session_count, "
         "enabled_session_count,    total_hours, mask_on_hours,    ahi, rdi, obstructive_count, "
         "unclassified_count,    hypopnea_count, rera_count, clear_airway_count,    pressure_avg, "
         "pressure_min, pressure_max, pressure_95th,    leak_total_avg, leak_total_95th, leak_total_max, "
         "leak_unintentional_avg,    spo2_avg, spo2_min, pulse_avg, pulse_min, pulse_max,    is_compliant, "
         "has_oximetry, calculated_at, sessions_hash) SELECT     id, profile_id, date,    session_count, "
         "enabled_session_count,    total_hours, mask_on_hours,    ahi, rdi, obstructive_count, "
         "unclassified_count,    hypopnea_count, rera_count, clear_airway_count,    pressure_avg, "
         "pressure_min, pressure_max, pressure_95th,    leak_total_avg, leak_total_95th, leak_total_max, "
         "leak_unintentional_avg,    spo2_avg, spo2_min, pulse_avg, pulse_min, pulse_max,    is_compliant, "
         "has_oximetry, calculated_at, sessions_hash FROM daily_summaries ORDER BY (machine_id IS NULL) ASC, "
         "id ASC",
         "DatabaseSchema: migrateV15ToV16: copy data failed:"},
        {"DROP TABLE daily_summaries", "DatabaseSchema: migrateV15ToV16: DROP old table failed:"},
        {"ALTER TABLE daily_summaries_new RENAME TO daily_summaries", "DatabaseSchema: migrateV15ToV16: RENAME failed:"},
        {"DROP INDEX IF EXISTS idx_daily_summaries_profile_machine", "DatabaseSchema: migrateV15ToV16: DROP INDEX failed:"},
        {"CREATE INDEX IF NOT EXISTS idx_daily_summaries_profile_date ON daily_summaries(profile_id, date)",
         "DatabaseSchema: migrateV15ToV16: index rebuild failed:"},
        {"CREATE INDEX IF NOT EXISTS idx_daily_summaries_ahi ON daily_summaries(ahi)",
         "DatabaseSchema: migrateV15ToV16: index rebuild failed:"},
        {"CREATE INDEX IF NOT EXISTS idx_daily_summaries_compliance ON daily_summaries(profile_id, is_compliant)",
         "DatabaseSchema: migrateV15ToV16: index rebuild failed:"},
        {"CREATE INDEX IF NOT EXISTS idx_daily_summaries_date_range ON daily_summaries(profile_id, date DESC)",
         "DatabaseSchema: migrateV15ToV16: index rebuild failed:"},
    };
    QSqlQuery query(db);
    for (const auto &statement : statements) {
        if (!query.exec(QString::fromLatin1(statement[0]))) {
            qCritical() << statement[1] << query.lastError().text();
            reportFailure("migrateV15ToV16", query);
            return false;
        }
    }
    return true;
}

bool deviceTimeCorrections(QSqlDatabase &db)
{
    if (!DatabaseSchema::createDeviceTimeCorrectionsTable(db)) {
        qCritical() << "DatabaseSchema: migrateV16ToV17: createDeviceTimeCorrectionsTable failed";
        return false;
    }
    return true;
}

bool hypopneaCountsAndIndices(QSqlDatabase &db)
{
    static const char *const tables[] = {"session_summaries", "daily_summaries"};
    static const char *const columns[] = {
        "obstructive_hypopnea_count INTEGER DEFAULT 0",
        "central_hypopnea_count INTEGER DEFAULT 0",
        "all_apnea_count INTEGER DEFAULT 0",
        "oahi REAL DEFAULT 0",
        "cahi REAL DEFAULT 0",
    };
    QSqlQuery query(db);
    for (const char *table : tables) {
        for (const char *column : columns) {
            const QString statement = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                                          .arg(QLatin1String(table), QLatin1String(column));
            if (query.exec(statement) || alreadyApplied(query, "duplicate column"))
                continue;
            qCritical() << "DatabaseSchema: migrateV17ToV18:" << statement << "failed:" << query.lastError().text();
            reportFailure("migrateV17ToV18", query);
            return false;
        }
    }
    return true;
}

bool unreportedChannelsToNull(QSqlDatabase &db)
{
    if (!SessionSummariesRepository::rebuildFromChannels(db, 0)) {
        qCritical() << "DatabaseSchema: migrateV18ToV19: session_summaries rebuild failed";
        return false;
    }

    const QString eventChannels = idList({kClearAirway, kObstructive, kHypopnea, kApnea, kRERA, kAllApnea,
                                          kObstructiveHypopnea, kCentralHypopnea});
    const QString hypopneaKinds = idList({kObstructiveHypopnea, kCentralHypopnea});

    QStringList statements;
    statements << QStringLiteral("DROP TABLE IF EXISTS temp.machine_reported")
               << QStringLiteral("CREATE TEMP TABLE machine_reported AS SELECT DISTINCT s.machine_id, sc.channel_id "
                                 "FROM session_channels sc JOIN sessions s ON s.id = sc.session_id "
                                 "WHERE sc.count > 0 AND sc.channel_id IN (%1)")
                      .arg(eventChannels)
               << QStringLiteral("CREATE INDEX temp.idx_machine_reported ON machine_reported(machine_id, channel_id)")
               << QStringLiteral("DROP TABLE IF EXISTS temp.profile_reported")
               << QStringLiteral("CREATE TEMP TABLE profile_reported AS SELECT DISTINCT m.profile_id, mr.channel_id "
                                 "FROM machine_reported mr JOIN machines m ON m.id = mr.machine_id")
               << QStringLiteral("CREATE INDEX temp.idx_profile_reported ON profile_reported(profile_id, channel_id)")
               << QStringLiteral("DELETE FROM session_channels WHERE channel_id IN (%1) AND count = 0 "
                                 "AND session_id IN (SELECT s.id FROM sessions s WHERE NOT EXISTS   "
                                 "(SELECT 1 FROM machine_reported mr WHERE mr.machine_id = s.machine_id    "
                                 "AND mr.channel_id IN (%1)))")
                      .arg(hypopneaKinds);

    // A daily column becomes NULL for every profile none of whose machines reported its channel.
    const QString reported = QStringLiteral("EXISTS (SELECT 1 FROM profile_reported pr WHERE "
                                            "pr.profile_id = daily_summaries.profile_id AND pr.channel_id %1)");
    const auto equals = [](int id) { return QStringLiteral("= %1").arg(id); };
    const QString eitherHypopnea = QStringLiteral("IN (%1)").arg(hypopneaKinds);
    const QPair<const char *, QString> dailyColumns[] = {
        {"clear_airway_count", equals(kClearAirway)},
        {"obstructive_count", equals(kObstructive)},
        {"hypopnea_count", equals(kHypopnea)},
        {"unclassified_count", equals(kApnea)},
        {"rera_count", equals(kRERA)},
        {"all_apnea_count", equals(kAllApnea)},
        {"obstructive_hypopnea_count", equals(kObstructiveHypopnea)},
        {"central_hypopnea_count", equals(kCentralHypopnea)},
        {"rdi", equals(kRERA)},
        {"oahi", eitherHypopnea},
        {"cahi", eitherHypopnea},
    };
    for (const auto &column : dailyColumns) {
        statements << QStringLiteral("UPDATE daily_summaries SET %1 = NULL WHERE NOT %2")
                          .arg(QLatin1String(column.first), reported.arg(column.second));
    }

    statements
        << QStringLiteral("UPDATE daily_summaries SET pressure_avg = NULL, pressure_min = NULL, pressure_max = NULL, "
                          "pressure_95th = NULL WHERE pressure_avg = 0 AND pressure_max = 0")
        << QStringLiteral("UPDATE daily_summaries SET leak_total_avg = NULL, leak_total_95th = NULL, "
                          "leak_total_max = NULL WHERE leak_total_avg = 0 AND leak_total_max = 0")
        << QStringLiteral("UPDATE daily_summaries SET spo2_avg = NULL, spo2_min = NULL WHERE spo2_avg = 0")
        << QStringLiteral("UPDATE daily_summaries SET pulse_avg = NULL, pulse_min = NULL, pulse_max = NULL "
                          "WHERE pulse_avg = 0")
        // A profile whose CPAP machines differ in what they report has daily figures mixed from
        // both kinds; they are dropped so that they are computed again.
        << QStringLiteral("DELETE FROM daily_summaries WHERE profile_id IN (WITH mach AS (SELECT id, profile_id "
                          "FROM machines WHERE machine_type = 1   AND id IN (SELECT DISTINCT machine_id FROM "
                          "sessions)), per AS (SELECT mach.profile_id, mr.channel_id, COUNT(DISTINCT "
                          "mr.machine_id) AS n   FROM mach JOIN machine_reported mr ON mr.machine_id = mach.id   "
                          "GROUP BY mach.profile_id, mr.channel_id), tot AS (SELECT profile_id, COUNT(*) AS total "
                          "FROM mach GROUP BY profile_id) SELECT DISTINCT per.profile_id FROM per JOIN tot ON "
                          "tot.profile_id = per.profile_id WHERE per.n < tot.total)")
        << QStringLiteral("DROP TABLE IF EXISTS temp.profile_reported")
        << QStringLiteral("DROP TABLE IF EXISTS temp.machine_reported");

    QSqlQuery query(db);
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            qCritical() << "DatabaseSchema: migrateV18ToV19:" << statement.left(80) << "failed:"
                        << query.lastError().text();
            reportFailure("migrateV18ToV19", query);
            return false;
        }
    }
    return true;
}

bool importedFiles(QSqlDatabase &db)
{
    if (!DatabaseSchema::createImportedFilesTable(db)) {
        qCritical() << "DatabaseSchema: migrateV19ToV20: createImportedFilesTable failed";
        return false;
    }
    return true;
}

} // namespace

const QList<SchemaMigration> &schemaMigrations()
{
    static const QList<SchemaMigration> table = {
        {13, &DatabaseSchema::migrateV13ToV14},
        {14, &DatabaseSchema::migrateV14ToV15},
        {15, &DatabaseSchema::migrateV15ToV16},
        {16, &DatabaseSchema::migrateV16ToV17},
        {17, &DatabaseSchema::migrateV17ToV18},
        {18, &DatabaseSchema::migrateV18ToV19},
        {19, &DatabaseSchema::migrateV19ToV20},
    };
    return table;
}

bool DatabaseSchema::upgradeSchema(QSqlDatabase &db, int from, const UpgradeProgress &progress)
{
    qDebug() << "DatabaseSchema::upgradeSchema: from" << from << "to" << CURRENT_SCHEMA_VERSION;

    // Upgrade only what the file says it is: a caller's idea of the version is not enough to run
    // steps written for another shape.
    const int stored = getSchemaVersion(db);
    if (stored != from) {
        qCritical() << "DatabaseSchema::upgradeSchema: stored version" << stored << "is not" << from;
        return false;
    }
    if (from == CURRENT_SCHEMA_VERSION)
        return true;

    const QList<SchemaMigration> &migrations = schemaMigrations();
    qsizetype first = 0;
    while (first < migrations.size() && migrations[first].fromVersion != from)
        ++first;
    if (first == migrations.size()) {
        qCritical() << "DatabaseSchema: No migration path from version" << from;
        return false;
    }

    const int stepCount = int(migrations.size() - first);
    int reached = from;
    for (qsizetype i = first; i < migrations.size(); ++i) {
        const SchemaMigration &migration = migrations[i];
        reached = migration.fromVersion + 1;
        if (progress)
            progress(int(i - first) + 1, stepCount, migration.fromVersion, reached);
        if (!migration.step(db)) {
            qCritical() << "DatabaseSchema: v" << migration.fromVersion << "->v" << reached << "migration failed";
            return false;
        }
    }

    if (reached != CURRENT_SCHEMA_VERSION) {
        qCritical() << "DatabaseSchema: migration table ends at version" << reached
                    << "but CURRENT_SCHEMA_VERSION is" << CURRENT_SCHEMA_VERSION;
        return false;
    }
    qDebug() << "DatabaseSchema::upgradeSchema: complete";
    return true;
}

bool DatabaseSchema::migrateV13ToV14(QSqlDatabase &db)
{
    return runStep(db, 13, &appPreferencesAndGraphLayouts);
}

bool DatabaseSchema::migrateV14ToV15(QSqlDatabase &db)
{
    return runStep(db, 14, &dropDaylightSavingFlag);
}

bool DatabaseSchema::migrateV15ToV16(QSqlDatabase &db)
{
    return runStep(db, 15, &dailySummariesPerProfileAndDate);
}

bool DatabaseSchema::migrateV16ToV17(QSqlDatabase &db)
{
    return runStep(db, 16, &deviceTimeCorrections);
}

bool DatabaseSchema::migrateV17ToV18(QSqlDatabase &db)
{
    return runStep(db, 17, &hypopneaCountsAndIndices);
}

bool DatabaseSchema::migrateV18ToV19(QSqlDatabase &db)
{
    return runStep(db, 18, &unreportedChannelsToNull);
}

bool DatabaseSchema::migrateV19ToV20(QSqlDatabase &db)
{
    return runStep(db, 19, &importedFiles);
}
