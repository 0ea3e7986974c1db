#pragma once

#include "DormLib/schema/channel.h"

#include <QString>
#include <QStringList>

class LogCapture;
class MachineLoader;
class Profile;
class Session;

namespace fileimport {

// Imports the files with the loader as the window's file import does: one run, one transaction.
// The run's result (files done, negative when it failed), or -100 when no transaction could begin.
int importFiles(Profile *profile, MachineLoader &loader, const QStringList &files);

// Writes text to path; false when it cannot.
bool writeText(const QString &path, const QByteArray &text);

// The session's event lists of the channel, read back from the store: one line per list, each
// point as "<seconds after from>:<value>" separated by blanks.
QStringList runs(Session *session, ChannelID channel, qint64 fromMs);

// The lines at warning level or above that contain one of the words (a loader's class name, the
// reader's "columns"); the daily summaries of days without CPAP data log lines of their own.
QStringList warningsNaming(const LogCapture &log, const QStringList &words);

} // namespace fileimport
