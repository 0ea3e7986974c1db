#include "app/handover/importHandover.h"
#include "app/handover/importHandoverClient.h"
#include "app/handover/importHandoverServer.h"

#include "DormLib/common/dataFolder.h"
#include "support/messageLog.h"
#include "support/testMain.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace ImportHandover;

Q_DECLARE_METATYPE(ImportHandover::Reply)

namespace {

struct HandOverResult
{
    bool holdsLock = false;
    int exitCode = -1;
};

// Runs fn on a pool thread while this thread's event loop serves, so a server here can answer a blocking client.
template<typename Fn>
auto runWhileServing(Fn fn) -> decltype(fn())
{
    QFuture<decltype(fn())> future = QtConcurrent::run(fn);
    QFutureWatcher<decltype(fn())> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!future.isFinished())
        loop.exec();
    future.waitForFinished();
    return future.result();
}

HandOverResult handOver(const QString &profile, const QList<Item> &imports, const HandOverTimeouts &timeouts = {})
{
    return runWhileServing([=]() {
        QLockFile lock(GetAppData() + "/quilm.lock");
        HandOverResult result;
        result.holdsLock = handOverImports(lock, profile, imports, result.exitCode, timeouts);
        return result;
    });
}

// Leaves a socket file at path with nobody listening, as a crashed holder would.
bool makeStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    qstrncpy(address.sun_path, name.constData(), sizeof(address.sun_path));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

QList<QByteArray> readLines(QLocalSocket &socket, int count)
{
    QList<QByteArray> lines;
    QElapsedTimer timer;
    timer.start();
    while (lines.size() < count && timer.elapsed() < 10000) {
        if (socket.canReadLine())
            lines << socket.readLine();
        else
            QTest::qWait(10);
    }
    return lines;
}

} // namespace

