#include "DormLib/cloud/cloudSettings.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>

namespace {

// Used when no "Cloud/tokenKey" is set; the same in every installation.
const char kDefaultTokenKey[] = "5175696c6d2d636c6f75642d746f6b656e2d73746f72652d6b65792d763121ab";

CloudSettings::BrowserLauncher &launcherSlot()
{
    static CloudSettings::BrowserLauncher launcher;
    return launcher;
}

int seconds(const QString &key, int defaultValue)
{
    bool ok = false;
    const int value = QSettings().value(QStringLiteral("Cloud/") + key).toInt(&ok);
    return (ok && value > 0 ? value : defaultValue) * 1000;
}

} // namespace

namespace CloudSettings {

QString text(const QString &key, const QString &defaultValue)
{
    const QString value = QSettings().value(QStringLiteral("Cloud/") + key).toString();
    return value.isEmpty() ? defaultValue : value;
}

QUrl url(const QString &key, const QString &defaultUrl)
{
    return QUrl(text(key, defaultUrl));
}

QByteArray tokenKey()
{
    const QString configured = QSettings().value(QStringLiteral("Cloud/tokenKey")).toString();
    if (!configured.isEmpty()) {
        const QByteArray key = QByteArray::fromHex(configured.toLatin1());
        if (key.size() == 32 && configured.size() == 64)
            return key;
        qWarning() << "OAuth2: the setting Cloud/tokenKey is not 64 hex digits; using the built-in key";
    }
    return QByteArray::fromHex(kDefaultTokenKey);
}

int requestTimeoutMs()
{
    return seconds(QStringLiteral("requestTimeoutSeconds"), 120);
}

int signInTimeoutMs()
{
    return seconds(QStringLiteral("signInTimeoutSeconds"), 300);
}

void setBrowserLauncher(BrowserLauncher launcher)
{
    launcherSlot() = std::move(launcher);
}

bool openInBrowser(const QUrl &url)
{
    if (launcherSlot())
        return launcherSlot()(url);
    return QDesktopServices::openUrl(url);
}

} // namespace CloudSettings

namespace CloudRequest {

QNetworkRequest make(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(CloudSettings::requestTimeoutMs());
    return request;
}

QByteArray body(QNetworkReply *reply)
{
    return reply->isOpen() ? reply->readAll() : QByteArray();
}

int httpStatus(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString jsonString(const QByteArray &body, const QStringList &path)
{
    QJsonObject object = QJsonDocument::fromJson(body).object();
    for (int i = 0; i + 1 < path.size(); ++i)
        object = object.value(path.at(i)).toObject();
    return path.isEmpty() ? QString() : object.value(path.last()).toString();
}

} // namespace CloudRequest
