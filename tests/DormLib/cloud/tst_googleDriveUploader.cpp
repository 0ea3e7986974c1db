#include <QtTest>

#include "DormLib/cloud/googleDriveUploader.h"

#include "support/httpStandIn.h"
#include "support/isolatedSettings.h"
#include "support/logCapture.h"
#include "support/testMain.h"

#include <QSettings>
#include <QTemporaryDir>

Q_DECLARE_METATYPE(HttpStandIn::Response)

namespace {

const QString kFiles = QStringLiteral("/drive/v3/files");
const QString kInitiate = QStringLiteral("/upload/drive/v3/files");
const QString kSession = QStringLiteral("/session/42");
const QString kPermission = QStringLiteral("/drive/v3/files/file-9/permissions");

HttpStandIn::Response located(const QString &base)
{
    HttpStandIn::Response response;
    response.headers = {{"Location", (base + kSession + QStringLiteral("?upload_id=x")).toLatin1()}};
    return response;
}

} // namespace

class tst_googleDriveUploader : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_settings;
    std::unique_ptr<HttpStandIn> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;

    // The answers of a whole successful upload, the folder already existing.
    void serveAll()
    {
        m_server->on("GET", kFiles, HttpStandIn::json(200, "{\"files\":[{\"id\":\"folder-1\"}]}"));
        m_server->on("POST", kInitiate, located(m_server->baseUrl()));
        m_server->on("PUT", kSession, HttpStandIn::json(200, "{\"id\":\"file-9\"}"));
        m_server->on("POST", kPermission, HttpStandIn::json(200, "{\"id\":\"perm\"}"));
    }

