#include "DormLib/common/logger.h"

#include "DormLib/common/dataFolder.h"
#include "DormLib/common/version.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSet>
#include <QTextStream>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

LogThread *logger = nullptr;
QThreadPool *loggerPool = nullptr;

Q_LOGGING_CATEGORY(storageDetail, "quilm.storage")

namespace {

const char *const kLogsFolderName = "logs";
const char *const kLogFileName = "debug.txt";
const int kLogFileCopies = 4;
// Starts each line of a message after its first; no line of Quilm's own starts with it.
const char *const kContinuation = "| ";

// Released once by the worker when it runs, acquired once by initializeLogger.
QSemaphore s_startSemaphore(0);
// False when the pool refused the worker: then nobody else will delete the logger.
bool s_loggerStarted = false;

// armQuietAfterStorageFailure and storageFailed; any thread.
std::atomic<bool> s_quietArmed{false};
std::atomic<bool> s_quiet{false};
std::atomic<int> s_keptFromTerminal{0};

// Control characters as escapes; with lines false, a line break or a tab stays as it is. The
// Unicode line and paragraph separators count as controls: editors and windows break lines there.
QString escapedControls(const QString &text, bool lines)
{
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029;
        if (((u == u'\n' || u == u'\t') && !lines) || !control) {
            safe.append(c);
            continue;
        }
        switch (u) {
        case u'\n':
            safe += QLatin1String("\\n");
            break;
        case u'\r':
            safe += QLatin1String("\\r");
            break;
        case u'\t':
            safe += QLatin1String("\\t");
            break;
        default:
            safe += u > 0xff ? QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'))
                             : QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        }
    }
    return safe;
}

// A message as the terminal and the file get it: head (a timestamp, a level) before its first
// line, and every later line under the head's width marked "| " as its continuation. Whatever a
// message holds (a name from a card with a line break in it), no line starts with its text, and
// no control character but the breaks placed here and tabs reaches a terminal.
QString entry(const QString &head, const QString &message)
{
    QString text = escapedControls(message, false);
    if (text.contains(QLatin1Char('\n')))
        text.replace(QLatin1Char('\n'),
                     QLatin1Char('\n') + QString(qMax(0, int(head.size()) - 2), QLatin1Char(' '))
                         + QLatin1String(kContinuation));
    return head + text;
}

void writeStandardError(const QString &entry)
{
    std::fprintf(stderr, "%s\n", entry.toLocal8Bit().constData());
}

// Debug lines flood a terminal (hundreds for a start and an import); the log file keeps them, and
// the terminal shows them only when QUILM_DEBUG asks for them.
bool terminalShowsDebug()
{
    static const bool shows = [] {
        const QByteArray value = qgetenv("QUILM_DEBUG").trimmed();
        return !value.isEmpty() && value != "0";
    }();
    return shows;
}

bool terminalShows(QtMsgType type)
{
    return type != QtDebugMsg || terminalShowsDebug();
}

// A message repeated in a loop (a device search every few milliseconds) is said on the terminal
// once; the log file keeps every line. False for a text the terminal has had already.
bool firstOnTerminal(const QString &text)
{
    // Enough for the distinct messages of a long run; past it the oldest are forgotten together.
    constexpr int kRemembered = 4096;
    static QMutex mutex;
    static QSet<QString> said;
    QMutexLocker locker(&mutex);
    if (said.contains(text))
        return false;
    if (said.size() >= kRemembered)
        said.clear();
    said.insert(text);
    return true;
}

const char *levelPrefix(QtMsgType type)
{
    switch (type) {
    case QtFatalMsg:
        return "Fatal:    ";
    case QtCriticalMsg:
        return "Critical: ";
    case QtWarningMsg:
        return "Warning:  ";
    default:
        return "Debug:    ";
    }
}

// Once the logger has stopped: the terminal alone, as quiet as while it ran.
void stoppedMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    const QString text = QLatin1String(levelPrefix(type)) + message;
    if (terminalShows(type) && firstOnTerminal(text))
        writeStandardError(entry(QLatin1String(levelPrefix(type)), message));
    if (type == QtFatalMsg)
        std::abort();
}

// Drops the oldest lines of a queue nobody empties, so a run without a pane or file does not grow without bound.
void limitHeldLines(QStringList &lines)
{
    while (lines.size() > LogThread::kMaxHeldLines)
        lines.removeFirst();
}

} // namespace

LogThread::LogThread()
{
    mClock.start();
}

