// ResmedLoader::Open: the import of one card or one machine backup folder.

#include "DormLib/loaders/resmed/resmedLoader.h"

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/fileUtils.h"
#include "DormLib/common/localClock.h"
#include "DormLib/common/formatting.h"
#include "DormLib/common/logger.h"
#include "DormLib/database/machineRepository.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/importStore.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/loaders/resmed/resmedEDFInfo.h"
#include "DormLib/loaders/resmed/resmedFiles.h"
#include "DormLib/loaders/resmed/resmedIdentification.h"
#include "DormLib/loaders/resmed/resmedStr.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>

#include <memory>

namespace {

const QString kStrName = QStringLiteral("STR.edf");

QDate strStart(const ResMedEDFInfo *edf)
{
    return edf->edfHdr.startDate.date();
}

// One data record per day; a count of -1 (written while recording) means none.
qint64 strDays(const ResMedEDFInfo *edf)
{
    return qMax<qint64>(0, edf->edfHdr.numDataRecords);
}

void releaseReaders(STRmap &strMap)
{
    for (STRFile &entry : strMap) {
        delete entry.edf;
        entry.edf = nullptr;
    }
}

bool makeBackupFolder(const QString &folder, const char *warning)
{
    QDir dir(folder);
    if (dir.exists() || dir.mkpath(QStringLiteral(".")))
        return true;
    qWarning() << warning << folder;
    return false;
}

// Card root and DATALOG folder of the path Open was given: the card root, the same with a
// trailing separator, or its DATALOG folder, with either separator. Both results end with "/".
void splitCardPath(const QString &path, QString &cardRoot, QString &datalog)
{
    QString normal = path;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (normal.endsWith(QLatin1Char('/')))
        normal.chop(1);
    const int slash = normal.lastIndexOf(QLatin1Char('/'));
    if (normal.mid(slash + 1) == QLatin1String("DATALOG")) {
        datalog = normal + QLatin1Char('/');
        cardRoot = slash < 0 ? QStringLiteral(".") : normal.left(slash);
    } else {
        datalog = normal + QStringLiteral("/DATALOG/");
        cardRoot = normal;
    }
    cardRoot += QLatin1Char('/');
}

// Older STR backups are named with a two-digit year ("STR-240301.edf"); gives such a file the
// eight-digit date of its map entry. Only files in the machine's STR_Backup folder are renamed,
// and never onto a name that a file has or a staged copy will have.
void renameShortStrBackup(const QString &fileName, const QDate &date, const QString &strBackupFolder,
                          const BackupBatch &batch)
{
    if (!QFileInfo(fileName).absolutePath().startsWith(QDir(strBackupFolder).absolutePath()))
        return;
    const int from = fileName.lastIndexOf(QLatin1String("STR-"));
    if (from < 0)
        return;
    const int digits = from + 4;
    const int to = fileName.indexOf(QLatin1String(".edf"), digits);
    if (to < 0 || to - digits != 6)
        return;
    const QString newName = fileName.left(digits) + date.toString(QStringLiteral("yyyyMMdd")) + fileName.mid(to);
    qDebug() << "ResmedLoader::Open: Renaming" << fileName << "to" << newName;
    // rename never replaces an existing file.
    if (batch.isStaged(newName) || !QFile::rename(fileName, newName))
        qWarning() << "Rename Failed";
}

// Whether a machine's backup folder holds an STR file of the serial with at least one day,
// other than except.
bool holdsUsableStr(const QString &backupFolder, const QString &serial, const QString &except)
{
    if (backupFolder.isEmpty())
        return false;
    QStringList candidates{backupFolder + kStrName, backupFolder + kStrName + QStringLiteral(".gz")};
    const QFileInfoList dated = QDir(backupFolder + QStringLiteral("STR_Backup"))
                                    .entryInfoList({QStringLiteral("STR*.edf"), QStringLiteral("STR*.edf.gz")},
                                                   QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : dated)
        candidates << file.absoluteFilePath();
    for (const QString &candidate : std::as_const(candidates)) {
        if (!QFileInfo::exists(candidate) || QFileInfo(candidate) == QFileInfo(except))
            continue;
        const std::unique_ptr<ResMedEDFInfo> edf(openSTRFile(candidate, serial));
        if (edf && strDays(edf.get()) > 0)
            return true;
    }
    return false;
}

// The machine's days before firstDay (and from ignoreBefore on, when valid) that an earlier
// import left without waveforms (every session summary-only) or without settings.
void partlyImportedDays(Machine *machine, const QDate &ignoreBefore, const QDate &firstDay, QSet<QDate> &summaryDays,
                        QSet<QDate> &noSettingsDays)
{
    for (auto it = machine->m_days.cbegin(); it != machine->m_days.cend() && it.key() < firstDay; ++it) {
        if (!it.value() || (ignoreBefore.isValid() && it.key() < ignoreBefore))
            continue;
        bool any = false;
        bool allSummaries = true;
        bool withoutSettings = false;
        for (const Session *s : it.value()->sessions()) {
            if (s->machine() != machine)
                continue;
            any = true;
            allSummaries = allSummaries && s->summaryOnly();
            withoutSettings = withoutSettings || s->noSettings();
        }
        if (any && allSummaries)
            summaryDays.insert(it.key());
        else if (withoutSettings)
            noSettingsDays.insert(it.key());
    }
}

} // namespace

