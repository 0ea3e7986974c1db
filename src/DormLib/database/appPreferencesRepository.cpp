#include "DormLib/database/appPreferencesRepository.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/preferencesRepository.h"
#include "DormLib/database/repositoryStatement.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTime>

namespace {
const char *const kClass = "AppPreferencesRepository";

const QString kSelect = QStringLiteral("SELECT id, category, key, value, blob_value, data_type FROM app_preferences");

// Dates and times in ISO form without a fraction of a second; anything else as Qt converts it.
QString valueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODate);
    default:
        return value.toString();
    }
}

// Only the two saves warn about a closed connection; the other statements fail silently.
bool run(QSqlQuery &query, const char *operation, const char *notOpenWarning, const QString &sql,
         const QVariantList &values)
{
    return execOnOpenConnection(query, sql, values, kClass, operation, notOpenWarning);
}

bool write(const char *operation, const char *notOpenWarning, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(DatabaseManager::instance().database());
    return run(query, operation, notOpenWarning, sql, values);
}
} // namespace

bool AppPreferencesRepository::save(const QString &category, const QString &key, const QVariant &value)
{
    return write("save", "AppPreferencesRepository::save() - Database not open",
                 QStringLiteral("INSERT INTO app_preferences (category, key, value, data_type, updated_at) "
                                "VALUES (?, ?, ?, ?, CURRENT_TIMESTAMP) "
                                "ON CONFLICT(category, key) DO UPDATE SET "
                                "  value = excluded.value, blob_value = NULL, data_type = excluded.data_type, "
                                "  updated_at = CURRENT_TIMESTAMP"),
                 {category, key, valueText(value), variantTypeName(value)});
}

bool AppPreferencesRepository::saveBlob(const QString &category, const QString &key, const QByteArray &data)
{
    return write("saveBlob", "AppPreferencesRepository::saveBlob() - Database not open",
                 QStringLiteral("INSERT INTO app_preferences (category, key, blob_value, data_type, updated_at) "
                                "VALUES (?, ?, ?, 'blob', CURRENT_TIMESTAMP) "
                                "ON CONFLICT(category, key) DO UPDATE SET "
                                "  blob_value = excluded.blob_value, value = NULL, data_type = 'blob', "
                                "  updated_at = CURRENT_TIMESTAMP"),
                 {category, key, data});
}

QList<AppPreferenceRecord> AppPreferencesRepository::loadByCategory(const QString &category)
{
    return load("loadByCategory", kSelect + QStringLiteral(" WHERE category = ?"), {category});
}

QList<AppPreferenceRecord> AppPreferencesRepository::loadAll()
{
    return load("loadAll", kSelect, {});
}

QList<AppPreferenceRecord> AppPreferencesRepository::load(const char *operation, const QString &sql,
                                                          const QVariantList &values)
{
    QList<AppPreferenceRecord> rows;
    QSqlQuery query(DatabaseManager::instance().database());
    query.setForwardOnly(true);
    if (!run(query, operation, nullptr, sql, values))
        return rows;
    while (query.next()) {
        AppPreferenceRecord record;
        record.id = query.value(0).toLongLong();
        record.category = query.value(1).toString();
        record.key = query.value(2).toString();
        record.value = query.value(3).toString();
        record.blob_value = query.value(4).toByteArray();
        record.data_type = query.value(5).toString();
        rows.append(record);
    }
    return rows;
}

bool AppPreferencesRepository::remove(const QString &category, const QString &key)
{
    return write("remove", nullptr, QStringLiteral("DELETE FROM app_preferences WHERE category = ? AND key = ?"),
                 {category, key});
}

bool AppPreferencesRepository::removeCategory(const QString &category)
{
    return write("removeCategory", nullptr, QStringLiteral("DELETE FROM app_preferences WHERE category = ?"),
                 {category});
}

bool AppPreferencesRepository::removeAll()
{
    return write("removeAll", nullptr, QStringLiteral("DELETE FROM app_preferences"), {});
}

bool AppPreferencesRepository::hasPreferences()
{
    const QSqlDatabase db = DatabaseManager::instance().database();
    if (!db.isOpen())
        return false;
    QSqlQuery query(db);
    // Only a question: an unreadable table answers no, without a log line.
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM app_preferences")) || !query.next())
        return false;
    return query.value(0).toLongLong() > 0;
}

QString AppPreferencesRepository::variantTypeName(const QVariant &value)
{
    // Wider than the profile table: unsigned and long integers count as "int", single floats as "float".
    switch (value.typeId()) {
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
        return QStringLiteral("int");
    case QMetaType::Float:
        return QStringLiteral("float");
    default:
        return PreferencesRepository::variantTypeName(value);
    }
}

QVariant AppPreferencesRepository::stringToVariant(const QString &value, const QString &typeName)
{
    // The same reading as the profile preferences; "blob" falls to the plain text.
    return PreferencesRepository::stringToVariant(value, typeName);
}
