#include <QtTest>

#include "DormLib/cloud/oneDriveUploader.h"

#include "support/httpStandIn.h"
#include "support/isolatedSettings.h"
#include "support/logCapture.h"
#include "support/testMain.h"

#include <QSettings>
#include <QTemporaryDir>

Q_DECLARE_METATYPE(HttpStandIn::Response)

namespace {

const QString kCreateSession = QStringLiteral(
    "/v1.0/me/drive/root:/Quilm Shared Profiles/share p1.quilm:/createUploadSession");
const QString kTransfer = QStringLiteral("/upload/abc");
const QString kLink = QStringLiteral("/v1.0/me/drive/items/item-5/createLink");

} // namespace

class tst_oneDriveUploader : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_settings;
    std::unique_ptr<HttpStandIn> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;

    void serveAll()
    {
        m_server->on(
            "POST", kCreateSession,
            HttpStandIn::json(200, "{\"uploadUrl\":\"" + (m_server->baseUrl() + kTransfer).toLatin1() + "\"}"));
        m_server->on("PUT", kTransfer, HttpStandIn::json(201, "{\"id\":\"item-5\"}"));
        m_server->on("POST", kLink, HttpStandIn::json(200, "{\"link\":{\"webUrl\":\"https://1drv.example/v/x\"}}"));
    }

private slots:
    void initTestCase() { QVERIFY(m_settings.install(QStringLiteral("tst_oneDriveUploader"))); }
    void init()
    {
        QSettings().clear();
        m_server = std::make_unique<HttpStandIn>();
        QVERIFY(m_server->listen());
        pointCloudServicesAt(*m_server);
        QSettings().setValue(QStringLiteral("Cloud/requestTimeoutSeconds"), 1);
        storeSignIn(QStringLiteral("OneDrive"), QStringLiteral("o-tok"));
        m_dir = std::make_unique<QTemporaryDir>();
        m_file = m_dir->filePath(QStringLiteral("share p1.quilm"));
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000, 'o'));
    }
    void cleanup() { m_server.reset(); }

    // Session for the path below the share folder, the whole file in one PUT, then an anonymous view link.
    void uploadChain()
    {
        serveAll();
        OneDriveUploader uploader;
        uploader.setFilePath(m_file);
        LogCapture log;
        QCOMPARE(runUpload(uploader), QStringLiteral("https://1drv.example/v/x"));
        QCOMPARE(log.containing(QStringLiteral("/v/x")), QStringList());
        QCOMPARE(log.containing(QStringLiteral("1drv.example")).size(), 1);
        const auto session = m_server->requestsTo(kCreateSession);
        QCOMPARE(session.size(), 1);
        QVERIFY2(session.first().target.contains("Quilm%20Shared%20Profiles/share%20p1.quilm:/createUploadSession"),
                 session.first().target.constData());
        QCOMPARE(session.first().body, QByteArray("{\"item\":{\"@microsoft.graph.conflictBehavior\":\"rename\"}}"));
        QCOMPARE(session.first().headers.value("authorization"), QByteArray("Bearer o-tok"));
        const auto transfer = m_server->requestsTo(kTransfer);
        QCOMPARE(transfer.first().headers.value("content-range"), QByteArray("bytes 0-999/1000"));
        QCOMPARE(transfer.first().headers.value("content-length"), QByteArray("1000"));
        QVERIFY(!transfer.first().headers.contains("authorization"));
        QCOMPARE(transfer.first().body, QByteArray(1000, 'o'));
        QCOMPARE(m_server->requestsTo(kLink).first().body, QByteArray("{\"scope\":\"anonymous\",\"type\":\"view\"}"));
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<HttpStandIn::Response>("response");
        QTest::addColumn<QString>("outcome"); // a pattern
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("session 401") << QByteArray("POST") << kCreateSession << HttpStandIn::json(401, "")
                                     << "FAILED: OneDrive authentication expired\\. Please sign in again\\." << false;
        QTest::newRow("session 201") << QByteArray("POST") << kCreateSession << HttpStandIn::json(201, "{}")
                                     << "FAILED: OneDrive upload session creation failed \\(HTTP 201\\)\\." << true;
        QTest::newRow("no upload url") << QByteArray("POST") << kCreateSession << HttpStandIn::json(200, "{}")
                                       << "FAILED: OneDrive did not return an upload URL\\." << true;
        QTest::newRow("transfer 500") << QByteArray("PUT") << kTransfer << HttpStandIn::json(500, "")
                                      << "FAILED: OneDrive upload failed \\(HTTP 500\\): .*" << true;
        QTest::newRow("transfer 202") << QByteArray("PUT") << kTransfer << HttpStandIn::json(202, "{\"id\":\"i\"}")
                                      << "FAILED: OneDrive upload returned unexpected status \\(HTTP 202\\)\\." << true;
        QTest::newRow("no item id") << QByteArray("PUT") << kTransfer << HttpStandIn::json(200, "")
                                    << "FAILED: Upload succeeded but OneDrive did not return a file ID\\." << true;
        QTest::newRow("link 403")
            << QByteArray("POST") << kLink << HttpStandIn::json(403, "")
            << "FAILED: File uploaded to OneDrive but could not create a share link \\(HTTP 403\\)\\.\n"
               "Note: anonymous sharing may be disabled in your Microsoft account settings\\."
            << true;
        QTest::newRow("empty link") << QByteArray("POST") << kLink << HttpStandIn::json(201, "{\"link\":{}}")
                                    << "FAILED: File uploaded to OneDrive but the share link response was empty\\."
                                    << true;
    }
    void failures()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(HttpStandIn::Response, response);
        QFETCH(QString, outcome);
        QFETCH(bool, signedIn);
        m_server->on(method, path, response);
        serveAll();
        OneDriveUploader uploader;
        uploader.setFilePath(m_file);
        const QString result = runUpload(uploader);
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(outcome)).match(result).hasMatch(),
                 qPrintable(result));
        QCOMPARE(uploader.isAuthenticated(), signedIn);
    }

    // The size limit is checked before any request: exactly 60 MiB passes the check, a byte more does not.
    void sizeLimit()
    {
        QVERIFY(QFile(m_file).resize(62914561));
        OneDriveUploader uploader;
        uploader.setFilePath(m_file);
        QCOMPARE(runUpload(uploader),
                 QStringLiteral("FAILED: File is too large for OneDrive upload (60.0 MB). Maximum is 60 MB."));
        QCOMPARE(m_server->requests.size(), 0);
        QVERIFY(QFile(m_file).resize(62914560));
        m_server->on("POST", kCreateSession, HttpStandIn::json(500, ""));
        QCOMPARE(runUpload(uploader), QStringLiteral("FAILED: OneDrive upload session creation failed (HTTP 500)."));
    }
};

QUILM_TEST_GUILESS_MAIN(tst_oneDriveUploader)
#include "tst_oneDriveUploader.moc"
