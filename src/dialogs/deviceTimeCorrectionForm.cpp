#include "dialogs/deviceTimeCorrectionForm.h"

#include "dialogs/borrowingTimeEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QSpacerItem *horizontalSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QString tr(const char *text)
{
    return QCoreApplication::translate("DeviceTimeCorrectionDialog", text);
}

} // namespace

void DeviceTimeCorrectionForm::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("DeviceTimeCorrectionDialog"));
    dialog->resize(820, 640);

    mainLayout = new QVBoxLayout(dialog);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    mainLayout->setSpacing(6);
    mainLayout->setContentsMargins(8, 8, 8, 8);

    verticalSplitter = new QSplitter(Qt::Vertical, dialog);
    verticalSplitter->setObjectName(QStringLiteral("verticalSplitter"));
    mainSplitter = new QSplitter(Qt::Horizontal, verticalSplitter);
    mainSplitter->setObjectName(QStringLiteral("mainSplitter"));

    deviceSidebar = new QTreeWidget(mainSplitter);
    deviceSidebar->setObjectName(QStringLiteral("deviceSidebar"));
    deviceSidebar->setMinimumWidth(200);
    deviceSidebar->setMaximumWidth(400);
    deviceSidebar->setHeaderHidden(true);
    mainSplitter->addWidget(deviceSidebar);

    rightPanel = new QWidget(mainSplitter);
    rightPanel->setObjectName(QStringLiteral("rightPanel"));
    rightLayout = new QVBoxLayout(rightPanel);
    rightLayout->setObjectName(QStringLiteral("rightLayout"));
    rightLayout->setSpacing(6);
    rightLayout->setContentsMargins(0, 0, 0, 0);

    hboxLayout = new QHBoxLayout();
    hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    deviceNameLabel = new QLabel(rightPanel);
    deviceNameLabel->setObjectName(QStringLiteral("deviceNameLabel"));
    QFont nameFont = deviceNameLabel->font();
    nameFont.setPointSize(11);
    nameFont.setWeight(QFont::Bold);
    deviceNameLabel->setFont(nameFont);
    deviceNameLabel->setMinimumHeight(28);
    hboxLayout->addWidget(deviceNameLabel);
    hboxLayout->addItem(horizontalSpacer());
    rightLayout->addLayout(hboxLayout);

    modeLabel = new QLabel(rightPanel);
    modeLabel->setObjectName(QStringLiteral("modeLabel"));
    modeLabel->setMinimumHeight(20);
    rightLayout->addWidget(modeLabel);

    formLayout = new QFormLayout();
    formLayout->setObjectName(QStringLiteral("formLayout"));
    label = new QLabel(rightPanel);
    label->setObjectName(QStringLiteral("label"));
    correctionTypeCombo = new QComboBox(rightPanel);
    correctionTypeCombo->setObjectName(QStringLiteral("correctionTypeCombo"));
    for (int i = 0; i < 5; ++i)
        correctionTypeCombo->addItem(QString());
    formLayout->setWidget(0, QFormLayout::LabelRole, label);
    formLayout->setWidget(0, QFormLayout::FieldRole, correctionTypeCombo);
    rightLayout->addLayout(formLayout);

    label1 = new QLabel(rightPanel);
    label1->setObjectName(QStringLiteral("label1"));
    rightLayout->addWidget(label1);

    hboxLayout1 = new QHBoxLayout();
    hboxLayout1->setObjectName(QStringLiteral("hboxLayout1"));
    btnOffsetSign = new QPushButton(rightPanel);
    btnOffsetSign->setObjectName(QStringLiteral("btnOffsetSign"));
    btnOffsetSign->setCheckable(true);
    btnOffsetSign->setMaximumWidth(32);
    hboxLayout1->addWidget(btnOffsetSign);
    offsetTimeEdit = new BorrowingTimeEdit(rightPanel);
    offsetTimeEdit->setObjectName(QStringLiteral("offsetTimeEdit"));
    offsetTimeEdit->setTime(QTime(0, 0));
    hboxLayout1->addWidget(offsetTimeEdit);
    hboxLayout1->addItem(horizontalSpacer());
    rightLayout->addLayout(hboxLayout1);

    hboxLayout2 = new QHBoxLayout();
    hboxLayout2->setObjectName(QStringLiteral("hboxLayout2"));
    btnApplyLastNight = new QPushButton(rightPanel);
    btnApplyLastNight->setObjectName(QStringLiteral("btnApplyLastNight"));
    hboxLayout2->addWidget(btnApplyLastNight);
    btnResetToZero = new QPushButton(rightPanel);
    btnResetToZero->setObjectName(QStringLiteral("btnResetToZero"));
    hboxLayout2->addWidget(btnResetToZero);
    hboxLayout2->addItem(horizontalSpacer());
    rightLayout->addLayout(hboxLayout2);

    chkDateRange = new QCheckBox(rightPanel);
    chkDateRange->setObjectName(QStringLiteral("chkDateRange"));
    chkDateRange->setChecked(false);
    rightLayout->addWidget(chkDateRange);

    dateRangeWidget = new QWidget(rightPanel);
    dateRangeWidget->setObjectName(QStringLiteral("dateRangeWidget"));
    dateRangeWidget->setVisible(false);
    gridLayout = new QGridLayout(dateRangeWidget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);
    label2 = new QLabel(dateRangeWidget);
    label2->setObjectName(QStringLiteral("label2"));
    gridLayout->addWidget(label2, 0, 0);
    label3 = new QLabel(dateRangeWidget);
    label3->setObjectName(QStringLiteral("label3"));
    gridLayout->addWidget(label3, 0, 1);
    advStartDate = new QDateEdit(dateRangeWidget);
    advStartDate->setObjectName(QStringLiteral("advStartDate"));
    advStartDate->setCalendarPopup(false);
    gridLayout->addWidget(advStartDate, 1, 0);
    advEndDate = new QDateEdit(dateRangeWidget);
    advEndDate->setObjectName(QStringLiteral("advEndDate"));
    advEndDate->setCalendarPopup(false);
    gridLayout->addWidget(advEndDate, 1, 1);
    advEndDateCheck = new QCheckBox(dateRangeWidget);
    advEndDateCheck->setObjectName(QStringLiteral("advEndDateCheck"));
    gridLayout->addWidget(advEndDateCheck, 1, 2);
    gridLayout->addItem(horizontalSpacer(), 1, 3);
    rightLayout->addWidget(dateRangeWidget);

    rightLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    hboxLayout3 = new QHBoxLayout();
    hboxLayout3->setObjectName(QStringLiteral("hboxLayout3"));
    btnSaveCorrection = new QPushButton(rightPanel);
    btnSaveCorrection->setObjectName(QStringLiteral("btnSaveCorrection"));
    btnSaveCorrection->setEnabled(false);
    hboxLayout3->addWidget(btnSaveCorrection);
    btnDiscardChanges = new QPushButton(rightPanel);
    btnDiscardChanges->setObjectName(QStringLiteral("btnDiscardChanges"));
    btnDiscardChanges->setEnabled(false);
    hboxLayout3->addWidget(btnDiscardChanges);
    btnClearCorrection = new QPushButton(rightPanel);
    btnClearCorrection->setObjectName(QStringLiteral("btnClearCorrection"));
    hboxLayout3->addWidget(btnClearCorrection);
    hboxLayout3->addItem(horizontalSpacer());
    buttonSeparator = new QFrame(rightPanel);
    buttonSeparator->setObjectName(QStringLiteral("buttonSeparator"));
    buttonSeparator->setFrameShape(QFrame::VLine);
    buttonSeparator->setFrameShadow(QFrame::Sunken);
    hboxLayout3->addWidget(buttonSeparator);
    btnDeleteRow = new QPushButton(rightPanel);
    btnDeleteRow->setObjectName(QStringLiteral("btnDeleteRow"));
    hboxLayout3->addWidget(btnDeleteRow);
    rightLayout->addLayout(hboxLayout3);
    mainSplitter->addWidget(rightPanel);
    verticalSplitter->addWidget(mainSplitter);

    historyPanel = new QWidget(verticalSplitter);
    historyPanel->setObjectName(QStringLiteral("historyPanel"));
    historyLayout = new QVBoxLayout(historyPanel);
    historyLayout->setObjectName(QStringLiteral("historyLayout"));
    historyLayout->setContentsMargins(0, 0, 0, 0);
    activeDateLabel = new QLabel(historyPanel);
    activeDateLabel->setObjectName(QStringLiteral("activeDateLabel"));
    historyLayout->addWidget(activeDateLabel);
    historyTable = new QTableWidget(historyPanel);
    historyTable->setObjectName(QStringLiteral("historyTable"));
    historyTable->setColumnCount(5);
    for (int column = 0; column < 5; ++column)
        historyTable->setHorizontalHeaderItem(column, new QTableWidgetItem());
    historyTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    historyTable->setSelectionMode(QAbstractItemView::SingleSelection);
    historyTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    historyLayout->addWidget(historyTable);
    verticalSplitter->addWidget(historyPanel);
    mainLayout->addWidget(verticalSplitter);

    hboxLayout4 = new QHBoxLayout();
    hboxLayout4->setObjectName(QStringLiteral("hboxLayout4"));
    largeDriftWarning = new QLabel(dialog);
    largeDriftWarning->setObjectName(QStringLiteral("largeDriftWarning"));
    largeDriftWarning->setWordWrap(true);
    largeDriftWarning->setMinimumHeight(20);
    hboxLayout4->addWidget(largeDriftWarning, 1);
    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Close);
    hboxLayout4->addWidget(buttonBox);
    mainLayout->addLayout(hboxLayout4);

    retranslateUi(dialog);
    // After the display format, which picks a section of its own.
    advStartDate->setCurrentSection(QDateTimeEdit::DaySection);
    advEndDate->setCurrentSection(QDateTimeEdit::DaySection);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QMetaObject::connectSlotsByName(dialog);
}

