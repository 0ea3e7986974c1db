#include <QtTest>

#include "DormLib/cloud/cloudUploader.h"

#include "DormLib/common/version.h"

#include "support/httpStandIn.h"
#include "support/isolatedSettings.h"
#include "support/logCapture.h"
#include "support/testMain.h"

#include <QSettings>
#include <QTemporaryDir>

Q_DECLARE_METATYPE(HttpStandIn::Response)

class tst_cloudUploader : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_settings;
    std::unique_ptr<HttpStandIn> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;

private slots:
    void initTestCase() { QVERIFY(m_settings.install(QStringLiteral("tst_cloudUploader"))); }
    void init()
    {
        QSettings().clear();
        m_server = std::make_unique<HttpStandIn>();
        QVERIFY(m_server->listen());
        pointCloudServicesAt(*m_server);
        QSettings().setValue(QStringLiteral("Cloud/requestTimeoutSeconds"), 1);
        m_dir = std::make_unique<QTemporaryDir>();
        m_file = m_dir->filePath(QStringLiteral("p.quilm"));
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("package bytes");
    }
    void cleanup() { m_server.reset(); }

    // The host's answers: the address from the body, the deletion token from a header, or the failure.
    void answers_data()
    {
        QTest::addColumn<HttpStandIn::Response>("response");
        QTest::addColumn<QString>("outcome"); // a pattern
        QTest::addColumn<QString>("token");
        HttpStandIn::Response stored{200, "https://host.example/abc.quilm\n", {{"X-Token", " tok-7 "}}, false};
        HttpStandIn::Response stall;
        stall.stall = true;
        QTest::newRow("stored") << stored << "https://host\\.example/abc\\.quilm"
                                << "tok-7";
        QTest::newRow("no url") << HttpStandIn::Response{200, "  ", {}, false}
                                << "FAILED: Upload succeeded but no URL was returned\\."
                                << "";
        QTest::newRow("503")
            << HttpStandIn::Response{503, "", {}, false}
            << "FAILED: The upload service \\(0x0\\.st\\) is temporarily unavailable\\. Please try again later\\."
            << "";
        QTest::newRow("429") << HttpStandIn::Response{429, "", {}, false}
                             << "FAILED: Upload rejected: too many requests\\. Please wait a moment and try again\\."
                             << "";
        QTest::newRow("500") << HttpStandIn::Response{500, "", {}, false} << "FAILED: Upload failed \\(HTTP 500\\): .*"
                             << "";
        QTest::newRow("stall") << stall << "FAILED: Upload failed: Operation canceled"
                               << "";
    }
    void answers()
    {
        QFETCH(HttpStandIn::Response, response);
        QFETCH(QString, outcome);
        QFETCH(QString, token);
        m_server->on("POST", QStringLiteral("/"), response);
        CloudUploader uploader;
        uploader.setFilePath(m_file);
        LogCapture log;
        const QString result = runUpload(uploader);
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(outcome)).match(result).hasMatch(),
                 qPrintable(result));
        QCOMPARE(uploader.deleteToken(), token);
        QCOMPARE(log.containing(QStringLiteral("abc.quilm")), QStringList());
        const auto sent = m_server->requests;
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().headers.value("user-agent"), ("Quilm/" + getVersion().toString()).toUtf8());
        QVERIFY(sent.first().headers.value("content-type").startsWith("multipart/form-data; boundary="));
        QVERIFY(sent.first().body.contains("name=\"file\"; filename=\"p.quilm\""));
        QVERIFY(sent.first().body.contains("package bytes"));
        QVERIFY(sent.first().body.contains("name=\"expires\"\r\n\r\n720"));
    }

    void refusals()
    {
        CloudUploader uploader;
        QCOMPARE(runUpload(uploader), QStringLiteral("FAILED: No file specified for upload."));
        uploader.setFilePath(m_dir->filePath(QStringLiteral("gone")));
        QCOMPARE(runUpload(uploader),
                 QStringLiteral("FAILED: File does not exist: ") + m_dir->filePath(QStringLiteral("gone")));
        QVERIFY(QFile(m_file).resize(536870913));
        uploader.setFilePath(m_file);
        QCOMPARE(runUpload(uploader),
                 QStringLiteral("FAILED: File is too large for upload (512.0 MB). The maximum is 512 MB."));
        QSignalSpy deleteFailed(&uploader, &CloudUploader::deleteFailed);
        uploader.deleteUpload(QStringLiteral("https://host.example/x"), QString());
        QCOMPARE(deleteFailed.value(0).value(0).toString(), QStringLiteral("Missing URL or delete token."));
        QTest::qWait(20);
        QCOMPARE(m_server->requests.size(), 0);
    }

    void deleteUpload()
    {
        m_server->on("POST", QStringLiteral("/abc.quilm"), HttpStandIn::Response{200, "", {}, false});
        m_server->on("POST", QStringLiteral("/abc.quilm"), HttpStandIn::Response{404, "", {}, false});
        CloudUploader uploader;
        QSignalSpy done(&uploader, &CloudUploader::deleteFinished);
        QSignalSpy failed(&uploader, &CloudUploader::deleteFailed);
        const QString url = m_server->baseUrl() + QStringLiteral("/abc.quilm");
        uploader.deleteUpload(url, QStringLiteral("tok-7"));
        QTRY_COMPARE(done.size(), 1);
        QVERIFY(m_server->requests.first().body.contains("name=\"token\"\r\n\r\ntok-7"));
        uploader.deleteUpload(url, QStringLiteral("tok-7"));
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(failed.first().first().toString().startsWith(QLatin1String("Delete failed (HTTP 404): ")));
    }
};

QUILM_TEST_GUILESS_MAIN(tst_cloudUploader)
#include "tst_cloudUploader.moc"
