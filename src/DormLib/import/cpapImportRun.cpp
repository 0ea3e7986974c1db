#include "DormLib/import/cpapImportRun.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/logger.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/machineRepository.h"
#include "DormLib/import/deviceRebuild.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/import/profileImportContext.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QDebug>
#include <QHash>
#include <QSet>

#include <chrono>
#include <future>

// The log lines keep the name of the import command that has always written them: the debug
// logs of every caller are read for them.

namespace {

// The profile's machines of the loader that have a row.
QList<Machine *> storedMachinesOf(Profile *profile, MachineLoader *loader)
{
    QList<Machine *> machines;
    for (Machine *machine : profile->GetMachines(MT_UNKNOWN)) {
        if (machine->loaderName() == loader->loaderName() && machine->m_databaseId > 0)
            machines.append(machine);
    }
    return machines;
}

// The head as written, then the detail quoted as the debug stream quotes text.
void warnQuoted(const QString &head, const QString &detail)
{
    QDebug line = qWarning();
    line.noquote() << head;
    line.quote() << detail;
}

// How often the run writes what it changed to the log while it reads and finishes.
constexpr qint64 kFlushMs = 500;
// How long the window waits for its events while the log goes into the database file.
constexpr int kTurnMs = 40;

// The run that exists now (runs do not nest); GUI thread only.
CpapImportRun *s_running = nullptr;

} // namespace

// What a profile held in memory before the run, so that a rolled-back run leaves no session, day
// or row id behind that the database no longer has.
class CpapImportRun::Snapshot
{
public:
    explicit Snapshot(Profile *profile) : m_profile(profile)
    {
        for (Machine *machine : profile->GetMachines(MT_UNKNOWN)) {
            m_machines.insert(machine, {machine->m_databaseId, machine->m_info.lastimported});
            for (Session *s : std::as_const(machine->sessionList()))
                m_sessions.insert(s);
        }
        for (Day *day : profile->dayMap())
            m_days.insert(day);
    }

    // Whether a machine holds a session it did not hold before the run, or lost one.
    bool sessionsChanged() const
    {
        qsizetype held = 0;
        for (Machine *machine : m_profile->GetMachines(MT_UNKNOWN)) {
            for (Session *s : std::as_const(machine->sessionList())) {
                if (!m_sessions.contains(s))
                    return true;
                ++held;
            }
        }
        return held != m_sessions.size();
    }

    // The profile's machines that were not there before the run.
    QList<Machine *> madeByRun() const
    {
        QList<Machine *> made;
        for (Machine *machine : m_profile->GetMachines(MT_UNKNOWN)) {
            if (!m_machines.contains(machine))
                made.append(machine);
        }
        return made;
    }

    void restore()
    {
        QList<Session *> added;
        QSet<Day *> daysAfterRun;
        for (Day *day : m_profile->dayMap())
            daysAfterRun.insert(day);
        for (Machine *machine : m_profile->GetMachines(MT_UNKNOWN)) {
            const auto known = m_machines.constFind(machine);
            if (known == m_machines.constEnd()) {
                // Made by the run: its row went with the rollback, a later run makes it again.
                machine->m_databaseId = 0;
            } else {
                machine->m_databaseId = known->databaseId;
                machine->m_info.lastimported = known->lastImported;
            }
            for (Session *s : std::as_const(machine->sessionList())) {
                if (!m_sessions.contains(s))
                    added.append(s);
            }
            for (Session *s : std::as_const(added))
                machine->unlinkSession(s);
            qDeleteAll(added);
            added.clear();
        }
        QSet<Day *> remaining;
        for (Day *day : m_profile->dayMap())
            remaining.insert(day);
        // Days the run made and its sessions' removal emptied are no longer in the map; nobody owns them.
        for (Day *day : std::as_const(daysAfterRun)) {
            if (!m_days.contains(day) && !remaining.contains(day))
                delete day;
        }
    }

private:
    struct MachineState
    {
        qint64 databaseId;
        QDateTime lastImported;
    };
    Profile *m_profile;
    QHash<Machine *, MachineState> m_machines;
    QSet<Session *> m_sessions;
    QSet<Day *> m_days;
};

CpapImportRun::CpapImportRun(Profile *profile, MachineLoader *loader, const QString &path)
    : m_profile(profile)
    , m_loader(loader)
    , m_path(path)
    , m_logName(QStringLiteral("MainWindow::importCPAP"))
    , m_context(std::make_unique<ProfileImportContext>(profile))
{
    m_loader->setContext(m_context.get());
    // An abort left from an earlier run goes; one pressed from now on stops this run.
    m_loader->clearAbort();
    s_running = this;
}

