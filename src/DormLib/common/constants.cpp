#include "DormLib/common/constants.h"

// Colours
const QColor kColorBlack = QColor(Qt::black);
const QColor kColorLightGreen = QColor::fromString("light green");
const QColor kColorLightPink = QColor::fromString("light pink");
const QColor kColorDarkGreen = QColor(Qt::darkGreen);
const QColor kColorPurple = QColor::fromString("purple");
const QColor kColorMagenta = QColor(Qt::magenta);
const QColor kColorBlue = QColor(Qt::blue);
const QColor kColorLightBlue = QColor::fromString("light blue");
const QColor kColorGray = QColor(Qt::gray);
const QColor kColorLightGray = QColor(Qt::lightGray);
const QColor kColorDarkGray = QColor(Qt::darkGray);
const QColor kColorCyan = QColor(Qt::cyan);
const QColor kColorDarkCyan = QColor(Qt::darkCyan);
const QColor kColorDarkBlue = QColor(Qt::darkBlue);
const QColor kColorDarkMagenta = QColor(Qt::darkMagenta);
const QColor kColorGold = QColor::fromString("gold");
const QColor kColorWhite = QColor(Qt::white);
const QColor kColorRed = QColor(Qt::red);
const QColor kColorPink = QColor::fromString("pink");
const QColor kColorDarkRed = QColor(Qt::darkRed);
const QColor kColorYellow = QColor(Qt::yellow);
const QColor kColorDarkYellow = QColor(Qt::darkYellow);
const QColor kColorOrange = QColor::fromString("orange");
const QColor kColorGreen = QColor(Qt::green);
const QColor kColorBrown = QColor::fromString("brown");
const QColor kColorBlanchedAlmond = QColor::fromString("blanchedalmond");
const QColor kColorText = QColor(Qt::black);
const QColor kColorOutline = QColor(Qt::black);

// Channel group codes, one per machine type
const QString kChannelGroupCPAP = QStringLiteral("CPAP");
const QString kChannelGroupPOS = QStringLiteral("POS");
const QString kChannelGroupOXI = QStringLiteral("OXI");
const QString kChannelGroupJOURNAL = QStringLiteral("JOURNAL");
const QString kChannelGroupSLEEP = QStringLiteral("SLEEP");

// Graphics engine
const QString kKeyGFXEngine = QStringLiteral("GFXEngine");
const QString kKeyOpenGLCompatibilityCheck = QStringLiteral("OpenGLCompatibilityCheck");
const QString kGfxEngineOpenGL = QStringLiteral("OpenGL");
const QString kGfxEngineLegacy = QStringLiteral("LegacyGFX");
const QString kOpenGLVersionNone = QStringLiteral("None");

// Application identity
const QString kAppName = QStringLiteral("Quilm");
const QString kOrganizationName = QStringLiteral("Quilm");
const QString kOrganizationDomain = QStringLiteral("quilm.org");
const QString kDataFolderName = QStringLiteral("Quilm20_Data");

// Loader names
const QString kLoaderResMed = QStringLiteral("ResMed");
const QString kLoaderPRS1 = QStringLiteral("PRS1");
const QString kLoaderJournal = QStringLiteral("Journal");
const QString kLoaderIntellipap = QStringLiteral("Intellipap");
const QString kLoaderWeinmann = QStringLiteral("Weinmann");
const QString kLoaderFPIcon = QStringLiteral("FPIcon");
const QString kLoaderSleepStyle = QStringLiteral("SleepStyle");
const QString kLoaderMSeries = QStringLiteral("MSeries");
const QString kLoaderCMS50 = QStringLiteral("CMS50");
const QString kLoaderZeo = QStringLiteral("Zeo");
const QString kLoaderPrisma = QStringLiteral("Prisma");

// Resource path and file extension
const QString kIconMaskPath = QStringLiteral(":/icons/mask.png");
const QString kXmlExtension = QStringLiteral(".xml");

