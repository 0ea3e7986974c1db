#include "DormLib/database/preferencesRepository.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>

namespace {
const char *const kClass = "PreferencesRepository";

const QString kSelect = QStringLiteral("SELECT id, profile_id, category, key, value, data_type FROM profile_preferences");

const QString kSavepoint = QStringLiteral("save_preference");

QSqlQuery newQuery()
{
    return QSqlQuery(DatabaseManager::instance().database());
}

// A step of savePreference; a failure is logged with its own text.
bool runStep(QSqlQuery &query, const QString &sql, const QVariantList &values, const char *failureText)
{
    if (query.prepare(sql)) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (query.exec())
            return true;
    }
    // Noted first: a failure that lasts (a full disk) keeps its warning off a batch run's terminal.
    DatabaseManager::instance().checkQueryError(QStringLiteral("PreferencesRepository::savePreference"), query);
    qWarning() << failureText << query.lastError().text();
    return false;
}

// Undoes the writes since the savepoint and drops it; the failure itself is already logged.
void rollbackSavepoint()
{
    QSqlQuery query = newQuery();
    if (runStep(query, QStringLiteral("ROLLBACK TO SAVEPOINT ") + kSavepoint, {},
                "PreferencesRepository::savePreference() - Rollback failed:"))
        runStep(query, QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint, {},
                "PreferencesRepository::savePreference() - Rollback failed:");
}
} // namespace

qint64 PreferencesRepository::create(const PreferenceRecord &record)
{
    QSqlQuery query = newQuery();
    if (!execOnOpenConnection(query,
                              QStringLiteral("INSERT INTO profile_preferences (profile_id, category, key, value, "
                                             "data_type) VALUES (?, ?, ?, ?, ?)"),
                              {record.profile_id, record.category, record.key, record.value, record.data_type},
                              kClass, "create", "PreferencesRepository::create() - Database not open"))
        return -1;
    const QVariant id = query.lastInsertId();
    return id.isValid() ? id.toLongLong() : -1;
}

bool PreferencesRepository::update(const PreferenceRecord &record)
{
    QSqlQuery query = newQuery();
    return execOnOpenConnection(query,
                                QStringLiteral("UPDATE profile_preferences SET value = ?, data_type = ?, "
                                               "updated_at = CURRENT_TIMESTAMP WHERE id = ?"),
                                {record.value, record.data_type, record.id}, kClass, "update",
                                "PreferencesRepository::update() - Database not open");
}

PreferenceRecord PreferencesRepository::find(qint64 profileId, const QString &category, const QString &key)
{
    bool ok = false;
    const QList<PreferenceRecord> rows =
        select("find", "PreferencesRepository::find() - Database not open",
               kSelect + QStringLiteral(" WHERE profile_id = ? AND category = ? AND key = ?"), {profileId, category, key},
               &ok);
    return rows.isEmpty() ? PreferenceRecord() : rows.first();
}

QList<PreferenceRecord> PreferencesRepository::findByProfile(qint64 profileId)
{
    bool ok = false;
    return select("findByProfile", "PreferencesRepository::findByProfile() - Database not open",
                  kSelect + QStringLiteral(" WHERE profile_id = ?"), {profileId}, &ok);
}

QList<PreferenceRecord> PreferencesRepository::findByCategory(qint64 profileId, const QString &category)
{
    bool ok = false;
    return findByCategory(profileId, category, &ok);
}

QList<PreferenceRecord> PreferencesRepository::findByCategory(qint64 profileId, const QString &category, bool *ok)
{
    return select("findByCategory", "PreferencesRepository::findByCategory() - Database not open",
                  kSelect + QStringLiteral(" WHERE profile_id = ? AND category = ?"), {profileId, category}, ok);
}

