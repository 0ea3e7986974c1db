#include "app/startup/commandLine.h"

#include "DormLib/common/dataFolder.h"
#include "app/startup/languageSelection.h"

#include <QDebug>
#include <QProcessEnvironment>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const int kPauseMs = 1000;

const char *const kHelpLines[] = {
    "    Help Menu",
    "    Option                   Description",
    "    -p                       Pauses execution for 1 second",
    "    --profile  <name>        Name of profile to open. If omitted in batch mode,",
    "                             auto-selects if exactly 1 profile exists.",
    "    --l or --language        Force language prompt",
    "    --datadir  <folderName>  Use folderName as Quilm Data folder. For relative paths: <Documents folder>/<relative path>.",
    "                             If folder does not exist then prompts user.",
    "    --legacy                 Use software graphics engine",
    "    --OpenGL                 Use OpenGL graphics engine (case-insensitive)",
    "    --batch, -b              Run the requested imports without showing the GUI, then exit.",
    "    --import-and-exit        Same as --batch.",
    "                             Needs no display: without DISPLAY, WAYLAND_DISPLAY and",
    "                             QT_QPA_PLATFORM set, Quilm runs on Qt's offscreen platform",
    "                             ('-platform <name>' or QT_QPA_PLATFORM choose another).",
    "    --import <loader> <path> Import a file or folder with the named loader. Implies --batch.",
    "                             May be repeated. Loader names are case-insensitive; accepted",
    "                             aliases are shown in [brackets]:",
    "                               CPAP:     CPAP (auto-detect), PRS1 [Philips, Respironics],",
    "                                         ResMed, FPIcon [Icon, F&P-Icon],",
    "                                         SleepStyle [F&P-SleepStyle],",
    "                                         Intellipap [DeVilbiss], Prisma, Weinmann, BMC,",
    "                                         BMCG3X [BMC-G3X, BMC_G3X], Resvent, vREM, Apex,",
    "                                         Sefam, Yuwell",
    "                               Oximetry: Viatom, CMS50, CMS50F37, MD300W1",
    "                               Sleep:    ZEO, Dreem, Somnopose, AppleHealth [Apple-Health]",
    "                             Not yet safe unattended (may show a dialog on bad or",
    "                             unexpected data): BMC, BMCG3X, CMS50, CMS50F37, FPIcon,",
    "                             MD300W1, ResMed, SleepStyle, Yuwell.",
    "                             If Quilm is already running on the same data folder, the",
    "                             import is handed to that instance: it imports, refreshes",
    "                             its views and reports back. Exit code 0 = imported,",
    "                             1 = failed, 75 = the running Quilm cannot import now (a",
    "                             dialog or menu is open, no profile is open, it was closed",
    "                             before it got to the import, or it does not respond) -",
    "                             try again later. A request that arrives while the running",
    "                             Quilm is importing waits until that import is done.",
    "                             75 also when another batch run holds the folder, or another",
    "                             program holds the database for over a minute.",
    "    --upgrade-database       Automatically back up and upgrade database schema (batch mode only).",
    "    --help                   Displays this menu and exits.",
};

// "C:..." and "/..." or "\..." are absolute; anything shorter than two characters is relative.
bool isAbsoluteDataDir(const QString &value)
{
    if (value.size() < 2)
        return false;
    return value.at(1) == QLatin1Char(':') || value.at(0) == QLatin1Char('/') || value.at(0) == QLatin1Char('\\');
}

// Options the application object takes for itself with a value after it ("--name" read as "-name").
const QStringList &qtOptionsWithValue()
{
    static const QStringList options{"-platform", "-display",         "-platformpluginpath", "-platformtheme",
                                     "-plugin",   "-qwindowgeometry", "-qwindowicon",        "-qwindowtitle",
                                     "-session",  "-style",           "-stylesheet"};
    return options;
}

