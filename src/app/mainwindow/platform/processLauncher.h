#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

// Starts the next copy of the program, detached from this one. The window asks through this so
// that tests can see what would have been started without starting anything.
class ProcessLauncher
{
public:
    virtual ~ProcessLauncher() = default;
    // True when the process was started.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;
};

// The real start: no working directory given, no process id wanted.
class DetachedProcessLauncher : public ProcessLauncher
{
public:
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        return QProcess::startDetached(program, arguments, QString());
    }
};

// For tests: records every start and answers with result.
class RecordingProcessLauncher : public ProcessLauncher
{
public:
    struct Start
    {
        QString program;
        QStringList arguments;
    };

    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        starts.append(Start{program, arguments});
        return result;
    }

    QList<Start> starts;
    bool result = true;
};
