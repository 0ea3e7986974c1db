#include "DormLib/import/machineLoader.h"

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/gzip.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/eventDataRepository.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/importStore.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/import/importTask.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <future>
#include <utility>

namespace {

const QString kDefaultImagePath = QStringLiteral(":/icons/mask.png");

// How often the progress of backup copies being put in place moves while the window waits.
constexpr int kBackupProgressMs = 30;

QList<MachineLoader *> s_loaders;

// Pixmaps exist only under a GUI application and on its thread; batch runs and helpers
// without a display never get past this.
bool pixmapsUsable()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Once SQLite has ended the import's transaction nothing more can be stored: the store loop
// stops and the run fails.
bool storeLost()
{
    return DatabaseManager::instance().transactionLost();
}

const QPixmap &nullPixmap()
{
    // Built and kept for the process: a static destroyed after the application would crash.
    static const QPixmap *none = new QPixmap();
    return *none;
}

const QPixmap &defaultPixmap()
{
    static const QPixmap *image = new QPixmap(kDefaultImagePath);
    return *image;
}

} // namespace

MachineLoader::MachineLoader(MachineType type, QObject *parent)
    : QObject(parent)
    , m_machineType(type)
{
}

MachineLoader::~MachineLoader() = default;

ImportStore &MachineLoader::importStore()
{
    if (!m_store)
        m_store = std::make_unique<ImportStore>(QStringLiteral("MachineLoader::finishAddingSessions"), context());
    return *m_store;
}

bool MachineLoader::Detect(const QString &)
{
    return false;
}

MachineInfo MachineLoader::PeekInfo(const QString &)
{
    return MachineInfo();
}

int MachineLoader::Open(const QString &)
{
    return -1;
}

int MachineLoader::OpenFiles(const QStringList &paths)
{
    const int n = paths.size();
    for (int i = 0; i < n; ++i) {
        if (m_abort)
            return i;
        const int r = OpenFile(paths.at(i));
        if (r < 0 || (r == 0 && m_abort))
            return i;
        emit setProgressValue(i + 1);
        processPendingEvents();
    }
    return n;
}

int MachineLoader::OpenFile(const QString &)
{
    return 0;
}

QStringList MachineLoader::loaderAliases() const
{
    return {};
}

QStringList MachineLoader::fileNameFilters() const
{
    return QStringList{QString()};
}

MachineInfo MachineLoader::defaultInfo() const
{
    return MachineInfo();
}

void MachineLoader::registerChannels()
{
}

QDate MachineLoader::sourceNightOf(SessionID id) const
{
    Q_UNUSED(id)
    return QDate();
}

QDate MachineLoader::nightOfSource(const FileFingerprint &) const
{
    return QDate();
}

qint64 MachineLoader::startOfSource(const FileFingerprint &) const
{
    return -1;
}

void MachineLoader::queueNewSession(Session *s)
{
    if (!s)
        return;
    // Before it is queued: from then on the store may take it at any moment.
    if (m_prepareOnHandOver.load(std::memory_order_acquire))
        s->prepareEventsForStore(m_handOverCompression.load(std::memory_order_relaxed));
    {
        QMutexLocker lock(&sessionMutex);
        Session *&slot = newSessions[s->session()];
        // One recording read twice (a copied folder, a copy made during the night beside the
        // whole card): the longer copy stands for both, the first where they are alike.
        const StoredElsewhere::Copy copy = slot && slot != s ? StoredElsewhere::copyOf({slot}, s)
                                                             : StoredElsewhere::Copy::Other;
        if (copy == StoredElsewhere::Copy::ReadOn && !StoredElsewhere::sameRecording({slot}, s)) {
            if (m_replacing.contains(slot))
                m_replacing.insert(s, m_replacing.take(slot));
            if (m_overDamaged.remove(slot))
                m_overDamaged.insert(s);
            if (m_overSummary.remove(slot))
                m_overSummary.insert(s);
            delete std::exchange(slot, s);
            notifyPoolNews();
            return;
        }
        if (copy != StoredElsewhere::Copy::Other
            || (slot && slot != s && slot->first() == s->first() && slot->last() == s->last())) {
            m_replacing.remove(s);
            m_overDamaged.remove(s);
            m_overSummary.remove(s);
            delete s;
            return;
        }
        if (slot && slot != s) {
            // Two recordings with one id: the first is kept, this one skipped and said.
            qWarning().noquote() << "MachineLoader::queueNewSession: could not store the recording"
                                 << ImportStore::recordingOf(s) << "- another of this run was queued under its id"
                                 << ImportStore::recordingOf(slot);
            if (context())
                context()->NoteSharedId(ImportStore::skipped(s, false, slot->first()));
            // Nobody else holds a handed-over session.
            m_replacing.remove(s);
            m_overDamaged.remove(s);
            m_overSummary.remove(s);
            delete s;
            return;
        }
        slot = s;
    }
    notifyPoolNews();
}

