#include "support/prisma/prismaStored.h"

#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "support/storedTables.h"

namespace prismastored {

QString settings(qint64 sessionId)
{
    QStringList out;
    const QStringList rows = storedtables::rows(
        QStringLiteral("SELECT t.channel_id, t.value FROM session_settings t JOIN sessions s ON s.id = t.session_id "
                       "WHERE s.session_id = %1")
            .arg(sessionId));
    for (const QString &row : rows) {
        const QStringList parts = row.split(QLatin1Char('|'));
        out << schema::channel[ChannelID(parts.value(0).toUInt())].code() + QLatin1Char('=')
                   + QString::number(parts.value(1).toDouble());
    }
    out.sort();
    return out.join(QLatin1Char(','));
}

QStringList events(Machine *machine, qint64 sessionId, ChannelID channel)
{
    Session *s = machine ? machine->sessionList().value(SessionID(sessionId)) : nullptr;
    if (!s || !s->OpenEvents(false))
        return {QStringLiteral("no session")};
    QStringList out;
    for (EventList *list : s->eventlist().value(channel)) {
        for (quint32 i = 0; i < list->count(); ++i)
            out << QStringLiteral("%1:%2/%3")
                       .arg((list->time(i) - s->first()) / 1000.0)
                       .arg(list->data(i))
                       .arg(list->hasSecondField() ? list->data2(i) : -1);
    }
    return out;
}

} // namespace prismastored
