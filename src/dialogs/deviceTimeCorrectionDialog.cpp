#include "dialogs/deviceTimeCorrectionDialog.h"

#include "DormLib/common/messageBox.h"
#include "DormLib/common/prompts.h"
#include "DormLib/database/repositoryStatement.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/profile.h"
#include "dialogs/borrowingTimeEdit.h"
#include "dialogs/correctionDevices.h"
#include "dialogs/deviceTimeCorrectionForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDebug>
#include <QDialogButtonBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTime>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kDrift = QStringLiteral("drift");
const QString kTimezone = QStringLiteral("timezone");
const QString kMinus = QStringLiteral("\u2212");
const QDate kOpenEnd(9999, 12, 31);
const QDate kNoEndShown(2099, 12, 31);
constexpr qint64 kDayMs = 86400000;

// History background by stored type; other types get none.
QColor typeColour(const QString &type)
{
    static const QHash<QString, QColor> colours = {
        {QStringLiteral("offset"), QColor(255, 255, 210)}, {QStringLiteral("travel"), QColor(210, 255, 225)},
        {QStringLiteral("dst"), QColor(255, 225, 210)},    {QStringLiteral("timezone"), QColor(210, 225, 255)},
        {QStringLiteral("reset"), QColor(240, 210, 255)},
    };
    return colours.value(type);
}

QString isoDate(const QDate &date)
{
    return date.toString(Qt::ISODate);
}

QDate fromIso(const QString &text)
{
    return QDate::fromString(text, Qt::ISODate);
}

bool covers(const DeviceTimeCorrection &row, const QDate &date)
{
    const QDate end = row.date_to.isEmpty() ? kOpenEnd : fromIso(row.date_to);
    return !(fromIso(row.date_from) > date) && !(date > end);
}

bool isSingleDay(const DeviceTimeCorrection &row)
{
    return !row.date_to.isEmpty() && row.date_to == row.date_from;
}

void logWriteFailure(const QSqlQuery &query)
{
    qWarning().noquote() << "DeviceTimeCorrectionDialog: a savepoint failed:" << query.lastQuery();
}

} // namespace

const QStringList DeviceTimeCorrectionDialog::correctionTypeCodes = {QStringLiteral("offset"), QStringLiteral("travel"),
                                                                     QStringLiteral("dst"), QStringLiteral("timezone"),
                                                                     QStringLiteral("reset")};

DeviceTimeCorrectionDialog::DeviceTimeCorrectionDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new DeviceTimeCorrectionForm)
{
    ui->setupUi(this);

    connect(ui->deviceSidebar, &QTreeWidget::currentItemChanged, this, &DeviceTimeCorrectionDialog::onDeviceChanged);
    connect(ui->btnResetToZero, &QPushButton::clicked, this, &DeviceTimeCorrectionDialog::onResetToZero);
    connect(ui->btnClearCorrection, &QPushButton::clicked, this, &DeviceTimeCorrectionDialog::onClearCorrection);
    connect(ui->btnSaveCorrection, &QPushButton::clicked, this, &DeviceTimeCorrectionDialog::onSaveStaged);
    connect(ui->btnDiscardChanges, &QPushButton::clicked, this, &DeviceTimeCorrectionDialog::onDiscardStaged);
    connect(ui->btnApplyLastNight, &QPushButton::clicked, this, &DeviceTimeCorrectionDialog::onApplyLastNight);
    connect(ui->btnDeleteRow, &QPushButton::clicked, this, &DeviceTimeCorrectionDialog::onDeleteRow);
    connect(ui->historyTable, &QTableWidget::itemSelectionChanged, this,
            &DeviceTimeCorrectionDialog::onHistoryRowSelected);
    connect(ui->correctionTypeCombo, &QComboBox::currentIndexChanged, this, [this]() {
        updateOffsetDisplay();
        onAnyControlChanged();
    });
    connect(ui->offsetTimeEdit, &QTimeEdit::timeChanged, this, &DeviceTimeCorrectionDialog::onOffsetTimeChanged);
    connect(ui->btnOffsetSign, &QPushButton::toggled, this, &DeviceTimeCorrectionDialog::onOffsetSignToggled);
    connect(ui->offsetTimeEdit, &BorrowingTimeEdit::steppedPastZero, this,
            &DeviceTimeCorrectionDialog::onSteppedPastZero);
    connect(ui->chkDateRange, &QCheckBox::toggled, this, [this](bool checked) {
        ui->dateRangeWidget->setVisible(checked);
        onAnyControlChanged();
    });
    connect(ui->advStartDate, &QDateEdit::dateChanged, this, &DeviceTimeCorrectionDialog::onAnyControlChanged);
    connect(ui->advEndDate, &QDateEdit::dateChanged, this, &DeviceTimeCorrectionDialog::onAnyControlChanged);
    connect(ui->advEndDateCheck, &QCheckBox::toggled, this, [this](bool checked) {
        onAnyControlChanged();
        if (checked)
            ui->advEndDate->setDate(kNoEndShown);
    });

    ui->offsetTimeEdit->setCurrentSection(QDateTimeEdit::SecondSection);
    ui->historyTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->historyTable->horizontalHeader()->setStretchLastSection(true);
}

