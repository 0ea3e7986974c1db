#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// A small HTTP/1.1 stand-in on 127.0.0.1 for code that downloads: answers each path with its
// response (404 for any other) and records the requests it saw.
class LocalHttpServer : public QObject
{
public:
    struct Response
    {
        Response(const QByteArray &status = "200 OK", const QByteArray &body = QByteArray(),
                 const QByteArray &headers = QByteArray(), bool stall = false)
            : status(status), body(body), headers(headers), stall(stall)
        {
        }
        QByteArray status;
        QByteArray body;
        QByteArray headers; // extra header lines, each ending in "\r\n"
        // Announces more bytes than it sends: the body, the body again a moment later (progress
        // reports are spaced out), then nothing.
        bool stall;
    };

    LocalHttpServer();
    bool listen();
    // "http://127.0.0.1:<port>".
    QString base() const;
    quint16 port() const { return m_server.serverPort(); }
    // Paths are matched without their query.
    void setResponse(const QByteArray &path, const Response &response);

    QStringList targets; // request targets, query included
    QStringList userAgents;

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QMap<QByteArray, Response> m_responses;
};