LogThread::~LogThread()
{
    QMutexLocker locker(&mLock);
    delete mLogStream;
    mLogStream = nullptr;
    delete mLogFile;
    mLogFile = nullptr;
}

void LogThread::run()
{
    QMutexLocker locker(&mLock);
    mRunning = true;
    s_startSemaphore.release();
    do {
        // Every waker takes the lock first, so no wake-up is lost while the lines are being sent.
        mWake.wait(&mLock);
        if (mPaneReady) {
            // The pane lives on the main thread: each emission only posts an event.
            while (!mPaneQueue.isEmpty())
                emit outputLog(mPaneQueue.takeFirst());
        }
    } while (mRunning);
}

void LogThread::append(const QString &text, bool toTerminal)
{
    toTerminal = toTerminal && firstOnTerminal(text);
    const QString stamp = QStringLiteral("%1: ").arg(mClock.elapsed(), 5, 10, QLatin1Char('0'));
    deliver(entry(stamp, text), toTerminal);
}

void LogThread::appendRaw(const QString &text, bool toTerminal)
{
    // Without a timestamp, a line that begins like one of the log's own heads (stamped, before the
    // log, a continuation) is marked, whatever the caller passed.
    static const QRegularExpression head(QStringLiteral("^(\\d+: |Pre/Post: | *\\| )"));
    deliver(entry(head.match(text).hasMatch() ? QLatin1String(kContinuation) : QLatin1String(""), text), toTerminal);
}

void LogThread::deliver(const QString &line, bool toTerminal)
{
    if (toTerminal)
        writeStandardError(line);

    // The log file is read on a terminal too (cat, tail -f), so it gets the terminal's text.
    QMutexLocker locker(&mLock);
    if (mLogStream) {
        // Flushed line by line, so the log survives an abort.
        *mLogStream << line << '\n';
        mLogStream->flush();
        mLogFile->flush();
    } else {
        mPendingLines.append(line);
        limitHeldLines(mPendingLines);
    }
    mPaneQueue.append(line);
    if (!mPaneReady || !mRunning)
        limitHeldLines(mPaneQueue);
    mWake.wakeAll();
}

bool LogThread::logToFile()
{
    {
        QMutexLocker locker(&mLock);
        if (mLogStream) {
            const QString name = mLogFile->fileName();
            locker.unlock();
            qWarning() << "Already logging to" << name;
            return true;
        }
    }

    const QString folder = logDirectory();
    if (folder.isEmpty()) {
        // Without a folder the path would land in the file-system root.
        qWarning() << "Could not open" << QString::fromLatin1(kLogFileName) << "error code"
                   << int(QFileDevice::OpenError) << QStringLiteral("no log folder");
        return false;
    }
    const QString path = folder + QLatin1Char('/') + QLatin1String(kLogFileName);
    // Rotation writes messages through the logger, so it runs before the lock is taken.
    rotateLogs(path, kLogFileCopies);

    QMutexLocker locker(&mLock);
    delete mLogFile;
    mLogFile = new QFile(path);
    // Append: when rotation could not move the previous log away, it is kept whole rather than overwritten.
    if (mLogFile->open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Text)) {
        mLogStream = new QTextStream(mLogFile);
        for (const QString &line : std::as_const(mPendingLines)) {
            *mLogStream << line << '\n';
            mLogStream->flush();
        }
        mLogFile->flush();
        mPendingLines.clear();
    }
    const bool open = mLogStream != nullptr;
    const int errorCode = int(mLogFile->error());
    const QString errorText = mLogFile->errorString();
    mWake.wakeAll();
    locker.unlock();

    if (open)
        qDebug() << "Logging to" << path;
    else
        qWarning() << "Could not open" << path << "error code" << errorCode << errorText;
    return open;
}

void LogThread::setUiReady()
{
    {
        QMutexLocker locker(&mLock);
        mPaneReady = true;
        mWake.wakeAll();
    }
    qDebug() << "Logging UI initialized";
}

QString terminalSafe(const QString &text, bool keepLines)
{
    return escapedControls(text, !keepLines);
}

QString LogThread::logFileName()
{
    QMutexLocker locker(&mLock);
    return mLogFile ? mLogFile->fileName() : QString();
}

void LogThread::stop()
{
    qDebug() << "Shutting down logging thread";
    // Not the framework's default output, which would put every later debug line on the terminal.
    qInstallMessageHandler(stoppedMessageHandler);
    QMutexLocker locker(&mLock);
    mRunning = false;
    mWake.wakeAll();
}