// How many values one of Quilm's options takes: they are its own whatever they look like (a path
// may begin with "--platform=" or be "-platform").
int quilmValuesAfter(const QString &given)
{
    if (given == QLatin1String("--import"))
        return 2;
    if (given == QLatin1String("--datadir") || given == QLatin1String("--profile"))
        return 1;
    return 0;
}

// How many of the arguments after this one are its values: Quilm's, or the value of one of Qt's own.
int valuesAfter(const QString &given)
{
    if (const int values = quilmValuesAfter(given))
        return values;
    const QString arg = given.startsWith(QLatin1String("--")) ? given.mid(1) : given;
    return qtOptionsWithValue().contains(arg) ? 1 : 0;
}

CommandLineParse refuse(int exitCode, const QString &message)
{
    CommandLineParse parse;
    parse.exit = true;
    parse.exitCode = exitCode;
    parse.message = message;
    return parse;
}

} // namespace

QString commandLineHelpText()
{
    QStringList lines;
    for (const char *line : kHelpLines)
        lines << QString::fromLatin1(line);
    return QLatin1Char('\n') + lines.join(QLatin1Char('\n')) + QLatin1String("\n    ");
}

bool isBatchMode(const CommandLineOptions &options)
{
    return options.batch || !options.imports.isEmpty();
}

CommandLineParse parseCommandLine(const QStringList &arguments, const QString &documentsBase)
{
    CommandLineParse parse;
    CommandLineOptions &options = parse.options;

    for (int i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("--language") || arg == QLatin1String("--l")) {
            parse.forceLanguagePrompt = true;
        } else if (arg == QLatin1String("-nop") || arg.isEmpty()) {
        } else if (arg.compare(QLatin1String("--legacy"), Qt::CaseInsensitive) == 0
                   || arg.compare(QLatin1String("--OpenGL"), Qt::CaseInsensitive) == 0
                   || arg.compare(QLatin1String("--portable"), Qt::CaseInsensitive) == 0) {
            // Acted on before the application object existed.
        } else if (arg == QLatin1String("-p")) {
            ++parse.pauses;
        } else if (arg == QLatin1String("--profile")) {
            // Whatever follows is the name, even if it looks like an option.
            options.profileName = i + 1 < arguments.size() ? arguments.at(++i) : QStringLiteral(" ");
        } else if (arg == QLatin1String("--batch") || arg == QLatin1String("-b")
                   || arg == QLatin1String("--import-and-exit")) {
            options.batch = true;
        } else if (arg == QLatin1String("--upgrade-database")) {
            options.upgradeDatabase = true;
        } else if (arg == QLatin1String("--import")) {
            if (i + 2 >= arguments.size())
                return refuse(2, QStringLiteral("Missing argument(s) to --import: expected <loader> <path>\n"));
            options.imports.append(ImportHandover::Item{arguments.at(i + 1), arguments.at(i + 2)});
            i += 2;
        } else if (arg == QLatin1String("--datadir")) {
            if (i + 1 >= arguments.size())
                return refuse(2, QStringLiteral("Missing argument to --datadir\n"));
            const QString given = arguments.at(++i);
            QString folder = given;
            if (!isAbsoluteDataDir(given)) {
                folder = documentsBase + given;
                qDebug() << "--datadir was:" << given << "; --datadir is:" << folder;
            }
            options.dataFolder = folder;
        } else if (arg.contains(QLatin1String("help"), Qt::CaseInsensitive)) {
            return refuse(0, QString());
        } else {
            return refuse(3, QStringLiteral("Invalid Argument: '%1'").arg(arg));
        }
    }

    options.waitForLock = parse.pauses > 0;
    if (options.upgradeDatabase && !isBatchMode(options)) {
        qWarning() << "Main: --upgrade-database is only supported in batch mode. Ignoring flag.";
        options.upgradeDatabase = false;
    }
    return parse;
}

