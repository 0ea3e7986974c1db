// The settings groups' part of PreferencesRepository: each group's keys, as the group lists them,
// under the group's category.

#include "DormLib/database/preferencesRepository.h"

#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/viewSettings.h"

#include <QDebug>

namespace {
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
    return cpap
        && saveCategory(profileId, kCPAP, CPAPSettings::categoryKeys(),
                        QStringLiteral("Failed to save CPAP preference:"), cpap->profile());
}

bool PreferencesRepository::loadCPAPPreferences(qint64 profileId, CPAPSettings *cpap)
{
    return cpap && loadCategory(profileId, kCPAP, cpap->profile());
}

bool PreferencesRepository::saveOxiPreferences(qint64 profileId, OximetrySettings *oxi)
{
    return oxi
        && saveCategory(profileId, kOxi, OximetrySettings::categoryKeys(),
                        QStringLiteral("Failed to save Oxi preference:"), oxi->profile());
}

bool PreferencesRepository::loadOxiPreferences(qint64 profileId, OximetrySettings *oxi)
{
    return oxi && loadCategory(profileId, kOxi, oxi->profile());
}

bool PreferencesRepository::saveSessionPreferences(qint64 profileId, ImportSettings *session)
{
    return session
        && saveCategory(profileId, kSession, ImportSettings::categoryKeys(),
                        QStringLiteral("Failed to save Session preference:"), session->profile());
}

bool PreferencesRepository::loadSessionPreferences(qint64 profileId, ImportSettings *session)
{
    return session && loadCategory(profileId, kSession, session->profile());
}

bool PreferencesRepository::saveAppearancePreferences(qint64 profileId, ViewSettings *appearance)
{
    return appearance
        && saveCategory(profileId, kAppearance, ViewSettings::categoryKeys(),
                        QStringLiteral("Failed to save Appearance preference:"), appearance->profile());
}

bool PreferencesRepository::loadAppearancePreferences(qint64 profileId, ViewSettings *appearance)
{
    return appearance && loadCategory(profileId, kAppearance, appearance->profile());
}

bool PreferencesRepository::saveGeneralPreferences(qint64 profileId, GeneralProfileSettings *general)
{
    return general
        && saveCategory(profileId, kGeneral, GeneralProfileSettings::categoryKeys(),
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
