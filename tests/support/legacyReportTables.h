#pragma once

class TestDatabase;

// Creates the older reports and report_contents tables, as a database from before the report
// tree holds them (new databases drop them).
bool createLegacyReportTables(TestDatabase &db);
