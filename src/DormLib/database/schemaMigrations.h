#pragma once

#include <QList>

class QSqlDatabase;

// One step of the upgrade path: it takes a database from fromVersion to fromVersion + 1.
struct SchemaMigration
{
    int fromVersion;
    bool (*step)(QSqlDatabase &db);
};

// The upgrade path, oldest version first. Versions before the first entry cannot be upgraded.
const QList<SchemaMigration> &schemaMigrations();
