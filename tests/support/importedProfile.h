#pragma once

#include <QString>

#include <memory>

class MachineLoader;
class Profile;
class StoredProfile;
class TestDatabase;

// A StoredProfile that device data is imported into as the main window imports it, and that can
// be closed and opened again as the next start of the program opens it. Use it between
// StoredProfile::prepareProcess and finishProcess.
class ImportedProfile
{
public:
    ImportedProfile();
    ~ImportedProfile();
    ImportedProfile(const ImportedProfile &) = delete;
    ImportedProfile &operator=(const ImportedProfile &) = delete;

    // A fresh database holding the open profile's row; false when it could not be made.
    bool open();

    // loader.Open(path) inside one transaction, committed when the result is 0 or more and rolled
    // back otherwise; the result, or -100 when no transaction could be begun.
    int import(MachineLoader &loader, const QString &path);

    // A new profile object for the same user and folder takes the place of the open one: its
    // machines come from their rows and their sessions and days from the database, as
    // Profile::OpenMachines and Profile::LoadMachineData read them. Register the loaders of the
    // stored machines first (their versions decide whether the data is current).
    bool reopen();

    Profile *profile() const;
    TestDatabase &db() const;

private:
    std::unique_ptr<StoredProfile> m_stored;
};