// General keys
const QString kKeyProfile = QStringLiteral("Profile");
const QString kKeySkipLoginScreen = QStringLiteral("SkipLoginScreen");
const QString kKeyDataFolder = QStringLiteral("DataFolder");
const QString kKeyReimportBackup = QStringLiteral("ReimportBackup");
const QString kKeyLastCPAPPath = QStringLiteral("LastCPAPPath");
const QString kKeyLastJournalPath = QStringLiteral("LastJouralPath");
const QString kKeyLastOximetryPath = QStringLiteral("LastOximetryPath");
const QString kKeyLastDreemPath = QStringLiteral("LastDreemPath");
const QString kKeyLastAppleHealthPath = QStringLiteral("LastAppleHealthPath");
const QString kKeyLastExportCsvPath = QStringLiteral("LastExportCsvPath");
const QString kKeyLastScreenShotPath = QStringLiteral("LastScreenShotPath");
const QString kKeyLanguage = QStringLiteral("Language");

// Application-wide keys (ApplicationSettings over p_pref)
const QString kKeyUserEventPieChart = QStringLiteral("UserEventPieChart");
const QString kKeyEnableMultithreading = QStringLiteral("EnableMultithreading");
const QString kKeyGraphHeight = QStringLiteral("GraphHeight");
const QString kKeyDailyPanelWidth = QStringLiteral("DailyPanelWidth");
const QString kKeyRightPanelWidth = QStringLiteral("RightPanelWidth");
const QString kKeyUseAntiAliasing = QStringLiteral("UseAntiAliasing");
const QString kKeyEnableGraphSnapshots = QStringLiteral("EnableGraphSnapshots");
const QString kKeyEnablePieChart = QStringLiteral("EnablePieChart");
const QString kKeyAnimationsAndTransitions = QStringLiteral("AnimationsAndTransitions");
const QString kKeySquareWavePlots = QStringLiteral("SquareWavePlots");
const QString kKeyOverlayType = QStringLiteral("OverlayType");
const QString kKeyAlternatingColorsCombo = QStringLiteral("AlternatingColorsCombo");
const QString kKeyOverviewLinechartMode = QStringLiteral("OverviewLinechartMode");
const QString kKeyUsePixmapCaching = QStringLiteral("UsePixmapCaching");
const QString kKeyAllowYAxisScaling = QStringLiteral("AllowYAxisScaling");
const QString kKeyIncludeSerial = QStringLiteral("IncludeSerial");
const QString kKeyCombineSimilarMachines = QStringLiteral("CombineSimilarMachines");
const QString kKeyPrintBW = QStringLiteral("PrintBW");
const QString kKeyDisableDailyGraphTitles = QStringLiteral("DisableDailyGraphTitles");
const QString kKeyAppSteadyBreathing = QStringLiteral("SteadyBreathing");
const QString kKeyGraphTooltips = QStringLiteral("GraphTooltips");
const QString kKeyUseFusionTheme = QStringLiteral("UseFusionTheme");
const QString kKeyLineThickness = QStringLiteral("LineThickness");
const QString kKeyGridLineOpacity = QStringLiteral("GridLineOpacity");
const QString kKeyLineCursorMode = QStringLiteral("LineCursorMode");
const QString kKeyCalendarVisible = QStringLiteral("CalendarVisible");
const QString kKeyRightSidebarVisible = QStringLiteral("RightSidebarVisible");
const QString kKeyRightSidebarPanel = QStringLiteral("RightSidebarPanel");
const QString kKeyLeftSideBarEnable = QStringLiteral("LeftSideBarEnable");
const QString kKeyTooltipTimeout = QStringLiteral("TooltipTimeout");
const QString kKeyScrollDampening = QStringLiteral("ScrollDampening");
const QString kKeyShowDebug = QStringLiteral("ShowDebug");
const QString kKeyShowPerformance = QStringLiteral("ShowPerformance");
const QString kKeyShowSerialNumbers = QStringLiteral("ShowSerialNumbers");
const QString kKeyOpenTabAtStart = QStringLiteral("OpenTabAtStart");
const QString kKeyOpenTabAfterImport = QStringLiteral("OpenTabAfterImport");
const QString kKeyAutoLaunchImport = QStringLiteral("AutoLaunchImport");
const QString kKeyRemoveCardReminder = QStringLiteral("RemoveCardReminder");
const QString kKeyHasSDCardImport = QStringLiteral("HasSDCardImport");
const QString kKeyNotifyMessageBoxOption = QStringLiteral("NotifyMessagBoxOption");
const QString kKeyDontAskWhenSavingScreenshots = QStringLiteral("DontAskWhenSavingScreenshots");
const QString kKeyShowPersonalData = QStringLiteral("ShowPersonalData");
const QString kKeyMemoryHog = QStringLiteral("MemoryHog");
const QString kKeyAutoOpenLastUsed = QStringLiteral("AutoOpenLastUsed");
const QString kKeyAppLanguage = QStringLiteral("Language");
const QString kKeyVersionString = QStringLiteral("VersionString");
const QString kKeyShowAboutDialog = QStringLiteral("ShowAboutDialog");
const QString kKeyUpdatesLastChecked = QStringLiteral("UpdatesLastChecked");
const QString kKeyUpdatesAutoCheck = QStringLiteral("Updates_AutoCheck");
const QString kKeyUpdatesCheckFrequency = QStringLiteral("Updates_CheckFrequency");
const QString kKeyAllowEarlyUpdates = QStringLiteral("AllowEarlyUpdates");
const QString kKeySkippedReleaseVersion = QStringLiteral("SkippedReleaseVersion");
const QString kKeySkippedTestVersion = QStringLiteral("SkippedTestVersion");

