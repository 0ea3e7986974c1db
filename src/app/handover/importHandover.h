#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;
class QLocalSocket;

// What a second Quilm process and the one holding the data folder exchange when the second hands its
// command-line imports over: the records, their one-line JSON form, the limits and the socket names.
namespace ImportHandover {

// One requested import: a loader name or alias as typed, and the file or folder (absolute once sent).
struct Item
{
    QString loader;
    QString path;
};

struct Request
{
    QString profile;
    QList<Item> imports;
};

struct Reply
{
    qint32 exitCode = 1;
    QString message;
};

constexpr int ProtocolVersion = 1;

constexpr int ExitImported = 0;
constexpr int ExitFailed = 1;
constexpr int ExitTryAgain = 75;

// A line of more than this many bytes (line feed not counted) is refused.
constexpr qint64 MaxLineLength = 65536;

constexpr int ConnectTimeoutMs = 2000;
constexpr int AcceptTimeoutMs = 30000;
constexpr int RequestDeadlineMs = 5000;
constexpr int ReplyCloseDeadlineMs = 10000;
constexpr int ShutdownWaitMs = 1000;
constexpr int LockAttemptMs = 1000;

// Keys of the messages.
extern const char *const KeyRequest;
extern const char *const KeyProfile;
extern const char *const KeyImports;
extern const char *const KeyLoader;
extern const char *const KeyPath;
extern const char *const KeyAccepted;
extern const char *const KeyReply;
extern const char *const KeyExitCode;
extern const char *const KeyMessage;

// The name offered inside the data folder when the path is short enough for a socket address.
extern const char *const FolderSocketName;

// The texts both sides put into replies or log when the exchange itself goes wrong.
QString notUnderstoodText(const QString &error);
QString busyText();
QString closedText();
QString noHandlerText();
QString noResponseText();
QString connectionLostText();

// Candidate socket names of a data folder, in the order the server tries to listen and the client to connect:
// the folder's own socket path when it fits, then a hashed name in the user's runtime folder (a bare name,
// placed by the local-socket layer, where there is no such folder).
QStringList socketNames(const QString &dataFolder);
// Where the local-socket layer puts a name: the name itself when it is a path, else in the temporary folder.
QString socketPath(const QString &name);

QByteArray encodeRequest(const Request &request);
bool decodeRequest(const QByteArray &line, Request &request, QString *error = nullptr);
QByteArray encodeReply(const Reply &reply);
bool decodeReply(const QByteArray &line, Reply &reply);
QByteArray encodeAcceptance();
bool isAcceptance(const QByteArray &line);

enum class LineState { Complete, Incomplete, TooLong };
// Takes one buffered line (line feed included) when a whole one is there; too long past the limit.
LineState takeLine(QIODevice &device, QByteArray &line);

// Reads one line from a connected socket with blocking waits; a negative time-out waits without limit.
// False with failed set: the line was too long or the connection was lost; false with failed clear: timed out.
bool readMessageLine(QLocalSocket &socket, int timeoutMs, QByteArray &line, bool &failed);

} // namespace ImportHandover
