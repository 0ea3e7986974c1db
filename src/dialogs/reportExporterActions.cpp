// The report tree's own actions of ReportExporter: context menu, SQL editor, creating, renaming,
// copying and deleting User nodes, and report files.

#include "dialogs/reportExporter.h"

#include "DormLib/common/logger.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/reports/qrfFileIO.h"
#include "dialogs/inputChoice.h"
#include "dialogs/reportTreeModel.h"
#include "dialogs/saveFileChoice.h"
#include "dialogs/sqlEditor.h"

#include <QMenu>
#include <QStandardItem>
#include <QTreeView>

namespace {

const char *const kNewReportTemplate =
    "-- New Report: %1\n-- Available macros: #PROFILE_ID, #START_DATE, #END_DATE\nSELECT\n  *\nFROM daily_summaries\n"
    "WHERE profile_id = #PROFILE_ID\n  AND date >= #START_DATE\n  AND date <= #END_DATE\nORDER BY date";

} // namespace

QStandardItem *ReportExporter::currentItem() const
{
    if (!treeView || !model)
        return nullptr;
    const QModelIndex index = treeView->currentIndex();
    return index.isValid() ? model->itemFromIndex(index.sibling(index.row(), 0)) : nullptr;
}

QStandardItem *ReportExporter::userRoot() const
{
    QStandardItem *root = model->invisibleRootItem();
    for (int row = 0; row < root->rowCount(); ++row) {
        QStandardItem *item = root->child(row);
        if (model->isUserNode(item) && model->isRootNode(item))
            return item;
    }
    return nullptr;
}

void ReportExporter::addMenuAction(QMenu *menu, const QString &text, void (ReportExporter::*slot)())
{
    QAction *action = menu->addAction(text);
    connect(action, &QAction::triggered, this, slot);
}

void ReportExporter::fillContextMenu(QMenu *menu, QStandardItem *item)
{
    const bool described = !item->data(ReportTreeModel::DescriptionRole).toString().isEmpty();
    auto expandCollapse = [&] {
        addMenuAction(menu, tr("Expand All"), &ReportExporter::onExpandAll);
        addMenuAction(menu, tr("Collapse All"), &ReportExporter::onCollapseAll);
    };
    if (model->isSystemNode(item)) {
        if (model->isReportNode(item)) {
            addMenuAction(menu, tr("View Query"), &ReportExporter::onViewSubstitutedQuery);
            addMenuAction(menu, tr("Duplicate to User"), &ReportExporter::onDuplicateToUser);
            if (described)
                addMenuAction(menu, tr("Show Description"), &ReportExporter::onShowDescription);
        } else if (model->isFolderNode(item)) {
            addMenuAction(menu, tr("Duplicate to User"), &ReportExporter::onDuplicateToUser);
            menu->addSeparator();
            expandCollapse();
        } else if (model->isRootNode(item)) {
            expandCollapse();
        }
        return;
    }
    if (!model->isUserNode(item))
        return;
    if (model->isReportNode(item)) {
        addMenuAction(menu, tr("Edit Query"), &ReportExporter::onEditQuery);
        addMenuAction(menu, tr("View Query (Substituted)"), &ReportExporter::onViewSubstitutedQuery);
        menu->addSeparator();
        addMenuAction(menu, tr("Rename"), &ReportExporter::onRenameItem);
        addMenuAction(menu, tr("Duplicate"), &ReportExporter::onDuplicateItem);
        addMenuAction(menu, tr("Delete"), &ReportExporter::onDeleteItem);
        menu->addSeparator();
        addMenuAction(menu, tr("Edit Description"), &ReportExporter::onEditDescription);
        if (described)
            addMenuAction(menu, tr("Show Description"), &ReportExporter::onShowDescription);
    } else if (model->isFolderNode(item)) {
        addMenuAction(menu, tr("New Report"), &ReportExporter::onNewReport);
        addMenuAction(menu, tr("New Folder"), &ReportExporter::onNewFolder);
        menu->addSeparator();
        addMenuAction(menu, tr("Rename"), &ReportExporter::onRenameItem);
        addMenuAction(menu, tr("Delete"), &ReportExporter::onDeleteItem);
        menu->addSeparator();
        addMenuAction(menu, tr("Import Reports..."), &ReportExporter::onImportReports);
        menu->addSeparator();
        expandCollapse();
    } else if (model->isRootNode(item)) {
        addMenuAction(menu, tr("New Report"), &ReportExporter::onNewReport);
        addMenuAction(menu, tr("New Folder"), &ReportExporter::onNewFolder);
        menu->addSeparator();
        addMenuAction(menu, tr("Import Reports..."), &ReportExporter::onImportReports);
        addMenuAction(menu, tr("Export All User Reports..."), &ReportExporter::onExportSelected);
        menu->addSeparator();
        expandCollapse();
    }
}