// What one run of Open carries from step to step.
struct ResmedImportRun
{
    // The card root and its DATALOG folder, both ending with "/".
    QString cardRoot;
    QString datalog;
    MachineInfo info;
    QHash<QString, QString> identification;
    // The identification file was read with its damaged lines left out.
    bool identificationDamaged = false;
    ImportSettings *settings = nullptr;
    bool compress = false;

    // The STR file the import stands on and its reader; no reader when the card's is unusable
    // and the backup's STR files are used instead.
    QString strPath;
    std::unique_ptr<ResMedEDFInfo> strEdf;

    Machine *machine = nullptr;
    // The machine was made by this run and leaves the profile again when the run fails early.
    bool created = false;
    // The backup folder of the machine known before this run (empty for a new one).
    QString knownBackup;
    bool importingFromBackup = false;
    QDate firstDay{2010, 1, 1};
    QDate ignoreBefore;
    // Earlier days read again: all summaries, stored without settings, and of those the days
    // STR.edf now has a record of.
    QSet<QDate> summaryDays;
    QSet<QDate> noSettingsDays;
    QSet<QDate> refreshDays;
    // Earlier days stored without notes of what they were read from (a package without them):
    // read again where the card covers them, which notes them.
    QSet<QDate> unnotedDays;
    // The files each stored night of the machine was read from.
    ImportedFiles imported;
    // The first night with a reading skipped for another under its id: not read through.
    QDate skippedFrom;

    QString dataPath;
    QString backupFolder;
    bool doBackup = false;
    // What of the card's backup could not be made, for one warning that says so.
    bool backupFolderMade = true;
    int notBackedUp = 0;
    // The backup copies of this run, put in place together at its end; discarded with the run
    // when it fails or is aborted.
    BackupBatch backup;
};

int ResmedLoader::Open(const QString &path)
{
    // A caller that did not settle the last run kept it.
    if (purgedAny())
        finishPurge(true);
    resetStatistics();
    m_purgedIds.clear();
    m_keptCopies.clear();
    loadNotedSessions(nullptr);
    qDebug() << "ResmedLoader::Open starting ( with " << path << ")";

    // The clock this run reads the device's times on, put back to the plain one when it ends.
    EDFInfo::ClockScope clock;
    ResmedImportRun run;
    if (!readCardIdentity(path, run) || !checkStrFile(run) || !prepareMachine(run))
        return -1;
    backupIdentificationFiles(run);
    if (!readStrFiles(run, clock))
        return -1;
    if (!catalogueDatalogFiles(run))
        return 0;
    emit updateMessage(tr("Queueing Import Tasks..."));
    processPendingEvents();
    if (!saveMachineRow(run))
        return -1;
    int stored = 0;
    if (queueDayTasks(run)) {
        stored = runDayTasks(run.machine);
        if (stored >= 0 && !storeImportedFiles(run))
            stored = -1;
    }
    const int result = settleRun(stored);
    if (result < 0)
        return result;
    // What is kept of an aborted run keeps its backup copies, or a rebuild would lose it.
    commitBackup(run);
    qDebug() << "ResmedLoader::Open: Total new Sessions " << result;
    // The next run reads from the purge date on: after an abort the nights from there are not all
    // read again yet, and a night with a skipped reading is never read through.
    QDate &purged = run.machine->m_info.purgedate;
    if (!abortRequested())
        purged = QDate();
    if (run.skippedFrom.isValid() && (!purged.isValid() || run.skippedFrom < purged))
        purged = run.skippedFrom;
    if (!storePurgeDate(run.machine)) {
        qWarning() << "ResmedLoader::Open: The machine's purge date could not be stored - the import is not kept";
        return -1;
    }
    return result;
}

