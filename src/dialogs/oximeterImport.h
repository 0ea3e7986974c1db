#pragma once

#include "dialogs/oximeterImportForm.h"

#include <QDialog>
#include <QFileDialog>
#include <QList>
#include <QTimer>

#include <functional>

class Day;
class EventList;
class Machine;
class Profile;
class QUrl;
class SerialOximeter;
class Session;
class SessionStrip;
class gGraph;
class gGraphView;
class gLineChart;

// What the oximeter wizard takes from its owner besides the profile.
struct OximeterImportHooks
{
    // Added to the file chooser's options.
    QFileDialog::Options fileDialogOptions;
    // A passing notice (text, title, ms); none: the notice is only logged.
    std::function<void(const QString &, const QString &, int)> showNotification;
    // Picks the file to import, starting in folder; none: the file chooser of the prompt layer.
    std::function<QString(const QString &folder)> chooseFile;
    // Runs after a recording was stored: the owner enables its data pages and reloads them.
    std::function<void()> dataSaved;
};

// The wizard that brings one pulse-oximeter recording into the profile: from the device's memory,
// recorded live, or from another program's file. The user picks the recording and its start
// (the oximeter's clock, a CPAP session of the night, or by hand); the save stores it as a session
// of an oximeter machine. GUI thread only; run modally.
class OximeterImport : public QDialog
{
    Q_OBJECT

public:
    OximeterImport(Profile *profile, QWidget *parent = nullptr, OximeterImportHooks hooks = {});
    ~OximeterImport() override;

    // Logs text, appends it to the log box and shows it in both status lines.
    void updateStatus(const QString &text);

    // Milliseconds detectOximeter waits for a device (30000 by default).
    void setDetectionTimeout(int ms) { m_detectTimeoutMs = ms; }

private slots:
    void on_nextButton_clicked();
    void on_informationButton_clicked();
    void on_skipWelcomeCheckbox_clicked(bool checked);
    void on_oximeterType_currentIndexChanged(int index);
    void on_cms50SyncTime_clicked(bool checked);
    void on_cms50CheckName_clicked(bool checked);
    void on_cms50DeviceName_textEdited(const QString &text);
    void on_textBrowser_anchorClicked(const QUrl &url);
    void on_directImportButton_clicked();
    void on_fileImportButton_clicked();
    void on_liveImportButton_clicked();
    void on_retryButton_clicked();
    void on_stopButton_clicked();
    void on_cancelButton_clicked();
    void on_chooseSessionButton_clicked();
    void on_syncButton_clicked();
    void on_saveButton_clicked();
    void on_calendarWidget_clicked(const QDate &date);
    void on_calendarWidget_selectionChanged();
    void on_sessionBackButton_clicked();
    void on_sessionForwardButton_clicked();
    void on_radioSyncCPAP_clicked();
    void on_radioSyncOximeter_clicked();
    void on_showLiveGraphs_clicked(bool checked);

    void doUpdateProgress(int value, int max);
    void finishedImport(SerialOximeter *oximeter);
    void chooseSession();
    void onSessionSelected(Session *session);
    void on_updatePlethy(const QByteArray &samples);
    void updateLiveDisplay();
    void finishedRecording();

private:
    SerialOximeter *detectOximeter();
    void doImport();
    // The calendar rule: the start's date becomes date, from a CPAP session or the oximeter.
    void syncToDate(const QDate &date);
    // The view's text while it has nothing to draw.
    void setLiveText(const QString &text);
    // Builds the live view on the first recording: the plethysmogram graph, or a line of text where
    // the window cannot hold the graph engine's OpenGL widget.
    void createLiveView();
    // Lets the view show the scratch day, or nothing before the day or its session is deleted.
    void showLiveDay(Day *day);
    // Moves the graph to the last 20 s of the recording and redraws it.
    void scrollLiveGraph();
    // Gives the live session the chosen start.
    void completeLiveSession(quint32 startSeconds);

    OximeterImportForm ui;
    Profile *m_profile;
    OximeterImportHooks m_hooks;
    SerialOximeter *oximodule = nullptr;
    Session *session = nullptr;
    Day *dummyday = nullptr;
    EventList *plethy = nullptr;
    SessionStrip *sessbar = nullptr;
    gGraphView *m_liveView = nullptr;
    gGraph *m_plethyGraph = nullptr;
    gLineChart *m_plethyChart = nullptr;
    QLabel *m_liveText = nullptr; // only without the view
    QTimer m_liveTimer;
    qint64 liveStartTime = 0;
    qint64 liveEndTime = 0;
    int importMode = 0;
    // The file a file import read; its recording's source once saved.
    QString m_fileName;
    int pulse = -1;
    int spo2 = -1;
    bool m_deviceListed = false;
    QList<int> m_chosenRecordings;
    int m_detectTimeoutMs = 30000;
};
