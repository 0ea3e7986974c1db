#pragma once

#include "support/testDatabase.h"

#include <memory>

// A data folder with an empty database and preferences, for tests that create and open profiles
// through the library. close() forgets and deletes every profile made meanwhile.
class ProfileFolder
{
public:
    // Opens the database, makes it the data folder and sets up fresh preferences; false on failure.
    bool open();
    void close();

    TestDatabase *db() const { return m_db.get(); }

private:
    std::unique_ptr<TestDatabase> m_db;
};
