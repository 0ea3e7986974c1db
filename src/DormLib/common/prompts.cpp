#include "DormLib/common/prompts.h"

#include <QApplication>
#include <QDebug>
#include <QThread>

#include <atomic>

namespace {

enum Override { Automatic, On, Off };

std::atomic<int> s_override{Automatic};

} // namespace

namespace Prompts {

void setInteractive(bool interactive)
{
    s_override = interactive ? On : Off;
}

void resetInteractive()
{
    s_override = Automatic;
}

bool isInteractive()
{
    const auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return false;
    switch (s_override.load()) {
    case On:
        return true;
    case Off:
        return false;
    default:
        break;
    }
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void logUnanswered(QtMsgType level, const QString &title, const QString &text, const QString &answer)
{
    // Title and text are quoted by the stream, which also escapes line breaks: one prompt, one log line.
    auto write = [&](QDebug out) {
        out.nospace() << "Prompt (no user): " << title << ": " << text << " -> ";
        out.noquote() << answer;
    };
    switch (level) {
    case QtCriticalMsg:
    case QtFatalMsg:
        write(qCritical());
        break;
    case QtWarningMsg:
        write(qWarning());
        break;
    case QtInfoMsg:
        write(qInfo());
        break;
    default:
        write(qDebug());
        break;
    }
}

} // namespace Prompts
