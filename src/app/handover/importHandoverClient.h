#pragma once

#include "app/handover/importHandover.h"

class QLockFile;

namespace ImportHandover {

enum class SendResult {
    ReplyReceived = 0, // a reply was decoded into the reply record
    NoServer = 1,      // no candidate socket accepted a connection
    NoAnswer = 2,      // the first line did not come within the acceptance time-out
    ConnectionLost = 3 // the connection ended, a line was too long, or the answer was no valid reply
};

// Sends one request to the process holding the data folder and waits for its reply, with blocking waits.
SendResult sendRequest(const QString &dataFolder, const Request &request, Reply &reply, int connectTimeoutMs,
                       int acceptTimeoutMs);

// How long the hand-over waits; tests shorten them.
struct HandOverTimeouts
{
    int connectMs = ConnectTimeoutMs;
    int acceptMs = AcceptTimeoutMs;
    // How long to keep trying while nobody answers and the lock stays taken (another batch run
    // holds it). None by default: the caller ends at once with 75 and is run again later.
    int lockWaitMs = 0;
};

} // namespace ImportHandover

// For a process whose imports meet a locked data folder (GetAppData): hands them to the holder and sets exitCode
// to its answer, or takes the lock when it is free (waiting for it up to the time-out). True when this process now holds the lock and should import itself;
// false otherwise, with exitCode left unchanged only when nobody answered and the lock stayed taken.
bool handOverImports(QLockFile &lockFile, const QString &profileName, const QList<ImportHandover::Item> &imports,
                     int &exitCode, const ImportHandover::HandOverTimeouts &timeouts = {});