void ReportExporter::onTreeContextMenu(const QPoint &position)
{
    const QModelIndex index = treeView->indexAt(position);
    if (!index.isValid())
        return;
    QStandardItem *item = model->itemFromIndex(index.sibling(index.row(), 0));
    treeView->setCurrentIndex(item->index());
    QMenu menu(this);
    fillContextMenu(&menu, item);
    if (menu.isEmpty())
        return;
    menu.exec(treeView->viewport()->mapToGlobal(position));
}

void ReportExporter::makeCurrent(QStandardItem *item)
{
    treeView->setCurrentIndex(item->index());
    treeView->scrollTo(item->index(), QAbstractItemView::EnsureVisible);
}

void ReportExporter::editQuery(QStandardItem *item)
{
    SQLEditor editor(this);
    editor.setWindowTitle(tr("Edit SQL \u2014 %1").arg(item->text()));
    editor.setQuery(item->data(ReportTreeModel::QueryRole).toString());
    editor.setReadOnly(false);
    if (execOrCancel(editor) != QDialog::Accepted)
        return;
    if (!model->updateQuery(item, editor.query()))
        messageBoxWarning(this, tr("Edit SQL"), tr("Failed to save query."), QMessageBox::Ok, QMessageBox::Ok);
}

void ReportExporter::onEditSQLClicked()
{
    QStandardItem *item = currentItem();
    if (!item || !model->isReportNode(item))
        return;
    if (!model->isSystemNode(item)) {
        editQuery(item);
        return;
    }
    SQLEditor editor(this);
    editor.setWindowTitle(tr("View SQL \u2014 %1 (read only)").arg(item->text()));
    editor.setQuery(item->data(ReportTreeModel::QueryRole).toString());
    editor.setReadOnly(true);
    execOrCancel(editor);
}

void ReportExporter::onEditQuery()
{
    QStandardItem *item = currentItem();
    if (item && model->isUserNode(item) && model->isReportNode(item))
        editQuery(item);
}

void ReportExporter::onViewSubstitutedQuery()
{
    QStandardItem *item = currentItem();
    if (!item || !model->isReportNode(item))
        return;
    SQLEditor editor(this);
    editor.setWindowTitle(tr("View SQL (Substituted) \u2014 %1").arg(item->text()));
    editor.setQuery(substituteMacros(item->data(ReportTreeModel::QueryRole).toString()));
    editor.setReadOnly(true);
    execOrCancel(editor);
}

void ReportExporter::onTreeDoubleClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    QStandardItem *item = model->itemFromIndex(index.sibling(index.row(), 0));
    if (!model->isReportNode(item))
        return;
    if (model->isUserNode(item))
        onEditQuery();
    else
        onEditSQLClicked();
}

