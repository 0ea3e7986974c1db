#pragma once

#include "DormLib/cloud/cloudAccount.h"

#include <QObject>
#include <QString>

class QUrl;

// Puts one package into "Quilm Shared Profiles" of the user's OneDrive through an upload session
// and hands back an anonymous view link. The share dialog keeps one but offers no destination for it.
class OneDriveUploader : public QObject
{
    Q_OBJECT

public:
    explicit OneDriveUploader(QObject *parent = nullptr);
    ~OneDriveUploader() override;

    void setFilePath(const QString &path) { m_account.filePath = path; }
    bool isAuthenticated() const { return m_account.isAuthenticated(); }
    void authenticate();
    void signOut() { m_account.signOut(); }
    void upload();
    void cancel() { m_account.cancel(); }
    QString shareUrl() const { return m_account.shareUrl; }

signals:
    void authComplete(bool success);
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void uploadFinished(const QString &shareUrl);
    void uploadFailed(const QString &errorMessage);

private slots:
    void onAuthenticated(const QString &accessToken);
    void onAuthFailed(const QString &error);
    void onUploadSessionReplyFinished();
    void onUploadReplyFinished();
    void onShareLinkReplyFinished();

private:
    void createUploadSession();
    void uploadToSession(const QUrl &uploadUrl);
    void createShareLink(const QString &itemId);

    CloudAccount m_account;
};