void MachineLoader::queueReplacingSession(Session *s, SessionID held, bool heldDamaged, bool heldSummarised)
{
    if (!s)
        return;
    {
        QMutexLocker lock(&sessionMutex);
        m_replacing.insert(s, held ? held : s->session());
        if (heldDamaged)
            m_overDamaged.insert(s);
        if (heldSummarised)
            m_overSummary.insert(s);
    }
    queueNewSession(s);
}

void MachineLoader::refuseRecording(Machine *machine, SessionID id, qint64 start, const QString &why,
                                    const QStringList &readFrom, const QStringList &heldFrom)
{
    const QString recording = ImportStore::recordingOf(id, start, machine->serial());
    qWarning().noquote() << loaderName() + QStringLiteral(": could not store the recording") << recording << "-" << why;
    const Session *held = machine->SessionExists(id);
    if (context())
        context()->NoteSharedId(
            {recording, readFrom, heldFrom, true, id, held ? held->first() : -1, start, machine->serial()});
}

int MachineLoader::queuedSessionCount() const
{
    QMutexLocker lock(&sessionMutex);
    return newSessions.size();
}

void MachineLoader::storeQueuedSessions()
{
    // Taken from the queue and filed in one locked step: tasks still running look for earlier
    // days among the queued sessions and the profile's days, and must find each session in one
    // of them. Filed in id order.
    if (storeLost()) {
        m_storeFailed = true;
        return;
    }
    QList<QList<Session *>> batch;
    {
        QMutexLocker lock(&sessionMutex);
        const QMap<SessionID, Session *> queued = std::exchange(newSessions, {});
        if (queued.isEmpty())
            return;
        m_storeQueued += queued.size();

        // Machine rows first: the stored sessions refer to them (once per machine and import).
        QList<Machine *> machines;
        for (Session *s : queued) {
            if (s->machine() && s->machine()->m_databaseId <= 0 && !machines.contains(s->machine()))
                machines.append(s->machine());
        }
        for (Machine *machine : std::as_const(machines)) {
            qDebug() << "MachineLoader::finishAddingSessions: Saving machine to database before adding sessions";
            if (machine->SaveToDatabase()) {
                qDebug() << "MachineLoader::finishAddingSessions: Machine saved to database with ID"
                         << machine->m_databaseId;
            } else {
                qWarning() << "MachineLoader::finishAddingSessions: Failed to save machine to database - sessions "
                              "will not be saved to database";
                m_storeFailed = true;
            }
        }

        for (Session *s : queued) {
            Machine *machine = s->machine();
            if (!machine) {
                qWarning() << "MachineLoader::finishAddingSessions: session" << s->session() << "has no machine";
                delete s;
                m_storeFailed = true;
                continue;
            }
            // The store decides whether the reading takes the place of what it was read again for.
            SessionID held = m_replacing.take(s);
            const SessionID id = s->session();
            // One read again through the sources' notes (ImportedSources::readsParts) told the run.
            if (!held && context())
                held = context()->readsInPlace(id) ? id : context()->readFor(id);
            HeldRecording from;
            from.damaged = m_overDamaged.remove(s);
            from.summarised = m_overSummary.remove(s);
            from.inPlace = held == id && !from.damaged;
            from.id = held;
            const QList<Session *> filed = importStore().file(s, from);
            if (!filed.isEmpty())
                batch.append(filed);
            else if (importStore().keptLonger(id))
                --m_storeQueued; // the longer copy stored stands for it
        }
    }

    for (const QList<Session *> &filed : std::as_const(batch)) {
        if (storeLost()) {
            // Filed but not stored: the failed run's owner takes them out of the machine again.
            m_storeFailed = true;
            break;
        }
        if (importStore().store(filed))
            ++m_storeStored;
        else
            m_storeFailed = true;
    }
}

