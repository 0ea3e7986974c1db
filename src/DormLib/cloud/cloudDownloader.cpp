#include "DormLib/cloud/cloudDownloader.h"

#include "DormLib/cloud/cloudSettings.h"
#include "DormLib/common/version.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrlQuery>

namespace {

constexpr int kDefaultStallMsecs = 120000;

CloudServiceHosts &hosts()
{
    static CloudServiceHosts current;
    return current;
}

bool isLoopbackHost(const QString &host)
{
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1");
}

bool inDomain(const QString &host, const QString &domain)
{
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

} // namespace

CloudDownloader::CloudDownloader(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this)), m_stallTimer(new QTimer(this))
{
    m_stallTimer->setSingleShot(true);
    m_stallTimer->setInterval(kDefaultStallMsecs);
    connect(m_stallTimer, &QTimer::timeout, this, [this] {
        if (!m_reply)
            return;
        m_refusal = tr("No data was received for %1 seconds.").arg(m_stallTimer->interval() / 1000.0);
        qWarning() << "CloudDownloader: transfer stalled, aborting the download from"
                   << CloudRequest::linkHost(m_requestUrl.toString());
        m_reply->abort();
    });
}

CloudDownloader::~CloudDownloader()
{
    releaseReply();
    discardFile();
}

const CloudServiceHosts &CloudDownloader::serviceHosts()
{
    return hosts();
}

void CloudDownloader::setServiceHosts(const CloudServiceHosts &serviceHosts)
{
    hosts() = serviceHosts;
}

void CloudDownloader::setStallTimeout(int msecs)
{
    m_stallTimer->setInterval(msecs);
}

CloudProvider CloudDownloader::detectProvider(const QUrl &url)
{
    if (!url.isValid())
        return CloudProvider::Unknown;
    const CloudServiceHosts &h = hosts();
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host == h.oneDriveShortHost)
        return CloudProvider::OneDrive;
    if (host == h.dropboxDomain || host == h.dropboxWebHost || host == h.dropboxContentHost)
        return CloudProvider::Dropbox;
    if (host == h.googleDocsHost || host == h.googleDriveHost)
        return CloudProvider::GoogleDrive;
    if (host.endsWith(QLatin1Char('.') + h.sharePointDomain)
        || host.endsWith(QLatin1Char('.') + h.microsoftConsumerDomain))
        return CloudProvider::OneDrive;
    if (host == h.fileHost)
        return CloudProvider::FileHost;
    if (host == h.boxAppHost || host == h.boxWebHost)
        return CloudProvider::Box;
    if (host == h.protonDriveHost)
        return CloudProvider::ProtonDrive;
    if (url.path(QUrl::FullyDecoded).endsWith(QLatin1String(".quilm"), Qt::CaseInsensitive))
        return CloudProvider::DirectLink;
    return CloudProvider::Unknown;
}

bool CloudDownloader::isProviderSupported(CloudProvider provider)
{
    switch (provider) {
    case CloudProvider::Dropbox:
    case CloudProvider::GoogleDrive:
    case CloudProvider::OneDrive:
    case CloudProvider::FileHost:
    case CloudProvider::Box:
    case CloudProvider::DirectLink:
        return true;
    default:
        return false;
    }
}

QString CloudDownloader::providerName(CloudProvider provider)
{
    switch (provider) {
    case CloudProvider::Dropbox:
        return QStringLiteral("Dropbox");
    case CloudProvider::GoogleDrive:
        return QStringLiteral("Google Drive");
    case CloudProvider::OneDrive:
        return QStringLiteral("OneDrive");
    case CloudProvider::ProtonDrive:
        return QStringLiteral("Proton Drive");
    case CloudProvider::FileHost:
        return hosts().fileHost;
    case CloudProvider::Box:
        return QStringLiteral("Box");
    case CloudProvider::DirectLink:
        return QStringLiteral("Direct Link");
    default:
        return QStringLiteral("Unknown");
    }
}

