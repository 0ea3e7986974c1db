// The settings groups' part of PreferencesRepository: which keys of a profile's store each group
// persists, and under which category.

#include "DormLib/database/preferencesRepository.h"

#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/viewSettings.h"

#include <QDebug>

namespace {
// "SteadyBreathing" is kept in the store but deliberately not in this list.
const QStringList kCPAPKeys = {
    QStringLiteral("ComplianceHours"),
    QStringLiteral("ClinicalMode"),
    QStringLiteral("ShowLeaksMode"),
    QStringLiteral("MaskStartDate"),
    QStringLiteral("MaskDescription"),
    QStringLiteral("MaskType"),
    QStringLiteral("CPAPPrescribedMode"),
    QStringLiteral("CPAPPrescribedMinPressure"),
    QStringLiteral("CPAPPrescribedMaxPressure"),
    QStringLiteral("UntreatedAHI"),
    QStringLiteral("CPAPNotes"),
    QStringLiteral("DateDiagnosed"),
    QStringLiteral("UserEventFlagging"),
    QStringLiteral("AutoImport"),
    QStringLiteral("BrickWarning"),
    QStringLiteral("WarnOnDifferentSDCard"),
    QStringLiteral("LastSDCardSerial"),
    QStringLiteral("LastSDCardLoader"),
    QStringLiteral("UserFlowRestriction"),
    QStringLiteral("UserEventDuration"),
    QStringLiteral("UserFlowRestriction2"),
    QStringLiteral("UserEventDuration2"),
    QStringLiteral("UserEventDuplicates"),
    QStringLiteral("ResyncFromUserFlagging"),
    QStringLiteral("AHIWindow"),
    QStringLiteral("AHIReset"),
    QStringLiteral("ClockDrift"),
    QStringLiteral("LeakRedline"),
    QStringLiteral("ShowLeakRedline"),
    QStringLiteral("CalculateUnintentionalLeaks"),
    QStringLiteral("Custom4cmH2OLeaks"),
    QStringLiteral("Custom20cmH2OLeaks"),
    QStringLiteral("EventPostcontext"),
    QStringLiteral("ConsolidateEvents"),
};

const QStringList kOxiKeys = {
    QStringLiteral("EnableOximetry"),
    QStringLiteral("DefaultOxiDevice"),
    QStringLiteral("SyncOximeterClock"),
    QStringLiteral("OximeterType"),
    QStringLiteral("SkipOxiIntroScreen"),
    QStringLiteral("SPO2DropDuration"),
    QStringLiteral("SPO2DropPercentage"),
    QStringLiteral("PulseChangeDuration"),
    QStringLiteral("PulseChangeBPM"),
    QStringLiteral("OxiDiscardThreshold"),
    QStringLiteral("oxiDesaturationThreshold"),
    QStringLiteral("flagPulseAbove"),
    QStringLiteral("flagPulseBelow"),
    QStringLiteral("baseSpO2Option"),
    QStringLiteral("SpO2BaselineMethod"),
    QStringLiteral("SpO2BaselineWindow"),
    QStringLiteral("SpO2ManualBaseline"),
    QStringLiteral("SpO2BaselinePercentile"),
};

const QStringList kSessionKeys = {
    QStringLiteral("DaySplitTime"),
    QStringLiteral("PreloadSummaries"),
    QStringLiteral("CombineCloserSessions"),
    QStringLiteral("IgnoreShorterSessions"),
    QStringLiteral("BackupCardData"),
    QStringLiteral("CompressBackupData"),
    QStringLiteral("CompressSessionData"),
    QStringLiteral("IgnoreOlderSessions"),
    QStringLiteral("IgnoreOlderSessionsDate"),
    QStringLiteral("LockSummarySessions"),
    QStringLiteral("WarnOnUntestedMachine"),
    QStringLiteral("WarnOnUnexpectedData"),
    QStringLiteral("SplitNonCPAPSessions"),
};

const QStringList kAppearanceKeys = {
    QStringLiteral("EventFlagSessionBar"),
    QStringLiteral("ZombieMode"),
};

// "SkipTimeAlignWelcome" is kept in the store but deliberately not in this list.
const QStringList kGeneralKeys = {
    QStringLiteral("UnitSystem"),
    QStringLiteral("EventWindowSize"),
    QStringLiteral("SkipEmptyDays"),
    QStringLiteral("RebuildCache"),
    QStringLiteral("LinkGroups"),
    QStringLiteral("CalculateRDI"),
    QStringLiteral("PrefCalcMiddle"),
    QStringLiteral("PrefCalcPercentile"),
    QStringLiteral("PrefCalcMax"),
    QStringLiteral("ShowUnknownFlags"),
    QStringLiteral("StatReportMode"),
    QStringLiteral("StatReportDate"),
    QStringLiteral("StatReportRangeStart"),
    QStringLiteral("StatReportRangeEnd"),
    QStringLiteral("LastOverviewRange"),
    QStringLiteral("CustomOverviewRangeStart"),
    QStringLiteral("CustomOverviewRangeEnd"),
};

const QString kCPAP = QStringLiteral("cpap");
const QString kOxi = QStringLiteral("oxi");
const QString kSession = QStringLiteral("session");
const QString kAppearance = QStringLiteral("appearance");
const QString kGeneral = QStringLiteral("general");
} // namespace

