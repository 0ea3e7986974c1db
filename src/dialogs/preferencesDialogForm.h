#pragma once

#include <QCoreApplication>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDialog;
class QDoubleSpinBox;
class QFontComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLCDNumber;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTextBrowser;
class QTextEdit;
class QTimeEdit;
class QTreeView;
class QVBoxLayout;
class QWidget;

// The preferences dialog's widgets, one member per control named as its object. It owns nothing:
// the dialog's children go with the dialog. Labels and layouts carry their object names but only
// those the dialog reads have a member.
struct PreferencesDialogForm
{
    Q_DECLARE_TR_FUNCTIONS(PreferencesDialog)

public:
    // Builds every page on the dialog, then the texts, the Cancel connection, page 3 as the
    // current one and the dialog's on_<object>_<signal> slots by name. Call once, first thing.
    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);

    QVBoxLayout *mainlayout = nullptr;
    QScrollArea *scrollArea = nullptr;
    QWidget *content = nullptr;
    QGridLayout *gridLayout_17 = nullptr;
    QWidget *widget_2 = nullptr;
    QTabWidget *tabWidget = nullptr;
    // Below the scrolled pages: the buttons stay in reach whatever the dialog's size.
    QHBoxLayout *buttonLayout = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *okButton = nullptr;

    QWidget *importTab = nullptr;
    QWidget *tabCPAP = nullptr;
    QWidget *ClinicalTab = nullptr;
    QWidget *oximetryTab = nullptr;
    QWidget *colourTab = nullptr;
    QWidget *waveforms = nullptr;
    QWidget *generalTab = nullptr;
    QWidget *appearanceTab = nullptr;

    // Import
    QGroupBox *sessionSplitGroupBox = nullptr;
    QLabel *ResMedWarning = nullptr;
    QWidget *sessionSplitWidget = nullptr;
    QSlider *combineSlider = nullptr;
    QLCDNumber *combineLCD = nullptr;
    QSlider *IgnoreSlider = nullptr;
    QLCDNumber *IgnoreLCD = nullptr;
    QTimeEdit *timeEdit = nullptr;
    QCheckBox *LockSummarySessionSplitting = nullptr;
    QGroupBox *nonCPAPSplitGroupBox = nullptr;
    QCheckBox *splitNonCPAPSessions = nullptr;
    QLabel *splitNonCPAPSessionsNote = nullptr;
    QGroupBox *groupBox_7 = nullptr;
    QCheckBox *createSDBackups = nullptr;
    QCheckBox *compressSDBackups = nullptr;
    QCheckBox *compressSessionData = nullptr;
    QCheckBox *ignoreOlderSessionsCheck = nullptr;
    QDateEdit *ignoreOlderSessionsDate = nullptr;
    QGroupBox *groupBox_8 = nullptr;
    QCheckBox *preloadSummaries = nullptr;
    QCheckBox *automaticImport = nullptr;
    QCheckBox *cacheSessionData = nullptr;
    QCheckBox *warnOnUntestedMachine = nullptr;
    QCheckBox *autoLoadLastUsed = nullptr;
    QCheckBox *warnOnUnexpectedData = nullptr;
    QCheckBox *autoLaunchImporter = nullptr;
    QCheckBox *warnOnDifferentSDCard = nullptr;

    // CPAP
    QGroupBox *calculateUnintentionalLeaks = nullptr;
    QSlider *maskLeaks4Slider = nullptr;
    QLabel *maskLeaks4Label = nullptr;
    QSlider *maskLeaks20Slider = nullptr;
    QLabel *maskLeaks20Label = nullptr;
    QGroupBox *customEventGroupbox = nullptr;
    QDoubleSpinBox *apneaFlowRestriction = nullptr;
    QDoubleSpinBox *apneaDuration = nullptr;
    QDoubleSpinBox *apneaFlowRestriction2 = nullptr;
    QDoubleSpinBox *apneaDuration2 = nullptr;
    QCheckBox *userEventDuplicates = nullptr;
    QCheckBox *showUserFlagsInPie = nullptr;
    QCheckBox *resyncMachineDetectedEvents = nullptr;
    QGroupBox *groupBox_5 = nullptr;
    QComboBox *eventIndexCombo = nullptr;
    QCheckBox *showLeakRedline = nullptr;
    QDoubleSpinBox *leakRedlineSpinbox = nullptr;
    QCheckBox *showUnknownFlags = nullptr;
    QSpinBox *ahiGraphWindowSize = nullptr;
    QCheckBox *ahiGraphZeroReset = nullptr;
    QGroupBox *PreferredCalcs = nullptr;
    QLabel *resmedPrefCalcsNotice = nullptr;
    QComboBox *prefCalcMiddle = nullptr;
    QSpinBox *prefCalcPercentile = nullptr;
    QComboBox *prefCalcMax = nullptr;
    QComboBox *culminativeIndices = nullptr;
    QGroupBox *steadyBreathingOverview = nullptr;
    QGroupBox *steadyBreathing = nullptr;
    QGroupBox *groupBox_EventTab = nullptr;
    QDoubleSpinBox *eventPostcontext = nullptr;
    QCheckBox *consolidateEvents = nullptr;

    // Clinical
    QGroupBox *clinicalGroupBox = nullptr;
    QGroupBox *groupBox_Z4 = nullptr;
    QRadioButton *clinicalMode = nullptr;
    QRadioButton *permissiveMode = nullptr;
    QDoubleSpinBox *complianceHours = nullptr;
    QPushButton *resetClinicalDefaults = nullptr;
    QTextEdit *clinicalTextEdit = nullptr;

    // Oximetry
    QGroupBox *oximetryGroupBox = nullptr;
    QTextBrowser *textBrowser = nullptr;
    QGroupBox *experimental_group = nullptr;
    QComboBox *spo2BaselineMethod = nullptr;
    QLabel *label_spo2BaselineWindow = nullptr;
    QSpinBox *spo2BaselineWindow = nullptr;
    QLabel *label_spo2BaselinePercentile = nullptr;
    QSpinBox *spo2BaselinePercentile = nullptr;
    QLabel *label_baseSpO2Option = nullptr;
    QComboBox *baseSpO2Option = nullptr;
    QGroupBox *groupBox_4 = nullptr;
    QDoubleSpinBox *spo2Drop = nullptr;
    QDoubleSpinBox *spo2DropDuration = nullptr;
    QDoubleSpinBox *pulseChange = nullptr;
    QDoubleSpinBox *pulseChangeDuration = nullptr;
    QGroupBox *groupBox_3 = nullptr;
    QSpinBox *oxiDesaturationThreshold = nullptr;
    QSpinBox *flagPulseAbove = nullptr;
    QSpinBox *flagPulseBelow = nullptr;
    QSpinBox *oxiDiscardThreshold = nullptr;
    QPushButton *resetOxiMetryDefaults = nullptr;

    // Events and Waveforms
    QLineEdit *channelSearch = nullptr;
    QTreeView *chanView = nullptr;
    QPushButton *resetChannelDefaults = nullptr;
    QLineEdit *waveSearch = nullptr;
    QTreeView *waveView = nullptr;
    QPushButton *resetWaveformChannels = nullptr;

    // General
    QGroupBox *GeneralSettings = nullptr;
    QCheckBox *enableMultithreading = nullptr;
    QCheckBox *removeCardNotificationCheckbox = nullptr;
    QCheckBox *notifyMessageBoxCheckbox = nullptr;
    QCheckBox *dontAskWhenSavingScreenshotsCheckbox = nullptr;
    QCheckBox *showDatabaseMenuCheckbox = nullptr;
    QGroupBox *groupBox_6 = nullptr;
    QComboBox *gfxEngineCombo = nullptr;
    QGroupBox *automaticallyCheckUpdates_GroupBox = nullptr;
    QLabel *always_look_for_updates = nullptr;
    QCheckBox *automaticallyCheckUpdates = nullptr;
    QSpinBox *updateCheckEvery = nullptr;
    QLabel *updateLastChecked = nullptr;
    QCheckBox *allowEarlyUpdates = nullptr;
    QLabel *test_invite = nullptr;

    // Appearance
    QGroupBox *groupBox = nullptr;
    QComboBox *openingTabCombo = nullptr;
    QComboBox *importTabCombo = nullptr;
    QComboBox *overlayFlagsCombo = nullptr;
    QComboBox *overviewLinecharts = nullptr;
    QSpinBox *graphHeight = nullptr;
    QCheckBox *graphTooltips = nullptr;
    QSlider *lineThicknessSlider = nullptr;
    QSlider *tooltipTimeoutSlider = nullptr;
    QLabel *tooltipTimeoutDisplay = nullptr;
    QSlider *scrollDampeningSlider = nullptr;
    QLabel *scrollDampDisplay = nullptr;
    QSlider *gridLineOpacitySlider = nullptr;
    QLabel *gridLineOpacityDisplay = nullptr;
    QGroupBox *groupBox_Statistics = nullptr;
    QComboBox *alternatingColorsCombo = nullptr;
    QGroupBox *groupBox_2 = nullptr;
    QCheckBox *useAntiAliasing = nullptr;
    QCheckBox *useSquareWavePlots = nullptr;
    QCheckBox *usePixmapCaching = nullptr;
    QCheckBox *animationsAndTransitionsCheckbox = nullptr;
    QCheckBox *skipEmptyDays = nullptr;
    QCheckBox *allowYAxisScaling = nullptr;
    QCheckBox *combineSimilarMachines = nullptr;
    QCheckBox *includeSerial = nullptr;
    QCheckBox *monochromePrinting = nullptr;
    QCheckBox *eventFlagSessionBar = nullptr;
    QCheckBox *disableDailyGraphTitles = nullptr;
    QCheckBox *useFusionTheme = nullptr;
    QGroupBox *fontGroupBox = nullptr;
    QFontComboBox *applicationFont = nullptr;
    QSpinBox *applicationFontSize = nullptr;
    QCheckBox *applicationFontBold = nullptr;
    QCheckBox *applicationFontItalic = nullptr;
    QFontComboBox *graphFont = nullptr;
    QSpinBox *graphFontSize = nullptr;
    QCheckBox *graphFontBold = nullptr;
    QCheckBox *graphFontItalic = nullptr;
    QFontComboBox *titleFont = nullptr;
    QSpinBox *titleFontSize = nullptr;
    QCheckBox *titleFontBold = nullptr;
    QCheckBox *titleFontItalic = nullptr;
    QFontComboBox *bigFont = nullptr;
    QSpinBox *bigFontSize = nullptr;
    QCheckBox *bigFontBold = nullptr;
    QCheckBox *bigFontItalic = nullptr;

private:
    void buildImportPage();
    void buildCpapPage();
    void buildClinicalPage();
    void buildOximetryPage();
    void buildChannelPages();
    void buildGeneralPage();
    void buildAppearancePage();
};
