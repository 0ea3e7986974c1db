#include "app/handover/importHandoverClient.h"

#include "DormLib/common/dataFolder.h"
#include "DormLib/common/logger.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ImportHandover {

namespace {

enum class Candidate { Usable, Missing, NotASocket, OtherUser };

// Only a socket of this user gets the request: a link or a file put there by someone else could lead it to another
// user's process.
Candidate checkCandidate(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return Candidate::Missing;
    if (!S_ISSOCK(info.st_mode))
        return Candidate::NotASocket;
    if (info.st_uid != ::getuid())
        return Candidate::OtherUser;
#else
    Q_UNUSED(path);
#endif
    return Candidate::Usable;
}

} // namespace

SendResult sendRequest(const QString &dataFolder, const Request &request, Reply &reply, int connectTimeoutMs,
                       int acceptTimeoutMs)
{
    QLocalSocket socket;
    bool connected = false;
    for (const QString &name : socketNames(dataFolder)) {
        const QString path = socketPath(name);
        switch (checkCandidate(path)) {
        case Candidate::Usable:
            break;
        case Candidate::Missing:
            continue;
        case Candidate::NotASocket:
            qWarning().noquote()
                << QStringLiteral("ImportHandover: %1 is not a socket; not sending the request there").arg(path);
            continue;
        case Candidate::OtherUser:
            qWarning().noquote()
                << QStringLiteral("ImportHandover: %1 belongs to another user; not sending the request there").arg(path);
            continue;
        }
        socket.connectToServer(name, QIODevice::ReadWrite);
        if (socket.waitForConnected(connectTimeoutMs)) {
            connected = true;
            break;
        }
        socket.abort();
    }
    if (!connected)
        return SendResult::NoServer;

    socket.write(encodeRequest(request));
    socket.flush();

    QByteArray line;
    bool failed = false;
    if (!readMessageLine(socket, acceptTimeoutMs, line, failed))
        return failed ? SendResult::ConnectionLost : SendResult::NoAnswer;
    // After the acceptance the import may take as long as it needs.
    if (isAcceptance(line) && !readMessageLine(socket, -1, line, failed))
        return SendResult::ConnectionLost;

    return decodeReply(line, reply) ? SendResult::ReplyReceived : SendResult::ConnectionLost;
}

} // namespace ImportHandover

bool handOverImports(QLockFile &lockFile, const QString &profileName, const QList<ImportHandover::Item> &imports,
                     int &exitCode, const ImportHandover::HandOverTimeouts &timeouts)
{
    using namespace ImportHandover;

    const QString profile = profileName.trimmed();
    if (!profileName.isEmpty() && profile.isEmpty()) {
        qCritical().noquote() << QStringLiteral("Specified profile '%1' does not exist in Quilm database.")
                                     .arg(profileName);
        exitCode = ExitFailed;
        return false;
    }

    Request request;
    request.profile = profile;
    const QDir workingDirectory = QDir::current();
    for (const Item &item : imports)
        request.imports.append(Item{item.loader, workingDirectory.absoluteFilePath(item.path)});

    QElapsedTimer timer;
    timer.start();
    bool noticeShown = false;
    for (;;) {
        Reply reply;
        switch (sendRequest(GetAppData(), request, reply, timeouts.connectMs, timeouts.acceptMs)) {
        case SendResult::ReplyReceived:
            if (reply.exitCode != ExitImported)
                qCritical().noquote() << terminalSafe(reply.message);
            else
                qInfo().noquote() << terminalSafe(reply.message);
            exitCode = reply.exitCode;
            return false;
        case SendResult::NoAnswer:
            qCritical().noquote() << noResponseText();
            exitCode = ExitTryAgain;
            return false;
        case SendResult::ConnectionLost:
            qCritical().noquote() << connectionLostText();
            exitCode = ExitFailed;
            return false;
        case SendResult::NoServer:
            break;
        }
        const bool waits = timeouts.lockWaitMs > 0;
        if (waits && !noticeShown) {
            qInfo().noquote()
                << QStringLiteral("The Quilm data folder is in use by another Quilm process; waiting up to %1 seconds for it.")
                       .arg(timeouts.lockWaitMs / 1000);
            noticeShown = true;
        }
        if (lockFile.tryLock(waits ? LockAttemptMs : 0))
            return true;
        // A lock file that cannot be made is no holder to wait for; the caller says why.
        if (lockFile.error() != QLockFile::LockFailedError)
            return false;
        if (timer.elapsed() >= timeouts.lockWaitMs)
            return false;
    }
}
