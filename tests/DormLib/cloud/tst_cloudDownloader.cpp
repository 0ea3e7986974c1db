#include <QtTest>

#include "DormLib/cloud/cloudDownloader.h"
#include "DormLib/common/version.h"
#include "support/httpStandIn.h"
#include "support/testMain.h"

#include <memory>

namespace {

const QByteArray kPackage = QByteArray("PK fake package bytes ") + QByteArray(70000, 'q');

QStringList downloads()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
        .entryList({QStringLiteral("quilm_download_*.quilm")}, QDir::Files);
}

const QString kUnknownText = QStringLiteral(
    "Quilm does not recognize this URL as a supported cloud service.\n\nPlease download the file in your browser and "
    "use the Local File option.\n\nSupported services: Dropbox, Google Drive, OneDrive, Box, 0x0.st, or any direct "
    "link to a .quilm file.");

} // namespace

class TestCloudDownloader : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HttpStandIn> m_server;
    std::unique_ptr<QTemporaryDir> m_temp;
    QByteArray m_oldTmp;

    // Runs one download to its end; the signal's name and argument.
    QPair<QString, QString> download(CloudDownloader &downloader, const QString &url)
    {
        downloader.setUrl(QUrl(url));
        QSignalSpy finished(&downloader, &CloudDownloader::downloadFinished);
        QSignalSpy failed(&downloader, &CloudDownloader::downloadFailed);
        downloader.startDownload();
        (void)QTest::qWaitFor([&] { return finished.count() + failed.count() > 0; }, 10000);
        if (finished.count() + failed.count() != 1)
            return {QStringLiteral("signals: %1 finished, %2 failed").arg(finished.count()).arg(failed.count()), QString()};
        if (!finished.isEmpty())
            return {QStringLiteral("finished"), finished.at(0).at(0).toString()};
        return {QStringLiteral("failed"), failed.at(0).at(0).toString()};
    }

