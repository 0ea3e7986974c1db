#pragma once

#include "DormLib/common/machineType.h"

#include <QDialog>
#include <QHash>
#include <QMap>
#include <QString>
#include <QVariant>

class MySortFilterProxyModel;
class PreferencesFollowUps;
class Profile;
class QModelIndex;
class QStandardItem;
class QStandardItemModel;
struct PreferencesDialogForm;

// Display texts of the event flag types the Events table offers, by channel type; every
// preferences dialog fills it again when it is built.
extern QHash<int, QString> channelTypeNames;

// Edits the open profile's settings and the application-wide ones. The constructor loads every
// control; Ok writes them back (Save), asks before expensive consequences and hands the follow-up
// work to the window through followUps (none: nothing is asked of a window).
class PreferencesDialog : public QDialog
{
    Q_OBJECT

public:
    PreferencesDialog(QWidget *parent, Profile *profile, PreferencesFollowUps *followUps = nullptr);
    ~PreferencesDialog() override;

    // True when the settings were written and the dialog may close; false when the user declined
    // a question (only a changed graphics engine is stored then) or a restart was started.
    bool Save();

    QString clinicalModeHelpText() const;
    void updateLastCheckedLabel();
    void loadSpo2BaselineSettings(int method, int window, int percentile, int manual);
    void updateSpo2BaselineControls();

    void buildChannelTable();
    void buildWaveformTable();
    void applyChannelTable();
    void applyWaveformTable();

public slots:
    // Cancel, Escape and the close button: what the dialog changed in the profile's settings in
    // memory while opening goes back.
    void reject() override;

    void on_okButton_clicked();
    void on_combineSlider_valueChanged(int value);
    void on_IgnoreSlider_valueChanged(int value);
    void on_createSDBackups_toggled(bool checked);
    void on_createSDBackups_clicked(bool checked);
    void on_combineSimilarMachines_toggled(bool checked);
    void on_scrollDampeningSlider_valueChanged(int value);
    void on_tooltipTimeoutSlider_valueChanged(int value);
    void on_gridLineOpacitySlider_valueChanged(int value);
    void on_maskLeaks4Slider_valueChanged(int value);
    void on_maskLeaks20Slider_valueChanged(int value);
    void on_calculateUnintentionalLeaks_toggled(bool checked);
    void on_resetOxiMetryDefaults_clicked();
    void on_resetChannelDefaults_clicked();
    void on_channelSearch_textChanged(const QString &text);
    void on_chanView_doubleClicked(const QModelIndex &index);
    void on_waveSearch_textChanged(const QString &text);
    void on_resetWaveformChannels_clicked();
    void on_waveView_doubleClicked(const QModelIndex &index);

private:
    // Whether the profile's devices are ResMed ones (asks when it has no CPAP device).
    bool usesResMed();
    // Sized to show the pages whole within the screen's free area.
    void fitToScreen();
    void loadControls();
    void loadFonts();
    // The eight oximetry thresholds from the stored settings.
    void loadOximetryControls();
    void setupChannelModels();
    void fillSpo2Baseline();
    // Phase 3 of Save: every control into its setting.
    void writeControls(bool &restart, bool &reprocess, bool &clinicalChanged, bool &steadyChanged);
    void writeFonts();
    // The day flags the stored daily summaries keep against the compliance threshold.
    void recomputeCompliance();
    void chooseColour(MySortFilterProxyModel *filter, const QModelIndex &index);
    void applyTable(QStandardItemModel *model, bool waveforms);
    // Asks, rebuilds every channel with its defaults and the reset table from them.
    void resetChannels(const QString &question, bool waveforms);
    // A ResMed machine among the profile's CPAP devices.
    bool hasResMedMachine() const;

    QMap<MachineType, QStandardItem *> m_channelCategories;
    QMap<MachineType, QStandardItem *> m_waveformCategories;
    PreferencesDialogForm *ui = nullptr;
    Profile *m_profile = nullptr;
    PreferencesFollowUps *m_followUps = nullptr;
    // The profile's settings before the dialog touched them, restored on Cancel.
    QHash<QString, QVariant> m_settingsAtOpen;
    MySortFilterProxyModel *chanFilterModel = nullptr;
    QStandardItemModel *chanModel = nullptr;
    MySortFilterProxyModel *waveFilterModel = nullptr;
    QStandardItemModel *waveModel = nullptr;
};