QUrl CloudDownloader::directDownloadUrl(const QUrl &shareUrl, CloudProvider provider)
{
    switch (provider) {
    case CloudProvider::Dropbox: {
        QUrl url = shareUrl;
        QUrlQuery query(url);
        query.removeAllQueryItems(QStringLiteral("dl"));
        query.addQueryItem(QStringLiteral("dl"), QStringLiteral("1"));
        url.setQuery(query);
        return url;
    }
    case CloudProvider::GoogleDrive: {
        static const QRegularExpression fileId(QStringLiteral("/file/d/([^/]+)"));
        QString id = fileId.match(shareUrl.path(QUrl::FullyDecoded)).captured(1);
        if (id.isEmpty())
            id = QUrlQuery(shareUrl).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
        if (id.isEmpty())
            return QUrl();
        QUrl url = hosts().googleDriveDownload;
        url.setPath(QStringLiteral("/uc"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("export"), QStringLiteral("download"));
        query.addQueryItem(QStringLiteral("id"), id);
        url.setQuery(query);
        return url;
    }
    case CloudProvider::OneDrive: {
        QString encoded = QString::fromLatin1(shareUrl.toString().toUtf8().toBase64());
        encoded.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('+'), QLatin1Char('-'));
        while (encoded.endsWith(QLatin1Char('=')))
            encoded.chop(1);
        QUrl url = hosts().oneDriveApi;
        url.setPath(QStringLiteral("/v1.0/shares/u!%1/root/content").arg(encoded));
        return url;
    }
    case CloudProvider::Box: {
        QUrl url = shareUrl;
        QString path = url.path(QUrl::FullyDecoded);
        if (!path.endsWith(QLatin1String("/download"))) {
            if (!path.endsWith(QLatin1Char('/')))
                path += QLatin1Char('/');
            path += QLatin1String("download");
        }
        url.setPath(path, QUrl::DecodedMode);
        return url;
    }
    case CloudProvider::FileHost:
    case CloudProvider::DirectLink:
        return shareUrl;
    default:
        return QUrl();
    }
}

void CloudDownloader::setUrl(const QUrl &url)
{
    m_url = url;
    m_provider = detectProvider(url);
}

void CloudDownloader::startDownload()
{
    m_cancelled = false;
    m_refusal.clear();
    if (!m_url.isValid() || m_url.isEmpty()) {
        emit downloadFailed(tr("Invalid URL."));
        return;
    }
    if (m_url.scheme() != QLatin1String("https") && !isLoopbackHost(m_url.host(QUrl::FullyDecoded))) {
        emit downloadFailed(tr("Only HTTPS URLs are supported for security reasons."));
        return;
    }
    if (!isProviderSupported(m_provider)) {
        if (m_provider == CloudProvider::ProtonDrive)
            emit downloadFailed(tr("Proton Drive share links cannot be downloaded directly because files are "
                                   "end-to-end encrypted and require browser-based decryption.\n\nPlease download "
                                   "the file in your browser and use the Local File option."));
        else
            emit downloadFailed(tr("Quilm does not recognize this URL as a supported cloud service.\n\nPlease "
                                   "download the file in your browser and use the Local File option.\n\nSupported "
                                   "services: Dropbox, Google Drive, OneDrive, Box, ")
                                + hosts().fileHost + tr(", or any direct link to a .quilm file."));
        return;
    }
    const QUrl direct = directDownloadUrl(m_url, m_provider);
    if (!direct.isValid() || direct.isEmpty()) {
        emit downloadFailed(tr("Could not determine a download URL from the share link."));
        return;
    }
    qDebug() << "CloudDownloader: provider =" << providerName(m_provider) << "download from"
             << CloudRequest::linkHost(direct.toString());

    m_file = new QTemporaryFile(QStandardPaths::writableLocation(QStandardPaths::TempLocation)
                                    + QStringLiteral("/quilm_download_XXXXXX.quilm"),
                                this);
    m_file->setAutoRemove(false);
    if (!m_file->open()) {
        const QString error = m_file->errorString();
        delete m_file;
        m_file = nullptr;
        emit downloadFailed(tr("Could not create temporary file:\n%1").arg(error));
        return;
    }
    m_localPath = QFileInfo(m_file->fileName()).absoluteFilePath();
    startRequest(direct);
}

