#include "app/startup/commandLine.h"

#include "support/messageLog.h"

#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

namespace {

const char *const kProbeVariable = "QUILM_COMMANDLINE_PROBE";
const QString kDocuments = QStringLiteral("/home/user/Documents/");

QStringList withProgram(const QStringList &arguments)
{
    return QStringList{QStringLiteral("quilm")} + arguments;
}

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode"); // -1: parsing goes on
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<bool>("batch");
        QTest::addColumn<bool>("upgrade");
        QTest::addColumn<QStringList>("imports"); // loader and path, alternating
        QTest::addColumn<QString>("dataFolder");
        QTest::addColumn<int>("pauses");
        QTest::addColumn<bool>("languagePrompt");

        const QStringList none;
        QTest::newRow("no arguments") << none << -1 << "" << "" << false << false << none << "" << 0 << false;
        QTest::newRow("nothing options") << QStringList{"-nop", ""} << -1 << "" << "" << false << false << none << ""
                                         << 0 << false;
        QTest::newRow("--HELP") << QStringList{"--HELP"} << 0 << "" << "" << false << false << none << "" << 0
                                << false;
        QTest::newRow("-h-help") << QStringList{"-h-help"} << 0 << "" << "" << false << false << none << "" << 0
                                 << false;
        QTest::newRow("help") << QStringList{"--batch", "help"} << 0 << "" << "" << true << false << none << "" << 0
                              << false;
        QTest::newRow("-h") << QStringList{"-h"} << 3 << "Invalid Argument: '-h'" << "" << false << false << none
                            << "" << 0 << false;
        QTest::newRow("--Batch") << QStringList{"--Batch"} << 3 << "Invalid Argument: '--Batch'" << "" << false
                                 << false << none << "" << 0 << false;
        QTest::newRow("engine and portable switches in any case")
            << QStringList{"--OPENGL", "--Legacy", "--PORTABLE"} << -1 << "" << "" << false << false << none << ""
            << 0 << false;
        QTest::newRow("--profile takes the next argument whatever it is")
            << QStringList{"--profile", "--batch"} << -1 << "" << "--batch" << false << false << none << "" << 0
            << false;
        QTest::newRow("--profile last") << QStringList{"--profile"} << -1 << "" << " " << false << false << none
                                        << "" << 0 << false;
        QTest::newRow("last --profile wins") << QStringList{"--profile", "a", "--profile", "b"} << -1 << "" << "b"
                                             << false << false << none << "" << 0 << false;
        QTest::newRow("-b and --import-and-exit") << QStringList{"-b", "--import-and-exit"} << -1 << "" << ""
                                                  << true << false << none << "" << 0 << false;
        QTest::newRow("--import with one argument")
            << QStringList{"--import", "ResMed"} << 2
            << "Missing argument(s) to --import: expected <loader> <path>\n" << "" << false << false << none << ""
            << 0 << false;
        QTest::newRow("--import alone") << QStringList{"--import"} << 2
                                        << "Missing argument(s) to --import: expected <loader> <path>\n" << ""
                                        << false << false << none << "" << 0 << false;
        QTest::newRow("imports in order, then --batch")
            << QStringList{"--import", "ResMed", "card", "--import", "cms50", "--help.dat", "--batch"} << -1 << ""
            << "" << true << false << QStringList{"ResMed", "card", "cms50", "--help.dat"} << "" << 0 << false;
        QTest::newRow("--datadir last") << QStringList{"--datadir"} << 2 << "Missing argument to --datadir\n" << ""
                                        << false << false << none << "" << 0 << false;
        QTest::newRow("--datadir relative") << QStringList{"--datadir", "x"} << -1 << "" << "" << false << false
                                            << none << kDocuments + "x" << 0 << false;
        QTest::newRow("--datadir slash alone is relative")
            << QStringList{"--datadir", "/"} << -1 << "" << "" << false << false << none << kDocuments + "/" << 0
            << false;
        QTest::newRow("--datadir drive") << QStringList{"--datadir", "C:"} << -1 << "" << "" << false << false
                                         << none << "C:" << 0 << false;
        QTest::newRow("--datadir absolute, last wins")
            << QStringList{"--datadir", "x", "--datadir", "/srv/quilm"} << -1 << "" << "" << false << false << none
            << "/srv/quilm" << 0 << false;
        QTest::newRow("--datadir backslash") << QStringList{"--datadir", "\\\\server\\share"} << -1 << "" << ""
                                             << false << false << none << "\\\\server\\share" << 0 << false;
        QTest::newRow("--upgrade-database with an import stays")
            << QStringList{"--upgrade-database", "--import", "PRS1", "/card"} << -1 << "" << "" << false << true
            << QStringList{"PRS1", "/card"} << "" << 0 << false;
        QTest::newRow("--upgrade-database alone is cleared")
            << QStringList{"--upgrade-database"} << -1 << "" << "" << false << false << none << "" << 0 << false;
        QTest::newRow("two pauses") << QStringList{"-p", "-p"} << -1 << "" << "" << false << false << none << ""
                                    << 2 << false;
        QTest::newRow("--l") << QStringList{"--l"} << -1 << "" << "" << false << false << none << "" << 0 << true;
        QTest::newRow("--language") << QStringList{"--language"} << -1 << "" << "" << false << false << none << ""
                                    << 0 << true;
        QTest::newRow("--Language") << QStringList{"--Language"} << 3 << "Invalid Argument: '--Language'" << ""
                                    << false << false << none << "" << 0 << false;
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);

        const CommandLineParse parse = parseCommandLine(withProgram(arguments), kDocuments);
        QCOMPARE(parse.exit, exitCode >= 0);
        if (parse.exit) {
            QCOMPARE(parse.exitCode, exitCode);
            QCOMPARE(parse.message, message);
            return;
        }

        QFETCH(QString, profile);
        QFETCH(bool, batch);
        QFETCH(bool, upgrade);
        QFETCH(QStringList, imports);
        QFETCH(QString, dataFolder);
        QFETCH(int, pauses);
        QFETCH(bool, languagePrompt);
        QCOMPARE(parse.options.profileName, profile);
        QCOMPARE(parse.options.batch, batch);
        QCOMPARE(parse.options.upgradeDatabase, upgrade);
        QStringList items;
        for (const ImportHandover::Item &item : parse.options.imports)
            items << item.loader << item.path;
        QCOMPARE(items, imports);
        QCOMPARE(parse.options.dataFolder, dataFolder);
        QCOMPARE(parse.pauses, pauses);
        QCOMPARE(parse.forceLanguagePrompt, languagePrompt);
    }

    void upgradeOutsideBatchIsReported()
    {
        MessageLog log;
        parseCommandLine(withProgram({"--upgrade-database"}), kDocuments);
        QCOMPARE(log.messages(QtWarningMsg),
                 QStringList{"Main: --upgrade-database is only supported in batch mode. Ignoring flag."});

        log.clear();
        parseCommandLine(withProgram({"--upgrade-database", "-b"}), kDocuments);
        QVERIFY(log.messages(QtWarningMsg).isEmpty());
    }

    void relativeDataDirIsLogged()
    {
        MessageLog log;
        parseCommandLine(withProgram({"--datadir", "Quilm Data"}), kDocuments);
        QVERIFY(log.contains(QtDebugMsg, "--datadir was: \"Quilm Data\" ; --datadir is: \"" + kDocuments
                                             + "Quilm Data\""));
    }

    // Only a run that shows no window, on a machine without a display, is sent offscreen: a window
    // run there would stay invisible for ever, and a display or a platform the user has is kept. A
    // command line Quilm refuses shows no window either: its refusal and help are what the user sees.
    void offscreenPlatform_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment"); // NAME=value, blank separated
        QTest::addColumn<bool>("offscreen");

        const QStringList import{"--datadir", "d", "--import", "ResMed", "card"};
        QTest::newRow("import, no display") << import << "" << true;
        QTest::newRow("--batch, no display") << QStringList{"-b"} << "" << true;
        QTest::newRow("help, no display") << QStringList{"--help"} << "" << true;
        QTest::newRow("window, no display") << QStringList{"--datadir", "d"} << "" << false;
        QTest::newRow("--batch as a profile's name") << QStringList{"--profile", "--batch"} << "" << false;
        QTest::newRow("unknown option") << (QStringList{"--bogus"} + import) << "" << true;
        QTest::newRow("--import without its path") << QStringList{"--import", "ResMed"} << "" << true;
        QTest::newRow("--datadir without its folder") << QStringList{"--datadir"} << "" << true;
        QTest::newRow("Qt's options among an import")
            << (QStringList{"-style", "Fusion", "--reverse", "-stylesheet=a.qss"} + import) << "" << true;
        QTest::newRow("Qt's option, window") << QStringList{"--datadir", "d", "--style", "Fusion"} << "" << false;
        QTest::newRow("platform named, help") << QStringList{"-platform", "xcb", "--help"} << "" << false;
        QTest::newRow("platform named after =") << (QStringList{"--platform=xcb"} + import) << "" << false;
        QTest::newRow("--platform= as the path of an import")
            << QStringList{"--import", "ResMed", "--platform=xcb"} << "" << true;
        QTest::newRow("-display as a folder, import")
            << QStringList{"--datadir", "-display", "--import", "ResMed", "card"} << "" << true;
        QTest::newRow("-platform= as a profile's name, --batch")
            << QStringList{"--profile", "-platform=xcb", "--batch"} << "" << true;
        QTest::newRow("X display named") << (QStringList{"-display", ":1"} + import) << "" << false;
        QTest::newRow("unknown option, X display") << QStringList{"--bogus"} << "DISPLAY=:0" << false;
        QTest::newRow("import, X display") << import << "DISPLAY=:0" << false;
        QTest::newRow("import, Wayland") << import << "WAYLAND_DISPLAY=wayland-0" << false;
        QTest::newRow("import, platform named") << import << "QT_QPA_PLATFORM=minimal" << false;
        QTest::newRow("import, empty DISPLAY") << import << "DISPLAY=" << true;
    }
    void offscreenPlatform()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environment);
        QFETCH(bool, offscreen);
        QProcessEnvironment env;
        for (const QString &pair : environment.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        MessageLog log;
        QCOMPARE(wantsOffscreenPlatform(withProgram(arguments), env), offscreen);
        // Read before the logger runs: the real reading says what there is to say.
        QVERIFY(log.messages(QtDebugMsg).isEmpty() && log.messages(QtWarningMsg).isEmpty()
                && log.messages(QtCriticalMsg).isEmpty());
    }

    // Qt takes "-platform NAME" and "--platform NAME" but not the form with "=": that is split for it,
    // but never where it stands as the value of an option.
    void platformOption_data()
    {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<QByteArrayList>("split");
        QTest::newRow("--platform=") << QByteArrayList{"quilm", "--platform=offscreen", "--help"}
                                     << QByteArrayList{"quilm", "-platform", "offscreen", "--help"};
        QTest::newRow("-platform=") << QByteArrayList{"quilm", "-platform=minimal"}
                                    << QByteArrayList{"quilm", "-platform", "minimal"};
        QTest::newRow("a value with =") << QByteArrayList{"quilm", "--platform=offscreen:fontengine=freetype"}
                                        << QByteArrayList{"quilm", "-platform", "offscreen:fontengine=freetype"};
        const QByteArrayList untouched{"quilm",     "-platform", "offscreen", "--platformtheme=x",
                                       "--profile", "a=b",       "--datadir", "\xff\xfe"};
        QTest::newRow("the rest as it is") << untouched << untouched;
        // The values of options are theirs, whatever they look like.
        const QList<QByteArrayList> values{{"quilm", "--import", "ResMed", "--platform=x"},
                                           {"quilm", "--import", "--platform=x", "card"},
                                           {"quilm", "--import", "--platform=x"},
                                           {"quilm", "--datadir", "-platform=x", "--batch"},
                                           {"quilm", "--profile", "--platform=x"},
                                           {"quilm", "--qwindowtitle", "--platform=x"}};
        for (const QByteArrayList &arguments : values)
            QTest::newRow(arguments.mid(1).join(' ').constData()) << arguments << arguments;
        QTest::newRow("after the values of --import")
            << QByteArrayList{"quilm", "--import", "ResMed", "card", "--platform=offscreen"}
            << QByteArrayList{"quilm", "--import", "ResMed", "card", "-platform", "offscreen"};
        QTest::newRow("--import as a profile's name")
            << QByteArrayList{"quilm", "--profile", "--import", "--platform=offscreen"}
            << QByteArrayList{"quilm", "--profile", "--import", "-platform", "offscreen"};
        QTest::newRow("after a value of Qt's")
            << QByteArrayList{"quilm", "-style", "Fusion", "-platform=offscreen"}
            << QByteArrayList{"quilm", "-style", "Fusion", "-platform", "offscreen"};
    }
    void platformOption()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(QByteArrayList, split);
        QCOMPARE(splitPlatformOption(arguments), split);
    }

    // The application object is shown none of the values of Quilm's options, whatever they look
    // like, while Qt's options given beside them stay Qt's; Quilm's parser reads those values.
    void qtArguments_data()
    {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<QByteArrayList>("shownToQt");
        // The import path, data folder and profile Quilm reads once Qt took all it was shown; empty: none.
        QTest::addColumn<QString>("value");

        for (const QByteArray path : {"-platform", "-reverse", "-style", "--platform=x"}) {
            QTest::newRow(("values named " + path).constData())
                << QByteArrayList{"quilm", "--import", "ResMed", path, "--datadir", path, "--profile", path}
                << QByteArrayList{"quilm"} << QString::fromLatin1(path);
            QTest::newRow(("values named " + path + " beside Qt's options").constData())
                << QByteArrayList{"quilm", "-platform", "offscreen", "--import", "ResMed", path,
                                  "-reverse", "--datadir", path, "--profile", path, "-style", "Fusion"}
                << QByteArrayList{"quilm", "-platform", "offscreen", "-reverse", "-style", "Fusion"}
                << QString::fromLatin1(path);
        }
        QTest::newRow("a folder named -platform before --datadir")
            << QByteArrayList{"quilm", "--import", "ResMed", "-platform", "--datadir", "-platform", "--profile",
                              "-platform"}
            << QByteArrayList{"quilm"} << "-platform";
        QTest::newRow("--import short of its path")
            << QByteArrayList{"quilm", "-reverse", "--import", "-style"} << QByteArrayList{"quilm", "-reverse"} << "";
        QTest::newRow("--profile last") << QByteArrayList{"quilm", "-b", "--profile"} << QByteArrayList{"quilm", "-b"}
                                        << "";
        // The value of Qt's option is Qt's, even when it reads as one of Quilm's options.
        QTest::newRow("--import as the value of -style")
            << QByteArrayList{"quilm", "-style", "--import", "-b"}
            << QByteArrayList{"quilm", "-style", "--import", "-b"} << "";
    }
    void qtArguments()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(QByteArrayList, shownToQt);
        QFETCH(QString, value);

        const QList<qsizetype> indexes = qtArgumentIndexes(arguments);
        QByteArrayList shown;
        for (const qsizetype i : indexes)
            shown << arguments.at(i);
        QCOMPARE(shown, shownToQt);
        if (value.isEmpty())
            return;

        // Quilm's parser is given all the arguments but those Qt took.
        QStringList left;
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            if (i == 0 || !indexes.contains(i))
                left << QString::fromLocal8Bit(arguments.at(i));
        }
        const CommandLineParse parse = parseCommandLine(left, kDocuments);
        QVERIFY(!parse.exit);
        QCOMPARE(parse.options.imports.size(), 1);
        QCOMPARE(parse.options.imports.at(0).loader, QStringLiteral("ResMed"));
        QCOMPARE(parse.options.imports.at(0).path, value);
        QCOMPARE(parse.options.dataFolder, kDocuments + value);
        QCOMPARE(parse.options.profileName, value);
    }

    void helpTextLayout()
    {
        const QString help = commandLineHelpText();
        QVERIFY(help.startsWith("\n    Help Menu\n    Option                   Description\n"));
        QVERIFY(help.endsWith("    --help                   Displays this menu and exits.\n    "));
        QCOMPARE(help.count(QLatin1Char('\n')), 42);
    }

    // The process as start-up runs it: the exit code, what reaches standard error, and no file written.
    void processExit_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("errorText");

        // Help asked for is output, with nothing logged before it.
        QTest::newRow("help") << QStringList{"--language", "--help"} << 0 << "";
        QTest::newRow("import without path")
            << QStringList{"--language", "--datadir", "d", "--import", "ResMed"} << 2
            << "\"Command option error: Missing argument(s) to --import: expected <loader> <path>\\n\" \n    Help Menu";
        QTest::newRow("datadir without folder") << QStringList{"--language", "--datadir"} << 2
                                                << "\"Command option error: Missing argument to --datadir\\n\"";
        QTest::newRow("no option") << QStringList{"--language", "-p", "stray"} << 3
                                   << "\"Command option error: Invalid Argument: 'stray'\" \n    Help Menu";
        QTest::newRow("accepted") << QStringList{"--language", "--datadir", "d"} << 0 << "";
    }

    void processExit()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, errorText);

        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kProbeVariable, "1");
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationFilePath(), arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);

        const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
        const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
        if (QTest::currentDataTag() == QLatin1String("help")) {
            QCOMPARE(errors, QString());
            QCOMPARE(output, commandLineHelpText() + QLatin1Char('\n'));
            QCOMPARE(filesUnder(home.path()), QStringList());
        } else if (errorText.isEmpty()) {
            // Accepted: the data folder is set for this run only; the language prompt is asked for.
            QCOMPARE(output.trimmed(), QStringLiteral("/docs/d"));
            QCOMPARE(filesUnder(home.path()).size(), 1);
        } else {
            QVERIFY2(errors.contains(errorText), qPrintable(errors));
            QVERIFY(output.isEmpty());
            QCOMPARE(filesUnder(home.path()), QStringList());
        }
    }
};

// In probe mode the process reads its command line as start-up does and prints the data folder.
static int runProbe(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("QuilmTest");
    QCoreApplication::setApplicationName("CommandLineProbe");
    const CommandLineOptions options = readCommandLine(QCoreApplication::arguments(), "/docs/");
    QTextStream(stdout) << options.dataFolder << '\n';
    return 0;
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kProbeVariable))
        return runProbe(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    TestCommandLine test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commandLine.moc"
