#include "app/mainwindow/mainWindow.h"

#include "app/mainwindow/mainWindowForm.h"
#include "app/mainwindow/platform/urlOpener.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/logger.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/profile.h"
#include "graphs/gGraphView.h"
#include "pages/daily.h"
#include "pages/narrowBarButtons.h"
#include "pages/overview.h"
#include "pages/profileSelector.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMutex>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionToolBox>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolBox>
#include <QUrl>
#include <QUrlQuery>
#include <QtMath>

#include <algorithm>
#include <memory>

namespace {

const QString kHelpServerKey = QStringLiteral("HelpServer");

// The width the pages' column takes with the tool bars' texts whole: the widest page, beside the
// frames around the pages as the shown page has them (their least size counts a little less).
int pagesWidthWithTexts(const QWidget *column, const QTabWidget *tabs)
{
    int widest = 0;
    for (int i = 0; i < tabs->count(); ++i) {
        const QWidget *page = tabs->widget(i);
        widest = qMax(widest, page->minimumSizeHint().width() + NarrowBarButtons::widthForTexts(page));
    }
    const QWidget *shown = tabs->currentWidget();
    return widest + (shown && shown->isVisible() ? column->width() - shown->width() : 0);
}

// A page of the online guide's wiki. No site is built in: its host comes from the setting
// "HelpServer" (an address such as "https://help.example.org", or the host name alone), and it is
// reached over HTTPS only. Invalid when the setting is empty or names no usable host.
QUrl wikiPage(const QString &title)
{
    const QString setting = QSettings().value(kHelpServerKey).toString().trimmed();
    if (setting.isEmpty())
        return {};
    const QUrl given(setting.contains(QLatin1String("://")) ? setting : QStringLiteral("https://") + setting,
                     QUrl::StrictMode);
    if (!given.isValid() || given.host().isEmpty() || given.scheme() != QLatin1String("https")) {
        qWarning().noquote() << QStringLiteral("The setting %1 is not an HTTPS address: %2").arg(kHelpServerKey, setting);
        return {};
    }
    QUrl url;
    url.setScheme(given.scheme());
    url.setHost(given.host());
    url.setPort(given.port());
    url.setPath(QStringLiteral("/wiki/index.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("title"), title);
    url.setQuery(query);
    return url;
}

} // namespace

void MainWindow::on_dailyButton_clicked()
{
    if (!m_daily)
        return;
    // Queued: the click finishes before the page is built up.
    QTimer::singleShot(0, this, [this]() {
        if (!m_daily)
            return;
        ui->tabWidget->setCurrentWidget(m_daily);
        m_daily->RedrawGraphs();
    });
}

void MainWindow::on_overviewButton_clicked()
{
    if (!m_overview)
        return;
    QTimer::singleShot(0, this, [this]() {
        if (m_overview)
            ui->tabWidget->setCurrentWidget(m_overview);
    });
}

void MainWindow::on_profilesButton_clicked()
{
    if (m_profileSelector)
        ui->tabWidget->setCurrentWidget(m_profileSelector);
}

void MainWindow::on_helpButton_clicked()
{
    messageBoxInformation(this, txtTitleError, tr("No help is available."), QMessageBox::Ok, QMessageBox::NoButton);
}

void MainWindow::on_actionView_Statistics_triggered()
{
    showStatisticsPage();
}

void MainWindow::on_action_CycleTabs_triggered()
{
    qDebug() << "Switching Tabs";
    const int next = ui->tabWidget->currentIndex() + 1;
    ui->tabWidget->setCurrentIndex(next < ui->tabWidget->count() ? next : 0);
}

void MainWindow::on_action_Fullscreen_triggered()
{
    // Maximised rather than full screen: the window keeps its frame.
    if (ui->action_Fullscreen->isChecked())
        showMaximized();
    else
        showNormal();
}

void MainWindow::on_actionDebug_toggled(bool checked)
{
    if (appSettings)
        appSettings->setShowDebug(checked);
    // The logger hands lines to the pane under this lock.
    QMutex *lock = logger ? &logger->lineLock() : nullptr;
    if (lock)
        lock->lock();
    ui->logText->setVisible(checked);
    if (lock)
        lock->unlock();
}

void MainWindow::resetShownGraphs(int graphOrder)
{
    QWidget *current = ui->tabWidget->currentWidget();
    if (m_daily && current == m_daily) {
        if (graphOrder == 0)
            m_daily->ResetGraphLayout();
        else
            m_daily->resetGraphOrder(graphOrder);
    }
    if (Overview *page = overview(); page && current == page) {
        if (graphOrder == 0)
            page->resetGraphLayout();
        else
            page->resetGraphOrder(graphOrder);
    }
}

void MainWindow::on_action_Reset_Graph_Layout_triggered()
{
    resetShownGraphs(0);
}

void MainWindow::on_action_Standard_Graph_Order_triggered()
{
    resetShownGraphs(1);
}

void MainWindow::on_action_Advanced_Graph_Order_triggered()
{
    resetShownGraphs(2);
}

void MainWindow::on_actionLine_Cursor_toggled(bool checked)
{
    if (appSettings)
        appSettings->setLineCursorMode(checked);
    if (m_daily && ui->tabWidget->currentWidget() == m_daily)
        m_daily->graphView()->timedRedraw(0);
    if (Overview *page = overview(); page && ui->tabWidget->currentWidget() == page)
        page->graphView->timedRedraw(0);
}

void MainWindow::on_actionPie_Chart_toggled(bool checked)
{
    if (appSettings)
        appSettings->setEnablePieChart(checked);
    if (!m_setupInProgress && m_daily)
        m_daily->reloadSidebarHtml();
}

void MainWindow::on_actionLeft_Daily_Sidebar_toggled(bool checked)
{
    if (m_daily)
        m_daily->setSidebarVisible(checked);
}

void MainWindow::on_actionDaily_Calendar_toggled(bool checked)
{
    if (m_daily)
        m_daily->setCalendarVisible(checked);
}

void MainWindow::on_action_Sidebar_Toggle_toggled(bool visible)
{
    ui->toolBox->setVisible(visible);
    if (visible)
        restoreSidebarWidth();
    if (appSettings)
        appSettings->setRightSidebarVisible(visible);
}

void MainWindow::fitSidebarMinimum()
{
    QToolBox *box = ui->toolBox;
    // A section title beside its icon, in the chosen title's italics (bold in some styles). The
    // sidebar's style sheet sets the icons' size; the style underneath keeps room aside for its
    // own marks and puts 4 px before the icon, 6 after it and 4 after the text.
    QFont chosen = box->font();
    chosen.setItalic(true);
    chosen.setBold(true);
    const QFontMetrics titleMetrics(chosen);
    const int icon = box->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, box);
    int width = 0;
    for (const QAbstractButton *title : box->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        QStyleOptionToolBox tab;
        tab.initFrom(title);
        tab.rect = QRect(0, 0, 1000, title->height());
        tab.text = title->text();
        const int aside = tab.rect.width()
            - QApplication::style()->subElementRect(QStyle::SE_ToolBoxTabContents, &tab, title).width();
        width = qMax(width, aside + 4 + icon + 4 + 2 + titleMetrics.horizontalAdvance(title->text()) + 4);
    }
    // The records panel's longest word, beside the panel's frame and scroll bar.
    std::unique_ptr<QTextDocument> narrowest(ui->recordsBox->document()->clone());
    QTextOption option = narrowest->defaultTextOption();
    option.setWrapMode(QTextOption::WordWrap);
    narrowest->setDefaultTextOption(option);
    narrowest->setTextWidth(0);
    const int words = qCeil(narrowest->size().width()) + 2 * ui->recordsBox->frameWidth()
        + ui->recordsBox->verticalScrollBar()->sizeHint().width();
    box->setMinimumWidth(2 * box->frameWidth() + qMax(width, words));
}

void MainWindow::restoreSidebarWidth()
{
    QSplitter *splitter = ui->mainsplitter;
    const int stored = appSettings ? appSettings->rightPanelWidth() : 0;
    const int wanted = qMax(stored, ui->toolBox->minimumWidth());
    // The pages give up room only down to their own minimum; the window widens for the rest, as
    // far as its screen allows, and first for the room their tool bars' texts take.
    const int pages = std::max({ui->logsplitter->minimumWidth(), ui->logsplitter->minimumSizeHint().width(),
                                pagesWidthWithTexts(ui->logsplitter, ui->tabWidget)});
    const int missing = pages + splitter->handleWidth() + wanted - splitter->width();
    if (missing > 0 && !isMaximized() && !isFullScreen()) {
        const QRect available = screen() ? screen()->availableGeometry() : QRect();
        const int frame = frameGeometry().width() - width();
        const int grow = available.isEmpty() ? missing : qMin(missing, available.width() - frame - width());
        if (grow > 0) {
            resize(width() + grow, height());
            if (!available.isEmpty() && frameGeometry().right() > available.right())
                move(qMax(available.left(), available.right() + 1 - frameGeometry().width()), frameGeometry().top());
        }
    }
    const int room = splitter->width() - splitter->handleWidth();
    const int width = qMax(ui->toolBox->minimumWidth(), qMin(wanted, room - pages));
    splitter->setSizes({qMax(0, room - width), width});
}

void MainWindow::on_toolBox_currentChanged(int index)
{
    if (appSettings)
        appSettings->setRightSidebarPanel(index);
}

void MainWindow::on_mainsplitter_splitterMoved(int, int)
{
    // The sidebar's width, whichever handle position the signal reports.
    const QList<int> sizes = ui->mainsplitter->sizes();
    if (appSettings && sizes.size() > 1)
        appSettings->setRightPanelWidth(sizes.at(1));
}

void MainWindow::on_actionShowPersonalData_toggled(bool checked)
{
    if (!p_profile) {
        messageBoxInformation(this, QStringLiteral("Quilm"),
                              tr("You must select and open the profile you wish to modify"), QMessageBox::Ok,
                              QMessageBox::NoButton);
        return;
    }
    if (appSettings)
        appSettings->setShowPersonalData(checked);
    if (!m_setupInProgress)
        GenerateStatistics();
}

void MainWindow::on_actionShow_Performance_Counters_toggled(bool checked)
{
    if (appSettings)
        appSettings->setShowPerformance(checked);
}

void MainWindow::aboutBoxLinkClicked(const QUrl &url)
{
    urlOpener().openUrl(url);
}

void MainWindow::openWikiPageAsked(const QString &question, const QString &title, const QString &noAddress)
{
    const QUrl page = wikiPage(title);
    if (!page.isValid()) {
        messageBoxInformation(this, txtTitleInformation, noAddress, QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    if (messageBoxQuestion(this, txtTitleQuestion, question, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok)
        == QMessageBox::Ok)
        urlOpener().openUrl(page);
}

void MainWindow::on_actionOnline_Users_Guide_triggered()
{
    openWikiPageAsked(tr("The User's Guide will open in your default browser"), QStringLiteral("Quilm_Help"),
                      tr("There is no address for the online guide configured, so Quilm cannot open it."));
}

void MainWindow::on_actionSleep_Disorder_Terms_Glossary_triggered()
{
    openWikiPageAsked(tr("The Glossary will open in your default browser"), QStringLiteral("Definitions"),
                      tr("There is no address for the Sleep Disorder Terms Glossary configured, so Quilm cannot "
                         "open it."));
}

void MainWindow::on_action_Frequently_Asked_Questions_triggered()
{
    messageBoxInformation(this, txtTitleInformation, tr("The FAQ is not yet implemented"), QMessageBox::Ok,
                          QMessageBox::NoButton);
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    Q_UNUSED(event);
}

void MainWindow::showDailyPage()
{
    if (!m_daily)
        return;
    qDebug() << "Set current Widget to Daily";
    ui->tabWidget->setCurrentWidget(m_daily);
}

void MainWindow::showOverviewPage()
{
    if (m_overview)
        ui->tabWidget->setCurrentWidget(m_overview);
}

void MainWindow::showStatisticsPage()
{
    ui->tabWidget->setCurrentWidget(ui->statisticsTab);
}

void MainWindow::startImport()
{
    on_action_Import_Data_triggered();
}

void MainWindow::startOximetryImport()
{
    on_oximetryButton_clicked();
}
