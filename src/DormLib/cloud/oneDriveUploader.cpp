#include "DormLib/cloud/oneDriveUploader.h"

#include "DormLib/cloud/cloudSettings.h"
#include "DormLib/cloud/oauth2Handler.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

const QString kFolderName = QStringLiteral("Quilm Shared Profiles");
const qint64 kMaxUploadBytes = 62914560; // 60 MiB in one request

OAuth2Config oneDriveConfig()
{
    const QString signIn = CloudSettings::text(QStringLiteral("OneDrive/signInUrl"),
                                               QStringLiteral("https://login.microsoftonline.com"));
    OAuth2Config config;
    config.authorizationUrl = QUrl(signIn + QStringLiteral("/common/oauth2/v2.0/authorize"));
    config.tokenUrl = QUrl(signIn + QStringLiteral("/common/oauth2/v2.0/token"));
    config.clientId = CloudSettings::text(QStringLiteral("OneDrive/clientId"),
                                          QStringLiteral("YOUR_AZURE_CLIENT_ID_HERE"));
    config.scope = QStringLiteral("Files.ReadWrite offline_access");
    config.callbackTimeoutMs = CloudSettings::signInTimeoutMs();
    return config;
}

QString graphBase()
{
    return CloudSettings::text(QStringLiteral("OneDrive/graphUrl"), QStringLiteral("https://graph.microsoft.com"));
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

OneDriveUploader::OneDriveUploader(QObject *parent)
    : QObject(parent)
    , m_account(this, oneDriveConfig(), QStringLiteral("OneDrive"))
{
    connect(m_account.handler, &OAuth2Handler::authenticated, this, &OneDriveUploader::onAuthenticated);
    connect(m_account.handler, &OAuth2Handler::authFailed, this, &OneDriveUploader::onAuthFailed);
}

OneDriveUploader::~OneDriveUploader()
{
    m_account.release();
}

void OneDriveUploader::authenticate()
{
    if (m_account.authenticate() == CloudAccount::Next::RunNow)
        emit authComplete(true);
}

void OneDriveUploader::upload()
{
    m_account.upload([this] { createUploadSession(); }, [this](const QString &error) { emit uploadFailed(error); });
}

void OneDriveUploader::onAuthenticated(const QString &)
{
    const bool run = m_account.takePendingAfterSignIn();
    emit authComplete(true);
    if (run)
        createUploadSession();
}

void OneDriveUploader::onAuthFailed(const QString &error)
{
    m_account.signInFailed();
    emit authComplete(false);
    emit uploadFailed(tr("OneDrive authentication failed: %1").arg(error));
}

void OneDriveUploader::createUploadSession()
{
    const QFileInfo info(m_account.filePath);
    if (!info.exists()) {
        emit uploadFailed(tr("File does not exist: %1").arg(m_account.filePath));
        return;
    }
    if (info.size() > kMaxUploadBytes) {
        emit uploadFailed(tr("File is too large for OneDrive upload (%1 MB). Maximum is 60 MB.")
                              .arg(QString::number(info.size() / 1048576.0, 'f', 1)));
        return;
    }
    const QUrl url(graphBase() + QStringLiteral("/v1.0/me/drive/root:/") + kFolderName + QLatin1Char('/')
                       + info.fileName() + QStringLiteral(":/createUploadSession"),
                   QUrl::TolerantMode);
    QJsonObject item;
    item.insert(QStringLiteral("@microsoft.graph.conflictBehavior"), QStringLiteral("rename"));
    QJsonObject body;
    body.insert(QStringLiteral("item"), item);
    QNetworkRequest request = CloudRequest::make(url);
    request.setRawHeader("Authorization", m_account.bearer());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    qDebug() << "OneDriveUploader: creating upload session for" << info.fileName() << "(" << info.size() << "bytes)";
    m_account.reply = m_account.manager->post(request, compact(body));
    connect(m_account.reply, &QNetworkReply::finished, this, &OneDriveUploader::onUploadSessionReplyFinished);
}

void OneDriveUploader::onUploadSessionReplyFinished()
{
    QNetworkReply *reply = m_account.reply;
    if (!reply)
        return;
    const QByteArray body = CloudRequest::body(reply);
    const int status = CloudRequest::httpStatus(reply);
    m_account.release();
    if (m_account.cancelled) {
        emit uploadFailed(tr("Upload was cancelled."));
        return;
    }
    if (status == 200) {
        const QUrl uploadUrl(CloudRequest::jsonString(body, {QStringLiteral("uploadUrl")}));
        if (!uploadUrl.isValid() || uploadUrl.isEmpty()) {
            emit uploadFailed(tr("OneDrive did not return an upload URL."));
            return;
        }
        qDebug() << "OneDriveUploader: upload session created, uploading file...";
        uploadToSession(uploadUrl);
        return;
    }
    QString message;
    if (status == 401) {
        message = tr("OneDrive authentication expired. Please sign in again.");
        m_account.signOut();
    } else {
        message = tr("OneDrive upload session creation failed (HTTP %1).").arg(status);
    }
    qDebug() << "OneDriveUploader: upload session failed:" << status << body;
    emit uploadFailed(message);
}

void OneDriveUploader::uploadToSession(const QUrl &uploadUrl)
{
    QString error;
    if (!m_account.openFile(error)) {
        emit uploadFailed(error);
        return;
    }
    const qint64 size = m_account.file->size();
    QNetworkRequest request = CloudRequest::make(uploadUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, size);
    request.setRawHeader("Content-Range", QStringLiteral("bytes 0-%1/%2").arg(size - 1).arg(size).toLatin1());
    m_account.reply = m_account.manager->put(request, m_account.file);
    connect(m_account.reply, &QNetworkReply::uploadProgress, this, &OneDriveUploader::uploadProgress);
    connect(m_account.reply, &QNetworkReply::finished, this, &OneDriveUploader::onUploadReplyFinished);
}

void OneDriveUploader::onUploadReplyFinished()
{
    if (m_account.cancelled) {
        m_account.release();
        emit uploadFailed(tr("Upload was cancelled."));
        return;
    }
    QNetworkReply *reply = m_account.reply;
    if (!reply)
        return;
    const QByteArray body = CloudRequest::body(reply);
    const int status = CloudRequest::httpStatus(reply);
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "OneDriveUploader: upload failed:" << status << body;
        const QString message = tr("OneDrive upload failed (HTTP %1): %2").arg(status).arg(reply->errorString());
        m_account.release();
        emit uploadFailed(message);
        return;
    }
    m_account.release();
    if (status != 200 && status != 201) {
        emit uploadFailed(tr("OneDrive upload returned unexpected status (HTTP %1).").arg(status));
        return;
    }
    const QString id = CloudRequest::jsonString(body, {QStringLiteral("id")});
    qDebug() << "OneDriveUploader: file uploaded, id =" << id;
    if (id.isEmpty())
        emit uploadFailed(tr("Upload succeeded but OneDrive did not return a file ID."));
    else
        createShareLink(id);
}

