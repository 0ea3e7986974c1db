#pragma once

#include "DormLib/cloud/cloudAccount.h"

#include <QObject>
#include <QString>

class QUrl;

// Puts one package into the folder "Quilm Shared Profiles" of the user's Google Drive with a
// resumable upload, lets anyone with the link read it and hands back its view link.
class GoogleDriveUploader : public QObject
{
    Q_OBJECT

public:
    explicit GoogleDriveUploader(QObject *parent = nullptr);
    ~GoogleDriveUploader() override;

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
    void onFolderSearchFinished();
    void onFolderCreateFinished();
    void onInitiateReplyFinished();
    void onUploadReplyFinished();
    void onPermissionReplyFinished();

private:
    void ensureFolder();
    void createFolder();
    void initiateUpload();
    void uploadToSession(const QUrl &sessionUri);
    void createPermission(const QString &fileId);
    // Reads the held reply's body and status and releases it; false when none is held.
    bool takeReply(QByteArray &body, int &status);

    CloudAccount m_account;
    QString m_folderId;
};
