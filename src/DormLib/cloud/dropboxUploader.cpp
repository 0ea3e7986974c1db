#include "DormLib/cloud/dropboxUploader.h"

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

const qint64 kMaxUploadBytes = 157286400; // the single-request upload's ceiling

OAuth2Config dropboxConfig()
{
    OAuth2Config config;
    config.authorizationUrl = CloudSettings::url(QStringLiteral("Dropbox/authorizationUrl"),
                                                 QStringLiteral("https://www.dropbox.com/oauth2/authorize"));
    config.tokenUrl = CloudSettings::url(QStringLiteral("Dropbox/tokenUrl"),
                                         QStringLiteral("https://api.dropboxapi.com/oauth2/token"));
    // A placeholder: a build registers its own app with Dropbox and sets its key here.
    config.clientId = CloudSettings::text(QStringLiteral("Dropbox/clientId"), QStringLiteral("q1u2i3l4m5d6b7x"));
    config.scope = QStringLiteral("files.content.write sharing.write");
    config.extraAuthParams.insert(QStringLiteral("token_access_type"), QStringLiteral("offline"));
    config.callbackTimeoutMs = CloudSettings::signInTimeoutMs();
    return config;
}

QUrl uploadUrl()
{
    return CloudSettings::url(QStringLiteral("Dropbox/uploadUrl"),
                              QStringLiteral("https://content.dropboxapi.com/2/files/upload"));
}

QUrl sharedLinkUrl()
{
    return CloudSettings::url(QStringLiteral("Dropbox/sharedLinkUrl"),
                              QStringLiteral("https://api.dropboxapi.com/2/sharing/create_shared_link_with_settings"));
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

DropboxUploader::DropboxUploader(QObject *parent)
    : QObject(parent)
    , m_account(this, dropboxConfig(), QStringLiteral("Dropbox"))
{
    connect(m_account.handler, &OAuth2Handler::authenticated, this, &DropboxUploader::onAuthenticated);
    connect(m_account.handler, &OAuth2Handler::authFailed, this, &DropboxUploader::onAuthFailed);
}

DropboxUploader::~DropboxUploader()
{
    m_account.release();
}

void DropboxUploader::authenticate()
{
    if (m_account.authenticate() == CloudAccount::Next::RunNow)
        emit authComplete(true);
}

void DropboxUploader::upload()
{
    m_account.upload([this] { startUpload(); }, [this](const QString &error) { emit uploadFailed(error); });
}

void DropboxUploader::onAuthenticated(const QString &)
{
    const bool run = m_account.takePendingAfterSignIn();
    emit authComplete(true);
    if (run)
        startUpload();
}

void DropboxUploader::onAuthFailed(const QString &error)
{
    m_account.signInFailed();
    emit authComplete(false);
    emit uploadFailed(tr("Dropbox authentication failed: %1").arg(error));
}

void DropboxUploader::startUpload()
{
    const QFileInfo info(m_account.filePath);
    if (!info.exists()) {
        emit uploadFailed(tr("File does not exist: %1").arg(m_account.filePath));
        return;
    }
    if (info.size() > kMaxUploadBytes) {
        emit uploadFailed(tr("File is too large for Dropbox simple upload (%1 MB). Maximum is 150 MB.")
                              .arg(QString::number(info.size() / 1048576.0, 'f', 1)));
        return;
    }
    QString error;
    if (!m_account.openFile(error)) {
        emit uploadFailed(error);
        return;
    }
    const QString dropboxPath = QStringLiteral("/") + info.fileName();
    QJsonObject argument;
    argument.insert(QStringLiteral("path"), dropboxPath);
    argument.insert(QStringLiteral("mode"), QStringLiteral("add"));
    argument.insert(QStringLiteral("autorename"), true);

    QNetworkRequest request = CloudRequest::make(uploadUrl());
    request.setRawHeader("Authorization", m_account.bearer());
    request.setRawHeader("Dropbox-API-Arg", compact(argument));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, info.size());
    qDebug() << "DropboxUploader: uploading" << m_account.filePath << "to" << dropboxPath;
    m_account.reply = m_account.manager->post(request, m_account.file);
    connect(m_account.reply, &QNetworkReply::uploadProgress, this, &DropboxUploader::uploadProgress);
    connect(m_account.reply, &QNetworkReply::finished, this, &DropboxUploader::onUploadReplyFinished);
}

void DropboxUploader::onUploadReplyFinished()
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
        QString message;
        if (status == 401) {
            message = tr("Dropbox authentication expired. Please sign in again.");
            m_account.signOut();
        } else {
            message = tr("Dropbox upload failed (HTTP %1): %2").arg(status).arg(reply->errorString());
        }
        qDebug() << "DropboxUploader: upload failed:" << status << body;
        m_account.release();
        emit uploadFailed(message);
        return;
    }
    m_account.release();
    const QString path = CloudRequest::jsonString(body, {QStringLiteral("path_display")});
    qDebug() << "DropboxUploader: file uploaded to" << path;
    if (path.isEmpty())
        emit uploadFailed(tr("Upload succeeded but Dropbox did not return a file path."));
    else
        createSharedLink(path);
}

void DropboxUploader::createSharedLink(const QString &path)
{
    QJsonObject settings;
    settings.insert(QStringLiteral("requested_visibility"), QStringLiteral("public"));
    QJsonObject body;
    body.insert(QStringLiteral("path"), path);
    body.insert(QStringLiteral("settings"), settings);
    QNetworkRequest request = CloudRequest::make(sharedLinkUrl());
    request.setRawHeader("Authorization", m_account.bearer());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    m_account.reply = m_account.manager->post(request, compact(body));
    connect(m_account.reply, &QNetworkReply::finished, this, &DropboxUploader::onShareLinkReplyFinished);
}

void DropboxUploader::onShareLinkReplyFinished()
{
    QNetworkReply *reply = m_account.reply;
    if (!reply)
        return;
    const QByteArray body = CloudRequest::body(reply);
    const int status = CloudRequest::httpStatus(reply);
    if (status == 409) {
        m_account.shareUrl = CloudRequest::jsonString(body,
                                                      {QStringLiteral("error"),
                                                       QStringLiteral("shared_link_already_exists"),
                                                       QStringLiteral("metadata"), QStringLiteral("url")});
        if (!m_account.shareUrl.isEmpty()) {
            qDebug() << "DropboxUploader: reusing existing shared link on"
                     << CloudRequest::linkHost(m_account.shareUrl);
            m_account.release();
            emit uploadFinished(m_account.shareUrl);
            return;
        }
    }
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "DropboxUploader: share link creation failed:" << status << body;
        m_account.release();
        emit uploadFailed(tr("File uploaded to Dropbox but could not create a shared link (HTTP %1).").arg(status));
        return;
    }
    m_account.shareUrl = CloudRequest::jsonString(body, {QStringLiteral("url")});
    m_account.release();
    if (m_account.shareUrl.isEmpty()) {
        emit uploadFailed(tr("File uploaded but Dropbox did not return a share link."));
        return;
    }
    qDebug() << "DropboxUploader: shared link created on" << CloudRequest::linkHost(m_account.shareUrl);
    emit uploadFinished(m_account.shareUrl);
}
