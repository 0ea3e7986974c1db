#pragma once

class DeviceRebuild;
class MachineLoader;
class QString;

// The main window's import road as the layers below it see it. The program's main window
// (appMainWindow) implements it; the profile's data-format rebuild reaches it with a cast, since
// nothing below the app layer may know the window's class.
class ImportRunner
{
public:
    virtual ~ImportRunner() = default;

    // One import run of folder with loader, shown to the user with message, that rebuilds the
    // machine of rebuild from folder, its backup: above 0 the sessions imported, 0 nothing new
    // (or no loader), below 0 a failure, after which nothing of the run is stored. Its closing
    // words name the sessions the rebuild kept as they were.
    virtual int importFolder(const QString &folder, MachineLoader *loader, const QString &message,
                             DeviceRebuild *rebuild) = 0;
    // The refresh after a run that imported something.
    virtual void finishCPAPImport() = 0;
    // The Import command: the user picks the data card to import.
    virtual void on_action_Import_Data_triggered() = 0;
};
