// The translatable texts of the preferences form, set after the widgets are built.

#include "dialogs/preferencesDialogForm.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBrowser>

namespace {

#define TR(text) QT_TRANSLATE_NOOP("PreferencesDialog", text)
#define RICH(body) "<html><head/><body>" body "</body></html>"
#define BOLD(text) "<span style=\" font-weight:600;\">" text "</span>"
#define ITALIC(text) "<span style=\" font-style:italic;\">" text "</span>"

// The text (title, label or button text) and tool tip of each named widget; null for none.
struct TextSpec
{
    const char *name;
    const char *text;
    const char *toolTip;
};

const TextSpec kTexts[] = {
    {"cancelButton", TR("Cancel"), nullptr},
    {"okButton", TR("Ok"), nullptr},

    // Import
    {"sessionSplitGroupBox", TR("Session Splitting Settings"), nullptr},
    {"label", TR("Combine Close Sessions "), nullptr},
    {"label_4", TR("Minutes"), nullptr},
    {"combineSlider", nullptr, TR("Multiple sessions closer together than this value will be kept on the same day.\n")},
    {"label_3", TR("Ignore Short Sessions"), nullptr},
    {"label_5", TR("Minutes"), nullptr},
    {"IgnoreSlider", nullptr,
     TR(RICH("<p><span style=\" font-family:'Cantarell'; font-size:11pt;\">Sessions shorter in duration than this will "
             "not be displayed</span><span style=\" font-family:'Cantarell'; font-size:11pt; "
             "font-style:italic;\">.</span></p>"))},
    {"label_2", TR("Day Split Time"), nullptr},
    {"timeEdit", nullptr, TR("Sessions starting before this time will go to the previous calendar day.")},
    {"LockSummarySessionSplitting", TR("Don't Split Summary Days (Warning: read the tooltip!)"),
     TR(RICH("<p>" BOLD("This setting should be used with caution...") " Switching it off comes with consequences "
             "involving accuracy of summary only days, as certain calculations only work properly provided summary "
             "only sessions that came from individual day records are kept together. </p><p>" BOLD("ResMed users:")
             " Just because it seems natural to you and I that the 12 noon session restart should be in the "
             "previous day, does not mean ResMed's data agrees with us. The STF.edf summary index format has serious "
             "weaknesses that make doing this not a good idea.</p><p>This option exists to pacify those who don't "
             "care and want to see this &quot;fixed&quot; no matter the costs, but know it comes with a cost. If you "
             "keep your SD card in every night, and import at least once a week, you won't see problems with this "
             "very often.</p>"))},
    {"nonCPAPSplitGroupBox", TR("Oximetry, Sleep Stage and Position Data"), nullptr},
    {"splitNonCPAPSessions", TR("Split recordings at the day split time"),
     TR("<p>Cut oximetry, sleep stage and position recordings at the day split time, so that the part recorded after "
        "it appears on the next day.</p><p>Use this with CPAP devices that end their sessions at the day split time, "
        "such as ResMed devices, which split at noon. Then the oximetry and CPAP graphs for a day cover the same "
        "hours. With other CPAP devices, a session that runs past the split time stays whole, so leave this "
        "off.</p><p>Applies to data imported after the option is turned on. Data already imported is not changed; "
        "to split it, delete those sessions and import the files again.</p></body></html>")},
    {"splitNonCPAPSessionsNote",
     TR("For CPAP devices that end their sessions at the day split time (ResMed splits at noon), so both kinds of "
        "data appear on the same day. Applies only to data imported after it is turned on."),
     nullptr},
    {"groupBox_7", TR("Session Storage Options"), nullptr},
    {"label_32",
     TR("The following options affect the amount of disk space Quilm uses, and have an effect on how long import "
        "takes."),
     nullptr},
    {"createSDBackups", TR("Create SD Card Backups during Import (Turn this off at your own peril!)"),
     TR("This maintains a backup of SD-card data for ResMed devices, \n\nResMed S9 series devices delete high "
        "resolution data older than 7 days, \nand graph data older than 30 days..\n\nQuilm can keep a copy of this "
        "data if you ever need to reinstall. \n(Highly recommended, unless you're short on disk space or don't care "
        "about the graph data)")},
    {"compressSDBackups", TR("Compress SD Card Backups (slower first import, but makes backups smaller)"),
     TR("Compress ResMed (EDF) backups to save disk space.\nBacked up EDF files are stored in the .gz format, \nwhich "
        "is common on Mac  Linux platforms..\n\nQuilm can import from this compressed backup directory natively.. "
        "\nTo use it with ResScan will require the .gz files to be uncompressed first..")},
    {"compressSessionData", TR("Compress Session Data (makes Quilm data smaller, but day changing slower.)"),
     TR("This makes Quilm's data take around half as much space.\nBut it makes import and day changing take longer.. "
        "\nIf you've got a new computer with a small solid state disk, this is a good option.")},
    {"label_41", TR("Changing SD Backup compression options doesn't automatically recompress backup data."), nullptr},
    {"ignoreOlderSessionsCheck", TR("Do not import sessions older than:"), nullptr},
    {"ignoreOlderSessionsDate", nullptr, TR("Sessions older than this date will not be imported")},
    {"groupBox_8", TR("Memory and Startup Options"), nullptr},
    {"preloadSummaries", TR("Pre-Load all summary data at startup"),
     TR(RICH("<p>Makes starting Quilm a bit slower, by pre-loading all the summary data in advance, which speeds up "
             "overview browsing and a few other calculations later on. </p><p>If you have a large amount of data, it "
             "might be worth keeping this switched off, but if you typically like to view " ITALIC("everything")
             " in overview, all the summary data still has to be loaded anyway. </p><p>Note this setting doesn't "
             "affect waveform and event data, which is always demand loaded as needed.</p>"))},
    {"automaticImport", TR("Import without asking for confirmation"),
     TR(RICH("<p>Cuts down on any unimportant confirmation dialogs during import.</p>"))},
    {"cacheSessionData", TR("Keep Waveform/Event data in memory"),
     TR(RICH("<p>This setting keeps waveform and event data in memory after use to speed up revisiting days.</p><p>This "
             "is not really a necessary option, as your operating system caches previously used files "
             "too.</p><p>Recommendation is to leave it switched off, unless your computer has a ton of memory.</p>"))},
    {"warnOnUntestedMachine", TR("Warn when importing data from an untested device"),
     TR(RICH("<p>Provide an alert when importing data from any device model that has not yet been tested by Quilm "
             "developers.</p>"))},
    {"autoLoadLastUsed", TR("Automatically load last used profile on start-up"), nullptr},
    {"warnOnUnexpectedData", TR("Warn when previously unseen data is encountered"),
     TR(RICH("<p>Provide an alert when importing data that is somehow different from anything previously seen by "
             "Quilm developers.</p>"))},
    {"autoLaunchImporter", TR("Auto-Launch CPAP Importer after opening profile"),
     TR("Bypass the login screen and load the most recent User Profile")},
    {"warnOnDifferentSDCard", TR("Warn when SD card is from a different machine"),
     TR(RICH("<p>When importing from a physical SD card, warn if the card belongs to a different machine than the one "
             "previously imported into this profile. Disable this if you use two CPAP machines with the same "
             "profile.</p>"))},

    // CPAP
    {"calculateUnintentionalLeaks", TR("Calculate Unintentional Leaks When Not Present"),
     TR("This calculation requires Total Leaks data to be provided by the CPAP device. (Eg, PRS1, but not ResMed, "
        "which has these already)\n\nThe Unintentional Leak calculations used here are linear, they don't model the "
        "mask vent curve.\n\nIf you use a few different masks, pick average values instead. It should still be close "
        "enough.")},
    {"label_39", TR("Note: A linear calculation method is used. Changing these values requires a recalculation."),
     nullptr},
    {"label_20", TR("4 cmH2O"), nullptr},
    {"maskLeaks4Slider", nullptr, TR("Your masks vent rate at 4 cmH2O pressure")},
    {"label_36", TR("20 cmH2O"), nullptr},
    {"maskLeaks20Slider", nullptr, TR("Your masks vent rate at 20 cmH2O pressure")},
    {"customEventGroupbox", TR("Custom CPAP User Event Flagging"),
     TR("Enable/disable experimental event flagging enhancements. \nIt allows detecting borderline events, and some "
        "the device missed.\nThis option must be enabled before import, otherwise a purge is required.")},
    {"label_34",
     TR("Custom flagging is an experimental method of detecting events missed by the device. They are not included "
        "in AHI. They are also displayed in the Statistics Tab using the Permissive mode (see Clinical tab)."),
     nullptr},
    {"label_35", TR("Flow Restriction"), nullptr},
    {"label_38", TR("Event Duration"), nullptr},
    {"apneaFlowRestriction", nullptr,
     TR("Percentage of restriction in airflow from the median value. \nA value of 20% works well for detecting "
        "apneas. ")},
    {"apneaDuration", nullptr, TR("Duration of airflow restriction")},
    {"userEventDuplicates", TR("Allow duplicates near device events."), nullptr},
    {"showUserFlagsInPie", TR("Show in Event Breakdown Piechart"), nullptr},
    {"resyncMachineDetectedEvents", TR("Resync Device Detected Events (Experimental)"),
     TR("This experimental option attempts to use Quilm's event flagging system to improve device detected event "
        "positioning.")},
    {"groupBox_5", TR("General CPAP and Related Settings"), nullptr},
    {"label_28", TR("Preferred major event index"), nullptr},
    {"showLeakRedline", TR("Flag leaks over threshold"), TR("Whether to show the leak redline in the leak graph")},
    {"leakRedlineSpinbox", nullptr, TR("User definable threshold considered large leak")},
    {"showUnknownFlags", TR("Enable Unknown Events Channels"),
     TR("Show flags for device detected events that haven't been identified yet.")},
    {"label_27", TR("AHI/Hour Graph Time Window"), nullptr},
    {"ahiGraphWindowSize", nullptr,
     TR("Adjusts the amount of data considered for each point in the AHI/Hour graph.\nDefaults to 60 minutes.. "
        "Highly recommend it's left at this value.")},
    {"ahiGraphZeroReset", TR("Zero Reset"), TR("Reset the counter to zero at beginning of each (time) window.")},
    {"PreferredCalcs", TR("Preferred Calculation Methods"),
     TR("Changes to the following settings need a restart, but not a recalc.")},
    {"resmedPrefCalcsNotice",
     TR(RICH("<p>" BOLD("Note: ") "Due to summary design limitations, ResMed devices do not support changing these "
                                  "settings.</p>")),
     nullptr},
    {"label_37", TR("Middle Calculations"), nullptr},
    {"prefCalcMiddle", nullptr, TR("Median is recommended for ResMed users.")},
    {"label_42", TR("Upper Percentile"), nullptr},
    {"prefCalcPercentile", nullptr,
     TR("For consistency, ResMed users should use 95% here,\nas this is the only value available on summary-only "
        "days.")},
    {"label_43", TR("Maximum Calcs"), nullptr},
    {"prefCalcMax", nullptr,
     TR(RICH("<p>True maximum is the maximum of the data set.</p><p>99th percentile filters out the rarest "
             "outliers.</p>"))},
    {"label_29", TR(RICH("<p>Cumulative Indices</p>")), nullptr},
    {"steadyBreathingOverview", TR("Steady Breathing event flags and waveform - Experimental"),
     TR("Permissive Mode MUST be enabled.  See Clinical Tab ")},
    {"steadyBreathing", TR("Enable Steady Breathing;"), nullptr},
    {"label_61",
     TR("Steady Breathing (SB) is based on Flow Rate.\nCreates a waveform and SPAN events using CPAP flow "
        "rate.\nWorks only when Steady Breathing is enabled and CPAP data is (re)imported.  "),
     nullptr},
    {"groupBox_EventTab", TR("Settings for Events Tab"), nullptr},
    {"eventPostcontextLabel", TR("Event postcontext size"), nullptr},
    {"eventPostcontext", nullptr, TR("Extra context shown after occurrence under Daily view Events tab")},
    {"consolidateEvents", TR("Consolidate event types"),
     TR("Combine events into consolidated node in tree under Daily view Events tab")},

    // Clinical
    {"clinicalGroupBox", TR("Clinical Settings"), nullptr},
    {"groupBox_Z4", TR("Select  Quilm Operating Mode "), nullptr},
    {"clinicalMode", TR("Clinical Mode"),
     TR("Clinical Mode does not allow disabled sessions.\nDisabled Session are not used for graphing or Statistics.")},
    {"permissiveMode", TR("Permissive Mode"),
     TR("Permissive Mode allows disabled sessions.\nDisabled Sessions are used for graphing and Statistics.")},
    {"label_56", TR("Compliance defined as"),
     TR("Regard days with under this usage as \"noncompliant\". 4 hours is usually considered compliant.")},
    {"resetClinicalDefaults", TR("Reset Defaults"), nullptr},

    // Oximetry
    {"oximetryGroupBox", TR("Oximetry Settings"), nullptr},
    {"experimental_group", TR("SpO2 Drop Baseline"), nullptr},
    {"label_47", TR("Method"), nullptr},
    {"spo2BaselineMethod", nullptr,
     TR("The SpO2 level that drops are measured from.\nRolling: the average of the readings just before, so the "
        "baseline follows slow changes through the night (recommended).\nWhole night / First hour: one value for the "
        "session, from the percentile set below.\nManual: the fixed value set below.")},
    {"label_spo2BaselineWindow", TR("Rolling window"), nullptr},
    {"spo2BaselineWindow", nullptr,
     TR("How far back the rolling baseline looks. Readings already part of a drop are left out.")},
    {"label_spo2BaselinePercentile", TR("Baseline percentile"), nullptr},
    {"spo2BaselinePercentile", nullptr,
     TR("For the Whole night and First hour methods: the baseline is the SpO2 level the readings are at or below for "
        "this share of the time.\nThe 50th percentile (the median) suits most nights.\nHigher percentiles cope better "
        "with nights spent mostly desaturated, but on steady nights they count normal variation as drops.")},
    {"label_baseSpO2Option", TR("Manual baseline"), nullptr},
    {"baseSpO2Option", nullptr,
     TR("The fixed baseline used by the Manual method. This may be useful when the automatic baselines are not "
        "typical of your data, or to compare days more easily.")},
    {"groupBox_4", TR("Flag rapid changes in oximetry stats"), nullptr},
    {"spo2Drop", nullptr, TR("Percentage drop in oxygen saturation")},
    {"spo2DropDuration", nullptr, TR("Minimum duration of drop in oxygen saturation")},
    {"label_25", TR("Pulse"), nullptr},
    {"pulseChange", nullptr, TR("Sudden change in Pulse Rate of at least this amount")},
    {"pulseChangeDuration", nullptr, TR("Time window within which the pulse rate must change by at least the amount set")},
    {"groupBox_3", TR("Other oximetry options"), nullptr},
    {"label_52", TR(RICH("<p>SpO<span style=\" vertical-align:sub;\">2</span> Lower Threshold</p>")), nullptr},
    {"oxiDesaturationThreshold", nullptr,
     TR("Where the SpO2 Lower Threshold line is drawn on the SpO2 graph. Turn the line on from the graph's "
        "right-click menu, under Dotted Lines.")},
    {"label_53", TR("Pulse Upper Threshold"), nullptr},
    {"flagPulseAbove", nullptr,
     TR("Where the Pulse Upper Threshold line is drawn on the Pulse graph. Turn the line on from the graph's "
        "right-click menu, under Dotted Lines.")},
    {"label_54", TR("Pulse Lower Threshold"), nullptr},
    {"flagPulseBelow", nullptr,
     TR("Where the Pulse Lower Threshold line is drawn on the Pulse graph. Turn the line on from the graph's "
        "right-click menu, under Dotted Lines.")},
    {"label_33", TR("Discard segments under"), nullptr},
    {"oxiDiscardThreshold", nullptr,
     TR("When running Data → Automatic Oximetry Cleanup, segments of oximetry data shorter than this are "
        "discarded.")},
    {"resetOxiMetryDefaults", TR("Reset Defaults"), nullptr},

    // Events and Waveforms
    {"label_6", TR("Search"), nullptr},
    {"resetChannelDefaults", TR("Reset Defaults"), nullptr},
    {"eventsWarningLabel",
     TR(RICH("<p align=\"right\">" BOLD("Warning: ") "Just because you can, does not mean it's good practice.</p>")),
     nullptr},
    {"label_55", TR("Search"), nullptr},
    {"resetWaveformChannels", TR("Reset Defaults"), nullptr},
    {"waveformsWarningLabel",
     TR(RICH("<p align=\"right\">" BOLD("Warning: ") "Just because you can, does not mean it's good practice.</p>")),
     nullptr},

    // General
    {"GeneralSettings", TR("General Settings"), nullptr},
    {"enableMultithreading", TR("Enable Multithreading"),
     TR("Allow use of multiple CPU cores where available to improve performance. \nMainly affects the importer.")},
    {"removeCardNotificationCheckbox", TR("Show Remove Card reminder notification on Quilm shutdown"), nullptr},
    {"notifyMessageBoxCheckbox", TR("Use MessageBox to display Notifications"), nullptr},
    {"dontAskWhenSavingScreenshotsCheckbox", TR("Always save screenshots in the Quilm Data folder"), nullptr},
    {"showDatabaseMenuCheckbox", TR("Add database menu items"),
     TR("Adds New, Open, Recent, and Delete items to File > Database.\nIntended for support staff and developers.")},
    {"groupBox_6", TR("Graphics Engine (Requires Restart)"), nullptr},
    {"label_8",
     TR("Try changing this from the default setting (Desktop OpenGL) if you experience rendering problems with "
        "Quilm's graphs."),
     nullptr},
    {"automaticallyCheckUpdates_GroupBox", TR("Check For Updates"), nullptr},
    {"always_look_for_updates",
     TR("You are using a test version of Quilm. Test versions check for updates automatically at least once every "
        "seven days.  You may set the interval to less than seven days."),
     nullptr},
    {"automaticallyCheckUpdates", TR("Automatically check for updates"), nullptr},
    {"label_22", TR("Check for new version every"), nullptr},
    {"updateCheckEvery", nullptr, TR("How often Quilm should check for updates.")},
    {"label_23", TR("days."), nullptr},
    {"label_21", TR("Last Checked For Updates: "), nullptr},
    {"updateLastChecked", TR("TextLabel"), nullptr},
    {"allowEarlyUpdates", TR("I want to be notified of test versions. (Advanced users only please.)"),
     TR("If you are interested in helping test new features and bugfixes early, click here.")},
    {"test_invite",
     TR("If you would like to help test early versions of Quilm, please see the Wiki page about testing Quilm.  We "
        "welcome everyone who would like to test Quilm, help develop Quilm, and help with translations to existing "
        "or new languages."),
     nullptr},

    // Appearance
    {"groupBox", TR("Graph Settings"), nullptr},
    {"label_40", TR("On Opening"), nullptr},
    {"label_44", TR("After Import"), nullptr},
    {"label_51", TR("Switch Tabs"), nullptr},
    {"openingTabCombo", nullptr,
     TR(RICH("<p>Which tab to open on loading a profile. (Note: It will default to Profile if Quilm is set to not open "
             "a profile on startup)</p>"))},
    {"label_18", TR("Overlay Flags"), nullptr},
    {"overlayFlagsCombo", nullptr, TR("The visual method of displaying waveform overlay flags.\n")},
    {"overviewLinechartsLabel", TR("Overview Linecharts"), nullptr},
    {"label_26", TR("Graph Height"), nullptr},
    {"graphHeight", nullptr, TR("Default display height of graphs in pixels")},
    {"graphTooltips", TR("Graph Tooltips"), nullptr},
    {"label_48", TR("Line Thickness"), nullptr},
    {"lineThicknessSlider", nullptr, TR("The pixel thickness of line plots")},
    {"label_45", TR("Tooltip Timeout"), nullptr},
    {"tooltipTimeoutSlider", nullptr, TR("How long you want the tooltips to stay visible.")},
    {"label_46", TR("Scroll Dampening"), nullptr},
    {"scrollDampeningSlider", nullptr,
     TR(RICH("<p>This makes scrolling when zoomed in easier on sensitive bidirectional TouchPads</p><p>50ms is "
             "recommended value.</p>"))},
    {"label_gridLineOpacity", TR("Grid Line Darkness"), nullptr},
    {"gridLineOpacitySlider", nullptr,
     TR("Controls the darkness of the horizontal grid lines on graphs. Higher values make the lines more visible. "
        "Default is 64.")},
    {"groupBox_Statistics", TR("Statistics"), nullptr},
    {"Label_47a", TR(" Alternating Color Spacing"), nullptr},
    {"groupBox_2", TR("Other Visual Settings"), nullptr},
    {"useAntiAliasing", TR("Use Anti-Aliasing"),
     TR("Anti-Aliasing applies smoothing to graph plots.. \nCertain plots look more attractive with this on. \nThis "
        "also affects printed reports.\n\nTry it and see if you like it.")},
    {"useSquareWavePlots", TR("Square Wave Plots"), TR("Makes certain plots look more \"square waved\".")},
    {"usePixmapCaching", TR("Use Pixmap Caching"),
     TR("Pixmap caching is a graphics acceleration technique. May cause problems with font drawing in graph display "
        "area on your platform.")},
    {"animationsAndTransitionsCheckbox", TR("Animations && Fancy Stuff"),
     TR(RICH("<p>These features have recently been pruned. They will come back later. </p>"))},
    {"skipEmptyDays", TR("Skip over Empty Days"),
     TR("Daily view navigation buttons will skip over days without data records")},
    {"allowYAxisScaling", TR("Allow YAxis Scaling"),
     TR("Whether to allow changing yAxis scales by double clicking on yAxis labels")},
    {"combineSimilarMachines", TR("Combine similar machines"),
     TR("Combine machines with same capabilities in Changes to Device Settings report")},
    {"includeSerial", TR("Include Serial Number"),
     TR("Whether to include device serial number on device settings changes report")},
    {"monochromePrinting", TR("Print reports in black and white (monochrome)"),
     TR("Print reports in black and white, which can be more legible on non-color printers")},
    {"eventFlagSessionBar", TR("Enables SessionBar in Event Flags, SpO2, Pulse, and Movement Graphs"),
     TR("For multiple sessions, displays a thin gray bar for each session at the top of the Event Flags, SpO2, "
        "Pulse, and Movement graphs.")},
    {"disableDailyGraphTitles", TR("Disable daily graph titles"),
     TR("Needed for high Resolution displays where title overwrites labels")},
    {"useFusionTheme", TR("Use Fusion theme (Quilm will restart)"),
     TR("Use Qt's Fusion theme instead of the platform-native theme.\nProvides a consistent look across "
        "platforms.\nQuilm will restart when you click OK.")},
    {"fontGroupBox", TR("Fonts (Application wide settings)"), nullptr},
    {"label_30", TR("Details"), nullptr},
    {"label_19", TR("Font"), nullptr},
    {"label_14", TR("Size"), nullptr},
    {"label_15", TR("Bold  "), nullptr},
    {"label_16", TR("Italic"), nullptr},
    {"label_10", TR("Application"), nullptr},
    {"label_11", TR("Graph Text"), nullptr},
    {"label_12", TR("Graph Titles"), nullptr},
    {"label_13", TR("Big  Text"), nullptr},
};

// Combo-box items by index.
struct ItemSpec
{
    const char *name;
    std::initializer_list<const char *> items;
};

const ItemSpec kItems[] = {
    {"eventIndexCombo", {TR("AHI"), TR("RDI")}},
    {"prefCalcMiddle", {TR("Median"), TR("Weighted Average"), TR("Normal Average")}},
    {"prefCalcMax", {TR("True Maximum"), TR("99% Percentile")}},
    {"culminativeIndices",
     {TR("Combined Count divided by Total Hours"), TR("Time Weighted average of Indices"),
      TR("Standard average of indices"), TR("Median")}},
    {"openingTabCombo", {TR("Profile"), TR("Welcome"), TR("Daily"), TR("Overview"), TR("Statistics")}},
    {"importTabCombo", {TR("No change"), TR("Welcome"), TR("Daily"), TR("Overview"), TR("Statistics")}},
    {"overlayFlagsCombo", {TR("Standard Bars"), TR("Top Markers")}},
    {"overviewLinecharts", {TR("Bar Tops"), TR("Line Chart")}},
    {"alternatingColorsCombo", {TR("Every 3rd Line"), TR("Every 2nd Line"), TR("Disabled")}},
};

const char *const kTabTexts[] = {TR("Import"),    TR("CPAP"),      TR("Clinical"), TR("Oximetry"),
                                 TR("Events"),    TR("Waveforms"), TR("General"),  TR("Appearance")};

const char *const kOximetryHelp = TR(
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
    "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\np, li { white-space: pre-wrap; "
    "}\n</style></head><body style=\" font-family:'Sans'; font-size:10pt; font-weight:400; font-style:normal;\">\n"
    "<p><br /></p>\n"
    "<p><span style=\" font-weight:600;\">Syncing Oximetry and CPAP Data</span></p>\n"
    "<p align=\"justify\">CMS50 data imported from SpO2Review (from .spoR files) or the serial import method do "
    "<span style=\" font-weight:600; text-decoration: underline;\">not</span> have the correct timestamp needed to "
    "sync.</p>\n"
    "<p align=\"justify\">Live view mode (using a serial cable) is one way to achieve an accurate sync on CMS50 "
    "oximeters, but does not counter for CPAP clock drift.</p>\n"
    "<p align=\"justify\">If you start your Oximeters recording mode at <span style=\" font-style:italic;\">exactly "
    "</span>the same time you start your CPAP device, you can now also achieve sync. </p>\n"
    "<p align=\"justify\">The serial import process takes the starting time from last nights first CPAP session. "
    "(Remember to import your CPAP data first!)</p></body></html>");

void setText(QWidget *widget, const QString &text)
{
    if (auto *group = qobject_cast<QGroupBox *>(widget))
        group->setTitle(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(text);
}

} // namespace

void PreferencesDialogForm::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(tr("Preferences"));
    for (const TextSpec &spec : kTexts) {
        auto *widget = dialog->findChild<QWidget *>(QLatin1String(spec.name));
        Q_ASSERT(widget);
        if (!widget)
            continue;
        if (spec.text)
            setText(widget, tr(spec.text));
        if (spec.toolTip)
            widget->setToolTip(tr(spec.toolTip));
    }
    for (const ItemSpec &spec : kItems) {
        auto *box = dialog->findChild<QComboBox *>(QLatin1String(spec.name));
        int index = 0;
        for (const char *item : spec.items)
            box->setItemText(index++, tr(item));
    }
    openingTabCombo->setCurrentText(tr("Profile"));

    apneaDuration->setSuffix(tr("s"));
    apneaDuration2->setSuffix(tr("s"));
    leakRedlineSpinbox->setSuffix(tr(" l/min"));
    ahiGraphWindowSize->setSuffix(tr(" minutes"));
    eventPostcontext->setSuffix(tr(" Seconds"));
    complianceHours->setSuffix(tr(" Hours"));
    spo2BaselineWindow->setSuffix(tr("s"));
    spo2BaselinePercentile->setSuffix(tr("th"));
    spo2DropDuration->setSuffix(tr("s"));
    pulseChange->setSuffix(tr(" bpm"));
    pulseChangeDuration->setSuffix(tr("s"));
    flagPulseAbove->setSuffix(tr(" bpm"));
    flagPulseBelow->setSuffix(tr(" bpm"));
    oxiDiscardThreshold->setSuffix(tr("s"));
    textBrowser->setHtml(tr(kOximetryHelp));

    int index = 0;
    for (QWidget *page : {importTab, tabCPAP, ClinicalTab, oximetryTab, colourTab, waveforms, generalTab, appearanceTab})
        tabWidget->setTabText(tabWidget->indexOf(page), tr(kTabTexts[index++]));
}
