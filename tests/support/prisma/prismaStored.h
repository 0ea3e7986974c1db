#pragma once

#include "DormLib/schema/channel.h"

#include <QString>
#include <QStringList>

class Machine;

// What a prisma import stored, read back for comparison.
namespace prismastored {

// The stored settings of a session, "code=value" sorted and joined by ",".
QString settings(qint64 sessionId);
// Every event of the channel in the machine's session, "seconds after start:value/value2";
// {"no session"} when the machine has none of that id.
QStringList events(Machine *machine, qint64 sessionId, ChannelID channel);

} // namespace prismastored
