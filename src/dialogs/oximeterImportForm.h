#pragma once

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLCDNumber;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QTextBrowser;
class QToolButton;
class QWidget;

// The widgets of the oximeter import wizard, named so that the wizard's slots connect by name.
// Pages of stackedWidget: 0 welcome, 1 import selection, 2 direct import, 3 live recording,
// 4 session choice, 5 start time.
class OximeterImportForm
{
public:
    // Builds the widgets into dialog, which owns them, sets the texts, shows page 1 and connects
    // the dialog's slots by name.
    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);

    QLabel *label_2 = nullptr;
    QFrame *frame = nullptr;
    QLabel *label_5 = nullptr;
    QStackedWidget *stackedWidget = nullptr;

    QWidget *welcomePage = nullptr;
    QTextBrowser *textBrowser = nullptr;
    QCheckBox *skipWelcomeCheckbox = nullptr;

    QWidget *importSelectionPage = nullptr;
    QLabel *label_3 = nullptr;
    QLabel *label = nullptr;
    QLabel *label_13 = nullptr;
    QComboBox *oximeterType = nullptr;
    QLabel *oldCMS50specific = nullptr;
    QGroupBox *newCMS50settingsPanel = nullptr;
    QCheckBox *cms50SyncTime = nullptr;
    QCheckBox *cms50CheckName = nullptr;
    QLineEdit *cms50DeviceName = nullptr;
    QCheckBox *cms50EraseAfterwards = nullptr;
    QPushButton *directImportButton = nullptr;
    QPushButton *liveImportButton = nullptr;
    QPushButton *fileImportButton = nullptr;
    QLabel *label_6 = nullptr;

    QWidget *directImportPage = nullptr;
    QLabel *connectLabel = nullptr;
    QPlainTextEdit *logBox = nullptr;
    QLabel *directImportStatus = nullptr;
    QProgressBar *progressBar = nullptr;

    QWidget *liveImportPage = nullptr;
    QLabel *liveConnectLabel = nullptr;
    QFrame *liveViewFrame = nullptr;
    QLabel *liveStatusLabel = nullptr;
    QFrame *frame_3 = nullptr;
    QCheckBox *showLiveGraphs = nullptr;
    QLabel *durationCaption = nullptr;
    QLabel *spo2Caption = nullptr;
    QLabel *pulseCaption = nullptr;
    QLCDNumber *lcdDuration = nullptr;
    QLCDNumber *spo2Display = nullptr;
    QLCDNumber *pulseDisplay = nullptr;

    QWidget *chooseSessionPage = nullptr;
    QLabel *liveConnectLabel_2 = nullptr;
    QLabel *label_12 = nullptr;
    QTableWidget *tableOxiSessions = nullptr;

    QWidget *syncPage = nullptr;
    QLabel *cpapSyncLabel = nullptr;
    QGroupBox *groupBox_2 = nullptr;
    QCalendarWidget *calendarWidget = nullptr;
    QGroupBox *groupBox_3 = nullptr;
    QLabel *label_9 = nullptr;
    QRadioButton *radioSyncCPAP = nullptr;
    QLabel *labelSyncCPAP = nullptr;
    QRadioButton *radioSyncOximeter = nullptr;
    QLabel *labelSyncOximeter = nullptr;
    QLabel *label_11 = nullptr;
    QGroupBox *syncCPAPGroup = nullptr;
    QLabel *sessbarLabel = nullptr;
    QToolButton *sessionBackButton = nullptr;
    QFrame *sessBarFrame = nullptr;
    QToolButton *sessionForwardButton = nullptr;
    QLabel *label_10 = nullptr;
    QDateTimeEdit *dateTimeEdit = nullptr;

    QFrame *frame_2 = nullptr;
    QPushButton *informationButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *retryButton = nullptr;
    QPushButton *chooseSessionButton = nullptr;
    QPushButton *stopButton = nullptr;
    QPushButton *syncButton = nullptr;
    QPushButton *saveButton = nullptr;
    QPushButton *nextButton = nullptr;
};
