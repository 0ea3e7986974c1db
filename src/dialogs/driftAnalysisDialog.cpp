#include "dialogs/driftAnalysisDialog.h"

#include "DormLib/common/messageBox.h"
#include "DormLib/database/deviceTimeCorrectionRepository.h"
#include "DormLib/database/repositoryStatement.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/profile.h"
#include "dialogs/correctionDevices.h"
#include "dialogs/driftPlotWidget.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDebug>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kDrift = QStringLiteral("drift");
const QDate kOpenEnd(9999, 12, 31);
constexpr double kDayMs = 86400000.0;
// Fits below this R² are not offered for use; below kGoodFit they are rated "moderate".
constexpr double kUsableFit = 0.5;
constexpr double kGoodFit = 0.8;
constexpr double kWarnRatePerDay = 5000.0;

QString isoDate(const QDate &date)
{
    return date.toString(Qt::ISODate);
}

QDate fromIso(const QString &text)
{
    return QDate::fromString(text, Qt::ISODate);
}

bool isSelected(const Machine *machine)
{
    return machine && machine->m_databaseId > 0;
}

QDateEdit *rangeDateEdit(QWidget *parent, const char *name)
{
    auto *edit = new QDateEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setCalendarPopup(false);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return edit;
}

QComboBox *deviceCombo(QWidget *parent, const char *name)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed));
    return combo;
}

} // namespace

DriftAnalysisDialog::DriftAnalysisDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DriftAnalysisDialog"));
    setWindowTitle(tr("Drift Analysis"));
    resize(520, 480);
    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    mainLayout->setSpacing(6);
    mainLayout->setContentsMargins(8, 8, 8, 8);

    auto *formLayout = new QFormLayout();
    formLayout->setObjectName(QStringLiteral("formLayout"));
    dutDeviceCombo = deviceCombo(this, "dutDeviceCombo");
    refDeviceCombo = deviceCombo(this, "refDeviceCombo");
    driftStartDate = rangeDateEdit(this, "driftStartDate");
    driftEndDate = rangeDateEdit(this, "driftEndDate");
    const char *const labelNames[] = {"label", "label1", "label2", "label3"};
    const QString labelTexts[] = {tr("Device:"), tr("Reference device:"), tr("Range start:"), tr("Range end:")};
    QWidget *const fields[] = {dutDeviceCombo, refDeviceCombo, driftStartDate, driftEndDate};
    for (int row = 0; row < 4; ++row) {
        auto *label = new QLabel(labelTexts[row], this);
        label->setObjectName(QLatin1String(labelNames[row]));
        formLayout->addRow(label, fields[row]);
    }
    mainLayout->addLayout(formLayout);

    auto *hboxLayout = new QHBoxLayout();
    hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    btnLoadDrift = new QPushButton(tr("Load Data"), this);
    btnLoadDrift->setObjectName(QStringLiteral("btnLoadDrift"));
    hboxLayout->addWidget(btnLoadDrift);
    hboxLayout->addStretch();
    mainLayout->addLayout(hboxLayout);

    driftPlot = new DriftPlotWidget(this);
    driftPlot->setObjectName(QStringLiteral("driftPlot"));
    mainLayout->addWidget(driftPlot);

    auto *hboxLayout1 = new QHBoxLayout();
    hboxLayout1->setObjectName(QStringLiteral("hboxLayout1"));
    btnFitDrift = new QPushButton(tr("Fit Model"), this);
    btnFitDrift->setObjectName(QStringLiteral("btnFitDrift"));
    btnFitDrift->setEnabled(false);
    btnUseDrift = new QPushButton(tr("Use Model"), this);
    btnUseDrift->setObjectName(QStringLiteral("btnUseDrift"));
    btnUseDrift->setEnabled(false);
    hboxLayout1->addWidget(btnFitDrift);
    hboxLayout1->addWidget(btnUseDrift);
    hboxLayout1->addStretch();
    mainLayout->addLayout(hboxLayout1);

    driftStatusLabel = new QLabel(tr("Select a device and date range, then click Load Data."), this);
    driftStatusLabel->setObjectName(QStringLiteral("driftStatusLabel"));
    driftStatusLabel->setWordWrap(true);
    mainLayout->addWidget(driftStatusLabel);
    currentModelLabel = new QLabel(tr("Active drift model: none"), this);
    currentModelLabel->setObjectName(QStringLiteral("currentModelLabel"));
    currentModelLabel->setWordWrap(true);
    currentModelLabel->setStyleSheet(QStringLiteral("font-style: italic; color: #555555;"));
    mainLayout->addWidget(currentModelLabel);
    driftWarningLabel = new QLabel(this);
    driftWarningLabel->setObjectName(QStringLiteral("driftWarningLabel"));
    driftWarningLabel->setWordWrap(true);
    driftWarningLabel->setStyleSheet(QStringLiteral("color: #cc6600; font-weight: bold;"));
    driftWarningLabel->hide();
    mainLayout->addWidget(driftWarningLabel);

    auto *buttonBox = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    mainLayout->addWidget(buttonBox);

    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(dutDeviceCombo, &QComboBox::currentIndexChanged, this, &DriftAnalysisDialog::onDutDeviceChanged);
    connect(refDeviceCombo, &QComboBox::currentIndexChanged, this, &DriftAnalysisDialog::onRefDeviceChanged);
    connect(btnLoadDrift, &QPushButton::clicked, this, &DriftAnalysisDialog::onLoadDriftData);
    connect(btnFitDrift, &QPushButton::clicked, this, &DriftAnalysisDialog::onFitDrift);
    connect(btnUseDrift, &QPushButton::clicked, this, &DriftAnalysisDialog::onUseDrift);
}

