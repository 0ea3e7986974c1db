#pragma once

#include <QDate>
#include <QDialog>
#include <QList>

class DriftPlotWidget;
class Machine;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;

// One reference-device offset as the drift fit sees it.
struct DriftObservation
{
    QDate date;
    double offset = 0; // ms: the stored offset plus the drift model in force on the day
    double time = 0;   // ms since the epoch of noon UTC on date
};

// Estimates how fast a CPAP device's clock drifts from the single-day offsets the user gave a
// reference device (oximeter, sleep stage, position), fits offset against time by least squares,
// and on request stores the line as the CPAP device's "drift" correction from the range start on:
// the model in force until then is closed the day before, and the reference offsets in the range,
// which the model now covers, are withdrawn.
class DriftAnalysisDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DriftAnalysisDialog(QWidget *parent);
    ~DriftAnalysisDialog() override;

    // The range becomes the 30 days before date up to date; the device lists are refilled.
    void setDate(const QDate &date);

signals:
    void correctionsChanged();

private slots:
    void onDutDeviceChanged(int index);
    void onRefDeviceChanged(int index);
    void onLoadDriftData();
    void onFitDrift();
    void onUseDrift();

private:
    void populateDutDevices();
    void populateRefDevices();
    void resetAnalysis();
    void refreshModelLabel();
    Machine *selectedDutMachine() const;
    Machine *selectedRefMachine() const;

    QComboBox *dutDeviceCombo = nullptr;
    QComboBox *refDeviceCombo = nullptr;
    QDateEdit *driftStartDate = nullptr;
    QDateEdit *driftEndDate = nullptr;
    QPushButton *btnLoadDrift = nullptr;
    DriftPlotWidget *driftPlot = nullptr;
    QPushButton *btnFitDrift = nullptr;
    QPushButton *btnUseDrift = nullptr;
    QLabel *driftStatusLabel = nullptr;
    QLabel *currentModelLabel = nullptr;
    QLabel *driftWarningLabel = nullptr;

    QList<DriftObservation> m_observations;
    double m_fitIntercept = 0;
    double m_fitSlope = 0;
    bool m_fitUsable = false;
    bool m_hasActiveModel = false;
    double m_activeIntercept = 0;
    double m_activeSlope = 0;
    qint64 m_activeModelId = -1;
    QDate m_activeModelStart;
};
