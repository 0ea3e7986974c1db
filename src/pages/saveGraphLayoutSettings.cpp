#include "pages/saveGraphLayoutSettings.h"

#include "DormLib/common/prompts.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/graphLayoutsRepository.h"
#include "DormLib/profiles/applicationSettings.h"
#include "graphs/gGraphView.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSizeGrip>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kDialogStyle = QStringLiteral("QDialog { border: 3px solid black; }");
constexpr int kLargestExtent = 16777215;

// The plain text of a rich-text snippet, for measuring.
QString plainText(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// Lets one extent of the window follow desired: a larger one is a new minimum, a smaller one is
// both bounds. The minimum goes first, since a window held to a larger minimum refuses to shrink.
void fitExtent(QWidget *window, void (QWidget::*setMinimum)(int), void (QWidget::*setMaximum)(int), int current,
               int desired)
{
    if (current == desired)
        return;
    (window->*setMinimum)(desired);
    (window->*setMaximum)(current < desired ? kLargestExtent : desired);
}

} // namespace

SaveGraphLayoutSettings::SaveGraphLayoutSettings(const QString &viewName, QWidget *page)
    : QWidget(nullptr)
    , m_iconHelp(QStringLiteral(":/icons/question_mark.png"))
    , m_iconDelete(QStringLiteral(":/icons/trash_can.png"))
    , m_iconUpdate(QStringLiteral(":/icons/update.png"))
    , m_iconRestore(QStringLiteral(":/icons/restore.png"))
    , m_iconRename(QStringLiteral(":/icons/rename.png"))
    , m_iconAdd(QStringLiteral(":/icons/plus.png"))
    , m_page(page)
    , m_viewName(viewName)
{
    if (DatabaseManager::instance().isInitialized())
        buildManagerWindow();
}

SaveGraphLayoutSettings::~SaveGraphLayoutSettings()
{
    if (m_manager.dialog) {
        disconnect(m_addFull, nullptr, this, nullptr);
        disconnect(m_add, nullptr, this, nullptr);
        disconnect(m_restore, nullptr, this, nullptr);
        disconnect(m_update, nullptr, this, nullptr);
        disconnect(m_rename, nullptr, this, nullptr);
        disconnect(m_delete, nullptr, this, nullptr);
        disconnect(m_help, nullptr, this, nullptr);
        disconnect(m_list, nullptr, this, nullptr);
        closeIfOpen(m_layoutHelp);
        closeIfOpen(m_shortCuts);
        closeIfOpen(m_manager);
    }
    // The windows have no Qt parent; a loop still running on one ends when it is closed above.
    for (WindowRecord *record : {&m_layoutHelp, &m_shortCuts, &m_manager}) {
        delete record->dialog;
        record->dialog = nullptr;
    }
}

