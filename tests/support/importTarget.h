#pragma once

#include "support/profileFolder.h"

// The current data folder of the 1.x import tests: a ProfileFolder whose application settings
// live on p_pref and may be replaced, since merging old application settings deletes
// appSettings and makes a new one.
class ImportTarget
{
public:
    // Once per test class (initTestCase): settings of its own, display strings and channels.
    bool install(const QString &name) { return m_app.install(name); }
    // Per test: the database, p_pref and appSettings on it.
    bool open();
    void close();
    TestDatabase &db() const { return *m_folder.db(); }

private:
    profilefolder::App m_app;
    ProfileFolder m_folder;
};
