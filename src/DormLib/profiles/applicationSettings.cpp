#include "DormLib/profiles/applicationSettings.h"

#include "DormLib/common/constants.h"
#include "DormLib/common/version.h"
#include "DormLib/profiles/initPref.h"
#include "DormLib/profiles/preferences.h"

#include <QSettings>

ApplicationSettings *appSettings = nullptr;

namespace {
const QString kShowDatabaseMenu = QStringLiteral("ShowDatabaseMenu");
}

ApplicationSettings::ApplicationSettings(Preferences *store)
    : m_store(store)
{
    if (!m_store) {
        m_ownStore = std::make_unique<Preferences>();
        m_store = m_ownStore.get();
    }

    m_showPerformance = initPref(m_store, kKeyShowPerformance, false).toBool();
    m_showDebug = initPref(m_store, kKeyShowDebug, false).toBool();
    initPref(m_store, kKeyCalendarVisible, false);
    m_scrollDampening = initPref(m_store, kKeyScrollDampening, 50).toInt();
    m_tooltipTimeout = initPref(m_store, kKeyTooltipTimeout, 2500).toInt();
    m_graphHeight = initPref(m_store, kKeyGraphHeight, 180).toInt();
    // Wide enough for the side panel's widest rows at the default font, of every loader.
    initPref(m_store, kKeyDailyPanelWidth, 390.0);
    initPref(m_store, kKeyRightPanelWidth, 230.0);
    m_useAntiAliasing = initPref(m_store, kKeyUseAntiAliasing, true).toBool();
    initPref(m_store, kKeyIncludeSerial, false);
    initPref(m_store, kKeyCombineSimilarMachines, true);
    initPref(m_store, kKeyPrintBW, false);
    initPref(m_store, kKeyDisableDailyGraphTitles, false);
    initPref(m_store, kKeyEnablePieChart, false);
    m_animationsAndTransitions = initPref(m_store, kKeyAnimationsAndTransitions, true).toBool();
    m_squareWavePlots = initPref(m_store, kKeySquareWavePlots, false).toBool();
    initPref(m_store, kKeyAllowYAxisScaling, true);
    m_graphTooltips = initPref(m_store, kKeyGraphTooltips, true).toBool();
    m_useFusionTheme = initPref(m_store, kKeyUseFusionTheme, false).toBool();
    initPref(m_store, kKeyUsePixmapCaching, false);
    m_overlayType = initPref(m_store, kKeyOverlayType, 0).toInt();
    m_alternatingColorsCombo = initPref(m_store, kKeyAlternatingColorsCombo, 0).toInt();
    m_overviewLinechartMode = initPref(m_store, kKeyOverviewLinechartMode, 0).toInt();
    m_lineThickness = initPref(m_store, kKeyLineThickness, double(1.0)).toFloat();
    m_gridLineOpacity = initPref(m_store, kKeyGridLineOpacity, 64).toInt();
    m_lineCursorMode = initPref(m_store, kKeyLineCursorMode, true).toBool();
    initPref(m_store, kKeyRightSidebarVisible, false);
    initPref(m_store, kKeyRightSidebarPanel, 2);
    initPref(m_store, kKeyLeftSideBarEnable, -1);
    initPref(m_store, kKeyUserEventPieChart, false);
    initPref(m_store, kKeyShowSerialNumbers, false);
    initPref(m_store, kKeyShowPersonalData, true);
    initPref(m_store, kKeyOpenTabAtStart, 1);
    initPref(m_store, kKeyOpenTabAfterImport, 0);
    initPref(m_store, kKeyAutoLaunchImport, false);
    m_memoryHog = initPref(m_store, kKeyMemoryHog, false).toBool();
    initPref(m_store, kKeyRemoveCardReminder, true);
    initPref(m_store, kKeyHasSDCardImport, false);
    initPref(m_store, kKeyNotifyMessageBoxOption, false);
    initPref(m_store, kKeyDontAskWhenSavingScreenshots, false);
    m_profileName = initPref(m_store, kKeyProfile, QString()).toString();
    initPref(m_store, kKeyAutoOpenLastUsed, true);
    initPref(m_store, kKeyUpdatesAutoCheck, true);
    initPref(m_store, kKeyUpdatesCheckFrequency, 14);
    initPref(m_store, kKeyAllowEarlyUpdates, false);
    initPref(m_store, kKeyUpdatesLastChecked, QDateTime());
    initPref(m_store, kKeyVersionString, getVersion().toString());
    m_language = initPref(m_store, kKeyAppLanguage, QStringLiteral("en_US")).toString();
    initPref(m_store, kKeyShowAboutDialog, 0);

    // Never planted: a store that does not hold it runs tasks one after another.
    m_multithreading = m_store->value(kKeyEnableMultithreading, false).toBool();
}

