#include "DormLib/profiles/profile.h"

#include "DormLib/common/progressDialog.h"
#include "DormLib/database/dailySummaryRepository.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/deviceTimeCorrectionRepository.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/database/sessionRepository.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/journalMigration.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/profiles/userInfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QSet>
#include <QTimeZone>

namespace {

const QString kClockDriftReason = QStringLiteral("Migrated from legacy clockDrift preference");

void showMessage(ProgressDialog *progress, const char *text)
{
    if (progress)
        progress->setMessage(QCoreApplication::translate("Profile", text));
}

bool isDataMachine(MachineType type)
{
    return type == MT_CPAP || type == MT_OXIMETER || type == MT_SLEEPSTAGE || type == MT_POSITION;
}

// Dates on which a machine filed sessions that its day does not show: another machine of its type
// recorded there too.
QSet<QDate> sharedDates(const QList<Machine *> &machines)
{
    QSet<QDate> dates;
    for (const Machine *machine : machines) {
        for (auto it = machine->m_days.cbegin(); it != machine->m_days.cend(); ++it) {
            if (it.value() && it.value()->machine(machine->type()) != machine)
                dates.insert(it.key());
        }
    }
    return dates;
}

// The dates whose daily summary rows can hold the machine's stored sessions, whatever zone filed
// them and wherever the day split: up to two days either side of each session's UTC dates.
QSet<QDate> storedDates(const Machine *machine)
{
    QSet<QDate> dates;
    if (machine->m_databaseId <= 0)
        return dates;
    const auto dateOf = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).date(); };
    for (const SessionRecord &row : SessionRepository().findByMachine(machine->m_databaseId)) {
        const QDate start = dateOf(row.start_time);
        // A session spans hours: a stored end far off is no reason to hold back weeks of rows.
        const QDate end = qBound(start, dateOf(row.end_time), start.addDays(2));
        for (QDate date = start.addDays(-2); date <= end.addDays(2); date = date.addDays(1))
            dates.insert(date);
    }
    return dates;
}

} // namespace

void Profile::LoadMachineData(ProgressDialog *progress)
{
    m_dayRowsFailure.clear();
    writeLockFile();

    const QString userName = user->userName();
    ProfileRepository profiles;
    const ProfileRecord existing = profiles.findByUsername(userName);
    if (existing.id != 0) {
        qDebug() << "Profile::LoadMachineData() - Profile" << userName << "already in database with ID" << existing.id;
    } else {
        qDebug() << "Profile::LoadMachineData() - Profile" << userName << "not in database, creating it";
        ProfileRecord record;
        record.username = userName;
        record.data_folder = QStringLiteral("%PROFDIR%/") + userName;
        const qint64 id = profiles.create(record);
        if (id <= 0)
            qWarning() << "Profile::LoadMachineData() - Failed to create profile" << userName << "in database";
        else
            qDebug() << "Profile::LoadMachineData() - Created profile in database with ID" << id;
    }

    const QList<Machine *> machines = m_machlist;
    QList<Machine *> outdated;
    for (Machine *machine : machines) {
        if (!machine)
            continue;
        if (machine->m_databaseId == 0) {
            if (machine->SaveToDatabase())
                qDebug() << "Profile::LoadMachineData() - Saved machine" << machine->loaderName() << machine->serial()
                         << "to database with ID" << machine->m_databaseId;
            else
                qWarning() << "Profile::LoadMachineData() - Failed to save machine" << machine->loaderName()
                           << machine->serial() << "to database";
        }
        const MachineType type = machine->type();
        if (type != MT_UNKNOWN && type != MT_JOURNAL && int(type) != 99 && machine->m_databaseId > 0)
            machine->loadClockCorrections();

        const MachineLoader *loader = lookupLoaderByName(machine->loaderName());
        if (loader && machine->m_info.dataversion < loader->loaderVersion()) {
            qDebug() << "LoadMachineData" << machine->loaderName() << "data format error, machine version"
                     << machine->m_info.dataversion << "loader version" << loader->loaderVersion();
            outdated.append(machine);
            continue;
        }
        machine->Load(progress);
    }
    // Upgraded once the others are loaded: the rebuild computes the daily summaries of every
    // machine's days.
    upgradeMachines(outdated, progress);
    if (m_refusedUpgrade)
        return;

    showMessage(progress, "Loading Channel Information");
    loadChannelStates();

    if (Journal::NeedsMigration(this)) {
        qDebug() << "Profile::LoadMachineData() - Journal data needs migration";
        showMessage(progress, "Migrating Journal Data to Database");
        Journal::MigrateToDatabase(this);
    }

    const qint64 profileId = profiles.findByUsername(userName).id;
    if (profileId < 1) {
        qWarning() << "Profile::LoadMachineData() - Cannot check daily summaries, profile not in database";
    } else {
        // A zone other than the one that stored the rows groups the sessions into other days, and
        // the rows of an earlier build carry no digest of their sessions.
        showMessage(progress, "Calculating Daily Summaries");
        if (!reconcileDailySummaries({}, &m_dayRowsFailure)) {
            // The opener says it, so a failure the database gave no words for still has some.
            if (m_dayRowsFailure.trimmed().isEmpty())
                m_dayRowsFailure = QStringLiteral("the database gave no reason");
            qWarning() << "Profile::LoadMachineData() - the daily summaries could not be brought in line with the "
                          "days; tried again at the next opening";
        }

        // Each repair runs once; a false result leaves its key unset so it is tried again next time.
        // Earlier imports summarised a date two machines of a type recorded for the machine filed
        // first, which need not be the one its day shows.
        if (!value(QStringLiteral("SharedDatesSummarised")).toBool()) {
            const QSet<QDate> shared = sharedDates(m_machlist);
            if (shared.isEmpty() || calculateDailySummaries(shared))
                (*this)[QStringLiteral("SharedDatesSummarised")] = true;
        }
        if (!value(QStringLiteral("RespiratoryEventsRepaired")).toBool()
            && repairRespiratoryEvents(profileId, progress))
            (*this)[QStringLiteral("RespiratoryEventsRepaired")] = true;
        if (!value(QStringLiteral("BmcSessionEndsRepaired")).toBool() && repairBmcSessionEnds(profileId, progress))
            (*this)[QStringLiteral("BmcSessionEndsRepaired")] = true;
        if (!value(QStringLiteral("SpO2BaselineMigrated")).toBool()) {
            const int option = oxi->baseSpO2Option();
            if (option >= 85 && option <= 99) {
                oxi->setSpo2BaselineMethod(3);
                oxi->setSpo2ManualBaseline(option);
            }
            if (recalculateOximetryEvents(progress, MT_UNKNOWN))
                (*this)[QStringLiteral("SpO2BaselineMigrated")] = true;
        }
    }

    migrateClockDrift();
}

