#pragma once

#include <QString>

#include <functional>

class OAuth2Handler;
class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QObject;
struct OAuth2Config;

// The sign-in and request bookkeeping that the Dropbox, Google Drive and OneDrive uploaders share:
// each holds one and keeps its own signals and provider requests.
class CloudAccount
{
public:
    // owner: the uploader, parent of the handler and the network manager.
    CloudAccount(QObject *owner, const OAuth2Config &config, const QString &provider);

    // What an upload or a sign-in call is to do next.
    enum class Next { Fail, RunNow, Wait };

    bool isAuthenticated() const;
    // Drops a waiting upload; RunNow when the token is still valid, else a refresh or a browser
    // sign-in is under way (Wait).
    Next authenticate();
    void signOut();
    // Clears the cancelled flag and the share URL; Fail when there is no file path, RunNow with a
    // valid token, else Wait with the upload pending on a refresh or a browser sign-in.
    Next startUpload();
    // startUpload, then the provider's first step at once, or fail with the missing-path message.
    void upload(const std::function<void()> &firstStep, const std::function<void(const QString &)> &fail);
    // After a sign-in: saves the tokens; true when a waiting upload is to run now.
    bool takePendingAfterSignIn();
    // After a failed sign-in: drops a waiting upload.
    void signInFailed() { pendingUpload = false; }
    // Aborts the request in flight, which then ends through its handler.
    void cancel();
    // Disconnects the request from the uploader, deletes it later and closes the file.
    void release();
    // Opens the file at filePath for the transfer; on failure the message to report.
    bool openFile(QString &error);
    QByteArray bearer() const;

    QObject *owner;
    QString provider;
    OAuth2Handler *handler = nullptr;
    QNetworkAccessManager *manager = nullptr;
    QNetworkReply *reply = nullptr;
    QFile *file = nullptr;
    QString filePath;
    QString shareUrl;
    bool pendingUpload = false;
    bool cancelled = false;
};
