#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

class Preferences;

// The installation-wide settings over the app-wide store. Setters change memory only; the values
// persist when the store is saved. The values read in painting loops are kept in members.
class ApplicationSettings
{
public:
    // Plants the defaults the store lacks and reads the kept values. Without a store (tests,
    // benchmarks) the group works on a private empty one.
    explicit ApplicationSettings(Preferences *store);
    ~ApplicationSettings();
    ApplicationSettings(const ApplicationSettings &) = delete;
    ApplicationSettings &operator=(const ApplicationSettings &) = delete;

    Preferences *store() const { return m_store; }

    bool showPerformance() const { return m_showPerformance; }
    void setShowPerformance(bool value);
    bool showDebug() const { return m_showDebug; }
    void setShowDebug(bool value);
    bool calendarVisible() const;
    void setCalendarVisible(bool value);
    int scrollDampening() const { return m_scrollDampening; }
    void setScrollDampening(int value);
    int tooltipTimeout() const { return m_tooltipTimeout; }
    void setTooltipTimeout(int value);
    int graphHeight() const { return m_graphHeight; }
    void setGraphHeight(int value);
    int dailyPanelWidth() const;
    void setDailyPanelWidth(int value);
    int rightPanelWidth() const;
    void setRightPanelWidth(int value);
    bool useAntiAliasing() const { return m_useAntiAliasing; }
    void setUseAntiAliasing(bool value);
    bool includeSerial() const;
    void setIncludeSerial(bool value);
    bool combineSimilarMachines() const;
    void setCombineSimilarMachines(bool value);
    bool printBW() const;
    void setPrintBW(bool value);
    bool disableDailyGraphTitles() const;
    void setDisableDailyGraphTitles(bool value);
    bool enablePieChart() const;
    void setEnablePieChart(bool value);
    bool animationsAndTransitions() const { return m_animationsAndTransitions; }
    void setAnimationsAndTransitions(bool value);
    bool squareWavePlots() const { return m_squareWavePlots; }
    void setSquareWavePlots(bool value);
    bool allowYAxisScaling() const;
    void setAllowYAxisScaling(bool value);
    bool graphTooltips() const { return m_graphTooltips; }
    void setGraphTooltips(bool value);
    bool useFusionTheme() const { return m_useFusionTheme; }
    void setUseFusionTheme(bool value);
    void setUsePixmapCaching(bool value);
    int overlayType() const { return m_overlayType; }
    void setOverlayType(int value);
    int alternatingColorsCombo() const { return m_alternatingColorsCombo; }
    void setAlternatingColorsCombo(int value);
    int overviewLinechartMode() const { return m_overviewLinechartMode; }
    void setOverviewLinechartMode(int value);
    float lineThickness() const { return m_lineThickness; }
    void setLineThickness(float value);
    int gridLineOpacity() const { return m_gridLineOpacity; }
    void setGridLineOpacity(int value);
    bool lineCursorMode() const { return m_lineCursorMode; }
    void setLineCursorMode(bool value);
    bool rightSidebarVisible() const;
    void setRightSidebarVisible(bool value);
    int rightSidebarPanel() const;
    void setRightSidebarPanel(int value);
    int leftSideBarEnable() const;
    void setLeftSideBarEnable(int value);
    bool userEventPieChart() const;
    void setUserEventPieChart(bool value);
    bool showPersonalData() const;
    void setShowPersonalData(bool value);
    int openTabAtStart() const;
    void setOpenTabAtStart(int value);
    int openTabAfterImport() const;
    void setOpenTabAfterImport(int value);
    bool autoLaunchImport() const;
    void setAutoLaunchImport(bool value);
    bool memoryHog() const { return m_memoryHog; }
    void setMemoryHog(bool value);
    bool removeCardReminder() const;
    void setRemoveCardReminder(bool value);
    bool hasSDCardImport() const;
    void setHasSDCardImport(bool value);
    bool notifyMessagBoxOption() const;
    void setNotifyMessagBoxOption(bool value);
    bool dontAskWhenSavingScreenshots() const;
    void setDontAskWhenSavingScreenshots(bool value);
    QString profile() const { return m_profileName; }
    void setProfile(const QString &value);
    bool autoOpenLastUsed() const;
    void setAutoOpenLastUsed(bool value);
    bool updatesAutoCheck() const;
    void setUpdatesAutoCheck(bool value);
    int updatesCheckFrequency() const;
    void setUpdatesCheckFrequency(int value);
    bool allowEarlyUpdates() const;
    void setAllowEarlyUpdates(bool value);
    QDateTime updatesLastChecked() const;
    void setUpdatesLastChecked(const QDateTime &value);
    QString versionString() const;
    void setVersionString(const QString &value);
    QString language() const { return m_language; }
    void setLanguage(const QString &value);
    int showAboutDialog() const;
    void setShowAboutDialog(int value);

    // Whether import and save tasks run on the global thread pool; off runs them one after
    // another on the calling thread. Starts as stored, off when never stored.
    bool enableMultithreading() const { return m_multithreading; }
    void setEnableMultithreading(bool on);

    // Kept in the application's QSettings, not in the store.
    bool showDatabaseMenu() const;
    void setShowDatabaseMenu(bool show);

private:
    Preferences *m_store;
    bool m_useAntiAliasing = false;
    bool m_squareWavePlots = false;
    bool m_graphTooltips = false;
    bool m_lineCursorMode = false;
    bool m_animationsAndTransitions = false;
    bool m_useFusionTheme = false;
    bool m_showPerformance = false;
    bool m_showDebug = false;
    int m_tooltipTimeout = 0;
    int m_graphHeight = 0;
    int m_scrollDampening = 0;
    int m_alternatingColorsCombo = 0;
    bool m_multithreading = false;
    bool m_memoryHog = false;
    float m_lineThickness = 0.0F;
    int m_gridLineOpacity = 0;
    int m_overlayType = 0;
    int m_overviewLinechartMode = 0;
    QString m_profileName;
    QString m_language;
    std::unique_ptr<Preferences> m_ownStore;
};

// Null until start-up creates the group.
extern ApplicationSettings *appSettings;
