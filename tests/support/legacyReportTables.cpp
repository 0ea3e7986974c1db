#include "support/legacyReportTables.h"

#include "support/testDatabase.h"

bool createLegacyReportTables(TestDatabase &db)
{
    return db.exec(QStringLiteral("CREATE TABLE reports (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, description TEXT, "
                                  "display_order INTEGER DEFAULT 0, is_system INTEGER DEFAULT 0, created_at TEXT DEFAULT "
                                  "CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP)"))
        && db.exec(QStringLiteral("CREATE TABLE report_contents (id INTEGER PRIMARY KEY AUTOINCREMENT, report_id INTEGER, "
                                  "variety TEXT, description TEXT, query TEXT, display_order INTEGER DEFAULT 0, is_system "
                                  "INTEGER DEFAULT 0, created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT "
                                  "CURRENT_TIMESTAMP)"));
}