void ReportExporter::onNewReport()
{
    QStandardItem *item = currentItem();
    QStandardItem *parent = nullptr;
    if (item && model->isUserNode(item) && (model->isFolderNode(item) || model->isRootNode(item)))
        parent = item;
    else if (item && model->isUserNode(item) && model->isReportNode(item))
        parent = item->parent() ? item->parent() : userRoot();
    else
        parent = userRoot();
    if (!parent)
        return;
    bool ok = false;
    const QString name = textChoice(this, tr("New Report"), tr("Report name:"), QString(), false, ok).trimmed();
    if (!ok || name.isEmpty())
        return;
    QStandardItem *created =
        model->addReport(parent, name, QString(), QString::fromLatin1(kNewReportTemplate).arg(name));
    if (created)
        makeCurrent(created);
    else
        messageBoxWarning(this, tr("New Report"), tr("Failed to create report. A report with that name may already exist."),
                          QMessageBox::Ok, QMessageBox::Ok);
}

void ReportExporter::onNewFolder()
{
    QStandardItem *item = currentItem();
    QStandardItem *parent = item && !model->isReportNode(item) ? item : userRoot();
    if (!parent || !model->isUserNode(parent))
        return;
    bool ok = false;
    const QString name = textChoice(this, tr("New Folder"), tr("Folder name:"), QString(), false, ok).trimmed();
    if (!ok || name.isEmpty())
        return;
    QStandardItem *created = model->addFolder(parent, name);
    if (!created) {
        messageBoxWarning(this, tr("New Folder"), tr("Failed to create folder. A folder with that name may already exist."),
                          QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    makeCurrent(created);
    treeView->edit(created->index());
}

void ReportExporter::onRenameItem()
{
    QStandardItem *item = currentItem();
    if (item && model->isUserNode(item) && !model->isRootNode(item))
        treeView->edit(item->index());
}

void ReportExporter::onShowDescription()
{
    QStandardItem *item = currentItem();
    if (!item)
        return;
    QString description = item->data(ReportTreeModel::DescriptionRole).toString();
    if (description.isEmpty())
        description = tr("(no description)");
    // A report file from someone else describes itself: shown as written, never as markup.
    messageBoxWithIcon(QMessageBox::Information, this, tr("Description: %1").arg(terminalSafe(item->text())),
                       terminalSafe(description, true), QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
}

void ReportExporter::onEditDescription()
{
    QStandardItem *item = currentItem();
    if (!item || !model->isUserNode(item))
        return;
    bool ok = false;
    const QString description = textChoice(this, tr("Edit Description"),
                                           tr("Description for \"%1\":").arg(terminalSafe(item->text())),
                                           item->data(ReportTreeModel::DescriptionRole).toString(), true, ok);
    if (!ok)
        return;
    if (!model->updateDescription(item, description))
        messageBoxWarning(this, tr("Edit Description"), tr("Failed to save description."), QMessageBox::Ok,
                          QMessageBox::Ok);
}

void ReportExporter::onDeleteItem()
{
    QStandardItem *item = currentItem();
    if (!item || !model->isUserNode(item) || model->isRootNode(item))
        return;
    const QString kind = model->isReportNode(item) ? tr("report") : tr("folder");
    const int children = item->rowCount();
    const QString question = children == 0
        ? tr("Delete %1 \"%2\"?").arg(kind, item->text())
        : tr("Delete %1 \"%2\" and all %3 item(s) inside it?").arg(kind, item->text()).arg(children);
    if (messageBoxQuestion(this, tr("Confirm Delete"), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    if (!model->removeNode(item))
        messageBoxWarning(this, tr("Delete"), tr("Failed to delete item."), QMessageBox::Ok, QMessageBox::Ok);
}

void ReportExporter::onDuplicateItem()
{
    QStandardItem *item = currentItem();
    if (!item || !model->isUserNode(item) || model->isRootNode(item))
        return;
    QStandardItem *target = item->parent() ? item->parent() : userRoot();
    QStandardItem *copy = model->copyNode(item, target, item->text() + tr(" (Copy)"));
    if (copy)
        makeCurrent(copy);
    else
        messageBoxWarning(this, tr("Duplicate"), tr("Failed to duplicate item."), QMessageBox::Ok, QMessageBox::Ok);
}

void ReportExporter::onDuplicateToUser()
{
    QStandardItem *item = currentItem();
    QStandardItem *root = userRoot();
    if (!item || !model->isSystemNode(item) || !root)
        return;
    // The stored name, not the translated one shown.
    const QString name = ReportTreeRepository().findById(model->nodeId(item)).name;
    QStandardItem *copy = name.isEmpty() ? nullptr : model->copyNode(item, root, name);
    if (!copy) {
        messageBoxWarning(this, tr("Duplicate to User"), tr("Failed to copy item to User branch."), QMessageBox::Ok,
                          QMessageBox::Ok);
        return;
    }
    treeView->expand(root->index());
    makeCurrent(copy);
}

void ReportExporter::onExpandAll()
{
    if (QStandardItem *item = currentItem())
        treeView->expandRecursively(item->index());
}

void ReportExporter::onCollapseAll()
{
    QStandardItem *item = currentItem();
    if (!item)
        return;
    for (int row = 0; row < item->rowCount(); ++row)
        treeView->collapse(item->child(row)->index());
    treeView->collapse(item->index());
}

void ReportExporter::onImportReports()
{
    QStandardItem *item = currentItem();
    QStandardItem *target = item && model->isUserNode(item) && !model->isReportNode(item) ? item : userRoot();
    if (!target)
        return;
    const QString path = openFileChoice(this, tr("Import Reports"), tr("Quilm Report Files (*.qrf)"));
    if (path.isEmpty())
        return;
    QList<QrfEntry> entries;
    QString error;
    if (!QrfFileIO::readFile(path, entries, error)) {
        messageBoxWithIcon(QMessageBox::Critical, this, tr("Import Reports"),
                           tr("Failed to parse file:\n%1").arg(terminalSafe(error)), QMessageBox::Ok, QMessageBox::Ok,
                           Qt::PlainText);
        return;
    }
    const int count = QrfFileIO::importToDatabase(entries, model->nodeId(target), QStringLiteral("user"), error);
    if (count < 0) {
        messageBoxWithIcon(QMessageBox::Critical, this, tr("Import Reports"),
                           tr("Import failed:\n%1").arg(terminalSafe(error)), QMessageBox::Ok, QMessageBox::Ok,
                           Qt::PlainText);
        return;
    }
    model->loadTree();
    treeView->expandToDepth(0);
    messageBoxWithIcon(QMessageBox::Information, this, tr("Import Reports"),
                       tr("Imported %1 report(s) from:\n%2").arg(count).arg(terminalSafe(path)), QMessageBox::Ok,
                       QMessageBox::Ok, Qt::PlainText);
}

void ReportExporter::onExportSelected()
{
    QStandardItem *item = currentItem();
    if (!item)
        return;
    const QString path = saveFileChoice(this, tr("Export Reports"), item->text() + QStringLiteral(".qrf"),
                                        tr("Quilm Report Files (*.qrf)"));
    if (path.isEmpty())
        return;
    const QList<QrfEntry> entries = QrfFileIO::exportFromDatabase(model->nodeId(item));
    if (entries.isEmpty()) {
        messageBoxWithIcon(QMessageBox::Information, this, tr("Export"),
                           tr("No reports to export under \"%1\".").arg(terminalSafe(item->text())), QMessageBox::Ok,
                           QMessageBox::Ok, Qt::PlainText);
        return;
    }
    QString error;
    if (!QrfFileIO::writeFile(path, entries, model->isSystemNode(item) ? QStringLiteral("System") : QStringLiteral("User"),
                              error)) {
        messageBoxCritical(this, tr("Export"), tr("Failed to write file:\n%1").arg(error), QMessageBox::Ok,
                           QMessageBox::Ok);
        return;
    }
    messageBoxInformation(this, tr("Export"), tr("Exported %1 report(s) to:\n%2").arg(entries.size()).arg(path),
                          QMessageBox::Ok, QMessageBox::Ok);
}
