#include "DormLib/import/importContext.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/import/importStore.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <utility>
#include <utility>

ImportContext::ImportContext() = default;

ImportContext::~ImportContext()
{
    qDeleteAll(m_replacedReadings);
    SettlePurgedSessions(true);
    FlushUnexpectedData();
}

bool ImportContext::PurgeSession(Session *session)
{
    Day *day = p_profile ? p_profile->findSessionDay(session) : nullptr;
    const qint64 row = session->databaseId();
    if (!session->Destroy()) {
        qWarning() << "ImportContext::PurgeSession: could not delete stored session" << session->session();
        return false;
    }
    m_purged.append({session, row, day});
    return true;
}

void ImportContext::SettlePurgedSessions(bool kept)
{
    const QList<PurgedSession> purged = std::exchange(m_purged, {});
    QList<Day *> days = std::exchange(m_purgedDays, {});
    for (const PurgedSession &p : purged) {
        if (p.day && !days.contains(p.day))
            days.append(p.day);
        if (kept) {
            delete p.session;
            continue;
        }
        // The rollback brought the rows back: the session goes back where it was, in place of
        // one the run filed under its id.
        Session *s = p.session;
        Machine *machine = s->machine();
        Session *other = machine ? machine->SessionExists(s->session()) : nullptr;
        if (other && other != s) {
            machine->unlinkSession(other);
            delete other;
        }
        s->setDatabaseId(p.row);
        if (!machine || !machine->AddSession(s, true)) {
            qWarning() << "ImportContext: could not put back session" << s->session();
            delete s;
        }
    }
    // Days the purge emptied that nothing filed again belong to nobody any more.
    deleteUnheldDays(p_profile, days);
}

void ImportContext::NotePurgedDay(Day *day)
{
    if (day && !m_purgedDays.contains(day))
        m_purgedDays.append(day);
}

bool ImportContext::IgnoreOlderSessions()
{
    return false;
}

QDateTime ImportContext::IgnoreOlderSessionsDate()
{
    return QDateTime();
}

QString ImportContext::MachineBackupPath()
{
    return m_machine ? m_machine->getBackupPath() : QString();
}

bool ImportContext::HasSession(SessionID id)
{
    {
        QMutexLocker lock(&m_sessionsMutex);
        const Session *recorded = m_sessions.value(id, nullptr);
        if (recorded && m_machine && recorded->machine() == m_machine)
            return true;
    }
    return m_machine && m_machine->SessionExists(id);
}

Session *ImportContext::NewSession(SessionID id)
{
    if (!m_machine) {
        qWarning() << "ImportContext::NewSession called before CreateMachineFromInfo";
        return nullptr;
    }
    return new Session(m_machine, id);
}

bool ImportContext::AddSession(Session *session)
{
    if (!session)
        return false;
    const SessionID id = session->session();
    bool duplicate;
    qint64 firstStart = -1;
    // The importer built the event lists in memory; the summaries are computed here, in the
    // task (a copy of a recording is told by them too), and the store waits for FinalizeImport
    // on the connection's thread.
    session->setChanged(true);
    session->setEventsLoaded(true);
    session->UpdateSummaries();
    {
        // The id is tested and reserved under one lock: two tasks with one id cannot both keep theirs.
        QMutexLocker lock(&m_sessionsMutex);
        Session *first = m_sessions.value(id, nullptr);
        duplicate = first != nullptr;
        // Two copies of one recording (a card copied during the night beside the whole one): the
        // longer is kept, whichever came first.
        const StoredElsewhere::Copy copy = duplicate ? StoredElsewhere::copyOf({first}, session)
                                                     : StoredElsewhere::Copy::Other;
        if (copy == StoredElsewhere::Copy::ReadOn && !StoredElsewhere::sameRecording({first}, session)) {
            // A task may still hold the one added first: it goes with the context.
            m_replacedReadings.append(first);
            m_sessions.insert(id, session);
            duplicate = false;
        } else if (copy != StoredElsewhere::Copy::Other) {
            delete session;
            return true;
        } else if (!duplicate) {
            m_sessions.insert(id, session);
        } else {
            firstStart = first->first();
        }
    }
    if (duplicate) {
        // Another recording under the same id: the first is kept, this one skipped and said.
        qWarning().noquote() << "ImportContext::AddSession: could not store the recording"
                             << ImportStore::recordingOf(session) << "- another of this run has its id";
        NoteSharedId(ImportStore::skipped(session, false, firstStart));
        delete session;
        return false;
    }
    return true;
}

