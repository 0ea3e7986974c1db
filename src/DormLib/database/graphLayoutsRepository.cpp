#include "DormLib/database/graphLayoutsRepository.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/database/repositoryStatement.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace {
const char *const kClass = "GraphLayoutsRepository";

const QString kSelectNamed = QStringLiteral(
    "SELECT id, view_name, slot_index, description, format_version, data FROM graph_layouts "
    "WHERE profile_id IS NULL AND view_name = ?");

QString viewKey(const QString &viewName)
{
    return viewName.toLower();
}

// The single-row saves and loads warn about a closed connection; the others fail silently.
bool run(QSqlQuery &query, const char *operation, const char *notOpenWarning, const QString &sql,
         const QVariantList &values)
{
    query.setForwardOnly(true);
    return execOnOpenConnection(query, sql, values, kClass, operation, notOpenWarning);
}

bool write(const char *operation, const char *notOpenWarning, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(DatabaseManager::instance().database());
    return run(query, operation, notOpenWarning, sql, values);
}

// Columns of kSelectNamed; a named layout belongs to no profile and is never current.
GraphLayoutRecord namedRecord(const QSqlQuery &query)
{
    GraphLayoutRecord record;
    record.id = query.value(0).toLongLong();
    record.view_name = query.value(1).toString();
    record.slot_index = query.value(2).toInt();
    record.description = query.value(3).toString();
    record.format_version = query.value(4).toInt();
    record.data = query.value(5).toByteArray();
    return record;
}
} // namespace

bool GraphLayoutsRepository::saveCurrentLayout(qint64 profileId, const QString &viewName, int formatVersion,
                                               const QByteArray &data)
{
    // The upsert keeps the row, its id and description, across saves.
    return write("saveCurrentLayout", "GraphLayoutsRepository::saveCurrentLayout() - DB not open",
                 QStringLiteral("INSERT INTO graph_layouts   (profile_id, view_name, slot_index, is_current, "
                                "format_version, data, updated_at) VALUES (?, ?, 0, 1, ?, ?, CURRENT_TIMESTAMP) "
                                "ON CONFLICT(profile_id, view_name) WHERE is_current = 1 DO UPDATE SET   "
                                "format_version = excluded.format_version,   data           = excluded.data,   "
                                "updated_at     = CURRENT_TIMESTAMP"),
                 {profileId, viewKey(viewName), formatVersion, data});
}

bool GraphLayoutsRepository::loadCurrentLayout(qint64 profileId, const QString &viewName, GraphLayoutRecord &record)
{
    QSqlQuery query(DatabaseManager::instance().database());
    if (!run(query, "loadCurrentLayout", "GraphLayoutsRepository::loadCurrentLayout() - DB not open",
             QStringLiteral("SELECT id, profile_id, view_name, slot_index, is_current, description, format_version, "
                            "data FROM graph_layouts WHERE profile_id = ? AND view_name = ? AND is_current = 1"),
             {profileId, viewKey(viewName)})
        || !query.next())
        return false;
    GraphLayoutRecord found;
    found.id = query.value(0).toLongLong();
    found.profile_id = query.value(1).toLongLong();
    found.profile_id_is_null = false;
    found.view_name = query.value(2).toString();
    found.slot_index = query.value(3).toInt();
    found.is_current = query.value(4).toInt() != 0;
    found.description = query.value(5).toString();
    found.format_version = query.value(6).toInt();
    found.data = query.value(7).toByteArray();
    record = found;
    return true;
}

bool GraphLayoutsRepository::deleteCurrentLayout(qint64 profileId, const QString &viewName)
{
    return write("deleteCurrentLayout", nullptr,
                 QStringLiteral("DELETE FROM graph_layouts WHERE profile_id = ? AND view_name = ? AND is_current = 1"),
                 {profileId, viewKey(viewName)});
}

bool GraphLayoutsRepository::saveNamedLayout(const QString &viewName, int slot, const QString &description,
                                             int formatVersion, const QByteArray &data)
{
    // An occupied slot keeps its description; only updateNamedLayoutDescription changes it.
    return write("saveNamedLayout", "GraphLayoutsRepository::saveNamedLayout() - DB not open",
                 QStringLiteral("INSERT INTO graph_layouts   (profile_id, view_name, slot_index, is_current, "
                                "description, format_version, data, updated_at) "
                                "VALUES (NULL, ?, ?, 0, ?, ?, ?, CURRENT_TIMESTAMP) "
                                "ON CONFLICT(view_name, slot_index) WHERE profile_id IS NULL DO UPDATE SET   "
                                "format_version = excluded.format_version,   data           = excluded.data,   "
                                "updated_at     = CURRENT_TIMESTAMP"),
                 {viewKey(viewName), slot, description, formatVersion, data});
}

bool GraphLayoutsRepository::loadNamedLayout(const QString &viewName, int slot, GraphLayoutRecord &record)
{
    QSqlQuery query(DatabaseManager::instance().database());
    if (!run(query, "loadNamedLayout", "GraphLayoutsRepository::loadNamedLayout() - DB not open",
             kSelectNamed + QStringLiteral(" AND slot_index = ?"), {viewKey(viewName), slot})
        || !query.next())
        return false;
    record = namedRecord(query);
    return true;
}

bool GraphLayoutsRepository::deleteNamedLayout(const QString &viewName, int slot)
{
    return write("deleteNamedLayout", nullptr,
                 QStringLiteral("DELETE FROM graph_layouts WHERE profile_id IS NULL AND view_name = ? AND slot_index = ?"),
                 {viewKey(viewName), slot});
}

bool GraphLayoutsRepository::updateNamedLayoutDescription(const QString &viewName, int slot,
                                                          const QString &description)
{
    return write("updateNamedLayoutDescription", nullptr,
                 QStringLiteral("UPDATE graph_layouts SET description = ?, updated_at = CURRENT_TIMESTAMP "
                                "WHERE profile_id IS NULL AND view_name = ? AND slot_index = ?"),
                 {description, viewKey(viewName), slot});
}

QList<GraphLayoutRecord> GraphLayoutsRepository::loadAllNamedLayouts(const QString &viewName)
{
    QList<GraphLayoutRecord> layouts;
    QSqlQuery query(DatabaseManager::instance().database());
    if (!run(query, "loadAllNamedLayouts", nullptr, kSelectNamed + QStringLiteral(" ORDER BY slot_index"),
             {viewKey(viewName)}))
        return layouts;
    while (query.next())
        layouts.append(namedRecord(query));
    return layouts;
}
