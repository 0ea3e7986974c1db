// ResmedLoader::Open: the import of one card or one machine backup folder.

#include "DormLib/loaders/resmed/resmedLoader.h"

#include "DormLib/import/importStore.h"
#include "DormLib/loaders/resmed/resmedEDFInfo.h"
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
// eight-digit date of its map entry. Only files in the machine's STR_Backup folder are renamed.
void renameShortStrBackup(const QString &fileName, const QDate &date, const QString &strBackupFolder)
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
    if (!QFile::rename(fileName, newName))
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

int ResmedLoader::Open(const QString &path)
{
    // A caller that did not settle the last run kept it.
    if (purgedAny())
        finishPurge(true);
    resetStatistics();
    qDebug() << "ResmedLoader::Open starting ( with " << path << ")";

    QString cardRoot;
    QString datalog;
    splitCardPath(path, cardRoot, datalog);

    if (!QDir(datalog).exists()) {
        qDebug() << "ResmedLoader::Open: Missing DATALOG in" << path;
        return -1;
    }
    m_abort = false;

    MachineInfo info = defaultInfo();
    QHash<QString, QString> identification;
    if (!parseIdentificationFile(cardRoot, info, identification)) {
        qDebug() << "ResmedLoader::Open: Failed to parse Identification file";
        return -1;
    }
    qDebug() << "ResmedLoader::Open Info:" << info.series << info.model << info.modelnumber << info.serial;
    if (info.serial.isEmpty()) {
        qDebug() << "ResmedLoader::Open: ResMed Data card is missing serial number in Indentification.tgt";
        return -1;
    }
    if (!p_profile) {
        qWarning() << "ResmedLoader::Open: No profile is open to import into";
        return -1;
    }
    ImportSettings &settings = *p_profile->session;

    const QString plainStr = cardRoot + kStrName;
    const QString packedStr = plainStr + QStringLiteral(".gz");
    const bool compress = settings.compressBackupData();
    QString chosenStr;
    for (const QString &candidate : compress ? QStringList{packedStr, plainStr} : QStringList{plainStr, packedStr}) {
        if (QFileInfo::exists(candidate)) {
            chosenStr = candidate;
            break;
        }
    }
    if (chosenStr.isEmpty()) {
        qDebug() << "ResmedLoader::Open: Missing STR.edf file";
        return -1;
    }

    // ---- The STR file the import stands on, checked before anything is changed

    Machine *machine = ImportStore::findMachine(p_profile, info);
    const bool created = !machine;
    const QString knownBackup = machine ? machine->getBackupPath() : QString();
    bool importingFromBackup = !knownBackup.isEmpty() && QDir(cardRoot) == QDir(knownBackup);
    // A card is read from its plain STR.edf, as the device writes it.
    const QString strPath = importingFromBackup || !QFileInfo::exists(plainStr) ? chosenStr : plainStr;
    QString unusable;
    std::unique_ptr<ResMedEDFInfo> strEdf(openSTRFile(strPath, info.serial, &unusable));
    if (strEdf && strDays(strEdf.get()) == 0) {
        unusable = QStringLiteral("holds no day");
        strEdf.reset();
    }
    if (!strEdf) {
        // Without the summary file the nights would be stored without settings, and the
        // machine's last day would hide the others from the next import.
        if (!machine || !holdsUsableStr(knownBackup, info.serial, strPath)) {
            qWarning().noquote() << "ResmedLoader::Open: The summary file" << strPath << unusable
                                 << "- nothing was imported";
            return -1;
        }
        qWarning().noquote() << "ResmedLoader::Open: The summary file" << strPath << unusable
                             << "- the summary files of the machine's backup are used instead";
    }

    // ---- The machine and the first day to import

    QDate firstDay(2010, 1, 1);
    if (machine) {
        qDebug() << "ResmedLoader::Open: We have seen this machime";
        ImportStore::findOrCreateMachine(p_profile, info);
        const QDate lastDay = machine->m_lastDay;
        const QDate purged = machine->m_info.purgedate;
        if (lastDay.isValid())
            firstDay = lastDay;
        if (purged.isValid() && (!lastDay.isValid() || purged < lastDay))
            firstDay = purged;
    } else {
        qDebug() << "VNew device or just purged";
        p_profile->applyDefaultSettings();
        machine = ImportStore::findOrCreateMachine(p_profile, info);
    }
    const QDate ignoreBefore = settings.ignoreOlderSessions() ? settings.ignoreOlderSessionsDate().date() : QDate();
    if (ignoreBefore.isValid() && ignoreBefore > firstDay)
        firstDay = ignoreBefore;
    qDebug() << "ResmedLoader::Open: First day to import: " << firstDay.toString(Qt::TextDate);

    // Earlier days the machine holds only in part are read again: summaries that may now get
    // their files, and sessions stored without settings that STR.edf may now give.
    QSet<QDate> summaryDays;
    QSet<QDate> noSettingsDays;
    if (!created)
        partlyImportedDays(machine, ignoreBefore, firstDay, summaryDays, noSettingsDays);
    m_skippedNights.start(ignoreBefore);
    if (!created && strEdf) {
        for (const QDate &day : strDaysOfUse(*strEdf, firstDay)) {
            if (!summaryDays.contains(day) && !noSettingsDays.contains(day))
                m_skippedNights.addOlderStrDay(day);
        }
    }

    // Device names reach the disk only through the machine's own folders.
    const QString dataPath = machine->getDataPath();
    const QString backupFolder = machine->getBackupPath();
    // A machine this run created leaves the profile again when the import fails before any of
    // its sessions is filed.
    const auto dropCreatedMachine = [&]() {
        if (!created)
            return;
        p_profile->removeMachine(machine);
        delete machine;
        machine = nullptr;
    };
    if (dataPath.isEmpty() || backupFolder.isEmpty()) {
        qWarning() << "ResmedLoader::Open: No safe data folder for the machine" << info.serial
                   << "- nothing imported";
        dropCreatedMachine();
        return -1;
    }
    // A machine made anew for a folder that is where its backup goes (left from an earlier one).
    importingFromBackup = importingFromBackup || QDir(cardRoot) == QDir(backupFolder);
    const bool doBackup = settings.backupCardData() && !importingFromBackup;
    // What of the card's backup could not be made, for one warning that says so.
    bool backupFolderMade = true;
    int notBackedUp = 0;

    for (auto it = identification.constBegin(); it != identification.constEnd(); ++it)
        machine->m_info.properties[it.key()] = it.value();

    // ---- Backup of the identification files

    if (doBackup) {
        backupFolderMade = makeBackupFolder(backupFolder, "Could not create ResMed backup directory");
        makeBackupFolder(backupFolder + QStringLiteral("STR_Backup"), "Could not create ResMed STR backup directory");
        makeBackupFolder(backupFolder + QStringLiteral("DATALOG"), "Could not create ResMed DATALOG backup directory");

        // Both identification files a card holds are kept: the JSON one is what identified it.
        for (const QString &ext : {QStringLiteral("json"), QStringLiteral("tgt")}) {
            const QString name = QStringLiteral("Identification.") + ext;
            if (!QFileInfo::exists(cardRoot + name))
                continue;
            if (!copyToBackup(cardRoot + name, backupFolder + name)) {
                qWarning() << "Could not copy" << cardRoot + name << "to backup" << backupFolder + name;
                ++notBackedUp;
            }
        }
        const QString crc = QStringLiteral("Identification.crc");
        if (!copyToBackup(cardRoot + crc, backupFolder + crc)) {
            qWarning() << "Could not copy" << cardRoot + crc << "to backup" << backupFolder;
            if (QFileInfo::exists(cardRoot + crc))
                ++notBackedUp;
        }
    }

    // ---- STR files

    resdayList.clear();
    emit updateMessage(tr("Locating STR.edf File(s)..."));
    processPendingEvents();

    STRmap strMap;
    if (importingFromBackup) {
        qDebug() << "ResmedLoader::Open: Rebuilding from BACKUP folder";
        if (!strEdf) {
            qDebug() << "ResmedLoader::Open: Failed to open" << strPath;
        } else {
            const QDate start = strStart(strEdf.get());
            const qint64 days = strDays(strEdf.get());
            qDebug() << lastPathComponents(strPath, 2) << "starts at" << start << "for" << days << "ends"
                     << start.addDays(days - 1);
            strMap[start] = STRFile(strPath, days, strEdf.release());
        }
    } else {
        backupSTRfiles(cardRoot, backupFolder, info, strMap);
        const QString cardStr = strPath;
        const QString backupStr = backupFolder + kStrName;
        if (strEdf) {
            const QDate start = strStart(strEdf.get());
            const qint64 days = strDays(strEdf.get());
            const QDate last = start.addDays(days - 1);
            qDebug() << "ResmedLoader::Open:" << lastPathComponents(cardStr, 3) << "starts at" << start << "for" << days
                     << "ends" << last;
            bool add = true;
            const auto known = strMap.find(start);
            if (known != strMap.end()) {
                qDebug().noquote() << lastPathComponents(cardStr, 3) << "overlaps" << lastPathComponents(known->filename, 3)
                                   << "for" << days << "days, ends" << last;
                if (days < known->days) {
                    qDebug() << "ResmedLoader::Open: Skipping" << lastPathComponents(cardStr, 3);
                    qWarning() << "ResmedLoader::Open: New import str.edf file is shorter than exisiting files - "
                                  "should never happen";
                    strEdf.reset();
                    add = false;
                } else {
                    qDebug() << "ResmedLoader::Open: Removing" << lastPathComponents(known->filename, 3) << "with"
                             << known->days << "days from STRmap";
                    delete known->edf;
                    strMap.erase(known);
                }
            }
            if (add) {
                // The copy is made whatever BackupCardData says: the backup's STR file is how a
                // later rebuild sees the newest summary. A failed copy leaves the old one and the
                // import reads the card's own file.
                const QString target = compress ? backupStr + QStringLiteral(".gz") : backupStr;
                QString used = target;
                if (!copyToBackup(cardStr, target, compress, cardStr.endsWith(QStringLiteral(".gz")))) {
                    qWarning() << "Failed to copy" << cardStr << "to" << target;
                    used = cardStr;
                    notBackedUp += doBackup ? 1 : 0;
                }
                strMap[start] = STRFile(used, days, strEdf.release());
                qDebug() << "ResmedLoader::Open: Adding" << cardStr << "to STRmap as" << used;

                const QString crc = QStringLiteral("STR.crc");
                if (QFileInfo::exists(cardRoot + crc) && !copyToBackup(cardRoot + crc, backupFolder + crc)) {
                    qWarning() << "Failed to copy STR.crc from" << cardRoot << "to" << backupFolder;
                    notBackedUp += doBackup ? 1 : 0;
                }
            }
        }
    }

    const QString strBackupFolder = backupFolder + QStringLiteral("STR_Backup");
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
        ResMedEDFInfo *edf = openSTRFile(canonical, info.serial);
        if (!edf)
            continue;
        const QDate start = strStart(edf);
        const qint64 days = strDays(edf);
        const QDate last = start.addDays(days - 1);
        const auto known = strMap.find(start);
        if (known != strMap.end()) {
            qDebug().noquote() << lastPathComponents(canonical, 3) << "overlaps" << lastPathComponents(known->filename, 3)
                               << "for" << days << "ends" << last;
            if (known->days >= days) {
                qDebug() << "Skipping" << lastPathComponents(canonical, 3);
                delete edf;
                continue;
            }
            qDebug() << "Removing" << lastPathComponents(known->filename, 3) << "from STRmap";
            delete known->edf;
            strMap.erase(known);
        }
        qDebug() << "Adding" << lastPathComponents(canonical, 3) << "starts at" << start << "for" << days << "to STRmap";
        strMap[start] = STRFile(canonical, days, edf);
    }

    if (!ProcessSTRfiles(machine, strMap, firstDay, summaryDays + noSettingsDays)) {
        qCritical() << "ProcessSTR failed, abandoning this import";
        releaseReaders(strMap);
        dropCreatedMachine();
        return -1;
    }
    for (auto it = strMap.begin(); it != strMap.end(); ++it)
        renameShortStrBackup(it->filename, it.key(), strBackupFolder);
    // The readers are done with: the DATALOG steps need the memory more.
    releaseReaders(strMap);

    // ---- DATALOG and the day tasks

    const QString importedList = dataPath + QStringLiteral("imported_files.csv");
    if (QFile::exists(importedList))
        QFile::remove(importedList);

    if (abortRequested())
        return 0;
    qDebug() << "ResmedLoader::Open: Starting scan of DATALOG";
    // Days without settings get their files read only when STR.edf now has their record.
    QSet<QDate> refreshDays;
    for (const QDate &day : std::as_const(noSettingsDays)) {
        const auto record = resdayList.constFind(day);
        if (record != resdayList.cend() && record->str.date.isValid())
            refreshDays.insert(day);
    }
    QList<QFileInfo> files = scanDatalogFiles(datalog, firstDay, summaryDays + refreshDays);
    files = backupDatalogFiles(files, datalog, backupFolder);
    if (doBackup) {
        // A file that could not be copied is read from the card itself.
        const QString backupRoot = QDir(backupFolder).absolutePath() + QLatin1Char('/');
        for (const QFileInfo &file : std::as_const(files))
            notBackedUp += file.absoluteFilePath().startsWith(backupRoot) ? 0 : 1;
        if (!backupFolderMade || notBackedUp > 0) {
            qWarning().noquote() << "ResmedLoader::Open: The card backup was not made in" << backupFolder
                                 << (backupFolderMade ? QStringLiteral("for %1 files").arg(notBackedUp)
                                                      : QStringLiteral("(the folder cannot be created)"))
                                 << "- the import reads the card itself";
        }
    }
    groupFilesIntoDays(files);
    if (abortRequested())
        return 0;
    // Earlier days read again that have nothing new to give.
    for (auto it = resdayList.begin(); it != resdayList.end();) {
        const bool hasFiles = it->files && !it->files->isEmpty();
        if (it.key() < firstDay && !hasFiles && !refreshDays.contains(it.key()))
            it = resdayList.erase(it);
        else
            ++it;
    }

    qDebug() << "ResmedLoader::Open: Finished DATALOG scan";
    emit updateMessage(tr("Queueing Import Tasks..."));
    processPendingEvents();

    // The machine row comes first: the stored sessions refer to it. Saved before any task is
    // queued, so a refusal leaves nothing behind to run.
    if (machine->m_databaseId <= 0) {
        qDebug() << "ResmedLoader::Open: Saving machine to database before runTasks()";
        if (!machine->SaveToDatabase()) {
            qWarning() << "ResmedLoader::Open: Failed to save machine to database - sessions will not be saved to "
                          "database";
            dropCreatedMachine();
            return -1;
        }
        qDebug() << "ResmedLoader::Open: Machine saved to database with ID" << machine->m_databaseId;
    }

    // From here every failure puts back the sessions queueDayTask purged. After a success they
    // wait for the caller's commit or rollback (finishRun); a caller that never says is taken to
    // have kept the import at the next run. An abort after a purge, or a settings refresh that
    // was not stored, fails the import, so no day loses what it had without getting new sessions.
    const auto settle = [this](int result) {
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
    };

    for (auto it = resdayList.begin(); it != resdayList.end(); ++it) {
        if (abortRequested()) {
            // With the abort flag set, runTasks deletes the queued tasks without running them.
            runTasks();
            return settle(0);
        }
        it->date = it.key();
        queueDayTask(&it.value(), it.key(), machine);
    }

    m_skippedNights.report(machine);

    {
        QMutexLocker lock(&sessionMutex);
        newSessionCount = 0;
    }
    emit updateMessage(tr("Importing Sessions..."));

    qDebug() << "ResmedLoader::Open: About to call runTasks()";
    runTasks();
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
        return settle(-1);
    }
    const int result = settle(stored);
    if (result < 0)
        return result;
    qDebug() << "ResmedLoader::Open: Total new Sessions " << stored;
    machine->m_info.purgedate = QDate();
    return stored;
}
