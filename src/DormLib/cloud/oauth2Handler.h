#pragma once

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QTcpServer;
class QTcpSocket;
class QTimer;

// What one provider's sign-in needs; the uploaders fill it.
struct OAuth2Config
{
    QUrl authorizationUrl;
    QUrl tokenUrl;
    QString clientId;
    QString clientSecret; // sent only when not empty
    QString scope;        // space-separated; sent only when not empty
    quint16 redirectPort = 17178;
    QMap<QString, QString> extraAuthParams;
    int callbackTimeoutMs = 300000; // the loopback server gives up after this long
};

// Signs the user in to one provider with the authorization-code grant and PKCE: the browser is sent
// to the provider's page and redirected to a one-shot HTTP server on 127.0.0.1; the code is then
// exchanged for tokens. Also keeps the tokens in QSettings, encrypted. GUI thread only.
class OAuth2Handler : public QObject
{
    Q_OBJECT

public:
    OAuth2Handler(const OAuth2Config &config, QObject *parent = nullptr);
    ~OAuth2Handler() override;

    void startAuthorization();
    void refreshAccessToken();

    bool isTokenValid() const;
    bool hasRefreshToken() const { return !m_refreshToken.isEmpty(); }
    QString accessToken() const { return m_accessToken; }
    QString redirectUri() const { return m_redirectUri; }
    QDateTime tokenExpiry() const { return m_tokenExpiry; }

    // The token store, in the group "CloudAuth/<provider>".
    void saveTokens(const QString &provider);
    void loadTokens(const QString &provider);
    void clearTokens(const QString &provider);

    static QString encryptToken(const QString &token);
    // stale is set when the stored text is a plain token or was written under an earlier build's
    // key: it is to be written again under the installation's key.
    static QString decryptToken(const QString &stored, bool *ok = nullptr, bool *stale = nullptr);
    static bool isEncryptedToken(const QString &stored);

    static QString generateCodeVerifier();
    static QString generateCodeChallenge(const QString &verifier);

signals:
    void authenticated(const QString &accessToken);
    void authFailed(const QString &error);

private slots:
    void onNewConnection();
    void onTokenReplyFinished();

private:
    void stopCallbackServer();
    void handleCallbackRequest(QTcpSocket *socket);
    void finishAuthorization(const QString &code, const QString &state, const QString &error);
    void exchangeCodeForToken(const QString &code);
    void postTokenRequest(const QByteArray &body);
    void onCallbackTimeout();

    OAuth2Config m_config;
    QNetworkAccessManager *m_manager = nullptr;
    QTcpServer *m_server = nullptr;
    QTimer *m_callbackTimer = nullptr;
    bool m_callbackTaken = false;
    QString m_codeVerifier;
    QString m_state;
    QString m_redirectUri;
    QString m_accessToken;
    QString m_refreshToken;
    QDateTime m_tokenExpiry;
};