CpapImportRun::CpapImportRun(Profile *profile, MachineLoader *loader, const QStringList &files)
    : CpapImportRun(profile, loader, QString())
{
    m_files = files;
    m_fileRun = true;
    m_logName = QStringLiteral("MainWindow::importNonCPAPFiles");
}

CpapImportRun::~CpapImportRun()
{
    if (s_running == this)
        s_running = nullptr;
    m_loader->setContext(nullptr);
    // The context may still name one of them.
    m_context.reset();
    qDeleteAll(m_droppedMachines);
}

void CpapImportRun::abortRunning(const QString &by)
{
    if (!s_running)
        return;
    s_running->m_loader->abortImport();
    s_running->m_outcome.abortedBy = by;
}

ImportContext *CpapImportRun::context() const
{
    return m_context.get();
}

bool CpapImportRun::begin()
{
    DatabaseManager &db = DatabaseManager::instance();
    qDebug().noquote() << m_logName << "starting entire import transaction";
    if (!db.transaction()) {
        const QSqlError error = db.lastError();
        warnQuoted(m_logName + QStringLiteral("() - Failed to start database transaction:"), error.text());
        const int code = DatabaseManager::sqliteCode(error);
        m_outcome.result = -1;
        m_outcome.failure = code == DatabaseManager::SqliteBusy || code == DatabaseManager::SqliteLocked
            ? Failure::DatabaseLocked
            : Failure::DatabaseUnwritable;
        m_outcome.error = error.text();
        m_outcome.errorCode = code;
        return false;
    }
    // Only speed depends on it: the import goes on with the usual settings when it fails.
    db.useImportSettings();
    m_before = std::make_unique<Snapshot>(m_profile);
    if (m_rebuild && !m_rebuild->setAside(m_loader)) {
        const QSqlError error = db.lastError();
        db.rollback();
        m_rebuild->finish(false);
        warnQuoted(m_logName + QStringLiteral("() - Failed to set the stored sessions aside for the rebuild:"),
                   error.text());
        m_outcome.result = -1;
        m_outcome.failure = Failure::DatabaseUnwritable;
        m_outcome.error = error.text();
        m_outcome.errorCode = DatabaseManager::sqliteCode(error);
        return false;
    }
    return true;
}

int CpapImportRun::open()
{
    m_loader->setSummariesCalculated(false);
    // On this thread: a loader may tell its progress from its tasks'.
    m_flushed.start();
    const QMetaObject::Connection flushing = QObject::connect(m_loader, &MachineLoader::setProgressValue,
                                                              m_context.get(), [this] { flushWhenDue(); });
    m_outcome.result = m_fileRun ? m_loader->OpenFiles(m_files) : m_loader->Open(m_path);
    QObject::disconnect(flushing);
    m_abortedWhileReading = m_loader->abortRequested();
    return m_outcome.result;
}

bool CpapImportRun::completeStore()
{
    bool stored = true;
    const QList<Machine *> machines = storedMachinesOf(m_profile, m_loader);
    // A file run's days were summarised by the store; the rest of the profile follows the commit.
    if (!m_fileRun && !m_loader->summariesCalculated()) {
        for (Machine *machine : std::as_const(machines))
            stored = machine->repairStoredSummaries() && stored;
        stored = m_profile->calculateDailySummaries() && stored;
    }
    // Every machine of the loader is stamped, not only the one on this card.
    const QDateTime now = QDateTime::currentDateTime();
    MachineRepository repository;
    for (Machine *machine : std::as_const(machines)) {
        machine->m_info.lastimported = now;
        MachineRecord row = repository.findById(machine->m_databaseId);
        if (row.id > 0) {
            row.last_imported = now.toString(Qt::ISODate);
            stored = repository.update(row) && stored;
        }
    }
    return stored;
}