DeviceTimeCorrectionDialog::~DeviceTimeCorrectionDialog()
{
    delete ui;
}

QString DeviceTimeCorrectionDialog::formatOffset(qint64 ms)
{
    const qint64 magnitude = qAbs(ms);
    return QStringLiteral("%1%2:%3:%4")
        .arg(ms < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(magnitude / 3600000)
        .arg((magnitude / 60000) % 60, 2, 10, QLatin1Char('0'))
        .arg((magnitude / 1000) % 60, 2, 10, QLatin1Char('0'));
}

// --- helpers ------------------------------------------------------------------

Machine *DeviceTimeCorrectionDialog::selectedMachine() const
{
    const QTreeWidgetItem *item = ui->deviceSidebar->currentItem();
    return item ? correctiondevices::fromItemData(item->data(0, Qt::UserRole)) : nullptr;
}

Machine *DeviceTimeCorrectionDialog::stageableMachine() const
{
    Machine *machine = selectedMachine();
    return machine && machine->m_databaseId > 0 && currentDate.isValid() ? machine : nullptr;
}

QString DeviceTimeCorrectionDialog::selectedType() const
{
    const int index = ui->correctionTypeCombo->currentIndex();
    return index >= 0 && index < correctionTypeCodes.size() ? correctionTypeCodes.at(index) : correctionTypeCodes.at(0);
}

void DeviceTimeCorrectionDialog::stagedDateRange(QString &dateFrom, QString &dateTo) const
{
    if (ui->chkDateRange->isChecked()) {
        dateFrom = isoDate(ui->advStartDate->date());
        dateTo = ui->advEndDateCheck->isChecked() ? QString() : isoDate(ui->advEndDate->date());
    } else {
        // A wrong time zone lasts until the device is set right: open-ended unless given an end.
        dateFrom = isoDate(currentDate);
        dateTo = selectedType() == kTimezone ? QString() : isoDate(currentDate);
    }
}

int DeviceTimeCorrectionDialog::currentHistoryIndex() const
{
    const int row = ui->historyTable->currentRow();
    return row >= 0 && row < historyRows.size() ? row : -1;
}

void DeviceTimeCorrectionDialog::clearHeld()
{
    held = StagedCorrection();
    staged = false;
}

void DeviceTimeCorrectionDialog::beginStaging(Machine *machine)
{
    held.machineId = machine->m_databaseId;
    // A loaded row keeps the range and type it was loaded with.
    if (held.editingId == 0) {
        stagedDateRange(held.dateFrom, held.dateTo);
        held.type = selectedType();
    }
}

void DeviceTimeCorrectionDialog::updateDeviceLabel(Machine *machine)
{
    ui->deviceNameLabel->setText(machine ? correctiondevices::label(machine) : tr("\u2014"));
}

void DeviceTimeCorrectionDialog::updateOffsetDisplay()
{
    if (!selectedMachine() || !currentDate.isValid()) {
        ui->largeDriftWarning->clear();
        return;
    }
    const qint64 value = held.machineId != 0 ? held.offsetMs : 0;
    const qint64 magnitude = qAbs(value);
    // A held zero has no sign of its own: the one shown stays, so that a step through zero flips
    // it from what it was before the step.
    const bool negative = value < 0 || (value == 0 && held.machineId != 0 && ui->btnOffsetSign->isChecked());
    {
        const QSignalBlocker blocker(ui->btnOffsetSign);
        ui->btnOffsetSign->setChecked(negative);
        ui->btnOffsetSign->setText(negative ? kMinus : QStringLiteral("+"));
    }
    {
        const QSignalBlocker blocker(ui->offsetTimeEdit);
        ui->offsetTimeEdit->setTime(QTime(0, 0).addMSecs(int(qMin<qint64>(magnitude, kDayMs - 1))));
    }
    ui->offsetTimeEdit->negative = negative;

    if (magnitude >= kDayMs)
        ui->largeDriftWarning->setText(tr("Offset exceeds 24 hours and cannot be displayed precisely."));
    else if (ui->correctionTypeCombo->currentIndex() != 0)
        ui->largeDriftWarning->clear();
    else if (magnitude > 15 * 60000)
        ui->largeDriftWarning->setText(tr("Large offset \u2014 consider using a different correction type."));
    else
        ui->largeDriftWarning->clear();
}

void DeviceTimeCorrectionDialog::updateButtons()
{
    ui->btnSaveCorrection->setEnabled(staged);
    ui->btnDiscardChanges->setEnabled(staged);
    ui->advEndDate->setEnabled(ui->chkDateRange->isChecked() && !ui->advEndDateCheck->isChecked());
    const int row = currentHistoryIndex();
    ui->btnDeleteRow->setEnabled(row >= 0 && historyRows.at(row).type != kDrift);
}

void DeviceTimeCorrectionDialog::updateModeLabel()
{
    const int row = currentHistoryIndex();
    if (row >= 0 && historyRows.at(row).type == kDrift) {
        ui->modeLabel->setText(tr("Drift model \u2014 use Drift Analysis dialog to edit"));
        ui->modeLabel->setStyleSheet(QStringLiteral("color: #666666; font-style: italic;"));
    } else if (held.editingId != 0) {
        const QString span = QStringLiteral("%1  %2 \u2013 %3")
                                 .arg(held.type, held.dateFrom, held.dateTo.isEmpty() ? tr("open") : held.dateTo);
        ui->modeLabel->setText(tr("Editing: %1").arg(span));
        ui->modeLabel->setStyleSheet(QStringLiteral("color: #b85c00; font-style: italic;"));
    } else {
        ui->modeLabel->setText(tr("New correction"));
        ui->modeLabel->setStyleSheet(QStringLiteral("color: #2a7a2a; font-style: italic;"));
    }
}

void DeviceTimeCorrectionDialog::resetEditor()
{
    clearHeld();
    {
        const QSignalBlocker blocker(ui->historyTable);
        ui->historyTable->clearSelection();
        ui->historyTable->setCurrentItem(nullptr);
    }
    {
        const QSignalBlocker type(ui->correctionTypeCombo);
        const QSignalBlocker range(ui->chkDateRange);
        const QSignalBlocker start(ui->advStartDate);
        const QSignalBlocker end(ui->advEndDate);
        const QSignalBlocker noEnd(ui->advEndDateCheck);
        ui->correctionTypeCombo->setCurrentIndex(0);
        ui->chkDateRange->setChecked(false);
        if (currentDate.isValid()) {
            for (QDateEdit *edit : {ui->advStartDate, ui->advEndDate}) {
                edit->setDate(currentDate);
                edit->setCurrentSection(QDateTimeEdit::DaySection);
            }
        }
        ui->advEndDateCheck->setChecked(false);
    }
    ui->dateRangeWidget->hide();
    updateOffsetDisplay();
    updateModeLabel();
    updateButtons();
}

void DeviceTimeCorrectionDialog::applyPreview(Machine *machine)
{
    QString dateFrom;
    QString dateTo;
    stagedDateRange(dateFrom, dateTo);
    const QString type = selectedType();
    QList<TimeCorrectionSpan> spans;
    for (const DeviceTimeCorrection &row : DeviceTimeCorrectionRepository().findActive(machine->m_databaseId)) {
        const bool replaced = held.editingId != 0
            ? row.id == held.editingId
            : row.type == type && row.c1 == 0 && row.date_from == dateFrom && row.date_to == dateTo;
        if (replaced)
            continue;
        // Stored drift models keep applying while the preview is shown.
        spans.append(correctionSpan(row));
    }
    if (held.offsetMs != 0) {
        TimeCorrectionSpan span;
        span.dateFrom = fromIso(dateFrom);
        span.dateTo = dateTo.isEmpty() ? QDate() : fromIso(dateTo);
        span.type = type;
        span.offsetMs = held.offsetMs;
        spans.append(span);
    }
    machine->setClockCorrections(spans);
    updateOffsetDisplay();
    rebuildHistory();
    emit correctionsChanged();
}

void DeviceTimeCorrectionDialog::populateDeviceSidebar()
{
    if (!p_profile)
        return;
    Machine *remembered = selectedMachine();
    QTreeWidgetItem *rememberedItem = nullptr;
    QTreeWidgetItem *firstCpap = nullptr;
    QTreeWidgetItem *firstOther = nullptr;
    {
        const QSignalBlocker blocker(ui->deviceSidebar);
        ui->deviceSidebar->clear();
        auto group = [this](const QString &text) {
            auto *item = new QTreeWidgetItem(ui->deviceSidebar, QStringList(text));
            item->setFlags(Qt::ItemIsEnabled);
            QFont font = item->font(0);
            font.setBold(true);
            item->setFont(0, font);
            return item;
        };
        QTreeWidgetItem *reference = group(tr("Reference"));
        QTreeWidgetItem *others = group(tr("Other Devices"));
        for (Machine *machine : p_profile->GetMachines(MT_UNKNOWN)) {
            if (!takesClockCorrections(machine->type()))
                continue;
            if (currentDate.isValid() && !machine->m_days.contains(currentDate))
                continue;
            const bool cpap = machine->type() == MT_CPAP;
            auto *item = new QTreeWidgetItem(cpap ? reference : others,
                                             QStringList(correctiondevices::labelWithSerial(machine)));
            item->setData(0, Qt::UserRole, correctiondevices::itemData(machine));
            if (machine == remembered && !rememberedItem)
                rememberedItem = item;
            QTreeWidgetItem *&first = cpap ? firstCpap : firstOther;
            if (!first)
                first = item;
        }
        ui->deviceSidebar->expandAll();
    }
    QTreeWidgetItem *current = rememberedItem ? rememberedItem : firstCpap ? firstCpap : firstOther;
    if (current)
        ui->deviceSidebar->setCurrentItem(current);
}

void DeviceTimeCorrectionDialog::rebuildHistory()
{
    {
        const QSignalBlocker blocker(ui->historyTable);
        ui->historyTable->setRowCount(0);
        historyRows.clear();
        historyMachines.clear();
        if (!p_profile || !currentDate.isValid())
            return;
        DeviceTimeCorrectionRepository repository;
        // Every device's corrections, also of devices without data on the day.
        for (Machine *machine : p_profile->GetMachines(MT_UNKNOWN)) {
            if (!takesClockCorrections(machine->type()) || machine->m_databaseId < 1)
                continue;
            for (const DeviceTimeCorrection &row : repository.findActive(machine->m_databaseId)) {
                if (!covers(row, currentDate))
                    continue;
                historyRows.append(row);
                historyMachines.append(machine);
            }
        }
        ui->historyTable->setRowCount(historyRows.size());
        for (int i = 0; i < historyRows.size(); ++i) {
            const DeviceTimeCorrection &row = historyRows.at(i);
            QString range = row.date_from;
            if (row.date_to.isEmpty())
                range += tr(" \u2013 open");
            else if (row.date_to != row.date_from)
                range += QStringLiteral(" \u2013 ") + row.date_to;
            const QString added = storedTimestamp(row.applied_at).toLocalTime().date().toString(Qt::ISODate);
            const QStringList cells = {correctiondevices::label(historyMachines.at(i)), range, row.type,
                                       row.type == kDrift ? tr("drift model") : formatOffset(row.offset_ms), added};
            const QColor colour = typeColour(row.type);
            for (int column = 0; column < cells.size(); ++column) {
                auto *item = new QTableWidgetItem(cells.at(column));
                if (colour.isValid())
                    item->setBackground(colour);
                ui->historyTable->setItem(i, column, item);
            }
        }
    }
    if (!staged)
        resetEditor();
}

void DeviceTimeCorrectionDialog::loadRowIntoEditor(const DeviceTimeCorrection &row)
{
    if (row.type == kDrift) {
        clearHeld();
        updateModeLabel();
        updateButtons();
        return;
    }
    Machine *machine = selectedMachine();
    if (machine && machine->m_databaseId > 0) {
        held.editingId = row.id;
        held.machineId = machine->m_databaseId;
        held.dateFrom = row.date_from;
        held.dateTo = row.date_to;
        held.type = row.type;
        held.offsetMs = row.offset_ms;
    }
    {
        const QSignalBlocker type(ui->correctionTypeCombo);
        const QSignalBlocker range(ui->chkDateRange);
        const QSignalBlocker start(ui->advStartDate);
        const QSignalBlocker end(ui->advEndDate);
        const QSignalBlocker noEnd(ui->advEndDateCheck);
        ui->correctionTypeCombo->setCurrentIndex(qMax(0, correctionTypeCodes.indexOf(row.type)));
        if (isSingleDay(row)) {
            ui->chkDateRange->setChecked(false);
            ui->advStartDate->setDate(fromIso(row.date_from));
            ui->advEndDate->setDate(fromIso(row.date_from));
            ui->advEndDateCheck->setChecked(false);
        } else {
            ui->chkDateRange->setChecked(true);
            ui->advStartDate->setDate(fromIso(row.date_from));
            const bool open = row.date_to.isEmpty();
            ui->advEndDateCheck->setChecked(open);
            ui->advEndDate->setDate(open ? kNoEndShown : fromIso(row.date_to));
        }
        ui->advStartDate->setCurrentSection(QDateTimeEdit::DaySection);
        ui->advEndDate->setCurrentSection(QDateTimeEdit::DaySection);
    }
    ui->dateRangeWidget->setVisible(ui->chkDateRange->isChecked());
    updateOffsetDisplay();
    updateModeLabel();
    updateButtons();
}

int DeviceTimeCorrectionDialog::askDeleteMode(const DeviceTimeCorrection &row)
{
    const QString title = tr("Delete Correction");
    const QString spanText = tr("Delete correction spanning %1 \u2013 %2")
                                 .arg(row.date_from, row.date_to.isEmpty() ? tr("open-ended") : row.date_to);
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtInfoMsg, title, spanText, QStringLiteral("Cancel"));
        return 3;
    }
    QDialog dialog(this);
    dialog.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(spanText, &dialog));
    auto *closeFrom = new QRadioButton(tr("Close from %1 onward (ends %2, keeps prior dates)")
                                           .arg(isoDate(currentDate), isoDate(currentDate.addDays(-1))),
                                       &dialog);
    auto *split = new QRadioButton(tr("Remove only %1 (splits into two rows)").arg(isoDate(currentDate)), &dialog);
    auto *entire = new QRadioButton(tr("Remove entirely (marks all dates undone)"), &dialog);
    closeFrom->setChecked(true);
    for (QRadioButton *choice : {closeFrom, split, entire})
        layout->addWidget(choice);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return 3;
    return closeFrom->isChecked() ? 0 : split->isChecked() ? 1 : 2;
}

