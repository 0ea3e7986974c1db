#include "app/handover/importHandoverServer.h"

#include <QAbstractEventDispatcher>
#include <QDebug>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ImportHandover {

namespace {

const char *const kRequestTaken = "importHandoverRequestTaken";

bool requestTaken(const QLocalSocket *socket)
{
    return socket->property(kRequestTaken).toBool();
}

} // namespace

Server::Server(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    // Only this user's processes may hand imports over.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &Server::onNewConnection);
}

Server::~Server()
{
    close();
}

// Removes a socket left behind by an earlier run, but only one that is ours and that nobody listens at: a
// name owned by another user, or a live server, is left alone and listening there fails instead.
bool Server::removeStaleSocket(const QString &name)
{
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(socketPath(name));
    struct stat info;
    if (::lstat(path.constData(), &info) != 0)
        return true;
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid())
        return false;
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(100)) {
        probe.abort();
        return false;
    }
    return QLocalServer::removeServer(name);
#else
    return QLocalServer::removeServer(name);
#endif
}

bool Server::listen(const QString &dataFolder, Handler handler)
{
    m_handler = std::move(handler);
    m_closed = false;

    bool listening = false;
    QString failedName;
    for (const QString &name : socketNames(dataFolder)) {
        if (!failedName.isEmpty())
            qWarning().noquote() << QStringLiteral("ImportHandover: cannot listen at %1 (%2); using %3 instead")
                                        .arg(failedName, m_server->errorString(), name);
        if (removeStaleSocket(name) && m_server->listen(name)) {
            listening = true;
            break;
        }
        failedName = name;
    }

    if (listening) {
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread()))
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &Server::onEventLoopIdle,
                    Qt::UniqueConnection);
    }
    return listening;
}

QString Server::errorString() const
{
    return m_server->errorString();
}

QString Server::fullServerName() const
{
    return m_server->fullServerName();
}

void Server::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // One line is all a connection may send: past it the socket stops reading instead of growing.
        socket->setReadBufferSize(MaxLineLength + 1);
        connect(socket, &QLocalSocket::readyRead, this, &Server::onReadyRead);
        connect(socket, &QLocalSocket::disconnected, this, &Server::onDisconnected);
        // A sender that never completes its line must not hold the connection open.
        QTimer::singleShot(RequestDeadlineMs, socket, [this, socket]() {
            if (requestTaken(socket))
                return;
            socket->waitForReadyRead(0);
            readRequest(socket);
            if (!requestTaken(socket))
                socket->abort();
        });
        readRequest(socket);
    }
}

void Server::onReadyRead()
{
    if (auto *socket = qobject_cast<QLocalSocket *>(sender()))
        readRequest(socket);
}

void Server::readRequest(QLocalSocket *socket)
{
    // Whatever follows the one line is dropped, so the sender cannot fill the bounded buffer and stall.
    if (requestTaken(socket)) {
        socket->readAll();
        return;
    }
    if (m_closed || socket->state() != QLocalSocket::ConnectedState)
        return;

    QByteArray line;
    switch (takeLine(*socket, line)) {
    case LineState::Incomplete:
        return;
    case LineState::TooLong:
        qWarning() << "ImportHandover: request longer than" << MaxLineLength << "bytes, dropped";
        socket->setProperty(kRequestTaken, true);
        socket->abort();
        return;
    case LineState::Complete:
        break;
    }

    socket->setProperty(kRequestTaken, true);
    socket->readAll();
    Request request;
    QString error;
    if (!decodeRequest(line, request, &error)) {
        qWarning().noquote() << "ImportHandover: request not understood:" << error;
        sendReply(socket, Reply{ExitFailed, notUnderstoodText(error)});
        return;
    }
    socket->write(encodeAcceptance());
    socket->flush();
    if (socket->state() == QLocalSocket::ConnectedState)
        m_queue.append(PendingRequest{socket, request});
}

void Server::onEventLoopIdle()
{
    if (m_queue.isEmpty() || m_processing)
        return;
    if (QThread::currentThread()->loopLevel() <= 1) {
        processPending();
        return;
    }
    // A dialog, message box or menu runs its own loop: importing now would run under it.
    const QList<PendingRequest> refused = std::exchange(m_queue, {});
    for (const PendingRequest &entry : refused) {
        if (entry.socket)
            sendReply(entry.socket, Reply{ExitTryAgain, busyText()});
    }
}

void Server::processPending()
{
    if (m_processing)
        return;
    m_processing = true;
    while (!m_queue.isEmpty()) {
        const PendingRequest entry = m_queue.takeFirst();
        if (!entry.socket || entry.socket->state() != QLocalSocket::ConnectedState)
            continue;
        m_current = entry.socket;
        Reply reply;
        // A copy, so that closing from inside the handler does not destroy the handler while it runs.
        if (const Handler handler = m_handler)
            reply = handler(entry.request);
        else
            reply.message = noHandlerText();
        QPointer<QLocalSocket> socket = std::exchange(m_current, nullptr);
        if (socket)
            sendReply(socket, reply);
    }
    m_processing = false;
}

void Server::sendReply(QLocalSocket *socket, const Reply &reply)
{
    if (socket->state() != QLocalSocket::ConnectedState) {
        socket->deleteLater();
        return;
    }
    socket->write(encodeReply(reply));
    socket->flush();
    QTimer::singleShot(ReplyCloseDeadlineMs, socket, [socket]() { socket->abort(); });
}

void Server::onDisconnected()
{
    auto *socket = qobject_cast<QLocalSocket *>(sender());
    if (!socket)
        return;
    for (int i = m_queue.size() - 1; i >= 0; --i) {
        if (m_queue.at(i).socket == socket)
            m_queue.removeAt(i);
    }
    if (socket != m_current)
        socket->deleteLater();
}

void Server::close()
{
    m_closed = true;
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread()))
        disconnect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &Server::onEventLoopIdle);
    m_handler = nullptr;

    // Connections that arrived but were not read yet are refused like the queued ones, not left to a later loop.
    while (m_server->hasPendingConnections())
        m_server->nextPendingConnection();
    QList<QPointer<QLocalSocket>> refused;
    for (const PendingRequest &entry : std::exchange(m_queue, {}))
        refused.append(entry.socket);
    for (QLocalSocket *socket : m_server->findChildren<QLocalSocket *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (requestTaken(socket))
            continue;
        disconnect(socket, nullptr, this, nullptr);
        // Reading what came keeps the closing answer from being lost to a reset.
        socket->waitForReadyRead(0);
        socket->readAll();
        socket->setProperty(kRequestTaken, true);
        refused.append(socket);
    }
    m_server->close();

    for (const QPointer<QLocalSocket> &socket : refused) {
        if (!socket || socket->state() != QLocalSocket::ConnectedState)
            continue;
        socket->write(encodeReply(Reply{ExitTryAgain, closedText()}));
        socket->waitForBytesWritten(ShutdownWaitMs);
        if (socket && socket->state() == QLocalSocket::ConnectedState)
            socket->waitForDisconnected(ShutdownWaitMs);
    }
    for (const QPointer<QLocalSocket> &socket : refused) {
        if (socket)
            socket->abort();
    }
}

} // namespace ImportHandover