void SaveGraphLayoutSettings::createDialog(WindowRecord &record, const QString &title)
{
    if (record.dialog)
        return;
    record.dialog = new QDialog(nullptr, Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    record.dialog->setWindowTitle(title);
    record.dialog->setWindowModality(Qt::WindowModal);
    record.dialog->setStyleSheet(kDialogStyle);
    record.font = QApplication::font();
    record.layout = new QVBoxLayout(record.dialog);
    record.dialog->setSizeGripEnabled(true);
    record.dialog->setStyleSheet(kDialogStyle);
}

QPushButton *SaveGraphLayoutSettings::addButton(const QString &text, const QIcon &icon, const QString &style,
                                                QSizePolicy::Policy horizontal, const QString &toolTip)
{
    auto *button = new QPushButton(icon, text, m_manager.dialog);
    button->setStyleSheet(style);
    button->setSizePolicy(horizontal, QSizePolicy::Fixed);
    button->setToolTip(toolTip);
    button->setToolTipDuration(appSettings ? appSettings->tooltipTimeout() : -1);
    m_buttonRow->addWidget(button);
    return button;
}

void SaveGraphLayoutSettings::buildManagerWindow()
{
    createDialog(m_manager, tr("Manage Save Layout Settings"));
    const QString buttonStyle = QStringLiteral("QPushButton{%1%2}");
    m_enabledStyle = buttonStyle.arg(QStringLiteral("color: black;background-color:white;"), QString());
    m_disabledStyle = buttonStyle.arg(QStringLiteral("color: darkgray;background-color:#e8e8e8 ;"), QString());
    m_messageBoxStyle = QStringLiteral(
        "QMessageBox   { background-color:yellow;color:red;border: 2px solid black;text-align: right;font-size: "
        "16px;}QTextEdit {background-color:lightblue;color:red;border: 9px solid black;text-align: "
        "center;vertical-align:top;}");
    m_manager.dialog->setStyleSheet(QStringLiteral(" QDialog { border: 3px solid black; } "));

    m_buttonRow = new QHBoxLayout();
    m_addFull = addButton(tr("Add"), m_iconAdd, m_disabledStyle, QSizePolicy::Minimum,
                          tr("Add Feature inhibited. The maximum number of Items has been exceeded."));
    m_add = addButton(tr("Add"), m_iconAdd, m_enabledStyle, QSizePolicy::Minimum,
                      tr("creates new copy of current settings."));
    m_restore = addButton(tr("Restore"), m_iconRestore, m_enabledStyle, QSizePolicy::Minimum,
                          tr("Restores saved settings from selection."));
    m_rename = addButton(tr("Rename"), m_iconRename, m_enabledStyle, QSizePolicy::Minimum,
                         tr("Renames the selection. Must edit existing name then press enter."));
    m_update = addButton(tr("Update"), m_iconUpdate, m_enabledStyle, QSizePolicy::Minimum,
                         tr("Updates the selection with current settings."));
    m_delete = addButton(tr("Delete"), m_iconDelete, m_enabledStyle, QSizePolicy::Minimum,
                         tr("Deletes the selection."));
    m_help = addButton(QString(), m_iconHelp, m_enabledStyle, QSizePolicy::Fixed, tr("Expanded Help menu."));

    m_list = new QListWidget(m_manager.dialog);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setFont(m_manager.font);
    m_manager.layout->addLayout(m_buttonRow, 0);
    m_manager.layout->addWidget(m_list, 1);
    m_list->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

    connect(m_add, &QPushButton::clicked, this, &SaveGraphLayoutSettings::add_feature);
    connect(m_addFull, &QPushButton::clicked, this, &SaveGraphLayoutSettings::addFull_feature);
    connect(m_restore, &QPushButton::clicked, this, &SaveGraphLayoutSettings::restore_feature);
    connect(m_update, &QPushButton::clicked, this, &SaveGraphLayoutSettings::update_feature);
    connect(m_rename, &QPushButton::clicked, this, &SaveGraphLayoutSettings::rename_feature);
    connect(m_delete, &QPushButton::clicked, this, &SaveGraphLayoutSettings::delete_feature);
    connect(m_help, &QPushButton::clicked, this, &SaveGraphLayoutSettings::help_feature);
    connect(m_list, &QListWidget::itemChanged, this, &SaveGraphLayoutSettings::itemChanged);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &SaveGraphLayoutSettings::itemSelectionChanged);

    // Skip leading white space, then take up to one character more than allowed of the first line.
    m_descriptionPattern = QRegularExpression(QStringLiteral("^\\s*([^\\r\\n]{0,%1})").arg(kMaxDescription + 1));
}

QString SaveGraphLayoutSettings::storedViewName() const
{
    return m_viewName.toLower();
}

void SaveGraphLayoutSettings::runModal(WindowRecord &record)
{
    record.dialog->raise();
    record.dialog->show();
    record.open = true;
    record.dialog->exec();
    record.open = false;
}

void SaveGraphLayoutSettings::closeIfOpen(WindowRecord &record)
{
    if (record.open && record.dialog)
        record.dialog->close();
}

void SaveGraphLayoutSettings::closeAll()
{
    closeIfOpen(m_layoutHelp);
    closeIfOpen(m_shortCuts);
    closeIfOpen(m_manager);
}

void SaveGraphLayoutSettings::triggerLayout(gGraphView *view)
{
    if (!m_manager.dialog)
        return;
    if (m_manager.open) {
        closeAll();
        return;
    }
    m_graphView = view;
    rebuildList(-1);
    updateButtons();
    runModal(m_manager);
    closeIfOpen(m_layoutHelp);
    closeIfOpen(m_shortCuts);
}

