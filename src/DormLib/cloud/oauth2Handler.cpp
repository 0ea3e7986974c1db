#include "DormLib/cloud/oauth2Handler.h"

#include "DormLib/cloud/cloudSettings.h"
#include "DormLib/common/crypto.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator64>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

const QString kEncryptedPrefix = QStringLiteral("#ENC1#");
// A request line longer than this is no browser callback.
const int kMaxRequestBytes = 16384;

QByteArray randomBytes(QRandomGenerator *generator, int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(generator->generate() >> 24);
    return bytes;
}

QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString groupName(const QString &provider)
{
    return QStringLiteral("CloudAuth/") + provider;
}

} // namespace

OAuth2Handler::OAuth2Handler(const OAuth2Config &config, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_manager(new QNetworkAccessManager(this))
{
}

OAuth2Handler::~OAuth2Handler()
{
    stopCallbackServer();
}

QString OAuth2Handler::generateCodeVerifier()
{
    return base64Url(randomBytes(QRandomGenerator64::global(), 64));
}

QString OAuth2Handler::generateCodeChallenge(const QString &verifier)
{
    return base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

void OAuth2Handler::startAuthorization()
{
    m_codeVerifier = generateCodeVerifier();
    const QString challenge = generateCodeChallenge(m_codeVerifier);
    m_state = base64Url(randomBytes(QRandomGenerator64::global(), 16));

    stopCallbackServer();
    m_callbackTaken = false;
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &OAuth2Handler::onNewConnection);
    if (!m_server->listen(QHostAddress::LocalHost, m_config.redirectPort)) {
        emit authFailed(tr("Could not start local callback server on port %1: %2")
                            .arg(m_config.redirectPort)
                            .arg(m_server->errorString()));
        return;
    }
    // An abandoned sign-in must not leave a port open for good.
    m_callbackTimer = new QTimer(this);
    m_callbackTimer->setSingleShot(true);
    connect(m_callbackTimer, &QTimer::timeout, this, &OAuth2Handler::onCallbackTimeout);
    m_callbackTimer->start(m_config.callbackTimeoutMs);

    QUrl redirect;
    redirect.setScheme(QStringLiteral("http"));
    redirect.setHost(QHostAddress(QHostAddress::LocalHost).toString());
    redirect.setPort(m_server->serverPort());
    redirect.setPath(QStringLiteral("/callback"));
    m_redirectUri = redirect.toString();
    qDebug() << "OAuth2Handler: listening on" << m_redirectUri;

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), m_config.clientId);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("redirect_uri"), m_redirectUri);
    query.addQueryItem(QStringLiteral("code_challenge"), challenge);
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("state"), m_state);
    if (!m_config.scope.isEmpty())
        query.addQueryItem(QStringLiteral("scope"), m_config.scope);
    for (auto it = m_config.extraAuthParams.cbegin(); it != m_config.extraAuthParams.cend(); ++it)
        query.addQueryItem(it.key(), it.value());
    QUrl url = m_config.authorizationUrl;
    url.setQuery(query);
    // The query holds the state, which must not reach a log.
    qDebug() << "OAuth2Handler: auth URL:" << url.toString(QUrl::RemoveQuery);
    CloudSettings::openInBrowser(url);
}

void OAuth2Handler::stopCallbackServer()
{
    delete m_callbackTimer;
    m_callbackTimer = nullptr;
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
}

void OAuth2Handler::onCallbackTimeout()
{
    stopCallbackServer();
    emit authFailed(tr("Sign in was not completed in the browser in time. Please try again."));
}

void OAuth2Handler::onNewConnection()
{
    QTcpSocket *socket = m_server ? m_server->nextPendingConnection() : nullptr;
    if (!socket)
        return;
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { handleCallbackRequest(socket); });
}

