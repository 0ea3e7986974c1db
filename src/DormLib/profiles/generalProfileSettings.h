#pragma once

#include <QDate>
#include <QStringList>

class Preferences;

// General and statistics settings of one profile, over that profile's store. The values read in
// the summary and statistics loops are kept as members too.
class GeneralProfileSettings
{
public:
    explicit GeneralProfileSettings(Preferences *profile);

    // The keys the preferences repository saves under the group's category, in saving order.
    // "SkipTimeAlignWelcome" stays in the store but is not one of them.
    static const QStringList &categoryKeys();

    // The store of the owning profile, where the group keeps its values.
    Preferences *profile() const { return m_profile; }

    // 1 metric (kg), 2 English (lb and oz); 0 when never set.
    int unitSystem() const;
    void setUnitSystem(int system);
    // Minutes shown around an event chosen in the daily events list; back to 3 at every build.
    double eventWindowSize() const;
    void setEventWindowSize(double minutes);
    // Day navigation passes over days without data.
    bool skipEmptyDays() const { return m_skipEmptyDays; }
    void setSkipEmptyDays(bool on);
    // The main event index: RDI when on, else AHI.
    bool calculateRDI() const { return m_calculateRDI; }
    void setCalculateRDI(bool on);

    // Statistics shown for a channel's middle, maximum and percentile lines; the constants are
    // what code without an open profile uses.
    static constexpr int kDefaultPrefCalcMiddle = 0; // 0 median, 1 weighted average, else average
    static constexpr int kDefaultPrefCalcMax = 0; // 0 maximum, else 99.5th percentile
    static constexpr double kDefaultPrefCalcPercentile = 95.0;
    int prefCalcMiddle() const { return m_prefCalcMiddle; }
    void setPrefCalcMiddle(int choice);
    double prefCalcPercentile() const { return m_prefCalcPercentile; }
    void setPrefCalcPercentile(double percent);
    int prefCalcMax() const { return m_prefCalcMax; }
    void setPrefCalcMax(int choice);

    // The statistics report: 0 standard, 1 monthly, 2 date range; its date and range.
    int statReportMode() const;
    void setStatReportMode(int mode);
    QDate statReportDate() const;
    void setStatReportDate(const QDate &date);
    QDate statReportRangeStart() const;
    void setStatReportRangeStart(const QDate &date);
    QDate statReportRangeEnd() const;
    void setStatReportRangeEnd(const QDate &date);

    // Flags of device events not yet identified are shown.
    bool showUnknownFlags() const { return m_showUnknownFlags; }
    void setShowUnknownFlags(bool on);
    // The overview page's range choice (4: last three months) and its custom range.
    int lastOverviewRange() const;
    void setLastOverviewRange(int choice);
    bool skipTimeAlignWelcome() const;
    void setSkipTimeAlignWelcome(bool on);
    QDate customOverviewRangeStart() const;
    void setCustomOverviewRangeStart(const QDate &date);
    QDate customOverviewRangeEnd() const;
    void setCustomOverviewRangeEnd(const QDate &date);

    // Reads the members again from the store, after it was written past the setters.
    void refreshCache();

private:
    Preferences *m_profile;
    bool m_calculateRDI = false;
    bool m_showUnknownFlags = false;
    bool m_skipEmptyDays = true;
    int m_prefCalcMiddle = kDefaultPrefCalcMiddle;
    int m_prefCalcMax = kDefaultPrefCalcMax;
    double m_prefCalcPercentile = kDefaultPrefCalcPercentile;
};
