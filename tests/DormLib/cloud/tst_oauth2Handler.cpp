#include <QtTest>

#include "DormLib/cloud/oauth2Handler.h"

#include "support/httpStandIn.h"
#include "support/isolatedSettings.h"
#include "support/logCapture.h"
#include "support/testMain.h"

#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

Q_DECLARE_METATYPE(HttpStandIn::Response)

namespace {

const QString kProvider = QStringLiteral("Test");

QStringList itemKeys(const QUrl &url)
{
    QStringList keys;
    for (const auto &item : QUrlQuery(url).queryItems())
        keys << item.first;
    return keys;
}

bool portRefuses(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return !socket.waitForConnected(2000);
}

} // namespace

class tst_oauth2Handler : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_settings;
    std::unique_ptr<HttpStandIn> m_server;

    OAuth2Config config() const
    {
        OAuth2Config config;
        config.authorizationUrl = QUrl(QStringLiteral("https://sign-in.invalid/authorize?stale=1"));
        config.tokenUrl = QUrl(m_server->baseUrl() + QStringLiteral("/token"));
        config.clientId = QStringLiteral("client-1");
        config.clientSecret = QStringLiteral("secret-1");
        config.scope = QStringLiteral("files.write share");
        config.redirectPort = 0;
        return config;
    }
    static QByteArray tokens(const QByteArray &access, const QByteArray &refresh, const QByteArray &expiresIn)
    {
        QByteArray body = "{\"access_token\":\"" + access + "\"";
        if (!refresh.isEmpty())
            body += ",\"refresh_token\":\"" + refresh + "\"";
        if (!expiresIn.isEmpty())
            body += ",\"expires_in\":" + expiresIn;
        return body + '}';
    }

