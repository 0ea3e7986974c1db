#include "support/messageLog.h"

namespace {
MessageLog *s_current = nullptr;
}

MessageLog::MessageLog()
{
    s_current = this;
    m_previous = qInstallMessageHandler(&MessageLog::handler);
}

MessageLog::~MessageLog()
{
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
}

QStringList MessageLog::messages(QtMsgType type) const
{
    QMutexLocker lock(&m_mutex);
    QStringList texts;
    for (const auto &message : m_messages) {
        if (message.first == type)
            texts.append(message.second);
    }
    return texts;
}

bool MessageLog::contains(QtMsgType type, const QString &text) const
{
    const QStringList texts = messages(type);
    for (const QString &message : texts) {
        if (message.contains(text))
            return true;
    }
    return false;
}

void MessageLog::clear()
{
    QMutexLocker lock(&m_mutex);
    m_messages.clear();
}

void MessageLog::handler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (!s_current)
        return;
    QMutexLocker lock(&s_current->m_mutex);
    s_current->m_messages.append({type, text});
}
