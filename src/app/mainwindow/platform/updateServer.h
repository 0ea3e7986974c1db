#pragma once

#include <QHostAddress>
#include <QString>
#include <QUrl>

// Where the update check fetches the update-information file, and which download links it accepts.
// The real server is reached over HTTPS with the network layer's certificate checks; tests point it
// at a local server and may allow plain HTTP there, to the loopback address only.
struct UpdateServer
{
    QUrl versionsUrl = QUrl(QStringLiteral("https://quilm.org/Quilm/versions.xml"));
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
inline const UpdateServer &updateServer() { return updateServerSlot(); }
// Tests point the check at their own server here.
inline void setUpdateServer(const UpdateServer &server) { updateServerSlot() = server; }
