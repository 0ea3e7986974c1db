#pragma once

#include <QString>

class QSqlDatabase;

// Sets up the report tree: its "System" and "User" roots, the built-in reports below "System",
// and the program version that loaded them last. Static operations on the connection given.
class ReportsInitializer
{
public:
    // First set-up of a new database's report tree. Opens no transaction, so it commits with
    // the schema creation that calls it.
    static bool initialize(QSqlDatabase &db);
    // Sets the tree up when it is empty, or reloads the built-in reports when the program's
    // version differs from the one that loaded them; the user's reports are kept.
    static bool checkReportsVersion(QSqlDatabase &db);
    // The built-in report file: the resource, else a copy beside the program; the resource
    // path when none exists.
    static QString getSystemReportsFilePath();

private:
    static bool dropOldReportTables(QSqlDatabase &db);
    static bool createRootNodes(QSqlDatabase &db);
    static bool loadSystemReports(QSqlDatabase &db);
    static bool reloadSystemReports(QSqlDatabase &db);
    static void saveReportsVersion(QSqlDatabase &db);
    static QString getStoredReportsVersion(QSqlDatabase &db);

    // Id of the root of that name; 0 when there is none or it cannot be read.
    static qint64 findRootId(QSqlDatabase &db, const QString &name);
    // Number of root nodes; -1 when they cannot be counted.
    static int countRoots(QSqlDatabase &db);
    static qint64 insertRoot(QSqlDatabase &db, const QString &name, const QString &source, int displayOrder);
};
