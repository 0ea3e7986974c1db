#include <QtTest>

#include "DormLib/cloud/dropboxUploader.h"

#include "support/httpStandIn.h"
#include "support/isolatedSettings.h"
#include "support/logCapture.h"
#include "support/testMain.h"

#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>

Q_DECLARE_METATYPE(HttpStandIn::Response)

namespace {

const QString kUpload = QStringLiteral("/2/files/upload");
const QString kLink = QStringLiteral("/2/sharing/create_shared_link_with_settings");
const QString kToken = QStringLiteral("/oauth2/token");

HttpStandIn::Response uploaded(const QByteArray &path = "/share_p1.quilm")
{
    return HttpStandIn::json(200, "{\"path_display\":\"" + path + "\",\"id\":\"id:1\"}");
}

} // namespace

class tst_dropboxUploader : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_settings;
    std::unique_ptr<HttpStandIn> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;

private slots:
    void initTestCase() { QVERIFY(m_settings.install(QStringLiteral("tst_dropboxUploader"))); }
    void init()
    {
        QSettings().clear();
        m_server = std::make_unique<HttpStandIn>();
        QVERIFY(m_server->listen());
        pointCloudServicesAt(*m_server);
        QSettings().setValue(QStringLiteral("Cloud/requestTimeoutSeconds"), 1);
        m_dir = std::make_unique<QTemporaryDir>();
        m_file = m_dir->filePath(QStringLiteral("share_p1.quilm"));
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3000, 'q'));
    }
    void cleanup() { m_server.reset(); }

    // A signed-in upload: the file goes in one request with its argument header, then the link is asked for.
    void uploadAndLink()
    {
        storeSignIn(QStringLiteral("Dropbox"), QStringLiteral("tok-1"));
        m_server->on("POST", kUpload, uploaded("/share_p1 (1).quilm"));
        m_server->on("POST", kLink, HttpStandIn::json(200, "{\"url\":\"https://dbx.example/s/abc?dl=0\"}"));
        DropboxUploader uploader;
        QVERIFY(uploader.isAuthenticated());
        uploader.setFilePath(m_file);
        QSignalSpy progress(&uploader, &DropboxUploader::uploadProgress);
        LogCapture log;
        QCOMPARE(runUpload(uploader), QStringLiteral("https://dbx.example/s/abc?dl=0"));
        // Anyone holding the link can fetch the profile: the log keeps its host alone.
        QCOMPARE(log.containing(QStringLiteral("/s/abc")), QStringList());
        QCOMPARE(log.containing(QStringLiteral("dbx.example")).size(), 1);
        QCOMPARE(uploader.shareUrl(), QStringLiteral("https://dbx.example/s/abc?dl=0"));
        QVERIFY(std::any_of(progress.cbegin(), progress.cend(), [](const QList<QVariant> &report) {
            return report.at(0).toLongLong() == 3000 && report.at(1).toLongLong() == 3000;
        }));

        const auto sent = m_server->requestsTo(kUpload);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().headers.value("authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(sent.first().headers.value("dropbox-api-arg"),
                 QByteArray("{\"autorename\":true,\"mode\":\"add\",\"path\":\"/share_p1.quilm\"}"));
        QCOMPARE(sent.first().headers.value("content-type"), QByteArray("application/octet-stream"));
        QCOMPARE(sent.first().body, QByteArray(3000, 'q'));
        const auto link = m_server->requestsTo(kLink);
        QCOMPARE(link.size(), 1);
        QCOMPARE(link.first().body,
                 QByteArray("{\"path\":\"/share_p1 (1).quilm\",\"settings\":{\"requested_visibility\":\"public\"}}"));
        QCOMPARE(link.first().headers.value("authorization"), QByteArray("Bearer tok-1"));
    }

    // How each answer of the service ends an upload, and whether the user stays signed in.
    void answers_data()
    {
        QTest::addColumn<HttpStandIn::Response>("upload");
        QTest::addColumn<HttpStandIn::Response>("link");
        QTest::addColumn<QString>("outcome"); // a pattern
        QTest::addColumn<bool>("signedIn");
        const auto link = HttpStandIn::json(200, "{\"url\":\"https://dbx.example/s/new\"}");
        HttpStandIn::Response stall;
        stall.stall = true;
        QTest::newRow("upload 401") << HttpStandIn::json(401, "{}") << link
                                    << "FAILED: Dropbox authentication expired\\. Please sign in again\\." << false;
        QTest::newRow("upload 500") << HttpStandIn::json(500, "oops") << link
                                    << "FAILED: Dropbox upload failed \\(HTTP 500\\): .*Internal Server Error" << true;
        QTest::newRow("upload stalls") << stall << link
                                       << "FAILED: Dropbox upload failed \\(HTTP 0\\): Operation canceled" << true;
        QTest::newRow("no path") << HttpStandIn::json(200, "") << link
                                 << "FAILED: Upload succeeded but Dropbox did not return a file path\\." << true;
        QTest::newRow("malformed") << HttpStandIn::json(200, "{path_display") << link
                                   << "FAILED: Upload succeeded but Dropbox did not return a file path\\." << true;
        QTest::newRow("link exists") << uploaded()
                                     << HttpStandIn::json(409,
                                                          "{\"error\":{\".tag\":\"shared_link_already_exists\","
                                                          "\"shared_link_already_exists\":{\"metadata\":"
                                                          "{\"url\":\"https://dbx.example/s/old\"}}}}")
                                     << "https://dbx\\.example/s/old" << true;
        QTest::newRow("409 without link")
            << uploaded() << HttpStandIn::json(409, "{}")
            << "FAILED: File uploaded to Dropbox but could not create a shared link \\(HTTP 409\\)\\." << true;
        QTest::newRow("link 404")
            << uploaded() << HttpStandIn::json(404, "")
            << "FAILED: File uploaded to Dropbox but could not create a shared link \\(HTTP 404\\)\\." << true;
        QTest::newRow("link without url") << uploaded() << HttpStandIn::json(200, "{}")
                                          << "FAILED: File uploaded but Dropbox did not return a share link\\." << true;
    }
    void answers()
    {
        QFETCH(HttpStandIn::Response, upload);
        QFETCH(HttpStandIn::Response, link);
        QFETCH(QString, outcome);
        QFETCH(bool, signedIn);
        storeSignIn(QStringLiteral("Dropbox"), QStringLiteral("tok-1"));
        m_server->on("POST", kUpload, upload);
        m_server->on("POST", kLink, link);
        DropboxUploader uploader;
        uploader.setFilePath(m_file);
        LogCapture log;
        const QString result = runUpload(uploader);
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(outcome)).match(result).hasMatch(),
                 qPrintable(result));
        QCOMPARE(log.containing(QStringLiteral("/s/")), QStringList());
        QCOMPARE(uploader.isAuthenticated(), signedIn);
        QCOMPARE(QSettings().contains(QStringLiteral("CloudAuth/Dropbox/accessToken")), signedIn);
    }

    // Refusals found before anything is sent, reported inside the upload call.
    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("path"); // FILE: the test file, BIG: one byte over 150 MiB
        QTest::addColumn<QString>("message");
        QTest::newRow("no path") << ""
                                 << "No file specified for upload.";
        QTest::newRow("missing") << "DIR/gone.quilm"
                                 << "File does not exist: DIR/gone.quilm";
        QTest::newRow("too large") << "BIG"
                                   << "File is too large for Dropbox simple upload (150.0 MB). Maximum is 150 MB.";
    }
    void refusedBeforeSending()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        storeSignIn(QStringLiteral("Dropbox"), QStringLiteral("tok-1"));
        if (path == QLatin1String("BIG")) {
            path = m_file;
            QVERIFY(QFile(path).resize(157286401));
        }
        path.replace(QLatin1String("DIR"), m_dir->path());
        message.replace(QLatin1String("DIR"), m_dir->path());
        DropboxUploader uploader;
        uploader.setFilePath(path);
        QSignalSpy failed(&uploader, &DropboxUploader::uploadFailed);
        uploader.upload();
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), message);
        QTest::qWait(20);
        QCOMPARE(m_server->requests.size(), 0);
    }

    // Signed out, an upload signs in through the browser first, keeps the tokens and goes on by itself.
    void signInThenUpload()
    {
        m_server->on(
            "POST", kToken,
            HttpStandIn::json(200, "{\"access_token\":\"new-a\",\"refresh_token\":\"new-r\",\"expires_in\":14400}"));
        m_server->on("POST", kUpload, uploaded());
        m_server->on("POST", kLink, HttpStandIn::json(200, "{\"url\":\"https://dbx.example/s/1\"}"));
        FakeBrowser browser;
        DropboxUploader uploader;
        QVERIFY(!uploader.isAuthenticated());
        uploader.setFilePath(m_file);
        QSignalSpy auth(&uploader, &DropboxUploader::authComplete);
        QCOMPARE(runUpload(uploader), QStringLiteral("https://dbx.example/s/1"));
        QCOMPARE(auth.size(), 1);
        QCOMPARE(auth.first().first().toBool(), true);
        QCOMPARE(browser.opened.size(), 1);
        const QUrlQuery page(browser.opened.first());
        QCOMPARE(browser.opened.first().path(), QStringLiteral("/oauth2/authorize"));
        QCOMPARE(page.queryItemValue(QStringLiteral("token_access_type")), QStringLiteral("offline"));
        QCOMPARE(page.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
                 QStringLiteral("files.content.write sharing.write"));
        QCOMPARE(m_server->requestsTo(kUpload).first().headers.value("authorization"), QByteArray("Bearer new-a"));
        QVERIFY(!m_server->requestsTo(kToken).first().body.contains("client_secret"));

        DropboxUploader later;
        QVERIFY(later.isAuthenticated());
        QSignalSpy laterAuth(&later, &DropboxUploader::authComplete);
        later.authenticate();
        QCOMPARE(laterAuth.size(), 1); // a valid token: answered at once, no browser
        QCOMPARE(browser.opened.size(), 1);
    }

    // A refused sign-in ends the waiting upload with the provider's words.
    void signInRefused()
    {
        FakeBrowser browser;
        browser.state = FakeBrowser::State::Wrong;
        DropboxUploader uploader;
        uploader.setFilePath(m_file);
        QSignalSpy auth(&uploader, &DropboxUploader::authComplete);
        QCOMPARE(runUpload(uploader),
                 QStringLiteral("FAILED: Dropbox authentication failed: OAuth state mismatch — possible CSRF attack. "
                                "Authorization aborted."));
        QCOMPARE(auth.size(), 1);
        QCOMPARE(auth.first().first().toBool(), false);
        QCOMPARE(m_server->requests.size(), 0);
    }

    // An expired access token is refreshed before the upload; a failed refresh keeps the refresh token.
    void refreshBeforeUpload()
    {
        storeSignIn(QStringLiteral("Dropbox"), QStringLiteral("old-a"), QStringLiteral("keep-r"));
        m_server->on("POST", kToken, HttpStandIn::json(500, ""));
        m_server->on("POST", kToken, HttpStandIn::json(200, "{\"access_token\":\"fresh-a\",\"expires_in\":14400}"));
        m_server->on("POST", kUpload, uploaded());
        m_server->on("POST", kLink, HttpStandIn::json(200, "{\"url\":\"https://dbx.example/s/2\"}"));
        FakeBrowser browser;
        DropboxUploader uploader;
        QVERIFY(uploader.isAuthenticated());
        uploader.setFilePath(m_file);
        QVERIFY(runUpload(uploader).startsWith(
            QLatin1String("FAILED: Dropbox authentication failed: Token exchange failed:")));
        QVERIFY(uploader.isAuthenticated());
        QCOMPARE(runUpload(uploader), QStringLiteral("https://dbx.example/s/2"));
        QCOMPARE(browser.opened.size(), 0);
        QVERIFY(m_server->requestsTo(kToken).last().body.contains("refresh_token=keep-r"));
        QCOMPARE(m_server->requestsTo(kUpload).first().headers.value("authorization"), QByteArray("Bearer fresh-a"));
    }

    // Cancel during the transfer ends it as cancelled; signing out forgets the account.
    void cancelAndSignOut()
    {
        storeSignIn(QStringLiteral("Dropbox"), QStringLiteral("tok-1"));
        HttpStandIn::Response stall;
        stall.stall = true;
        m_server->on("POST", kUpload, stall);
        QSettings().setValue(QStringLiteral("Cloud/requestTimeoutSeconds"), 30);
        DropboxUploader uploader;
        uploader.setFilePath(m_file);
        QSignalSpy failed(&uploader, &DropboxUploader::uploadFailed);
        uploader.upload();
        QTRY_COMPARE(m_server->requestsTo(kUpload).size(), 1);
        uploader.cancel();
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Upload was cancelled."));
        QVERIFY(uploader.shareUrl().isEmpty());

        uploader.signOut();
        QVERIFY(!uploader.isAuthenticated());
        QVERIFY(!QSettings().childGroups().contains(QStringLiteral("CloudAuth"))
                || QSettings().value(QStringLiteral("CloudAuth/Dropbox/accessToken")).isNull());
    }
};

QUILM_TEST_GUILESS_MAIN(tst_dropboxUploader)
#include "tst_dropboxUploader.moc"
