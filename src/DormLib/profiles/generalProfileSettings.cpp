#include "DormLib/profiles/generalProfileSettings.h"

#include "DormLib/common/constants.h"
#include "DormLib/profiles/initPref.h"
#include "DormLib/profiles/preferences.h"

GeneralProfileSettings::GeneralProfileSettings(Preferences *profile)
    : m_profile(profile)
{
    initPref(m_profile, kKeyUnitSystem, 1);
    // Not a preference worth keeping between runs: every build starts the event view at 3 minutes.
    (*m_profile)[kKeyEventWindowSize] = 3.0;
    initPref(m_profile, kKeySkipEmptyDays, true);
    initPref(m_profile, kKeyRebuildCache, false);
    initPref(m_profile, kKeyCalculateRDI, false);
    initPref(m_profile, kKeyPrefCalcMiddle, kDefaultPrefCalcMiddle);
    initPref(m_profile, kKeyPrefCalcPercentile, kDefaultPrefCalcPercentile);
    initPref(m_profile, kKeyPrefCalcMax, kDefaultPrefCalcMax);
    initPref(m_profile, kKeyStatReportMode, 0);
    // No calendar date: the statistics report fills these from the profile's days.
    initPref(m_profile, kKeyStatReportDate, QDate());
    initPref(m_profile, kKeyStatReportRangeStart, QDate());
    initPref(m_profile, kKeyStatReportRangeEnd, QDate());
    initPref(m_profile, kKeyShowUnknownFlags, false);
    initPref(m_profile, kKeyLastOverviewRange, 4);
    initPref(m_profile, kKeySkipTimeAlignWelcome, false);
    // Members from the store: the planted defaults, or the values already there.
    refreshCache();
}

const QStringList &GeneralProfileSettings::categoryKeys()
{
    static const QStringList keys = {
        kKeyUnitSystem,
        kKeyEventWindowSize,
        kKeySkipEmptyDays,
        kKeyRebuildCache,
        kKeyLinkGroups,
        kKeyCalculateRDI,
        kKeyPrefCalcMiddle,
        kKeyPrefCalcPercentile,
        kKeyPrefCalcMax,
        kKeyShowUnknownFlags,
        kKeyStatReportMode,
        kKeyStatReportDate,
        kKeyStatReportRangeStart,
        kKeyStatReportRangeEnd,
        kKeyLastOverviewRange,
        kKeyCustomOverviewRangeStart,
        kKeyCustomOverviewRangeEnd,
    };
    return keys;
}

int GeneralProfileSettings::unitSystem() const { return prefValue(m_profile, kKeyUnitSystem).toInt(); }
void GeneralProfileSettings::setUnitSystem(int system) { (*m_profile)[kKeyUnitSystem] = system; }
double GeneralProfileSettings::eventWindowSize() const
{
    return prefValue(m_profile, kKeyEventWindowSize).toDouble();
}
void GeneralProfileSettings::setEventWindowSize(double minutes) { (*m_profile)[kKeyEventWindowSize] = minutes; }

void GeneralProfileSettings::setSkipEmptyDays(bool on)
{
    setCachedPref(m_profile, kKeySkipEmptyDays, m_skipEmptyDays, on);
}

void GeneralProfileSettings::setCalculateRDI(bool on)
{
    setCachedPref(m_profile, kKeyCalculateRDI, m_calculateRDI, on);
}

void GeneralProfileSettings::setPrefCalcMiddle(int choice)
{
    setCachedPref(m_profile, kKeyPrefCalcMiddle, m_prefCalcMiddle, choice);
}

void GeneralProfileSettings::setPrefCalcPercentile(double percent)
{
    setCachedPref(m_profile, kKeyPrefCalcPercentile, m_prefCalcPercentile, percent);
}

void GeneralProfileSettings::setPrefCalcMax(int choice)
{
    setCachedPref(m_profile, kKeyPrefCalcMax, m_prefCalcMax, choice);
}

int GeneralProfileSettings::statReportMode() const { return prefValue(m_profile, kKeyStatReportMode).toInt(); }
void GeneralProfileSettings::setStatReportMode(int mode) { (*m_profile)[kKeyStatReportMode] = mode; }
QDate GeneralProfileSettings::statReportDate() const { return prefValue(m_profile, kKeyStatReportDate).toDate(); }
void GeneralProfileSettings::setStatReportDate(const QDate &date) { (*m_profile)[kKeyStatReportDate] = date; }
QDate GeneralProfileSettings::statReportRangeStart() const
{
    return prefValue(m_profile, kKeyStatReportRangeStart).toDate();
}
void GeneralProfileSettings::setStatReportRangeStart(const QDate &date)
{
    (*m_profile)[kKeyStatReportRangeStart] = date;
}
QDate GeneralProfileSettings::statReportRangeEnd() const
{
    return prefValue(m_profile, kKeyStatReportRangeEnd).toDate();
}
void GeneralProfileSettings::setStatReportRangeEnd(const QDate &date) { (*m_profile)[kKeyStatReportRangeEnd] = date; }

void GeneralProfileSettings::setShowUnknownFlags(bool on)
{
    setCachedPref(m_profile, kKeyShowUnknownFlags, m_showUnknownFlags, on);
}

int GeneralProfileSettings::lastOverviewRange() const { return prefValue(m_profile, kKeyLastOverviewRange).toInt(); }
void GeneralProfileSettings::setLastOverviewRange(int choice) { (*m_profile)[kKeyLastOverviewRange] = choice; }
bool GeneralProfileSettings::skipTimeAlignWelcome() const
{
    return prefValue(m_profile, kKeySkipTimeAlignWelcome).toBool();
}
void GeneralProfileSettings::setSkipTimeAlignWelcome(bool on) { (*m_profile)[kKeySkipTimeAlignWelcome] = on; }
QDate GeneralProfileSettings::customOverviewRangeStart() const
{
    return prefValue(m_profile, kKeyCustomOverviewRangeStart).toDate();
}
void GeneralProfileSettings::setCustomOverviewRangeStart(const QDate &date)
{
    (*m_profile)[kKeyCustomOverviewRangeStart] = date;
}
QDate GeneralProfileSettings::customOverviewRangeEnd() const
{
    return prefValue(m_profile, kKeyCustomOverviewRangeEnd).toDate();
}
void GeneralProfileSettings::setCustomOverviewRangeEnd(const QDate &date)
{
    (*m_profile)[kKeyCustomOverviewRangeEnd] = date;
}

void GeneralProfileSettings::refreshCache()
{
    m_skipEmptyDays = prefValue(m_profile, kKeySkipEmptyDays).toBool();
    m_calculateRDI = prefValue(m_profile, kKeyCalculateRDI).toBool();
    m_prefCalcMiddle = prefValue(m_profile, kKeyPrefCalcMiddle).toInt();
    m_prefCalcPercentile = prefValue(m_profile, kKeyPrefCalcPercentile).toDouble();
    m_prefCalcMax = prefValue(m_profile, kKeyPrefCalcMax).toInt();
    m_showUnknownFlags = prefValue(m_profile, kKeyShowUnknownFlags).toBool();
}
