#pragma once

#include <QObject>
#include <QString>

class QFile;
class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;

// Uploads one file without an account to a public file host that answers with the file's address
// and a deletion token, and can ask the host to delete that upload again.
class CloudUploader : public QObject
{
    Q_OBJECT

public:
    explicit CloudUploader(QObject *parent = nullptr);
    ~CloudUploader() override;

    void setFilePath(const QString &path) { m_filePath = path; }
    void upload();
    void cancel();
    QString fileUrl() const { return m_fileUrl; }
    QString deleteToken() const { return m_deleteToken; }
    void deleteUpload(const QString &fileUrl, const QString &token);

signals:
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void uploadFinished(const QString &shareUrl);
    void uploadFailed(const QString &errorMessage);
    void deleteFinished();
    void deleteFailed(const QString &errorMessage);

private slots:
    void onUploadReplyFinished();
    void onDeleteReplyFinished();

private:
    void cleanup();

    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    QHttpMultiPart *m_multiPart = nullptr;
    QFile *m_file = nullptr;
    QString m_filePath;
    QString m_fileUrl;
    QString m_deleteToken;
    bool m_cancelled = false;
};