bool DeviceTimeCorrectionDialog::splitRowAroundDate(const DeviceTimeCorrection &row)
{
    DeviceTimeCorrectionRepository repository;
    // The row goes only together with the parts that keep its other days.
    return runInSavepoint(
        "device_time_correction_split",
        [&]() {
            if (!repository.markUndone(row.id))
                return false;
            DeviceTimeCorrection part = row;
            if (fromIso(row.date_from) < currentDate) {
                part.date_to = isoDate(currentDate.addDays(-1));
                if (repository.create(part) < 0)
                    return false;
            }
            const QDate next = currentDate.addDays(1);
            if (row.date_to.isEmpty() || !(fromIso(row.date_to) < next)) {
                part.date_from = isoDate(next);
                part.date_to = row.date_to;
                if (repository.create(part) < 0)
                    return false;
            }
            return true;
        },
        logWriteFailure);
}

void DeviceTimeCorrectionDialog::nudge(qint64 stepMs)
{
    Machine *machine = stageableMachine();
    if (!machine)
        return;
    if (!staged) {
        beginStaging(machine);
        if (held.editingId == 0) {
            // A nudge starts from the stored value of the same days and type.
            held.offsetMs = 0;
            QString dateFrom;
            QString dateTo;
            stagedDateRange(dateFrom, dateTo);
            const QString type = selectedType();
            for (const DeviceTimeCorrection &row : DeviceTimeCorrectionRepository().findActive(machine->m_databaseId)) {
                if (row.type == type && row.c1 == 0 && row.date_from == dateFrom && row.date_to == dateTo) {
                    held.offsetMs = row.offset_ms;
                    break;
                }
            }
        }
        staged = true;
        updateButtons();
    }
    held.offsetMs += stepMs;
    applyPreview(machine);
}

