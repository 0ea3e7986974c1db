#pragma once

// What the preferences dialog asks of the window that opened it once the settings are written.
// The dialog never runs the expensive work itself: the window recompresses, reprocesses, reloads
// or restarts after the dialog has returned. A test records the requests instead.
class PreferencesFollowUps
{
public:
    virtual ~PreferencesFollowUps() = default;

    virtual void reloadProfile() = 0;
    // The same, run from the event loop once the slot that saved has returned.
    virtual void queueReloadProfile() = 0;
    virtual void scheduleRecompressEvents() = 0;
    virtual void scheduleReprocessEvents(bool restart) = 0;
    virtual void restartApplication() = 0;
    virtual void generateStatistics() = 0;
    // The graph heights of the Daily and Overview pages back to their defaults.
    virtual void resetGraphLayouts() = 0;
    // The Daily page shows its current date again, and the Daily and Overview layouts are saved.
    virtual void refreshDailyPage() = 0;
    // The graph engine's shared fonts rebuilt from the stored "Fonts_" keys.
    virtual void applyGraphFonts() = 0;
};
