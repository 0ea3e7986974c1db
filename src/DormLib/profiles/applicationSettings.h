#pragma once

class Preferences;

// The installation-wide settings over the app-wide store.
class ApplicationSettings
{
public:
    explicit ApplicationSettings(Preferences *store);

    Preferences *store() const { return m_store; }

    // Whether import and save tasks run on the global thread pool; off runs them one after
    // another on the calling thread.
    bool enableMultithreading() const { return m_multithreading; }
    void setEnableMultithreading(bool on);

private:
    Preferences *m_store;
    bool m_multithreading = false;
};

// Null until start-up creates the group.
extern ApplicationSettings *appSettings;