// DoctorInfo keys
const QString kKeyDoctorName = QStringLiteral("DoctorName");
const QString kKeyDoctorPhone = QStringLiteral("DoctorPhone");
const QString kKeyDoctorEmail = QStringLiteral("DoctorEmail");
const QString kKeyDoctorPractice = QStringLiteral("DoctorPractice");
const QString kKeyDoctorAddress = QStringLiteral("DoctorAddress");
const QString kKeyDoctorPatientID = QStringLiteral("DoctorPatientID");

// UserInfo keys
const QString kKeyDOB = QStringLiteral("DOB");
const QString kKeyFirstName = QStringLiteral("FirstName");
const QString kKeyLastName = QStringLiteral("LastName");
const QString kKeyUserName = QStringLiteral("UserName");
const QString kKeyAddress = QStringLiteral("Address");
const QString kKeyPhone = QStringLiteral("Phone");
const QString kKeyEmailAddress = QStringLiteral("EmailAddress");
const QString kKeyCountry = QStringLiteral("Country");
const QString kKeyHeight = QStringLiteral("Height");
const QString kKeyGender = QStringLiteral("Gender");
const QString kKeyTimeZone = QStringLiteral("TimeZone");
const QString kKeySource = QStringLiteral("Source");

// OximetrySettings keys
const QString kKeyEnableOximetry = QStringLiteral("EnableOximetry");
const QString kKeyDefaultOxiDevice = QStringLiteral("DefaultOxiDevice");
const QString kKeySyncOximeterClock = QStringLiteral("SyncOximeterClock");
const QString kKeyOximeterType = QStringLiteral("OximeterType");
const QString kKeySkipOxiIntroScreen = QStringLiteral("SkipOxiIntroScreen");
const QString kKeySPO2DropDuration = QStringLiteral("SPO2DropDuration");
const QString kKeySPO2DropPercentage = QStringLiteral("SPO2DropPercentage");
const QString kKeyPulseChangeDuration = QStringLiteral("PulseChangeDuration");
const QString kKeyPulseChangeBPM = QStringLiteral("PulseChangeBPM");
const QString kKeyOxiDesaturationThreshold = QStringLiteral("oxiDesaturationThreshold");
const QString kKeyFlagPulseAbove = QStringLiteral("flagPulseAbove");
const QString kKeyFlagPulseBelow = QStringLiteral("flagPulseBelow");
const QString kKeyOxiDiscardThreshold = QStringLiteral("OxiDiscardThreshold");