bool MachineLoader::finishAddingSessions(int *storedCount)
{
    storeQueuedSessions();
    const bool lost = storeLost();
    if (lost) {
        // The tasks are done; what they queued can never be stored.
        QMutexLocker lock(&sessionMutex);
        const QMap<SessionID, Session *> queued = std::exchange(newSessions, {});
        m_storeQueued += queued.size();
        qDeleteAll(queued);
    }
    m_replacing.clear();
    m_overDamaged.clear();
    m_overSummary.clear();
    const int count = std::exchange(m_storeQueued, 0);
    const int stored = std::exchange(m_storeStored, 0);
    bool ok = !std::exchange(m_storeFailed, false) && !lost;
    // After a loss nothing more is written: no summary is repaired or computed.
    const std::unique_ptr<ImportStore> store = std::move(m_store);
    if (store && !lost && !store->finishMachines(false))
        ok = false;

    // The days that got sessions are worked out again, and those whose sessions went (a night
    // read again, purged first): a run that changed no day writes no row.
    if (p_profile && !lost) {
        const QSet<QDate> dates = store ? store->dates() : QSet<QDate>();
        if (p_profile->reconcileDailySummaries(dates)) {
            m_summariesCalculated = true;
            qDebug() << "MachineLoader::finishAddingSessions: Calculated daily summaries for imported data";
        } else {
            qWarning() << "MachineLoader::finishAddingSessions: Failed to calculate daily summaries";
            ok = false;
        }
    }

    const QString rule(40, QLatin1Char('='));
    qDebug().noquote() << rule;
    qDebug() << "SD Card Import Completed -" << stored << "sessions imported";
    if (stored != count)
        qWarning() << "MachineLoader::finishAddingSessions:" << count - stored << "of" << count
                   << "sessions were not imported";
    qDebug().noquote() << rule;
    qDebug().noquote() << rule;

    if (storedCount)
        *storedCount = stored;
    return ok;
}

void MachineLoader::addTask(ImportTask *t)
{
    if (t)
        m_tasks.append(t);
}

void MachineLoader::runTasks(bool)
{
    m_totalTasks = m_tasks.size();
    qDebug() << "MachineLoader::runTasks MLtasklist size is" << m_totalTasks;
    if (m_totalTasks == 0)
        return;
    emit setProgressMax(m_totalTasks);
    m_currentTask = 0;

    const bool threaded = appSettings && appSettings->enableMultithreading();
    qDebug() << "MachineLoader::runTasks" << (threaded ? "is" : "is not") << "multithreading";

    if (threaded) {
        runTasksOnPool();
    } else {
        while (!m_tasks.isEmpty() && !m_abort && !storeLost()) {
            qDebug() << "MachineLoader:runTasks running task" << m_currentTask + 1;
            ImportTask *task = m_tasks.takeFirst();
            task->run();
            ++m_currentTask;
            emit setProgressValue(m_currentTask);
            storeQueuedSessions();
            processPendingEvents();
            delete task;
        }
    }
    storeQueuedSessions();

    if (m_abort || storeLost())
        qDeleteAll(std::exchange(m_tasks, {}));
}

void MachineLoader::runTasksOnPool()
{
    // No waitForDone while the run goes on: a pool that falls idle in it ends and deletes its
    // threads, and the next task waits for a new one.
    QThreadPool *pool = QThreadPool::globalInstance();
    // One core is left to this thread, which stores what the tasks hand over.
    const int width = std::max(1, pool->maxThreadCount() - 1);
    m_handOverCompression = EventDataRepository::compressionAllowed();
    m_prepareOnHandOver = true;
    const auto running = [this] {
        QMutexLocker lock(&m_poolMutex);
        return m_poolRunning;
    };

    for (;;) {
        storeQueuedSessions();
        if (m_abort || m_tasks.isEmpty() || storeLost())
            break;
        // Days parsed far ahead of the store would only wait in memory.
        if (running() >= width || queuedSessionCount() >= width) {
            waitForPoolNews(20);
            processPendingEvents();
            continue;
        }
        ImportTask *task = m_tasks.takeFirst();
        {
            QMutexLocker lock(&m_poolMutex);
            ++m_poolRunning;
        }
        pool->start(QRunnable::create([this, task] {
            task->run();
            delete task;
            // Woken under the lock: once the count is seen at 0 the loader may be gone.
            QMutexLocker lock(&m_poolMutex);
            --m_poolRunning;
            m_poolChanged = true;
            m_poolNews.wakeAll();
        }));
        if (m_tasks.isEmpty())
            break;
        ++m_currentTask;
        emit setProgressValue(m_currentTask);
        processPendingEvents();
    }

    // Tasks started finish, after an abort too; what they hand over is stored as it arrives.
    while (running() > 0) {
        waitForPoolNews(20);
        storeQueuedSessions();
        processPendingEvents();
    }
    m_prepareOnHandOver = false;
}