QByteArrayList splitPlatformOption(const QByteArrayList &arguments)
{
    QByteArrayList split{arguments.mid(0, 1)};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QByteArray &arg = arguments.at(i);
        const qsizetype equals = arg.indexOf('=');
        const QByteArray option = arg.left(equals);
        if (equals > 0 && (option == "-platform" || option == "--platform")) {
            split << QByteArray("-platform") << arg.mid(equals + 1);
            continue;
        }
        const qsizetype values = std::min<qsizetype>(valuesAfter(QString::fromLocal8Bit(arg)),
                                                     arguments.size() - 1 - i);
        split << arguments.mid(i, 1 + values);
        i += values;
    }
    return split;
}

QList<qsizetype> qtArgumentIndexes(const QByteArrayList &arguments)
{
    QList<qsizetype> shown;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString given = QString::fromLocal8Bit(arguments.at(i));
        if (i > 0 && quilmValuesAfter(given) > 0) {
            i += std::min<qsizetype>(quilmValuesAfter(given), arguments.size() - 1 - i);
            continue;
        }
        shown << i;
        // The value of one of Qt's options stays with it, so that it is never read as one of Quilm's.
        const qsizetype values = i > 0 ? std::min<qsizetype>(valuesAfter(given), arguments.size() - 1 - i) : 0;
        for (qsizetype v = 1; v <= values; ++v)
            shown << i + v;
        i += values;
    }
    return shown;
}

bool wantsOffscreenPlatform(const QStringList &arguments, const QProcessEnvironment &environment)
{
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!environment.value(QString::fromLatin1(name)).isEmpty())
            return false;
    }
    // What the application object takes out of the arguments on the offscreen platform, as it reads
    // them ("--name" as "-name"): with a value after it (qtOptionsWithValue), alone, or with the
    // value after "=". Quilm's options keep their values, whatever those look like.
    static const QStringList alone{"-reverse", "-widgetcount", "-testability"};
    static const QStringList withEquals{"-style", "-stylesheet", "-qmljsdebugger"};
    QStringList own{arguments.value(0)};
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &given = arguments.at(i);
        const QString arg = given.startsWith(QLatin1String("--")) ? given.mid(1) : given;
        const QString option = arg.section(QLatin1Char('='), 0, 0);
        if (option == QLatin1String("-platform") || option == QLatin1String("-display"))
            return false;
        const int values = std::min(valuesAfter(given), int(arguments.size()) - 1 - i);
        if (values > 0 && !qtOptionsWithValue().contains(arg))
            own << arguments.mid(i, 1 + values);
        else if (values == 0 && !alone.contains(arg)
                 && !(arg.contains(QLatin1Char('=')) && withEquals.contains(option)))
            own << given;
        i += values;
    }
    // Read again once the application object exists; its lines are logged then.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const CommandLineParse parse = parseCommandLine(own, QString());
    qInstallMessageHandler(previous);
    // The help, a refusal and a batch run show no window.
    return parse.exit || isBatchMode(parse.options);
}

CommandLineOptions readCommandLine(const QStringList &arguments, const QString &documentsBase)
{
    const CommandLineParse parse = parseCommandLine(arguments, documentsBase);
    if (parse.exit)
        printHelpAndExit(parse.exitCode, parse.message);

    for (int i = 0; i < parse.pauses; ++i)
        QThread::msleep(kPauseMs);
    if (parse.forceLanguagePrompt)
        QSettings().setValue(LanguageSettingKey, QString());
    if (!parse.options.dataFolder.isEmpty())
        SetAppData(parse.options.dataFolder, false);
    return parse.options;
}

void printHelpAndExit(int exitCode, const QString &message)
{
    const QString text = exitCode != 0 ? QStringLiteral("Command option error: ") + message : message;
    if (text.isEmpty()) {
        // The help was asked for: it is the program's output, not an error to log.
        std::fputs((commandLineHelpText() + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
    } else {
        QDebug line = qCritical();
        line << text;
        line.noquote() << commandLineHelpText();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // Nothing of start-up needs undoing yet; skip the clean-up of running threads and globals.
    std::_Exit(exitCode);
}
