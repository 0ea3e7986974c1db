#include "dialogs/reportTreeModel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QIODevice>
#include <QMimeData>
#include <QStyle>

const char *const ReportTreeModel::kMimeType = "application/x-quilm-reporttree";

namespace {

const QString kUser = QStringLiteral("user");
const QString kSystem = QStringLiteral("system");

QString translatedSystemText(const QString &text)
{
    return QCoreApplication::translate("SystemReports", text.toUtf8().constData());
}

} // namespace

ReportTreeModel::ReportTreeModel(QObject *parent) : QStandardItemModel(parent)
{
    QStyle *style = QApplication::style();
    m_folderIcon = style->standardIcon(QStyle::SP_DirIcon);
    m_reportIcon = style->standardIcon(QStyle::SP_FileIcon);
    m_systemIcon = style->standardIcon(QStyle::SP_ComputerIcon);
    m_userIcon = style->standardIcon(QStyle::SP_DialogYesButton);
    setHorizontalHeaderLabels({QCoreApplication::translate("ReportTreeModel", "Reports")});
    loadTree();
}

ReportTreeModel::~ReportTreeModel() = default;

void ReportTreeModel::loadTree()
{
    qDebug() << "ReportTreeModel: Loading tree from database...";
    clear();
    setHorizontalHeaderLabels({QCoreApplication::translate("ReportTreeModel", "Reports")});
    loadChildren(0, invisibleRootItem());
    qDebug() << "ReportTreeModel: Tree loaded with" << invisibleRootItem()->rowCount() << "root nodes";
}

void ReportTreeModel::loadChildren(qint64 parentId, QStandardItem *parentItem)
{
    for (const ReportTreeNode &node : m_repository.findChildrenOrdered(parentId)) {
        QStandardItem *item = createItem(node);
        appendItem(parentItem, item);
        loadChildren(node.id, item);
    }
}

QStandardItem *ReportTreeModel::createItem(const ReportTreeNode &node) const
{
    const bool system = node.source == kSystem;
    auto *item = new QStandardItem(system ? translatedSystemText(node.name) : node.name);
    item->setIcon(iconFor(node.nodeType, node.source));
    item->setData(QVariant(qlonglong(node.id)), IdRole);
    item->setData(node.nodeType, NodeTypeRole);
    item->setData(node.source, SourceRole);
    item->setData(system && !node.description.isEmpty() ? translatedSystemText(node.description) : node.description,
                  DescriptionRole);
    item->setData(node.query, QueryRole);
    item->setEditable(node.source == kUser && node.nodeType != QLatin1String("root"));
    return item;
}

QIcon ReportTreeModel::iconFor(const QString &nodeType, const QString &source) const
{
    if (nodeType == QLatin1String("folder"))
        return m_folderIcon;
    if (nodeType == QLatin1String("report"))
        return m_reportIcon;
    if (nodeType == QLatin1String("root"))
        return source == kSystem ? m_systemIcon : m_userIcon;
    return QIcon();
}

void ReportTreeModel::appendItem(QStandardItem *parent, QStandardItem *item)
{
    parent->appendRow(item);
}

qint64 ReportTreeModel::nodeId(const QStandardItem *item) const
{
    return item ? item->data(IdRole).toLongLong() : 0;
}

QString ReportTreeModel::nodeType(const QStandardItem *item) const
{
    return item ? item->data(NodeTypeRole).toString() : QString();
}

QString ReportTreeModel::nodeSource(const QStandardItem *item) const
{
    return item ? item->data(SourceRole).toString() : QString();
}

bool ReportTreeModel::isUserNode(const QStandardItem *item) const
{
    return nodeSource(item) == kUser;
}

bool ReportTreeModel::isSystemNode(const QStandardItem *item) const
{
    return nodeSource(item) == kSystem;
}

bool ReportTreeModel::isRootNode(const QStandardItem *item) const
{
    return nodeType(item) == QLatin1String("root");
}