QList<PreferenceRecord> PreferencesRepository::select(const char *operation, const char *notOpenWarning,
                                                      const QString &sql, const QVariantList &values, bool *ok)
{
    QList<PreferenceRecord> rows;
    QSqlQuery query = newQuery();
    query.setForwardOnly(true);
    *ok = execOnOpenConnection(query, sql, values, kClass, operation, notOpenWarning);
    while (*ok && query.next()) {
        PreferenceRecord record;
        record.id = query.value(0).toLongLong();
        record.profile_id = query.value(1).toLongLong();
        record.category = query.value(2).toString();
        record.key = query.value(3).toString();
        record.value = query.value(4).toString();
        record.data_type = query.value(5).toString();
        rows.append(record);
    }
    return rows;
}

bool PreferencesRepository::remove(qint64 profileId)
{
    QSqlQuery query = newQuery();
    return execOnOpenConnection(query, QStringLiteral("DELETE FROM profile_preferences WHERE profile_id = ?"),
                                {profileId}, kClass, "remove", "PreferencesRepository::remove() - Database not open");
}

bool PreferencesRepository::removeCategory(qint64 profileId, const QString &category)
{
    QSqlQuery query = newQuery();
    return execOnOpenConnection(query,
                                QStringLiteral("DELETE FROM profile_preferences WHERE profile_id = ? AND category = ?"),
                                {profileId, category}, kClass, "removeCategory",
                                "PreferencesRepository::removeCategory() - Database not open");
}

bool PreferencesRepository::savePreference(qint64 profileId, const QString &category, const QString &key,
                                           const QVariant &value)
{
    if (!DatabaseManager::instance().database().isOpen()) {
        qWarning() << "PreferencesRepository::savePreference() - Database not open";
        return false;
    }

    // The key may sit under another category, so this is a delete and an insert rather than an
    // upsert. The savepoint keeps the old row when the insert fails, and nests inside a
    // transaction the caller already holds.
    QSqlQuery begin = newQuery();
    if (!runStep(begin, QStringLiteral("SAVEPOINT ") + kSavepoint, {},
                 "PreferencesRepository::savePreference() - Savepoint failed:"))
        return false;

    QSqlQuery remove = newQuery();
    if (!runStep(remove, QStringLiteral("DELETE FROM profile_preferences WHERE profile_id = ? AND key = ?"),
                 {profileId, key}, "PreferencesRepository::savePreference() - Delete failed:")) {
        rollbackSavepoint();
        return false;
    }

    QSqlQuery insert = newQuery();
    if (!runStep(insert,
                 QStringLiteral("INSERT INTO profile_preferences (profile_id, category, key, value, data_type, "
                                "updated_at) VALUES (?, ?, ?, ?, ?, CURRENT_TIMESTAMP)"),
                 {profileId, category, key, value.toString(), variantTypeName(value)},
                 "PreferencesRepository::savePreference() - Insert failed:")) {
        rollbackSavepoint();
        return false;
    }

    QSqlQuery release = newQuery();
    if (!runStep(release, QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint, {},
                 "PreferencesRepository::savePreference() - Savepoint failed:")) {
        rollbackSavepoint();
        return false;
    }
    return true;
}

QString PreferencesRepository::variantTypeName(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QStringLiteral("bool");
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QStringLiteral("int");
    case QMetaType::Double:
        return QStringLiteral("float");
    case QMetaType::QDate:
        return QStringLiteral("date");
    case QMetaType::QTime:
        return QStringLiteral("time");
    case QMetaType::QDateTime:
        return QStringLiteral("datetime");
    default:
        return QStringLiteral("string");
    }
}

QVariant PreferencesRepository::stringToVariant(const QString &value, const QString &typeName)
{
    if (typeName == QLatin1String("bool"))
        return QVariant(value.toLower() == QLatin1String("true") || value == QLatin1String("1"));
    if (typeName == QLatin1String("int"))
        return QVariant(value.toLongLong(nullptr, 10));
    if (typeName == QLatin1String("float"))
        return QVariant(value.toDouble());
    if (typeName == QLatin1String("date"))
        return QVariant(QDate::fromString(value, Qt::ISODate));
    if (typeName == QLatin1String("time"))
        return QVariant(QTime::fromString(value, Qt::ISODate));
    if (typeName == QLatin1String("datetime"))
        return QVariant(QDateTime::fromString(value, Qt::ISODate));
    return QVariant(value);
}