void Profile::upgradeMachines(const QList<Machine *> &outdated, ProgressDialog *progress)
{
    QHash<const Machine *, QSet<QDate>> datesOf;
    for (const Machine *machine : outdated)
        datesOf.insert(machine, storedDates(machine));
    m_upgradesAhead = outdated;
    for (Machine *machine : outdated) {
        // Its own rows are its upgrade's to bring in line; those of the machines after it stay.
        m_upgradesAhead.removeOne(machine);
        m_heldBackDates.clear();
        for (const Machine *ahead : std::as_const(m_upgradesAhead))
            m_heldBackDates.unite(datesOf.value(ahead));
        if (progress)
            progress->hide();
        DataFormatError(machine);
        if (m_refusedUpgrade)
            break;
        if (progress)
            progress->show();
    }
    m_upgradesAhead.clear();
    m_heldBackDates.clear();
}

bool Profile::migrateClockDrift()
{
    const int drift = cpap->clockDrift();
    if (drift == 0)
        return true;
    const QList<Machine *> cpaps = GetMachines(MT_CPAP);
    if (cpaps.isEmpty())
        return true;
    Machine *machine = cpaps.first();
    if (machine->m_databaseId <= 0 || machine->m_days.isEmpty())
        return true;

    const QString from = machine->m_days.firstKey().toString(Qt::ISODate);
    const qint64 offsetMs = qint64(drift) * 1000;
    DeviceTimeCorrectionRepository corrections;
    // The row is stored at once but the setting only with the next save of the profile: after a
    // crash in between, the row is already there and must not be added a second time.
    for (const DeviceTimeCorrection &row : corrections.findActive(machine->m_databaseId)) {
        if (row.reason == kClockDriftReason && row.type == QLatin1String("offset")) {
            cpap->setClockDrift(0);
            qDebug() << "Profile::LoadMachineData() - clockDrift already migrated for machine"
                     << machine->serial() << "- clearing the setting";
            return true;
        }
    }

    DeviceTimeCorrection row;
    row.machine_id = machine->m_databaseId;
    row.date_from = from;
    row.type = QStringLiteral("offset");
    row.offset_ms = offsetMs;
    row.reason = kClockDriftReason;
    if (corrections.create(row) < 0) {
        qWarning() << "Profile::LoadMachineData() - Failed to migrate clockDrift; will retry on next load";
        return false;
    }
    cpap->setClockDrift(0);
    machine->loadClockCorrections();
    qDebug() << "Profile::LoadMachineData() - Migrated clockDrift" << offsetMs << "ms to open-ended offset row from"
             << from;
    return true;
}