bool ReportTreeModel::isFolderNode(const QStandardItem *item) const
{
    return nodeType(item) == QLatin1String("folder");
}

bool ReportTreeModel::isReportNode(const QStandardItem *item) const
{
    return nodeType(item) == QLatin1String("report");
}

QStandardItem *ReportTreeModel::findItemById(qint64 id, QStandardItem *start) const
{
    QStandardItem *from = start ? start : invisibleRootItem();
    if (from != invisibleRootItem() && nodeId(from) == id)
        return from;
    for (int row = 0; row < from->rowCount(); ++row) {
        if (QStandardItem *found = findItemById(id, from->child(row)))
            return found;
    }
    return nullptr;
}

QStandardItem *ReportTreeModel::addNode(QStandardItem *parent, const QString &name, const QString &type,
                                        const QString &description, const QString &query)
{
    ReportTreeNode node;
    node.parentId = nodeId(parent);
    node.name = name;
    node.nodeType = type;
    node.source = kUser;
    node.description = description;
    node.query = query;
    node.displayOrder = parent->rowCount();
    node.id = m_repository.create(node);
    if (node.id == 0)
        return nullptr;
    QStandardItem *item = createItem(node);
    appendItem(parent, item);
    return item;
}

QStandardItem *ReportTreeModel::addFolder(QStandardItem *parent, const QString &name)
{
    if (!isUserNode(parent)) {
        qWarning() << "ReportTreeModel::addFolder: Cannot add folder to System branch";
        return nullptr;
    }
    QStandardItem *item = addNode(parent, name, QStringLiteral("folder"), QString(), QString());
    if (!item)
        qWarning() << "ReportTreeModel::addFolder: Failed to create folder in database";
    return item;
}

QStandardItem *ReportTreeModel::addReport(QStandardItem *parent, const QString &name, const QString &description,
                                          const QString &query)
{
    if (!isUserNode(parent)) {
        qWarning() << "ReportTreeModel::addReport: Cannot add report to System branch";
        return nullptr;
    }
    QStandardItem *item = addNode(parent, name, QStringLiteral("report"), description, query);
    if (!item)
        qWarning() << "ReportTreeModel::addReport: Failed to create report in database";
    return item;
}

bool ReportTreeModel::removeNode(QStandardItem *item)
{
    if (!isUserNode(item) || isRootNode(item)) {
        qWarning() << "ReportTreeModel::removeNode: Cannot delete System node or root";
        return false;
    }
    if (!m_repository.remove(nodeId(item))) {
        qWarning() << "ReportTreeModel::removeNode: Failed to delete from database";
        return false;
    }
    QStandardItem *parent = item->parent() ? item->parent() : invisibleRootItem();
    parent->removeRow(item->row());
    return true;
}

bool ReportTreeModel::updateQuery(QStandardItem *item, const QString &query)
{
    if (!isUserNode(item) || !isReportNode(item))
        return false;
    ReportTreeNode node = m_repository.findById(nodeId(item));
    if (node.id == 0)
        return false;
    node.query = query;
    if (!m_repository.update(node))
        return false;
    item->setData(query, QueryRole);
    return true;
}

bool ReportTreeModel::updateDescription(QStandardItem *item, const QString &description)
{
    if (!isUserNode(item))
        return false;
    ReportTreeNode node = m_repository.findById(nodeId(item));
    if (node.id == 0)
        return false;
    node.description = description;
    if (!m_repository.update(node))
        return false;
    item->setData(description, DescriptionRole);
    return true;
}

QStandardItem *ReportTreeModel::copyNode(QStandardItem *source, QStandardItem *target, const QString &name)
{
    if (!source || !target || !isUserNode(target))
        return nullptr;
    const qint64 targetId = nodeId(target);
    const qint64 newId = copySubtree(source, targetId, nodeSource(target), name);
    if (newId == 0)
        return nullptr;
    target->removeRows(0, target->rowCount());
    loadChildren(targetId, target);
    return findItemById(newId, target);
}

