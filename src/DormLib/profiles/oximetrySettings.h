#pragma once

#include <QString>
#include <QStringList>

class Preferences;

// Oximetry settings of one profile, over that profile's store. Nothing is cached: the default
// members only supply the values planted when the group is built.
class OximetrySettings
{
public:
    explicit OximetrySettings(Preferences *profile);

    // The keys the preferences repository saves under the group's category, in saving order.
    static const QStringList &categoryKeys();

    // The store of the owning profile, where the group keeps its values.
    Preferences *profile() const { return m_profile; }

    QString defaultOxiDevice() const;
    void setDefaultOxiDevice(const QString &name);
    bool syncOximeterClock() const;
    void setSyncOximeterClock(bool on);
    int oximeterType() const;
    void setOximeterType(int type);
    bool skipOxiIntroScreen() const;
    void setSkipOxiIntroScreen(bool on);

    // An SpO2 drop: its minimum duration (s) and size below the baseline (percent).
    double spo2DropDuration() const;
    void setSPO2DropDuration(double seconds);
    double spo2DropPercentage() const;
    void setSPO2DropPercentage(double percent);
    // A pulse change: the window it must happen in (s) and its size (bpm).
    double pulseChangeDuration() const;
    void setPulseChangeDuration(double seconds);
    double pulseChangeBPM() const;
    void setPulseChangeBPM(double bpm);
    // Segments shorter than this many seconds are dropped by the automatic cleanup.
    double oxiDiscardThreshold() const;
    void setOxiDiscardThreshold(double seconds);
    // The threshold lines: SpO2 percent, pulse bpm.
    double oxiDesaturationThreshold() const;
    void setOxiDesaturationThreshold(double percent);
    double flagPulseAbove() const;
    void setFlagPulseAbove(double bpm);
    double flagPulseBelow() const;
    void setFlagPulseBelow(double bpm);

    // The legacy manual baseline; moved once into the baseline settings when the profile opens.
    int baseSpO2Option() const;
    // Baseline of SpO2 drops: 0 rolling, 1 whole night, 2 first hour, 3 manual.
    int spo2BaselineMethod() const;
    void setSpo2BaselineMethod(int method);
    int spo2BaselineWindow() const; // s
    void setSpo2BaselineWindow(int seconds);
    int spo2ManualBaseline() const;
    void setSpo2ManualBaseline(int percent);
    int spo2BaselinePercentile() const;
    void setSpo2BaselinePercentile(int percentile);

private:
    double get(const QString &key) const;
    int getInt(const QString &key) const;

    Preferences *m_profile;
    double m_defaultSpo2DropDuration = 8.0;
    double m_defaultSpo2DropPercentage = 3.0;
    double m_defaultPulseChangeDuration = 8.0;
    double m_defaultPulseChangeBPM = 5.0;
    double m_defaultOxiDiscardThreshold = 0.0;
    double m_defaultOxiDesaturationThreshold = 88.0;
    double m_defaultFlagPulseAbove = 99.0;
    double m_defaultFlagPulseBelow = 40.0;
    int m_defaultSpo2BaselineMethod = 0;
    int m_defaultSpo2BaselineWindow = 120;
    int m_defaultSpo2ManualBaseline = 95;
    int m_defaultSpo2BaselinePercentile = 50;
};
