// A Machine's row, the loading of its stored sessions and the saving of new and changed ones.
// Save tasks only compute (on the global pool when multithreading is on); every row is written on
// the connection's thread, inside the caller's transaction or one the machine owns.

#include "DormLib/model/machine.h"

#include "DormLib/common/logger.h"
#include "DormLib/common/progressDialog.h"
#include "DormLib/database/dailySummaryRepository.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/deviceTimeCorrectionRepository.h"
#include "DormLib/database/machineRepository.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/import/importTask.h"
#include "DormLib/model/day.h"
#include "DormLib/model/saveTask.h"
#include "DormLib/model/session.h"
#include "DormLib/model/storedSessionRows.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMutexLocker>
#include <QPixmap>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace {

bool bySessionId(const Session *a, const Session *b)
{
    return a->session() < b->session();
}

// Types that need only a loader name to be stored; pressure devices and unknown kinds also need
// a serial or a model.
bool needsOnlyLoaderName(MachineType type)
{
    return type == MT_OXIMETER || type == MT_SLEEPSTAGE || type == MT_JOURNAL || type == MT_POSITION;
}

// The rows of every stored session of the machine, by session row id, read with one query per table.
QHash<qint64, StoredSessionRows> readStoredRows(qint64 machineId, const QList<SessionRecord> &sessions)
{
    QHash<qint64, StoredSessionRows> rows;
    rows.reserve(sessions.size());
    for (const SessionRecord &session : sessions)
        rows[session.id].session = session;

    for (const SessionSettingRecord &setting : SessionSettingsRepository().findByMachine(machineId)) {
        if (rows.contains(setting.session_id))
            rows[setting.session_id].settings.append(setting);
    }
    for (const SessionChannelRecord &channel : SessionChannelsRepository().findByMachine(machineId)) {
        if (rows.contains(channel.session_id))
            rows[channel.session_id].channels.append(channel);
    }
    QHash<qint64, ChannelValueCounts> counts;
    QHash<qint64, ChannelValueTimes> times;
    if (SessionChannelValuesRepository().loadAllChannelSummariesByMachine(machineId, counts, times)) {
        for (auto it = counts.begin(); it != counts.end(); ++it) {
            const auto entry = rows.find(it.key());
            if (entry == rows.end())
                continue;
            // As for one session: histograms count as read when the session has any.
            entry->valueCounts = std::move(it.value());
            entry->valueTimes = times.take(it.key());
            entry->histogramsRead = !entry->valueCounts.isEmpty();
        }
    }
    for (const SessionSliceRecord &slice : SessionSlicesRepository().findByMachine(machineId)) {
        if (rows.contains(slice.session_id))
            rows[slice.session_id].slices.append(slice);
    }
    // Only summary-only sessions take anything from their summary row.
    const bool anySummaryOnly = std::any_of(sessions.cbegin(), sessions.cend(),
                                            [](const SessionRecord &session) { return session.summary_only != 0; });
    if (anySummaryOnly) {
        for (const SessionSummaryRecord &summary : SessionSummariesRepository().findByMachine(machineId)) {
            if (rows.contains(summary.session_id))
                rows[summary.session_id].summary = summary;
        }
    }
    return rows;
}

} // namespace