private slots:
    void initTestCase() { QVERIFY(m_settings.install(QStringLiteral("tst_oauth2Handler"))); }
    void init()
    {
        QSettings().clear();
        m_server = std::make_unique<HttpStandIn>();
        QVERIFY(m_server->listen());
    }
    void cleanup() { m_server.reset(); }

    // Verifier and challenge as RFC 7636's example gives them, and the shape of fresh ones.
    void pkce()
    {
        QCOMPARE(OAuth2Handler::generateCodeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
        const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9_-]+$"));
        const QString verifier = OAuth2Handler::generateCodeVerifier();
        QCOMPARE(verifier.size(), 86);
        QVERIFY(alphabet.match(verifier).hasMatch());
        QCOMPARE(OAuth2Handler::generateCodeChallenge(verifier).size(), 43);
        QVERIFY(verifier != OAuth2Handler::generateCodeVerifier());
    }

    // The page the browser is sent to: items in their order, the old query dropped, extras sorted.
    void authorizationUrl_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QStringList>("keys");
        const QStringList head{"client_id",      "response_type",         "redirect_uri",
                               "code_challenge", "code_challenge_method", "state"};
        QTest::newRow("scope") << "files.write share" << head + QStringList{"scope", "a_extra", "b_extra"};
        QTest::newRow("no scope") << "" << head + QStringList{"a_extra", "b_extra"};
    }
    void authorizationUrl()
    {
        QFETCH(QString, scope);
        QFETCH(QStringList, keys);
        FakeBrowser browser;
        browser.abandon = true;
        OAuth2Config c = config();
        c.scope = scope;
        c.extraAuthParams.insert(QStringLiteral("b_extra"), QStringLiteral("2"));
        c.extraAuthParams.insert(QStringLiteral("a_extra"), QStringLiteral("1"));
        OAuth2Handler handler(c);
        LogCapture log;
        handler.startAuthorization();
        QCOMPARE(browser.opened.size(), 1);
        const QUrl url = browser.opened.first();
        // The state guards the callback: no log may hold it.
        QCOMPARE(log.containing(QUrlQuery(url).queryItemValue(QStringLiteral("state"))), QStringList());
        QCOMPARE(url.host(), QStringLiteral("sign-in.invalid"));
        QCOMPARE(itemKeys(url), keys);
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        QCOMPARE(query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded), scope);
        QCOMPARE(query.queryItemValue(QStringLiteral("state")).size(), 22);
        const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(redirect.path(), QStringLiteral("/callback"));
        QVERIFY(redirect.port() > 0);
        QCOMPARE(redirect.toString(), handler.redirectUri());
    }

    // The whole sign-in: the browser comes back to the loopback server, which answers and closes;
    // only the right state leads to the token exchange.
    void signIn_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("successPage");
        QTest::addColumn<QString>("failure"); // empty: signed in
        const int same = int(FakeBrowser::State::Same);
        const int wrong = int(FakeBrowser::State::Wrong);
        const int missing = int(FakeBrowser::State::Missing);
        const QString mismatch = QStringLiteral("OAuth state mismatch — possible CSRF attack. Authorization aborted.");
        QTest::newRow("signed in") << same << "the-code"
                                   << "" << true << "";
        QTest::newRow("wrong state") << wrong << "the-code"
                                     << "" << true << mismatch;
        QTest::newRow("missing state") << missing << "the-code"
                                       << "" << true << mismatch;
        QTest::newRow("wrong state with error") << wrong << ""
                                                << "access_denied" << false << mismatch;
        QTest::newRow("denied") << same << ""
                                << "access_denied" << false << "Authorization denied: access_denied";
        QTest::newRow("no code") << same << ""
                                 << "" << false << "No authorization code received.";
    }
    void signIn()
    {
        QFETCH(int, state);
        QFETCH(QString, code);
        QFETCH(QString, error);
        QFETCH(bool, successPage);
        QFETCH(QString, failure);
        m_server->on("POST", QStringLiteral("/token"),
                     HttpStandIn::json(200, tokens("access-secret-1", "refresh-secret-1", "3600")));
        FakeBrowser browser;
        browser.state = FakeBrowser::State(state);
        browser.code = code;
        browser.error = error;
        OAuth2Handler handler(config());
        QSignalSpy done(&handler, &OAuth2Handler::authenticated);
        QSignalSpy failed(&handler, &OAuth2Handler::authFailed);
        LogCapture log;
        handler.startAuthorization();
        QTRY_COMPARE(done.size() + failed.size(), 1);
        QTRY_VERIFY(browser.page.contains("</html>"));
        QVERIFY(browser.page.startsWith("HTTP/1.1 200 OK\r\n"));
        QCOMPARE(browser.page.contains("<h2>Authorization Successful</h2>"), successPage);
        QVERIFY(portRefuses(quint16(QUrl(handler.redirectUri()).port())));

        const auto exchanges = m_server->requestsTo(QStringLiteral("/token"));
        if (!failure.isEmpty()) {
            QCOMPARE(failed.first().first().toString(), failure);
            QCOMPARE(exchanges.size(), 0);
            QVERIFY(!handler.isTokenValid());
            return;
        }
        QCOMPARE(done.first().first().toString(), QStringLiteral("access-secret-1"));
        QVERIFY(handler.isTokenValid() && handler.hasRefreshToken());
        QCOMPARE(exchanges.size(), 1);
        const QUrlQuery sent(QString::fromUtf8(exchanges.first().body));
        QCOMPARE(exchanges.first().headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(itemKeys(QUrl(QStringLiteral("x:?") + sent.query())),
                 QStringList({"grant_type", "code", "client_id", "client_secret", "code_verifier", "redirect_uri"}));
        QCOMPARE(sent.queryItemValue(QStringLiteral("code")), code);
        QCOMPARE(OAuth2Handler::generateCodeChallenge(sent.queryItemValue(QStringLiteral("code_verifier"))),
                 QUrlQuery(browser.opened.first()).queryItemValue(QStringLiteral("code_challenge")));
        QCOMPARE(sent.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), handler.redirectUri());
        for (const LogCapture::Line &line : log.lines())
            QVERIFY2(!line.text.contains(QLatin1String("secret-1")), qPrintable(line.text));
    }

    // A second request to the loopback server (a reload) is answered but decides nothing.
    void secondCallbackIgnored()
    {
        m_server->on("POST", QStringLiteral("/token"), HttpStandIn::json(200, tokens("a", "r", "")));
        FakeBrowser browser;
        browser.abandon = true;
        OAuth2Handler handler(config());
        QSignalSpy done(&handler, &OAuth2Handler::authenticated);
        QSignalSpy failed(&handler, &OAuth2Handler::authFailed);
        handler.startAuthorization();
        const QUrlQuery sent(browser.opened.first());
        const quint16 port = quint16(QUrl(handler.redirectUri()).port());
        QTcpSocket first;
        QTcpSocket second;
        first.connectToHost(QHostAddress::LocalHost, port);
        second.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(first.waitForConnected(2000) && second.waitForConnected(2000));
        first.write("GET /callback?code=c&state=" + sent.queryItemValue(QStringLiteral("state")).toLatin1()
                    + " HTTP/1.1\r\n\r\n");
        second.write("GET /callback?code=c&state=forged HTTP/1.1\r\n\r\n");
        QTRY_COMPARE(done.size(), 1);
        QTest::qWait(50);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(m_server->requestsTo(QStringLiteral("/token")).size(), 1);
    }

    // A sign-in abandoned in the browser ends after the time limit and frees the port.
    void callbackTimeLimit()
    {
        FakeBrowser browser;
        browser.abandon = true;
        OAuth2Config c = config();
        c.callbackTimeoutMs = 100;
        OAuth2Handler handler(c);
        QSignalSpy failed(&handler, &OAuth2Handler::authFailed);
        handler.startAuthorization();
        const quint16 port = quint16(QUrl(handler.redirectUri()).port());
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(),
                 QStringLiteral("Sign in was not completed in the browser in time. Please try again."));
        QVERIFY(portRefuses(port));
    }

    // A taken port is reported with the configured port; no browser is opened.
    void portTaken()
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        FakeBrowser browser;
        OAuth2Config c = config();
        c.redirectPort = other.serverPort();
        OAuth2Handler handler(c);
        QSignalSpy failed(&handler, &OAuth2Handler::authFailed);
        handler.startAuthorization();
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.first().first().toString().startsWith(
                     QStringLiteral("Could not start local callback server on port %1: ").arg(other.serverPort())),
                 qPrintable(failed.first().first().toString()));
        QCOMPARE(browser.opened.size(), 0);
    }

    // The token endpoint's answers to a refresh, and what the handler holds afterwards.
    void tokenReply_data()
    {
        QTest::addColumn<HttpStandIn::Response>("response");
        QTest::addColumn<QString>("failure"); // a pattern
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("expiry");
        QTest::newRow("new tokens") << HttpStandIn::json(200, tokens("a2", "r2", "3600")) << ""
                                    << "a2"
                                    << "r2" << true << true;
        QTest::newRow("keeps refresh token") << HttpStandIn::json(200, tokens("a2", "", "3600")) << ""
                                             << "a2"
                                             << "r-old" << true << true;
        QTest::newRow("short lifetime") << HttpStandIn::json(200, tokens("a2", "", "60")) << ""
                                        << "a2"
                                        << "r-old" << false << true;
        QTest::newRow("no expiry") << HttpStandIn::json(200, tokens("a2", "", "")) << ""
                                   << "a2"
                                   << "r-old" << true << false;
        QTest::newRow("400") << HttpStandIn::json(400, "{\"error\":\"invalid_grant\"}")
                             << "Token exchange failed: .*Bad Request"
                             << "a-old"
                             << "r-old" << true << false;
        QTest::newRow("500") << HttpStandIn::json(500, "") << "Token exchange failed: .*Internal Server Error"
                             << "a-old"
                             << "r-old" << true << false;
        QTest::newRow("no access token") << HttpStandIn::json(200, "{\"refresh_token\":\"r3\"}")
                                         << "No access token in server response."
                                         << ""
                                         << "r3" << false << false;
        QTest::newRow("malformed") << HttpStandIn::json(200, "<html>") << "No access token in server response."
                                   << ""
                                   << "r-old" << false << false;
        HttpStandIn::Response stall;
        stall.stall = true;
        QTest::newRow("stall") << stall << "Token exchange failed: Operation canceled"
                               << "a-old"
                               << "r-old" << true << false;
    }
    void tokenReply()
    {
        QFETCH(HttpStandIn::Response, response);
        QFETCH(QString, failure);
        QFETCH(QString, access);
        QFETCH(QString, refresh);
        QFETCH(bool, valid);
        QFETCH(bool, expiry);
        QSettings().setValue(QStringLiteral("Cloud/requestTimeoutSeconds"), 1);
        QSettings().setValue(QStringLiteral("CloudAuth/Test/accessToken"), QStringLiteral("a-old"));
        QSettings().setValue(QStringLiteral("CloudAuth/Test/refreshToken"), QStringLiteral("r-old"));
        m_server->on("POST", QStringLiteral("/token"), response);
        OAuth2Handler handler(config());
        handler.loadTokens(kProvider);
        QSignalSpy done(&handler, &OAuth2Handler::authenticated);
        QSignalSpy failed(&handler, &OAuth2Handler::authFailed);
        handler.refreshAccessToken();
        QTRY_COMPARE_WITH_TIMEOUT(done.size() + failed.size(), 1, 5000);
        const auto sent = m_server->requestsTo(QStringLiteral("/token"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().body,
                 QByteArray("grant_type=refresh_token&refresh_token=r-old&client_id=client-1&client_secret=secret-1"));
        if (failure.isEmpty())
            QCOMPARE(done.size(), 1);
        else
            QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(failure))
                         .match(failed.value(0).value(0).toString())
                         .hasMatch(),
                     qPrintable(failed.value(0).value(0).toString()));
        QCOMPARE(handler.accessToken(), access);
        QCOMPARE(handler.hasRefreshToken(), !refresh.isEmpty());
        QCOMPARE(handler.isTokenValid(), valid);
        QCOMPARE(handler.tokenExpiry().isValid(), expiry);
        if (handler.hasRefreshToken() && refresh != QLatin1String("r-old")) {
            // The refresh token held is the new one: the next refresh sends it.
            handler.refreshAccessToken();
            QTRY_COMPARE(m_server->requestsTo(QStringLiteral("/token")).size(), 2);
            QVERIFY(m_server->requestsTo(QStringLiteral("/token"))
                        .last()
                        .body.contains("refresh_token=" + refresh.toLatin1()));
        }
    }

    void refreshWithoutToken()
    {
        OAuth2Handler handler(config());
        QSignalSpy failed(&handler, &OAuth2Handler::authFailed);
        handler.refreshAccessToken();
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(),
                 QStringLiteral("No refresh token available. Please sign in again."));
        QTest::qWait(20);
        QCOMPARE(m_server->requests.size(), 0);
    }
};

QUILM_TEST_GUILESS_MAIN(tst_oauth2Handler)
#include "tst_oauth2Handler.moc"