int ImportContext::AddedSessionCount()
{
    QMutexLocker lock(&m_sessionsMutex);
    return int(m_sessions.size());
}

bool ImportContext::StoreAddedSessions()
{
    QMap<SessionID, Session *> run;
    {
        QMutexLocker lock(&m_sessionsMutex);
        run.swap(m_sessions);
    }
    if (m_storeBroken) {
        qDeleteAll(run);
        return false;
    }
    if (run.isEmpty())
        return m_allStored;
    if (DatabaseManager::instance().transactionLost()) {
        // SQLite ended the import's transaction: nothing of the run can be stored any more.
        qDeleteAll(run);
        if (m_store)
            m_store->unfileAll();
        m_storeBroken = true;
        return false;
    }

    if (!m_store)
        m_store = std::make_unique<ImportStore>(QStringLiteral("ImportContext::AddSession"), this);
    QList<QList<Session *>> filed;
    for (Session *s : std::as_const(run)) {
        Machine *machine = s->machine();
        if (!machine) {
            qWarning() << "Session" << s->session() << "was not addded";
            delete s;
            m_allStored = false;
        } else if (machine->SessionExists(s->session()) && !m_store->holds(s) && !readsAgain(s->session())
                   && !readsInPlace(s->session()) && !m_store->replacesHeld(s)) {
            // Storing it would overwrite the machine's stored session with this copy.
            qWarning() << "ImportContext::FinalizeImport: session" << s->session()
                       << "already held by its machine, discarding duplicate";
            delete s;
        } else {
            const SessionID id = s->session();
            HeldRecording from;
            from.inPlace = readsInPlace(id);
            from.id = readFor(id);
            const QList<Session *> parts = m_store->file(s, from);
            if (parts.isEmpty() && skippedReadingOf(id)) {
                // Another recording holds its id (said by the run), or the longer copy of this
                // one: the rest kept.
            } else if (parts.isEmpty()) {
                qWarning() << "Session" << id << "was not addded";
                m_allStored = false;
            } else {
                filed.append(parts);
            }
        }
    }

    for (const QList<Session *> &parts : std::as_const(filed)) {
        if (!m_store->store(parts)) {
            // The caller rolls back: nothing of this run may stay in memory either.
            m_store->unfileAll();
            m_storeBroken = true;
            return false;
        }
    }
    return m_allStored;
}

bool ImportContext::FinalizeImport()
{
    bool result = StoreAddedSessions();
    std::unique_ptr<ImportStore> store = std::move(m_store);
    const bool broken = std::exchange(m_storeBroken, false);
    m_allStored = true;
    // A run that filed nothing and purged sessions changed the days they left.
    if (!broken && !store && !m_purged.isEmpty())
        store = std::make_unique<ImportStore>(QStringLiteral("ImportContext::FinalizeImport"));
    if (broken || !store)
        return result;
    if (!store->finishMachines(true))
        result = false;
    if (!store->recalculateDays())
        result = false;
    return result;
}

bool ImportContext::NoteSkippedFile(const QString &path, const QString &reason, const QDate &night, bool folder)
{
    QMutexLocker lock(&m_notesMutex);
    for (const SkippedFile &file : std::as_const(m_skippedFiles)) {
        if (file.path == path)
            return false;
    }
    m_skippedFiles.append({path, reason, night, folder});
    return true;
}

QList<SkippedFile> ImportContext::skippedFiles() const
{
    QMutexLocker lock(&m_notesMutex);
    return m_skippedFiles;
}

void ImportContext::NoteReadAgainUnnoted(SessionID id)
{
    noteId(m_readAgainUnnoted, id);
}