bool ResmedLoader::readCardIdentity(const QString &path, ResmedImportRun &run)
{
    splitCardPath(path, run.cardRoot, run.datalog);

    if (!QDir(run.datalog).exists()) {
        qDebug() << "ResmedLoader::Open: Missing DATALOG in" << path;
        return false;
    }
    m_abort = false;

    run.info = defaultInfo();
    QString damage;
    if (!parseIdentificationFile(run.cardRoot, run.info, run.identification, &damage)) {
        qDebug() << "ResmedLoader::Open: Failed to parse Identification file";
        qWarning().noquote() << "ResmedLoader::Open:" << damage << "- nothing was imported";
        return false;
    }
    const MachineInfo &info = run.info;
    qDebug() << "ResmedLoader::Open Info:" << info.series << info.model << info.modelnumber << info.serial;
    if (info.serial.isEmpty()) {
        qDebug() << "ResmedLoader::Open: ResMed Data card is missing serial number in Indentification.tgt";
        qWarning().noquote() << "ResmedLoader::Open:" << identificationFilePath(run.cardRoot)
                             << "gives no serial number - nothing was imported";
        return false;
    }
    if (!damage.isEmpty()) {
        // What it gives of the device is whole: the import goes on, and the run says the file.
        qWarning().noquote() << "ResmedLoader::Open:" << damage << "- those lines are left out";
        run.identificationDamaged = true;
        noteSkippedFile(identificationFilePath(run.cardRoot), damage, QDate());
    }
    if (!p_profile) {
        qWarning() << "ResmedLoader::Open: No profile is open to import into";
        return false;
    }
    run.settings = p_profile->session;
    return true;
}

bool ResmedLoader::checkStrFile(ResmedImportRun &run)
{
    const QString plainStr = run.cardRoot + kStrName;
    const QString packedStr = plainStr + QStringLiteral(".gz");
    run.compress = run.settings->compressBackupData();
    QString chosenStr;
    for (const QString &candidate :
         run.compress ? QStringList{packedStr, plainStr} : QStringList{plainStr, packedStr}) {
        if (QFileInfo::exists(candidate)) {
            chosenStr = candidate;
            break;
        }
    }
    if (chosenStr.isEmpty()) {
        qDebug() << "ResmedLoader::Open: Missing STR.edf file";
        return false;
    }

    run.machine = ImportStore::findMachine(p_profile, run.info);
    run.created = !run.machine;
    run.knownBackup = run.machine ? run.machine->getBackupPath() : QString();
    run.importingFromBackup = !run.knownBackup.isEmpty() && QDir(run.cardRoot) == QDir(run.knownBackup);
    // A card is read from its plain STR.edf, as the device writes it.
    run.strPath = run.importingFromBackup || !QFileInfo::exists(plainStr) ? chosenStr : plainStr;
    QString unusable;
    run.strEdf.reset(openSTRFile(run.strPath, run.info.serial, &unusable, identificationFilePath(run.cardRoot)));
    if (run.strEdf && strDays(run.strEdf.get()) == 0) {
        unusable = QStringLiteral("holds no day");
        run.strEdf.reset();
    }
    if (!run.strEdf) {
        // Without the summary file the nights would be stored without settings, and the
        // machine's last day would hide the others from the next import.
        if (!run.machine || !holdsUsableStr(run.knownBackup, run.info.serial, run.strPath)) {
            qWarning().noquote() << "ResmedLoader::Open: The summary file" << run.strPath << unusable
                                 << "- nothing was imported";
            return false;
        }
        qWarning().noquote() << "ResmedLoader::Open: The summary file" << run.strPath << unusable
                             << "- the summary files of the machine's backup are used instead";
    }
    return true;
}

