#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>

class CPAPSettings;
class GeneralProfileSettings;
class ImportSettings;
class OximetrySettings;
class Preferences;
class ViewSettings;

// One row of profile_preferences; a default record (ids 0, null texts) means no row.
struct PreferenceRecord
{
    qint64 id = 0;
    qint64 profile_id = 0;
    QString category;
    QString key;
    QString value;
    QString data_type;
};

// Access to profile_preferences: each profile's settings as (category, key, value text, type name).
// Stateless; made on the stack and works on DatabaseManager's shared connection.
class PreferencesRepository
{
public:
    PreferencesRepository() = default;
    ~PreferencesRepository() = default;

    // The new row id, or -1.
    qint64 create(const PreferenceRecord &record);
    // Rewrites value and data_type of the row with record.id.
    bool update(const PreferenceRecord &record);
    // The matching record, or a default record.
    PreferenceRecord find(qint64 profileId, const QString &category, const QString &key);
    QList<PreferenceRecord> findByProfile(qint64 profileId);
    QList<PreferenceRecord> findByCategory(qint64 profileId, const QString &category);
    bool remove(qint64 profileId);
    bool removeCategory(qint64 profileId, const QString &category);

    // Replaces the profile's preference of that key, whatever category held it, with one row under
    // category. The old row is kept when the new one cannot be written.
    bool savePreference(qint64 profileId, const QString &category, const QString &key, const QVariant &value);

    // "bool", "int" (int, qlonglong), "float" (double), "date", "time", "datetime", else "string".
    static QString variantTypeName(const QVariant &value);
    // The value of a stored text, typed by its type name; unknown names give the text itself.
    static QVariant stringToVariant(const QString &value, const QString &typeName);

    // Settings groups: each group's fixed key list under its category ("cpap", "oxi", "session",
    // "appearance", "general"). Null groups are skipped; false when any given group failed.
    bool saveAllSettings(qint64 profileId, CPAPSettings *cpap, OximetrySettings *oxi, ImportSettings *session,
                         ViewSettings *appearance, GeneralProfileSettings *general);
    bool loadAllSettings(qint64 profileId, CPAPSettings *cpap, OximetrySettings *oxi, ImportSettings *session,
                         ViewSettings *appearance, GeneralProfileSettings *general);

    // One category each. A save writes the listed keys the store holds and is false when the group
    // is null or any key failed; a load puts every row of the category into the store and is false
    // when the group is null or the rows could not be read.
    bool saveCPAPPreferences(qint64 profileId, CPAPSettings *cpap);
    bool loadCPAPPreferences(qint64 profileId, CPAPSettings *cpap);
    bool saveOxiPreferences(qint64 profileId, OximetrySettings *oxi);
    bool loadOxiPreferences(qint64 profileId, OximetrySettings *oxi);
    bool saveSessionPreferences(qint64 profileId, ImportSettings *session);
    bool loadSessionPreferences(qint64 profileId, ImportSettings *session);
    bool saveAppearancePreferences(qint64 profileId, ViewSettings *appearance);
    bool loadAppearancePreferences(qint64 profileId, ViewSettings *appearance);
    bool saveGeneralPreferences(qint64 profileId, GeneralProfileSettings *general);
    bool loadGeneralPreferences(qint64 profileId, GeneralProfileSettings *general);

private:
    // The rows of a SELECT of the six columns; ok tells a failed read from an empty one.
    QList<PreferenceRecord> select(const char *operation, const char *notOpenWarning, const QString &sql,
                                   const QVariantList &values, bool *ok);
    QList<PreferenceRecord> findByCategory(qint64 profileId, const QString &category, bool *ok);
    bool saveCategory(qint64 profileId, const QString &category, const QStringList &keys,
                      const QString &warning, Preferences *store);
    bool loadCategory(qint64 profileId, const QString &category, Preferences *store);
};
