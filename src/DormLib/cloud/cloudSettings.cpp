#include "DormLib/cloud/cloudSettings.h"

#include "DormLib/common/logger.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryFile>

namespace {

// What earlier builds encrypted with when no "Cloud/tokenKey" was set; the same in every
// installation, so it is only read now.
const char kDefaultTokenKey[] = "5175696c6d2d636c6f75642d746f6b656e2d73746f72652d6b65792d763121ab";

const QFileDevice::Permissions kUserOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

const QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// The key in a key file, or empty when the file is missing or is no key. A key file others may
// read is made private again, as the settings file is.
QByteArray readKeyFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    if ((file.permissions() & kOthers) && !file.setPermissions(kUserOnly))
        qWarning().noquote() << "OAuth2: cannot make the token key file private:" << terminalSafe(path);
    const QByteArray text = file.read(128).trimmed();
    const QByteArray key = QByteArray::fromHex(text);
    return text.size() == 64 && key.size() == 32 ? key : QByteArray();
}

// A new random key in a new key file at path. A temporary file is private from the start; it is
// renamed into place only when no file stands there, so a key another run made meanwhile wins.
QByteArray makeKeyFile(const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QByteArray();
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()), key.size() / 4);
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open() || !file.setPermissions(kUserOnly) || file.write(key.toHex()) != 64 || !file.flush())
        return QByteArray();
    if (file.rename(path)) {
        file.setAutoRemove(false);
        qDebug() << "OAuth2: made this installation's token key";
        return key;
    }
    return readKeyFile(path);
}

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

QString tokenKeyPath()
{
    const QFileInfo settings(QSettings().fileName());
    return settings.absolutePath() + QLatin1Char('/') + settings.completeBaseName() + QStringLiteral(".tokenkey");
}

QByteArray tokenKey()
{
    const QString path = tokenKeyPath();
    const QByteArray key = QFileInfo::exists(path) ? readKeyFile(path) : makeKeyFile(path);
    if (key.isEmpty())
        qWarning().noquote() << "OAuth2: the token key file" << terminalSafe(path)
                             << "cannot be made or read; tokens are not saved";
    return key;
}

QList<QByteArray> earlierTokenKeys()
{
    QList<QByteArray> keys;
    const QString configured = QSettings().value(QStringLiteral("Cloud/tokenKey")).toString();
    const QByteArray key = QByteArray::fromHex(configured.toLatin1());
    if (key.size() == 32 && configured.size() == 64)
        keys << key;
    keys << QByteArray::fromHex(kDefaultTokenKey);
    return keys;
}

void restrictSettingsFile()
{
    QSettings settings;
    settings.sync();
    const QString path = settings.fileName();
    if (QFileInfo::exists(path) && !QFile::setPermissions(path, kUserOnly))
        qWarning().noquote() << "OAuth2: cannot make the settings file private:" << terminalSafe(path);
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

QString linkHost(const QString &link)
{
    const QString host = QUrl(link).host();
    return host.isEmpty() ? QStringLiteral("(no host)") : host;
}

} // namespace CloudRequest