bool ResmedLoader::prepareMachine(ResmedImportRun &run)
{
    if (run.machine) {
        qDebug() << "ResmedLoader::Open: We have seen this machime";
        ImportStore::findOrCreateMachine(p_profile, run.info);
        const QDate lastDay = run.machine->m_lastDay;
        const QDate purged = run.machine->m_info.purgedate;
        if (lastDay.isValid())
            run.firstDay = lastDay;
        if (purged.isValid() && (!lastDay.isValid() || purged < lastDay))
            run.firstDay = purged;
    } else {
        qDebug() << "VNew device or just purged";
        p_profile->applyDefaultSettings();
        run.machine = ImportStore::findOrCreateMachine(p_profile, run.info);
    }
    const ImportSettings &settings = *run.settings;
    run.ignoreBefore = settings.ignoreOlderSessions() ? settings.ignoreOlderSessionsDate().date() : QDate();
    if (run.ignoreBefore.isValid() && run.ignoreBefore > run.firstDay)
        run.firstDay = run.ignoreBefore;
    qDebug() << "ResmedLoader::Open: First day to import: " << run.firstDay.toString(Qt::TextDate);

    // Earlier days the machine holds only in part are read again: summaries that may now get
    // their files, and sessions stored without settings that STR.edf may now give.
    m_changedNights.clear();
    m_unnotedOfNight.clear();
    m_unnotedMoved = false;
    if (!run.created) {
        partlyImportedDays(run.machine, run.ignoreBefore, run.firstDay, run.summaryDays, run.noSettingsDays);
        // Stored nights whose card files changed are read again, whatever their age.
        run.imported.load(run.machine->m_databaseId);
        loadNotedSessions(run.machine);
        for (const QDate &day : changedNights(run.datalog, run.imported)) {
            if (!run.ignoreBefore.isValid() || day >= run.ignoreBefore)
                m_changedNights.insert(day);
        }
        // None of an older copy's files takes the place of one the backup holds.
        if (run.imported.passedKeptCopies() && context())
            context()->NoteKeptCopyPassedOver();
        run.unnotedDays = unnotedDays(run.machine, run.ignoreBefore, run.firstDay, run.imported);
        placeUnnotedSessions(run.machine, run.datalog, run.strEdf.get(), run.ignoreBefore);
        for (auto it = m_unnotedOfNight.cbegin(); it != m_unnotedOfNight.cend(); ++it) {
            if (it.key() < run.firstDay)
                run.unnotedDays.insert(it.key());
        }
    }
    m_skippedNights.start(run.ignoreBefore);
    if (!run.created && run.strEdf) {
        for (const QDate &day : strDaysOfUse(*run.strEdf, run.firstDay)) {
            if (!run.summaryDays.contains(day) && !run.noSettingsDays.contains(day) && !m_changedNights.contains(day)
                && !run.unnotedDays.contains(day))
                m_skippedNights.addOlderStrDay(day);
        }
    }

    // Device names reach the disk only through the machine's own folders.
    run.dataPath = run.machine->getDataPath();
    run.backupFolder = run.machine->getBackupPath();
    if (run.dataPath.isEmpty() || run.backupFolder.isEmpty()) {
        qWarning() << "ResmedLoader::Open: No safe data folder for the machine" << run.info.serial
                   << "- nothing imported";
        dropCreatedMachine(run);
        return false;
    }
    // A machine made anew for a folder that is where its backup goes (left from an earlier one),
    // or a card kept in a folder inside the backup: copying it would put the card in twice.
    run.importingFromBackup = run.importingFromBackup || QDir(run.cardRoot) == QDir(run.backupFolder)
        || canonicallyInside(run.cardRoot, run.backupFolder);
    run.doBackup = settings.backupCardData() && !run.importingFromBackup;

    for (auto it = run.identification.constBegin(); it != run.identification.constEnd(); ++it)
        run.machine->m_info.properties[it.key()] = it.value();
    return true;
}

void ResmedLoader::dropCreatedMachine(ResmedImportRun &run)
{
    if (!run.created)
        return;
    p_profile->removeMachine(run.machine);
    delete run.machine;
    run.machine = nullptr;
}