void MachineLoader::waitForPoolNews(int msecs)
{
    QMutexLocker lock(&m_poolMutex);
    if (!m_poolChanged)
        m_poolNews.wait(&m_poolMutex, msecs);
    m_poolChanged = false;
}

void MachineLoader::notifyPoolNews()
{
    QMutexLocker lock(&m_poolMutex);
    m_poolChanged = true;
    m_poolNews.wakeAll();
}

const QPixmap &MachineLoader::seriesPixmap(const QString &series)
{
    if (!pixmapsUsable()) {
        qWarning() << "MachineLoader::seriesPixmap: no images without a GUI application on its thread";
        return nullPixmap();
    }
    const auto cached = m_seriesPixmaps.constFind(series);
    if (cached != m_seriesPixmaps.constEnd())
        return cached.value();
    const auto path = m_seriesPixmapPaths.constFind(series);
    if (path == m_seriesPixmapPaths.constEnd())
        return defaultPixmap();
    QPixmap image(path.value());
    if (image.isNull()) {
        qWarning() << "MachineLoader::seriesPixmap: cannot read the image" << path.value() << "of series" << series;
        return defaultPixmap();
    }
    return *m_seriesPixmaps.insert(series, image);
}

const QPixmap &MachineLoader::devicePixmap(const MachineInfo &info)
{
    return seriesPixmap(m_seriesPixmapPaths.contains(info.series) ? info.series : defaultInfo().series);
}

QString MachineLoader::seriesPixmapPath(const QString &series) const
{
    return m_seriesPixmapPaths.value(series, kDefaultImagePath);
}

void MachineLoader::setSeriesPixmapPath(const QString &series, const QString &path)
{
    m_seriesPixmapPaths.insert(series, path);
    m_seriesPixmaps.remove(series);
}

bool MachineLoader::holdsAllOf(const QString &name, const QByteArray &held, const QByteArray &now) const
{
    Q_UNUSED(name);
    return now.startsWith(held);
}

void MachineLoader::keepsBackupCopy(BackupBatch &batch)
{
    ImportContext *run = context();
    if (!run)
        return;
    // Either form: the batch names a source by its absolute path, a loader may note the resolved one.
    QSet<QString> passedOver;
    for (const SkippedFile &file : run->skippedFiles())
        passedOver << QFileInfo(file.path).absoluteFilePath() << QFileInfo(file.path).canonicalFilePath();
    passedOver.remove(QString());
    const bool kept = run->keptAnyLonger();
    if (passedOver.isEmpty() && !kept)
        return;
    // The stored sessions' notes as this run found them: those kept are untouched by it.
    ImportedSources notes;
    Machine *machine = run->machine();
    if (kept && machine && machine->m_databaseId > 0)
        notes.load(machine->m_databaseId);
    QSet<QString> keptFiles;
    // Files passed over as an older copy found before hold recordings of their own: none is known.
    bool keptKnown = !run->keptCopyPassedOver();
    for (const SessionID id : run->keptHeld()) {
        const QStringList files = notes.filesOf(ImportedSources::unitName(id));
        keptKnown = keptKnown && !files.isEmpty();
        for (const QString &file : files)
            keptFiles.insert(file);
    }
    // A file of recordings the store took or left as they were, none of them kept for a shorter copy.
    const auto ofOthers = [&](const QString &name) {
        return keptKnown && !keptFiles.contains(name)
            && (!notes.unitOfFile(name).isEmpty() || !notes.unitsGivenBy(name).isEmpty());
    };
    const auto unpacked = [](const QString &path, bool packed) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        const QByteArray bytes = file.readAll();
        return packed ? gUncompress(bytes) : bytes;
    };
    batch.discardIf([&](const QString &source, const QString &target, const QString &copy) {
        const QString name = QFileInfo(source).fileName();
        // The backup never took the kept recording's file (one not read whole): a shorter copy
        // is no file of what the store holds.
        if (!QFileInfo::exists(target))
            return kept && keptKnown && keptFiles.contains(name);
        const bool skipped = passedOver.contains(source) || passedOver.contains(QFileInfo(source).canonicalFilePath());
        if (!skipped && (!kept || ofOthers(name)))
            return false;
        const bool packed = target.endsWith(QStringLiteral(".gz"), Qt::CaseInsensitive);
        const QByteArray held = unpacked(target, packed);
        const QByteArray now = unpacked(copy, packed);
        const bool gz = name.endsWith(QStringLiteral(".gz"), Qt::CaseInsensitive);
        if (!held.isEmpty() && !now.isEmpty() && holdsAllOf(gz ? name.chopped(3) : name, held, now))
            return false;
        qDebug().noquote() << "MachineLoader: the backup keeps its copy of" << target
                           << "- the store kept what it holds";
        return true;
    });
}

