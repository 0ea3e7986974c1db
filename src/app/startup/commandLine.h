#pragma once

#include "app/handover/importHandover.h"

#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>

struct CommandLineOptions
{
    QString profileName;
    bool batch = false;
    bool upgradeDatabase = false;
    QList<ImportHandover::Item> imports;
    QString dataFolder;
    // Started by a copy that is still closing ("-p"): keep trying the data folder's lock a while.
    bool waitForLock = false;
};

// How long a restarted copy keeps trying the data folder's lock.
constexpr int kRestartLockWaitMs = 10000;

// What the parser found. It acts on nothing itself: readCommandLine carries the result out, so a refused
// command line changes no setting.
struct CommandLineParse
{
    // True when the process must end now with exitCode after printing message and the help text.
    bool exit = false;
    int exitCode = 0;
    QString message;

    CommandLineOptions options;
    // --language: clear the stored language so the language prompt shows.
    bool forceLanguagePrompt = false;
    // How many -p pauses of a second were asked for.
    int pauses = 0;
};

// Parses the application's argument list (index 0, the program, is skipped). Relative --datadir values are
// taken against documentsBase, which ends with a separator.
CommandLineParse parseCommandLine(const QStringList &arguments, const QString &documentsBase);

// Batch mode: --batch or at least one --import.
bool isBatchMode(const CommandLineOptions &options);

QString commandLineHelpText();

class QProcessEnvironment;

// Qt takes "-platform NAME" and "--platform NAME" as its own, but leaves "-platform=NAME" and
// "--platform=NAME" to the program: those are split into "-platform" and NAME for it, unless they
// are the value of an option ("--import <loader> <path>", "--datadir", "--profile", or one of Qt's
// that takes a value). The program (index 0) and the other arguments stay as they are, byte for byte.
QByteArrayList splitPlatformOption(const QByteArrayList &arguments);

// The indexes of the arguments the application object is shown: all but Quilm's options that take
// values ("--import", "--datadir", "--profile") together with those values, so that no path or name
// is ever read as one of Qt's options. Quilm's parser is given these others back beside what Qt leaves.
QList<qsizetype> qtArgumentIndexes(const QByteArrayList &arguments);

// True when the run shows no window (a batch run, only the help, or a command line the parser
// refuses) and has no display to show one on (neither DISPLAY nor WAYLAND_DISPLAY) while no platform
// was named in QT_QPA_PLATFORM: the run then takes Qt's offscreen platform instead of aborting for
// want of a display. Read from the raw arguments: the options the application object takes for
// itself on that platform are left out first, and one that names a platform or an X display leaves
// the platform to Qt.
bool wantsOffscreenPlatform(const QStringList &arguments, const QProcessEnvironment &environment);

// Parses and acts: prints the help and ends the process when asked to or on an error; otherwise pauses,
// clears the language setting, sets the data folder for this run, and returns the options.
CommandLineOptions readCommandLine(const QStringList &arguments, const QString &documentsBase);

// Writes the message (prefixed as an error when exitCode is not 0) and the help text as one critical log
// message, then ends the process at once with exitCode. Without a message (the help was asked for) the
// help text goes to standard output and nothing is logged.
[[noreturn]] void printHelpAndExit(int exitCode, const QString &message);
