#include "app/mainwindow/checkUpdates.h"
#include "app/mainwindow/mainWindow.h"
#include "app/mainwindow/platform/updateServer.h"
#include "app/mainwindow/platform/urlOpener.h"

#include "DormLib/common/dataFolder.h"
#include "DormLib/common/prompts.h"
#include "DormLib/common/version.h"
#include "DormLib/profiles/applicationSettings.h"

#include "support/isolatedSettings.h"
#include "support/logCapture.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include <memory>

namespace {

// A small HTTP server on 127.0.0.1 standing in for the update server: each request gets the
// answer set last, or none at all while it stalls.
class LocalUpdateServer : public QObject
{
public:
    enum Answer { Body, NotFound, Stall };

    LocalUpdateServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &LocalUpdateServer::accept);
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/Quilm/versions.xml").arg(port())); }

    Answer answer = Body;
    QByteArray body;
    int requests = 0;

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { respond(socket); });
        }
    }
    void respond(QTcpSocket *socket)
    {
        QByteArray &request = m_pending[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        ++requests;
        if (answer == Stall)
            return;
        const QByteArray status = answer == NotFound ? "404 Not Found" : "200 OK";
        const QByteArray content = answer == NotFound ? QByteArray("<html>no such file</html>") : body;
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/xml\r\nContent-Length: "
                      + QByteArray::number(content.size()) + "\r\nConnection: close\r\n\r\n" + content);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

QString newerVersion()
{
    const Version &running = getVersion();
    return QStringLiteral("%1.%2.%3").arg(running.mMajor).arg(running.mMinor + 1).arg(0);
}

// What a person sees of a rich-text message: its text and the targets of its links.
struct Shown
{
    QString text;
    QStringList links;
    int images = 0;
};

Shown shown(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    Shown result;
    result.text = document.toPlainText().simplified();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor())
                result.links << format.anchorHref();
            if (format.isImageFormat())
                ++result.images;
        }
    }
    result.links.removeDuplicates();
    return result;
}

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_isolatedSettings;
    std::unique_ptr<ApplicationSettings> m_settings;
    LocalUpdateServer m_server;
    QTemporaryDir m_dataFolder;

    void useServer(bool allowHttp = true, int timeoutMs = 5000)
    {
        UpdateServer server;
        server.versionsUrl = m_server.url();
        server.allowLoopbackHttp = allowHttp;
        server.userTimeoutMs = timeoutMs;
        setUpdateServer(server);
    }
    QString link(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.port()).arg(path); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_isolatedSettings.install(QStringLiteral("tst_updateCheck")));
        QVERIFY(m_dataFolder.isValid());
        SetAppData(m_dataFolder.path(), false);
        m_settings = std::make_unique<ApplicationSettings>(nullptr);
        appSettings = m_settings.get();
        QVERIFY(m_server.listen());
        QVERIFY2(getVersion().mPrerelease.isEmpty(), "these cases are written for a release build");
    }
    void cleanupTestCase()
    {
        setUpdateServer(UpdateServer());
        appSettings = nullptr;
        m_settings.reset();
    }
    void init()
    {
        useServer();
        m_server.answer = LocalUpdateServer::Body;
        m_server.body.clear();
        m_server.requests = 0;
        appSettings->setAllowEarlyUpdates(false);
        appSettings->setUpdatesLastChecked(QDateTime());
    }

    // A check the user asked for, against each kind of answer.
    void userAskedCheck_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("body");     // %1: the server's port, %2: a newer version, %3: the running one
        QTest::addColumn<bool>("allowEarly");
        QTest::addColumn<QString>("text");     // the message as shown, without markup
        QTest::addColumn<QStringList>("links"); // %1: the server's port
        QTest::addColumn<bool>("checkedSet");  // UpdatesLastChecked was set
        QTest::addColumn<QString>("warning");  // part of a logged warning; empty: none expected

        const QString running = getVersion().toString();
        const QString newer = newerVersion();
        const QString failed = QStringLiteral("Unable to check for updates. Please try again later.");
        const QString latest = QStringLiteral("You are running the latest release of Quilm You are running Quilm %1").arg(running);
        const QString available = QStringLiteral("A more recent version of Quilm is available You are running Quilm %1 "
                                                 "Quilm %2 is available here.").arg(running, newer);
        const QString releaseOf = QStringLiteral("<quilm><group id='release'><installers>http://127.0.0.1:%1/download"
                                                 "</installers><platform id='all'><version>%2</version></platform>"
                                                 "</group></quilm>");
        const QStringList download = {QStringLiteral("http://127.0.0.1:%1/download")};

        QTest::newRow("newer release") << int(LocalUpdateServer::Body) << releaseOf.arg(QStringLiteral("%1"), newer) << false
                                       << available << download << true << "";
        QTest::newRow("same version") << int(LocalUpdateServer::Body) << releaseOf.arg(QStringLiteral("%1"), running) << false
                                      << latest << QStringList() << true << "";
        QTest::newRow("written in capitals")
            << int(LocalUpdateServer::Body)
            << QStringLiteral("<QUILM><GROUP ID='RELEASE'><INSTALLERS>HTTP://127.0.0.1:%1/DOWNLOAD</INSTALLERS>"
                              "<PLATFORM ID='ALL'><VERSION>%2</VERSION></PLATFORM></GROUP></QUILM>")
                   .arg(QStringLiteral("%1"), newer)
            << false << available << download << true << "";
        QTest::newRow("not found") << int(LocalUpdateServer::NotFound) << QString() << false << failed << QStringList()
                                   << false << "Update Check Error:";
        QTest::newRow("empty body") << int(LocalUpdateServer::Body) << QString() << false << failed << QStringList() << false
                                    << "the update information is empty or unreadable";
        QTest::newRow("another document") << int(LocalUpdateServer::Body)
                                          << QStringLiteral("<html><body>moved</body></html>") << false << failed
                                          << QStringList() << false << "Versions.xml file improperly formed --";
        QTest::newRow("cut off") << int(LocalUpdateServer::Body)
                                 << QStringLiteral("<quilm><group id='release'><platform id='all'><version>%1")
                                        .arg(newer)
                                 << false << failed << QStringList() << false << "Versions.xml file improperly formed --";
        QTest::newRow("stalled server") << int(LocalUpdateServer::Stall) << QString() << false << failed << QStringList()
                                        << false << "Update Check Error: no answer from";
        QTest::newRow("link to another host")
            << int(LocalUpdateServer::Body)
            << QStringLiteral("<quilm><group id='release'><installers>https://elsewhere.example/quilm</installers>"
                              "<platform id='all'><version>%1</version></platform></group></quilm>")
                   .arg(newer)
            << false
            << QStringLiteral("A more recent version of Quilm is available You are running Quilm %1 Quilm %2 is available.")
                   .arg(running, newer)
            << QStringList() << true << "download link refused, not an address on 127.0.0.1";
        QTest::newRow("link with markup")
            << int(LocalUpdateServer::Body)
            << QStringLiteral("<quilm><group id='release'><installers>http://127.0.0.1:%1/dl?a='&gt;&lt;img src=x&gt;"
                              "&lt;b&gt;x&lt;/b&gt;</installers><platform id='all'><version>%2</version></platform>"
                              "</group></quilm>")
                   .arg(QStringLiteral("%1"), newer)
            << false << available << QStringList{QStringLiteral("http://127.0.0.1:%1/dl?a=%27%3E%3Cimg%20src=x%3E%3Cb%3Ex%3C/b%3E")}
            << true << "";
        QTest::newRow("platform of another system first")
            << int(LocalUpdateServer::Body)
            << QStringLiteral("<quilm><group id='release'><installers>http://127.0.0.1:%1/download</installers>"
                              "<platform id='windows'><version>99.0.0</version></platform>"
                              "<platform id='all'><version>%2</version></platform>"
                              "<platform id='all'><version>98.0.0</version></platform></group></quilm>")
                   .arg(QStringLiteral("%1"), newer)
            << false << available << download << true << "";
        QTest::newRow("group without id")
            << int(LocalUpdateServer::Body)
            << QStringLiteral("<quilm><group><installers>http://127.0.0.1:%1/download</installers>"
                              "<platform id='all'><version>%2</version></platform></group></quilm>")
                   .arg(QStringLiteral("%1"), newer)
            << false << latest << QStringList() << true << "";
        QTest::newRow("invalid version code")
            << int(LocalUpdateServer::Body)
            << QStringLiteral("<quilm><group id='release'><installers>http://127.0.0.1:%1/download</installers>"
                              "<platform id='all'><version>next</version></platform></group></quilm>")
            << false << latest << QStringList() << true << "Server file versions.xml contains an invalid version code";
        const QString testOf = QStringLiteral("<quilm><group id='test'><installers>http://127.0.0.1:%1/test</installers>"
                                              "<platform id='all'><version>%2-beta.1</version></platform></group></quilm>")
                                   .arg(QStringLiteral("%1"), newer);
        QTest::newRow("test version, early updates off") << int(LocalUpdateServer::Body) << testOf << false << latest
                                                         << QStringList() << true << "";
        QTest::newRow("test version, early updates on")
            << int(LocalUpdateServer::Body) << testOf << true
            << QStringLiteral("A more recent version of Quilm is available You are running Quilm %1 Information about "
                              "more recent test version %2-beta.1 is available at http://127.0.0.1:%3/test")
                   .arg(running, newer, QStringLiteral("%1"))
            << QStringList{QStringLiteral("http://127.0.0.1:%1/test")} << true << "";
    }
    void userAskedCheck()
    {
        QFETCH(int, answer);
        QFETCH(QString, body);
        QFETCH(bool, allowEarly);
        QFETCH(QString, text);
        QFETCH(QStringList, links);
        QFETCH(bool, checkedSet);
        QFETCH(QString, warning);

        const QString port = QString::number(m_server.port());
        m_server.answer = LocalUpdateServer::Answer(answer);
        m_server.body = QString(body).replace(QStringLiteral("%1"), port).toUtf8();
        appSettings->setAllowEarlyUpdates(allowEarly);
        useServer(true, 400);

        QWidget parent;
        CheckUpdates check(&parent);
        LogCapture log;
        check.checkForUpdates(true);

        QCOMPARE(m_server.requests, 1);
        const Shown result = shown(check.message());
        QCOMPARE(result.text, QString(text).replace(QStringLiteral("%1"), port));
        QStringList expectedLinks;
        for (const QString &l : std::as_const(links))
            expectedLinks << QString(l).replace(QStringLiteral("%1"), port);
        QCOMPARE(result.links, expectedLinks);
        QCOMPARE(result.images, 0);
        QCOMPARE(appSettings->updatesLastChecked().isValid(), checkedSet);
        // Shown once, in the box the user answers.
        QVERIFY(check.pendingMessage().isEmpty());
        QCOMPARE(log.texts(QtInfoMsg).filter(QStringLiteral("Prompt (no user): \"Check for Quilm Updates\"")).size(), 1);
        const QStringList problems = log.problems();
        if (warning.isEmpty())
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        else
            QVERIFY2(!problems.filter(warning).isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // Only HTTPS leaves the program, whatever address the settings name.
    void plainHttpIsRefused()
    {
        m_server.body = QStringLiteral("<quilm/>").toUtf8();
        useServer(false);
        QWidget parent;
        CheckUpdates check(&parent);
        LogCapture log;
        check.checkForUpdates(true);
        QCOMPARE(m_server.requests, 0);
        QCOMPARE(check.message(), QStringLiteral("Unable to check for updates. Please try again later."));
        QVERIFY(!log.problems().filter(QStringLiteral("refusing to fetch update information over")).isEmpty());

        UpdateServer real;
        QVERIFY(real.versionsUrl.isEmpty());
        QVERIFY(!real.allowLoopbackHttp);
        QVERIFY(!real.schemeAccepted(QUrl(QStringLiteral("http://quilm.org/Quilm/versions.xml"))));
        real.allowLoopbackHttp = true;
        QVERIFY(!real.schemeAccepted(QUrl(QStringLiteral("http://quilm.org/Quilm/versions.xml"))));
    }

    // No server is built in: without the setting nothing is fetched, and the user is told why.
    void noServerConfigured()
    {
        setUpdateServer(UpdateServer());
        QSettings().remove(QStringLiteral("UpdateServer"));
        m_server.body = QStringLiteral("<quilm/>").toUtf8();
        {
            QWidget parent;
            CheckUpdates check(&parent);
            LogCapture log;
            check.checkForUpdates(true);
            QCOMPARE(m_server.requests, 0);
            QCOMPARE(check.message(),
                     QStringLiteral("There is no update server configured, so Quilm cannot check for updates."));
            QCOMPARE(
                log.texts(QtInfoMsg).filter(QStringLiteral("Prompt (no user): \"Check for Quilm Updates\"")).size(), 1);
            QVERIFY(!appSettings->updatesLastChecked().isValid());
        }
        {
            MainWindow window;
            window.startUpdateCheck(false);
            QTest::qWait(200);
            QCOMPARE(m_server.requests, 0);
            QVERIFY(window.updateChecker()->pendingMessage().isEmpty());
        }

        // The setting names the server.
        UpdateServer loopback;
        loopback.allowLoopbackHttp = true;
        setUpdateServer(loopback);
        QSettings().setValue(QStringLiteral("UpdateServer"), m_server.url().toString());
        QWidget parent;
        CheckUpdates check(&parent);
        check.checkForUpdates(true);
        QSettings().remove(QStringLiteral("UpdateServer"));
        QCOMPARE(m_server.requests, 1);
        QVERIFY(check.message().startsWith(QLatin1String("You are running the latest release of Quilm")));
    }

    // The result box as the user sees it; its link goes through the program's opener.
    void resultBoxOpensLinkThroughOpener()
    {
        m_server.body = QStringLiteral("<quilm><group id='release'><installers>%1</installers><platform id='all'>"
                                       "<version>%2</version></platform></group></quilm>")
                            .arg(link(QStringLiteral("/download")), newerVersion())
                            .toUtf8();
        RecordingUrlOpener opener;
        setUrlOpener(&opener);
        Prompts::setInteractive(true);
        QString title;
        QTimer answering;
        connect(&answering, &QTimer::timeout, this, [&]() {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !title.isEmpty())
                return;
            title = box->windowTitle();
            box->grab().save(testfiles::picturePath(QStringLiteral("updateCheck-newer.png")));
            auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label && !label->openExternalLinks());
            emit label->linkActivated(link(QStringLiteral("/download")));
            QMetaObject::invokeMethod(box->button(QMessageBox::Ok), &QAbstractButton::click, Qt::QueuedConnection);
        });
        answering.start(20);

        QWidget parent;
        CheckUpdates check(&parent);
        check.checkForUpdates(true);
        Prompts::resetInteractive();
        setUrlOpener(nullptr);
        QCOMPARE(title, QStringLiteral("Check for Quilm Updates"));
        QCOMPARE(opener.opened, QList<QUrl>{QUrl(link(QStringLiteral("/download")))});
        QVERIFY(check.pendingMessage().isEmpty());
    }

    // A test build may read the update information from the data folder instead.
    void localVersionsFile()
    {
        const QString path = m_dataFolder.path() + QStringLiteral("/versions.xml");
        QWidget parent;
        CheckUpdates check(&parent);
        QFile::remove(path);
        {
            LogCapture log;
            QCOMPARE(check.readLocalVersions(), QString());
            QVERIFY(!log.texts(QtDebugMsg).filter(QStringLiteral("Cannot open local version control file")).isEmpty());
        }
        QVERIFY(testfiles::writeFile(path, QStringLiteral("<QUILM><GROUP ID='TEST'>Ünïcode</GROUP></QUILM>").toUtf8()));
        QCOMPARE(check.readLocalVersions(), QStringLiteral("<quilm><group id='test'>ünïcode</group></quilm>"));
        QFile::remove(path);
    }

    // A start-up check keeps only news of a newer version, for the next profile open or close.
    void startupCheck_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("version"); // served as the release version
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("checkedSet");
        QTest::newRow("newer version") << int(LocalUpdateServer::Body) << newerVersion() << true << true;
        QTest::newRow("same version") << int(LocalUpdateServer::Body) << getVersion().toString() << false << true;
        QTest::newRow("not found") << int(LocalUpdateServer::NotFound) << QString() << false << false;
        QTest::newRow("empty body") << int(LocalUpdateServer::Body) << QString() << false << false;
    }
    void startupCheck()
    {
        QFETCH(int, answer);
        QFETCH(QString, version);
        QFETCH(bool, pending);
        QFETCH(bool, checkedSet);

        m_server.answer = LocalUpdateServer::Answer(answer);
        if (!version.isEmpty())
            m_server.body = QStringLiteral("<quilm><group id='release'><installers>%1</installers><platform id='all'>"
                                           "<version>%2</version></platform></group></quilm>")
                                .arg(link(QStringLiteral("/download")), version)
                                .toUtf8();
        MainWindow window;
        LogCapture log;
        window.startUpdateCheck(false);
        CheckUpdates *check = window.updateChecker();
        QVERIFY(check);
        // Nothing waits for the answer; it arrives through the event loop.
        QCOMPARE(m_server.requests, 0);
        QTRY_COMPARE(m_server.requests, 1);
        QTRY_COMPARE(appSettings->updatesLastChecked().isValid() || !log.problems().isEmpty(), true);
        QTest::qWait(50);
        QCOMPARE(!check->pendingMessage().isEmpty(), pending);
        QCOMPARE(appSettings->updatesLastChecked().isValid(), checkedSet);

        const QString shownLine = QStringLiteral("Prompt (no user): \"Check for Quilm Updates\"");
        QCOMPARE(log.texts(QtInfoMsg).filter(shownLine).size(), 0);
        window.closeCurrentProfile();
        window.closeCurrentProfile();
        QCOMPARE(log.texts(QtInfoMsg).filter(shownLine).size(), pending ? 1 : 0);
        QVERIFY(check->pendingMessage().isEmpty());
    }
};

QUILM_TEST_MAIN(TestUpdateCheck)
#include "tst_updateCheck.moc"
