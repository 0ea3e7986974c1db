#include "support/logCapture.h"

#include <QStringList>

namespace {

QList<LogCapture::Line> s_lines;

void collect(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    s_lines.append({type, text});
}

} // namespace

LogCapture::LogCapture()
{
    s_lines.clear();
    m_previous = qInstallMessageHandler(collect);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
}

const QList<LogCapture::Line> &LogCapture::lines() const
{
    return s_lines;
}

QStringList LogCapture::texts(QtMsgType type) const
{
    QStringList result;
    for (const Line &line : std::as_const(s_lines)) {
        if (line.type == type)
            result.append(line.text);
    }
    return result;
}

int LogCapture::count(QtMsgType type, const QString &text) const
{
    return int(texts(type).count(text));
}

QStringList LogCapture::containing(const QString &part) const
{
    QStringList result;
    for (const Line &line : std::as_const(s_lines)) {
        if (line.text.contains(part))
            result.append(line.text);
    }
    return result;
}

QStringList LogCapture::problems() const
{
    QStringList result;
    for (const Line &line : std::as_const(s_lines)) {
        if (line.type == QtWarningMsg || line.type == QtCriticalMsg || line.type == QtFatalMsg)
            result.append(line.text);
    }
    return result;
}