bool MachineLoader::putBackupInPlace(BackupBatch &batch)
{
    keepsBackupCopy(batch);
    const int copies = batch.size();
    if (copies == 0)
        return batch.commit();
    const bool abortedBefore = abortRequested();
    emit updateMessage(tr("Putting backup copies in place..."));
    emit setProgressValue(0);
    emit setProgressMax(2 * copies);
    processPendingEvents();
    // The worker touches only the batch and these counters; the database stays on this thread.
    std::atomic<int> done{0};
    std::future<bool> committed = std::async(std::launch::async, [&batch, &done] {
        return batch.commit([&done](int step, int) { done.store(step, std::memory_order_relaxed); });
    });
    int shown = 0;
    while (committed.wait_for(std::chrono::milliseconds(kBackupProgressMs)) != std::future_status::ready) {
        const int now = done.load(std::memory_order_relaxed);
        if (now != shown) {
            shown = now;
            emit setProgressValue(now);
        }
        processPendingEvents();
    }
    emit setProgressValue(2 * copies);
    // Everything was read by now: an Abort pressed while the copies went in place stopped nothing,
    // and the run must not say it was aborted.
    if (!abortedBefore)
        clearAbort();
    return committed.get();
}

void MachineLoader::processPendingEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void MachineLoader::abortImport()
{
    m_abort = true;
}

void registerLoader(MachineLoader *loader)
{
    if (!loader)
        return;
    loader->registerChannels();
    schema::addChannelRegistration([loader] { loader->registerChannels(); });
    s_loaders.append(loader);
}

QList<MachineLoader *> loadersOfType(MachineType type)
{
    if (type == MT_UNKNOWN)
        return s_loaders;
    QList<MachineLoader *> result;
    for (MachineLoader *loader : std::as_const(s_loaders)) {
        if (loader->machineType() == type)
            result.append(loader);
    }
    return result;
}

MachineLoader *loaderForMachine(const Machine *machine)
{
    if (!machine)
        return nullptr;
    for (MachineLoader *loader : std::as_const(s_loaders)) {
        if (loader->loaderName() == machine->loaderName())
            return loader;
    }
    return nullptr;
}

bool loaderTrait(const Machine *machine, bool (MachineLoader::*trait)() const)
{
    const MachineLoader *loader = loaderForMachine(machine);
    return loader && (loader->*trait)();
}

MachineLoader *findLoader(const QString &name)
{
    const QString key = name.trimmed();
    const QString lower = key.toLower();
    for (MachineLoader *loader : std::as_const(s_loaders)) {
        if (loader->loaderAliases().contains(lower))
            return loader;
    }

    const QString suffix = QStringLiteral("Loader");
    for (MachineLoader *loader : std::as_const(s_loaders)) {
        const QString &own = loader->loaderName();
        if (own.compare(key, Qt::CaseInsensitive) == 0)
            return loader;
        if (own.endsWith(suffix, Qt::CaseInsensitive)
            && own.chopped(suffix.size()).compare(key, Qt::CaseInsensitive) == 0)
            return loader;
    }
    return nullptr;
}

void deleteLoaders()
{
    const QList<MachineLoader *> loaders = std::exchange(s_loaders, {});
    schema::clearChannelRegistrations();
    qDeleteAll(loaders);
}
