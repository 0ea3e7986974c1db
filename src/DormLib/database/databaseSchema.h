#pragma once

#include <functional>

class QSqlDatabase;

// The stored format of the database: creation of every table and index, the version row, and the
// step-by-step upgrade of older versions. Static operations on the connection they are given.
class DatabaseSchema
{
public:
    static constexpr int CURRENT_SCHEMA_VERSION = 20;

    // Called before each upgrade step: step number (from 1), step count, version before, version after.
    using UpgradeProgress = std::function<void(int step, int stepCount, int fromVersion, int toVersion)>;

    // Builds the whole current schema in an empty database, in one transaction: on failure nothing
    // of it stays behind.
    static bool createSchema(QSqlDatabase &db);

    // Table creators, in creation order. Each leaves an existing table as it is.
    static bool createSchemaVersionTable(QSqlDatabase &db);
    static bool createProfilesTable(QSqlDatabase &db);
    static bool createMachinesTable(QSqlDatabase &db);
    static bool createUserInfoTable(QSqlDatabase &db);
    static bool createDoctorInfoTable(QSqlDatabase &db);
    static bool createProfilePreferencesTable(QSqlDatabase &db);
    static bool createSessionsTable(QSqlDatabase &db);
    static bool createSessionSettingsTable(QSqlDatabase &db);
    static bool createSessionChannelsTable(QSqlDatabase &db);
    static bool createSessionChannelValuesTable(QSqlDatabase &db);
    static bool createRespiratoryEventsTable(QSqlDatabase &db);
    static bool createSessionSummariesTable(QSqlDatabase &db);
    static bool createSessionSlicesTable(QSqlDatabase &db);
    static bool createChannelsTable(QSqlDatabase &db);
    static bool createChannelOptionsTable(QSqlDatabase &db);
    static bool createDailySummariesTable(QSqlDatabase &db);
    static bool createEventListsTable(QSqlDatabase &db);
    static bool createEventDataTable(QSqlDatabase &db);
    static bool createReportTreeTable(QSqlDatabase &db);
    static bool createAppPreferencesTable(QSqlDatabase &db);
    static bool createGraphLayoutsTable(QSqlDatabase &db);
    static bool createDeviceTimeCorrectionsTable(QSqlDatabase &db);
    static bool createImportedFilesTable(QSqlDatabase &db);

    // The general index set; a failed index is only warned about, so this is always true.
    static bool createIndexes(QSqlDatabase &db);

    // The stored version; 0 when it cannot be read or none is stored.
    static int getSchemaVersion(QSqlDatabase &db);
    // Replaces the stored version. Opens no transaction: inside one it commits with it.
    static bool setSchemaVersion(QSqlDatabase &db, int version);

    // Brings a database at version `from` up to the current version, one committed step at a time.
    static bool upgradeSchema(QSqlDatabase &db, int from, const UpgradeProgress &progress);

    // The migration steps; each runs in its own transaction together with its version row.
    static bool migrateV13ToV14(QSqlDatabase &db);
    static bool migrateV14ToV15(QSqlDatabase &db);
    static bool migrateV15ToV16(QSqlDatabase &db);
    static bool migrateV16ToV17(QSqlDatabase &db);
    static bool migrateV17ToV18(QSqlDatabase &db);
    static bool migrateV18ToV19(QSqlDatabase &db);
    static bool migrateV19ToV20(QSqlDatabase &db);
};