void DeviceTimeCorrectionDialog::showStored(Machine *machine)
{
    machine->loadClockCorrections();
    updateOffsetDisplay();
    rebuildHistory();
    emit correctionsChanged();
}

void DeviceTimeCorrectionDialog::reloadStored(Machine *machine)
{
    machine->loadClockCorrections();
    emit correctionsChanged();
}

void DeviceTimeCorrectionDialog::warnNotStored(const QString &text)
{
    messageBoxWarning(this, tr("Time Corrections"), text, QMessageBox::Ok, QMessageBox::NoButton);
}

// --- public -------------------------------------------------------------------

void DeviceTimeCorrectionDialog::setDate(const QDate &date)
{
    if (staged) {
        bool discard = true;
        if (date != currentDate) {
            const int answer = messageBoxQuestion(
                this, tr("Unsaved Correction"),
                tr("You have an unsaved correction. Save before moving to %1?").arg(isoDate(date)),
                QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
            if (answer == QMessageBox::Cancel)
                return;
            if (answer == QMessageBox::Save) {
                onSaveStaged();
                // A save that failed keeps the value; the user stays on its day.
                if (staged)
                    return;
                discard = false;
            }
        }
        if (discard) {
            resetEditor();
            if (Machine *machine = selectedMachine())
                reloadStored(machine);
        }
    }

    currentDate = date;
    setWindowTitle(tr("Time Corrections"));
    ui->activeDateLabel->setText(date.isValid() ? tr("Showing corrections active on %1").arg(isoDate(date))
                                                : tr("Showing corrections active on \u2014"));
    if (date.isValid()) {
        for (QDateEdit *edit : {ui->advStartDate, ui->advEndDate}) {
            edit->setDate(date);
            edit->setCurrentSection(QDateTimeEdit::DaySection);
        }
    }
    populateDeviceSidebar();
    updateDeviceLabel(selectedMachine());
    updateOffsetDisplay();
    rebuildHistory();
}

void DeviceTimeCorrectionDialog::closeEvent(QCloseEvent *event)
{
    if (staged) {
        resetEditor();
        if (Machine *machine = selectedMachine())
            reloadStored(machine);
    }
    QDialog::closeEvent(event);
}

// --- slots --------------------------------------------------------------------

void DeviceTimeCorrectionDialog::onDeviceChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    if (!current || !correctiondevices::fromItemData(current->data(0, Qt::UserRole)))
        return;
    if (previous && staged) {
        if (Machine *before = correctiondevices::fromItemData(previous->data(0, Qt::UserRole))) {
            resetEditor();
            reloadStored(before);
        }
    }
    clearHeld();
    updateDeviceLabel(selectedMachine());
    rebuildHistory();
}