class TestImportHandover : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_runtime;
    QString m_dataFolder;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // As in a desktop session: the user's own runtime folder, which the hashed socket name uses.
        QVERIFY(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    void init()
    {
        // A short folder, so the socket lives inside it.
        static int counter = 0;
        m_dataFolder = m_dir.path() + QStringLiteral("/d%1").arg(++counter);
        QVERIFY(QDir().mkpath(m_dataFolder));
        SetAppData(m_dataFolder, false);
    }

    void requestRoundTrip()
    {
        Request request;
        request.profile = QStringLiteral("Zoë");
        request.imports = {{"ResMed", "/media/SD card/DATALOG"}, {"cms50", "/home/z\xc3\xab/ox \"1\".spo2"}};
        const QByteArray line = encodeRequest(request);
        QVERIFY(line.endsWith('\n'));
        QCOMPARE(line.count('\n'), 1);

        Request decoded;
        QString error;
        QVERIFY(decodeRequest(line, decoded, &error));
        QCOMPARE(decoded.profile, request.profile);
        QCOMPARE(decoded.imports.size(), 2);
        QCOMPARE(decoded.imports.at(1).loader, QStringLiteral("cms50"));
        QCOMPARE(decoded.imports.at(1).path, request.imports.at(1).path);

        Reply reply;
        QVERIFY(ImportHandover::decodeReply("  " + encodeReply(Reply{75, "busy, \"really\""}).trimmed() + "\r\n", reply));
        QCOMPARE(reply.exitCode, 75);
        QCOMPARE(reply.message, QStringLiteral("busy, \"really\""));
        QVERIFY(isAcceptance(encodeAcceptance()));
        QVERIFY(!isAcceptance(encodeReply(Reply{0, {}})));
    }

    void decodeRequestRefuses_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("error");

        QTest::newRow("not JSON") << QByteArray("import ResMed /card\n") << "not a JSON object";
        QTest::newRow("array") << QByteArray("[1]\n") << "not a JSON object";
        QTest::newRow("version 2") << QByteArray(R"({"quilmImportRequest":2,"imports":[{"loader":"a","path":"/b"}]})")
                                   << "not an import request of version 1";
        QTest::newRow("no version") << QByteArray(R"({"imports":[{"loader":"a","path":"/b"}]})")
                                    << "not an import request of version 1";
        QTest::newRow("second import without path")
            << QByteArray(R"({"quilmImportRequest":1,"imports":[{"loader":"a","path":"/b"},{"loader":"c"}]})")
            << "an import without loader or path";
        QTest::newRow("empty imports") << QByteArray(R"({"quilmImportRequest":1,"imports":[]})")
                                       << "no imports requested";
        QTest::newRow("imports as object")
            << QByteArray(R"({"quilmImportRequest":1,"imports":{"loader":"a","path":"/b"}})") << "no imports requested";
    }

    void decodeRequestRefuses()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, error);
        Request request;
        request.profile = QStringLiteral("kept");
        QString text;
        QVERIFY(!decodeRequest(line, request, &text));
        QCOMPARE(text, error);
        QCOMPARE(request.profile, QStringLiteral("kept"));
        QVERIFY(request.imports.isEmpty());
    }

    void decodeReply_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("exitCode");

        QTest::newRow("reply") << QByteArray(R"({"quilmImportReply":1,"exitCode":75,"message":"m"})") << true << 75;
        QTest::newRow("no message") << QByteArray(R"({"quilmImportReply":1,"exitCode":3})") << true << 3;
        QTest::newRow("exit code as text") << QByteArray(R"({"quilmImportReply":1,"exitCode":"0"})") << false << 9;
        QTest::newRow("no exit code") << QByteArray(R"({"quilmImportReply":1,"message":"m"})") << false << 9;
        QTest::newRow("acceptance") << QByteArray(R"({"quilmImportAccepted":1})") << false << 9;
        QTest::newRow("garbage") << QByteArray("{\"quilmImportReply\":1,") << false << 9;
    }

    void decodeReply()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, valid);
        QFETCH(int, exitCode);
        Reply reply{9, "untouched"};
        QCOMPARE(ImportHandover::decodeReply(line, reply), valid);
        QCOMPARE(reply.exitCode, exitCode);
    }

    void lineLimit_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("state");

        QTest::newRow("limit with line feed") << QByteArray(65536, 'x') + '\n' << int(LineState::Complete);
        QTest::newRow("limit without line feed") << QByteArray(65536, 'x') << int(LineState::Incomplete);
        QTest::newRow("one over without line feed") << QByteArray(65537, 'x') << int(LineState::TooLong);
        QTest::newRow("one over with line feed") << QByteArray(65537, 'x') + '\n' << int(LineState::TooLong);
    }

    void lineLimit()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, state);
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QByteArray line;
        QCOMPARE(int(takeLine(buffer, line)), state);
        if (state == int(LineState::Complete))
            QCOMPARE(line, data);
    }

    void socketNames_data()
    {
        QTest::addColumn<int>("socketPathLength");
        QTest::addColumn<int>("names");

        QTest::newRow("90 bytes") << 90 << 2;
        QTest::newRow("91 bytes") << 91 << 1;
    }

    void socketNames()
    {
        QFETCH(int, socketPathLength);
        QFETCH(int, names);
        // The folder need not exist: its cleaned absolute path names it.
        const QString prefix = m_dir.path() + "/";
        const int padding = socketPathLength - int(QFile::encodeName(prefix).size()) - int(strlen("/quilm-import.sock"));
        QVERIFY(padding > 0);
        const QString folder = prefix + QString(padding, QLatin1Char('n'));
        const QStringList list = ImportHandover::socketNames(folder);
        QCOMPARE(list.size(), names);
        if (names == 2)
            QCOMPARE(list.first(), folder + "/quilm-import.sock");
        // The hashed name lies in the user's own runtime folder, not in the shared temporary folder.
        const QFileInfo hashed(list.last());
        const QFileInfo runtime(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
        QCOMPARE(hashed.path(), runtime.filePath());
        QVERIFY(hashed.fileName().startsWith("QUILM-import-"));
        QCOMPARE(hashed.fileName().size(), 29);
        QCOMPARE(runtime.ownerId(), uint(::getuid()));
        QCOMPARE(runtime.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
    }

    void socketNamesFollowTheFolder()
    {
        const QString link = m_dir.path() + "/link";
        QVERIFY(QFile::link(m_dataFolder, link));
        const QStringList names = ImportHandover::socketNames(m_dataFolder);
        QCOMPARE(ImportHandover::socketNames(link), names);
        QCOMPARE(ImportHandover::socketNames(m_dataFolder + "/"), names);
        QCOMPARE(ImportHandover::socketNames(m_dataFolder + "/../" + QFileInfo(m_dataFolder).fileName()), names);
        const QStringList other = ImportHandover::socketNames(m_dataFolder + "x");
        QVERIFY(other.last() != names.last());
    }

    // A holder that answers through its handler; the second process exits with the holder's code.
    void handOverToHandler_data()
    {
        QTest::addColumn<bool>("withHandler");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QtMsgType>("logType");

        QTest::newRow("imported") << true << Reply{0, "Imported by the running Quilm into profile 'Ann': ResMed from x"}
                                  << QtInfoMsg;
        QTest::newRow("failed") << true << Reply{1, "Import failed for loader 'ResMed' from 'x'"} << QtCriticalMsg;
        QTest::newRow("no profile open") << true << Reply{75, "No profile is open in the running Quilm."}
                                      << QtCriticalMsg;
        QTest::newRow("no handler") << false << Reply{1, noHandlerText()} << QtCriticalMsg;
    }

    void handOverToHandler()
    {
        QFETCH(bool, withHandler);
        QFETCH(Reply, reply);
        QFETCH(QtMsgType, logType);

        QList<Request> received;
        Server server;
        Handler handler;
        if (withHandler)
            handler = [&](const Request &request) {
                received << request;
                return reply;
            };
        QVERIFY(server.listen(m_dataFolder, handler));
        QCOMPARE(server.fullServerName(), m_dataFolder + "/quilm-import.sock");

        MessageLog log;
        const HandOverResult result = handOver(" Ann ", {{"ResMed", "card"}, {"cms50", "/abs/ox.spo2"}});
        QVERIFY(!result.holdsLock);
        QCOMPARE(result.exitCode, reply.exitCode);
        QCOMPARE(log.messages(logType), QStringList{reply.message});

        QCOMPARE(received.size(), withHandler ? 1 : 0);
        if (withHandler) {
            // The relative path is resolved in the sender's working directory; the profile trimmed.
            QCOMPARE(received.first().profile, QStringLiteral("Ann"));
            QCOMPARE(received.first().imports.size(), 2);
            QCOMPARE(received.first().imports.at(0).path, QDir::current().absoluteFilePath("card"));
            QCOMPARE(received.first().imports.at(1).path, QStringLiteral("/abs/ox.spo2"));
        }
    }

    void requestWhileDialogOpenIsBusy()
    {
        bool ran = false;
        Server server;
        QVERIFY(server.listen(m_dataFolder, [&](const Request &) {
            ran = true;
            return Reply{0, "done"};
        }));

        // The request arrives while a nested loop (a dialog) runs.
        QFuture<HandOverResult> future = QtConcurrent::run([] {
            QLockFile lock(GetAppData() + "/quilm.lock");
            HandOverResult result;
            result.holdsLock = handOverImports(lock, QString(), {{"PRS1", "/card"}}, result.exitCode);
            return result;
        });
        QEventLoop outer;
        QTimer::singleShot(0, &outer, [&]() {
            QEventLoop dialog;
            QFutureWatcher<HandOverResult> watcher;
            QObject::connect(&watcher, &QFutureWatcherBase::finished, &dialog, &QEventLoop::quit);
            watcher.setFuture(future);
            QTimer::singleShot(20000, &dialog, &QEventLoop::quit);
            if (!future.isFinished())
                dialog.exec();
            outer.quit();
        });
        MessageLog log;
        outer.exec();
        future.waitForFinished();
        QCOMPARE(future.result().exitCode, 75);
        QCOMPARE(log.messages(QtCriticalMsg), QStringList{busyText()});
        QVERIFY(!ran);
    }

    // Closing with a request queued behind a running import answers it with 75 and the closing text.
    void closeAnswersQueuedRequests()
    {
        Server server;
        QLocalSocket waiting;
        QList<QByteArray> waitingLines;
        int runs = 0;
        QVERIFY(server.listen(m_dataFolder, [&](const Request &) {
            ++runs;
            // While this import runs, a second sender is acknowledged and queued.
            waiting.connectToServer(server.fullServerName());
            waiting.write(encodeRequest(Request{{}, {{"Viatom", "/second"}}}));
            waitingLines = readLines(waiting, 1);
            server.close();
            return Reply{0, "first done"};
        }));

        const HandOverResult first = handOver(QString(), {{"PRS1", "/first"}});
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(runs, 1);
        waitingLines += readLines(waiting, 1);
        QCOMPARE(waitingLines.size(), 2);
        QVERIFY(isAcceptance(waitingLines.at(0)));
        Reply reply;
        QVERIFY(ImportHandover::decodeReply(waitingLines.at(1), reply));
        QCOMPARE(reply.exitCode, 75);
        QCOMPARE(reply.message, closedText());
    }

    void malformedRequestGetsErrorReply()
    {
        Server server;
        int runs = 0;
        QVERIFY(server.listen(m_dataFolder, [&](const Request &) {
            ++runs;
            return Reply{0, {}};
        }));
        MessageLog log;
        QLocalSocket socket;
        socket.connectToServer(server.fullServerName());
        socket.write("{\"quilmImportRequest\":1,\"imports\":[{\"loader\":\"a\"}]}\n");
        // A second line on the same connection is never read.
        socket.write(encodeRequest(Request{{}, {{"a", "/b"}}}));
        const QList<QByteArray> lines = readLines(socket, 1);
        QCOMPARE(lines.size(), 1);
        Reply reply;
        QVERIFY(ImportHandover::decodeReply(lines.first(), reply));
        QCOMPARE(reply.exitCode, 1);
        QCOMPARE(reply.message, notUnderstoodText("an import without loader or path"));
        QTest::qWait(100);
        QCOMPARE(runs, 0);
        QVERIFY(log.contains(QtWarningMsg, "ImportHandover: request not understood: an import without loader or path"));
    }

    void oversizedRequestIsDropped()
    {
        Server server;
        QVERIFY(server.listen(m_dataFolder, [](const Request &) { return Reply{0, {}}; }));
        MessageLog log;
        QLocalSocket socket;
        socket.connectToServer(server.fullServerName());
        socket.write(QByteArray(70000, '{'));
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, 5000);
        QCOMPARE(socket.readAll(), QByteArray());
        QVERIFY(log.contains(QtWarningMsg, "ImportHandover: request longer than 65536 bytes, dropped"));
    }

    // A sender that keeps writing after its request must not make the holder buffer it all.
    void dataAfterTheRequestIsDiscarded()
    {
        Server server;
        QVERIFY(server.listen(m_dataFolder, {}));
        QLocalSocket client;
        client.connectToServer(server.fullServerName());
        QVERIFY(client.waitForConnected(1000));
        client.write(encodeRequest(Request{{}, {{"a", "/b"}}}));
        const QByteArray chunk(1 << 20, 'x');
        for (int i = 0; i < 8; ++i)
            client.write(chunk);

        qint64 largest = 0;
        QElapsedTimer timer;
        timer.start();
        while (client.bytesToWrite() > 0 && timer.elapsed() < 10000) {
            QTest::qWait(5);
            for (const QLocalSocket *socket : server.findChildren<QLocalSocket *>())
                largest = qMax(largest, socket->bytesAvailable());
        }
        // Everything was taken off the connection, and never more than one line's worth was held.
        QCOMPARE(client.bytesToWrite(), qint64(0));
        QVERIFY2(largest <= MaxLineLength + 1, QByteArray::number(largest));
        QCOMPARE(client.state(), QLocalSocket::ConnectedState);
    }

    // Connections whose line was not read yet when the holder closes are answered, and never run afterwards.
    void closeAnswersUnreadConnections_data()
    {
        QTest::addColumn<bool>("sendsRequest");
        QTest::newRow("silent") << false;
        QTest::newRow("request not yet read") << true;
    }

    void closeAnswersUnreadConnections()
    {
        QFETCH(bool, sendsRequest);
        int runs = 0;
        Server server;
        QVERIFY(server.listen(m_dataFolder, [&](const Request &) {
            ++runs;
            return Reply{0, "done"};
        }));
        QLocalSocket client;
        client.connectToServer(server.fullServerName());
        QVERIFY(client.waitForConnected(1000));
        QTRY_COMPARE(server.findChildren<QLocalSocket *>().size(), 1);
        if (sendsRequest) {
            // Written without letting the holder's loop run: the line waits unread in the connection.
            client.write(encodeRequest(Request{{}, {{"a", "/b"}}}));
            QVERIFY(client.waitForBytesWritten(1000));
        }

        server.close();
        const QList<QByteArray> lines = readLines(client, 1);
        QCOMPARE(lines.size(), 1);
        Reply reply;
        QVERIFY(ImportHandover::decodeReply(lines.first(), reply));
        QCOMPARE(reply.exitCode, 75);
        QCOMPARE(reply.message, closedText());

        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
        QCOMPARE(runs, 0);
    }

    // A candidate that is not this user's socket (here a link to a live socket) gets no request.
    void linkedCandidateIsSkipped_data()
    {
        QTest::addColumn<bool>("hashedName");
        QTest::newRow("socket in the data folder") << false;
        QTest::newRow("hashed name in the runtime folder") << true;
    }

    void linkedCandidateIsSkipped()
    {
        QFETCH(bool, hashedName);
        QLocalServer decoy;
        QVERIFY(decoy.listen(m_dataFolder + "/decoy"));
        const QStringList names = ImportHandover::socketNames(m_dataFolder);
        const QString link = socketPath(hashedName ? names.last() : names.first());
        QVERIFY(QFile::link(decoy.fullServerName(), link));
        auto removeLink = qScopeGuard([&]() { QFile::remove(link); });

        MessageLog log;
        Reply reply;
        const SendResult result = sendRequest(m_dataFolder, Request{{}, {{"a", "/b"}}}, reply, 500, 500);
        QCOMPARE(int(result), int(SendResult::NoServer));
        QVERIFY(!decoy.waitForNewConnection(0));
        QCOMPARE(log.messages(QtWarningMsg),
                 QStringList{QStringLiteral("ImportHandover: %1 is not a socket; not sending the request there").arg(link)});
    }

    // Holders that misbehave: the second process reports it and exits with the code for it.
    void misbehavingHolder_data()
    {
        QTest::addColumn<bool>("hangUp");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("text");

        QTest::newRow("silent") << false << 75 << noResponseText();
        QTest::newRow("hangs up") << true << 1 << connectionLostText();
    }

    void misbehavingHolder()
    {
        QFETCH(bool, hangUp);
        QFETCH(int, exitCode);
        QFETCH(QString, text);

        QLocalServer holder;
        QVERIFY(holder.listen(ImportHandover::socketNames(m_dataFolder).first()));
        if (hangUp)
            connect(&holder, &QLocalServer::newConnection, &holder, [&holder]() {
                QLocalSocket *socket = holder.nextPendingConnection();
                socket->write("{\"quilmImport");
                socket->flush();
                socket->disconnectFromServer();
            });
        MessageLog log;
        HandOverTimeouts timeouts;
        timeouts.acceptMs = 300;
        const HandOverResult result = handOver(QString(), {{"PRS1", "/card"}}, timeouts);
        QVERIFY(!result.holdsLock);
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(log.messages(QtCriticalMsg), QStringList{text});
    }

    void blankProfileIsRefused()
    {
        MessageLog log;
        const HandOverResult result = handOver("   ", {{"PRS1", "/card"}});
        QVERIFY(!result.holdsLock);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(log.messages(QtCriticalMsg), QStringList{"Specified profile '   ' does not exist in Quilm database."});
    }

    // Without a holder the sender takes the lock itself once it is free, and says once that it waits.
    void waitsForTheLock_data()
    {
        QTest::addColumn<bool>("lockHeld");
        QTest::addColumn<int>("waitMs");
        QTest::newRow("lock free") << false << 2500;
        QTest::newRow("lock stays taken") << true << 2500;
        QTest::newRow("lock free, no wait") << false << 0;
        QTest::newRow("lock taken, no wait") << true << 0;
    }

    void waitsForTheLock()
    {
        QFETCH(bool, lockHeld);
        QFETCH(int, waitMs);
        QLockFile other(m_dataFolder + "/quilm.lock");
        if (lockHeld)
            QVERIFY(other.tryLock(0));
        MessageLog log;
        HandOverTimeouts timeouts;
        timeouts.lockWaitMs = waitMs;
        const HandOverResult result = handOver(QString(), {{"PRS1", "/card"}}, timeouts);
        QCOMPARE(result.holdsLock, !lockHeld);
        QCOMPARE(result.exitCode, -1);
        if (waitMs > 0) {
            QCOMPARE(log.messages(QtInfoMsg), QStringList{"The Quilm data folder is in use by another Quilm process; "
                                                          "waiting up to 2 seconds for it."});
        } else {
            QCOMPARE(log.messages(QtInfoMsg), QStringList());
        }
    }

    void staleSocketDoesNotPreventListening()
    {
        const QString path = ImportHandover::socketNames(m_dataFolder).first();
        QVERIFY(makeStaleSocket(path));
        Server server;
        QVERIFY(server.listen(m_dataFolder, {}));
        QCOMPARE(server.fullServerName(), path);
    }

    // A live holder's socket is not taken over: the second server falls back to the hashed name.
    void liveSocketIsLeftAlone()
    {
        Server first;
        QVERIFY(first.listen(m_dataFolder, {}));
        MessageLog log;
        Server second;
        QVERIFY(second.listen(m_dataFolder, {}));
        QCOMPARE(second.fullServerName(), socketPath(ImportHandover::socketNames(m_dataFolder).last()));
        QVERIFY(QFileInfo::exists(first.fullServerName()));
        QCOMPARE(log.messages(QtWarningMsg).size(), 1);
    }
};

QUILM_TEST_GUILESS_MAIN(TestImportHandover)
#include "tst_importHandover.moc"
