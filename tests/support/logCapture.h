#pragma once

#include <QList>
#include <QStringList>
#include <QString>
#include <QtGlobal>

// Collects the log lines written while it lives, in place of the test's own message handler, so a
// test can assert on what was logged and how often. One at a time.
class LogCapture
{
public:
    struct Line
    {
        QtMsgType type;
        QString text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QList<Line> &lines() const;
    // The texts of the lines of one level, in order.
    QStringList texts(QtMsgType type) const;
    // How many lines of that level read exactly text.
    int count(QtMsgType type, const QString &text) const;
    // Lines at warning level or above.
    QStringList problems() const;
    // The texts of the lines of any level that contain part.
    QStringList containing(const QString &part) const;

private:
    QtMessageHandler m_previous;
};
