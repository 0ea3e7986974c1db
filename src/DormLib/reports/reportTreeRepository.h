#pragma once

#include "DormLib/reports/reportTreeNode.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

class QSqlQuery;

// The only access to report_tree. Stateless: made on the stack; works on the shared connection,
// or on the connection given (the one a new database's schema is being built on).
class ReportTreeRepository
{
public:
    ReportTreeRepository();
    explicit ReportTreeRepository(const QSqlDatabase &db);

    QSqlDatabase database() const;

    // New row id; 0 on failure. The node's id and times are ignored.
    qint64 create(const ReportTreeNode &node);
    // Name, description, query and order; true when the statement ran.
    bool update(const ReportTreeNode &node);
    // True only when a row went; its subtree goes with it.
    bool remove(qint64 id);
    ReportTreeNode findById(qint64 id);
    // parentId 0: the roots.
    QList<ReportTreeNode> findChildren(qint64 parentId);
    QList<ReportTreeNode> findChildrenOrdered(qint64 parentId);
    QList<ReportTreeNode> findRoots();
    QList<ReportTreeNode> findBySource(const QString &source);
    bool exists(qint64 parentId, const QString &name);
    bool moveNode(qint64 nodeId, qint64 newParentId);
    bool updateDisplayOrder(qint64 nodeId, int order);
    // Nodes below the node at every depth, the node not counted; 0 on failure.
    int countDescendants(qint64 nodeId);
    // Every system folder and report; both roots and the user's nodes stay.
    bool deleteSystemNodes();
    qint64 findRootId(const QString &name);

private:
    bool run(QSqlQuery &query, const QString &sql, const QVariantList &values);
    void reportFailure(const char *operation, const QSqlQuery &query, const QByteArray &message);
    QList<ReportTreeNode> readNodes(const char *operation, const QString &sql, const QVariantList &values);

    QSqlDatabase m_db;
    bool m_shared = true;
};
