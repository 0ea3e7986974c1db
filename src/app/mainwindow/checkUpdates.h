#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>

class QEventLoop;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressDialog;

// One group's newest entry of the update-information file for this platform.
struct UpdateInfo
{
    QString platform;
    QString version;
    QString installers;
    QString notes;
    // The document had the expected root element and no XML error.
    bool readable = false;
};

// The identifier looked for among the file's platform elements.
QString platformName();
// Parses the last update-information document read for one group ("release" or "test").
UpdateInfo parseUpdateXML(const QString &group, const QString &platform);

// One update check: fetches the update-information file and builds the message about it. A check
// the user asked for waits (with a busy window) and always answers; a start-up check keeps only a
// newer-version message, which the main window shows later. Never shown itself.
class CheckUpdates : public QMainWindow
{
    Q_OBJECT

public:
    explicit CheckUpdates(QWidget *parent);
    ~CheckUpdates() override;

    void checkForUpdates(bool showIfCurrent);
    // Shows the pending message once; nothing when there is none.
    void showMessage();
    // The lower-cased versions.xml of the data folder, or empty.
    QString readLocalVersions();
    void compareVersions();

    // The rich-text message waiting to be shown; empty when none.
    QString pendingMessage() const { return m_msgIsReady ? m_msg : QString(); }
    // The last message built, also after it was shown.
    const QString &message() const { return m_msg; }

public slots:
    void replyFinished(QNetworkReply *reply);

private:
    QNetworkAccessManager *m_manager = nullptr;
    QElapsedTimer m_readTimer;
    float m_elapsedTime = 0;
    QString m_msg;
    bool m_msgIsReady = false;
    bool m_showIfCurrent = false;
    bool m_checkTestVersions = false;
    QProgressDialog *m_progress = nullptr;
    // Runs while a user-asked check waits for its reply.
    QEventLoop *m_wait = nullptr;
};
