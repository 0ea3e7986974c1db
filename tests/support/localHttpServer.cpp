#include "support/localHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

LocalHttpServer::LocalHttpServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            if (socket->bytesAvailable() > 0)
                serve(socket);
        }
    });
}

bool LocalHttpServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost);
}

QString LocalHttpServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void LocalHttpServer::setResponse(const QByteArray &path, const Response &response)
{
    m_responses.insert(path, response);
}

void LocalHttpServer::serve(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    if (!buffer.contains("\r\n\r\n"))
        return;
    const QList<QByteArray> lines = buffer.left(buffer.indexOf("\r\n\r\n")).split('\n');
    buffer.clear();
    const QByteArray target = lines.value(0).split(' ').value(1);
    targets << QString::fromLatin1(target);
    for (const QByteArray &line : lines) {
        if (line.toLower().startsWith("user-agent:"))
            userAgents << QString::fromLatin1(line.mid(11).trimmed());
    }
    const Response response = m_responses.value(target.split('?').value(0), Response{"404 Not Found", "no such file"});
    if (response.stall) {
        socket->write("HTTP/1.1 " + response.status + "\r\nContent-Length: "
                      + QByteArray::number(qMax<qsizetype>(100000, response.body.size() * 4)) + "\r\n" + response.headers
                      + "\r\n" + response.body);
        QTimer::singleShot(150, socket, [socket, response] { socket->write(response.body); });
        return;
    }
    socket->write("HTTP/1.1 " + response.status + "\r\nContent-Length: " + QByteArray::number(response.body.size())
                  + "\r\nConnection: close\r\n" + response.headers + "\r\n" + response.body);
    socket->disconnectFromHost();
}
