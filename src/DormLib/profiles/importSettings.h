#pragma once

class Preferences;

// Import and session settings of one profile, over that profile's store.
class ImportSettings
{
public:
    explicit ImportSettings(Preferences *profile) : m_profile(profile) {}

    // The store of the owning profile, where the group keeps its values.
    Preferences *profile() const { return m_profile; }

private:
    Preferences *m_profile;
};
