#pragma once

#include <QColor>
#include <QString>

// The shared vocabulary of the program: colours, channel group codes, identity, loader names and settings keys.
// Built before main and never changed, so any thread may read them.

// Colours
extern const QColor kColorBlack; // #000000
extern const QColor kColorLightGreen; // #90ee90
extern const QColor kColorLightPink; // #ffb6c1
extern const QColor kColorDarkGreen; // #008000
extern const QColor kColorPurple; // #800080
extern const QColor kColorMagenta; // #ff00ff
extern const QColor kColorBlue; // #0000ff
extern const QColor kColorLightBlue; // #add8e6
extern const QColor kColorGray; // #a0a0a4
extern const QColor kColorLightGray; // #c0c0c0
extern const QColor kColorDarkGray; // #808080
extern const QColor kColorCyan; // #00ffff
extern const QColor kColorDarkCyan; // #008080
extern const QColor kColorDarkBlue; // #000080
extern const QColor kColorDarkMagenta; // #800080
extern const QColor kColorGold; // #ffd700
extern const QColor kColorWhite; // #ffffff
extern const QColor kColorRed; // #ff0000
extern const QColor kColorPink; // #ffc0cb
extern const QColor kColorDarkRed; // #800000
extern const QColor kColorYellow; // #ffff00
extern const QColor kColorDarkYellow; // #808000
extern const QColor kColorOrange; // #ffa500
extern const QColor kColorGreen; // #00ff00
extern const QColor kColorBrown; // #a52a2a
extern const QColor kColorBlanchedAlmond; // #ffebcd
extern const QColor kColorText; // #000000
extern const QColor kColorOutline; // #000000

// Channel group codes, one per machine type
extern const QString kChannelGroupCPAP;
extern const QString kChannelGroupPOS;
extern const QString kChannelGroupOXI;
extern const QString kChannelGroupJOURNAL;
extern const QString kChannelGroupSLEEP;

// Graphics engine
extern const QString kKeyGFXEngine;
extern const QString kKeyOpenGLCompatibilityCheck;
extern const QString kGfxEngineOpenGL;
extern const QString kGfxEngineLegacy;
extern const QString kOpenGLVersionNone;

// Application identity
extern const QString kAppName;
extern const QString kOrganizationName;
extern const QString kOrganizationDomain;
extern const QString kDataFolderName;

// Loader names
extern const QString kLoaderResMed;
extern const QString kLoaderPRS1;
extern const QString kLoaderJournal;
extern const QString kLoaderIntellipap;
extern const QString kLoaderWeinmann;
extern const QString kLoaderFPIcon;
extern const QString kLoaderSleepStyle;
extern const QString kLoaderMSeries;
extern const QString kLoaderCMS50;
extern const QString kLoaderZeo;
extern const QString kLoaderPrisma;

// Resource path and file extension
extern const QString kIconMaskPath;
extern const QString kXmlExtension;

// General keys
extern const QString kKeyProfile;
extern const QString kKeySkipLoginScreen;
extern const QString kKeyDataFolder;
extern const QString kKeyReimportBackup;
extern const QString kKeyLastCPAPPath;
extern const QString kKeyLastJournalPath;
extern const QString kKeyLastOximetryPath;
extern const QString kKeyLastDreemPath;
extern const QString kKeyLastAppleHealthPath;
extern const QString kKeyLastExportCsvPath;
extern const QString kKeyLastScreenShotPath;
extern const QString kKeyLanguage;