DriftAnalysisDialog::~DriftAnalysisDialog() = default;

void DriftAnalysisDialog::setDate(const QDate &date)
{
    if (date.isValid()) {
        driftStartDate->setDate(date.addDays(-30));
        driftEndDate->setDate(date);
    }
    populateDutDevices();
    populateRefDevices();
    resetAnalysis();
    refreshModelLabel();
}

Machine *DriftAnalysisDialog::selectedDutMachine() const
{
    return dutDeviceCombo->currentIndex() < 0 ? nullptr
                                              : correctiondevices::fromItemData(dutDeviceCombo->currentData());
}

Machine *DriftAnalysisDialog::selectedRefMachine() const
{
    return refDeviceCombo->currentIndex() < 0 ? nullptr
                                              : correctiondevices::fromItemData(refDeviceCombo->currentData());
}

void DriftAnalysisDialog::populateDutDevices()
{
    if (!p_profile)
        return;
    const QSignalBlocker blocker(dutDeviceCombo);
    dutDeviceCombo->clear();
    for (Machine *machine : p_profile->GetMachines(MT_UNKNOWN)) {
        if (machine->type() == MT_CPAP)
            dutDeviceCombo->addItem(correctiondevices::labelWithSerial(machine), correctiondevices::itemData(machine));
    }
    const bool any = dutDeviceCombo->count() > 0;
    if (!any)
        dutDeviceCombo->addItem(tr("No CPAP devices found"));
    btnLoadDrift->setEnabled(any);
}

void DriftAnalysisDialog::populateRefDevices()
{
    if (!p_profile)
        return;
    const QSignalBlocker blocker(refDeviceCombo);
    refDeviceCombo->clear();
    // A reference has to be chosen before every load.
    refDeviceCombo->addItem(tr("\u2014 none \u2014"), correctiondevices::itemData(nullptr));
    for (Machine *machine : p_profile->GetMachines(MT_UNKNOWN)) {
        if (takesClockCorrections(machine->type()) && machine->type() != MT_CPAP)
            refDeviceCombo->addItem(correctiondevices::labelWithSerial(machine), correctiondevices::itemData(machine));
    }
    refDeviceCombo->setCurrentIndex(0);
}

void DriftAnalysisDialog::resetAnalysis()
{
    m_observations.clear();
    m_fitUsable = false;
    m_hasActiveModel = false;
    m_activeModelId = -1;
    driftPlot->clear();
    btnFitDrift->setEnabled(false);
    btnUseDrift->setEnabled(false);
    driftStatusLabel->setText(tr("Select a device and date range, then click Load Data."));
}