void SaveGraphLayoutSettings::updateButtons()
{
    if (!m_list)
        return;
    const QString style = m_list->currentItem() ? m_enabledStyle : m_disabledStyle;
    for (QPushButton *button : {m_restore, m_rename, m_update, m_delete})
        button->setStyleSheet(style);
    m_add->setVisible(m_nextSlot >= 0);
    m_addFull->setVisible(m_nextSlot < 0);
}

QListWidgetItem *SaveGraphLayoutSettings::rebuildList(int wantedSlot)
{
    updateButtons();
    m_list->clear();
    m_nextSlot = -1;
    const QList<GraphLayoutRecord> rows = GraphLayoutsRepository().loadAllNamedLayouts(storedViewName());
    QListWidgetItem *wanted = nullptr;
    // Rows come by ascending slot: the first position whose slot differs is the first gap.
    for (int i = 0; i < rows.size(); ++i) {
        const GraphLayoutRecord &row = rows.at(i);
        if (m_nextSlot < 0 && row.slot_index != i)
            m_nextSlot = i;
        auto *item = new QListWidgetItem(row.description);
        item->setData(m_slotRole, row.slot_index);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        m_list->addItem(item);
        if (wantedSlot >= 0 && row.slot_index == wantedSlot)
            wanted = item;
    }
    if (m_nextSlot < 0)
        m_nextSlot = rows.size() < kMaxLayouts ? int(rows.size()) : -1;
    updateButtons();
    m_list->sortItems(Qt::AscendingOrder);
    return wanted;
}

void SaveGraphLayoutSettings::saveLayout(int slot, const QString &description)
{
    const QByteArray data = m_graphView->serializeSettings();
    GraphLayoutsRepository().saveNamedLayout(storedViewName(), slot, description, kFormatVersion, data);
}

void SaveGraphLayoutSettings::add_feature()
{
    if (!m_graphView || m_nextSlot < 0)
        return;
    const int slot = m_nextSlot;
    saveLayout(slot, QDateTime::currentDateTime().toString(Qt::TextDate));
    if (QListWidgetItem *item = rebuildList(slot)) {
        m_list->clearSelection();
        m_list->setCurrentItem(item);
        item->setSelected(true);
        m_list->editItem(item);
    }
    m_list->sortItems(Qt::AscendingOrder);
    applySize();
}

void SaveGraphLayoutSettings::addFull_feature()
{
    checkItem(nullptr, tr("Maximum number of Items exceeded."), m_iconAdd);
}

void SaveGraphLayoutSettings::update_feature()
{
    QListWidgetItem *item = confirmedItem(tr("Ok to Update?"), m_iconUpdate);
    if (!item)
        return;
    saveLayout(item->data(m_slotRole).toInt(), item->text());
}

void SaveGraphLayoutSettings::restore_feature()
{
    QListWidgetItem *item = selectedItem(m_iconRestore);
    if (!item)
        return;
    GraphLayoutRecord row;
    if (GraphLayoutsRepository().loadNamedLayout(storedViewName(), item->data(m_slotRole).toInt(), row)) {
        m_graphView->deserializeSettings(row.data);
        m_graphView->updateScale();
    }
    closeAll();
}

void SaveGraphLayoutSettings::rename_feature()
{
    QListWidgetItem *item = selectedItem(m_iconRename);
    if (!item)
        return;
    m_list->editItem(item);
}

QString SaveGraphLayoutSettings::normalizedDescription(const QString &text) const
{
    const QRegularExpressionMatch match = m_descriptionPattern.match(text);
    QString result = match.hasMatch() ? match.captured(1).trimmed() : QString();
    if (result.size() > kMaxDescription)
        result = result.left(kMaxDescription - 3) + QStringLiteral("...");
    return result;
}

void SaveGraphLayoutSettings::itemChanged(QListWidgetItem *item)
{
    const int slot = item->data(m_slotRole).toInt();
    QString text = normalizedDescription(item->text());
    GraphLayoutsRepository repository;
    if (!text.isEmpty()) {
        repository.updateNamedLayoutDescription(storedViewName(), slot, text);
    } else {
        GraphLayoutRecord row;
        if (repository.loadNamedLayout(storedViewName(), slot, row))
            text = row.description;
    }
    // Writing an unchanged text raises no further notification, so this ends on the second pass.
    item->setText(text);
    m_list->sortItems(Qt::AscendingOrder);
    m_list->setCurrentItem(item);
    applySize();
}

