#pragma once

#include "support/isolatedSettings.h"
#include "support/testDatabase.h"

#include <memory>

class ApplicationSettings;
class QString;

// The data folder of tests that open and import profiles in-process: the database, the
// application preferences and an empty profile list, and their removal afterwards.
//
//     void init() { m_db = std::make_unique<TestDatabase>(); QVERIFY(profilefolder::open(*m_db)); ... }
//     void cleanup() { ... close the window ...; profilefolder::close(); m_db.reset(); }
namespace profilefolder {

// What such tests set up once: settings of their own, the display strings, the channels and the
// app-wide settings (appSettings, multithreading off). A member of the test class, installed in
// initTestCase; appSettings goes with it.
class App
{
public:
    App();
    ~App();
    App(const App &) = delete;
    App &operator=(const App &) = delete;

    bool install(const QString &name);

private:
    IsolatedSettings m_isolatedSettings;
    std::unique_ptr<ApplicationSettings> m_settings;
};

// Opens db and makes its folder the data folder, with fresh preferences (p_pref) and no profile.
bool open(TestDatabase &db);
// Deletes the listed profiles, the registered loaders and the preferences; db stays open.
void close();

} // namespace profilefolder

// The same data folder as an object that owns its database.
class ProfileFolder
{
public:
    bool open()
    {
        m_db = std::make_unique<TestDatabase>();
        return profilefolder::open(*m_db);
    }
    void close()
    {
        profilefolder::close();
        m_db.reset();
    }
    TestDatabase *db() const { return m_db.get(); }

private:
    std::unique_ptr<TestDatabase> m_db;
};