qint64 ReportTreeModel::copySubtree(QStandardItem *item, qint64 newParentId, const QString &source,
                                    const QString &name)
{
    ReportTreeNode node = m_repository.findById(nodeId(item));
    if (node.id == 0)
        return 0;
    node.id = 0;
    node.parentId = newParentId;
    node.source = source;
    node.name = name;
    const qint64 newId = m_repository.create(node);
    if (newId == 0)
        return 0;
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem *child = item->child(row);
        copySubtree(child, newId, source, m_repository.findById(nodeId(child)).name);
    }
    return newId;
}

bool ReportTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    QStandardItem *item = index.isValid() ? itemFromIndex(index) : nullptr;
    if (role != Qt::EditRole || !item || !isUserNode(item) || isRootNode(item))
        return QStandardItemModel::setData(index, value, role);
    const QString name = value.toString().trimmed();
    if (name.isEmpty())
        return false;
    ReportTreeNode node = m_repository.findById(nodeId(item));
    if (node.id != 0) {
        node.name = name;
        if (!m_repository.update(node)) {
            qWarning() << "ReportTreeModel::setData: Failed to persist rename for node" << node.id;
            return false;
        }
    }
    return QStandardItemModel::setData(index, value, role);
}

Qt::ItemFlags ReportTreeModel::flags(const QModelIndex &index) const
{
    QStandardItem *item = index.isValid() ? itemFromIndex(index) : nullptr;
    if (!item)
        return QStandardItemModel::flags(index);
    Qt::ItemFlags result = item->flags() & ~(Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    if (isUserNode(item) && !isRootNode(item))
        result |= Qt::ItemIsDragEnabled;
    if (isUserNode(item) && (isFolderNode(item) || isRootNode(item)))
        result |= Qt::ItemIsDropEnabled;
    return result;
}

Qt::DropActions ReportTreeModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

QStringList ReportTreeModel::mimeTypes() const
{
    return {QString::fromLatin1(kMimeType)};
}

QMimeData *ReportTreeModel::mimeData(const QModelIndexList &indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && index.column() == 0)
            stream << qint64(nodeId(itemFromIndex(index)));
    }
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(kMimeType), payload);
    return data;
}

bool ReportTreeModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int, int,
                                   const QModelIndex &parent)
{
    if (action == Qt::IgnoreAction)
        return true;
    if (!data || !data->hasFormat(QString::fromLatin1(kMimeType)))
        return false;
    QStandardItem *target = parent.isValid() ? itemFromIndex(parent) : invisibleRootItem();
    if (!isUserNode(target)) {
        qWarning() << "ReportTreeModel::dropMimeData: Cannot drop on System branch";
        return false;
    }
    const QByteArray payload = data->data(QString::fromLatin1(kMimeType));
    QDataStream stream(payload);
    QList<qint64> ids;
    while (!stream.atEnd()) {
        qint64 id = 0;
        stream >> id;
        if (stream.status() != QDataStream::Ok)
            break;
        ids.append(id);
    }
    if (ids.isEmpty())
        return false;
    // A node moved below itself would leave the tree (a cycle no root reaches), and only User
    // nodes other than roots may move at all.
    for (qint64 id : ids) {
        QStandardItem *moved = findItemById(id);
        bool below = false;
        for (QStandardItem *up = target; up && !below; up = up->parent())
            below = up == moved;
        if (!moved || !isUserNode(moved) || isRootNode(moved) || below) {
            qWarning() << "ReportTreeModel::dropMimeData: Failed to move node" << id;
            return false;
        }
    }
    const qint64 targetId = nodeId(target);
    for (qint64 id : ids) {
        if (!m_repository.moveNode(id, targetId)) {
            qWarning() << "ReportTreeModel::dropMimeData: Failed to move node" << id;
            return false;
        }
    }
    loadTree();
    return true;
}