void ResmedLoader::backupIdentificationFiles(ResmedImportRun &run)
{
    if (!run.doBackup)
        return;
    const QString &cardRoot = run.cardRoot;
    const QString &backupFolder = run.backupFolder;
    run.backupFolderMade = makeBackupFolder(backupFolder, "Could not create ResMed backup directory");
    makeBackupFolder(backupFolder + QStringLiteral("STR_Backup"), "Could not create ResMed STR backup directory");
    makeBackupFolder(backupFolder + QStringLiteral("DATALOG"), "Could not create ResMed DATALOG backup directory");

    // A damaged identification file does not take the place of the backup's copy, nor does the
    // card's checksum of it; a first backup takes it, as the only copy there is.
    const QString damaged =
        run.identificationDamaged ? QFileInfo(identificationFilePath(cardRoot)).fileName() : QString();
    const bool keepCopy = !damaged.isEmpty() && QFileInfo::exists(backupFolder + damaged);
    if (keepCopy)
        qDebug().noquote() << "ResmedLoader::Open: the backup keeps its copy of" << damaged;

    // Both identification files a card holds are kept: the JSON one is what identified it.
    for (const QString &ext : {QStringLiteral("json"), QStringLiteral("tgt")}) {
        const QString name = QStringLiteral("Identification.") + ext;
        if (!QFileInfo::exists(cardRoot + name) || (keepCopy && name == damaged))
            continue;
        if (!run.backup.stage(cardRoot + name, backupFolder + name)) {
            qWarning() << "Could not copy" << cardRoot + name << "to backup" << backupFolder + name;
            ++run.notBackedUp;
        }
    }
    // Not every card has a checksum file.
    const QString crc = QStringLiteral("Identification.crc");
    if (!keepCopy && QFileInfo::exists(cardRoot + crc) && !run.backup.stage(cardRoot + crc, backupFolder + crc)) {
        qWarning() << "Could not copy" << cardRoot + crc << "to backup" << backupFolder;
        ++run.notBackedUp;
    }
}

bool ResmedLoader::readStrFiles(ResmedImportRun &run, EDFInfo::ClockScope &clock)
{
    resdayList.clear();
    emit updateMessage(tr("Locating STR.edf File(s)..."));
    processPendingEvents();

    STRmap strMap;
    if (run.importingFromBackup) {
        qDebug() << "ResmedLoader::Open: Rebuilding from BACKUP folder";
        if (!run.strEdf) {
            qDebug() << "ResmedLoader::Open: Failed to open" << run.strPath;
        } else {
            const QDate start = strStart(run.strEdf.get());
            const qint64 days = strDays(run.strEdf.get());
            qDebug() << lastPathComponents(run.strPath, 2) << "starts at" << start << "for" << days << "ends"
                     << start.addDays(days - 1);
            strMap[start] = STRFile(run.strPath, days, run.strEdf.release());
        }
    } else {
        backupSTRfiles(run.cardRoot, run.backupFolder, run.info, strMap, run.backup);
        addCardStr(run, strMap);
    }

    const QString strBackupFolder = run.backupFolder + QStringLiteral("STR_Backup");
    addStrBackups(strBackupFolder, run.info.serial, strMap);

    // On the day the clocks go forward, where the device's times lie depends on its recordings
    // around noon: learnt from the names of the DATALOG files and the periods of STR.edf before
    // any time is read.
    DeviceClock deviceClock(EDFInfo::timeZone);
    addDatalogRecordings(deviceClock, run.datalog);
    for (const STRFile &file : std::as_const(strMap)) {
        if (file.edf)
            addStrRecordings(deviceClock, *file.edf);
    }
    clock.set(deviceClock);

    if (!ProcessSTRfiles(run.machine, strMap, run.firstDay,
                         run.summaryDays + run.noSettingsDays + m_changedNights + run.unnotedDays)) {
        qCritical() << "ProcessSTR failed, abandoning this import";
        releaseReaders(strMap);
        dropCreatedMachine(run);
        return false;
    }
    for (auto it = strMap.begin(); it != strMap.end(); ++it)
        renameShortStrBackup(it->filename, it.key(), strBackupFolder, run.backup);
    // The readers are done with: the DATALOG steps need the memory more.
    releaseReaders(strMap);
    return true;
}

