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

    // Statistics shown for a channel's middle, maximum and percentile lines.
    static constexpr int kDefaultPrefCalcMiddle = 0; // 0 median, 1 weighted average, else average
    static constexpr int kDefaultPrefCalcMax = 0; // 0 maximum, else 99.5th percentile
    static constexpr double kDefaultPrefCalcPercentile = 95.0;
    int prefCalcMiddle() const;
    int prefCalcMax() const;
    double prefCalcPercentile() const;
    void setPrefCalcMiddle(int choice);
    void setPrefCalcMax(int choice);
    void setPrefCalcPercentile(double percent);

    // Whether RERA events count into the disturbance index.
    bool calculateRDI() const;
    void setCalculateRDI(bool on);

private:
    Preferences *m_profile;
};