void DeviceTimeCorrectionDialog::onNudgeMinus1h()
{
    nudge(-3600000);
}
void DeviceTimeCorrectionDialog::onNudgeMinus1m()
{
    nudge(-60000);
}
void DeviceTimeCorrectionDialog::onNudgeMinus1s()
{
    nudge(-1000);
}
void DeviceTimeCorrectionDialog::onNudgePlus1s()
{
    nudge(1000);
}
void DeviceTimeCorrectionDialog::onNudgePlus1m()
{
    nudge(60000);
}
void DeviceTimeCorrectionDialog::onNudgePlus1h()
{
    nudge(3600000);
}

void DeviceTimeCorrectionDialog::onResetToZero()
{
    Machine *machine = stageableMachine();
    if (!machine)
        return;
    beginStaging(machine);
    held.offsetMs = 0;
    staged = true;
    updateButtons();
    {
        const QSignalBlocker time(ui->offsetTimeEdit);
        const QSignalBlocker sign(ui->btnOffsetSign);
        ui->offsetTimeEdit->setTime(QTime(0, 0));
        ui->btnOffsetSign->setChecked(false);
        ui->btnOffsetSign->setText(QStringLiteral("+"));
    }
    ui->offsetTimeEdit->negative = false;
    applyPreview(machine);
}