bool Machine::SaveToDatabase()
{
    if (m_databaseId > 0) {
        qDebug() << "Machine::SaveToDatabase(): Machine already in database with ID" << m_databaseId;
        return true;
    }
    if (m_info.loadername.isEmpty()
        || (!needsOnlyLoaderName(m_info.type) && m_info.serial.isEmpty() && m_info.model.isEmpty())) {
        qWarning() << "Machine::SaveToDatabase(): Cannot save machine without serial or model";
        return false;
    }
    if (!m_profile) {
        qWarning() << "Machine::SaveToDatabase(): machine" << m_info.serial << "has no profile";
        return false;
    }
    const QString userName = m_profile->user->userName();
    qDebug() << "Machine::SaveToDatabase(): Looking up profile" << userName << "for machine" << m_info.serial
             << m_info.loadername;
    const ProfileRecord profileRow = ProfileRepository().findByUsername(userName);
    if (profileRow.id == 0) {
        qWarning() << "Machine::SaveToDatabase(): Profile" << userName << "not in database yet";
        return false;
    }
    qDebug() << "Machine::SaveToDatabase(): Found profile" << userName << "with database ID" << profileRow.id;
    if (m_profile->databaseId() == 0) {
        m_profile->setDatabaseId(profileRow.id);
        qDebug() << "Machine::SaveToDatabase(): Set profile database ID to" << profileRow.id;
    }

    MachineRepository repository;
    MachineRecord row = repository.findBySerialLoaderAndProfile(m_info.serial, m_info.loadername, profileRow.id);
    if (row.id == 0 && m_id != 0) {
        const MachineRecord candidate = repository.findByProfileAndMachineId(profileRow.id, m_id);
        if (candidate.id > 0 && candidate.loader_name == m_info.loadername) {
            row = candidate;
            qDebug() << "Machine::SaveToDatabase(): Serial lookup missed; found by machine_id" << m_id
                     << "(DB serial was" << candidate.serial_number << ", loader provides" << m_info.serial << ")";
        }
    }

    if (row.id > 0) {
        m_databaseId = row.id;
        MachineRecord updated = row;
        if (applyInfoToRecord(updated, m_info, m_id)) {
            qDebug() << "Machine::SaveToDatabase(): Updating machine record for" << m_info.serial << "series:"
                     << row.series << "->" << updated.series << "model:" << row.model << "->" << updated.model;
            repository.update(updated);
        }
        qDebug() << "Machine::SaveToDatabase(): Found existing machine" << m_info.serial << "in profile" << userName
                 << "with database ID" << m_databaseId;
        return true;
    }

    MachineRecord record = machineIdentityRecord(m_info, m_id, profileRow.id);
    // A new row holds data of the loader's version: a row of version 0 would be taken for old data
    // at the next start.
    if (m_info.dataversion == 0 && m_loader)
        m_info.dataversion = m_loader->loaderVersion();
    record.data_version = m_info.dataversion;
    record.properties = QStringLiteral("{\"capabilities\":%1}").arg(m_info.capabilities);
    const qint64 id = repository.create(record);
    if (id < 0) {
        qWarning() << "Machine::SaveToDatabase(): Failed to save machine to database";
        return false;
    }
    m_databaseId = id;
    qDebug() << "Machine::SaveToDatabase(): Saved machine" << m_info.serial << "to database with ID" << id;
    return true;
}