// Application-wide keys (ApplicationSettings over p_pref)
extern const QString kKeyUserEventPieChart;
extern const QString kKeyEnableMultithreading;
extern const QString kKeyGraphHeight;
extern const QString kKeyDailyPanelWidth;
extern const QString kKeyRightPanelWidth;
extern const QString kKeyUseAntiAliasing;
extern const QString kKeyEnableGraphSnapshots;
extern const QString kKeyEnablePieChart;
extern const QString kKeyAnimationsAndTransitions;
extern const QString kKeySquareWavePlots;
extern const QString kKeyOverlayType;
extern const QString kKeyAlternatingColorsCombo;
extern const QString kKeyOverviewLinechartMode;
extern const QString kKeyUsePixmapCaching;
extern const QString kKeyAllowYAxisScaling;
extern const QString kKeyIncludeSerial;
extern const QString kKeyCombineSimilarMachines;
extern const QString kKeyPrintBW;
extern const QString kKeyDisableDailyGraphTitles;
extern const QString kKeyAppSteadyBreathing;
extern const QString kKeyGraphTooltips;
extern const QString kKeyUseFusionTheme;
extern const QString kKeyLineThickness;
extern const QString kKeyGridLineOpacity;
extern const QString kKeyLineCursorMode;
extern const QString kKeyCalendarVisible;
extern const QString kKeyRightSidebarVisible;
extern const QString kKeyRightSidebarPanel;
extern const QString kKeyLeftSideBarEnable;
extern const QString kKeyTooltipTimeout;
extern const QString kKeyScrollDampening;
extern const QString kKeyShowDebug;
extern const QString kKeyShowPerformance;
extern const QString kKeyShowSerialNumbers;
extern const QString kKeyOpenTabAtStart;
extern const QString kKeyOpenTabAfterImport;
extern const QString kKeyAutoLaunchImport;
extern const QString kKeyRemoveCardReminder;
extern const QString kKeyHasSDCardImport;
extern const QString kKeyNotifyMessageBoxOption;
extern const QString kKeyDontAskWhenSavingScreenshots;
extern const QString kKeyShowPersonalData;
extern const QString kKeyMemoryHog;
extern const QString kKeyAutoOpenLastUsed;
extern const QString kKeyAppLanguage;
extern const QString kKeyVersionString;
extern const QString kKeyShowAboutDialog;
extern const QString kKeyUpdatesLastChecked;
extern const QString kKeyUpdatesAutoCheck;
extern const QString kKeyUpdatesCheckFrequency;
extern const QString kKeyAllowEarlyUpdates;
extern const QString kKeySkippedReleaseVersion;
extern const QString kKeySkippedTestVersion;

// DoctorInfo keys
extern const QString kKeyDoctorName;
extern const QString kKeyDoctorPhone;
extern const QString kKeyDoctorEmail;
extern const QString kKeyDoctorPractice;
extern const QString kKeyDoctorAddress;
extern const QString kKeyDoctorPatientID;

// UserInfo keys
extern const QString kKeyDOB;
extern const QString kKeyFirstName;
extern const QString kKeyLastName;
extern const QString kKeyUserName;
extern const QString kKeyAddress;
extern const QString kKeyPhone;
extern const QString kKeyEmailAddress;
extern const QString kKeyCountry;
extern const QString kKeyHeight;
extern const QString kKeyGender;
extern const QString kKeyTimeZone;
extern const QString kKeySource;

// OximetrySettings keys
extern const QString kKeyEnableOximetry;
extern const QString kKeyDefaultOxiDevice;
extern const QString kKeySyncOximeterClock;
extern const QString kKeyOximeterType;
extern const QString kKeySkipOxiIntroScreen;
extern const QString kKeySPO2DropDuration;
extern const QString kKeySPO2DropPercentage;
extern const QString kKeyPulseChangeDuration;
extern const QString kKeyPulseChangeBPM;
extern const QString kKeyOxiDesaturationThreshold;
extern const QString kKeyFlagPulseAbove;
extern const QString kKeyFlagPulseBelow;
extern const QString kKeyOxiDiscardThreshold;

