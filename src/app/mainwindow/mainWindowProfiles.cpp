// The main window's side of the profile selector page and the profile wizard.

#include "app/mainwindow/mainWindow.h"

#include "app/mainwindow/mainWindowForm.h"
#include "dialogs/newProfile.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/profile.h"
#include "pages/daily.h"
#include "pages/profileSelector.h"

#include <QDebug>
#include <QTabWidget>

namespace {

NewProfileHooks wizardHooks(MainWindow *window)
{
    NewProfileHooks hooks;
    hooks.updateWeight = [window]() {
        if (Daily *daily = window->dailyPage())
            daily->updateWeight();
    };
    hooks.generateStatistics = [window]() { window->GenerateStatistics(); };
    hooks.closeCurrentProfile = [window]() { window->closeCurrentProfile(); };
    hooks.restartApplication = [window]() { window->RestartApplication(QString()); };
    hooks.refreshProfileSelector = [window]() { window->refreshProfileSelector(); };
    return hooks;
}

} // namespace

void MainWindow::setupProfileSelector()
{
    if (!m_profileSelector) {
        m_profileSelector = new ProfileSelector(ui->tabWidget);
        m_profileSelector->setObjectName(QStringLiteral("profileSelector"));
        ProfileSelectorHooks hooks;
        hooks.openProfile = [this](const QString &name) { return OpenProfile(name); };
        hooks.closeCurrentProfile = [this]() { closeCurrentProfile(); };
        hooks.runProfileWizard = [this](QWidget *parent, const QString &name) {
            return runProfileWizard(parent, name);
        };
        m_profileSelector->setHooks(hooks);
        ui->tabWidget->insertTab(0, m_profileSelector, txtProfile);
    }
    m_profileSelector->updateProfileList();
}

QString MainWindow::selectedProfileName() const
{
    return m_profileSelector ? m_profileSelector->selectedProfile() : QString();
}

void MainWindow::refreshProfileSelector()
{
    if (m_profileSelector)
        m_profileSelector->updateProfileList();
}

int MainWindow::runProfileWizard(QWidget *parent, const QString &name)
{
    NewProfile wizard(parent, name);
    wizard.setHooks(wizardHooks(this));
    if (name.isEmpty())
        wizard.skipWelcomePage();
    else
        wizard.edit(name);
    wizard.setWindowModality(Qt::ApplicationModal);
    wizard.setModal(true);
    return wizard.exec();
}

void MainWindow::on_action_Edit_Profile_triggered()
{
    const QString name = p_profile ? (appSettings ? appSettings->profile() : QString()) : selectedProfileName();
    if (name.isEmpty())
        return;
    // Made without a name: a changed name saves into the profile of that name, no rename.
    NewProfile wizard(this);
    wizard.setHooks(wizardHooks(this));
    wizard.edit(name);
    wizard.setWindowModality(Qt::ApplicationModal);
    wizard.setModal(true);
    wizard.exec();
    qDebug() << "MainWindow::on_action_Edit_Profile_triggered: the profile wizard closed";
}