void DeviceTimeCorrectionDialog::onClearCorrection()
{
    resetEditor();
    if (Machine *machine = selectedMachine())
        reloadStored(machine);
    resetEditor();
}

void DeviceTimeCorrectionDialog::onSaveStaged()
{
    Machine *machine = selectedMachine();
    if (!staged || !machine || machine->m_databaseId <= 0)
        return;
    QString dateFrom;
    QString dateTo;
    stagedDateRange(dateFrom, dateTo);
    const QString type = selectedType();
    DeviceTimeCorrectionRepository repository;
    // What the new value replaces goes only when the new value is stored.
    const bool saved = runInSavepoint(
        "device_time_correction_save",
        [&]() {
            if (type == kTimezone) {
                // One open-ended time zone correction at a time: a new one takes over from its start.
                for (const DeviceTimeCorrection &row : repository.findActive(machine->m_databaseId)) {
                    if (row.type != kTimezone || !row.date_to.isEmpty())
                        continue;
                    const bool ok = fromIso(row.date_from) < fromIso(dateFrom)
                        ? repository.updateDateTo(row.id, isoDate(fromIso(dateFrom).addDays(-1)))
                        : repository.markUndone(row.id);
                    if (!ok)
                        return false;
                }
            }
            if (held.editingId != 0 && !repository.markUndone(held.editingId))
                return false;
            return repository.upsertTyped(machine->m_databaseId, dateFrom, dateTo, type, held.offsetMs) >= 0;
        },
        logWriteFailure);
    if (!saved) {
        warnNotStored(tr("Failed to save correction."));
        return;
    }
    clearHeld();
    updateButtons();
    showStored(machine);
}

