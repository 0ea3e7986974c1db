#pragma once

#include <QHostAddress>
#include <QSettings>
#include <QString>
#include <QUrl>

// Where the update check fetches the update-information file, and which download links it accepts.
// No server is built in: the address comes from the setting "UpdateServer" and, without one, no
// check is made. A server is reached over HTTPS with the network layer's certificate checks; tests
// point the check at a local server and may allow plain HTTP there, to the loopback address only.
struct UpdateServer
{
    // Empty: the setting decides.
    QUrl versionsUrl;
    // How long a check the user waits for may take before it counts as failed.
    int userTimeoutMs = 30000;
    // Test-only: plain HTTP to 127.0.0.1 / ::1.
    bool allowLoopbackHttp = false;

    // Only HTTPS, or plain HTTP to the loopback address when that is allowed.
    bool schemeAccepted(const QUrl &url) const
    {
        if (url.scheme() == QLatin1String("https"))
            return true;
        return allowLoopbackHttp && url.scheme() == QLatin1String("http")
            && QHostAddress(url.host()).isLoopback();
    }
    // A link the message may offer: a valid address on the update server's own host.
    bool linkAccepted(const QUrl &url) const
    {
        return url.isValid() && !url.host().isEmpty() && schemeAccepted(url)
            && url.host().compare(versionsUrl.host(), Qt::CaseInsensitive) == 0;
    }
};

inline UpdateServer &updateServerSlot()
{
    static UpdateServer server;
    return server;
}
// The server in use: the one set here, with the address of the setting "UpdateServer" (the
// application's QSettings) when none was set.
inline UpdateServer updateServer()
{
    UpdateServer server = updateServerSlot();
    if (server.versionsUrl.isEmpty())
        server.versionsUrl = QUrl(QSettings().value(QStringLiteral("UpdateServer")).toString().trimmed());
    return server;
}
// Tests point the check at their own server here.
inline void setUpdateServer(const UpdateServer &server) { updateServerSlot() = server; }
