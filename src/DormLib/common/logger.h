#pragma once

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QObject>
#include <QRunnable>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>

class QFile;
class QTextStream;
class QThreadPool;

// The debug log. Every message of the program becomes one timestamped line that goes to logs/debug.txt in the
// data folder and to the main window's debug pane, and to standard error unless it is a debug line (those only
// with the environment variable QUILM_DEBUG set to anything but 0) or the terminal had the same message
// before. A message of several lines keeps them, each after the first marked "| " under the timestamp as its
// continuation; control characters are escaped, whatever the message holds. Lines written before the file opens or
// before the pane exists are held and delivered later. The worker runs on a thread pool of its own and hands lines to
// the pane through outputLog; the pool deletes the logger when run() returns.
class LogThread : public QObject, public QRunnable
{
    Q_OBJECT

public:
    LogThread();
    ~LogThread() override;

    void run() override;

    // Adds the timestamp to an already prefixed message text.
    void append(const QString &text, bool toTerminal = true);
    // Writes a line without a timestamp: standard error (when toTerminal), then the file (or the pending
    // lines), then the pane queue.
    void appendRaw(const QString &line, bool toTerminal = true);
    // Rotates the old logs and opens logs/debug.txt; true when the log file is open for writing.
    bool logToFile();
    // The debug pane is connected to outputLog: held lines are sent now.
    void setUiReady();
    // Path of the log file, empty when none was created.
    QString logFileName();
    // Ends the worker; messages go to the framework's default output from here on.
    void stop();
    // The lock held while a finished line is handed out; the debug pane changes under it.
    QMutex &lineLock() { return mLock; }

    // Lines kept for a file that is not open, or for a pane that is not there; older ones are dropped.
    static constexpr int kMaxHeldLines = 10000;

signals:
    void outputLog(const QString &line);

private:
    friend void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    // Hands out a line already escaped and marked.
    void deliver(const QString &line, bool toTerminal);

    QStringList mPaneQueue;
    QMutex mLock;
    // Written under mLock; the message handler reads it without the lock.
    std::atomic<bool> mRunning{false};
    QElapsedTimer mClock;
    bool mPaneReady = false;
    QFile *mLogFile = nullptr;
    QTextStream *mLogStream = nullptr;
    QStringList mPendingLines;
    QWaitCondition mWake;
};

// The process-wide logger: null before initializeLogger and after shutdownLogger.
extern LogThread *logger;
// The pool the logger's worker runs on; created and deleted with the logger.
extern QThreadPool *loggerPool;

// The text with its control characters written as escapes ("\n", "\x1b"): a name from a
// device, a file or a folder can neither act on a terminal nor start a line of its own there.
// Window texts show such names through it too, as the terminal shows them. With keepLines, a text
// whose lines are its own (a report's description) keeps its line breaks and tabs.
QString terminalSafe(const QString &text, bool keepLines = false);

// Creates and starts the logger and installs logMessageHandler. Call once, right after the application object.
void initializeLogger();
// Stops the logger, waits for its worker and deletes it. Does nothing without a logger.
void shutdownLogger();
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// A run without a window: once its storage failed for a cause that lasts (a full disk, another
// program's lock that outlasted the wait), what it writes afterwards fails for the same cause, in
// as many warnings as it has writes. From then on warnings go to the log alone; critical lines,
// which tell the cause, still reach the terminal. Batch start-up arms it; the database reports
// the failures.
void armQuietAfterStorageFailure();
void storageFailed();
// Critical lines of the storage layer whose failure the owner of the work says again, in words a
// user reads (a transaction lost, a statement that failed): once the storage failed they go to
// the log alone, as warnings do.
Q_DECLARE_LOGGING_CATEGORY(storageDetail)
// The warnings kept from the terminal since the storage failed.
int warningsKeptFromTerminal();

// Canonical path of the "logs" folder of the data folder, created when missing; the data folder itself when it
// cannot be created; empty when the data folder does not exist either.
QString logDirectory();
// Keeps count old copies of a file or folder as name.0.suffix (newest) ... name.<count-1>.suffix and moves the
// path itself to the first of them. A negative count keeps 4 copies in a pre-release build, else 1.
void rotateLogs(const QString &path, int count);