void ResmedLoader::addCardStr(ResmedImportRun &run, STRmap &strMap)
{
    if (!run.strEdf)
        return;
    const QString &cardStr = run.strPath;
    const QDate start = strStart(run.strEdf.get());
    const qint64 days = strDays(run.strEdf.get());
    const QDate last = start.addDays(days - 1);
    qDebug() << "ResmedLoader::Open:" << lastPathComponents(cardStr, 3) << "starts at" << start << "for" << days
             << "ends" << last;
    const auto known = strMap.find(start);
    if (known != strMap.end()) {
        qDebug().noquote() << terminalSafe(lastPathComponents(cardStr, 3)) << "overlaps"
                           << terminalSafe(lastPathComponents(known->filename, 3)) << "for" << days << "days, ends"
                           << last;
        if (days < known->days) {
            qDebug() << "ResmedLoader::Open: Skipping" << lastPathComponents(cardStr, 3);
            qWarning() << "ResmedLoader::Open: New import str.edf file is shorter than exisiting files - "
                          "should never happen";
            run.strEdf.reset();
            return;
        }
        qDebug() << "ResmedLoader::Open: Removing" << lastPathComponents(known->filename, 3) << "with" << known->days
                 << "days from STRmap";
        delete known->edf;
        strMap.erase(known);
    }
    const QString used = backupCardStr(run);
    strMap[start] = STRFile(used, days, run.strEdf.release());
    qDebug() << "ResmedLoader::Open: Adding" << cardStr << "to STRmap as" << used;
    backupStrCrc(run);
}

QString ResmedLoader::backupCardStr(ResmedImportRun &run)
{
    // The copy is made whatever BackupCardData says: the backup's STR file is how a later
    // rebuild sees the newest summary. A failed copy leaves the old one. Either way the reader
    // is open on the card's file; the name given is for messages.
    const QString &cardStr = run.strPath;
    const QString backupStr = run.backupFolder + kStrName;
    const QString target = run.compress ? backupStr + QStringLiteral(".gz") : backupStr;
    if (run.backup.stage(cardStr, target, run.compress, cardStr.endsWith(QStringLiteral(".gz"))))
        return target;
    qWarning() << "Failed to copy" << cardStr << "to" << target;
    run.notBackedUp += run.doBackup ? 1 : 0;
    return cardStr;
}

void ResmedLoader::backupStrCrc(ResmedImportRun &run)
{
    const QString crc = QStringLiteral("STR.crc");
    if (QFileInfo::exists(run.cardRoot + crc) && !run.backup.stage(run.cardRoot + crc, run.backupFolder + crc)) {
        qWarning() << "Failed to copy STR.crc from" << run.cardRoot << "to" << run.backupFolder;
        run.notBackedUp += run.doBackup ? 1 : 0;
    }
}

void ResmedLoader::addStrBackups(const QString &strBackupFolder, const QString &serial, STRmap &strMap)
{
    const QFileInfoList strBackups = QDir(strBackupFolder)
                                         .entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                                                        QDir::Name | QDir::IgnoreCase);
    qDebug() << "ResmedLoader::Open: Add files in STR_Backup to STRmap (unless they are already there)";
    for (const QFileInfo &file : strBackups) {
        const QString name = file.fileName();
        if (!name.startsWith(QLatin1String("STR"), Qt::CaseInsensitive)
            || !(name.endsWith(QLatin1String("edf.gz"), Qt::CaseInsensitive)
                 || name.endsWith(QLatin1String("edf"), Qt::CaseInsensitive)))
            continue;
        const QString canonical = file.canonicalFilePath();
        ResMedEDFInfo *edf = openSTRFile(canonical, serial);
        if (!edf)
            continue;
        const QDate start = strStart(edf);
        const qint64 days = strDays(edf);
        const QDate last = start.addDays(days - 1);
        const auto known = strMap.find(start);
        if (known != strMap.end()) {
            qDebug().noquote() << terminalSafe(lastPathComponents(canonical, 3)) << "overlaps"
                               << terminalSafe(lastPathComponents(known->filename, 3)) << "for" << days << "ends"
                               << last;
            if (known->days >= days) {
                qDebug() << "Skipping" << lastPathComponents(canonical, 3);
                delete edf;
                continue;
            }
            qDebug() << "Removing" << lastPathComponents(known->filename, 3) << "from STRmap";
            delete known->edf;
            strMap.erase(known);
        }
        qDebug() << "Adding" << lastPathComponents(canonical, 3) << "starts at" << start << "for" << days
                 << "to STRmap";
        strMap[start] = STRFile(canonical, days, edf);
    }
}

