#pragma once

#include "DormLib/reports/reportTreeRepository.h"

#include <QIcon>
#include <QStandardItemModel>

// The whole report tree as standard items: the System and User roots, their folders and
// reports. Every change is written to the store first and reaches the items only when it was
// stored; System items cannot be changed.
class ReportTreeModel : public QStandardItemModel
{
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        NodeTypeRole,
        SourceRole,
        DescriptionRole,
        QueryRole,
    };

    explicit ReportTreeModel(QObject *parent = nullptr);
    ~ReportTreeModel() override;

    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void loadTree();

    qint64 nodeId(const QStandardItem *item) const;
    QString nodeType(const QStandardItem *item) const;
    QString nodeSource(const QStandardItem *item) const;
    bool isUserNode(const QStandardItem *item) const;
    bool isSystemNode(const QStandardItem *item) const;
    bool isRootNode(const QStandardItem *item) const;
    bool isFolderNode(const QStandardItem *item) const;
    bool isReportNode(const QStandardItem *item) const;
    QStandardItem *findItemById(qint64 id, QStandardItem *start = nullptr) const;

    QStandardItem *addFolder(QStandardItem *parent, const QString &name);
    QStandardItem *addReport(QStandardItem *parent, const QString &name, const QString &description,
                             const QString &query);
    bool removeNode(QStandardItem *item);
    bool updateQuery(QStandardItem *item, const QString &query);
    bool updateDescription(QStandardItem *item, const QString &description);
    QStandardItem *copyNode(QStandardItem *source, QStandardItem *target, const QString &name);

    static const char *const kMimeType;

private:
    void loadChildren(qint64 parentId, QStandardItem *parentItem);
    QStandardItem *createItem(const ReportTreeNode &node) const;
    QIcon iconFor(const QString &nodeType, const QString &source) const;
    static void appendItem(QStandardItem *parent, QStandardItem *item);
    qint64 copySubtree(QStandardItem *item, qint64 newParentId, const QString &source, const QString &name);
    QStandardItem *addNode(QStandardItem *parent, const QString &name, const QString &type,
                           const QString &description, const QString &query);

    ReportTreeRepository m_repository;
    QIcon m_folderIcon;
    QIcon m_reportIcon;
    QIcon m_systemIcon;
    QIcon m_userIcon;
};
