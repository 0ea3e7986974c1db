#include "DormLib/reports/reportTreeRepository.h"

#include "DormLib/database/databaseManager.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const QString kSelectNodes = QStringLiteral(
    "SELECT id, parent_id, name, node_type, source, description, query, display_order, created_at, updated_at "
    "FROM report_tree");

QVariant parentValue(qint64 parentId)
{
    return parentId == 0 ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(qlonglong(parentId));
}

QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

ReportTreeNode nodeFromRow(const QSqlQuery &query)
{
    ReportTreeNode node;
    node.id = query.value(0).toLongLong();
    node.parentId = query.value(1).isNull() ? 0 : query.value(1).toLongLong();
    node.name = query.value(2).toString();
    node.nodeType = query.value(3).toString();
    node.source = query.value(4).toString();
    node.description = query.value(5).toString();
    node.query = query.value(6).toString();
    node.displayOrder = query.value(7).toInt();
    node.createdAt = QDateTime::fromString(query.value(8).toString(), Qt::ISODate);
    node.updatedAt = QDateTime::fromString(query.value(9).toString(), Qt::ISODate);
    return node;
}

} // namespace

ReportTreeRepository::ReportTreeRepository() = default;

ReportTreeRepository::ReportTreeRepository(const QSqlDatabase &db) : m_db(db), m_shared(false) {}

QSqlDatabase ReportTreeRepository::database() const
{
    return m_shared ? DatabaseManager::instance().database() : m_db;
}

bool ReportTreeRepository::run(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    if (!query.prepare(sql))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

void ReportTreeRepository::reportFailure(const char *operation, const QSqlQuery &query, const QByteArray &message)
{
    qCritical().noquote() << message << query.lastError().text();
    DatabaseManager::instance().checkQueryError(QStringLiteral("ReportTreeRepository::") + QLatin1String(operation),
                                                query);
}

qint64 ReportTreeRepository::create(const ReportTreeNode &node)
{
    QSqlQuery query(database());
    if (!run(query,
             QStringLiteral("INSERT INTO report_tree (parent_id, name, node_type, source, description, query, "
                            "display_order) VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {parentValue(node.parentId), node.name, node.nodeType, node.source, textOrNull(node.description),
              textOrNull(node.query), node.displayOrder})) {
        reportFailure("create", query, "ReportTreeRepository::create: Failed to insert node:");
        return 0;
    }
    const qint64 id = query.lastInsertId().toLongLong();
    qDebug() << "ReportTreeRepository::create: Created node" << node.name << "with ID" << id;
    return id;
}

bool ReportTreeRepository::update(const ReportTreeNode &node)
{
    QSqlQuery query(database());
    if (!run(query,
             QStringLiteral("UPDATE report_tree SET name = ?, description = ?, query = ?, display_order = ?, "
                            "updated_at = CURRENT_TIMESTAMP WHERE id = ?"),
             {node.name, textOrNull(node.description), textOrNull(node.query), node.displayOrder,
              qlonglong(node.id)})) {
        reportFailure("update", query,
                      "ReportTreeRepository::update: Failed to update node ID " + QByteArray::number(node.id) + " :");
        return false;
    }
    qDebug() << "ReportTreeRepository::update: Updated node ID" << node.id;
    return true;
}

bool ReportTreeRepository::remove(qint64 id)
{
    QSqlQuery query(database());
    if (!run(query, QStringLiteral("DELETE FROM report_tree WHERE id = ?"), {qlonglong(id)})) {
        reportFailure("remove", query,
                      "ReportTreeRepository::remove: Failed to delete node ID " + QByteArray::number(id) + " :");
        return false;
    }
    const int affected = query.numRowsAffected();
    qDebug() << "ReportTreeRepository::remove: Deleted node ID" << id << "(" << affected << "rows affected)";
    return affected > 0;
}

QList<ReportTreeNode> ReportTreeRepository::readNodes(const char *operation, const QString &sql,
                                                      const QVariantList &values)
{
    QList<ReportTreeNode> nodes;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!run(query, sql, values)) {
        reportFailure(operation, query,
                      "ReportTreeRepository::" + QByteArray(operation) + ": Query failed:");
        return nodes;
    }
    while (query.next())
        nodes.append(nodeFromRow(query));
    return nodes;
}

ReportTreeNode ReportTreeRepository::findById(qint64 id)
{
    const QList<ReportTreeNode> nodes =
        readNodes("findById", kSelectNodes + QStringLiteral(" WHERE id = ?"), {qlonglong(id)});
    if (nodes.isEmpty()) {
        qWarning() << "ReportTreeRepository::findById: Node ID" << id << "not found";
        return ReportTreeNode();
    }
    return nodes.first();
}