bool ResmedLoader::catalogueDatalogFiles(ResmedImportRun &run)
{
    const QString importedList = run.dataPath + QStringLiteral("imported_files.csv");
    if (QFile::exists(importedList))
        QFile::remove(importedList);

    if (abortRequested())
        return false;
    qDebug() << "ResmedLoader::Open: Starting scan of DATALOG";
    // Days without settings get their files read only when STR.edf now has their record.
    for (const QDate &day : std::as_const(run.noSettingsDays)) {
        const auto record = resdayList.constFind(day);
        if (record != resdayList.cend() && record->str.date.isValid())
            run.refreshDays.insert(day);
    }
    QList<QFileInfo> files =
        scanDatalogFiles(run.datalog, run.firstDay, run.summaryDays + run.refreshDays + m_changedNights + run.unnotedDays);
    files = backupDatalog(run, files);
    groupFilesIntoDays(files);
    if (abortRequested())
        return false;
    // Earlier days read again that have nothing new to give. A day stored without notes has: its
    // periods of STR.edf alone are read again to be noted.
    for (auto it = resdayList.begin(); it != resdayList.end();) {
        const bool hasFiles = it->files && !it->files->isEmpty();
        if (it.key() < run.firstDay && !hasFiles && !run.refreshDays.contains(it.key())
            && !run.unnotedDays.contains(it.key()))
            it = resdayList.erase(it);
        else
            ++it;
    }
    qDebug() << "ResmedLoader::Open: Finished DATALOG scan";
    return true;
}

QList<QFileInfo> ResmedLoader::backupDatalog(ResmedImportRun &run, const QList<QFileInfo> &cardFiles)
{
    if (!run.doBackup)
        return cardFiles;
    int notCopied = 0;
    const QList<QFileInfo> files = backupDatalogFiles(cardFiles, run.datalog, run.backupFolder, run.backup, &notCopied);
    run.notBackedUp += notCopied;
    backupStoredNights(run.machine, run.backupFolder, run.backup, &run.notBackedUp);
    if (!run.backupFolderMade || run.notBackedUp > 0) {
        qWarning().noquote() << "ResmedLoader::Open: The card backup was not made in" << run.backupFolder
                             << (run.backupFolderMade ? QStringLiteral("for %1 files").arg(run.notBackedUp)
                                                      : QStringLiteral("(the folder cannot be created)"))
                             << "- the import reads the card itself";
    }
    return files;
}

void ResmedLoader::commitBackup(ResmedImportRun &run)
{
    if (abortRequested()) {
        // The nights the abort passed over are not stored: their copies go with them. So do the
        // identity and summary copies when no night was read.
        QSet<QDate> unread;
        bool anyRead = false;
        for (auto it = resdayList.cbegin(); it != resdayList.cend(); ++it) {
            anyRead = anyRead || !it->fingerprints.isEmpty();
            if (it->fingerprints.isEmpty() && !run.machine->m_days.contains(it.key()))
                unread.insert(it.key());
        }
        const QString datalog = QDir(run.backupFolder + QStringLiteral("DATALOG")).absolutePath() + QLatin1Char('/');
        run.backup.discardIf([&](const QString &source, const QString &target) {
            if (!target.startsWith(datalog))
                return !anyRead;
            return unread.contains(getDatalogFileDay(QFileInfo(source).fileName()));
        });
    }
    QElapsedTimer timer;
    timer.start();
    const int staged = run.backup.size();
    const bool committed = putBackupInPlace(run.backup);
    qDebug().noquote() << "Backing up: putting" << staged << "copies in place took"
                       << formatNanoseconds(timer.nsecsElapsed());
    if (committed)
        return;
    qWarning().noquote() << "ResmedLoader::Open: The card backup could not be completed in" << run.backupFolder
                         << QStringLiteral("for %1 files").arg(run.backup.failedTargets().size())
                         << "- their older copies are kept";
}

bool ResmedLoader::saveMachineRow(ResmedImportRun &run)
{
    // The machine row comes first: the stored sessions refer to it. Saved before any task is
    // queued, so a refusal leaves nothing behind to run.
    Machine *machine = run.machine;
    if (machine->m_databaseId > 0)
        return true;
    qDebug() << "ResmedLoader::Open: Saving machine to database before runTasks()";
    if (!machine->SaveToDatabase()) {
        qWarning() << "ResmedLoader::Open: Failed to save machine to database - sessions will not be saved to "
                      "database";
        dropCreatedMachine(run);
        return false;
    }
    qDebug() << "ResmedLoader::Open: Machine saved to database with ID" << machine->m_databaseId;
    return true;
}