void DeviceTimeCorrectionDialog::onDiscardStaged()
{
    resetEditor();
    if (Machine *machine = selectedMachine())
        reloadStored(machine);
    rebuildHistory();
}

void DeviceTimeCorrectionDialog::onApplyLastNight()
{
    Machine *machine = stageableMachine();
    if (!machine)
        return;
    DeviceTimeCorrectionRepository repository;
    const QList<DeviceTimeCorrection> active = repository.findActive(machine->m_databaseId);
    QList<DeviceTimeCorrection> previous;
    for (int back = 1; back <= 7 && previous.isEmpty(); ++back) {
        const QString day = isoDate(currentDate.addDays(-back));
        for (const DeviceTimeCorrection &row : active) {
            if (row.date_from == day && row.date_to == day && row.c1 == 0)
                previous.append(row);
        }
    }
    if (previous.isEmpty()) {
        messageBoxInformation(this, tr("Apply Last Offset"),
                              tr("No single-night corrections found in the past 7 days."), QMessageBox::Ok,
                              QMessageBox::NoButton);
        return;
    }
    const QString day = isoDate(currentDate);
    const bool saved = runInSavepoint(
        "device_time_correction_reuse",
        [&]() {
            for (const DeviceTimeCorrection &row : previous) {
                if (repository.upsertTyped(machine->m_databaseId, day, day, row.type, row.offset_ms) < 0)
                    return false;
            }
            return true;
        },
        logWriteFailure);
    if (!saved)
        warnNotStored(tr("Failed to save correction."));
    showStored(machine);
}

