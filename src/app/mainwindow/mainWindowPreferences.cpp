// The Preferences command and the profile reload it may ask for.

#include "app/mainwindow/mainWindow.h"

#include "app/mainwindow/mainWindowForm.h"
#include "dialogs/preferencesDialog.h"
#include "dialogs/preferencesFollowUps.h"
#include "graphs/gGraphView.h"
#include "graphs/graphGlobals.h"
#include "pages/daily.h"
#include "pages/overview.h"

#include "DormLib/common/messageBox.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/fonts.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"

#include <QFont>
#include <QTabWidget>
#include <QTimer>

namespace {

// The window's side of the preferences dialog's follow-ups.
class WindowFollowUps : public PreferencesFollowUps
{
public:
    explicit WindowFollowUps(MainWindow *window) : m_window(window) {}

    void reloadProfile() override { m_window->reloadProfile(); }
    void queueReloadProfile() override
    {
        QTimer::singleShot(0, m_window, [window = m_window]() { window->reloadProfile(); });
    }
    void scheduleRecompressEvents() override { m_window->scheduleRecompressEvents(); }
    void scheduleReprocessEvents(bool restart) override { m_window->scheduleReprocessEvents(restart); }
    void restartApplication() override { m_window->RestartApplication(); }
    void generateStatistics() override { m_window->GenerateStatistics(); }
    void resetGraphLayouts() override
    {
        if (Daily *daily = m_window->dailyPage())
            daily->ResetGraphLayout();
    }
    void refreshDailyPage() override
    {
        Daily *daily = m_window->dailyPage();
        if (!daily)
            return;
        daily->LoadDate(daily->shownDate());
        if (daily->graphView())
            daily->graphView()->SaveSettings(QStringLiteral("Daily"), QString());
    }
    void applyGraphFonts() override
    {
        if (!p_pref)
            return;
        const std::pair<const char *, QFont *> fonts[] = {{"Graph", graphFont}, {"Title", titleFont}, {"Big", bigFont}};
        for (const auto &[role, font] : fonts) {
            if (!font)
                continue;
            const QString prefix = QStringLiteral("Fonts_%1_").arg(QLatin1String(role));
            *font = QFont((*p_pref)[prefix + QStringLiteral("Name")].toString(),
                          (*p_pref)[prefix + QStringLiteral("Size")].toInt(),
                          (*p_pref)[prefix + QStringLiteral("Bold")].toBool() ? QFont::Bold : QFont::Normal,
                          (*p_pref)[prefix + QStringLiteral("Italic")].toBool());
        }
    }

private:
    MainWindow *m_window;
};

} // namespace

void MainWindow::on_action_Preferences_triggered()
{
    if (!p_profile) {
        messageBoxWarning(this, tr("Preferences"), tr("Please open or create a profile first."), QMessageBox::Ok,
                          QMessageBox::NoButton);
        return;
    }
    WindowFollowUps followUps(this);
    PreferencesDialog dialog(this, p_profile, &followUps);
    if (dialog.exec() != QDialog::Accepted)
        return;

    setApplicationFont();
    if (p_profile && p_profile->cpap->clinicalMode() != m_clinicalMode) {
        m_clinicalMode = p_profile->cpap->clinicalMode();
        reloadProfile();
    }
    if (m_daily)
        m_daily->RedrawGraphs();
    if (Overview *page = overview()) {
        page->resetFont();
        page->rebuildGraphs(true);
    }
    rebuildWelcomePage();
    refreshProfileSelector();
    GenerateStatistics();
    updateDatabaseMenuVisibility();
}