bool ResmedLoader::queueDayTasks(ResmedImportRun &run)
{
    m_imported = &run.imported;
    for (auto it = resdayList.begin(); it != resdayList.end(); ++it) {
        if (abortRequested()) {
            m_imported = nullptr;
            // With the abort flag set, runTasks deletes the queued tasks without running them.
            runTasks();
            m_heldNights.clear();
            return false;
        }
        it->date = it.key();
        queueDayTask(&it.value(), it.key(), run.machine);
    }
    m_imported = nullptr;
    QSet<QDate> noted;
    for (auto it = m_notedNights.cbegin(); it != m_notedNights.cend(); ++it)
        noted.insert(it.key());
    m_skippedNights.report(run.machine, &run.imported, noted);
    return true;
}

int ResmedLoader::runDayTasks(Machine *machine)
{
    {
        QMutexLocker lock(&sessionMutex);
        newSessionCount = 0;
    }
    emit updateMessage(tr("Importing Sessions..."));

    qDebug() << "ResmedLoader::Open: About to call runTasks()";
    runTasks();
    settleHeldNights(machine);
    qDebug() << "ResmedLoader::Open: Finshed runTasks() with" << newSessionCount << "new sessions";

    emit updateMessage(tr("Finishing Up..."));
    processPendingEvents();
    qDebug() << "ResmedLoader::Open: About to call finishAddingSessions()";
    int stored = 0;
    const bool allStored = finishAddingSessions(&stored);
    qDebug() << "ResmedLoader::Open: Finshed finishAddingSessions() with" << stored << "new sessions";

    writePerformanceReport();

    if (!allStored) {
        qWarning() << "ResmedLoader::Open: Not every session could be stored;" << stored << "of" << newSessionCount
                   << "were - the import is not kept";
        return -1;
    }
    return stored;
}

bool ResmedLoader::storeImportedFiles(ResmedImportRun &run)
{
    // Each session stored under its id, with what it was read from; those purged lose theirs. A
    // reading skipped for another under its id is not noted, nor are its night's files: the next
    // run reads that night again and says it again.
    const ImportContext *context = this->context();
    QMap<QDate, QList<FileFingerprint>> nights;
    QMap<QString, QList<FileFingerprint>> sessions;
    for (auto it = resdayList.cbegin(); it != resdayList.cend(); ++it) {
        bool skipped = false;
        for (const auto &read : it->sessionSources) {
            if (context && context->skippedReadingOf(read.first))
                skipped = true;
            else if (run.machine->SessionExists(read.first))
                sessions.insert(ImportedSources::unitName(read.first), read.second);
        }
        if (!skipped && !it->fingerprints.isEmpty())
            nights.insert(it.key(), it->fingerprints);
        else if (skipped && !run.skippedFrom.isValid())
            run.skippedFrom = it.key();
    }
    QStringList dropped;
    for (const SessionID id : std::as_const(m_purgedIds)) {
        const QString unit = ImportedSources::unitName(id);
        if (!sessions.contains(unit) && !dropped.contains(unit))
            dropped.append(unit);
    }
    ImportedFilesRepository files;
    if (files.replaceNights(run.machine->m_databaseId, nights)
        && files.replaceSources(run.machine->m_databaseId, sessions, dropped)
        && run.imported.storeKeptCopies(run.machine->m_databaseId, m_keptCopies, nights))
        return true;
    qWarning() << "ResmedLoader::Open: The files the nights were read from could not be noted - the import is not kept";
    return false;
}

bool ResmedLoader::storePurgeDate(Machine *machine)
{
    // Kept with the machine's row, so that the program started anew reads from there too.
    MachineRepository machines;
    MachineRecord row = machines.findById(machine->m_databaseId);
    const QString date = machine->m_info.purgedate.toString(Qt::ISODate);
    if (row.id <= 0 || row.purge_date == date)
        return true;
    row.purge_date = date;
    return machines.update(row);
}

// From the queueing on every failure puts back the sessions queueDayTask purged. After a success
// they wait for the caller's commit or rollback (finishRun); a caller that never says is taken to
// have kept the import at the next run. An abort after a purge, or a settings refresh that was
// not stored, fails the import, so no day loses what it had without getting new sessions.
int ResmedLoader::settleRun(int result)
{
    if (result >= 0 && purgedAny() && abortRequested()) {
        qWarning() << "ResmedLoader::Open: Import aborted after stored sessions were taken out for re-import"
                      " - the import is not kept";
        result = -1;
    }
    if (result >= 0 && refreshFailed()) {
        qWarning() << "ResmedLoader::Open: Stored settings could not be refreshed - the import is not kept";
        result = -1;
    }
    if (result < 0)
        finishPurge(false);
    return result;
}