void SaveGraphLayoutSettings::delete_feature()
{
    QListWidgetItem *item = confirmedItem(tr("Ok To Delete?"), m_iconDelete);
    if (!item)
        return;
    const int slot = item->data(m_slotRole).toInt();
    GraphLayoutsRepository().deleteNamedLayout(storedViewName(), slot);
    delete m_list->takeItem(m_list->row(item));
    if (m_nextSlot < 0)
        m_nextSlot = slot;
    updateButtons();
    applySize();
}

void SaveGraphLayoutSettings::itemSelectionChanged()
{
    if (!m_sizesCaptured)
        captureInitialSizes();
    updateButtons();
}

bool SaveGraphLayoutSettings::messageBox(const QString &text, const QString &informative, const QIcon &icon)
{
    const QString wrapper = QStringLiteral("<p style=text-align:center>%1</p>");
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtInfoMsg, m_manager.dialog->windowTitle(), plainText(text) + u' ' + informative,
                               QStringLiteral("Cancel"));
        return false;
    }
    QMessageBox box(m_manager.dialog);
    box.setText(wrapper.arg(text));
    box.setInformativeText(wrapper.arg(informative));
    if (!icon.isNull())
        box.setIconPixmap(icon.pixmap(50, 50, QIcon::Normal, QIcon::Off));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setWindowFlags(box.windowFlags() | Qt::FramelessWindowHint);
    const QFontMetrics metrics(m_manager.font);
    const int width = std::max(metrics.boundingRect(plainText(text)).width(),
                               metrics.boundingRect(plainText(informative)).width())
        + 50;
    box.setStyleSheet(QStringLiteral("%1 QLabel{%2 min-width: %3px;}")
                          .arg(m_messageBoxStyle, QStringLiteral("text-align: center;color:black;"))
                          .arg(width));
    return box.exec() == QMessageBox::Yes;
}

bool SaveGraphLayoutSettings::checkItem(QListWidgetItem *item, const QString &message, const QIcon &icon)
{
    if (item)
        return true;
    if (!m_sizesCaptured)
        captureInitialSizes();
    messageBox(message, QString(), icon);
    return false;
}

QListWidgetItem *SaveGraphLayoutSettings::selectedItem(const QIcon &icon)
{
    if (!m_graphView)
        return nullptr;
    QListWidgetItem *item = m_list->currentItem();
    return checkItem(item, tr("No Item Selected"), icon) ? item : nullptr;
}

QListWidgetItem *SaveGraphLayoutSettings::confirmedItem(const QString &question, const QIcon &icon)
{
    QListWidgetItem *item = selectedItem(icon);
    // A description is the user's own text: shown as text, never as markup.
    if (!item || !messageBox(item->text().toHtmlEscaped(), question, icon))
        return nullptr;
    return item;
}

void SaveGraphLayoutSettings::captureInitialSizes()
{
    if (m_sizesCaptured || !m_manager.dialog)
        return;
    m_initialWindow = m_manager.dialog->size();
    m_initialList = m_list->size();
    m_chrome = QSize(m_initialWindow.width() - m_initialList.width() + m_widthMargin,
                     m_initialWindow.height() - m_initialList.height());
    m_sizesCaptured = true;
    applySize();
}

QSize SaveGraphLayoutSettings::calculateSize() const
{
    const QFontMetrics metrics(m_manager.font);
    int widest = 0;
    int heights = 0;
    for (int i = 0; i < m_list->count(); ++i) {
        const QRect rect = metrics.boundingRect(m_list->item(i)->text());
        widest = std::max(widest, rect.width());
        heights += rect.height();
    }
    const int width = std::max(m_initialWindow.width(), std::max(m_chrome.width(), widest) + m_widthMargin);
    const int height = std::max(m_initialWindow.height(), m_chrome.height() + metrics.height() + heights);
    return {width, height};
}

void SaveGraphLayoutSettings::applySize()
{
    if (!m_sizesCaptured)
        return;
    QDialog *window = m_manager.dialog;
    const QSize desired = calculateSize();
    const QSize current = window->size();
    if (current == desired)
        return;
    fitExtent(window, &QWidget::setMinimumWidth, &QWidget::setMaximumWidth, current.width(), desired.width());
    fitExtent(window, &QWidget::setMinimumHeight, &QWidget::setMaximumHeight, current.height(), desired.height());
    m_appliedSize = desired;
}
