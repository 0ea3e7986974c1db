// The Events and Waveforms tables of the preferences dialog: built from the channel registry,
// edited in place, written back on Ok.

#include "dialogs/preferencesDialog.h"

#include "dialogs/comboBoxDelegate.h"
#include "dialogs/mySortFilterProxyModel.h"
#include "dialogs/preferencesDialogForm.h"
#include "dialogs/spinBoxDelegate.h"
#include "dialogs/treeCheckDelegate.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>

namespace {

struct Category
{
    const char *text;
    MachineType type;
};

const Category kEventCategories[] = {
    {QT_TRANSLATE_NOOP("PreferencesDialog", "CPAP Events"), MT_CPAP},
    {QT_TRANSLATE_NOOP("PreferencesDialog", "Oximeter Events"), MT_OXIMETER},
    {QT_TRANSLATE_NOOP("PreferencesDialog", "Positional Events"), MT_POSITION},
    {QT_TRANSLATE_NOOP("PreferencesDialog", "Sleep Stage Events"), MT_SLEEPSTAGE},
    {QT_TRANSLATE_NOOP("PreferencesDialog", "Unknown Events"), MachineType(99)},
};
const Category kWaveformCategories[] = {
    {QT_TRANSLATE_NOOP("PreferencesDialog", "CPAP Waveforms"), MT_CPAP},
    {QT_TRANSLATE_NOOP("PreferencesDialog", "Oximeter Waveforms"), MT_OXIMETER},
    {QT_TRANSLATE_NOOP("PreferencesDialog", "Positional Waveforms"), MT_POSITION},
    {QT_TRANSLATE_NOOP("PreferencesDialog", "Sleep Stage Waveforms"), MT_SLEEPSTAGE},
};

QStandardItem *item(const QString &text, Qt::ItemFlags flags, const QString &toolTip)
{
    auto *it = new QStandardItem(text);
    it->setFlags(flags);
    it->setToolTip(toolTip);
    return it;
}

QStandardItem *checkItem(const QString &text, bool checked, ChannelID id, const QString &toolTip)
{
    auto *it = item(text, Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEditable,
                    toolTip);
    it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    it->setData(id, Qt::UserRole);
    return it;
}

QStandardItem *colourItem(const QColor &colour, const QString &toolTip)
{
    auto *it = item(QString(), Qt::ItemIsEnabled, toolTip);
    it->setBackground(QBrush(colour));
    it->setData(colour.rgba(), Qt::UserRole);
    return it;
}

QString fixed1(float value)
{
    return QString::number(double(value), 'f', 1);
}

} // namespace

void PreferencesDialog::setupChannelModels()
{
    auto setup = [this](MySortFilterProxyModel *&filter, QStandardItemModel *&model, QTreeView *view) {
        filter = new MySortFilterProxyModel(this);
        model = new QStandardItemModel(this);
        filter->setSourceModel(model);
        filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
        filter->setFilterKeyColumn(0);
        view->setModel(filter);
    };
    setup(chanFilterModel, chanModel, ui->chanView);
    buildChannelTable();
    setup(waveFilterModel, waveModel, ui->waveView);
    buildWaveformTable();
    auto *checks = new TreeCheckDelegate(this);
    for (QTreeView *view : {ui->chanView, ui->waveView}) {
        view->setSortingEnabled(true);
        view->sortByColumn(0, Qt::AscendingOrder);
        view->setItemDelegateForColumn(0, checks);
        view->setItemDelegateForColumn(2, checks);
    }
}

namespace {

// Clears model and map, sets headers and widths, and adds the category rows in alphabetical order.
template <size_t N>
void startTable(QStandardItemModel *model, QTreeView *view, QMap<MachineType, QStandardItem *> &categories,
                const QStringList &headers, const QList<int> &widths, const Category (&kinds)[N])
{
    model->clear();
    categories.clear();
    model->setColumnCount(int(headers.size()));
    model->setHorizontalHeaderLabels(headers);
    for (int i = 0; i < widths.size(); ++i)
        view->setColumnWidth(i, widths[i]);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);