const CpapImportRun::Outcome &CpapImportRun::finish()
{
    DatabaseManager &db = DatabaseManager::instance();
    int result = m_outcome.result;
    bool finalized = m_context->FinalizeImport();
    // What a rebuild read takes the place of what was set aside, before the summaries follow.
    if (m_rebuild && finalized && result >= 0 && !db.transactionLost()) {
        finalized =
            m_rebuild->settle(m_abortedWhileReading, [this](int done, int total) { finishingStep(done, total); });
        // What gave way to a session kept was not imported.
        if (finalized)
            result = qMax(0, result - m_rebuild->gaveWay());
    }

    bool stored = finalized;
    if (result > 0 && finalized && !db.transactionLost())
        stored = completeStore() && stored;

    // A failed Open keeps nothing: what it or the finalising step wrote goes with the rollback.
    // OpenFiles stops at a file it cannot read; the files before it are kept.
    const bool openFailed = !m_fileRun && result < 0;
    // A device the run met for the first time and stored nothing of is not kept either.
    QList<Machine *> unused;
    if (!openFailed && m_before && !db.transactionLost()) {
        MachineRepository repository;
        for (Machine *machine : m_before->madeByRun()) {
            if (!machine->sessionList().isEmpty())
                continue;
            unused.append(machine);
            if (machine->m_databaseId > 0 && !repository.remove(machine->m_databaseId))
                stored = false;
        }
    }
    QString storeError;
    int storeCode = 0;
    if (db.transactionLost() || !db.transactionFailure().isEmpty()) {
        // The database failed the run, whatever the loader made of it: that is what the user is told.
        storeError = db.transactionFailure();
        storeCode = db.transactionFailureCode();
        if (storeError.isEmpty())
            storeError = QStringLiteral("the database ended the import's transaction");
        warnQuoted(m_logName + QStringLiteral("() - Failed to store the imported data:"), storeError);
    } else if (!openFailed && !stored) {
        storeError = db.lastError().text();
        storeCode = DatabaseManager::sqliteCode(db.lastError());
        if (storeError.trimmed().isEmpty())
            storeError = QStringLiteral("the imported sessions could not be stored");
        warnQuoted(m_logName + QStringLiteral("() - Failed to store the imported data:"), storeError);
    } else if (!openFailed) {
        qDebug().noquote() << m_logName << "committing import transaction";
        if (m_beforeCommit)
            m_beforeCommit();
        if (!db.commit()) {
            storeError = db.lastError().text();
            storeCode = DatabaseManager::sqliteCode(db.lastError());
            warnQuoted(m_logName + QStringLiteral("() - Failed to commit database transaction:"), storeError);
        } else {
            moveLogIntoFile();
        }
    }
    const bool storeFailed = !storeError.isEmpty();
    if (openFailed || storeFailed) {
        db.rollback();
        // What the run made goes first, then the loader puts back what the run replaced.
        if (m_before)
            m_before->restore();
        m_context->SettlePurgedSessions(false);
        if (m_rebuild)
            m_rebuild->finish(false);
        m_loader->finishRun(false);
        if (m_before)
            dropMachines(m_before->madeByRun());
        qWarning().noquote() << QStringLiteral("%1 rolled back the import from %2; no data was stored")
                                    .arg(m_logName, terminalSafe(source()));
        result = qMin(result, -1);
    } else {
        // Files that gave nothing new change no day.
        const bool changed = !m_before || m_before->sessionsChanged();
        m_context->SettlePurgedSessions(true);
        if (m_rebuild)
            m_rebuild->finish(true);
        m_loader->finishRun(true);
        dropMachines(unused);
        if (m_fileRun && result > 0 && changed)
            recalculateSummaries();
    }

    m_outcome.result = result;
    if (storeFailed) {
        m_outcome.failure = Failure::NotStored;
        m_outcome.error = storeError;
        m_outcome.errorCode = storeCode;
    } else if (result >= 0) {
        // Recordings skipped for another under their id: the rest was kept, and the user is told.
        m_outcome.skippedRecordings = sharedIdText(m_context->sharedIds(), source());
    }
    return m_outcome;
}

namespace {

// A recording's start as the window shows days and times.
QString startText(qint64 ms)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(ms);
    return QLocale().toString(start.date(), shortDateFormat) + QLatin1Char(' ')
        + start.toString(QStringLiteral("HH:mm:ss"));
}

// "the recording starting <start>", or "a recording" when its start is not known.
QString recordingText(qint64 start)
{
    return start < 0 ? QCoreApplication::translate("CpapImportRun", "a recording")
                     : QCoreApplication::translate("CpapImportRun", "the recording starting %1").arg(startText(start));
}

} // namespace

