#include "DormLib/cloud/googleDriveUploader.h"

#include "DormLib/cloud/cloudSettings.h"
#include "DormLib/cloud/oauth2Handler.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace {

const QString kFolderName = QStringLiteral("Quilm Shared Profiles");

OAuth2Config googleConfig()
{
    OAuth2Config config;
    config.authorizationUrl = CloudSettings::url(QStringLiteral("GoogleDrive/authorizationUrl"),
                                                 QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    config.tokenUrl = CloudSettings::url(QStringLiteral("GoogleDrive/tokenUrl"),
                                         QStringLiteral("https://oauth2.googleapis.com/token"));
    // Placeholders: a build registers its own client with Google and sets its id and secret here.
    config.clientId = CloudSettings::text(
        QStringLiteral("GoogleDrive/clientId"),
        QStringLiteral("000000000000-quilmplaceholderclientid000000000.apps.googleusercontent.com"));
    config.clientSecret = CloudSettings::text(QStringLiteral("GoogleDrive/clientSecret"),
                                              QStringLiteral("GOCSPX-quilmplaceholdersecret00000"));
    config.scope = QStringLiteral("https://www.googleapis.com/auth/drive.file");
    config.extraAuthParams.insert(QStringLiteral("access_type"), QStringLiteral("offline"));
    config.extraAuthParams.insert(QStringLiteral("prompt"), QStringLiteral("consent"));
    config.callbackTimeoutMs = CloudSettings::signInTimeoutMs();
    return config;
}

QString apiBase()
{
    return CloudSettings::text(QStringLiteral("GoogleDrive/apiUrl"), QStringLiteral("https://www.googleapis.com"));
}

QString viewBase()
{
    return CloudSettings::text(QStringLiteral("GoogleDrive/viewUrl"), QStringLiteral("https://drive.google.com"));
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

GoogleDriveUploader::GoogleDriveUploader(QObject *parent)
    : QObject(parent)
    , m_account(this, googleConfig(), QStringLiteral("GoogleDrive"))
{
    connect(m_account.handler, &OAuth2Handler::authenticated, this, &GoogleDriveUploader::onAuthenticated);
    connect(m_account.handler, &OAuth2Handler::authFailed, this, &GoogleDriveUploader::onAuthFailed);
}

GoogleDriveUploader::~GoogleDriveUploader()
{
    m_account.release();
}

void GoogleDriveUploader::authenticate()
{
    if (m_account.authenticate() == CloudAccount::Next::RunNow)
        emit authComplete(true);
}

void GoogleDriveUploader::upload()
{
    m_account.upload([this] { ensureFolder(); }, [this](const QString &error) { emit uploadFailed(error); });
}

void GoogleDriveUploader::onAuthenticated(const QString &)
{
    const bool run = m_account.takePendingAfterSignIn();
    emit authComplete(true);
    if (run)
        ensureFolder();
}

void GoogleDriveUploader::onAuthFailed(const QString &error)
{
    m_account.signInFailed();
    emit authComplete(false);
    emit uploadFailed(tr("Google authentication failed: %1").arg(error));
}

bool GoogleDriveUploader::takeReply(QByteArray &body, int &status)
{
    if (!m_account.reply)
        return false;
    body = CloudRequest::body(m_account.reply);
    status = CloudRequest::httpStatus(m_account.reply);
    m_account.release();
    return true;
}

void GoogleDriveUploader::ensureFolder()
{
    if (!m_folderId.isEmpty()) {
        initiateUpload();
        return;
    }
    QUrl url(apiBase() + QStringLiteral("/drive/v3/files"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("q"),
                       QStringLiteral("name='%1' and mimeType='application/vnd.google-apps.folder' and trashed=false")
                           .arg(kFolderName));
    query.addQueryItem(QStringLiteral("fields"), QStringLiteral("files(id)"));
    query.addQueryItem(QStringLiteral("pageSize"), QStringLiteral("1"));
    url.setQuery(query);
    QNetworkRequest request = CloudRequest::make(url);
    request.setRawHeader("Authorization", m_account.bearer());
    qDebug() << "GoogleDriveUploader: searching for folder" << kFolderName;
    m_account.reply = m_account.manager->get(request);
    connect(m_account.reply, &QNetworkReply::finished, this, &GoogleDriveUploader::onFolderSearchFinished);
}

void GoogleDriveUploader::onFolderSearchFinished()
{
    QByteArray body;
    int status = 0;
    if (!takeReply(body, status))
        return;
    if (m_account.cancelled) {
        emit uploadFailed(tr("Upload was cancelled."));
        return;
    }
    if (status != 200) {
        emit uploadFailed(tr("Google Drive folder search failed (HTTP %1).").arg(status));
        return;
    }
    const QJsonArray files = QJsonDocument::fromJson(body).object().value(QStringLiteral("files")).toArray();
    if (files.isEmpty()) {
        createFolder();
        return;
    }
    m_folderId = files.first().toObject().value(QStringLiteral("id")).toString();
    qDebug() << "GoogleDriveUploader: found folder, id =" << m_folderId;
    initiateUpload();
}

void GoogleDriveUploader::createFolder()
{
    QJsonObject body;
    body.insert(QStringLiteral("mimeType"), QStringLiteral("application/vnd.google-apps.folder"));
    body.insert(QStringLiteral("name"), kFolderName);
    QNetworkRequest request = CloudRequest::make(QUrl(apiBase() + QStringLiteral("/drive/v3/files")));
    request.setRawHeader("Authorization", m_account.bearer());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    qDebug() << "GoogleDriveUploader: creating folder" << kFolderName;
    m_account.reply = m_account.manager->post(request, compact(body));
    connect(m_account.reply, &QNetworkReply::finished, this, &GoogleDriveUploader::onFolderCreateFinished);
}

void GoogleDriveUploader::onFolderCreateFinished()
{
    QByteArray body;
    int status = 0;
    if (!takeReply(body, status))
        return;
    if (m_account.cancelled) {
        emit uploadFailed(tr("Upload was cancelled."));
        return;
    }
    if (status != 200 && status != 201) {
        emit uploadFailed(tr("Google Drive folder creation failed (HTTP %1).").arg(status));
        return;
    }
    m_folderId = CloudRequest::jsonString(body, {QStringLiteral("id")});
    if (m_folderId.isEmpty()) {
        emit uploadFailed(tr("Google Drive folder was created but returned no ID."));
        return;
    }
    qDebug() << "GoogleDriveUploader: created folder, id =" << m_folderId;
    initiateUpload();
}

void GoogleDriveUploader::initiateUpload()
{
    const QFileInfo info(m_account.filePath);
    if (!info.exists()) {
        emit uploadFailed(tr("File does not exist: %1").arg(m_account.filePath));
        return;
    }
    QJsonObject body;
    body.insert(QStringLiteral("name"), info.fileName());
    if (!m_folderId.isEmpty())
        body.insert(QStringLiteral("parents"), QJsonArray{m_folderId});
    QNetworkRequest request = CloudRequest::make(
        QUrl(apiBase() + QStringLiteral("/upload/drive/v3/files?uploadType=resumable")));
    request.setRawHeader("Authorization", m_account.bearer());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=UTF-8"));
    request.setRawHeader("X-Upload-Content-Type", "application/octet-stream");
    request.setRawHeader("X-Upload-Content-Length", QByteArray::number(info.size()));
    qDebug() << "GoogleDriveUploader: initiating resumable upload for" << info.fileName() << "(" << info.size()
             << "bytes)";
    m_account.reply = m_account.manager->post(request, compact(body));
    connect(m_account.reply, &QNetworkReply::finished, this, &GoogleDriveUploader::onInitiateReplyFinished);
}

void GoogleDriveUploader::onInitiateReplyFinished()
{
    if (m_account.cancelled) {
        m_account.release();
        emit uploadFailed(tr("Upload was cancelled."));
        return;
    }
    QNetworkReply *reply = m_account.reply;
    if (!reply)
        return;
    const int status = CloudRequest::httpStatus(reply);
    if (status != 200 || reply->error() != QNetworkReply::NoError) {
        const QByteArray body = CloudRequest::body(reply);
        QString message;
        if (status == 401) {
            message = tr("Google authentication expired. Please sign in again.");
            m_account.signOut();
        } else {
            message = tr("Google Drive upload failed to start (HTTP %1): %2").arg(status).arg(reply->errorString());
        }
        qDebug() << "GoogleDriveUploader: initiate failed:" << status << body;
        m_account.release();
        emit uploadFailed(message);
        return;
    }
    const QUrl session = reply->header(QNetworkRequest::LocationHeader).toUrl();
    m_account.release();
    if (!session.isValid() || session.isEmpty()) {
        emit uploadFailed(tr("Google Drive did not return an upload session URI."));
        return;
    }
    qDebug() << "GoogleDriveUploader: upload session URI obtained, uploading file...";
    uploadToSession(session);
}

void GoogleDriveUploader::uploadToSession(const QUrl &sessionUri)
{
    QString error;
    if (!m_account.openFile(error)) {
        emit uploadFailed(error);
        return;
    }
    QNetworkRequest request = CloudRequest::make(sessionUri);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, m_account.file->size());
    m_account.reply = m_account.manager->put(request, m_account.file);
    connect(m_account.reply, &QNetworkReply::uploadProgress, this, &GoogleDriveUploader::uploadProgress);
    connect(m_account.reply, &QNetworkReply::finished, this, &GoogleDriveUploader::onUploadReplyFinished);
}

void GoogleDriveUploader::onUploadReplyFinished()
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
        qDebug() << "GoogleDriveUploader: upload failed:" << status << body;
        const QString message = tr("Google Drive upload failed (HTTP %1): %2").arg(status).arg(reply->errorString());
        m_account.release();
        emit uploadFailed(message);
        return;
    }
    m_account.release();
    const QString fileId = CloudRequest::jsonString(body, {QStringLiteral("id")});
    qDebug() << "GoogleDriveUploader: file uploaded, id =" << fileId;
    if (fileId.isEmpty())
        emit uploadFailed(tr("Upload succeeded but Google Drive did not return a file ID."));
    else
        createPermission(fileId);
}