// CPAPSettings keys
const QString kKeyComplianceHours = QStringLiteral("ComplianceHours");
const QString kKeyClinicalMode = QStringLiteral("ClinicalMode");
const QString kKeySteadyBreathing = QStringLiteral("SteadyBreathing");
const QString kKeyZombieMode = QStringLiteral("ZombieMode");
const QString kKeyShowLeaksMode = QStringLiteral("ShowLeaksMode");
const QString kKeyMaskStartDate = QStringLiteral("MaskStartDate");
const QString kKeyMaskDescription = QStringLiteral("MaskDescription");
const QString kKeyMaskType = QStringLiteral("MaskType");
const QString kKeyCPAPPrescribedMode = QStringLiteral("CPAPPrescribedMode");
const QString kKeyCPAPPrescribedMinPressure = QStringLiteral("CPAPPrescribedMinPressure");
const QString kKeyCPAPPrescribedMaxPressure = QStringLiteral("CPAPPrescribedMaxPressure");
const QString kKeyUntreatedAHI = QStringLiteral("UntreatedAHI");
const QString kKeyCPAPNotes = QStringLiteral("CPAPNotes");
const QString kKeyDateDiagnosed = QStringLiteral("DateDiagnosed");
const QString kKeyUserEventFlagging = QStringLiteral("UserEventFlagging");
const QString kKeyAutoImport = QStringLiteral("AutoImport");
const QString kKeyBrickWarning = QStringLiteral("BrickWarning");
const QString kKeyWarnOnDifferentSDCard = QStringLiteral("WarnOnDifferentSDCard");
const QString kKeyLastSDCardSerial = QStringLiteral("LastSDCardSerial");
const QString kKeyLastSDCardLoader = QStringLiteral("LastSDCardLoader");
const QString kKeyUserFlowRestriction = QStringLiteral("UserFlowRestriction");
const QString kKeyUserEventDuration = QStringLiteral("UserEventDuration");
const QString kKeyUserFlowRestriction2 = QStringLiteral("UserFlowRestriction2");
const QString kKeyUserEventDuration2 = QStringLiteral("UserEventDuration2");
const QString kKeyUserEventDuplicates = QStringLiteral("UserEventDuplicates");
const QString kKeyResyncFromUserFlagging = QStringLiteral("ResyncFromUserFlagging");
const QString kKeyAHIWindow = QStringLiteral("AHIWindow");
const QString kKeyAHIReset = QStringLiteral("AHIReset");
const QString kKeyClockDrift = QStringLiteral("ClockDrift");
const QString kKeyLeakRedline = QStringLiteral("LeakRedline");
const QString kKeyShowLeakRedline = QStringLiteral("ShowLeakRedline");
const QString kKeyCalculateUnintentionalLeaks = QStringLiteral("CalculateUnintentionalLeaks");
const QString kKeyCustom4cmH2OLeaks = QStringLiteral("Custom4cmH2OLeaks");
const QString kKeyCustom20cmH2OLeaks = QStringLiteral("Custom20cmH2OLeaks");
const QString kKeyEventPostcontext = QStringLiteral("EventPostcontext");
const QString kKeyConsolidateEvents = QStringLiteral("ConsolidateEvents");