void DriftAnalysisDialog::refreshModelLabel()
{
    Machine *cpap = selectedDutMachine();
    const DeviceTimeCorrection *latest = nullptr;
    QList<DeviceTimeCorrection> rows;
    if (isSelected(cpap)) {
        rows = DeviceTimeCorrectionRepository().findActive(cpap->m_databaseId);
        for (const DeviceTimeCorrection &row : rows) {
            if (row.type == kDrift && (!latest || fromIso(row.date_from) > fromIso(latest->date_from)))
                latest = &row;
        }
    }
    if (!latest) {
        currentModelLabel->setText(tr("Active drift model: none"));
        driftWarningLabel->hide();
        return;
    }
    const double rate = driftCoefficientFromStored(latest->c1) * kDayMs;
    const QString rateText = QString::number(rate, 'f', 1);
    currentModelLabel->setText(
        tr("Active drift model: %1 ms/day, active from %2").arg(rateText, isoDate(fromIso(latest->date_from))));
    if (std::abs(rate) > kWarnRatePerDay) {
        driftWarningLabel->setText(
            tr("Warning: drift rate of %1 ms/day exceeds 5 s/day \u2014 verify reference device data.").arg(rateText));
        driftWarningLabel->show();
    } else {
        driftWarningLabel->hide();
    }
}

void DriftAnalysisDialog::onDutDeviceChanged(int)
{
    resetAnalysis();
    refreshModelLabel();
}

void DriftAnalysisDialog::onRefDeviceChanged(int)
{
    resetAnalysis();
}

void DriftAnalysisDialog::onLoadDriftData()
{
    Machine *cpap = selectedDutMachine();
    Machine *reference = selectedRefMachine();
    const QDate start = driftStartDate->date();
    const QDate end = driftEndDate->date();
    if (!isSelected(cpap)) {
        driftStatusLabel->setText(tr("No CPAP device selected."));
        return;
    }
    if (!isSelected(reference)) {
        driftStatusLabel->setText(tr("Select a reference device to measure CPAP drift against."));
        return;
    }
    if (!start.isValid() || !end.isValid() || !(start < end)) {
        driftStatusLabel->setText(tr("Invalid date range."));
        return;
    }

    DeviceTimeCorrectionRepository repository;
    m_hasActiveModel = false;
    m_activeModelId = -1;
    for (const DeviceTimeCorrection &row : repository.findActive(cpap->m_databaseId)) {
        if (row.type != kDrift)
            continue;
        const QDate from = fromIso(row.date_from);
        const QDate to = row.date_to.isEmpty() ? kOpenEnd : fromIso(row.date_to);
        if (from > end || to < start)
            continue;
        if (!m_hasActiveModel || from > m_activeModelStart) {
            m_hasActiveModel = true;
            m_activeIntercept = double(row.c0_ms);
            m_activeSlope = driftCoefficientFromStored(row.c1);
            m_activeModelId = row.id;
            m_activeModelStart = from;
        }
    }

    m_observations.clear();
    for (const DeviceTimeCorrection &row : repository.findManualOffsetRows(reference->m_databaseId)) {
        const QDate date = fromIso(row.date_from);
        if (date < start || date > end)
            continue;
        DriftObservation observation;
        observation.date = date;
        observation.time = driftTimeForDate(date);
        // Against a model in force the offsets are residuals: the total is what the new fit models.
        observation.offset = double(row.offset_ms);
        if (m_hasActiveModel)
            observation.offset += m_activeSlope * observation.time + m_activeIntercept;
        m_observations.append(observation);
    }

    if (m_hasActiveModel)
        driftPlot->setExistingModel(m_activeIntercept, m_activeSlope);
    else
        driftPlot->clearExistingModel();
    driftPlot->setDateRange(start, end);
    QList<DriftPlotPoint> points;
    for (const DriftObservation &observation : m_observations)
        points.append({observation.date, observation.offset});
    driftPlot->setObservations(points);
    driftPlot->clearReferencePoints();

    m_fitUsable = false;
    btnFitDrift->setEnabled(m_observations.size() >= 3);
    btnUseDrift->setEnabled(false);

    const QString name = correctiondevices::label(reference);
    const QString count = QString::number(m_observations.size());
    if (!m_observations.isEmpty() && m_hasActiveModel)
        driftStatusLabel->setText(tr("Drift model active since %1. Showing total %2 corrections (existing model + "
                                     "residuals). %3 points loaded. New fit replaces the existing model from %4 "
                                     "onward.")
                                      .arg(isoDate(m_activeModelStart), name, count, isoDate(start)));
    else if (!m_observations.isEmpty())
        driftStatusLabel->setText(
            tr("%1 %2 offset entries loaded. Click Fit Model to compute drift rate.").arg(count, name));
    else if (!m_hasActiveModel)
        driftStatusLabel->setText(tr("No offset entries found for %1 in the selected range.").arg(name));
    else
        driftStatusLabel->setText(tr("Drift model active since %1 \u2014 no new %2 offset entries in range. Add offset "
                                     "entries for the reference device, then reload.")
                                      .arg(isoDate(m_activeModelStart), name));
}

