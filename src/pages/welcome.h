#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>

class QResizeEvent;
class QScrollArea;
struct WelcomeForm;

// What the page asks of the window that owns it. Each may be left empty; the page checks first.
struct WelcomeHooks
{
    std::function<void()> startImport;
    std::function<void()> startOximetryImport;
    std::function<void()> showDailyPage;
    std::function<void()> showOverviewPage;
    std::function<void()> showStatisticsPage;
    // Enables or disables the Daily, Overview and Statistics tabs.
    std::function<void(bool enable)> enableDataTabs;
    // The context of the posted page switches: a switch is dropped once it is deleted.
    QObject *receiver = nullptr;
};

// The start page of an open profile (p_profile): buttons to the main tasks, a summary of the last
// CPAP night and a line on the latest oximetry. Everything is recomputed by rebuildPage.
class Welcome : public QWidget
{
    Q_OBJECT

public:
    explicit Welcome(QWidget *parent, const WelcomeHooks &hooks = WelcomeHooks());
    ~Welcome() override;

    void rebuildPage();

    // The summary of the last CPAP night, or the hints for a first import; puts that night's
    // device picture into the CPAP icon.
    QString GenerateCPAPHTML();
    // The line on the latest oximetry; shows or hides the oximetry picture and panel.
    QString GenerateOxiHTML();

    // How a night's value stands to its average: "under", "over", "equal to" or "reasonably close to".
    static QString comparisonWord(float value, float average);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void on_importButton_clicked();
    void on_oximetryButton_clicked();
    void on_dailyButton_clicked();
    void on_overviewButton_clicked();
    void on_statisticsButton_clicked();

private:
    void fitSummaryPanels();
    void postPageSwitch(const std::function<void()> &hook);

    WelcomeHooks m_hooks;
    QPixmap m_maskPixmap;
    QScrollArea *m_scroll = nullptr;
    WelcomeForm *ui = nullptr;
};