private slots:
    void init()
    {
        // Downloads land in a temporary folder of this test only.
        m_temp = std::make_unique<QTemporaryDir>();
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_temp->path()));
        m_server = std::make_unique<HttpStandIn>();
        QVERIFY(m_server->listen());
        m_server->on("GET", "/files/pkg.quilm", {200, kPackage, {}});
        m_server->on("GET", "/s/abc/pkg.quilm", {200, kPackage, {}});
        m_server->on("GET", "/empty.quilm", {200, QByteArray(), {}});
        m_server->on("GET", "/moved.quilm", {302, QByteArray(), {{"Location", "/files/pkg.quilm"}}});
        m_server->on("GET", "/away.quilm",
                     {302, QByteArray(),
                      {{"Location", QStringLiteral("http://localhost:%1/files/pkg.quilm")
                                        .arg(QUrl(m_server->baseUrl()).port())
                                        .toLatin1()}}});
        HttpStandIn::Response trickle{200, QByteArray(20000, 'p'), {}};
        trickle.trickle = true;
        m_server->on("GET", "/stall.quilm", trickle);
        CloudDownloader::setServiceHosts(CloudServiceHosts());
    }
    void cleanup()
    {
        CloudDownloader::setServiceHosts(CloudServiceHosts());
        m_server.reset();
        qputenv("TMPDIR", m_oldTmp);
        m_temp.reset();
    }

    void classify_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("provider");
        QTest::newRow("dropbox") << "https://www.dropbox.com/s/abc/x.quilm?dl=0" << int(CloudProvider::Dropbox);
        QTest::newRow("dropbox capitals") << "https://WWW.DROPBOX.COM/s/abc/x" << int(CloudProvider::Dropbox);
        QTest::newRow("dropbox content") << "https://dl.dropboxusercontent.com/s/x" << int(CloudProvider::Dropbox);
        QTest::newRow("dropbox look-alike") << "https://evildropbox.com/s/x" << int(CloudProvider::Unknown);
        QTest::newRow("dropbox subdomain") << "https://files.dropbox.com/s/x" << int(CloudProvider::Unknown);
        QTest::newRow("google drive") << "https://drive.google.com/file/d/ID/view" << int(CloudProvider::GoogleDrive);
        QTest::newRow("google docs") << "https://docs.google.com/document/d/x" << int(CloudProvider::GoogleDrive);
        QTest::newRow("onedrive short") << "https://1drv.ms/u/s!abc" << int(CloudProvider::OneDrive);
        QTest::newRow("sharepoint") << "https://me-my.sharepoint.com/x" << int(CloudProvider::OneDrive);
        QTest::newRow("bare sharepoint") << "https://sharepoint.com/x" << int(CloudProvider::Unknown);
        QTest::newRow("consumer") << "https://onedrive.live.com/?id=1" << int(CloudProvider::OneDrive);
        QTest::newRow("file host") << "https://0x0.st/abc.quilm" << int(CloudProvider::FileHost);
        QTest::newRow("box") << "https://app.box.com/s/abc" << int(CloudProvider::Box);
        QTest::newRow("proton") << "https://drive.proton.me/urls/abc" << int(CloudProvider::ProtonDrive);
        QTest::newRow("direct") << "https://example.org/a/b.QUILM" << int(CloudProvider::DirectLink);
        QTest::newRow("other") << "https://example.org/a/b.zip" << int(CloudProvider::Unknown);
        QTest::newRow("invalid") << "http://[::1" << int(CloudProvider::Unknown);
    }
    void classify()
    {
        QFETCH(QString, url);
        QFETCH(int, provider);
        QCOMPARE(int(CloudDownloader::detectProvider(QUrl(url))), provider);
    }

    void directUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("direct");
        QTest::newRow("dropbox dl=0") << "https://www.dropbox.com/s/abc/x.quilm?dl=0&rlkey=k#f"
                                      << "https://www.dropbox.com/s/abc/x.quilm?rlkey=k&dl=1#f";
        QTest::newRow("dropbox two dl") << "https://www.dropbox.com/s/x?dl=0&dl=0" << "https://www.dropbox.com/s/x?dl=1";
        QTest::newRow("drive file") << "https://drive.google.com/file/d/AbC_1/view?usp=sharing"
                                    << "https://drive.google.com/uc?export=download&id=AbC_1";
        QTest::newRow("drive open") << "https://drive.google.com/open?id=AbC_1"
                                    << "https://drive.google.com/uc?export=download&id=AbC_1";
        QTest::newRow("docs without id") << "https://docs.google.com/document/x/edit" << "";
        QTest::newRow("box") << "https://app.box.com/s/abc" << "https://app.box.com/s/abc/download";
        QTest::newRow("box slash") << "https://app.box.com/s/abc/?x=1" << "https://app.box.com/s/abc/download?x=1";
        QTest::newRow("box done") << "https://app.box.com/s/abc/download" << "https://app.box.com/s/abc/download";
        QTest::newRow("onedrive") << "https://1drv.ms/u/s!AqfF?e=x"
                                  << "https://api.onedrive.com/v1.0/shares/u!aHR0cHM6Ly8xZHJ2Lm1zL3UvcyFBcWZGP2U9eA/root/content";
    }
    void directUrls()
    {
        QFETCH(QString, url);
        QFETCH(QString, direct);
        const QUrl share(url);
        const QUrl result = CloudDownloader::directDownloadUrl(share, CloudDownloader::detectProvider(share));
        QCOMPARE(result.toString(), direct);
    }

    // The share id stays one clean path segment whatever padding the link's length needs.
    void oneDriveShareIds()
    {
        for (const char *tail : {"a", "ab", "abc", "ab?c>d~", "\u00e9\u00e9/?="}) {
            const QUrl share(QStringLiteral("https://1drv.ms/u/s!") + QString::fromUtf8(tail));
            const QString path = CloudDownloader::directDownloadUrl(share, CloudProvider::OneDrive).path();
            const QString id = path.section(QLatin1Char('/'), 3, 3);
            QVERIFY2(id.startsWith(QLatin1String("u!")) && path.endsWith(QLatin1String("/root/content")), qPrintable(path));
            QVERIFY2(!id.contains(QLatin1Char('=')) && !id.contains(QLatin1Char('+')), qPrintable(id));
            QCOMPARE(path.count(QLatin1Char('/')), 5);
        }
    }

    // Refused before anything is sent or written.
    void refusals_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "" << "Invalid URL.";
        QTest::newRow("plain http") << "http://example.org/x.quilm" << "Only HTTPS URLs are supported for security reasons.";
        QTest::newRow("proton") << "https://drive.proton.me/urls/abc"
                                << "Proton Drive share links cannot be downloaded directly because files are end-to-end "
                                   "encrypted and require browser-based decryption.\n\nPlease download the file in your "
                                   "browser and use the Local File option.";
        QTest::newRow("unknown") << "https://example.org/x.zip" << kUnknownText;
        QTest::newRow("loopback not a package") << "http://127.0.0.1:9/x.zip" << kUnknownText;
        QTest::newRow("docs without id") << "https://docs.google.com/document/x/edit"
                                         << "Could not determine a download URL from the share link.";
    }
    void refusals()
    {
        QFETCH(QString, url);
        QFETCH(QString, message);
        CloudDownloader downloader;
        downloader.setUrl(QUrl(url));
        QSignalSpy failed(&downloader, &CloudDownloader::downloadFailed);
        downloader.startDownload();
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), message);
        QVERIFY(downloads().isEmpty());
        QVERIFY(m_server->requests.isEmpty());
    }

    void transfers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("message");
        QTest::newRow("package") << "/files/pkg.quilm" << "finished" << "";
        QTest::newRow("redirect on the same host") << "/moved.quilm" << "finished" << "";
        QTest::newRow("not found") << "/missing.quilm" << "failed" << "Download failed (HTTP 404): ";
        QTest::newRow("empty body") << "/empty.quilm" << "failed"
                                    << "Downloaded file is empty. The share link may have expired or the file may "
                                       "not be publicly accessible.";
        QTest::newRow("redirect elsewhere") << "/away.quilm" << "failed" << "Download failed: Redirect to http://localhost:";
        QTest::newRow("stall") << "/stall.quilm" << "failed" << "Download failed: No data was received for 0.3 seconds.";
    }
    void transfers()
    {
        QFETCH(QString, path);
        QFETCH(QString, outcome);
        QFETCH(QString, message);
        CloudDownloader downloader;
        downloader.setStallTimeout(300);
        QSignalSpy progress(&downloader, &CloudDownloader::downloadProgress);
        const auto result = download(downloader, m_server->baseUrl() + path);
        QCOMPARE(result.first, outcome);
        QCOMPARE(QString::fromLatin1(m_server->requests.value(0).headers.value("user-agent")),
                 QStringLiteral("Quilm/") + getVersion().toString());
        if (outcome == QLatin1String("finished")) {
            QCOMPARE(result.second, downloader.localPath());
            QVERIFY(QFileInfo(result.second).fileName().startsWith(QLatin1String("quilm_download_")));
            QFile file(result.second);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), kPackage);
            QVERIFY(!progress.isEmpty());
            QCOMPARE(progress.last().at(0).toLongLong(), qint64(kPackage.size()));
        } else {
            QVERIFY2(result.second.startsWith(message), qPrintable(result.second));
            QVERIFY(downloads().isEmpty());

        }
    }

    // A Dropbox link is fetched with dl=1, on the host the service's settings name.
    void serviceHostsInjected()
    {
        CloudServiceHosts hosts;
        hosts.dropboxWebHost = QStringLiteral("127.0.0.1");
        CloudDownloader::setServiceHosts(hosts);
        CloudDownloader downloader;
        const auto result = download(downloader, m_server->baseUrl() + "/s/abc/pkg.quilm?dl=0&x=1");
        QCOMPARE(result.first, QStringLiteral("finished"));
        QCOMPARE(m_server->requests.size(), 1);
        QCOMPARE(m_server->requests.at(0).target, QByteArray("/s/abc/pkg.quilm?x=1&dl=1"));
    }

    // Cancel removes the partial file and says so; destroying the downloader removes it silently;
    // a finished file outlives its downloader.
    void cancelAndOwnership()
    {
        {
            CloudDownloader downloader;
            downloader.setUrl(QUrl(m_server->baseUrl() + "/stall.quilm"));
            QSignalSpy failed(&downloader, &CloudDownloader::downloadFailed);
            QSignalSpy progress(&downloader, &CloudDownloader::downloadProgress);
            downloader.startDownload();
            QTRY_VERIFY(!progress.isEmpty());
            QCOMPARE(downloads().size(), 1);
            downloader.cancel();
            QTRY_COMPARE(failed.count(), 1);
            QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Download was cancelled."));
            QVERIFY(downloads().isEmpty());
        }
        {
            auto downloader = std::make_unique<CloudDownloader>();
            downloader->setUrl(QUrl(m_server->baseUrl() + "/stall.quilm"));
            QSignalSpy failed(downloader.get(), &CloudDownloader::downloadFailed);
            QSignalSpy progress(downloader.get(), &CloudDownloader::downloadProgress);
            downloader->startDownload();
            QTRY_VERIFY(!progress.isEmpty());
            QCOMPARE(downloads().size(), 1);
            downloader.reset();
            QCOMPARE(failed.count(), 0);
            QVERIFY(downloads().isEmpty());
        }
        QString kept;
        {
            CloudDownloader downloader;
            kept = download(downloader, m_server->baseUrl() + "/files/pkg.quilm").second;
        }
        QCOMPARE(QFileInfo(kept).size(), qint64(kPackage.size()));
    }
};

QUILM_TEST_GUILESS_MAIN(TestCloudDownloader)
#include "tst_cloudDownloader.moc"