    QList<std::pair<QString, MachineType>> sorted;
    for (const Category &kind : kinds)
        sorted.append({PreferencesDialog::tr(kind.text), kind.type});
    std::sort(sorted.begin(), sorted.end());
    for (const auto &[text, type] : sorted) {
        QList<QStandardItem *> row{item(text, Qt::ItemIsEnabled | Qt::ItemIsSelectable, QString())};
        for (int c = 1; c < headers.size(); ++c)
            row.append(item(QString(), Qt::NoItemFlags, QString()));
        model->appendRow(row);
        categories[type] = row.first();
    }
    view->setAlternatingRowColors(true);
}

void finishTable(QStandardItemModel *model, QTreeView *view, QMap<MachineType, QStandardItem *> &categories)
{
    for (auto it = categories.begin(); it != categories.end();) {
        if (it.value()->rowCount() == 0) {
            model->removeRow(it.value()->row());
            it = categories.erase(it);
        } else {
            ++it;
        }
    }
    view->expandAll();
    view->setSortingEnabled(true);
}

} // namespace

void PreferencesDialog::buildChannelTable()
{
    startTable(chanModel, ui->chanView, m_channelCategories,
               {tr("Name"), tr("Color"), tr("Overview"), tr("Flag Type"), tr("Label"), tr("Details")},
               {200, 40, 60, 100, 100}, kEventCategories);
    ui->chanView->setItemDelegateForColumn(3, new ComboBoxDelegate(ui->waveView));

    for (const schema::Channel *chan : schema::channel) {
        const quint32 type = chan->type();
        if (type == schema::DATA || type == schema::SETTING || type == schema::WAVEFORM)
            continue;
        const MachineType key = type == schema::ALWAYS_MINOR ? MachineType(99) : chan->machineType();
        QStandardItem *category = m_channelCategories.value(key);
        if (!category)
            continue;
        const QList<QStandardItem *> row{
            checkItem(chan->fullname(), chan->enabled(), chan->id(),
                      tr("Double click to change the descriptive name the '%1' channel.").arg(chan->code())),
            colourItem(chan->defaultColor(), tr("Double click to change the default color for this channel plot/flag/data.")),
            checkItem(QString(), chan->showInOverview(), chan->id(), tr("Whether this flag has a dedicated overview chart.")),
            item(channelTypeNames.value(int(type)),
                 type == schema::ALWAYS_MINOR ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                              : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable,
                 tr("Here you can change the type of flag shown for this event")),
            item(chan->label(), Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable,
                 tr("This is the short-form label to indicate this channel on screen.")),
            item(chan->description(), Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable,
                 tr("This is a description of what this channel does.")),
        };
        row[2]->setTextAlignment(Qt::AlignCenter);
        category->insertRow(category->rowCount(), row);
    }
    finishTable(chanModel, ui->chanView, m_channelCategories);
}

void PreferencesDialog::buildWaveformTable()
{
    startTable(waveModel, ui->waveView, m_waveformCategories,
               {tr("Name"), tr("Color"), tr("Overview"), tr("Lower"), tr("Upper"), tr("Label"), tr("Details")},
               {200, 40, 60, 50, 50, 100}, kWaveformCategories);
    auto *spin = new SpinBoxDelegate(ui->waveView);
    ui->waveView->setItemDelegateForColumn(3, spin);
    ui->waveView->setItemDelegateForColumn(4, spin);

    for (const schema::Channel *chan : schema::channel) {
        if (chan->type() != schema::WAVEFORM)
            continue;
        QStandardItem *category = m_waveformCategories.value(chan->machineType());
        if (!category)
            continue;
        const Qt::ItemFlags editable = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
        const QList<QStandardItem *> row{
            checkItem(chan->fullname(), chan->enabled(), chan->id(),
                      tr("Double click to change the descriptive name this channel.")),
            colourItem(chan->defaultColor(), tr("Double click to change the default color for this channel plot/flag/data.")),
            checkItem(QString(), chan->showInOverview(), chan->id(),
                      tr("Whether a breakdown of this waveform displays in overview.")),
            item(fixed1(chan->lowerThreshold()), editable,
                 tr("Here you can set the <b>lower</b> threshold used for certain calculations on the %1 waveform")
                     .arg(chan->fullname())),
            item(fixed1(chan->upperThreshold()), editable,
                 tr("Here you can set the <b>upper</b> threshold used for certain calculations on the %1 waveform")
                     .arg(chan->fullname())),
            item(chan->label(), editable, tr("This is the short-form label to indicate this channel on screen.")),
            item(chan->description(), editable, tr("This is a description of what this channel does.")),
        };
        category->insertRow(category->rowCount(), row);
    }
    finishTable(waveModel, ui->waveView, m_waveformCategories);
}

