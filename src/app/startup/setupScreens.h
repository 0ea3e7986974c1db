#pragma once

#include <QString>

// The answer of the first-use and database-missing screens.
enum class DataFolderChoice : int { CreateFolder = 0, FindFolder = 1, CreateDatabase = 2, ExitProgram = 3 };
// The answer of the 1.x migration screen.
enum class MigrationChoice : int { MigrateData = 0, SkipMigration = 1, CancelSetup = 2 };

// Modal screens shown at start-up before the window exists. They only ask; start-up acts. With
// nobody to answer (see Prompts) each logs itself and answers with its way out.
DataFolderChoice promptNoDataFolder(const QString &lastPath);
DataFolderChoice promptDatabaseMissing(const QString &dataFolder);
MigrationChoice promptLegacyMigration();
