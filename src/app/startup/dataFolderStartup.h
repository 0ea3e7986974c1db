#pragma once

#include "app/startup/setupScreens.h"

#include <QString>

#include <functional>
#include <optional>

class DataFolderLock;
class QLockFile;

// The data-folder steps of start-up. Each returns the exit code when start-up must end, or nothing
// to go on. Boxes go through the prompt layer; in batch mode their texts are critical log lines.

// Portable-mode report and checks; does nothing outside portable mode.
std::optional<int> checkPortableMode(bool batch);

// How the setup loop asks. The defaults are the real screens, the creation dialog and the folder
// chooser; without a person to answer they give up, so the loop ends with the exit screen's code.
struct DataFolderSetupUi
{
    std::function<DataFolderChoice(const QString &lookedFor)> noDataFolder;
    std::function<DataFolderChoice(const QString &lookedFor)> databaseMissing;
    // The created folder, or empty when the user cancelled.
    std::function<QString(const QString &startLocation)> createFolder;
    // The folder picked, or empty when the user cancelled.
    std::function<QString(const QString &start)> findFolder;
};

// Settles the data folder (GetAppData afterwards): from --datadir (dataDirOption, empty when not
// given; the command line has already cached it), from the settings, or through the setup screens.
std::optional<int> resolveDataFolder(const QString &dataDirOption, const QString &documentsBase, bool batch,
                                     const DataFolderSetupUi &ui = DataFolderSetupUi());

// Logs the folder, adds its build-information lines, creates it and proves it can be written.
// wasEmpty: whether the folder held nothing before start-up wrote to it.
std::optional<int> prepareDataFolder(bool batch, bool *wasEmpty);

// Takes the folder's lock. When another process holds it and imports were asked for, handOver
// (the import hand-over with the profile and items bound) runs first: it sets the exit code (0 or
// more) when this process should end, or returns true when it got the lock after all. waitMs: how
// long to keep trying while a holder has it (a restarted copy waits for its predecessor to close).
// A folder another process still holds ends a batch run with 75 (try again later).
using HandOverImports = std::function<bool(QLockFile &lock, int &exitCode)>;
std::optional<int> lockDataFolder(DataFolderLock &lock, bool batch, const HandOverImports &handOver = {},
                                  int waitMs = 0);