void PreferencesDialog::applyChannelTable()
{
    ui->channelSearch->setFocus();
    applyTable(chanModel, false);
}

void PreferencesDialog::applyWaveformTable()
{
    ui->waveSearch->setFocus();
    applyTable(waveModel, true);
}

void PreferencesDialog::applyTable(QStandardItemModel *model, bool waveforms)
{
    if (!model)
        return;
    for (int c = 0; c < model->rowCount(); ++c) {
        QStandardItem *category = model->item(c, 0);
        for (int r = 0; r < category->rowCount(); ++r) {
            auto text = [&](int column) { return category->child(r, column)->text(); };
            const ChannelID id = category->child(r, 0)->data(Qt::UserRole).toUInt();
            schema::Channel &chan = schema::channel[id];
            if (chan.isNull())
                continue;
            chan.setEnabled(category->child(r, 0)->checkState() == Qt::Checked);
            chan.setFullname(text(0));
            chan.setDefaultColor(QColor::fromRgb(category->child(r, 1)->data(Qt::UserRole).toUInt()).toRgb());
            chan.setShowInOverview(category->child(r, 2)->checkState() == Qt::Checked);
            if (waveforms) {
                chan.setLowerThreshold(text(3).toFloat());
                chan.setUpperThreshold(text(4).toFloat());
                chan.setLabel(text(5));
                chan.setDescription(text(6));
            } else {
                const int type = channelTypeNames.key(text(3), schema::MINOR_FLAG);
                chan.setType(schema::ChanType(type));
                chan.setLabel(text(4));
                chan.setDescription(text(5));
            }
        }
    }
}

void PreferencesDialog::on_channelSearch_textChanged(const QString &text)
{
    chanFilterModel->setFilterFixedString(text);
}

void PreferencesDialog::on_waveSearch_textChanged(const QString &text)
{
    waveFilterModel->setFilterFixedString(text);
}

void PreferencesDialog::on_chanView_doubleClicked(const QModelIndex &index)
{
    chooseColour(chanFilterModel, index);
}

void PreferencesDialog::on_waveView_doubleClicked(const QModelIndex &index)
{
    chooseColour(waveFilterModel, index);
}

void PreferencesDialog::chooseColour(MySortFilterProxyModel *filter, const QModelIndex &index)
{
    if (!filter || index.column() != 1 || !(index.flags() & Qt::ItemIsEnabled))
        return;
    const QColor current = QColor::fromRgb(index.data(Qt::UserRole).toUInt()).toRgb();
    const QColor chosen = colorDialogChoice(nullptr, current, QString());
    if (!chosen.isValid())
        return;
    filter->setData(index, chosen.rgba(), Qt::UserRole);
    filter->setData(index, QBrush(chosen), Qt::BackgroundRole);
}

void PreferencesDialog::on_resetChannelDefaults_clicked()
{
    resetChannels(QObject::tr("Are you sure you want to reset all your channel colors and settings to defaults?"),
                  false);
}

void PreferencesDialog::on_resetWaveformChannels_clicked()
{
    resetChannels(QObject::tr("Are you sure you want to reset all your waveform channel colors and settings to "
                              "defaults?"),
                  true);
}

void PreferencesDialog::resetChannels(const QString &question, bool waveforms)
{
    if (messageBoxQuestion(this, txtTitleWarning, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    schema::resetChannels();
    // The other table keeps what it shows, pending edits included.
    if (waveforms) {
        applyChannelTable();
        buildWaveformTable();
    } else {
        applyWaveformTable();
        buildChannelTable();
    }
}
