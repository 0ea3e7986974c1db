#pragma once

class BorrowingTimeEdit;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDialog;
class QDialogButtonBox;
class QFormLayout;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSplitter;
class QTableWidget;
class QTreeWidget;
class QVBoxLayout;
class QWidget;

// The widgets of the time-correction dialog, made once by the dialog, which owns them. Only Close
// is connected here; the dialog connects the rest.
class DeviceTimeCorrectionForm
{
public:
    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);

    QVBoxLayout *mainLayout = nullptr;
    QSplitter *verticalSplitter = nullptr;
    QSplitter *mainSplitter = nullptr;
    QTreeWidget *deviceSidebar = nullptr;
    QWidget *rightPanel = nullptr;
    QVBoxLayout *rightLayout = nullptr;
    QHBoxLayout *hboxLayout = nullptr;
    QLabel *deviceNameLabel = nullptr;
    QLabel *modeLabel = nullptr;
    QFormLayout *formLayout = nullptr;
    QLabel *label = nullptr;
    QComboBox *correctionTypeCombo = nullptr;
    QLabel *label1 = nullptr;
    QHBoxLayout *hboxLayout1 = nullptr;
    QPushButton *btnOffsetSign = nullptr;
    BorrowingTimeEdit *offsetTimeEdit = nullptr;
    QHBoxLayout *hboxLayout2 = nullptr;
    QPushButton *btnApplyLastNight = nullptr;
    QPushButton *btnResetToZero = nullptr;
    QCheckBox *chkDateRange = nullptr;
    QWidget *dateRangeWidget = nullptr;
    QGridLayout *gridLayout = nullptr;
    QLabel *label2 = nullptr;
    QLabel *label3 = nullptr;
    QDateEdit *advStartDate = nullptr;
    QDateEdit *advEndDate = nullptr;
    QCheckBox *advEndDateCheck = nullptr;
    QHBoxLayout *hboxLayout3 = nullptr;
    QPushButton *btnSaveCorrection = nullptr;
    QPushButton *btnDiscardChanges = nullptr;
    QPushButton *btnClearCorrection = nullptr;
    QFrame *buttonSeparator = nullptr;
    QPushButton *btnDeleteRow = nullptr;
    QWidget *historyPanel = nullptr;
    QVBoxLayout *historyLayout = nullptr;
    QLabel *activeDateLabel = nullptr;
    QTableWidget *historyTable = nullptr;
    QHBoxLayout *hboxLayout4 = nullptr;
    QLabel *largeDriftWarning = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
};
