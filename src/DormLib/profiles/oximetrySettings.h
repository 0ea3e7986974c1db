#pragma once

class Preferences;

// Oximetry settings of one profile, over that profile's store. An absent key reads as its default.
class OximetrySettings
{
public:
    explicit OximetrySettings(Preferences *profile) : m_profile(profile) {}

    // The store of the owning profile, where the group keeps its values.
    Preferences *profile() const { return m_profile; }

    double pulseChangeBPM() const;
    double pulseChangeDuration() const;  // s
    double spo2DropPercentage() const;
    double spo2DropDuration() const;     // s
    int spo2BaselineMethod() const;
    int spo2BaselineWindow() const;      // s
    int spo2BaselinePercentile() const;
    int spo2ManualBaseline() const;

private:
    Preferences *m_profile;
};