void DeviceTimeCorrectionForm::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(tr("Time Corrections"));
    deviceSidebar->setHeaderLabel(tr("Device"));
    deviceNameLabel->setText(tr("\u2014"));
    modeLabel->setText(tr("New correction"));
    label->setText(tr("Type:"));
    const char *const types[] = {"Offset", "Travel", "DST Change", "Device Timezone Misconfiguration", "Device Reset"};
    for (int i = 0; i < 5; ++i)
        correctionTypeCombo->setItemText(i, tr(types[i]));
    label1->setText(tr("Time Adjustment"));
    btnOffsetSign->setText(tr("+"));
    offsetTimeEdit->setDisplayFormat(tr("HH:mm:ss"));
    btnApplyLastNight->setText(tr("Reuse Previous"));
    btnResetToZero->setText(tr("Reset to Zero"));
    chkDateRange->setText(tr("Apply to date range"));
    label2->setText(tr("Start:"));
    label3->setText(tr("End:"));
    advStartDate->setDisplayFormat(tr("yyyy-MM-dd"));
    advEndDate->setDisplayFormat(tr("yyyy-MM-dd"));
    advEndDateCheck->setText(tr("No end"));
    btnSaveCorrection->setText(tr("Save"));
    btnDiscardChanges->setText(tr("Cancel"));
    btnClearCorrection->setText(tr("Clear"));
    btnDeleteRow->setText(tr("Delete Correction"));
    activeDateLabel->setText(tr("Showing corrections active on \u2014"));
    activeDateLabel->setStyleSheet(QStringLiteral("font-style: italic; color: #555555;"));
    const char *const headers[] = {"Device", "Date Range", "Type", "Offset", "Added"};
    for (int column = 0; column < 5; ++column)
        historyTable->horizontalHeaderItem(column)->setText(tr(headers[column]));
    largeDriftWarning->setText(QString());
    largeDriftWarning->setStyleSheet(QStringLiteral("color: #cc6600;"));
}
