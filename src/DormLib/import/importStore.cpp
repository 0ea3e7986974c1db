#include "DormLib/import/importStore.h"

#include "DormLib/database/dailySummaryRepository.h"
#include "DormLib/database/machineRepository.h"
#include "DormLib/import/importContext.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"

#include <QDateTime>
#include <QDebug>

ImportStore::ImportStore(const QString &log, ImportContext *context) : m_log(log), m_context(context) {}

Machine *ImportStore::findMachine(Profile *profile, const MachineInfo &info)
{
    return profile ? profile->lookupMachine(info.serial, info.loadername) : nullptr;
}

Machine *ImportStore::findOrCreateMachine(Profile *profile, const MachineInfo &info)
{
    // CreateMachine hands back the profile's machine of that loader and serial, info replaced.
    return profile ? profile->CreateMachine(info, 0) : nullptr;
}

QList<Session *> ImportStore::file(Session *s, const HeldRecording &from)
{
    Machine *machine = s->machine();
    // A session never stored is new in every part: make sure the store does not skip it.
    if (s->databaseId() == 0 && !s->IsChanged())
        s->setChanged(true);

    // A run in another zone reads a recording stored without notes under another id.
    if (s->databaseId() == 0 && !holds(s) && !m_elsewhere.replace(s, m_context)) {
        qWarning().noquote() << m_log + QStringLiteral(": could not store the recording") << recordingOf(s)
                             << "- the session stored of it before could not be removed";
        delete s;
        return {};
    }
    // The recording a stored session holds read again, in this zone or another: longer (read while
    // the device was still recording), it takes that one's place; a copy the stored one holds all
    // of changes nothing.
    StoredElsewhere::ReadAgain again = StoredElsewhere::ReadAgain::Other;
    // The stored session kept for a shorter copy, whose files the card's backup keeps; none when
    // the longer copy is one this run filed.
    SessionID keptFor = 0;
    if (holds(s)) {
        again = fileAgain(s);
    } else if (s->databaseId() == 0) {
        again = m_elsewhere.readAgain(s, m_context, from);
        keptFor = m_elsewhere.keptFor();
    }
    if (again == StoredElsewhere::ReadAgain::Kept) {
        if (m_context)
            m_context->NoteKeptLonger(s->session(), keptFor);
        m_kept.insert(s->session());
        delete s;
        return {};
    }
    if (again == StoredElsewhere::ReadAgain::Failed) {
        qWarning().noquote() << m_log + QStringLiteral(": could not store the recording") << recordingOf(s)
                             << "- the session stored of it before could not be removed";
        delete s;
        return {};
    }
    Session *other = machine->SessionExists(s->session());
    if (!other || other == s || other->databaseId() == 0)
        other = m_elsewhere.otherSource();
    if (other && other != s && other->databaseId() != 0) {
        // A stored session of another recording holds its id, or was read from its files: the
        // reading is skipped and said, and its sources are not noted, so that the next run says it
        // again.
        qWarning().noquote() << m_log + QStringLiteral(": could not store the recording") << recordingOf(s)
                             << "- the machine holds another recording under its id" << recordingOf(other);
        if (m_context) {
            SharedId shared = skipped(s, true, other->first());
            shared.read = m_context->readFromOf(s->session());
            shared.held = m_elsewhere.notedFilesOf(machine, other->session());
            m_context->NoteSharedId(shared);
        }
        delete s;
        return {};
    }
    const QList<Session *> pieces = machine->SplitSession(s);
    Session *held = machine->SessionExists(s->session());
    if (held && held != s && holds(s)) {
        // Two recordings of one run with one id: the one filed first is kept, this one skipped and said.
        qWarning().noquote() << m_log + QStringLiteral(": could not store the recording") << recordingOf(s)
                             << "- this run already stored another under its id" << recordingOf(held);
        if (m_context)
            m_context->NoteSharedId(skipped(s, false, held->first()));
        delete s;
        qDeleteAll(pieces);
        return {};
    }
    if (!machine->AddSession(s, false, false)) {
        // The machine logged why; nobody else holds a refused session.
        if (machine->SessionExists(s->session()) != s)
            delete s;
        qDeleteAll(pieces);
        return {};
    }
    QList<Session *> filed{s};
    for (Session *piece : pieces) {
        if (machine->AddSession(piece, false, true))
            filed.append(piece);
        else
            delete piece;
    }
    if (!m_machines.contains(machine))
        m_machines.append(machine);
    for (Session *part : std::as_const(filed)) {
        m_filed.append(part);
        m_dates.insert(part->date());
    }
    return filed;
}

