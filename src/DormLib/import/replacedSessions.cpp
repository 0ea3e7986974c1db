#include "DormLib/import/replacedSessions.h"

#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"

#include <QDebug>

#include <utility>

bool ReplacedSessions::take(Session *s)
{
    const qint64 row = s->databaseId();
    if (!s->Destroy())
        return false;
    m_taken.append({s, row});
    return true;
}

void ReplacedSessions::settle(bool kept)
{
    const QList<QPair<Session *, qint64>> taken = std::exchange(m_taken, {});
    for (const auto &[s, row] : taken) {
        if (kept) {
            delete s;
            continue;
        }
        // A session the failed run filed under the same id has no row either.
        Machine *machine = s->machine();
        Session *other = machine ? machine->SessionExists(s->session()) : nullptr;
        if (other && other != s) {
            machine->unlinkSession(other);
            delete other;
        }
        s->setDatabaseId(row);
        if (!machine || !machine->AddSession(s, true)) {
            qWarning() << "ReplacedSessions: could not put back session" << s->session();
            delete s;
        }
    }
}
