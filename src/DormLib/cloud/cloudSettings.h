#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkReply;
class QNetworkRequest;

// Where the cloud classes find their service addresses, client ids and limits. Every value has a
// built-in default and may be overridden in the application's QSettings under "Cloud/<key>"
// (for instance "Cloud/Dropbox/tokenUrl"), so a build can carry its own registered client ids
// and a test can point the services at a local stand-in.
namespace CloudSettings {

QString text(const QString &key, const QString &defaultValue);
QUrl url(const QString &key, const QString &defaultUrl);

// The 32-byte key the token store encrypts with: the installation's own, a random key kept as 64
// hex digits in tokenKeyPath(), made at the first use. Empty (with a warning) when that file cannot
// be made or read: no token is then saved.
QByteArray tokenKey();
// Beside the settings file, named after it: "<settings name>.tokenkey"; readable by the user alone.
QString tokenKeyPath();
// The keys earlier builds encrypted with, for reading their tokens only: "Cloud/tokenKey" as 64 hex
// digits when set, then the built-in key.
QList<QByteArray> earlierTokenKeys();
// Makes the settings file readable and writable by the user alone; it holds the tokens.
void restrictSettingsFile();
// How long a cloud request may go without any data moving ("Cloud/requestTimeoutSeconds", 120).
int requestTimeoutMs();
// How long the loopback server waits for the browser's callback ("Cloud/signInTimeoutSeconds", 300).
int signInTimeoutMs();

// Opens the provider's sign-in page. Tests put a launcher in place that plays the browser;
// an empty function puts the desktop's browser back.
using BrowserLauncher = std::function<bool(const QUrl &url)>;
void setBrowserLauncher(BrowserLauncher launcher);
bool openInBrowser(const QUrl &url);

} // namespace CloudSettings

// What the cloud classes share when they talk to a service.
namespace CloudRequest {

// A request for url that gives up after requestTimeoutMs() without any data moving.
QNetworkRequest make(const QUrl &url);
// Everything the reply holds; empty for an aborted reply.
QByteArray body(QNetworkReply *reply);
// The reply's HTTP status, 0 when there was no HTTP answer.
int httpStatus(QNetworkReply *reply);
// The string at the path of members in body's top-level JSON object; empty when any step is missing.
QString jsonString(const QByteArray &body, const QStringList &path);
// What a log line may hold of a share link: its host alone. The rest of the link lets anyone who
// reads the log (or a support archive holding it) fetch the shared profile.
QString linkHost(const QString &link);

} // namespace CloudRequest