void OAuth2Handler::handleCallbackRequest(QTcpSocket *socket)
{
    // The request line may come in more than one piece; wait for its end.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    if (!request.contains('\n') && request.size() < kMaxRequestBytes) {
        socket->setProperty("request", request);
        return;
    }
    socket->setProperty("request", QVariant());
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

    const QString line = QString::fromUtf8(request.left(request.indexOf('\n'))).trimmed();
    const QString target = line.section(QLatin1Char(' '), 1, 1);
    const QUrlQuery query(QUrl(QStringLiteral("http://localhost") + target, QUrl::TolerantMode));
    const QString code = query.queryItemValue(QStringLiteral("code"));
    const QString state = query.queryItemValue(QStringLiteral("state"));
    const QString error = query.queryItemValue(QStringLiteral("error"));

    const bool success = error.isEmpty() && !code.isEmpty();
    const QString page = success ? QStringLiteral(
                             "<html><body><h2>Authorization Successful</h2><p>You can close this window and "
                             "return to Quilm.</p></body></html>")
                                 : QStringLiteral(
                                     "<html><body><h2>Authorization Failed</h2><p>You can close this window and "
                                     "return to Quilm.</p></body></html>");
    const QString reply = QStringLiteral(
                              "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                              "Connection: close\r\n\r\n")
        + page;
    socket->write(reply.toUtf8());
    socket->flush();
    socket->disconnectFromHost();

    // One callback per sign-in: a second request (a reload, another program) is answered but decides nothing.
    if (m_callbackTaken)
        return;
    m_callbackTaken = true;
    if (m_server)
        m_server->close();
    QTimer::singleShot(0, this, [this, code, state, error] { finishAuthorization(code, state, error); });
}

void OAuth2Handler::finishAuthorization(const QString &code, const QString &state, const QString &error)
{
    stopCallbackServer();
    if (state != m_state) {
        emit authFailed(tr("OAuth state mismatch — possible CSRF attack. Authorization aborted."));
        return;
    }
    if (!error.isEmpty()) {
        emit authFailed(tr("Authorization denied: %1").arg(error));
        return;
    }
    if (code.isEmpty()) {
        emit authFailed(tr("No authorization code received."));
        return;
    }
    exchangeCodeForToken(code);
}

void OAuth2Handler::exchangeCodeForToken(const QString &code)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    query.addQueryItem(QStringLiteral("code"), code);
    query.addQueryItem(QStringLiteral("client_id"), m_config.clientId);
    if (!m_config.clientSecret.isEmpty())
        query.addQueryItem(QStringLiteral("client_secret"), m_config.clientSecret);
    query.addQueryItem(QStringLiteral("code_verifier"), m_codeVerifier);
    query.addQueryItem(QStringLiteral("redirect_uri"), m_redirectUri);
    postTokenRequest(query.query(QUrl::FullyEncoded).toUtf8());
}

void OAuth2Handler::refreshAccessToken()
{
    if (m_refreshToken.isEmpty()) {
        emit authFailed(tr("No refresh token available. Please sign in again."));
        return;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    query.addQueryItem(QStringLiteral("refresh_token"), m_refreshToken);
    query.addQueryItem(QStringLiteral("client_id"), m_config.clientId);
    if (!m_config.clientSecret.isEmpty())
        query.addQueryItem(QStringLiteral("client_secret"), m_config.clientSecret);
    postTokenRequest(query.query(QUrl::FullyEncoded).toUtf8());
}

void OAuth2Handler::postTokenRequest(const QByteArray &body)
{
    QNetworkRequest request = CloudRequest::make(m_config.tokenUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = m_manager->post(request, body);
    connect(reply, &QNetworkReply::finished, this, &OAuth2Handler::onTokenReplyFinished);
}

void OAuth2Handler::onTokenReplyFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    const QByteArray body = CloudRequest::body(reply);
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        // The body of a refused request names the reason; it carries no token.
        qDebug() << "OAuth2Handler: token exchange failed:" << reply->errorString() << body;
        emit authFailed(tr("Token exchange failed: %1").arg(reply->errorString()));
        return;
    }
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    m_accessToken = json.value(QStringLiteral("access_token")).toString();
    const QString refresh = json.value(QStringLiteral("refresh_token")).toString();
    if (!refresh.isEmpty())
        m_refreshToken = refresh;
    const int expiresIn = json.value(QStringLiteral("expires_in")).toInt();
    m_tokenExpiry = expiresIn > 0 ? QDateTime::currentDateTimeUtc().addSecs(expiresIn - 60) : QDateTime();
    if (m_accessToken.isEmpty()) {
        emit authFailed(tr("No access token in server response."));
        return;
    }
    qDebug() << "OAuth2Handler: authenticated, token expires in" << json.value(QStringLiteral("expires_in")).toVariant()
             << "seconds";
    emit authenticated(m_accessToken);
}

bool OAuth2Handler::isTokenValid() const
{
    if (m_accessToken.isEmpty())
        return false;
    return !m_tokenExpiry.isValid() || QDateTime::currentDateTimeUtc() < m_tokenExpiry;
}