void GoogleDriveUploader::createPermission(const QString &fileId)
{
    QJsonObject body;
    body.insert(QStringLiteral("role"), QStringLiteral("reader"));
    body.insert(QStringLiteral("type"), QStringLiteral("anyone"));
    // The id comes from the service: keep it one path segment.
    const QString id = QString::fromLatin1(QUrl::toPercentEncoding(fileId));
    QNetworkRequest request = CloudRequest::make(
        QUrl(apiBase() + QStringLiteral("/drive/v3/files/%1/permissions").arg(id)));
    request.setRawHeader("Authorization", m_account.bearer());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    m_account.reply = m_account.manager->post(request, compact(body));
    m_account.shareUrl = viewBase() + QStringLiteral("/file/d/%1/view?usp=sharing").arg(id);
    connect(m_account.reply, &QNetworkReply::finished, this, &GoogleDriveUploader::onPermissionReplyFinished);
}

void GoogleDriveUploader::onPermissionReplyFinished()
{
    QByteArray body;
    int status = 0;
    if (!takeReply(body, status))
        return;
    if (status == 200 || status == 201) {
        qDebug() << "GoogleDriveUploader: share link on" << CloudRequest::linkHost(m_account.shareUrl);
        emit uploadFinished(m_account.shareUrl);
        return;
    }
    qDebug() << "GoogleDriveUploader: permission creation failed:" << status << body;
    emit uploadFailed(tr("File uploaded to Google Drive but could not create a share link (HTTP %1).").arg(status));
}
