#pragma once

#include "DormLib/cloud/cloudAccount.h"

#include <QObject>
#include <QString>

// Puts one package into the user's Dropbox in a single request and hands back a public shared link.
class DropboxUploader : public QObject
{
    Q_OBJECT

public:
    explicit DropboxUploader(QObject *parent = nullptr);
    ~DropboxUploader() override;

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
    void onUploadReplyFinished();
    void onShareLinkReplyFinished();

private:
    void startUpload();
    void createSharedLink(const QString &path);

    CloudAccount m_account;
};
