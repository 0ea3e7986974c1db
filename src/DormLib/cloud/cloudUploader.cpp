#include "DormLib/cloud/cloudUploader.h"

#include "DormLib/cloud/cloudSettings.h"
#include "DormLib/common/version.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

const qint64 kMaxUploadBytes = 536870912; // 512 MiB
const QString kHostName = QStringLiteral("0x0.st");

QUrl uploadEndpoint()
{
    return CloudSettings::url(QStringLiteral("FileHost/uploadUrl"), QStringLiteral("https://") + kHostName);
}

QNetworkRequest agentRequest(const QUrl &url)
{
    QNetworkRequest request = CloudRequest::make(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quilm/%1").arg(getVersion().toString()));
    return request;
}

QHttpPart formPart(const QByteArray &disposition, const QByteArray &body = QByteArray())
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
    part.setBody(body);
    return part;
}

} // namespace

CloudUploader::CloudUploader(QObject *parent) : QObject(parent), m_manager(new QNetworkAccessManager(this)) { }

CloudUploader::~CloudUploader()
{
    cleanup();
}

void CloudUploader::upload()
{
    m_cancelled = false;
    m_fileUrl.clear();
    m_deleteToken.clear();
    if (m_filePath.isEmpty()) {
        emit uploadFailed(tr("No file specified for upload."));
        return;
    }
    const QFileInfo info(m_filePath);
    if (!info.exists()) {
        emit uploadFailed(tr("File does not exist: %1").arg(m_filePath));
        return;
    }
    if (info.size() > kMaxUploadBytes) {
        emit uploadFailed(tr("File is too large for upload (%1 MB). The maximum is 512 MB.")
                              .arg(QString::number(info.size() / 1048576.0, 'f', 1)));
        return;
    }
    m_file = new QFile(m_filePath);
    if (!m_file->open(QIODevice::ReadOnly)) {
        const QString error = m_file->errorString();
        delete m_file;
        m_file = nullptr;
        emit uploadFailed(tr("Could not open file for reading:\n%1").arg(error));
        return;
    }

    m_multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart filePart = formPart(
        QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(info.fileName()).toUtf8());
    filePart.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    filePart.setBodyDevice(m_file);
    m_multiPart->append(filePart);
    m_multiPart->append(formPart("form-data; name=\"expires\"", "720"));

    const QUrl endpoint = uploadEndpoint();
    qDebug() << "CloudUploader: uploading" << m_filePath << "(" << info.size() << "bytes) to" << endpoint.toString();
    m_reply = m_manager->post(agentRequest(endpoint), m_multiPart);
    m_multiPart->setParent(m_reply);
    m_multiPart = nullptr;
    connect(m_reply, &QNetworkReply::uploadProgress, this, &CloudUploader::uploadProgress);
    connect(m_reply, &QNetworkReply::finished, this, &CloudUploader::onUploadReplyFinished);
}

void CloudUploader::cancel()
{
    m_cancelled = true;
    if (m_reply)
        m_reply->abort();
}

void CloudUploader::onUploadReplyFinished()
{
    if (m_cancelled) {
        cleanup();
        emit uploadFailed(tr("Upload was cancelled."));
        return;
    }
    if (!m_reply)
        return;
    if (m_reply->error() != QNetworkReply::NoError) {
        const int status = CloudRequest::httpStatus(m_reply);
        QString message;
        if (status == 503)
            message = tr("The upload service (%1) is temporarily unavailable. Please try again later.").arg(kHostName);
        else if (status == 429)
            message = tr("Upload rejected: too many requests. Please wait a moment and try again.");
        else if (status <= 0)
            message = tr("Upload failed: %1").arg(m_reply->errorString());
        else
            message = tr("Upload failed (HTTP %1): %2").arg(status).arg(m_reply->errorString());
        cleanup();
        emit uploadFailed(message);
        return;
    }
    m_fileUrl = QString::fromUtf8(m_reply->readAll()).trimmed();
    if (m_reply->hasRawHeader("X-Token"))
        m_deleteToken = QString::fromUtf8(m_reply->rawHeader("X-Token")).trimmed();
    qDebug() << "CloudUploader: upload complete, link on" << CloudRequest::linkHost(m_fileUrl)
             << "token =" << (m_deleteToken.isEmpty() ? "(none)" : "(received)");
    cleanup();
    if (m_fileUrl.isEmpty())
        emit uploadFailed(tr("Upload succeeded but no URL was returned."));
    else
        emit uploadFinished(m_fileUrl);
}

void CloudUploader::cleanup()
{
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_file) {
        m_file->close();
        delete m_file;
        m_file = nullptr;
    }
}

void CloudUploader::deleteUpload(const QString &fileUrl, const QString &token)
{
    if (fileUrl.isEmpty() || token.isEmpty()) {
        emit deleteFailed(tr("Missing URL or delete token."));
        return;
    }
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multiPart->append(formPart("form-data; name=\"token\"", token.toUtf8()));
    multiPart->append(formPart("form-data; name=\"delete\""));
    QNetworkReply *reply = m_manager->post(agentRequest(QUrl(fileUrl)), multiPart);
    multiPart->setParent(reply);
    connect(reply, &QNetworkReply::finished, this, &CloudUploader::onDeleteReplyFinished);
}

void CloudUploader::onDeleteReplyFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    if (reply->error() == QNetworkReply::NoError) {
        emit deleteFinished();
        return;
    }
    emit deleteFailed(tr("Delete failed (HTTP %1): %2").arg(CloudRequest::httpStatus(reply)).arg(reply->errorString()));
}
