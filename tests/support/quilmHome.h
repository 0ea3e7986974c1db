#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// For tests that run whole Quilm processes: a home folder of their own and a data folder made through
// the library, as a user's first run would make it.
namespace testfiles {

// The system environment with home, settings, data and cache folders all under home, and the
// debug lines on standard error too (QUILM_DEBUG), where the tests read what a child did.
QProcessEnvironment isolatedHomeEnvironment(const QString &home);

// Creates the folder with a database holding the named profiles, then closes it cleanly. lastUsed, when
// not empty, is recorded as the profile used last; autoOpen makes start-up open it. False on failure.
// Needs a QCoreApplication; the clean-shutdown marker goes to this process's settings.
bool makeProfileFolder(const QString &folder, const QStringList &names, bool autoOpen,
                       const QString &lastUsed = QString());

// A finished child process: its exit code (-1 when it did not end in time and was killed, -2 when it
// crashed) and its standard output and error together.
struct ChildRun
{
    int exitCode = -1;
    QString output;
};

// Runs this program again with env and arguments and waits up to timeoutMs for it.
ChildRun runSelf(const QProcessEnvironment &env, const QStringList &arguments, int timeoutMs);

} // namespace testfiles