StoredElsewhere::ReadAgain ImportStore::fileAgain(Session *s)
{
    Machine *machine = s->machine();
    const QList<Session *> unit = unitSessions(machine, s->session());
    const StoredElsewhere::Copy copy = StoredElsewhere::copyOf(unit, s);
    if (copy == StoredElsewhere::Copy::Shorter)
        return StoredElsewhere::ReadAgain::Kept;
    if (copy == StoredElsewhere::Copy::Other)
        return StoredElsewhere::ReadAgain::Other;
    // Filed earlier in this run (another file of a batch before): the longer takes its place.
    for (Session *part : unit) {
        if (!part->Destroy())
            return StoredElsewhere::ReadAgain::Failed;
        m_filed.removeOne(part);
        delete part;
    }
    return StoredElsewhere::ReadAgain::Purged;
}

bool ImportStore::replacesHeld(Session *s)
{
    Machine *machine = s->machine();
    return machine && machine->SessionExists(s->session()) && !holds(s) && m_elsewhere.replace(s, m_context)
        && !machine->SessionExists(s->session());
}

bool ImportStore::keptLonger(SessionID id) const
{
    return m_kept.contains(id);
}

bool ImportStore::holds(const Session *s) const
{
    const Session *held = s->machine() ? s->machine()->SessionExists(s->session()) : nullptr;
    return held && m_filed.contains(held);
}

QString ImportStore::recordingOf(const Session *s)
{
    return recordingOf(s->session(), s->first(), s->machine() ? s->machine()->serial() : QString());
}

QString ImportStore::recordingOf(SessionID id, qint64 first, const QString &serial)
{
    return QStringLiteral("%1 (starting %2, machine %3)")
        .arg(id)
        .arg(QDateTime::fromMSecsSinceEpoch(first).toString(Qt::ISODate), serial);
}

SharedId ImportStore::skipped(const Session *s, bool stored, qint64 heldStart)
{
    SharedId shared;
    shared.recording = recordingOf(s);
    shared.stored = stored;
    shared.id = s->session();
    shared.heldStart = heldStart;
    shared.start = s->first();
    shared.serial = s->machine() ? s->machine()->serial() : QString();
    return shared;
}

bool ImportStore::store(const QList<Session *> &filed)
{
    bool stored = true;
    for (Session *part : filed) {
        if (!part->machine()->SaveSession(part)) {
            qWarning().noquote() << m_log + QStringLiteral(": Failed to store session") << part->session();
            stored = false;
        } else {
            // Stored: its events are read back from the database when wanted, so an import
            // holds only the days still in work.
            part->FreeEvents();
        }
    }
    return stored;
}

void ImportStore::unfileAll()
{
    for (Session *s : std::as_const(m_filed)) {
        if (s->machine())
            s->machine()->unlinkSession(s);
        delete s;
    }
    m_filed.clear();
    m_machines.clear();
    m_dates.clear();
}

bool ImportStore::finishMachines(bool stampImport)
{
    bool result = true;
    const QDateTime now = QDateTime::currentDateTime();
    MachineRepository repository;
    for (Machine *machine : std::as_const(m_machines)) {
        // A channel the machine gained or lost changes the counts of every one of its days.
        if (machine->refreshChannelsWithData()) {
            for (auto day = machine->m_days.cbegin(); day != machine->m_days.cend(); ++day)
                m_dates.insert(day.key());
        }
        if (stampImport) {
            machine->m_info.lastimported = now;
            // A machine without a row has nothing stored to repair or stamp.
            if (machine->m_databaseId <= 0)
                continue;
        }
        if (!machine->repairStoredSummaries()) {
            (qWarning().noquote() << m_log + QStringLiteral(": Failed to repair the stored summaries of machine"))
                    .quote()
                << machine->serial();
            result = false;
        }
        if (!stampImport)
            continue;
        MachineRecord row = repository.findById(machine->m_databaseId);
        if (row.id <= 0)
            continue;
        row.last_imported = now.toString(Qt::ISODate);
        if (!repository.update(row)) {
            qWarning().noquote() << m_log + QStringLiteral(": could not record the import time of machine")
                                 << machine->m_databaseId;
            result = false;
        }
    }
    return result;
}

bool ImportStore::recalculateDays() const
{
    // A run that filed nothing may still have purged: the days are the open profile's then.
    Profile *profile = m_machines.isEmpty() ? p_profile : m_machines.first()->m_profile;
    const qint64 profileId = profile ? profile->databaseId() : 0;
    if (profileId <= 0)
        return true;
    return DailySummaryRepository().reconcile(profileId, profile->dayMap(), m_dates, profile->heldBackDates());
}
