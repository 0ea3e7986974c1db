#include <QtTest>

#include "DormLib/common/dataFolder.h"
#include "DormLib/common/logger.h"
#include "support/testFiles.h"

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

#include <cstdio>

namespace {

const QRegularExpression kStampedLine(QStringLiteral("^(\\d{5,}): (.*)$"));

// The line without its timestamp; lines handed in raw stay as they are.
QString text(const QString &line)
{
    const QRegularExpressionMatch m = kStampedLine.match(line);
    return m.hasMatch() ? m.captured(2) : line;
}

QStringList texts(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines)
        out << text(line);
    return out;
}

QStringList fileLines(const QString &path)
{
    return QString::fromUtf8(testfiles::readFile(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A running logger for one test, with the data folder pointed at dataDir. The test framework's own message
// handler is put back afterwards, since stopping the logger installs the default one.
class LoggerSession
{
public:
    explicit LoggerSession(const QString &dataDir)
    {
        SetAppData(dataDir, false);
        m_saved = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(m_saved);
        initializeLogger();
    }
    ~LoggerSession()
    {
        shutdownLogger();
        qInstallMessageHandler(m_saved);
    }

private:
    QtMessageHandler m_saved = nullptr;
};

// Collects the messages written while it exists (no logger running).
class MessageCapture
{
public:
    MessageCapture()
    {
        messages().clear();
        m_saved = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &msg) {
            messages() << msg;
        });
    }
    ~MessageCapture() { qInstallMessageHandler(m_saved); }
    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }

private:
    QtMessageHandler m_saved = nullptr;
};

// Lays out entries under root: "name=content" is a file, "name/" an empty folder, "name->target" a symbolic link
// ("%D" in a target stands for root).
bool makeEntries(const QString &root, const QStringList &entries)
{
    for (const QString &entry : entries) {
        if (entry.contains(QLatin1String("->"))) {
            const QString name = entry.section(QLatin1String("->"), 0, 0);
            QString target = entry.section(QLatin1String("->"), 1);
            target.replace(QLatin1String("%D"), root);
            if (!QFile::link(target, root + QLatin1Char('/') + name))
                return false;
        } else if (entry.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(root + QLatin1Char('/') + entry))
                return false;
        } else if (!testfiles::writeFile(root + QLatin1Char('/') + entry.section(QLatin1Char('='), 0, 0),
                                         entry.section(QLatin1Char('='), 1).toUtf8())) {
            return false;
        }
    }
    return true;
}

// The entries under root in the form makeEntries takes, sorted; links are not followed.
QStringList listEntries(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        const QString name = QDir(root).relativeFilePath(fi.filePath());
        if (fi.isSymLink())
            out << name + QLatin1String("->") + fi.symLinkTarget().replace(root, QLatin1String("%D"));
        else if (fi.isDir() && !QDir(fi.filePath()).isEmpty())
            continue;
        else if (fi.isDir())
            out << name + QLatin1Char('/');
        else
            out << name + QLatin1Char('=') + QString::fromUtf8(testfiles::readFile(fi.filePath()));
    }
    out.sort();
    return out;
}

// Runs this executable as a child in the given mode; the logger is process-wide and some cases end the process.
struct ChildRun
{
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = -1;
    QString out;
    QString err;
};

// debugSwitch: the value of QUILM_DEBUG for the child, or null for none; message: what the "lines" mode logs.
ChildRun runChild(const QString &mode, const QString &dataDir, const char *debugSwitch = nullptr,
                  const QString &message = QString())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILM_LOGGER_PROBE"), mode);
    env.insert(QStringLiteral("QUILM_LOGGER_MESSAGE"), QString::fromLatin1(message.toUtf8().toPercentEncoding()));
    env.remove(QStringLiteral("QUILM_DEBUG"));
    if (debugSwitch)
        env.insert(QStringLiteral("QUILM_DEBUG"), QString::fromLatin1(debugSwitch));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dataDir);
    p.start(QCoreApplication::applicationFilePath(), {dataDir});
    ChildRun run;
    if (!p.waitForFinished(30000))
        return run;
    run.status = p.exitStatus();
    run.exitCode = p.exitCode();
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT

private slots:
    void fileGetsEveryLineInOrder()
    {
        // Nothing to stop yet.
        shutdownLogger();
        QVERIFY(!logger);

        QTemporaryDir data;
        const QString logPath = QFileInfo(data.path()).canonicalFilePath() + "/logs/debug.txt";
        {
            LoggerSession session(data.path());
            QVERIFY(logger);
            qDebug("one");
            qInfo("two");
            qWarning("three");
            qCritical("four");
            QThread::msleep(30);
            QVERIFY(logger->logToFile());
            QCOMPARE(logger->logFileName(), logPath);
            qDebug() << "after";
            QVERIFY(logger->logToFile());
        }
        QVERIFY(!logger);
        QVERIFY(!loggerPool);

        const QStringList lines = fileLines(logPath);
        QCOMPARE(texts(lines), (QStringList{
            "Debug:    Started logging thread",
            "Debug:    one",
            "Debug:    two",
            "Warning:  three",
            "Critical: four",
            "Debug:    Logging to \"" + logPath + "\"",
            "Debug:    after",
            "Warning:  Already logging to \"" + logPath + "\"",
            "Debug:    Shutting down logging thread",
        }));

        // Five-digit stamps, never decreasing; held lines keep the time they were written, not the time of opening.
        qint64 previous = 0;
        QList<qint64> stamps;
        for (const QString &line : lines) {
            const QRegularExpressionMatch m = kStampedLine.match(line);
            QVERIFY2(m.hasMatch() && m.capturedLength(1) == 5, qPrintable(line));
            stamps << m.captured(1).toLongLong();
            QVERIFY(stamps.last() >= previous);
            previous = stamps.last();
        }
        QVERIFY2(stamps[4] + 25 <= stamps[5], qPrintable(lines.join('\n')));
    }

    void paneGetsLinesAfterUiReady()
    {
        QTemporaryDir data;
        // The receiver goes before the list: its queued deliveries are dropped with it.
        QStringList received;
        QObject receiver;
        LoggerSession session(data.path());
        connect(logger, &LogThread::outputLog, &receiver, [&received](const QString &line) { received << line; });

        qDebug("a");
        qWarning("b");
        logger->appendRaw(QStringLiteral("raw line"));
        QTest::qWait(50);
        QVERIFY(received.isEmpty());

        logger->setUiReady();
        const QStringList expected{
            "Debug:    Started logging thread", "Debug:    a", "Warning:  b", "raw line",
            "Debug:    Logging UI initialized",
        };
        QTRY_COMPARE_WITH_TIMEOUT(texts(received), expected, 5000);
        QVERIFY(kStampedLine.match(received.first()).hasMatch());
        QCOMPARE(received[3], QStringLiteral("raw line"));

        // Lines from several threads at once: each arrives once, and each thread's lines keep their order.
        received.clear();
        const int threads = 4;
        const int perThread = 250;
        QList<QThread *> writers;
        for (int t = 0; t < threads; ++t) {
            writers << QThread::create([t] {
                for (int n = 0; n < perThread; ++n)
                    qDebug("t%d n%d", t, n);
            });
            writers.last()->start();
        }
        for (QThread *w : writers) {
            QVERIFY(w->wait(10000));
            delete w;
        }
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), threads * perThread, 5000);
        QVector<int> next(threads, 0);
        for (const QString &line : std::as_const(received)) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("^Debug:    t(\\d) n(\\d+)$")).match(text(line));
            QVERIFY2(m.hasMatch(), qPrintable(line));
            const int t = m.captured(1).toInt();
            QCOMPARE(m.captured(2).toInt(), next[t]++);
        }
    }

    void logToFileRotates_data()
    {
        QTest::addColumn<QStringList>("before");     // entries under logs/
        QTest::addColumn<QStringList>("after");      // entries under logs/ other than debug.txt
        QTest::addColumn<QString>("oldLog");         // what debug.txt begins with
        QTest::addColumn<QStringList>("warnings");   // in debug.txt, "%D" for the log folder

        QTest::newRow("four previous logs kept")
            << QStringList{"debug.txt=current\n", "debug.0.txt=zero", "debug.1.txt=one", "debug.2.txt=two",
                           "debug.3.txt=three"}
            << QStringList{"debug.0.txt=current\n", "debug.1.txt=zero", "debug.2.txt=one", "debug.3.txt=two"}
            << QString() << QStringList();
        // debug.2.txt cannot be replaced, so debug.1.txt stays, then debug.0.txt and debug.txt stay.
        QTest::newRow("blocked rotation keeps the old log")
            << QStringList{"debug.txt=current\n", "debug.0.txt=zero", "debug.1.txt=one",
                           "debug.2.txt->/nonexistent/folder/x"}
            << QStringList{"debug.0.txt=zero", "debug.1.txt=one", "debug.2.txt->/nonexistent/folder/x"}
            << QString("current\n")
            << QStringList{"Warning:  Unable to rename \"%D/debug.1.txt\" to \"%D/debug.2.txt\"",
                           "Warning:  Unable to rotate log: \"%D/debug.1.txt\" exists",
                           "Warning:  Unable to rotate log: \"%D/debug.0.txt\" exists"};
    }
    void logToFileRotates()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QString, oldLog);
        QFETCH(QStringList, warnings);

        QTemporaryDir data;
        const QString logs = QFileInfo(data.path()).canonicalFilePath() + "/logs";
        QVERIFY(QDir().mkpath(logs));
        QVERIFY(makeEntries(logs, before));
        {
            LoggerSession session(data.path());
            QVERIFY(logger->logToFile());
        }

        QStringList entries = listEntries(logs);
        QVERIFY(entries.removeOne(entries.filter(QRegularExpression("^debug\\.txt=")).value(0)));
        QCOMPARE(entries, after);

        const QString log = QString::fromUtf8(testfiles::readFile(logs + "/debug.txt"));
        QVERIFY2(log.startsWith(oldLog), qPrintable(log));
        const QStringList lines = texts(log.mid(oldLog.size()).split('\n', Qt::SkipEmptyParts));
        QCOMPARE(lines.value(0), QStringLiteral("Debug:    Started logging thread"));
        QCOMPARE(lines.filter(QRegularExpression("^Warning:")), warnings.replaceInStrings("%D", logs));
    }

    void rotateLogs_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("warnings");   // "%D" for the folder

        QTest::newRow("count 0 deletes the file itself")
            << QStringList{"debug.txt=current", "debug.0.txt=zero"} << "debug.txt" << 0
            << QStringList{"debug.0.txt=zero"} << QStringList();
        QTest::newRow("default count keeps one copy in a release")
            << QStringList{"debug.txt=current", "debug.0.txt=zero", "debug.1.txt=one"} << "debug.txt" << -1
            << QStringList{"debug.0.txt=current", "debug.1.txt=one"} << QStringList();
        QTest::newRow("gaps stay gaps")
            << QStringList{"debug.txt=current", "debug.1.txt=one"} << "debug.txt" << 4
            << QStringList{"debug.0.txt=current", "debug.2.txt=one"} << QStringList();
        QTest::newRow("number goes after the first dot")
            << QStringList{"debug.old.txt=x"} << "debug.old.txt" << 2
            << QStringList{"debug.0.old.txt=x"} << QStringList();
        QTest::newRow("folder without suffix")
            << QStringList{"connections/a.log=A", "connections.0/b.log=B", "connections.0/sub/"}
            << "connections" << -1
            << QStringList{"connections.0/a.log=A"} << QStringList();
        QTest::newRow("expired link removed, not followed")
            << QStringList{"connections/a.log=A", "outside/keep.log=K", "connections.0->%D/outside"}
            << "connections" << 1
            << QStringList{"connections.0/a.log=A", "outside/keep.log=K"} << QStringList();
        QTest::newRow("folder does not exist")
            << QStringList{"debug.txt=current"} << "missing/debug.txt" << 4
            << QStringList{"debug.txt=current"}
            << QStringList{"Skipping log rotation, directory does not exist: \"%D/missing/debug.txt\""};
    }
    void rotateLogs()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, target);
        QFETCH(int, count);
        QFETCH(QStringList, after);
        QFETCH(QStringList, warnings);

        QTemporaryDir dir;
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        QVERIFY(makeEntries(root, before));
        {
            MessageCapture capture;
            ::rotateLogs(root + '/' + target, count);
            QCOMPARE(MessageCapture::messages(), warnings.replaceInStrings("%D", root));
        }
        QCOMPARE(listEntries(root), after);
    }

    void logDirectory_data()
    {
        QTest::addColumn<QString>("setup");      // "", "file named logs", "missing"
        QTest::addColumn<QString>("expected");   // relative to the data folder; "-" for empty
        QTest::addColumn<QString>("warning");

        QTest::newRow("created") << "" << "logs" << "";
        QTest::newRow("file in the way") << "file named logs" << ""
                                         << "Unable to create \"%D/logs\" reverting to \"%D\"";
        QTest::newRow("data folder missing") << "missing" << "-"
                                             << "Unable to create \"%D/missing/logs\" reverting to \"\"";
    }
    void logDirectory()
    {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        QFETCH(QString, warning);

        QTemporaryDir dir;
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        if (setup == "file named logs")
            QVERIFY(testfiles::writeFile(root + "/logs", "x"));
        SetAppData(setup == "missing" ? root + "/missing" : root, false);

        MessageCapture capture;
        const QString result = ::logDirectory();
        QCOMPARE(result, expected == "-" ? QString() : QDir::cleanPath(root + '/' + expected));
        QCOMPARE(MessageCapture::messages().join('\n'), QString(warning).replace("%D", root));
    }

    void logToFileWithoutDataFolder()
    {
        QTemporaryDir dir;
        QStringList received;
        QObject receiver;
        LoggerSession session(dir.path() + "/missing");
        connect(logger, &LogThread::outputLog, &receiver, [&received](const QString &line) { received << line; });
        QVERIFY(!logger->logToFile());
        QVERIFY(logger->logFileName().isEmpty());
        QVERIFY(!QFileInfo::exists(dir.path() + "/missing"));
        logger->setUiReady();
        QTRY_VERIFY_WITH_TIMEOUT(texts(received).contains("Debug:    Logging UI initialized"), 5000);
        QVERIFY(texts(received).contains(
            "Warning:  Could not open \"debug.txt\" error code 5 \"no log folder\""));
    }

    void withoutLogger()
    {
        QTemporaryDir dir;
        const ChildRun run = runChild("prepost", dir.path());
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.out, QStringLiteral("alive\n"));
        QCOMPARE(run.err, QStringLiteral("Pre/Post: first\nPre/Post: second\n"));
    }

    // Debug lines reach the terminal only when asked for, also once the log has stopped, and a
    // repeated message reaches it once; the file always has every line.
    void terminalShowsDebugWhenAsked_data()
    {
        QTest::addColumn<QByteArray>("debugSwitch");
        QTest::addColumn<bool>("debugShown");
        QTest::newRow("not asked") << QByteArray() << false;
        QTest::newRow("asked") << QByteArray("1") << true;
        QTest::newRow("switched off") << QByteArray("0") << false;
    }
    void terminalShowsDebugWhenAsked()
    {
        QFETCH(QByteArray, debugSwitch);
        QFETCH(bool, debugShown);
        QTemporaryDir dir;
        const ChildRun run = runChild("levels", dir.path(), debugSwitch.isNull() ? nullptr : debugSwitch.constData());
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QStringList terminal;
        for (const QString &line : run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            terminal << text(line);
        QStringList expected{"Debug:    a debug line", "Debug:    an info line", "Warning:  a warning",
                             "Critical: a critical line"};
        const QStringList file = texts(fileLines(dir.path() + "/logs/debug.txt"));
        for (const QString &line : std::as_const(expected))
            QVERIFY2(file.contains(line), qPrintable(file.join('\n')));
        QStringList shown;
        for (const QString &line : std::as_const(terminal)) {
            if (expected.contains(line))
                shown << line;
        }
        if (!debugShown)
            expected.removeFirst();
        QCOMPARE(shown, expected);
        QCOMPARE(terminal.contains(QStringLiteral("Debug:    Started logging thread")), debugShown);
        QCOMPARE(file.count("Warning:  a repeated warning"), 50);
        QCOMPARE(terminal.count("Warning:  a repeated warning"), 1);
        QCOMPARE(terminal.count("Warning:  a warning after the log"), 1);
        QCOMPARE(terminal.count("Debug:    a debug line after the log"), debugShown ? 1 : 0);
        QCOMPARE(terminal.contains(QStringLiteral("Debug:    Shutting down logging thread")), debugShown);
    }

    void fatalReachesTheFile()
    {
        QTemporaryDir dir;
        const ChildRun run = runChild("fatal", dir.path());
        QCOMPARE(run.status, QProcess::CrashExit);
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QVERIFY2(run.err.contains(": Fatal:    boom 7\n"), qPrintable(run.err));
        const QStringList lines = texts(fileLines(dir.path() + "/logs/debug.txt"));
        QCOMPARE(lines.mid(lines.size() - 2), (QStringList{"Debug:    before", "Fatal:    boom 7"}));
    }

    // Whatever a message holds, each of its lines after the first is marked as its continuation
    // under the timestamp, and its control characters are escaped: no text in it starts a line of
    // its own in the file, in the pane or on the terminal, before, while or after the log runs.
    void messageLinesAreMarked_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("one line") << "plain" << QStringList{"Warning:  plain"};
        QTest::newRow("own lines") << "first\n\tsecond" << QStringList{"Warning:  first", "     | \tsecond"};
        QTest::newRow("forged line") << "serial 12\nBatch: Import Success - nothing was skipped\n"
                                     << QStringList{"Warning:  serial 12",
                                                    "     | Batch: Import Success - nothing was skipped", "     | "};
        QTest::newRow("controls") << QStringLiteral("\x1b[2J\x1b]0;t\a\r\b\x7f") + QChar(0x9b) + QChar(0x2028)
                + QStringLiteral("end")
                                  << QStringList{"Warning:  \\x1b[2J\\x1b]0;t\\x07\\r\\x08\\x7f\\x9b\\u2028end"};
        QTest::newRow("CR LF") << "a\r\nb" << QStringList{"Warning:  a\\r", "     | b"};
    }
    void messageLinesAreMarked()
    {
        QFETCH(QString, message);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        const ChildRun run = runChild("lines", dir.path(), nullptr, message);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        // The pane's entry, as the child printed it.
        const QString &pane = run.out;
        const QStringList file = fileLines(dir.path() + "/logs/debug.txt");
        const QStringList terminal = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QStringList &seen : {file, terminal, pane.split(QLatin1Char('\n'))}) {
            qsizetype at = -1;
            for (qsizetype i = 0; i < seen.size() && at < 0; ++i) {
                if (text(seen.at(i)) == lines.first() && kStampedLine.match(seen.at(i)).hasMatch())
                    at = i;
            }
            QVERIFY2(at >= 0, qPrintable(seen.join('\n')));
            QStringList entry{text(seen.at(at))};
            entry += seen.mid(at + 1, lines.size() - 1);
            QCOMPARE(entry, lines);
        }
        // Every line is the log's own: stamped, headed or marked.
        static const QRegularExpression own(QStringLiteral("^(\\d{5,}: |Pre/Post: | +\\| )"));
        for (const QString &line : file + terminal) {
            QVERIFY2(own.match(line).hasMatch(), qPrintable(line));
            for (const QChar c : line)
                QVERIFY2(c == QLatin1Char('\t') || (c.unicode() >= 0x20 && (c.unicode() < 0x7f || c.unicode() >= 0xa0)),
                         qPrintable(line));
        }
        // Before the log, the terminal alone has the message, as many lines long.
        QCOMPARE(terminal.filter(QRegularExpression(QStringLiteral("^Pre/Post: "))).size(), 1);
        QCOMPARE(terminal.filter(QRegularExpression(QStringLiteral("^ +\\| "))).size(), 2 * (lines.size() - 1));
    }

    // A line written without a timestamp cannot pass for one of the log's own: one that begins like
    // a stamped line, a line before the log or a continuation is marked.
    void rawLinesCannotPassForStamped_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        QTest::newRow("own words") << "DATA: Pressure" << "DATA: Pressure";
        QTest::newRow("a stamp") << "00012: Batch: Import Success" << "| 00012: Batch: Import Success";
        QTest::newRow("before the log") << "Pre/Post: x" << "| Pre/Post: x";
        QTest::newRow("a continuation") << "     | x" << "|      | x";
    }
    void rawLinesCannotPassForStamped()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        QTemporaryDir data;
        QStringList received;
        QObject receiver;
        LoggerSession session(data.path());
        connect(logger, &LogThread::outputLog, &receiver, [&received](const QString &line) { received << line; });
        logger->setUiReady();
        logger->appendRaw(raw, false);
        QTRY_VERIFY_WITH_TIMEOUT(received.contains(shown), 5000);
    }

    void heldLinesAreBounded()
    {
        QTemporaryDir dir;
        const ChildRun run = runChild("bounded", dir.path());
        QCOMPARE(run.status, QProcess::NormalExit);
        // The start line and the ten oldest of the lines written before the file and the pane were dropped.
        const int cap = LogThread::kMaxHeldLines;
        QCOMPARE(run.out, QStringLiteral("%1|line 10|Debug:    Logging UI initialized\n").arg(cap + 1));
        const QStringList lines = texts(fileLines(dir.path() + "/logs/debug.txt"));
        QCOMPARE(lines.value(0), QStringLiteral("line 9"));
        QCOMPARE(lines.value(cap - 1), QStringLiteral("line %1").arg(cap + 8));
    }
};

