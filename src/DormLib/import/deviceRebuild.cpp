#include "DormLib/import/deviceRebuild.h"

#include "DormLib/common/backupBatch.h"
#include "DormLib/database/dailySummaryRepository.h"
#include "DormLib/database/importedFilesRepository.h"
#include "DormLib/database/machineRepository.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

QString plainName(const QString &name)
{
    return name.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive) ? name.chopped(3) : name;
}

// The name of the file a noted source lies in: a source may be named by its path below the card,
// and a night's part of a file that holds many is named "<file>#<part>".
QString fileOfSource(const QString &source)
{
    return plainName(source.section(QLatin1Char('/'), -1).section(QLatin1Char('#'), 0, 0));
}

// The names of the files anywhere below folder, without ".gz"; copies a batch left unfinished
// are no copies.
QSet<QString> heldNames(const QString &folder)
{
    QSet<QString> names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (!name.startsWith(BackupBatch::temporaryPrefix()))
            names.insert(plainName(name));
    }
    return names;
}

qint64 profileRowId(Profile *profile)
{
    return ProfileRepository().findByUsername(profile->user->userName()).id;
}

} // namespace

QString DeviceRebuild::recognisedBackup(MachineLoader *loader, const QString &backupPath)
{
    if (!loader)
        return QString();
    if (loader->Detect(backupPath))
        return backupPath;
    const QFileInfoList subfolders = QDir(backupPath).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &sub : subfolders) {
        if (loader->Detect(sub.absoluteFilePath()))
            return sub.absoluteFilePath();
    }
    return QString();
}

QMap<QDate, QStringList> DeviceRebuild::nightsMissingFromBackup(Machine *machine)
{
    QMap<QDate, QStringList> missing;
    if (!machine || machine->m_databaseId <= 0)
        return missing;
    const QMap<QDate, QList<FileFingerprint>> nights = ImportedFilesRepository().findByMachine(machine->m_databaseId);
    if (nights.isEmpty())
        return missing;
    const QString backup = machine->getBackupPath();
    const QSet<QString> held = backup.isEmpty() ? QSet<QString>() : heldNames(backup);
    for (auto it = nights.cbegin(); it != nights.cend(); ++it) {
        // Only what the machine still holds can be lost.
        if (!machine->m_days.contains(it.key()))
            continue;
        QStringList lacking;
        for (const FileFingerprint &file : it.value()) {
            if (!held.contains(fileOfSource(file.fileName)))
                lacking << file.fileName;
        }
        if (!lacking.isEmpty())
            missing.insert(it.key(), lacking);
    }
    return missing;
}

QString DeviceRebuild::keptNightsLine(const QList<QDate> &nights)
{
    const QLocale locale;
    QStringList dates;
    for (const QDate &night : nights.mid(0, 10))
        dates << locale.toString(night, QLocale::ShortFormat);
    if (nights.size() > 10)
        dates << QCoreApplication::translate("DeviceRebuild", "and %n more", "", int(nights.size()) - 10);
    return QCoreApplication::translate("DeviceRebuild",
                                       "%n night(s) were kept as they were, not rebuilt: Quilm's backup of the "
                                       "device lacks their recordings (%1). Import the SD card they came from to "
                                       "keep its files in the backup.",
                                       "", int(nights.size()))
        .arg(dates.join(QStringLiteral(", ")));
}

QString DeviceRebuild::keptNightsLog(const QMap<QDate, QStringList> &nights)
{
    QStringList parts;
    for (auto it = nights.cbegin(); it != nights.cend(); ++it) {
        QStringList files = it.value().mid(0, 3);
        if (it.value().size() > 3)
            files << QStringLiteral("%1 more").arg(it.value().size() - 3);
        parts << QStringLiteral("%1 (%2)").arg(it.key().toString(Qt::ISODate), files.join(QStringLiteral(", ")));
    }
    return QStringLiteral("kept %1 night(s) whose files the backup lacks, their sessions as they were: %2")
        .arg(nights.size())
        .arg(parts.join(QStringLiteral("; ")));
}

