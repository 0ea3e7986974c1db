#include "support/httpStandIn.h"

#include "DormLib/cloud/cloudSettings.h"
#include "DormLib/cloud/oauth2Handler.h"

#include <QDateTime>
#include <QSettings>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QString routeKey(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method) + QLatin1Char(' ') + path;
}

} // namespace

HttpStandIn::HttpStandIn() : m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &HttpStandIn::onNewConnection);
}

HttpStandIn::~HttpStandIn() = default;

bool HttpStandIn::listen()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QString HttpStandIn::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort());
}

void HttpStandIn::on(const QByteArray &method, const QString &path, const Response &response)
{
    m_routes[routeKey(method, path)].append(response);
}

QList<HttpStandIn::Request> HttpStandIn::requestsTo(const QString &path) const
{
    QList<Request> found;
    for (const Request &request : requests)
        if (request.path() == path)
            found << request;
    return found;
}

void HttpStandIn::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpStandIn::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    const qint64 length = request.headers.value("content-length").toLongLong();
    if (buffer.size() - end - 4 < length)
        return;
    request.body = buffer.mid(end + 4, length);
    buffer.clear();
    requests << request;
    answer(socket, request);
}

void HttpStandIn::answer(QTcpSocket *socket, const Request &request)
{
    QList<Response> &queue = m_routes[routeKey(request.method, request.path())];
    Response response;
    if (queue.isEmpty())
        response.status = 404;
    else
        response = queue.size() > 1 ? queue.takeFirst() : queue.first();
    if (response.stall)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    for (const auto &header : response.headers)
        out += header.first + ": " + header.second + "\r\n";
    if (response.trickle) {
        out += "Content-Length: " + QByteArray::number(qMax<qsizetype>(100000, response.body.size() * 4)) + "\r\n\r\n";
        socket->write(out + response.body);
        QTimer::singleShot(150, socket, [socket, body = response.body] { socket->write(body); });
        return;
    }
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += response.body;
    socket->write(out);
    socket->flush();
    socket->disconnectFromHost();
}

void pointCloudServicesAt(const HttpStandIn &server)
{
    const QString base = server.baseUrl();
    QSettings settings;
    settings.beginGroup(QStringLiteral("Cloud"));
    settings.setValue(QStringLiteral("Dropbox/authorizationUrl"), base + QStringLiteral("/oauth2/authorize"));
    settings.setValue(QStringLiteral("Dropbox/tokenUrl"), base + QStringLiteral("/oauth2/token"));
    settings.setValue(QStringLiteral("Dropbox/uploadUrl"), base + QStringLiteral("/2/files/upload"));
    settings.setValue(QStringLiteral("Dropbox/sharedLinkUrl"),
                      base + QStringLiteral("/2/sharing/create_shared_link_with_settings"));
    settings.setValue(QStringLiteral("GoogleDrive/authorizationUrl"), base + QStringLiteral("/o/oauth2/v2/auth"));
    settings.setValue(QStringLiteral("GoogleDrive/tokenUrl"), base + QStringLiteral("/token"));
    settings.setValue(QStringLiteral("GoogleDrive/apiUrl"), base);
    settings.setValue(QStringLiteral("GoogleDrive/viewUrl"), base);
    settings.setValue(QStringLiteral("OneDrive/signInUrl"), base);
    settings.setValue(QStringLiteral("OneDrive/graphUrl"), base);
    settings.setValue(QStringLiteral("FileHost/uploadUrl"), base + QStringLiteral("/"));
}

void storeSignIn(const QString &provider, const QString &accessToken, const QString &refreshToken)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("CloudAuth/") + provider);
    settings.setValue(QStringLiteral("accessToken"), OAuth2Handler::encryptToken(accessToken));
    settings.setValue(QStringLiteral("refreshToken"), OAuth2Handler::encryptToken(refreshToken));
    if (!refreshToken.isEmpty())
        settings.setValue(QStringLiteral("tokenExpiry"), QDateTime::currentMSecsSinceEpoch() - 1000);
}

FakeBrowser::FakeBrowser()
{
    CloudSettings::setBrowserLauncher([this](const QUrl &url) {
        opened << url;
        if (!abandon)
            QTimer::singleShot(0, &m_context, [this, url] { callBack(url); });
        return true;
    });
}

FakeBrowser::~FakeBrowser()
{
    CloudSettings::setBrowserLauncher({});
}

void FakeBrowser::callBack(const QUrl &authorizationUrl)
{
    const QUrlQuery sent(authorizationUrl);
    const QUrl redirect(sent.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    QUrlQuery back;
    if (!code.isEmpty())
        back.addQueryItem(QStringLiteral("code"), code);
    if (!error.isEmpty())
        back.addQueryItem(QStringLiteral("error"), error);
    if (state == State::Same)
        back.addQueryItem(QStringLiteral("state"), sent.queryItemValue(QStringLiteral("state")));
    else if (state == State::Wrong)
        back.addQueryItem(QStringLiteral("state"), QStringLiteral("forged"));
    auto *socket = new QTcpSocket(&m_context);
    const QByteArray request = "GET " + redirect.path().toUtf8() + '?' + back.query(QUrl::FullyEncoded).toUtf8()
        + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    page.clear();
    QObject::connect(socket, &QTcpSocket::connected, &m_context, [this, socket, request] {
        ++callbacks;
        socket->write(request);
    });
    QObject::connect(socket, &QTcpSocket::readyRead, &m_context, [this, socket] { page += socket->readAll(); });
    socket->connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
}
