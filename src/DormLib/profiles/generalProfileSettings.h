#pragma once

class Preferences;

// General and statistics settings of one profile, over that profile's store.
class GeneralProfileSettings
{
public:
    explicit GeneralProfileSettings(Preferences *profile);

    // The store of the owning profile, where the group keeps its values.
    Preferences *profile() const { return m_profile; }

    // 1 metric, 2 English; 0 when never set.
    int unitSystem() const;

private:
    Preferences *m_profile;
};