bool Profile::calculateDailySummaries()
{
    return calculateSummariesOf(nullptr);
}

bool Profile::calculateDailySummaries(const QSet<QDate> &dates)
{
    return calculateSummariesOf(&dates);
}

bool Profile::calculateSummariesOf(const QSet<QDate> *dates)
{
    qDebug() << "Profile::calculateDailySummaries() - CALLED";
    const qint64 profileId = ProfileRepository().findByUsername(user->userName()).id;
    if (profileId == 0) {
        qWarning() << "Profile::calculateDailySummaries() - Profile not in database";
        return false;
    }
    DailySummaryRepository summaries;
    int calculated = 0, failed = 0, totalDays = 0, noDay = 0, noSessions = 0, notCPAP = 0;
    for (Machine *machine : std::as_const(m_machlist)) {
        if (!machine) {
            qDebug() << "Profile::calculateDailySummaries() - Skipping null machine";
            continue;
        }
        if (!isDataMachine(machine->type())) {
            ++notCPAP;
            continue;
        }
        for (auto it = machine->m_days.cbegin(); it != machine->m_days.cend(); ++it) {
            if ((dates && !dates->contains(it.key())) || m_heldBackDates.contains(it.key()))
                continue;
            ++totalDays;
            Day *day = it.value();
            if (!day) {
                qDebug() << "Profile::calculateDailySummaries() - Skipping null day";
                ++noDay;
                continue;
            }
            if (!day->hasEnabledSessions()) {
                qDebug() << "Profile::calculateDailySummaries() - Skipping day" << it.key() << "- no enabled sessions";
                ++noSessions;
                continue;
            }
            day->openSummary();
            if (summaries.calculateAndStoreFromDay(day, profileId)) {
                ++calculated;
            } else {
                // The repository also refuses a day without therapy hours (a sleep-stage or position
                // night), which is no failure.
                if (day->hours(MT_CPAP) > 0 || day->hours(MT_OXIMETER) > 0) {
                    qWarning() << "Profile::calculateDailySummaries() - Failed to store summary for day" << it.key();
                    ++failed;
                } else {
                    qDebug() << "Profile::calculateDailySummaries() - No summary for day" << it.key()
                             << "- no therapy hours";
                }
            }
        }
    }
    qDebug() << "Profile::calculateDailySummaries() - Summary: calculated" << calculated << "days, totalDays"
             << totalDays << ", skipped (noDay" << noDay << ", noSessions" << noSessions << ", notCPAP" << notCPAP
             << ")";
    return failed == 0;
}

bool Profile::reconcileDailySummaries(const QSet<QDate> &dates, QString *failure)
{
    const qint64 profileId = ProfileRepository().findByUsername(user->userName()).id;
    if (profileId == 0) {
        if (!dates.isEmpty())
            qWarning() << "Profile::reconcileDailySummaries() - Profile not in database";
        return dates.isEmpty();
    }
    DatabaseManager &db = DatabaseManager::instance();
    // A year of rows is written at once when they were stored by another build or zone.
    const bool own = !db.isInTransaction() && db.transaction();
    const bool reconciled = DailySummaryRepository().reconcile(profileId, m_dayMap, dates, m_heldBackDates);
    if (reconciled && (!own || db.commit()))
        return true;
    // Read before the rollback forgets it.
    if (failure)
        *failure = db.transactionFailure().isEmpty() ? db.lastError().text() : db.transactionFailure();
    if (!own)
        return false;
    db.rollback();
    qWarning() << "Profile::reconcileDailySummaries() - the daily summaries were left as they were";
    return false;
}

void Profile::loadChannelStates()
{
    if (loadChannelsFromDatabase()) {
        qDebug() << "Profile: Channels loaded from database";
    } else {
        qDebug() << "Profile: No channels in database, attempting migration from channels.dat";
        if (migrateChannelsToDatabase()) {
            qDebug() << "Profile: Migration complete, channels now in database";
        } else {
            qDebug() << "Profile: No channels.dat file, initializing channels from schema registry";
            if (initializeChannelsFromSchema()) {
                qDebug() << "Profile: Channels initialized from schema registry";
            } else {
                qDebug() << "Profile: Loading channels from channels.dat (no migration)";
                LoadChannels();
            }
        }
    }
    applyOximetryThresholds();
}
