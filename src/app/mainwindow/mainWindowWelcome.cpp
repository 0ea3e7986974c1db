#include "app/mainwindow/mainWindow.h"
#include "app/mainwindow/mainWindowForm.h"

#include "pages/profileSelector.h"
#include "pages/welcome.h"

#include <QDebug>
#include <QTabWidget>

void MainWindow::createWelcomePage()
{
    WelcomeHooks hooks;
    hooks.startImport = [this]() { startImport(); };
    hooks.startOximetryImport = [this]() { startOximetryImport(); };
    hooks.showDailyPage = [this]() { showDailyPage(); };
    hooks.showOverviewPage = [this]() { showOverviewPage(); };
    hooks.showStatisticsPage = [this]() { showStatisticsPage(); };
    hooks.enableDataTabs = [this](bool enable) { enableDataTabs(enable); };
    hooks.receiver = this;
    auto *welcome = new Welcome(ui->tabWidget, hooks);
    m_welcome = welcome;
    const int selector = m_profileSelector ? ui->tabWidget->indexOf(m_profileSelector) : -1;
    ui->tabWidget->insertTab(selector + 1, welcome, tr("Welcome"));
    qDebug() << "MainWindow::createWelcomePage: created Welcome page";
}

void MainWindow::rebuildWelcomePage()
{
    if (Welcome *welcome = welcomePage())
        welcome->rebuildPage();
}

Welcome *MainWindow::welcomePage() const
{
    return static_cast<Welcome *>(m_welcome);
}

void MainWindow::showWelcomePage()
{
    if (m_welcome)
        ui->tabWidget->setCurrentWidget(m_welcome);
}