QList<ReportTreeNode> ReportTreeRepository::findChildren(qint64 parentId)
{
    if (parentId == 0)
        return readNodes("findChildren", kSelectNodes + QStringLiteral(" WHERE parent_id IS NULL"), {});
    return readNodes("findChildren", kSelectNodes + QStringLiteral(" WHERE parent_id = ?"), {qlonglong(parentId)});
}

QList<ReportTreeNode> ReportTreeRepository::findChildrenOrdered(qint64 parentId)
{
    const QString order = QStringLiteral(" ORDER BY display_order, name");
    if (parentId == 0)
        return readNodes("findChildrenOrdered", kSelectNodes + QStringLiteral(" WHERE parent_id IS NULL") + order, {});
    return readNodes("findChildrenOrdered", kSelectNodes + QStringLiteral(" WHERE parent_id = ?") + order,
                     {qlonglong(parentId)});
}

QList<ReportTreeNode> ReportTreeRepository::findRoots()
{
    return findChildren(0);
}

QList<ReportTreeNode> ReportTreeRepository::findBySource(const QString &source)
{
    return readNodes("findBySource", kSelectNodes + QStringLiteral(" WHERE source = ? ORDER BY id"), {source});
}

bool ReportTreeRepository::exists(qint64 parentId, const QString &name)
{
    QSqlQuery query(database());
    const bool ran = parentId == 0
        ? run(query, QStringLiteral("SELECT COUNT(*) FROM report_tree WHERE parent_id IS NULL AND name = ?"), {name})
        : run(query, QStringLiteral("SELECT COUNT(*) FROM report_tree WHERE parent_id = ? AND name = ?"),
              {qlonglong(parentId), name});
    if (!ran) {
        reportFailure("exists", query, "ReportTreeRepository::exists: Query failed:");
        return false;
    }
    return query.next() && query.value(0).toLongLong() > 0;
}

bool ReportTreeRepository::moveNode(qint64 nodeId, qint64 newParentId)
{
    QSqlQuery query(database());
    if (!run(query, QStringLiteral("UPDATE report_tree SET parent_id = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?"),
             {parentValue(newParentId), qlonglong(nodeId)})) {
        reportFailure("moveNode", query,
                      "ReportTreeRepository::moveNode: Failed to move node ID " + QByteArray::number(nodeId)
                          + " to parent " + QByteArray::number(newParentId) + " :");
        return false;
    }
    qDebug() << "ReportTreeRepository::moveNode: Moved node ID" << nodeId << "to parent ID" << newParentId;
    return true;
}

bool ReportTreeRepository::updateDisplayOrder(qint64 nodeId, int order)
{
    QSqlQuery query(database());
    if (!run(query,
             QStringLiteral("UPDATE report_tree SET display_order = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?"),
             {order, qlonglong(nodeId)})) {
        reportFailure("updateDisplayOrder", query,
                      "ReportTreeRepository::updateDisplayOrder: Failed to update node ID "
                          + QByteArray::number(nodeId) + " :");
        return false;
    }
    return true;
}

int ReportTreeRepository::countDescendants(qint64 nodeId)
{
    QSqlQuery query(database());
    if (!run(query,
             QStringLiteral("WITH RECURSIVE descendants AS (  SELECT id FROM report_tree WHERE parent_id = ?   "
                            "UNION ALL   SELECT rt.id FROM report_tree rt   INNER JOIN descendants d ON "
                            "rt.parent_id = d.id) SELECT COUNT(*) FROM descendants"),
             {qlonglong(nodeId)})) {
        reportFailure("countDescendants", query, "ReportTreeRepository::countDescendants: Query failed:");
        return 0;
    }
    return query.next() ? query.value(0).toInt() : 0;
}

bool ReportTreeRepository::deleteSystemNodes()
{
    QSqlQuery query(database());
    if (!run(query, QStringLiteral("DELETE FROM report_tree WHERE source = 'system' AND node_type != 'root'"), {})) {
        reportFailure("deleteSystemNodes", query,
                      "ReportTreeRepository::deleteSystemNodes: Failed to delete system nodes:");
        return false;
    }
    qDebug() << "ReportTreeRepository::deleteSystemNodes: Deleted" << query.numRowsAffected() << "system nodes";
    return true;
}

qint64 ReportTreeRepository::findRootId(const QString &name)
{
    QSqlQuery query(database());
    if (!run(query,
             QStringLiteral("SELECT id FROM report_tree WHERE parent_id IS NULL AND name = ? AND node_type = 'root'"),
             {name})) {
        reportFailure("findRootId", query, "ReportTreeRepository::findRootId: Query failed:");
        return 0;
    }
    if (!query.next()) {
        qWarning() << "ReportTreeRepository::findRootId: Root node" << name << "not found";
        return 0;
    }
    return query.value(0).toLongLong();
}
