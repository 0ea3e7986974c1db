#pragma once

#include <QtGlobal>

#include <memory>

class ApplicationSettings;
class FilingProfile;
class Profile;
class TestDatabase;

// What the tests of a profile's stored data share: for the whole test program the channel
// registry, the display strings and application settings with multithreading off; per test a
// fresh database holding the profiles row of a FilingProfile, which is the open profile.
class StoredProfile
{
public:
    // Once per test program, before any fixture; undone by finish.
    static void prepareProcess();
    static void finishProcess();

    StoredProfile();
    ~StoredProfile();
    StoredProfile(const StoredProfile &) = delete;
    StoredProfile &operator=(const StoredProfile &) = delete;

    // Opens the database and writes the profile's row; false when either failed.
    bool open();

    TestDatabase &db() const { return *m_db; }
    FilingProfile &filing() const { return *m_filing; }
    Profile *profile() const;
    qint64 profileRow() const { return m_profileRow; }

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<FilingProfile> m_filing;
    qint64 m_profileRow = 0;
};