void OneDriveUploader::createShareLink(const QString &itemId)
{
    QJsonObject body;
    body.insert(QStringLiteral("type"), QStringLiteral("view"));
    body.insert(QStringLiteral("scope"), QStringLiteral("anonymous"));
    // The id comes from the service: keep it one path segment.
    const QString id = QString::fromLatin1(QUrl::toPercentEncoding(itemId));
    QNetworkRequest request = CloudRequest::make(
        QUrl(graphBase() + QStringLiteral("/v1.0/me/drive/items/%1/createLink").arg(id)));
    request.setRawHeader("Authorization", m_account.bearer());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    m_account.reply = m_account.manager->post(request, compact(body));
    connect(m_account.reply, &QNetworkReply::finished, this, &OneDriveUploader::onShareLinkReplyFinished);
}

void OneDriveUploader::onShareLinkReplyFinished()
{
    QNetworkReply *reply = m_account.reply;
    if (!reply)
        return;
    const QByteArray body = CloudRequest::body(reply);
    const int status = CloudRequest::httpStatus(reply);
    m_account.release();
    if (status == 200 || status == 201) {
        m_account.shareUrl = CloudRequest::jsonString(body, {QStringLiteral("link"), QStringLiteral("webUrl")});
        if (m_account.shareUrl.isEmpty()) {
            emit uploadFailed(tr("File uploaded to OneDrive but the share link response was empty."));
            return;
        }
        qDebug() << "OneDriveUploader: share link on" << CloudRequest::linkHost(m_account.shareUrl);
        emit uploadFinished(m_account.shareUrl);
        return;
    }
    qDebug() << "OneDriveUploader: share link creation failed:" << status << body;
    emit uploadFailed(tr("File uploaded to OneDrive but could not create a share link (HTTP %1).\nNote: anonymous "
                         "sharing may be disabled in your Microsoft account settings.")
                          .arg(status));
}
