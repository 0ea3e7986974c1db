#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSignalSpy>
#include <QTest>
#include <QString>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 that plays a cloud service for tests: each route (method and
// path, query ignored) answers with the responses given for it in turn, the last one repeating;
// every request is recorded. A route without a response answers 404.
class HttpStandIn : public QObject
{
public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool stall = false; // read the request, never answer
        // Announces more bytes than it sends: the body, the body again a moment later (progress
        // reports are spaced out), then nothing.
        bool trickle = false;
    };
    struct Request
    {
        QByteArray method;
        QByteArray target;                    // path and query as sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        QString path() const { return QUrl(QString::fromLatin1(target)).path(); }
    };

    HttpStandIn();
    ~HttpStandIn() override;

    bool listen();
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;
    void on(const QByteArray &method, const QString &path, const Response &response);
    static Response json(int status, const QByteArray &body)
    {
        return {status, body, {{"Content-Type", "application/json"}}, false};
    }

    QList<Request> requests;
    // The requests to path, in order.
    QList<Request> requestsTo(const QString &path) const;

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);

    QTcpServer *m_server = nullptr;
    QMap<QString, QList<Response>> m_routes;
    QMap<QTcpSocket *, QByteArray> m_buffers;
};

// Points every cloud service's addresses (settings under "Cloud/") at server, keeping their paths.
void pointCloudServicesAt(const HttpStandIn &server);
// Leaves provider ("Dropbox", "GoogleDrive", "OneDrive") signed in with an access token that does
// not expire, and, when refreshToken is given, with an expired access token and that refresh token.
void storeSignIn(const QString &provider, const QString &accessToken, const QString &refreshToken = QString());

// Plays the user's browser in a sign-in: asked to open the authorization page, it reads the
// redirect address and the state from it and, from the event loop, requests the callback.
class FakeBrowser
{
public:
    enum class State { Same, Wrong, Missing };
    // Installs itself as the sign-in browser until destroyed.
    FakeBrowser();
    ~FakeBrowser();

    QString code = QStringLiteral("the-code");
    QString error; // sent as "error" when not empty
    State state = State::Same;
    bool abandon = false; // opens the page, never comes back
    QList<QUrl> opened;
    QByteArray page; // what the loopback server answered last
    // How often the fake browser came back to the callback.
    int callbacks = 0;

private:
    void callBack(const QUrl &authorizationUrl);

    QObject m_context; // owns the sockets; its end stops what is under way
};

// Runs uploader.upload() to its end: the link it finished with, "FAILED: " and the message it
// failed with, "TIMEOUT" when neither came, "TWICE" when more than one did.
template <typename Uploader>
QString runUpload(Uploader &uploader)
{
    QSignalSpy finished(&uploader, &Uploader::uploadFinished);
    QSignalSpy failed(&uploader, &Uploader::uploadFailed);
    uploader.upload();
    if (!QTest::qWaitFor([&] { return finished.size() + failed.size() > 0; }, 10000))
        return QStringLiteral("TIMEOUT");
    QTest::qWait(20); // nothing more may follow
    if (finished.size() + failed.size() != 1)
        return QStringLiteral("TWICE");
    return finished.isEmpty() ? QStringLiteral("FAILED: ") + failed.first().first().toString()
                              : finished.first().first().toString();
}