bool Machine::Load(ProgressDialog *dlg)
{
    const QPixmap &image = getPixmap();
    if (dlg && dlg->imageLabel && !image.isNull())
        dlg->imageLabel->setPixmap(image.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    if (dlg) {
        const QString userName = m_profile ? m_profile->user->userName() : QString();
        dlg->setMessage(QCoreApplication::translate("Machine", "Loading %1 data for %2...")
                            .arg(terminalSafe(m_info.brand), terminalSafe(userName)));
    }
    if (m_databaseId == 0) {
        qWarning() << "Machine::Load: device" << m_info.serial << "is not in the database";
        return false;
    }
    if (LoadSessionsFromDatabase(dlg)) {
        qDebug() << "Machine::Load: Loaded" << m_sessions.size() << "sessions from database for machine"
                 << m_info.serial;
    }
    const QString path = getDataPath();
    if (!path.isEmpty()) {
        const QString legacy = path + QStringLiteral("Sessions.info");
        if (QFile::exists(legacy) && QFile::remove(legacy))
            qDebug() << "Machine::Load: Removed legacy Sessions.info for machine" << m_info.serial;
    }
    return true;
}

bool Machine::LoadSessionsFromDatabase(ProgressDialog *dlg)
{
    if (m_databaseId == 0) {
        qDebug() << "Machine::LoadSessionsFromDatabase(): Machine not in database";
        return false;
    }
    const QList<SessionRecord> sessions = SessionRepository().findByMachine(m_databaseId);
    if (sessions.isEmpty()) {
        qDebug() << "Machine::LoadSessionsFromDatabase(): No sessions found in database for machine" << m_databaseId;
        return false;
    }
    const int total = int(sessions.size());
    qDebug() << "Machine::LoadSessionsFromDatabase(): Loading" << total << "sessions from database";
    if (dlg) {
        dlg->setProgressMax(total);
        dlg->setMessage(QCoreApplication::translate("Machine", "Loading %1 sessions from database...").arg(total));
    }

    const QHash<qint64, StoredSessionRows> stored = readStoredRows(m_databaseId, sessions);
    int loaded = 0;
    for (const SessionRecord &row : sessions) {
        if (loaded % 20 == 0) {
            if (dlg)
                dlg->setProgressValue(loaded);
            if (QCoreApplication::instance())
                QCoreApplication::processEvents();
        }
        auto *s = new Session(this, SessionID(row.session_id));
        if (s->LoadFromRows(stored.value(row.id))) {
            registerChannelsWithData(s);
            if (AddSplitSession(s, true))
                ++loaded;
            else
                delete s;
        } else {
            qWarning() << "Failed to load session" << row.session_id << "from database";
            delete s;
        }
    }
    if (dlg)
        dlg->setProgressValue(loaded);
    {
        // The stored summaries were computed with what the stored sessions hold.
        QMutexLocker lock(&m_channelsMutex);
        m_channelsSummarised = m_channelsWithData;
    }
    qDebug() << "Machine::LoadSessionsFromDatabase(): Loaded" << loaded << "sessions successfully";
    return loaded > 0;
}

bool Machine::Save()
{
    qDebug() << "Machine::Save entered";
    const QString path = getDataPath();
    if (path.isEmpty()) {
        qWarning() << "Machine::Save(): no safe data folder for machine" << m_info.serial << "- nothing saved";
        return false;
    }
    if (!QDir().mkpath(path)) {
        qWarning() << "Machine::Save(): cannot create the data folder" << path << "- nothing saved";
        return false;
    }

    if (m_databaseId == 0) {
        qDebug() << "Machine::Save(): Machine not in database, calling SaveToDatabase()";
        if (SaveToDatabase())
            qDebug() << "Machine::Save(): Machine saved successfully with database ID" << m_databaseId;
        else
            qWarning() << "Machine::Save(): Failed to save machine to database, sessions will not be saved";
    }

    StorePlan plan;
    const QSet<ChannelID> channelsBefore = [this] {
        QMutexLocker lock(&m_channelsMutex);
        return m_channelsWithData;
    }();
    bool anyStored = false;
    QList<Session *> sessions = m_sessions.values();
    std::sort(sessions.begin(), sessions.end(), bySessionId);
    for (Session *s : std::as_const(sessions)) {
        registerChannelsWithData(s);
        anyStored = anyStored || s->databaseId() > 0;
    }
    if (anyStored && m_databaseId > 0) {
        QMutexLocker lock(&m_channelsMutex);
        plan.rebuildSummaries = m_channelsWithData != channelsBefore;
    }

    for (Session *s : std::as_const(sessions)) {
        // A session without a start is never stored.
        if (!s->IsChanged() || s->realFirst() == 0)
            continue;
        // Lists that are only in the database are read here, on the connection's thread. When
        // they cannot all be read, the session stores its rows only: rewriting its lists from
        // what could be read would replace the stored ones.
        // A stored session holding lists without the flag got them from a load that failed part-way.
        const bool partlyRead = !s->eventsLoaded() && s->databaseId() > 0 && !s->eventlist().isEmpty();
        if (partlyRead || (!s->eventsLoaded() && !s->OpenEvents(false))) {
            qDebug() << "Machine::Save(): session" << s->session()
                     << "has no readable stored event lists; storing its rows only";
            s->FreeEvents();
            continue;
        }
        queTask(new SaveTask(s, this));
    }
    qDebug() << "Machine::Save(): calling runTasks()";
    runQueuedTasks();
    plan.withEvents = takeReadyToStore();
    plan.freeEventsAfter = true;

    if (m_databaseId < 1) {
        qWarning() << "Machine::Save(): Machine database ID is 0, cannot save" << m_sessions.size()
                   << "sessions to database";
        return false;
    }
    qDebug() << "Machine::Save(): Machine database ID is" << m_databaseId << "- saving" << m_sessions.size()
             << "sessions to database";

    // Sessions no task readied whose rows are missing or changed: stored without their lists.
    const QSet<Session *> readied(plan.withEvents.cbegin(), plan.withEvents.cend());
    for (Session *s : std::as_const(sessions)) {
        if (s->realFirst() == 0 || readied.contains(s))
            continue;
        if (s->databaseId() == 0 || s->IsChanged())
            plan.rowsOnly.append(s);
    }
    return storePlan(plan);
}

bool Machine::SaveSession(Session *s)
{
    if (!s || !s->IsChanged())
        return true;
    if (s->realFirst() == 0) {
        qWarning() << "Machine::SaveSession(): session" << s->session() << "has no start and is not stored";
        return false;
    }
    StorePlan plan;
    plan.withEvents.append(s);
    return storePlan(plan);
}

void Machine::queTask(ImportTask *task)
{
    if (!task)
        return;
    if (!appSettings || !appSettings->enableMultithreading()) {
        task->run();
        delete task;
        return;
    }
    qDebug() << "Machine::queTask() Using multithreading";
    m_tasklist.append(task);
}

bool Machine::runTasks()
{
    runQueuedTasks();
    StorePlan plan;
    plan.withEvents = takeReadyToStore();
    plan.freeEventsAfter = true;
    return storePlan(plan);
}

void Machine::runQueuedTasks()
{
    if (m_tasklist.isEmpty()) {
        qDebug() << "Machine::runTasks(): No tasks in m_tasklist";
        return;
    }
    qDebug() << "Machine::runTasks(): m_tasklist size is" << m_tasklist.size();
    QThreadPool *pool = QThreadPool::globalInstance();
    int started = 0;
    while (!m_tasklist.isEmpty()) {
        if (pool->tryStart(m_tasklist.first())) {
            m_tasklist.removeFirst();
            qDebug() << "Machine:runTasks running task" << ++started;
        } else {
            QThread::yieldCurrentThread();
        }
    }
    qDebug() << "Machine::runTasks:" << pool->activeThreadCount() << "threads running";
    pool->waitForDone();
}

void Machine::handOverSession(Session *s)
{
    QMutexLocker lock(&m_saveMutex);
    m_readyToStore.append(s);
}

QList<Session *> Machine::takeReadyToStore()
{
    QList<Session *> ready;
    {
        QMutexLocker lock(&m_saveMutex);
        ready.swap(m_readyToStore);
    }
    std::sort(ready.begin(), ready.end(), bySessionId);
    ready.erase(std::unique(ready.begin(), ready.end()), ready.end());
    return ready;
}

bool Machine::storePlan(const StorePlan &plan)
{
    if (plan.withEvents.isEmpty() && plan.rowsOnly.isEmpty() && !plan.rebuildSummaries)
        return true;
    if (m_databaseId < 1) {
        qWarning() << "Machine::storePlan(): machine" << m_info.serial << "is not in the database;"
                   << plan.withEvents.size() + plan.rowsOnly.size() << "sessions not stored";
        return false;
    }
    const QString path = getDataPath();
    if (path.isEmpty()) {
        qWarning() << "Machine::storePlan(): no safe data folder for machine" << m_info.serial << "- nothing stored";
        return false;
    }

    DatabaseManager &manager = DatabaseManager::instance();
    bool ownTransaction = false;
    if (!manager.isInTransaction()) {
        ownTransaction = manager.transaction();
        if (!ownTransaction) {
            // Without one, a failure half-way would leave part of the sessions stored.
            qWarning() << "Machine::Save(): Failed to begin transaction for batch session save - nothing stored";
            return false;
        }
        qDebug() << "Machine::Save(): Started transaction for batch session save";
    }

    // What a rollback must give back: the sessions' row ids and their changed flags.
    struct Before
    {
        Session *session;
        qint64 databaseId;
        bool changed;
    };
    QList<Before> before;
    for (const QList<Session *> *list : {&plan.withEvents, &plan.rowsOnly}) {
        for (Session *s : *list)
            before.append({s, s->databaseId(), s->IsChanged()});
    }

    bool ok = true;
    if (plan.rebuildSummaries)
        ok = rebuildStoredSummaries();
    int saved = 0;
    int failed = 0;
    const auto store = [&](Session *s, bool withEvents) {
        if (withEvents ? s->Store(path) : s->StoreToDatabase()) {
            ++saved;
        } else {
            qWarning() << "Machine::Save(): Failed to save session" << s->session() << "- continuing";
            ++failed;
        }
    };
    for (Session *s : plan.withEvents)
        store(s, true);
    for (Session *s : plan.rowsOnly)
        store(s, false);
    ok = ok && failed == 0;

    if (ownTransaction) {
        if (ok && manager.commit()) {
            qDebug() << "Machine::Save(): Transaction committed -" << saved << "sessions saved to database," << failed
                     << "skipped/failed";
        } else {
            if (ok)
                qWarning() << "Machine::Save(): Failed to commit transaction - rolling back";
            else
                qWarning() << "Machine::Save(): Not every session was stored - rolling back" << saved
                           << "stored sessions";
            manager.rollback();
            ok = false;
        }
    } else {
        qDebug() << "Machine::Save(): Saved" << saved << "sessions to database," << failed
                 << "skipped/failed (parent transaction will commit)";
    }

    if (!ok) {
        // Nothing the batch wrote is to be trusted: the sessions stay as they were, to be saved again.
        for (const Before &b : std::as_const(before)) {
            b.session->setDatabaseId(b.databaseId);
            b.session->s_changed = b.changed;
        }
        return false;
    }
    if (plan.freeEventsAfter) {
        for (Session *s : plan.withEvents)
            s->FreeEvents();
    }
    return true;
}

bool Machine::rebuildStoredSummaries()
{
    qDebug() << "Machine::Save(): device reports new channels; rebuilding stored summaries for machine"
             << m_databaseId;
    if (!SessionSummariesRepository::rebuildFromChannels(DatabaseManager::instance().database(), m_databaseId))
        return false;
    DailySummaryRepository dailySummaries;
    const qint64 profileId = profileDatabaseId();
    for (auto it = m_days.cbegin(); it != m_days.cend(); ++it) {
        // A date another machine's pending upgrade holds keeps its row.
        if (it.value()->hasEnabledSessions() && !(m_profile && m_profile->heldBackDates().contains(it.key())))
            dailySummaries.calculateAndStoreFromDay(it.value(), profileId);
    }
    return true;
}

bool Machine::repairStoredSummaries()
{
    if (m_databaseId == 0)
        return false;
    if (!SessionSummariesRepository::rebuildFromChannels(DatabaseManager::instance().database(), m_databaseId)) {
        qWarning() << "Machine::repairStoredSummaries(): rebuild failed for machine" << m_databaseId;
        return false;
    }
    return true;
}

void Machine::loadClockCorrections()
{
    QList<TimeCorrectionSpan> spans;
    for (const DeviceTimeCorrection &row : DeviceTimeCorrectionRepository().findActive(m_databaseId))
        spans.append(correctionSpan(row));
    setClockCorrections(spans);
}