private slots:
    void initTestCase() { QVERIFY(m_settings.install(QStringLiteral("tst_googleDriveUploader"))); }
    void init()
    {
        QSettings().clear();
        m_server = std::make_unique<HttpStandIn>();
        QVERIFY(m_server->listen());
        pointCloudServicesAt(*m_server);
        QSettings().setValue(QStringLiteral("Cloud/requestTimeoutSeconds"), 1);
        storeSignIn(QStringLiteral("GoogleDrive"), QStringLiteral("g-tok"));
        m_dir = std::make_unique<QTemporaryDir>();
        m_file = m_dir->filePath(QStringLiteral("share p1.quilm"));
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2000, 'g'));
    }
    void cleanup() { m_server.reset(); }

    // The five requests of an upload, and a second upload that reuses the folder found.
    void uploadChain()
    {
        serveAll();
        GoogleDriveUploader uploader;
        uploader.setFilePath(m_file);
        LogCapture log;
        QCOMPARE(runUpload(uploader), m_server->baseUrl() + QStringLiteral("/file/d/file-9/view?usp=sharing"));
        QCOMPARE(log.containing(QStringLiteral("/file/d/file-9")), QStringList());

        const auto search = m_server->requestsTo(kFiles);
        QCOMPARE(search.size(), 1);
        const QUrlQuery query(QUrl(QString::fromLatin1(search.first().target)));
        QCOMPARE(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
                 QStringLiteral("name='Quilm Shared Profiles' and mimeType='application/vnd.google-apps.folder' and "
                                "trashed=false"));
        QCOMPARE(query.queryItemValue(QStringLiteral("pageSize")), QStringLiteral("1"));
        QCOMPARE(search.first().headers.value("authorization"), QByteArray("Bearer g-tok"));
        const auto initiate = m_server->requestsTo(kInitiate);
        QCOMPARE(initiate.first().body, QByteArray("{\"name\":\"share p1.quilm\",\"parents\":[\"folder-1\"]}"));
        QCOMPARE(initiate.first().headers.value("x-upload-content-length"), QByteArray("2000"));
        QCOMPARE(initiate.first().headers.value("x-upload-content-type"), QByteArray("application/octet-stream"));
        const auto transfer = m_server->requestsTo(kSession);
        QCOMPARE(transfer.first().body, QByteArray(2000, 'g'));
        QVERIFY(!transfer.first().headers.contains("authorization"));
        QCOMPARE(m_server->requestsTo(kPermission).first().body,
                 QByteArray("{\"role\":\"reader\",\"type\":\"anyone\"}"));

        QCOMPARE(runUpload(uploader).left(4), QStringLiteral("http"));
        QCOMPARE(m_server->requestsTo(kFiles).size(), 1);
        QCOMPARE(m_server->requestsTo(kInitiate).size(), 2);
    }

    // With no folder yet it is created; a created folder without id is reported.
    void folderCreated_data()
    {
        QTest::addColumn<HttpStandIn::Response>("created");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("201") << HttpStandIn::json(201, "{\"id\":\"new-folder\"}") << "LINK";
        QTest::newRow("no id") << HttpStandIn::json(200, "{}")
                               << "FAILED: Google Drive folder was created but returned no ID.";
        QTest::newRow("403") << HttpStandIn::json(403, "{}")
                             << "FAILED: Google Drive folder creation failed (HTTP 403).";
    }
    void folderCreated()
    {
        QFETCH(HttpStandIn::Response, created);
        QFETCH(QString, outcome);
        m_server->on("GET", kFiles, HttpStandIn::json(200, "{\"files\":[]}"));
        m_server->on("POST", kFiles, created);
        serveAll();
        GoogleDriveUploader uploader;
        uploader.setFilePath(m_file);
        const QString result = runUpload(uploader);
        if (outcome == QLatin1String("LINK")) {
            QVERIFY2(result.endsWith(QLatin1String("/file/d/file-9/view?usp=sharing")), qPrintable(result));
            QCOMPARE(
                m_server->requestsTo(kFiles).last().body,
                QByteArray("{\"mimeType\":\"application/vnd.google-apps.folder\",\"name\":\"Quilm Shared Profiles\"}"));
            QVERIFY(m_server->requestsTo(kInitiate).first().body.contains("\"parents\":[\"new-folder\"]"));
        } else {
            QCOMPARE(result, outcome);
            QCOMPARE(m_server->requestsTo(kInitiate).size(), 0);
        }
    }

    // A failing step ends the upload with its words; only a 401 to the initiation signs the user out.
    void failures_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<HttpStandIn::Response>("response");
        QTest::addColumn<QString>("outcome"); // a pattern
        QTest::addColumn<bool>("signedIn");
        HttpStandIn::Response stall;
        stall.stall = true;
        QTest::newRow("search 401") << QByteArray("GET") << kFiles << HttpStandIn::json(401, "")
                                    << "FAILED: Google Drive folder search failed \\(HTTP 401\\)\\." << true;
        QTest::newRow("initiate 401") << QByteArray("POST") << kInitiate << HttpStandIn::json(401, "")
                                      << "FAILED: Google authentication expired\\. Please sign in again\\." << false;
        QTest::newRow("initiate 500") << QByteArray("POST") << kInitiate << HttpStandIn::json(500, "")
                                      << "FAILED: Google Drive upload failed to start \\(HTTP 500\\): .*" << true;
        QTest::newRow("no location") << QByteArray("POST") << kInitiate << HttpStandIn::json(200, "{}")
                                     << "FAILED: Google Drive did not return an upload session URI\\." << true;
        QTest::newRow("transfer 401") << QByteArray("PUT") << kSession << HttpStandIn::json(401, "")
                                      << "FAILED: Google Drive upload failed \\(HTTP 401\\): .*" << true;
        QTest::newRow("transfer stalls") << QByteArray("PUT") << kSession << stall
                                         << "FAILED: Google Drive upload failed \\(HTTP 0\\): Operation canceled"
                                         << true;
        QTest::newRow("no file id") << QByteArray("PUT") << kSession << HttpStandIn::json(200, "not json")
                                    << "FAILED: Upload succeeded but Google Drive did not return a file ID\\." << true;
        QTest::newRow("permission 404")
            << QByteArray("POST") << kPermission << HttpStandIn::json(404, "")
            << "FAILED: File uploaded to Google Drive but could not create a share link \\(HTTP 404\\)\\." << true;
    }
    void failures()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(HttpStandIn::Response, response);
        QFETCH(QString, outcome);
        QFETCH(bool, signedIn);
        m_server->on(method, path, response); // answers before the defaults queued next
        serveAll();
        GoogleDriveUploader uploader;
        uploader.setFilePath(m_file);
        const QString result = runUpload(uploader);
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(outcome)).match(result).hasMatch(),
                 qPrintable(result));
        QCOMPARE(uploader.isAuthenticated(), signedIn);
    }

    // A missing file is found only at the initiation, after the folder step.
    void missingFile()
    {
        serveAll();
        GoogleDriveUploader uploader;
        const QString gone = m_dir->filePath(QStringLiteral("gone.quilm"));
        uploader.setFilePath(gone);
        QCOMPARE(runUpload(uploader), QStringLiteral("FAILED: File does not exist: ") + gone);
        QCOMPARE(m_server->requestsTo(kFiles).size(), 1);
        QCOMPARE(m_server->requestsTo(kInitiate).size(), 0);
    }

    // The sign-in sends the client secret and Google's extra items.
    void signIn()
    {
        QSettings().remove(QStringLiteral("CloudAuth"));
        QSettings().setValue(QStringLiteral("Cloud/GoogleDrive/clientSecret"), QStringLiteral("configured-secret"));
        m_server->on("POST", QStringLiteral("/token"),
                     HttpStandIn::json(200, "{\"access_token\":\"g2\",\"refresh_token\":\"gr\",\"expires_in\":3600}"));
        FakeBrowser browser;
        GoogleDriveUploader uploader;
        QVERIFY(!uploader.isAuthenticated());
        QSignalSpy auth(&uploader, &GoogleDriveUploader::authComplete);
        uploader.authenticate();
        QTRY_COMPARE(auth.size(), 1);
        QVERIFY(auth.first().first().toBool() && uploader.isAuthenticated());
        const QString query = browser.opened.first().query();
        QVERIFY2(query.endsWith(QLatin1String("&access_type=offline&prompt=consent")), qPrintable(query));
        QVERIFY(
            m_server->requestsTo(QStringLiteral("/token")).first().body.contains("client_secret=configured-secret"));
    }
};

QUILM_TEST_GUILESS_MAIN(tst_googleDriveUploader)
#include "tst_googleDriveUploader.moc"