bool OAuth2Handler::isEncryptedToken(const QString &stored)
{
    return stored.startsWith(kEncryptedPrefix);
}

QString OAuth2Handler::encryptToken(const QString &token)
{
    if (token.isEmpty())
        return QString();
    const QByteArray key = CloudSettings::tokenKey();
    const QByteArray nonce = randomBytes(QRandomGenerator64::system(), 12);
    QByteArray ciphertext;
    QByteArray tag;
    if (key.isEmpty() || encrypt_aes256_gcm(key, nonce, token.toUtf8(), ciphertext, tag) != 0 || tag.size() != 16) {
        qWarning() << "OAuth2: could not encrypt token; it will not be saved";
        return QString();
    }
    return kEncryptedPrefix + QString::fromLatin1((nonce + ciphertext + tag).toBase64());
}

QString OAuth2Handler::decryptToken(const QString &stored, bool *ok, bool *stale)
{
    if (ok)
        *ok = true;
    if (stale)
        *stale = false;
    if (!isEncryptedToken(stored)) {
        if (stale)
            *stale = !stored.isEmpty();
        return stored;
    }
    const QByteArray bytes = QByteArray::fromBase64(stored.mid(kEncryptedPrefix.size()).toLatin1());
    if (bytes.size() > 28) {
        const auto opened = [&bytes](const QByteArray &key, QByteArray &plain) {
            return !key.isEmpty()
                && decrypt_aes256_gcm(key, bytes.left(12), bytes.mid(12, bytes.size() - 28), bytes.right(16), plain)
                == 0;
        };
        QByteArray plain;
        if (opened(CloudSettings::tokenKey(), plain))
            return QString::fromUtf8(plain);
        for (const QByteArray &earlier : CloudSettings::earlierTokenKeys()) {
            if (opened(earlier, plain)) {
                if (stale)
                    *stale = true;
                return QString::fromUtf8(plain);
            }
        }
    }
    qWarning() << "OAuth2: could not decrypt a saved token; the user must sign in again";
    if (ok)
        *ok = false;
    return QString();
}

void OAuth2Handler::saveTokens(const QString &provider)
{
    QSettings settings;
    settings.beginGroup(groupName(provider));
    settings.setValue(QStringLiteral("refreshToken"), encryptToken(m_refreshToken));
    settings.setValue(QStringLiteral("accessToken"), encryptToken(m_accessToken));
    if (m_tokenExpiry.isValid())
        settings.setValue(QStringLiteral("tokenExpiry"), m_tokenExpiry.toMSecsSinceEpoch());
    settings.endGroup();
    settings.sync();
    CloudSettings::restrictSettingsFile();
}

void OAuth2Handler::loadTokens(const QString &provider)
{
    bool stale = false;
    {
        QSettings settings;
        settings.beginGroup(groupName(provider));
        const QString refresh = settings.value(QStringLiteral("refreshToken")).toString();
        const QString access = settings.value(QStringLiteral("accessToken")).toString();
        bool staleRefresh = false;
        bool staleAccess = false;
        m_refreshToken = decryptToken(refresh, nullptr, &staleRefresh);
        m_accessToken = decryptToken(access, nullptr, &staleAccess);
        stale = staleRefresh || staleAccess;
        // A file an earlier build wrote may still be readable by others.
        if (!refresh.isEmpty() || !access.isEmpty())
            CloudSettings::restrictSettingsFile();
        if (settings.contains(QStringLiteral("tokenExpiry"))) {
            const QVariant value = settings.value(QStringLiteral("tokenExpiry"));
            bool ok = false;
            const qint64 ms = value.toLongLong(&ok);
            m_tokenExpiry = ok && ms > 0 ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
                                         : QDateTime::fromString(value.toString(), Qt::ISODate);
        }
    }
    // Without a key of its own the tokens stay as they are: written again they would be lost.
    if (stale && !CloudSettings::tokenKey().isEmpty()) {
        qDebug() << "OAuth2: encrypting saved" << provider << "tokens";
        saveTokens(provider);
    }
}

void OAuth2Handler::clearTokens(const QString &provider)
{
    m_accessToken.clear();
    m_refreshToken.clear();
    m_tokenExpiry = QDateTime();
    QSettings settings;
    settings.remove(groupName(provider));
}