bool DeviceRebuild::purgeMachine(Profile *profile, Machine *machine, const Progress &progress)
{
    // A session whose rows could not be deleted keeps the machine: its days still hold it.
    if (!machine->Purge(kPurgeGuard, progress) || !machine->sessionList().isEmpty())
        return false;

    const QDate firstDay = machine->m_firstDay;
    const QDate lastDay = machine->m_lastDay;
    machine->m_sessions.clear();
    machine->m_days.clear();

    QString path = machine->getDataPath();
    path.chop(1);
    qDebug().noquote() << "path to device" << path;

    const qint64 rowId = machine->m_databaseId;
    profile->removeMachine(machine);
    delete machine;
    if (rowId > 0 && !MachineRepository().remove(rowId))
        qWarning() << "DeviceRebuild::purgeMachine: the device's row" << rowId << "could not be deleted";

    if (firstDay.isValid() && lastDay.isValid()) {
        const qint64 profileId = profileRowId(profile);
        if (profileId > 0)
            DailySummaryRepository().invalidateRange(profileId, firstDay, lastDay);
    }
    profile->calculateDailySummaries();

    if (!path.isEmpty() && !QDir().rmdir(path)) {
        // The backup folder kept inside is the ordinary reason, and no fault.
        const QStringList left = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (left == QStringList{QStringLiteral("Backup")})
            qDebug().noquote() << "Could not remove device directory (may not be empty), leaving intact:" << path;
        else
            qWarning().noquote() << "Could not remove device directory (may not be empty), leaving intact:" << path;
    }
    profile->StoreMachines();
    removeStatisticsCache(profile);
    return true;
}

bool DeviceRebuild::purgeMachineExcept(Profile *profile, Machine *machine, const QSet<QDate> &keep,
                                       const Progress &progress)
{
    QList<Session *> doomed;
    QList<Day *> days;
    QList<QDate> dates;
    for (auto it = machine->m_days.cbegin(); it != machine->m_days.cend(); ++it) {
        if (keep.contains(it.key()) || !it.value())
            continue;
        dates.append(it.key());
        days.append(it.value());
        for (Session *s : it.value()->sessions()) {
            if (s && s->machine() == machine && !doomed.contains(s))
                doomed.append(s);
        }
    }

    const int total = int(doomed.size());
    int done = 0;
    int stayed = 0;
    for (Session *s : std::as_const(doomed)) {
        if (progress)
            progress(done, total);
        ++done;
        // A session whose rows could not be deleted stays where it is (Destroy has logged it).
        if (!s->Destroy()) {
            ++stayed;
            continue;
        }
        delete s;
    }
    if (progress)
        progress(total, total);
    // Days the purge emptied and the profile no longer lists.
    for (Day *day : std::as_const(days)) {
        if (day->sessions().isEmpty() && !profile->dayMap().values().contains(day))
            delete day;
    }
    if (dates.isEmpty())
        return stayed == 0;

    // The next import of the device reads again from the first purged day.
    const QDate first = *std::min_element(dates.cbegin(), dates.cend());
    const QDate last = *std::max_element(dates.cbegin(), dates.cend());
    QDate &purged = machine->m_info.purgedate;
    if (!purged.isValid() || purged > first)
        purged = first;

    QList<QDate> forgotten;
    for (const QDate &night : ImportedFilesRepository().findByMachine(machine->m_databaseId).keys()) {
        if (!keep.contains(night))
            forgotten.append(night);
    }
    if (!ImportedFilesRepository().removeNights(machine->m_databaseId, forgotten))
        qWarning() << "DeviceRebuild::purgeMachineExcept: the files of the purged nights could not be forgotten";

    const QString dataPath = machine->getDataPath();
    if (!dataPath.isEmpty())
        QFile::remove(dataPath + QStringLiteral("Summaries.xml.gz"));
    const qint64 profileId = profileRowId(profile);
    if (profileId > 0)
        DailySummaryRepository().invalidateRange(profileId, first, last);
    profile->calculateDailySummaries();
    profile->StoreMachines();
    removeStatisticsCache(profile);
    return stayed == 0;
}