void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!logger) {
        if (terminalShows(type))
            writeStandardError(entry(QStringLiteral("Pre/Post: "), message));
        return;
    }

    const QString text = QLatin1String(levelPrefix(type)) + message;
    bool toTerminal = terminalShows(type);
    const bool detail = type == QtWarningMsg
        || (type == QtCriticalMsg && context.category
            && qstrcmp(context.category, storageDetail().categoryName()) == 0);
    if (toTerminal && detail && s_quiet) {
        toTerminal = false;
        ++s_keptFromTerminal;
    }
    if (logger->mRunning)
        logger->append(text, toTerminal);
    else
        // No file either: the terminal is the only copy.
        writeStandardError(entry(QLatin1String(levelPrefix(type)), message));

    if (type == QtFatalMsg)
        std::abort();
}

void armQuietAfterStorageFailure()
{
    s_quietArmed = true;
}

void storageFailed()
{
    if (s_quietArmed)
        s_quiet = true;
}

int warningsKeptFromTerminal()
{
    return s_keptFromTerminal;
}

void initializeLogger()
{
    if (logger)
        return;
    logger = new LogThread();
    loggerPool = new QThreadPool();
    s_loggerStarted = loggerPool->tryStart(logger);
    if (s_loggerStarted) {
        s_startSemaphore.acquire();
        qInstallMessageHandler(logMessageHandler);
        qDebug() << "Started logging thread";
    } else {
        qInstallMessageHandler(logMessageHandler);
        qWarning() << "Logging thread did not start correctly";
    }
}

void shutdownLogger()
{
    if (!logger)
        return;
    logger->stop();
    loggerPool->waitForDone(-1);
    // The pool deletes a logger whose worker ran; one it refused is still ours.
    if (!s_loggerStarted)
        delete logger;
    logger = nullptr;
    delete loggerPool;
    loggerPool = nullptr;
}

QString logDirectory()
{
    const QDir data(GetAppData());
    if (!data.exists(QLatin1String(kLogsFolderName)))
        data.mkdir(QLatin1String(kLogsFolderName));

    const QString dataPath = data.canonicalPath();
    // A missing data folder has no canonical path; "/logs" must not be taken for its log folder.
    const QDir logs(dataPath.isEmpty() ? data.absoluteFilePath(QLatin1String(kLogsFolderName))
                                       : dataPath + QLatin1Char('/') + QLatin1String(kLogsFolderName));
    if (dataPath.isEmpty() || !logs.exists()) {
        qWarning() << "Unable to create" << logs.absolutePath() << "reverting to" << dataPath;
        return dataPath;
    }
    return logs.canonicalPath();
}

void rotateLogs(const QString &path, int count)
{
    if (count < 0)
        count = getVersion().mPrerelease.isEmpty() ? 1 : 4;

    const QFileInfo info(path);
    const QString folder = info.dir().canonicalPath();
    const QString base = info.baseName();
    const QString suffix = info.completeSuffix().isEmpty() ? QString()
                                                           : QLatin1Char('.') + info.completeSuffix();
    if (folder.isEmpty()) {
        qWarning() << "Skipping log rotation, directory does not exist:" << info.absoluteFilePath();
        return;
    }

    QStringList names{path};
    for (int k = 1; k <= count; ++k)
        names.append(QStringLiteral("%1/%2.%3%4").arg(folder, base, QString::number(k - 1), suffix));

    const QFileInfo expired(names.last());
    if (expired.isSymLink()) {
        // Remove the link only: following it would delete files outside the log folder.
        if (!QFile::remove(expired.filePath()))
            qWarning() << "Unable to delete expired log file" << expired.absoluteFilePath();
    } else if (expired.isDir()) {
        if (!QDir(expired.filePath()).removeRecursively())
            qWarning() << "Unable to delete expired log directory" << expired.canonicalFilePath();
    } else if (expired.exists()) {
        if (!QFile::remove(expired.filePath()))
            qWarning() << "Unable to delete expired log file" << expired.canonicalFilePath();
    }

    for (int k = count; k >= 1; --k) {
        const QFileInfo from(names[k - 1]);
        const QFileInfo to(names[k]);
        if (!from.exists())
            continue;
        if (to.exists()) {
            qWarning() << "Unable to rotate log:" << to.absoluteFilePath() << "exists";
            continue;
        }
        // Renames files and folders alike, and never replaces an existing target.
        if (!QDir().rename(from.filePath(), to.filePath()))
            qWarning() << "Unable to rename" << from.absoluteFilePath() << "to" << to.absoluteFilePath();
    }
}
