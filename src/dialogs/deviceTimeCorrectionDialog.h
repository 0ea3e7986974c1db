#pragma once

#include "DormLib/database/deviceTimeCorrectionRepository.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QStringList>

class DeviceTimeCorrectionForm;
class Machine;
class QCloseEvent;
class QTime;
class QTreeWidgetItem;

// Shifts one device's recorded times by a signed offset on the day shown or over a range of days,
// lists every correction active on that day and withdraws or shortens them. Stored rows are never
// deleted, only marked undone. While the user edits, the device shows the edited value as a
// preview (in memory); the store changes on Save, Delete and "Reuse Previous". Listeners of
// correctionsChanged find the device's new corrections already installed.
class DeviceTimeCorrectionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DeviceTimeCorrectionDialog(QWidget *parent);
    ~DeviceTimeCorrectionDialog() override;

    // Moves to a day; asks first when an unsaved correction would be left behind.
    void setDate(const QDate &date);

    // The type codes, by index of the type combo.
    static const QStringList correctionTypeCodes;
    // "+h:mm:ss" / "-h:mm:ss", hours unpadded and unbounded, milliseconds dropped.
    static QString formatOffset(qint64 ms);

signals:
    void correctionsChanged();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void onDeviceChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void onNudgeMinus1h();
    void onNudgeMinus1m();
    void onNudgeMinus1s();
    void onNudgePlus1s();
    void onNudgePlus1m();
    void onNudgePlus1h();
    void onResetToZero();
    void onClearCorrection();
    void onSaveStaged();
    void onDiscardStaged();
    void onApplyLastNight();
    void onDeleteRow();
    void onHistoryRowSelected();
    void onAnyControlChanged();
    void onOffsetTimeChanged(const QTime &time);
    void onOffsetSignToggled(bool checked);

private:
    // The value the editor holds; machineId 0 when it holds nothing.
    struct StagedCorrection
    {
        qint64 editingId = 0;
        qint64 machineId = 0;
        QString dateFrom;
        QString dateTo;
        QString type;
        qint64 offsetMs = 0;
    };

    Machine *selectedMachine() const;
    // The selected device when an edit may start: stored in the database, on a valid day.
    Machine *stageableMachine() const;
    QString selectedType() const;
    void stagedDateRange(QString &dateFrom, QString &dateTo) const;
    int currentHistoryIndex() const;

    void clearHeld();
    void beginStaging(Machine *machine);
    void updateDeviceLabel(Machine *machine);
    void updateOffsetDisplay();
    void updateButtons();
    void updateModeLabel();
    void resetEditor();
    void applyPreview(Machine *machine);
    void populateDeviceSidebar();
    void rebuildHistory();
    void loadRowIntoEditor(const DeviceTimeCorrection &row);
    int askDeleteMode(const DeviceTimeCorrection &row);
    bool splitRowAroundDate(const DeviceTimeCorrection &row);
    void nudge(qint64 stepMs);
    void onSteppedPastZero(int overshootSecs);
    // Drops a preview: the device gets its stored corrections back.
    void reloadStored(Machine *machine);
    // After a write: the device, the editor and the history show what is stored.
    void showStored(Machine *machine);
    void warnNotStored(const QString &text);

    DeviceTimeCorrectionForm *ui;
    QDate currentDate;
    StagedCorrection held;
    bool staged = false;
    QList<DeviceTimeCorrection> historyRows;
    QList<Machine *> historyMachines;
};