QString CpapImportRun::sharedIdText(const QList<SharedId> &shared, const QString &location)
{
    if (shared.isEmpty())
        return QString();
    const SharedId &first = shared.first();
    const QString read = first.read.isEmpty() ? location : first.read.join(QStringLiteral(", "));
    // The stored one's files as its notes name them, where they lie in the location now: a name
    // that is not there would send the user looking for nothing.
    QStringList held;
    const QFileInfo place(location);
    for (const QString &name : first.held) {
        const QString path = place.isDir() ? QDir(location).filePath(name) : QString();
        if (!path.isEmpty() && QFileInfo::exists(path))
            held << QDir::toNativeSeparators(path);
    }
    const QString id = first.serial.isEmpty()
        ? QCoreApplication::translate("CpapImportRun", "id %1").arg(first.id)
        : QCoreApplication::translate("CpapImportRun", "id %1 of machine %2").arg(first.id).arg(first.serial);
    QString skipped = recordingText(first.start);
    skipped[0] = skipped.at(0).toUpper();
    QString kept = recordingText(first.heldStart);
    if (!held.isEmpty())
        kept += QCoreApplication::translate("CpapImportRun", " (read from %1)").arg(held.join(QStringLiteral(", ")));
    QString text = first.stored
        ? QCoreApplication::translate("CpapImportRun",
                                      "%1 in %2 was not stored: %3, stored by an earlier import, holds its id (%4).")
              .arg(skipped, QDir::toNativeSeparators(read), kept, id)
        : QCoreApplication::translate("CpapImportRun",
                                      "%1 in %2 was not stored: %3, read by this import, has the same id (%4) and "
                                      "was stored.")
              .arg(skipped, QDir::toNativeSeparators(read), kept, id);
    text += QLatin1Char(' ')
        + QCoreApplication::translate("CpapImportRun",
                                      "A machine keeps one recording for each id, so this one stays unstored while "
                                      "that one is stored, and every import of these files says so again. If both "
                                      "recordings are yours, tell the developers.");
    if (shared.size() > 1)
        text += QStringLiteral(" ")
            + QCoreApplication::translate("CpapImportRun",
                                          "%n more recording(s) met the same fault; the log names them.", "",
                                          int(shared.size() - 1));
    return text;
}

void CpapImportRun::finishingStep(int done, int total)
{
    emit m_loader->setProgressMax(total);
    emit m_loader->setProgressValue(done);
    processEvents();
}

void CpapImportRun::flushWhenDue()
{
    if (m_flushed.isValid() && !m_flushed.hasExpired(kFlushMs))
        return;
    DatabaseManager::instance().flushWrites();
    m_flushed.start();
}

void CpapImportRun::processEvents()
{
    flushWhenDue();
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void CpapImportRun::moveLogIntoFile()
{
    // The shared connection would do it at its next commit, whenever that is, holding the
    // window as long; a private one does it now while the window's events go on.
    std::future<bool> moved =
        std::async(std::launch::async, [] { return DatabaseManager::instance().checkpointPrivately(); });
    while (moved.wait_for(std::chrono::milliseconds(kTurnMs)) != std::future_status::ready) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    moved.get();
}

void CpapImportRun::dropMachines(const QList<Machine *> &machines)
{
    for (Machine *machine : machines) {
        // Still in the profile: the loader may have taken it out already.
        if (!m_profile->GetMachines(MT_UNKNOWN).contains(machine))
            continue;
        qDebug().noquote() << m_logName << "drops the device it made without storing anything:" << machine->loaderName()
                           << machine->serial();
        machine->m_databaseId = 0;
        m_profile->removeMachine(machine);
        m_droppedMachines.append(machine);
    }
}

void CpapImportRun::recalculateSummaries()
{
    // The run's own days were summarised inside it: a failure here leaves the rest of the
    // profile's summaries as they were, and loses no data.
    DatabaseManager &db = DatabaseManager::instance();
    bool done = db.transaction();
    if (done) {
        done = m_profile->calculateDailySummaries();
        if (done)
            done = db.commit();
        if (!done)
            db.rollback();
    }
    if (!done)
        qWarning().noquote() << m_logName
                + QStringLiteral(
                      ": the daily summaries could not be recalculated after "
                      "the import from %1")
                      .arg(terminalSafe(source()));
}

QString CpapImportRun::source() const
{
    if (!m_fileRun)
        return m_path;
    if (m_files.size() == 1)
        return m_files.first();
    return QStringLiteral("%1 files starting with %2").arg(m_files.size()).arg(m_files.value(0));
}
