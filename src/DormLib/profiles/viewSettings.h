#pragma once

#include <QStringList>

class Preferences;

// Appearance settings of one profile, over that profile's store. Both values are read while
// painting, so they are kept as members too.
class ViewSettings
{
public:
    explicit ViewSettings(Preferences *profile);

    // The keys the preferences repository saves under the group's category, in saving order.
    static const QStringList &categoryKeys();

    // The store of the owning profile, where the group keeps its values.
    Preferences *profile() const { return m_profile; }

    // Event flags drawn on the session bar of the daily graphs.
    bool eventFlagSessionBar() const { return m_eventFlagSessionBar; }
    void setEventFlagSessionBar(bool on);
    // The daily page's feelings widgets.
    bool zombieMode() const { return m_zombieMode; }
    void setZombieMode(bool on);

    // Reads the members again from the store, after it was written past the setters.
    void refreshCache();

private:
    Preferences *m_profile;
    bool m_eventFlagSessionBar = false;
    bool m_zombieMode = false;
};