bool PreferencesRepository::saveAllSettings(qint64 profileId, CPAPSettings *cpap, OximetrySettings *oxi,
                                            ImportSettings *session, ViewSettings *appearance,
                                            GeneralProfileSettings *general)
{
    // Every given group is saved, also after one has failed.
    bool result = true;
    if (cpap)
        result = saveCPAPPreferences(profileId, cpap) && result;
    if (oxi)
        result = saveOxiPreferences(profileId, oxi) && result;
    if (session)
        result = saveSessionPreferences(profileId, session) && result;
    if (appearance)
        result = saveAppearancePreferences(profileId, appearance) && result;
    if (general)
        result = saveGeneralPreferences(profileId, general) && result;
    return result;
}

bool PreferencesRepository::loadAllSettings(qint64 profileId, CPAPSettings *cpap, OximetrySettings *oxi,
                                            ImportSettings *session, ViewSettings *appearance,
                                            GeneralProfileSettings *general)
{
    bool result = true;
    if (cpap)
        result = loadCPAPPreferences(profileId, cpap) && result;
    if (oxi)
        result = loadOxiPreferences(profileId, oxi) && result;
    if (session)
        result = loadSessionPreferences(profileId, session) && result;
    if (appearance)
        result = loadAppearancePreferences(profileId, appearance) && result;
    if (general)
        result = loadGeneralPreferences(profileId, general) && result;
    return result;
}

bool PreferencesRepository::saveCPAPPreferences(qint64 profileId, CPAPSettings *cpap)
{
    return cpap && saveCategory(profileId, kCPAP, kCPAPKeys, QStringLiteral("Failed to save CPAP preference:"),
                                cpap->profile());
}

bool PreferencesRepository::loadCPAPPreferences(qint64 profileId, CPAPSettings *cpap)
{
    return cpap && loadCategory(profileId, kCPAP, cpap->profile());
}

bool PreferencesRepository::saveOxiPreferences(qint64 profileId, OximetrySettings *oxi)
{
    return oxi && saveCategory(profileId, kOxi, kOxiKeys, QStringLiteral("Failed to save Oxi preference:"),
                               oxi->profile());
}

bool PreferencesRepository::loadOxiPreferences(qint64 profileId, OximetrySettings *oxi)
{
    return oxi && loadCategory(profileId, kOxi, oxi->profile());
}

bool PreferencesRepository::saveSessionPreferences(qint64 profileId, ImportSettings *session)
{
    return session && saveCategory(profileId, kSession, kSessionKeys,
                                   QStringLiteral("Failed to save Session preference:"), session->profile());
}

bool PreferencesRepository::loadSessionPreferences(qint64 profileId, ImportSettings *session)
{
    return session && loadCategory(profileId, kSession, session->profile());
}

bool PreferencesRepository::saveAppearancePreferences(qint64 profileId, ViewSettings *appearance)
{
    return appearance && saveCategory(profileId, kAppearance, kAppearanceKeys,
                                      QStringLiteral("Failed to save Appearance preference:"), appearance->profile());
}

bool PreferencesRepository::loadAppearancePreferences(qint64 profileId, ViewSettings *appearance)
{
    return appearance && loadCategory(profileId, kAppearance, appearance->profile());
}

bool PreferencesRepository::saveGeneralPreferences(qint64 profileId, GeneralProfileSettings *general)
{
    return general && saveCategory(profileId, kGeneral, kGeneralKeys,
                                   QStringLiteral("Failed to save General preference:"), general->profile());
}

bool PreferencesRepository::loadGeneralPreferences(qint64 profileId, GeneralProfileSettings *general)
{
    return general && loadCategory(profileId, kGeneral, general->profile());
}

bool PreferencesRepository::saveCategory(qint64 profileId, const QString &category, const QStringList &keys,
                                         const QString &warning, Preferences *store)
{
    if (!store)
        return false;
    // A key that fails is reported, and the rest are still tried.
    bool allSaved = true;
    for (const QString &key : keys) {
        const auto it = store->p_preferences.constFind(key);
        if (it == store->p_preferences.cend())
            continue;
        if (!savePreference(profileId, category, key, it.value())) {
            qWarning().noquote() << warning << key;
            allSaved = false;
        }
    }
    return allSaved;
}

bool PreferencesRepository::loadCategory(qint64 profileId, const QString &category, Preferences *store)
{
    if (!store)
        return false;
    bool ok = false;
    const QList<PreferenceRecord> rows = findByCategory(profileId, category, &ok);
    // A failed read leaves the store as it was: the group's defaults or what was loaded before.
    for (const PreferenceRecord &row : rows)
        store->p_preferences.insert(row.key, stringToVariant(row.value, row.data_type));
    return ok;
}
