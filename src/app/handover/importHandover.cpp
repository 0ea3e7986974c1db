#include "app/handover/importHandover.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocalSocket>
#include <QStandardPaths>

namespace ImportHandover {

const char *const KeyRequest = "quilmImportRequest";
const char *const KeyProfile = "profile";
const char *const KeyImports = "imports";
const char *const KeyLoader = "loader";
const char *const KeyPath = "path";
const char *const KeyAccepted = "quilmImportAccepted";
const char *const KeyReply = "quilmImportReply";
const char *const KeyExitCode = "exitCode";
const char *const KeyMessage = "message";

const char *const FolderSocketName = "quilm-import.sock";

namespace {

// A socket address (sun_path) holds about 100 bytes; stay well inside it on every platform.
const int kMaxFolderSocketPathBytes = 90;
const int kHashedNameDigits = 16;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

QByteArray toLine(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The trimmed line as a JSON object, or false when it is none.
bool parseObject(const QByteArray &line, QJsonObject &object)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    object = document.object();
    return true;
}

} // namespace

QString notUnderstoodText(const QString &error)
{
    return QStringLiteral("The running Quilm did not understand the request (%1).").arg(error);
}

QString busyText()
{
    return QStringLiteral("The running Quilm is busy (a dialog or a menu is open).");
}

QString closedText()
{
    return QStringLiteral("The running Quilm was closed before it got to this import. Nothing was imported; try again.");
}

QString noHandlerText()
{
    return QStringLiteral("The running Quilm does not take import requests.");
}

QString noResponseText()
{
    return QStringLiteral("The running Quilm does not respond. Nothing was imported; try again later.");
}

QString connectionLostText()
{
    return QStringLiteral("The running Quilm closed the connection before the import was reported as done.");
}

QStringList socketNames(const QString &dataFolder)
{
    const QFileInfo info(dataFolder);
    QString folder = info.canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(info.absoluteFilePath());

    QStringList names;
    const QString folderSocket = folder + QLatin1Char('/') + key(FolderSocketName);
    if (QFile::encodeName(folderSocket).size() <= kMaxFolderSocketPathBytes)
        names << folderSocket;
    const QByteArray digest = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex();
    const QString hashed = QStringLiteral("QUILM-import-") + QString::fromLatin1(digest.left(kHashedNameDigits));
#ifdef Q_OS_UNIX
    // Not in the shared temporary folder, where another user could take the name first: in the
    // user's own runtime folder, which Qt hands out only when it belongs to the user alone.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        qWarning() << "ImportHandover: no runtime folder of this user; no socket for" << folder;
    else
        names << runtime + QLatin1Char('/') + hashed;
#else
    names << hashed;
#endif
    return names;
}

QString socketPath(const QString &name)
{
    if (name.contains(QLatin1Char('/')))
        return name;
    return QDir::tempPath() + QLatin1Char('/') + name;
}

QByteArray encodeRequest(const Request &request)
{
    QJsonArray imports;
    for (const Item &item : request.imports)
        imports.append(QJsonObject{{key(KeyLoader), item.loader}, {key(KeyPath), item.path}});
    return toLine(QJsonObject{{key(KeyRequest), ProtocolVersion},
                              {key(KeyProfile), request.profile},
                              {key(KeyImports), imports}});
}

bool decodeRequest(const QByteArray &line, Request &request, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };

    QJsonObject object;
    if (!parseObject(line, object))
        return fail(QStringLiteral("not a JSON object"));
    if (object.value(key(KeyRequest)).toInt() != ProtocolVersion)
        return fail(QStringLiteral("not an import request of version %1").arg(ProtocolVersion));

    Request decoded;
    decoded.profile = object.value(key(KeyProfile)).toString();
    const QJsonArray imports = object.value(key(KeyImports)).toArray();
    for (const QJsonValue &value : imports) {
        const QJsonObject entry = value.toObject();
        Item item{entry.value(key(KeyLoader)).toString(), entry.value(key(KeyPath)).toString()};
        if (item.loader.isEmpty() || item.path.isEmpty())
            return fail(QStringLiteral("an import without loader or path"));
        decoded.imports.append(item);
    }
    if (decoded.imports.isEmpty())
        return fail(QStringLiteral("no imports requested"));
    request = decoded;
    return true;
}

QByteArray encodeReply(const Reply &reply)
{
    return toLine(QJsonObject{{key(KeyReply), ProtocolVersion},
                              {key(KeyExitCode), reply.exitCode},
                              {key(KeyMessage), reply.message}});
}

bool decodeReply(const QByteArray &line, Reply &reply)
{
    QJsonObject object;
    if (!parseObject(line, object))
        return false;
    if (object.value(key(KeyReply)).toInt() != ProtocolVersion)
        return false;
    const QJsonValue exitCode = object.value(key(KeyExitCode));
    if (!exitCode.isDouble())
        return false;
    reply.exitCode = exitCode.toInt();
    reply.message = object.value(key(KeyMessage)).toString();
    return true;
}

QByteArray encodeAcceptance()
{
    return toLine(QJsonObject{{key(KeyAccepted), 1}});
}

bool isAcceptance(const QByteArray &line)
{
    QJsonObject object;
    return parseObject(line, object) && object.value(key(KeyAccepted)).toInt() == 1;
}

LineState takeLine(QIODevice &device, QByteArray &line)
{
    if (device.canReadLine()) {
        // readLine keeps room for a terminator: this reads at most the limit plus the line feed.
        const QByteArray read = device.readLine(MaxLineLength + 2);
        // A line that fills the limit without its line feed is longer than allowed.
        if (!read.endsWith('\n') && read.size() > MaxLineLength)
            return LineState::TooLong;
        line = read;
        return LineState::Complete;
    }
    if (device.bytesAvailable() > MaxLineLength)
        return LineState::TooLong;
    return LineState::Incomplete;
}

bool readMessageLine(QLocalSocket &socket, int timeoutMs, QByteArray &line, bool &failed)
{
    failed = false;
    QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    for (;;) {
        switch (takeLine(socket, line)) {
        case LineState::Complete:
            return true;
        case LineState::TooLong:
            failed = true;
            return false;
        case LineState::Incomplete:
            break;
        }
        if (deadline.hasExpired())
            return false;
        const int wait = deadline.isForever() ? -1 : int(qMax<qint64>(0, deadline.remainingTime()));
        if (socket.waitForReadyRead(wait) || socket.canReadLine())
            continue;
        if (socket.state() != QLocalSocket::ConnectedState) {
            failed = true;
            return false;
        }
        if (deadline.hasExpired())
            return false;
    }
}

} // namespace ImportHandover