ApplicationSettings::~ApplicationSettings() = default;

void ApplicationSettings::setShowPerformance(bool value)
{
    setCachedPref(m_store, kKeyShowPerformance, m_showPerformance, value);
}
void ApplicationSettings::setShowDebug(bool value) { setCachedPref(m_store, kKeyShowDebug, m_showDebug, value); }
bool ApplicationSettings::calendarVisible() const { return prefValue(m_store, kKeyCalendarVisible).toBool(); }
void ApplicationSettings::setCalendarVisible(bool value) { storePref(m_store, kKeyCalendarVisible, value); }
void ApplicationSettings::setScrollDampening(int value)
{
    setCachedPref(m_store, kKeyScrollDampening, m_scrollDampening, value);
}
void ApplicationSettings::setTooltipTimeout(int value)
{
    setCachedPref(m_store, kKeyTooltipTimeout, m_tooltipTimeout, value);
}
void ApplicationSettings::setGraphHeight(int value) { setCachedPref(m_store, kKeyGraphHeight, m_graphHeight, value); }
int ApplicationSettings::dailyPanelWidth() const { return prefValue(m_store, kKeyDailyPanelWidth).toInt(); }
void ApplicationSettings::setDailyPanelWidth(int value) { storePref(m_store, kKeyDailyPanelWidth, value); }
int ApplicationSettings::rightPanelWidth() const { return prefValue(m_store, kKeyRightPanelWidth).toInt(); }
void ApplicationSettings::setRightPanelWidth(int value) { storePref(m_store, kKeyRightPanelWidth, value); }
void ApplicationSettings::setUseAntiAliasing(bool value)
{
    setCachedPref(m_store, kKeyUseAntiAliasing, m_useAntiAliasing, value);
}
bool ApplicationSettings::includeSerial() const { return prefValue(m_store, kKeyIncludeSerial).toBool(); }
void ApplicationSettings::setIncludeSerial(bool value) { storePref(m_store, kKeyIncludeSerial, value); }
bool ApplicationSettings::combineSimilarMachines() const
{
    return prefValue(m_store, kKeyCombineSimilarMachines).toBool();
}
void ApplicationSettings::setCombineSimilarMachines(bool value)
{
    storePref(m_store, kKeyCombineSimilarMachines, value);
}
bool ApplicationSettings::printBW() const { return prefValue(m_store, kKeyPrintBW).toBool(); }
void ApplicationSettings::setPrintBW(bool value) { storePref(m_store, kKeyPrintBW, value); }
bool ApplicationSettings::disableDailyGraphTitles() const
{
    return prefValue(m_store, kKeyDisableDailyGraphTitles).toBool();
}
void ApplicationSettings::setDisableDailyGraphTitles(bool value)
{
    storePref(m_store, kKeyDisableDailyGraphTitles, value);
}
bool ApplicationSettings::enablePieChart() const { return prefValue(m_store, kKeyEnablePieChart).toBool(); }
void ApplicationSettings::setEnablePieChart(bool value) { storePref(m_store, kKeyEnablePieChart, value); }
void ApplicationSettings::setAnimationsAndTransitions(bool value)
{
    setCachedPref(m_store, kKeyAnimationsAndTransitions, m_animationsAndTransitions, value);
}
void ApplicationSettings::setSquareWavePlots(bool value)
{
    setCachedPref(m_store, kKeySquareWavePlots, m_squareWavePlots, value);
}
bool ApplicationSettings::allowYAxisScaling() const { return prefValue(m_store, kKeyAllowYAxisScaling).toBool(); }
void ApplicationSettings::setAllowYAxisScaling(bool value) { storePref(m_store, kKeyAllowYAxisScaling, value); }
void ApplicationSettings::setGraphTooltips(bool value)
{
    setCachedPref(m_store, kKeyGraphTooltips, m_graphTooltips, value);
}
void ApplicationSettings::setUseFusionTheme(bool value)
{
    setCachedPref(m_store, kKeyUseFusionTheme, m_useFusionTheme, value);
}
void ApplicationSettings::setUsePixmapCaching(bool value) { storePref(m_store, kKeyUsePixmapCaching, value); }
void ApplicationSettings::setOverlayType(int value) { setCachedPref(m_store, kKeyOverlayType, m_overlayType, value); }
void ApplicationSettings::setAlternatingColorsCombo(int value)
{
    setCachedPref(m_store, kKeyAlternatingColorsCombo, m_alternatingColorsCombo, value);
}
void ApplicationSettings::setOverviewLinechartMode(int value)
{
    setCachedPref(m_store, kKeyOverviewLinechartMode, m_overviewLinechartMode, value);
}
void ApplicationSettings::setLineThickness(float value)
{
    setCachedPref(m_store, kKeyLineThickness, m_lineThickness, value);
}
void ApplicationSettings::setGridLineOpacity(int value)
{
    setCachedPref(m_store, kKeyGridLineOpacity, m_gridLineOpacity, value);
}
void ApplicationSettings::setLineCursorMode(bool value)
{
    setCachedPref(m_store, kKeyLineCursorMode, m_lineCursorMode, value);
}
bool ApplicationSettings::rightSidebarVisible() const { return prefValue(m_store, kKeyRightSidebarVisible).toBool(); }
void ApplicationSettings::setRightSidebarVisible(bool value) { storePref(m_store, kKeyRightSidebarVisible, value); }
int ApplicationSettings::rightSidebarPanel() const { return prefValue(m_store, kKeyRightSidebarPanel).toInt(); }
void ApplicationSettings::setRightSidebarPanel(int value) { storePref(m_store, kKeyRightSidebarPanel, value); }
int ApplicationSettings::leftSideBarEnable() const { return prefValue(m_store, kKeyLeftSideBarEnable).toInt(); }
void ApplicationSettings::setLeftSideBarEnable(int value) { storePref(m_store, kKeyLeftSideBarEnable, value); }
bool ApplicationSettings::userEventPieChart() const { return prefValue(m_store, kKeyUserEventPieChart).toBool(); }
void ApplicationSettings::setUserEventPieChart(bool value) { storePref(m_store, kKeyUserEventPieChart, value); }
bool ApplicationSettings::showPersonalData() const { return prefValue(m_store, kKeyShowPersonalData).toBool(); }
void ApplicationSettings::setShowPersonalData(bool value) { storePref(m_store, kKeyShowPersonalData, value); }
int ApplicationSettings::openTabAtStart() const { return prefValue(m_store, kKeyOpenTabAtStart).toInt(); }
void ApplicationSettings::setOpenTabAtStart(int value) { storePref(m_store, kKeyOpenTabAtStart, value); }
int ApplicationSettings::openTabAfterImport() const { return prefValue(m_store, kKeyOpenTabAfterImport).toInt(); }
void ApplicationSettings::setOpenTabAfterImport(int value) { storePref(m_store, kKeyOpenTabAfterImport, value); }
bool ApplicationSettings::autoLaunchImport() const { return prefValue(m_store, kKeyAutoLaunchImport).toBool(); }
void ApplicationSettings::setAutoLaunchImport(bool value) { storePref(m_store, kKeyAutoLaunchImport, value); }
void ApplicationSettings::setMemoryHog(bool value) { setCachedPref(m_store, kKeyMemoryHog, m_memoryHog, value); }
bool ApplicationSettings::removeCardReminder() const { return prefValue(m_store, kKeyRemoveCardReminder).toBool(); }
void ApplicationSettings::setRemoveCardReminder(bool value) { storePref(m_store, kKeyRemoveCardReminder, value); }
bool ApplicationSettings::hasSDCardImport() const { return prefValue(m_store, kKeyHasSDCardImport).toBool(); }
void ApplicationSettings::setHasSDCardImport(bool value) { storePref(m_store, kKeyHasSDCardImport, value); }
bool ApplicationSettings::notifyMessagBoxOption() const
{
    return prefValue(m_store, kKeyNotifyMessageBoxOption).toBool();
}
void ApplicationSettings::setNotifyMessagBoxOption(bool value)
{
    storePref(m_store, kKeyNotifyMessageBoxOption, value);
}
bool ApplicationSettings::dontAskWhenSavingScreenshots() const
{
    return prefValue(m_store, kKeyDontAskWhenSavingScreenshots).toBool();
}
void ApplicationSettings::setDontAskWhenSavingScreenshots(bool value)
{
    storePref(m_store, kKeyDontAskWhenSavingScreenshots, value);
}
void ApplicationSettings::setProfile(const QString &value)
{
    setCachedPref(m_store, kKeyProfile, m_profileName, value);
}
bool ApplicationSettings::autoOpenLastUsed() const { return prefValue(m_store, kKeyAutoOpenLastUsed).toBool(); }
void ApplicationSettings::setAutoOpenLastUsed(bool value) { storePref(m_store, kKeyAutoOpenLastUsed, value); }
bool ApplicationSettings::updatesAutoCheck() const { return prefValue(m_store, kKeyUpdatesAutoCheck).toBool(); }
void ApplicationSettings::setUpdatesAutoCheck(bool value) { storePref(m_store, kKeyUpdatesAutoCheck, value); }
int ApplicationSettings::updatesCheckFrequency() const { return prefValue(m_store, kKeyUpdatesCheckFrequency).toInt(); }
void ApplicationSettings::setUpdatesCheckFrequency(int value) { storePref(m_store, kKeyUpdatesCheckFrequency, value); }
bool ApplicationSettings::allowEarlyUpdates() const { return prefValue(m_store, kKeyAllowEarlyUpdates).toBool(); }
void ApplicationSettings::setAllowEarlyUpdates(bool value) { storePref(m_store, kKeyAllowEarlyUpdates, value); }
QDateTime ApplicationSettings::updatesLastChecked() const
{
    return prefValue(m_store, kKeyUpdatesLastChecked).toDateTime();
}
void ApplicationSettings::setUpdatesLastChecked(const QDateTime &value)
{
    storePref(m_store, kKeyUpdatesLastChecked, value);
}
QString ApplicationSettings::versionString() const { return prefValue(m_store, kKeyVersionString).toString(); }
void ApplicationSettings::setVersionString(const QString &value) { storePref(m_store, kKeyVersionString, value); }
void ApplicationSettings::setLanguage(const QString &value)
{
    setCachedPref(m_store, kKeyAppLanguage, m_language, value);
}
int ApplicationSettings::showAboutDialog() const { return prefValue(m_store, kKeyShowAboutDialog).toInt(); }
void ApplicationSettings::setShowAboutDialog(int value) { storePref(m_store, kKeyShowAboutDialog, value); }

void ApplicationSettings::setEnableMultithreading(bool on)
{
    setCachedPref(m_store, kKeyEnableMultithreading, m_multithreading, on);
}

bool ApplicationSettings::showDatabaseMenu() const
{
    return QSettings().value(kShowDatabaseMenu, false).toBool();
}

void ApplicationSettings::setShowDatabaseMenu(bool show)
{
    QSettings().setValue(kShowDatabaseMenu, show);
}