// ImportSettings keys
const QString kKeyDaySplitTime = QStringLiteral("DaySplitTime");
const QString kKeyPreloadSummaries = QStringLiteral("PreloadSummaries");
const QString kKeyCombineCloserSessions = QStringLiteral("CombineCloserSessions");
const QString kKeyIgnoreShorterSessions = QStringLiteral("IgnoreShorterSessions");
const QString kKeyBackupCardData = QStringLiteral("BackupCardData");
const QString kKeyCompressBackupData = QStringLiteral("CompressBackupData");
const QString kKeyCompressSessionData = QStringLiteral("CompressSessionData");
const QString kKeyIgnoreOlderSessions = QStringLiteral("IgnoreOlderSessions");
const QString kKeyIgnoreOlderSessionsDate = QStringLiteral("IgnoreOlderSessionsDate");
const QString kKeyLockSummarySessions = QStringLiteral("LockSummarySessions");
const QString kKeyWarnOnUntestedMachine = QStringLiteral("WarnOnUntestedMachine");
const QString kKeyWarnOnUnexpectedData = QStringLiteral("WarnOnUnexpectedData");
const QString kKeySplitNonCPAPSessions = QStringLiteral("SplitNonCPAPSessions");

// Profile markers: one-time repair and migration flags
const QString kKeyRespiratoryEventsRepaired = QStringLiteral("RespiratoryEventsRepaired");
const QString kKeyBmcSessionEndsRepaired = QStringLiteral("BmcSessionEndsRepaired");
const QString kKeySpO2BaselineMigrated = QStringLiteral("SpO2BaselineMigrated");
const QString kKeyResMedOximetryRebuildPending = QStringLiteral("ResMedOximetryRebuildPending");
const QString kKeySteadyBreathingPerProfile = QStringLiteral("SteadyBreathingPerProfile");

// ViewSettings keys
const QString kKeyEventFlagSessionBar = QStringLiteral("EventFlagSessionBar");

// GeneralProfileSettings keys
const QString kKeyUnitSystem = QStringLiteral("UnitSystem");
const QString kKeyEventWindowSize = QStringLiteral("EventWindowSize");
const QString kKeySkipEmptyDays = QStringLiteral("SkipEmptyDays");
const QString kKeyRebuildCache = QStringLiteral("RebuildCache");
const QString kKeyLinkGroups = QStringLiteral("LinkGroups");
const QString kKeyCalculateRDI = QStringLiteral("CalculateRDI");
const QString kKeyPrefCalcMiddle = QStringLiteral("PrefCalcMiddle");
const QString kKeyPrefCalcPercentile = QStringLiteral("PrefCalcPercentile");
const QString kKeyPrefCalcMax = QStringLiteral("PrefCalcMax");
const QString kKeyShowUnknownFlags = QStringLiteral("ShowUnknownFlags");
const QString kKeyStatReportMode = QStringLiteral("StatReportMode");
const QString kKeyStatReportDate = QStringLiteral("StatReportDate");
const QString kKeyStatReportRangeStart = QStringLiteral("StatReportRangeStart");
const QString kKeyStatReportRangeEnd = QStringLiteral("StatReportRangeEnd");
const QString kKeyLastOverviewRange = QStringLiteral("LastOverviewRange");
const QString kKeyCustomOverviewRangeStart = QStringLiteral("CustomOverviewRangeStart");
const QString kKeyCustomOverviewRangeEnd = QStringLiteral("CustomOverviewRangeEnd");
const QString kKeySkipTimeAlignWelcome = QStringLiteral("SkipTimeAlignWelcome");

// OximetrySettings`, SpO2 baseline keys
const QString kKeyBaseSpO2Option = QStringLiteral("baseSpO2Option");
const QString kKeySpO2BaselineMethod = QStringLiteral("SpO2BaselineMethod");
const QString kKeySpO2BaselineWindow = QStringLiteral("SpO2BaselineWindow");
const QString kKeySpO2ManualBaseline = QStringLiteral("SpO2ManualBaseline");
const QString kKeySpO2BaselinePercentile = QStringLiteral("SpO2BaselinePercentile");