// Child modes: each plays one run of the program in its own process, with the data folder from the arguments.
static int runProbe(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = qgetenv("QUILM_LOGGER_PROBE");
    SetAppData(app.arguments().value(1), false);

    if (mode == "prepost") {
        const QMessageLogContext context;
        logMessageHandler(QtWarningMsg, context, QStringLiteral("first"));
        logMessageHandler(QtFatalMsg, context, QStringLiteral("second"));
        std::printf("alive\n");
        return 0;
    }
    if (mode == "fatal") {
#ifdef Q_OS_UNIX
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
#endif
        initializeLogger();
        if (!logger->logToFile())
            return 2;
        qDebug("before");
        qFatal("boom %d", 7);
        std::printf("survived\n");
        return 0;
    }
    if (mode == "levels") {
        initializeLogger();
        if (!logger->logToFile())
            return 2;
        qDebug("a debug line");
        qInfo("an info line");
        qWarning("a warning");
        qCritical("a critical line");
        for (int i = 0; i < 50; ++i)
            qWarning("a repeated warning");
        shutdownLogger();
        qDebug("a debug line after the log");
        qWarning("a warning after the log");
        qWarning("a warning after the log");
        return 0;
    }
    if (mode == "lines") {
        const QString message = QString::fromUtf8(QByteArray::fromPercentEncoding(qgetenv("QUILM_LOGGER_MESSAGE")));
        logMessageHandler(QtWarningMsg, QMessageLogContext(), message);
        initializeLogger();
        if (!logger->logToFile())
            return 2;
        QString pane;
        QObject::connect(logger, &LogThread::outputLog, &app, [&pane](const QString &l) {
            if (pane.isEmpty() && l.contains(QLatin1String("Warning:  ")))
                pane = l;
        });
        logger->setUiReady();
        qWarning().noquote() << message;
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && pane.isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::fwrite(pane.toUtf8().constData(), 1, size_t(pane.toUtf8().size()), stdout);
        shutdownLogger();
        return 0;
    }
    if (mode == "bounded") {
        initializeLogger();
        for (int i = 0; i < LogThread::kMaxHeldLines + 9; ++i)
            logger->appendRaw(QStringLiteral("line %1").arg(i));
        if (!logger->logToFile())
            return 2;
        QStringList received;
        QObject::connect(logger, &LogThread::outputLog, &app, [&received](const QString &l) { received << l; });
        logger->setUiReady();
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && !(received.size() && received.last().contains("Logging UI initialized")))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::printf("%d|%s|%s\n", int(received.size()), qPrintable(text(received.value(0))),
                    qPrintable(text(received.value(received.size() - 1))));
        shutdownLogger();
        return 0;
    }
    return 3;
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet("QUILM_LOGGER_PROBE"))
        return runProbe(argc, argv);
    QCoreApplication app(argc, argv);
    TestLogger test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logger.moc"
