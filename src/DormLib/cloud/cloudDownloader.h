#pragma once

#include "DormLib/cloud/cloudProvider.h"

#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;
class QTimer;

// Fetches a backup package that somebody shared through a cloud link into a new temporary file.
// One object serves one download, which ends in exactly one downloadFinished or downloadFailed
// unless the object is destroyed first (which removes a partial file without a signal).
class CloudDownloader : public QObject
{
    Q_OBJECT

public:
    explicit CloudDownloader(QObject *parent = nullptr);
    ~CloudDownloader() override;

    static CloudProvider detectProvider(const QUrl &url);
    static bool isProviderSupported(CloudProvider provider);
    static QString providerName(CloudProvider provider);
    // The URL that returns the file's bytes; an empty URL when there is none.
    static QUrl directDownloadUrl(const QUrl &shareUrl, CloudProvider provider);

    static const CloudServiceHosts &serviceHosts();
    static void setServiceHosts(const CloudServiceHosts &hosts);

    void setUrl(const QUrl &url);
    void startDownload();
    void cancel();
    QString localPath() const { return m_localPath; }

    // A transfer that receives nothing for this long fails; the default suits slow links.
    void setStallTimeout(int msecs);

signals:
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void downloadFinished(const QString &localPath);
    void downloadFailed(const QString &errorMessage);

private slots:
    void onReadyRead();
    void onReplyFinished();

private:
    void startRequest(const QUrl &url);
    void onRedirected(const QUrl &target);
    void releaseReply();
    void discardFile();

    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    QTemporaryFile *m_file = nullptr;
    QUrl m_url;
    CloudProvider m_provider = CloudProvider::Unknown;
    QString m_localPath;
    bool m_cancelled = false;
    QString m_refusal;
    QTimer *m_stallTimer = nullptr;
    QUrl m_requestUrl;
};