void DeviceTimeCorrectionDialog::onDeleteRow()
{
    const int index = currentHistoryIndex();
    if (index < 0)
        return;
    const DeviceTimeCorrection row = historyRows.at(index);
    Machine *machine = historyMachines.at(index);
    if (!machine || machine->m_databaseId <= 0)
        return;
    DeviceTimeCorrectionRepository repository;
    bool done = true;
    if (isSingleDay(row)) {
        done = repository.markUndone(row.id);
    } else {
        switch (askDeleteMode(row)) {
        case 0:
            done = row.date_from == isoDate(currentDate)
                ? repository.markUndone(row.id)
                : repository.updateDateTo(row.id, isoDate(currentDate.addDays(-1)));
            break;
        case 1:
            done = splitRowAroundDate(row);
            break;
        case 2:
            done = repository.markUndone(row.id);
            break;
        default:
            return;
        }
    }
    if (!done) {
        warnNotStored(tr("Failed to delete correction."));
        if (isSingleDay(row))
            return;
    }
    showStored(machine);
}

void DeviceTimeCorrectionDialog::onHistoryRowSelected()
{
    const int index = currentHistoryIndex();
    if (index < 0)
        return;
    const DeviceTimeCorrection row = historyRows.at(index);
    Machine *owner = historyMachines.at(index);
    Machine *machine = selectedMachine();
    if (owner == machine) {
        if (staged) {
            resetEditor();
            reloadStored(machine);
        }
        loadRowIntoEditor(row);
        return;
    }
    QTreeWidgetItem *ownerItem = nullptr;
    for (int i = 0; i < ui->deviceSidebar->topLevelItemCount() && !ownerItem; ++i) {
        QTreeWidgetItem *group = ui->deviceSidebar->topLevelItem(i);
        for (int j = 0; j < group->childCount(); ++j) {
            if (correctiondevices::fromItemData(group->child(j)->data(0, Qt::UserRole)) == owner) {
                ownerItem = group->child(j);
                break;
            }
        }
    }
    // A device without data on the day is not in the sidebar and cannot be edited here.
    if (!ownerItem)
        return;
    ui->deviceSidebar->setCurrentItem(ownerItem);
    for (int i = 0; i < historyRows.size(); ++i) {
        if (historyRows.at(i).id != row.id)
            continue;
        {
            const QSignalBlocker blocker(ui->historyTable);
            ui->historyTable->setCurrentCell(i, 0);
        }
        loadRowIntoEditor(historyRows.at(i));
        updateModeLabel();
        break;
    }
}

void DeviceTimeCorrectionDialog::onAnyControlChanged()
{
    if (!staged && held.machineId != 0) {
        staged = true;
        updateOffsetDisplay();
    }
    updateButtons();
}

void DeviceTimeCorrectionDialog::onOffsetTimeChanged(const QTime &time)
{
    Machine *machine = stageableMachine();
    if (!machine)
        return;
    const qint64 magnitude = QTime(0, 0).msecsTo(time);
    if (!staged) {
        beginStaging(machine);
        staged = true;
        updateButtons();
    }
    held.offsetMs = ui->btnOffsetSign->isChecked() ? -magnitude : magnitude;
    applyPreview(machine);
}

void DeviceTimeCorrectionDialog::onOffsetSignToggled(bool checked)
{
    ui->btnOffsetSign->setText(checked ? kMinus : QStringLiteral("+"));
    ui->offsetTimeEdit->negative = checked;
    const QTime time = ui->offsetTimeEdit->time();
    if (time != QTime(0, 0))
        onOffsetTimeChanged(time);
}

void DeviceTimeCorrectionDialog::onSteppedPastZero(int overshootSecs)
{
    {
        const QSignalBlocker blocker(ui->btnOffsetSign);
        ui->btnOffsetSign->setChecked(!ui->btnOffsetSign->isChecked());
        ui->btnOffsetSign->setText(ui->btnOffsetSign->isChecked() ? kMinus : QStringLiteral("+"));
    }
    ui->offsetTimeEdit->negative = ui->btnOffsetSign->isChecked();
    const int s = qMin(overshootSecs, 86399);
    ui->offsetTimeEdit->setTime(QTime(s / 3600, (s % 3600) / 60, s % 60));
}