void CloudDownloader::startRequest(const QUrl &url)
{
    m_requestUrl = url;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quilm/%1").arg(getVersion().toString()));
    // Each redirect is checked: never from HTTPS to HTTP, and only within the service's own domains.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &CloudDownloader::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &CloudDownloader::onReplyFinished);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &CloudDownloader::downloadProgress);
    connect(m_reply, &QNetworkReply::downloadProgress, m_stallTimer, qOverload<>(&QTimer::start));
    connect(m_reply, &QNetworkReply::redirected, this, &CloudDownloader::onRedirected);
    m_stallTimer->start();
}

void CloudDownloader::onRedirected(const QUrl &target)
{
    if (!m_reply)
        return;
    const QString host = target.host(QUrl::FullyDecoded).toLower();
    bool allowed = !(m_requestUrl.scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https"))
                   && (target.scheme() == QLatin1String("https") || isLoopbackHost(host));
    if (allowed) {
        const QString own = directDownloadUrl(m_url, m_provider).host(QUrl::FullyDecoded).toLower();
        bool known = host == own;
        for (const QString &domain : hosts().redirectDomains.value(m_provider))
            known = known || inDomain(host, domain);
        allowed = known;
    }
    if (!allowed) {
        qWarning() << "CloudDownloader: refusing redirect to" << CloudRequest::linkHost(target.toString());
        m_refusal = tr("Redirect to %1 refused.").arg(target.toString(QUrl::RemoveQuery | QUrl::RemovePath));
        m_reply->abort();
        return;
    }
    m_requestUrl = target;
    emit m_reply->redirectAllowed();
}

void CloudDownloader::onReadyRead()
{
    m_stallTimer->start();
    if (m_reply && m_file)
        m_file->write(m_reply->readAll());
}

void CloudDownloader::releaseReply()
{
    m_stallTimer->stop();
    if (!m_reply)
        return;
    disconnect(m_reply, nullptr, this, nullptr);
    disconnect(m_reply, nullptr, m_stallTimer, nullptr);
    m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
}

void CloudDownloader::discardFile()
{
    if (!m_file)
        return;
    m_file->close();
    QFile::remove(m_file->fileName());
    delete m_file;
    m_file = nullptr;
}

void CloudDownloader::cancel()
{
    m_cancelled = true;
    if (m_reply)
        m_reply->abort();
}

void CloudDownloader::onReplyFinished()
{
    if (!m_reply)
        return;
    if (m_cancelled) {
        releaseReply();
        discardFile();
        emit downloadFailed(tr("Download was cancelled."));
        return;
    }
    if (m_reply->error() != QNetworkReply::NoError || !m_refusal.isEmpty()) {
        const QString error = m_refusal.isEmpty() ? m_reply->errorString() : m_refusal;
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString message = status > 0 && m_refusal.isEmpty()
                                    ? tr("Download failed (HTTP %1): %2").arg(status).arg(error)
                                    : tr("Download failed: %1").arg(error);
        releaseReply();
        discardFile();
        emit downloadFailed(message);
        return;
    }
    if (m_file) {
        m_file->write(m_reply->readAll());
        m_file->flush();
        m_file->close();
    }
    const QFileInfo info(m_localPath);
    if (info.exists() && info.size() > 0) {
        qDebug() << "CloudDownloader: download complete," << info.size() << "bytes saved to" << m_localPath;
        releaseReply();
        delete m_file;
        m_file = nullptr;
        emit downloadFinished(m_localPath);
        return;
    }
    discardFile();
    releaseReply();
    emit downloadFailed(tr("Downloaded file is empty. The share link may have expired or the file may not be "
                           "publicly accessible."));
}
