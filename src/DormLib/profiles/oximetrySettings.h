#pragma once

class Preferences;

// Oximetry settings of one profile, over that profile's store.
class OximetrySettings
{
public:
    explicit OximetrySettings(Preferences *profile) : m_profile(profile) {}

    // The store of the owning profile, where the group keeps its values.
    Preferences *profile() const { return m_profile; }

private:
    Preferences *m_profile;
};
