#pragma once

#include "app/handover/importHandover.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace ImportHandover {

using Handler = std::function<Reply(const Request &)>;

// A request that was acknowledged and waits for its turn.
struct PendingRequest
{
    QPointer<QLocalSocket> socket;
    Request request;
};

// The listening side: takes one request line per connection, acknowledges it, and runs the queue only when the
// application's own event loop is about to wait at its outermost level, so an import never starts from inside a
// dialog, a menu or another import.
class Server : public QObject
{
    Q_OBJECT

public:
    explicit Server(QObject *parent = nullptr);
    ~Server() override;

    // Listens at the first usable socket name of the data folder; the handler runs each request.
    bool listen(const QString &dataFolder, Handler handler);
    // Stops listening and answers every queued or not yet read request that it was not run; no handler runs after.
    void close();
    QString errorString() const;
    QString fullServerName() const;

private slots:
    void onNewConnection();
    void onReadyRead();
    void onDisconnected();
    void onEventLoopIdle();

private:
    void readRequest(QLocalSocket *socket);
    void processPending();
    void sendReply(QLocalSocket *socket, const Reply &reply);
    bool removeStaleSocket(const QString &name);

    QLocalServer *m_server;
    Handler m_handler;
    QList<PendingRequest> m_queue;
    QPointer<QLocalSocket> m_current;
    bool m_processing = false;
    bool m_closed = false;
};

} // namespace ImportHandover