bool ImportContext::readsAgainUnnoted(SessionID id) const
{
    return notedId(m_readAgainUnnoted, id);
}

void ImportContext::NoteReadAgain(SessionID id, const QStringList &readFrom)
{
    QMutexLocker lock(&m_notesMutex);
    m_readAgain.insert(id, readFrom);
}

QStringList ImportContext::readFromOf(SessionID id) const
{
    QMutexLocker lock(&m_notesMutex);
    return m_readAgain.value(id);
}

bool ImportContext::readsAgain(SessionID id) const
{
    QMutexLocker lock(&m_notesMutex);
    return m_readAgain.contains(id);
}

void ImportContext::NoteSharedId(const SharedId &shared)
{
    QMutexLocker lock(&m_notesMutex);
    m_sharedIds.append(shared);
}

QList<SharedId> ImportContext::sharedIds() const
{
    QMutexLocker lock(&m_notesMutex);
    return m_sharedIds;
}

bool ImportContext::skippedReadingOf(SessionID id) const
{
    QMutexLocker lock(&m_notesMutex);
    return m_keptLonger.contains(id)
        || std::any_of(m_sharedIds.cbegin(), m_sharedIds.cend(), [id](const SharedId &s) { return s.id == id; });
}

void ImportContext::NoteKeptLonger(SessionID id)
{
    NoteKeptLonger(id, id);
}

void ImportContext::NoteKeptLonger(SessionID id, SessionID held)
{
    QMutexLocker lock(&m_notesMutex);
    m_keptLonger.insert(id);
    if (held)
        m_keptHeld.insert(held);
}

QSet<SessionID> ImportContext::keptHeld() const
{
    QMutexLocker lock(&m_notesMutex);
    return m_keptHeld;
}

bool ImportContext::keptLonger(SessionID id) const
{
    return notedId(m_keptLonger, id);
}

bool ImportContext::keptAnyLonger() const
{
    QMutexLocker lock(&m_notesMutex);
    return !m_keptLonger.isEmpty() || m_keptCopyPassedOver;
}

void ImportContext::NoteKeptCopyPassedOver()
{
    QMutexLocker lock(&m_notesMutex);
    m_keptCopyPassedOver = true;
}

bool ImportContext::keptCopyPassedOver() const
{
    QMutexLocker lock(&m_notesMutex);
    return m_keptCopyPassedOver;
}

void ImportContext::NoteReadInPlace(SessionID id)
{
    noteId(m_readInPlace, id);
}

bool ImportContext::readsInPlace(SessionID id) const
{
    return notedId(m_readInPlace, id);
}

void ImportContext::NoteReadFor(SessionID id, SessionID held)
{
    QMutexLocker lock(&m_notesMutex);
    m_readFor.insert(id, held);
}

SessionID ImportContext::readFor(SessionID id) const
{
    QMutexLocker lock(&m_notesMutex);
    return m_readFor.value(id);
}

void ImportContext::noteId(QSet<SessionID> &ids, SessionID id)
{
    QMutexLocker lock(&m_notesMutex);
    ids.insert(id);
}

bool ImportContext::notedId(const QSet<SessionID> &ids, SessionID id) const
{
    QMutexLocker lock(&m_notesMutex);
    return ids.contains(id);
}

void ImportContext::NoteUnexpectedData(const QString &message)
{
    QMutexLocker lock(&m_notesMutex);
    m_unexpectedData.insert(message);
}

void ImportContext::FlushUnexpectedData()
{
    QSet<QString> notes;
    {
        QMutexLocker lock(&m_notesMutex);
        notes.swap(m_unexpectedData);
    }
    if (notes.isEmpty() || !m_machine)
        return;
    QSet<QString> newMessages = notes.subtract(m_machine->m_reportedUnexpectedData);
    if (newMessages.isEmpty())
        return;
    emit importEncounteredUnexpectedData(m_machine->m_info, newMessages);
    m_machine->m_reportedUnexpectedData.unite(newMessages);
}