void DriftAnalysisDialog::onFitDrift()
{
    const int n = m_observations.size();
    if (n < 3)
        return;
    double meanT = 0;
    double meanY = 0;
    for (const DriftObservation &o : m_observations) {
        meanT += o.time;
        meanY += o.offset;
    }
    meanT /= n;
    meanY /= n;
    double sxx = 0;
    double sxy = 0;
    for (const DriftObservation &o : m_observations) {
        sxx += (o.time - meanT) * (o.time - meanT);
        sxy += (o.time - meanT) * o.offset;
    }
    if (std::abs(sxx) < 1e-10) {
        driftStatusLabel->setText(tr("Cannot fit: all observations fall on the same date."));
        return;
    }
    const double slope = sxy / sxx;
    const double intercept = meanY - meanT * slope;
    double ssRes = 0;
    double ssTot = 0;
    for (const DriftObservation &o : m_observations) {
        const double residual = o.offset - (slope * o.time + intercept);
        ssRes += residual * residual;
        ssTot += (o.offset - meanY) * (o.offset - meanY);
    }
    const double r2 = ssTot > 0 ? 1 - ssRes / ssTot : 1;

    m_fitIntercept = intercept;
    m_fitSlope = slope;
    m_fitUsable = r2 >= kUsableFit;
    driftPlot->setFitLine(intercept, slope);
    btnUseDrift->setEnabled(m_fitUsable);

    QString status = tr("R\u00b2=%1, drift rate=%2 ms/day")
                         .arg(QString::number(r2, 'f', 3), QString::number(slope * kDayMs, 'f', 1));
    if (r2 < kUsableFit)
        status += tr(" \u2014 poor fit, Use Model disabled");
    else if (r2 < kGoodFit)
        status += tr(" \u2014 moderate fit");
    if (m_hasActiveModel)
        status += tr(" \u2014 will replace model active since %1").arg(isoDate(m_activeModelStart));
    driftStatusLabel->setText(status);
}

void DriftAnalysisDialog::onUseDrift()
{
    Machine *cpap = selectedDutMachine();
    Machine *reference = selectedRefMachine();
    if (!m_fitUsable || !isSelected(cpap) || !isSelected(reference))
        return;
    const QDate start = driftStartDate->date();
    const QDate end = driftEndDate->date();
    const bool hadModel = m_hasActiveModel && m_activeModelId >= 0;
    const QString closedOn = isoDate(start.addDays(-1));

    DeviceTimeCorrection model;
    model.machine_id = cpap->m_databaseId;
    model.date_from = isoDate(start);
    model.type = kDrift;
    model.c0_ms = qint64(m_fitIntercept);
    model.c1 = m_fitSlope;
    model.reason = tr("Fitted drift model");

    DeviceTimeCorrectionRepository repository;
    // The old model and the reference offsets go only when the new model is stored.
    const bool stored = runInSavepoint(
        "drift_model_use",
        [&]() {
            if (hadModel && !repository.updateDateTo(m_activeModelId, closedOn))
                return false;
            for (const DeviceTimeCorrection &row : repository.findManualOffsetRows(reference->m_databaseId)) {
                const QDate date = fromIso(row.date_from);
                if (date >= start && date <= end && !repository.markUndone(row.id))
                    return false;
            }
            return repository.create(model) > 0;
        },
        [](const QSqlQuery &query) {
            qWarning().noquote() << "DriftAnalysisDialog::onUseDrift: a savepoint failed:" << query.lastQuery();
        });
    if (!stored) {
        messageBoxWarning(this, tr("Drift Analysis"), tr("Failed to save drift model."), QMessageBox::Ok,
                          QMessageBox::NoButton);
        return;
    }

    cpap->loadClockCorrections();
    reference->loadClockCorrections();
    resetAnalysis();
    if (hadModel)
        driftStatusLabel->setText(
            tr("CPAP drift model refined. Prior model closed %1; new model active from %2 onward.")
                .arg(closedOn, isoDate(start)));
    else
        driftStatusLabel->setText(tr("CPAP drift model committed. Reference device entries in fit range replaced."));
    refreshModelLabel();
    emit correctionsChanged();
}
