#pragma once

#include <QString>
#include <QStringList>

class QSqlDatabase;

// Reads the stored shape of a database, for comparing files made in different ways.
namespace schemainspection {

// Statement text with insignificant whitespace and the "IF NOT EXISTS" clause removed, as SQLite
// records a statement in sqlite_master.
QString normalizedSql(const QString &sql);

// The tables, indexes, views and triggers in creation order, SQLite's own objects left out, one
// "type name ON table: normalized sql" line each.
QStringList schemaObjects(QSqlDatabase &db);

// Names of the objects of one type, in creation order.
QStringList objectNames(QSqlDatabase &db, const QString &type);

// What a table holds regardless of its column order: its columns with their declarations, its
// foreign keys and its unique constraints, sorted.
QStringList tableShape(QSqlDatabase &db, const QString &table);

} // namespace schemainspection