// CPAPSettings keys
extern const QString kKeyComplianceHours;
extern const QString kKeyClinicalMode;
extern const QString kKeySteadyBreathing;
extern const QString kKeyZombieMode;
extern const QString kKeyShowLeaksMode;
extern const QString kKeyMaskStartDate;
extern const QString kKeyMaskDescription;
extern const QString kKeyMaskType;
extern const QString kKeyCPAPPrescribedMode;
extern const QString kKeyCPAPPrescribedMinPressure;
extern const QString kKeyCPAPPrescribedMaxPressure;
extern const QString kKeyUntreatedAHI;
extern const QString kKeyCPAPNotes;
extern const QString kKeyDateDiagnosed;
extern const QString kKeyUserEventFlagging;
extern const QString kKeyAutoImport;
extern const QString kKeyBrickWarning;
extern const QString kKeyWarnOnDifferentSDCard;
extern const QString kKeyLastSDCardSerial;
extern const QString kKeyLastSDCardLoader;
extern const QString kKeyUserFlowRestriction;
extern const QString kKeyUserEventDuration;
extern const QString kKeyUserFlowRestriction2;
extern const QString kKeyUserEventDuration2;
extern const QString kKeyUserEventDuplicates;
extern const QString kKeyResyncFromUserFlagging;
extern const QString kKeyAHIWindow;
extern const QString kKeyAHIReset;
extern const QString kKeyClockDrift;
extern const QString kKeyLeakRedline;
extern const QString kKeyShowLeakRedline;
extern const QString kKeyCalculateUnintentionalLeaks;
extern const QString kKeyCustom4cmH2OLeaks;
extern const QString kKeyCustom20cmH2OLeaks;
extern const QString kKeyEventPostcontext;
extern const QString kKeyConsolidateEvents;

// ImportSettings keys
extern const QString kKeyDaySplitTime;
extern const QString kKeyPreloadSummaries;
extern const QString kKeyCombineCloserSessions;
extern const QString kKeyIgnoreShorterSessions;
extern const QString kKeyBackupCardData;
extern const QString kKeyCompressBackupData;
extern const QString kKeyCompressSessionData;
extern const QString kKeyIgnoreOlderSessions;
extern const QString kKeyIgnoreOlderSessionsDate;
extern const QString kKeyLockSummarySessions;
extern const QString kKeyWarnOnUntestedMachine;
extern const QString kKeyWarnOnUnexpectedData;
extern const QString kKeySplitNonCPAPSessions;

// Profile markers: one-time repair and migration flags
extern const QString kKeyRespiratoryEventsRepaired;
extern const QString kKeyBmcSessionEndsRepaired;
extern const QString kKeySpO2BaselineMigrated;
extern const QString kKeyResMedOximetryRebuildPending;
extern const QString kKeySteadyBreathingPerProfile;

// ViewSettings keys
extern const QString kKeyEventFlagSessionBar;

// GeneralProfileSettings keys
extern const QString kKeyUnitSystem;
extern const QString kKeyEventWindowSize;
extern const QString kKeySkipEmptyDays;
extern const QString kKeyRebuildCache;
extern const QString kKeyLinkGroups;
extern const QString kKeyCalculateRDI;
extern const QString kKeyPrefCalcMiddle;
extern const QString kKeyPrefCalcPercentile;
extern const QString kKeyPrefCalcMax;
extern const QString kKeyShowUnknownFlags;
extern const QString kKeyStatReportMode;
extern const QString kKeyStatReportDate;
extern const QString kKeyStatReportRangeStart;
extern const QString kKeyStatReportRangeEnd;
extern const QString kKeyLastOverviewRange;
extern const QString kKeyCustomOverviewRangeStart;
extern const QString kKeyCustomOverviewRangeEnd;
extern const QString kKeySkipTimeAlignWelcome;

// OximetrySettings`, SpO2 baseline keys
extern const QString kKeyBaseSpO2Option;
extern const QString kKeySpO2BaselineMethod;
extern const QString kKeySpO2BaselineWindow;
extern const QString kKeySpO2ManualBaseline;
extern const QString kKeySpO2BaselinePercentile;
