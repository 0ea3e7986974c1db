#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the log messages written while it lives, so tests can assert on them.
// One at a time; the previous handler is restored when it goes.
class MessageLog
{
public:
    MessageLog();
    ~MessageLog();
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    // Texts of the messages of one type, in the order they were written.
    QStringList messages(QtMsgType type) const;
    // True when some message of that type contains the text.
    bool contains(QtMsgType type, const QString &text) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text);

    mutable QMutex m_mutex;
    QList<QPair<QtMsgType, QString>> m_messages;
    QtMessageHandler m_previous;
};
