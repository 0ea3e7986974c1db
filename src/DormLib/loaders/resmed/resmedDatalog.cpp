#include "DormLib/loaders/resmed/resmedLoader.h"

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/formatting.h"
#include "DormLib/common/logger.h"
#include "DormLib/database/importedFilesRepository.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/import/storedElsewhere.h"
#include "DormLib/import/zoneShift.h"
#include "DormLib/loaders/resmed/resDayTask.h"
#include "DormLib/loaders/resmed/resmedFiles.h"
#include "DormLib/loaders/resmed/resmedSessionSettings.h"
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
#include <QSet>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>
#include <system_error>

namespace {

const QString kDatalog = QStringLiteral("DATALOG");

bool compressBackups()
{
    return p_profile && p_profile->session && p_profile->session->compressBackupData();
}

bool backupCardData()
{
    return p_profile && p_profile->session && p_profile->session->backupCardData();
}

// Stages source for target (each plain or gzip) so that an older target is only replaced by a
// whole copy: a failed copy leaves it as it was.
bool copyIntoBackup(BackupBatch &batch, const QString &source, bool sourceGz, const QString &target, bool targetGz,
                    const QStringList &replaces)
{
    if (batch.stage(source, target, targetGz && !sourceGz, sourceGz && !targetGz, replaces))
        return true;
    // One of many on a full disk: the run's warning counts them, the log names each.
    qDebug() << "unable to copy" << source << "to" << target;
    return false;
}

// The distinct recordings among a day's signal files (EVE and CSL files belong to the whole day).
int signalFileKeys(const ResMedDay *resday)
{
    QSet<QString> keys;
    if (resday->files) {
        for (auto it = resday->files->cbegin(); it != resday->files->cend(); ++it) {
            const EDFType type = lookupEDFType(it.key());
            if (type != EDF_EVE && type != EDF_CSL)
                keys.insert(it.key().section(QLatin1Char('_'), 0, 1));
        }
    }
    return int(keys.size());
}

// Whether the machine holds each mask period of a night of STR.edf alone as a run at another UTC
// offset stored it: an hour off on this run's clock, as long. Such a night may lie on another
// day than this run files it under; read again, it would be stored twice.
bool storedAnHourOff(const Machine *machine, const STRRecord &str)
{
    const int pairs = int(std::min(str.maskon.size(), str.maskoff.size()));
    int found = 0;
    for (int i = 0; i < pairs; ++i) {
        const quint32 on = str.maskon.at(i);
        const quint32 off = str.maskoff.at(i);
        if (!usableMaskPair(on, off))
            continue;
        bool held = false;
        for (const qint64 shift : {-3600, 3600}) {
            const Session *s = qint64(on) + shift > 0 ? machine->SessionExists(SessionID(qint64(on) + shift)) : nullptr;
            held = held || (s && s->summaryOnly() && s->last() - s->first() == qint64(off - on) * 1000);
        }
        if (!held)
            return false;
        ++found;
    }
    return found > 0;
}

// What tells a part of a file from the others: its bytes.
QString partIdentity(const FileFingerprint &part)
{
    return QStringLiteral("%1:%2").arg(part.size).arg(part.hash);
}

QList<Session *> sessionsOf(const Day *day, const Machine *machine)
{
    QList<Session *> result;
    for (Session *s : day->sessions()) {
        if (s->machine() == machine)
            result.append(s);
    }
    return result;
}

// The plain files of a DATALOG night folder, hidden ones included, links excluded, by name;
// false, with the reason, when the folder cannot be listed (a QDir listing would only come
// back empty).
bool listNightFolder(const QString &path, QFileInfoList &files, QString &why)
{
    std::error_code error;
    const std::filesystem::directory_iterator probe(std::filesystem::u8path(path.toStdString()), error);
    if (error) {
        why = QString::fromLocal8Bit(error.message().c_str());
        return false;
    }
    files = QDir(path).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    return true;
}

// Why an entry of a night folder that is named like a night file is not read as one; empty for
// a plain file or another name.
QString notAFile(const QFileInfo &entry)
{
    const QString lower = entry.fileName().toLower();
    if (!lower.endsWith(QLatin1String(".edf")) && !lower.endsWith(QLatin1String(".edf.gz")))
        return QString();
    if (entry.isSymLink())
        return QStringLiteral("it is a link, and links are not followed");
    if (entry.isDir())
        return QStringLiteral("it is a folder, not a file");
    if (!entry.isFile())
        return QStringLiteral("it is not a plain file");
    return QString();
}

// Whether a file is one groupFilesIntoDays takes and the import reads.
bool importableEdf(const QFileInfo &file)
{
    const QString lower = file.fileName().toLower();
    return (lower.endsWith(QLatin1String(".edf")) || lower.endsWith(QLatin1String(".edf.gz"))) && file.isReadable()
        && file.size() > 0;
}

bool isYearName(const QString &name)
{
    return name.size() == 4 && std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.isDigit(); });
}

// Whether a reading in another zone (shift: the stored start less its own) holds all the stored
// unit holds too: the same recording, not a shorter copy of it.
bool readingHoldsAllOf(const QList<Session *> &unit, Session *reading, qint64 shift)
{
    if (unit.size() != 1)
        return false;
    Session *stored = unit.constFirst();
    const bool opened = !stored->eventsLoaded() && stored->OpenEvents(false);
    const bool all = StoredElsewhere::copyOf({reading}, stored, -shift) == StoredElsewhere::Copy::Shorter;
    if (opened)
        stored->FreeEvents();
    return all;
}

} // namespace

QSet<QDate> ResmedLoader::changedNights(const QString &datalogFolder, const ImportedFiles &imported)
{
    QSet<QDate> changed;
    if (imported.isEmpty())
        return changed;
    QMap<QDate, QList<QFileInfo>> cardFiles;
    const auto take = [&](const QFileInfoList &files) {
        for (const QFileInfo &file : files) {
            const QDate night = getDatalogFileDay(file.fileName());
            if (imported.knows(night) && importableEdf(file))
                cardFiles[night].append(file);
        }
    };
    // Where scanDatalogFiles finds a night's files: the DATALOG folder itself, year folders and
    // the night's folder or the next day's.
    const QDir dir(datalogFolder);
    take(dir.entryInfoList({QStringLiteral("*.edf"), QStringLiteral("*.edf.gz")}, QDir::Files | QDir::NoSymLinks));
    const QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &folder : folders) {
        const QString name = folder.fileName();
        const QDate date = name.size() == 8 ? QDate::fromString(name, QStringLiteral("yyyyMMdd")) : QDate();
        if (isYearName(name) || (date.isValid() && (imported.knows(date) || imported.knows(date.addDays(-1)))))
            take(QDir(folder.absoluteFilePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks));
    }
    for (auto it = cardFiles.cbegin(); it != cardFiles.cend(); ++it) {
        const QString why = imported.change(it.key(), it.value());
        if (why.isEmpty())
            continue;
        qDebug().noquote() << "ResmedLoader: the files of" << it.key().toString(Qt::ISODate)
                           << "differ from those it was stored from:" << why;
        changed.insert(it.key());
    }
    return changed;
}

QList<QFileInfo> ResmedLoader::scanDatalogFiles(const QString &datalogFolder, QDate firstDay,
                                                const QSet<QDate> &alsoDays)
{
    qDebug() << "Generating list of DATALOG files, first import date is" << firstDay;
    QElapsedTimer timer;
    timer.start();

    const QDir dir(datalogFolder);
    const QFileInfoList rootFiles = dir.entryInfoList({QStringLiteral("*.edf"), QStringLiteral("*.edf.gz")},
                                                      QDir::Files, QDir::Name | QDir::IgnoreCase);
    // System entries too: a night folder that is a broken link must be reported, not passed over.
    const QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                                    QDir::Name | QDir::IgnoreCase);

    QList<QFileInfo> result;
    m_passedOver.clear();
    const int total = int(folders.size() + rootFiles.size());
    if (total == 0)
        return result;

    const int step = std::max(1, total / 8);
    emit updateMessage(QCoreApplication::translate("ResmedLoader", "Cataloguing EDF Files..."));
    emit setProgressValue(0);
    emit setProgressMax(total);
    processPendingEvents();

    int i = 0;
    auto advance = [&] {
        ++i;
        if (i % step == 0) {
            emit setProgressValue(i);
            processPendingEvents();
        }
    };
    // Files of days before the first day are left out by rule, and noted for the report of
    // passed-over nights.
    const auto isOlder = [&](const QFileInfo &file) {
        const QDate day = getDatalogFileDay(file.fileName());
        if (!day.isValid() || day >= firstDay || alsoDays.contains(day))
            return false;
        // A file without records holds nothing the database could lack.
        if (file.fileName().contains(QLatin1String(".edf"), Qt::CaseInsensitive) && !headerOnlyEdf(file))
            m_skippedNights.addOlderFile(day, file.fileName());
        m_passedOver.append(file);
        return true;
    };

    for (const QFileInfo &file : rootFiles) {
        if (abortRequested())
            return {};
        advance();
        if (isOlder(file))
            continue;
        QString skipped;
        if (checkDatalogFile(file, firstDay, alsoDays, &skipped))
            result.append(file);
        else if (!skipped.isEmpty())
            noteSkippedFile(file.absoluteFilePath(), skipped);
    }

    for (const QFileInfo &folder : folders) {
        if (abortRequested())
            return {};
        advance();
        const QString name = folder.fileName();
        bool older = false;
        if (name.size() == 8) {
            const QDate date = QDate::fromString(name, QStringLiteral("yyyyMMdd"));
            if (!date.isValid())
                continue;
            // A night's files may also lie in the folder of the day after.
            older = date < firstDay && !alsoDays.contains(date) && !alsoDays.contains(date.addDays(-1));
        } else if (name.size() == 4) {
            bool ok = false;
            name.toInt(&ok);
            if (!ok) {
                qDebug() << "Skipping directory - bad 4-letter name";
                continue;
            }
        } else {
            qDebug() << "Skipping directory - bad name size";
            continue;
        }

        QFileInfoList files;
        QString why;
        if (!listNightFolder(folder.absoluteFilePath(), files, why)) {
            if (!older) {
                qWarning().noquote() << "ResmedLoader::scanDatalogFiles: the DATALOG folder"
                                     << terminalSafe(folder.absoluteFilePath())
                                     << "cannot be read and has been ignored:" << why;
                const QDate date = QDate::fromString(name, QStringLiteral("yyyyMMdd"));
                noteSkippedFile(folder.absoluteFilePath(), QStringLiteral("the folder cannot be read: ") + why, date,
                                true);
            }
            continue;
        }
        for (const QFileInfo &file : std::as_const(files)) {
            if (isOlder(file) || older)
                continue;
            QString skipped;
            if (checkDatalogFile(file, firstDay, alsoDays, &skipped))
                result.append(file);
            else if (!skipped.isEmpty())
                noteSkippedFile(file.absoluteFilePath(), skipped);
        }
        if (older)
            continue;
        // Night files that are no plain files are left out: said, not passed over in silence.
        const QFileInfoList entries = QDir(folder.absoluteFilePath())
                                          .entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden
                                                             | QDir::NoDotAndDotDot,
                                                         QDir::Name);
        for (const QFileInfo &entry : entries) {
            const QString why = notAFile(entry);
            const QDate day = getDatalogFileDay(entry.fileName());
            if (why.isEmpty() || !day.isValid() || (day < firstDay && !alsoDays.contains(day)))
                continue;
            qWarning().noquote() << "ResmedLoader::scanDatalogFiles:" << terminalSafe(entry.absoluteFilePath())
                                 << "has been ignored:" << why;
            noteSkippedFile(entry.absoluteFilePath(), why);
        }
    }

    qDebug().noquote() << "Scanning" << result.size() << "DATALOG files took" << formatNanoseconds(timer.nsecsElapsed());
    return result;
}

QList<QFileInfo> ResmedLoader::backupDatalogFiles(const QList<QFileInfo> &files, const QString &datalogFolder,
                                                  const QString &backupFolder, BackupBatch &batch, int *notCopied)
{
    if (files.isEmpty() || !backupCardData())
        return files;
    if (backupFolder + kDatalog + QLatin1Char('/') == datalogFolder)
        return files;

    QElapsedTimer timer;
    timer.start();
    const int n = int(files.size());
    const int step = std::max(1, n / 50);
    emit updateMessage(QCoreApplication::translate("ResmedLoader", "Backing up EDF Files..."));
    emit setProgressValue(0);
    emit setProgressMax(n);
    processPendingEvents();

    QList<QFileInfo> result;
    result.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (abortRequested())
            return {};
        if (i % step == 0) {
            emit setProgressValue(i);
            processPendingEvents();
        }
        bool backedUp = false;
        const QString path = Backup(files.at(i).absoluteFilePath(), backupFolder, batch, &backedUp);
        if (path.isEmpty())
            continue;
        result.append(QFileInfo(path));
        if (!backedUp && notCopied)
            ++*notCopied;
    }

    qDebug().noquote() << "Backing up" << result.size() << "DATALOG files took" << formatNanoseconds(timer.nsecsElapsed());
    return result;
}

void ResmedLoader::backupStoredNights(const Machine *machine, const QString &backupFolder, BackupBatch &batch,
                                      int *notCopied)
{
    if (!backupCardData() || m_passedOver.isEmpty() || !machine)
        return;
    // One listing per year folder (and the loose files of older versions), then one look per file.
    const QString datalog = backupFolder + QStringLiteral("DATALOG/");
    QHash<QString, QSet<QString>> held;
    const auto plainNames = [](const QString &folder) {
        QSet<QString> names;
        for (QString name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            if (name.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive))
                name.chop(3);
            names.insert(name);
        }
        return names;
    };
    const QSet<QString> loose = plainNames(datalog);
    QSet<QDate> nights;
    int copied = 0;
    for (const QFileInfo &file : std::as_const(m_passedOver)) {
        const QDate night = getDatalogFileDay(file.fileName());
        // The files an import of the night would copy.
        if (!machine->m_days.contains(night) || !file.isReadable() || file.size() == 0)
            continue;
        QString name = file.fileName();
        if (name.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive))
            name.chop(3);
        const QString year = name.left(4);
        auto known = held.find(year);
        if (known == held.end())
            known = held.insert(year, isYearName(year) ? plainNames(datalog + year) : QSet<QString>());
        if (known->contains(name) || loose.contains(name))
            continue;
        bool backedUp = false;
        Backup(file.absoluteFilePath(), backupFolder, batch, &backedUp);
        if (!backedUp) {
            if (notCopied)
                ++*notCopied;
            continue;
        }
        known->insert(name);
        nights.insert(night);
        ++copied;
    }
    if (copied > 0)
        qDebug().noquote() << "ResmedLoader::Open: copying" << copied << "files of" << nights.size()
                           << "stored nights that the backup lacked";
}

// Returns the path to import from: file itself, whether its copy was staged in batch (it holds
// the same data) or could not be made (the older backup then stays as it was); the copy in the
// backup's year folder when file already lies there; empty for a name without a year. backedUp
// (when given) tells whether the file has a copy in the backup, staged or already there.
QString ResmedLoader::Backup(const QString &file, const QString &backupFolder, BackupBatch &batch, bool *backedUp)
{
    if (backedUp)
        *backedUp = false;
    const bool gz = file.right(3).toLower() == QStringLiteral(".gz");
    QString name = file.section(QLatin1Char('/'), -1);
    if (gz)
        name.chop(3);

    // Only digits: the year becomes a folder name.
    const QString year = name.left(4);
    const bool validYear = year.size() == 4 && std::all_of(year.cbegin(), year.cend(), [](QChar c) {
                               return c >= QLatin1Char('0') && c <= QLatin1Char('9');
                           });
    if (!validYear) {
        qDebug() << "Invalid EDF filename given to ResMedLoader::Backup()" << file;
        return QString();
    }

    const QString datalog = backupFolder + kDatalog;
    const QString folder = datalog + QLatin1Char('/') + year;
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        qDebug() << "unable to copy" << file << "to" << folder;
        return file;
    }

    const QString plainTarget = folder + QLatin1Char('/') + name;
    const QString compressedTarget = plainTarget + QStringLiteral(".gz");
    const bool compress = compressBackups();
    const QString target = compress ? compressedTarget : plainTarget;
    const QString otherForm = compress ? plainTarget : compressedTarget;

    const QString sourcePath = QFileInfo(file).absoluteFilePath();
    const bool elsewhere = QDir(QFileInfo(target).absolutePath()) != QDir(QFileInfo(file).absolutePath());
    if (elsewhere) {
        // The other form and a loose copy of older versions go once the new copy is in place.
        QStringList replaces;
        const QString loose = datalog + QLatin1Char('/') + name;
        for (const QString &old : {otherForm, loose, loose + QStringLiteral(".gz")}) {
            if (QFileInfo(old).absoluteFilePath() != sourcePath)
                replaces << old;
        }
        if (copyIntoBackup(batch, file, gz, target, compress, replaces) && backedUp)
            *backedUp = true;
        return file;
    }
    if (backedUp)
        *backedUp = true;
    if (!QFileInfo::exists(target)) {
        // Already in its year folder in the other form: import it where it lies.
        return file;
    }
    if (QFileInfo::exists(otherForm) && QFileInfo(otherForm).absoluteFilePath() != sourcePath)
        QFile::remove(otherForm);
    return target;
}

void ResmedLoader::groupFilesIntoDays(const QList<QFileInfo> &files)
{
    QElapsedTimer timer;
    timer.start();

    for (const QFileInfo &file : files) {
        QString name = file.fileName();
        const QString lower = name.toLower();
        if (!lower.endsWith(QStringLiteral(".edf")) && !lower.endsWith(QStringLiteral(".edf.gz")))
            continue;
        const QDate date = getDatalogFileDay(name);
        if (!date.isValid())
            continue;

        auto day = resdayList.find(date);
        if (day == resdayList.end())
            day = resdayList.insert(date, ResMedDay(date));
        if (headerOnlyEdf(file)) {
            qDebug().noquote()
                << "ResmedLoader:" << terminalSafe(file.absoluteFilePath())
                << "holds only its header and no records (a recording stopped before its first record) - not read";
            day->headerOnly.append(file.absoluteFilePath());
            continue;
        }
        if (lower.endsWith(QStringLiteral(".gz")))
            name.chop(3);
        if (!day->files)
            day->files = new QHash<QString, QString>();
        if (!day->files->contains(name))
            day->files->insert(name, file.absoluteFilePath());
    }

    qDebug().noquote() << "Grouping into" << resdayList.size() << "days took" << formatNanoseconds(timer.nsecsElapsed());
}

void ResmedLoader::loadNotedSessions(Machine *machine)
{
    m_notedNights.clear();
    m_notedStrPeriods.clear();
    m_notedIds.clear();
    if (!machine || machine->m_databaseId <= 0)
        return;
    const QMap<QString, QList<FileFingerprint>> units = ImportedFilesRepository().findSources(machine->m_databaseId);
    for (auto it = units.cbegin(); it != units.cend(); ++it) {
        bool number = false;
        const SessionID id = it.key().toUInt(&number);
        if (!number || !machine->SessionExists(id))
            continue;
        for (const Session *s : unitSessions(machine, id))
            m_notedIds.insert(s->session());
        for (const FileFingerprint &source : it.value()) {
            const QDate strDay = strPeriodSourceDay(source);
            const QDate night = strDay.isValid() ? strDay : getDatalogFileDay(source.fileName);
            if (!night.isValid())
                continue;
            QList<SessionID> &ids = m_notedNights[night];
            if (!ids.contains(id))
                ids.append(id);
            if (strDay.isValid())
                m_notedStrPeriods[night].insert(partIdentity(source));
        }
    }
}

QList<Session *> ResmedLoader::notedSessions(Machine *machine, const QDate &night) const
{
    QList<Session *> sessions;
    for (const SessionID id : m_notedNights.value(night)) {
        for (Session *s : unitSessions(machine, id)) {
            if (!sessions.contains(s))
                sessions.append(s);
        }
    }
    return sessions;
}

bool ResmedLoader::queueNotedNight(ResMedDay *resday, const QDate &date, Machine *machine, int signalKeys)
{
    const QList<Session *> own = notedSessions(machine, date);
    if (own.isEmpty())
        return false;
    const STRRecord &str = resday->str;
    const bool recorded = std::any_of(own.cbegin(), own.cend(), [](const Session *s) { return !s->summaryOnly(); });
    bool read = false;
    if (m_changedNights.contains(date)) {
        // What was stored came from other files: nothing of it is kept.
        read = true;
    } else if (signalKeys == 0) {
        // Recordings whose files the source lacks are never replaced by the summaries STR.edf
        // gives; periods of the record alone are read again only when the record now differs
        // (a day that went on after the last import).
        if (!recorded && str.date.isValid()) {
            // The periods the day task makes sessions of: usable pairs, a start once.
            QSet<QString> periods;
            QSet<quint32> starts;
            for (int i = 0; i < str.maskon.size() && i < str.maskoff.size(); ++i) {
                if (usableMaskPair(str.maskon.at(i), str.maskoff.at(i)) && !starts.contains(str.maskon.at(i))) {
                    starts.insert(str.maskon.at(i));
                    periods.insert(partIdentity(strPeriodSource(str, i)));
                }
            }
            if (!strUnlistedMaskTime(str).isEmpty())
                periods.insert(partIdentity(strPeriodSource(str, -1)));
            read = periods != m_notedStrPeriods.value(date);
        }
    } else if (!recorded) {
        // Recordings of periods stored from STR.edf alone: the night is built again with them.
        read = !(m_imported && m_imported->knows(date)) && str.date.isValid();
    } else if (m_imported && !m_imported->knows(date)) {
        // Its files were not noted with its sessions: a reading of it was skipped for another
        // under its id, and is read again to be said again.
        read = true;
    } else if (str.date.isValid() && std::any_of(own.cbegin(), own.cend(), [](const Session *s) { return s->noSettings(); })) {
        // Sessions built without STR.edf are grouped and named by their files: built again with
        // it when the card holds all their files, else given its settings.
        read = signalKeys >= own.size();
        if (!read)
            refreshSettings(own, str);
    }
    if (!read) {
        m_skippedNights.addStoredDay(date, resday->files);
        return true;
    }
    if (m_changedNights.contains(date) && recorded) {
        holdNight(date, own);
    } else {
        qDebug().noquote() << "Purging and re-importing" << date.toString(Qt::TextDate);
        purgeFromTheirDays(machine, own);
    }
    addTask(new ResDayTask(this, machine, resday, saveCallback));
    return true;
}

void ResmedLoader::holdNight(const QDate &night, const QList<Session *> &stored)
{
    if (stored.isEmpty())
        return;
    qDebug().noquote() << "Reading" << night.toString(Qt::TextDate) << "again before its stored sessions go";
    m_heldNights.insert(night, {stored, m_imported ? m_imported->files(night) : QList<FileFingerprint>()});
}

void ResmedLoader::holdReading(const QDate &night, Session *reading)
{
    QMutexLocker lock(&sessionMutex);
    m_heldReadings[night].append(reading);
}

QList<ResmedLoader::HeldMatch> ResmedLoader::matchHeldReadings(const QList<QList<Session *>> &units,
                                                               const QList<Session *> &readings)
{
    const auto unitOf = [&units](const Session *reading) {
        const auto found = std::find_if(units.cbegin(), units.cend(), [reading](const QList<Session *> &unit) {
            return unit.constFirst()->session() == reading->session();
        });
        return found != units.cend() ? *found : QList<Session *>();
    };
    // A recording stored under another id (by a run in another zone, or grouped by its files
    // without STR.edf) comes under no reading's id: a reading under none is found from its start,
    // or at the one gap between the zones.
    QSet<SessionID> taken;
    for (const Session *reading : readings)
        taken.insert(reading->session());
    std::optional<qint64> gap;
    QList<HeldMatch> matches;
    for (Session *reading : readings) {
        HeldMatch match;
        if (const QList<Session *> unit = unitOf(reading); !unit.isEmpty()) {
            const StoredElsewhere::Copy copy = StoredElsewhere::copyOf(unit, reading);
            match.unit = unit;
            match.same = StoredElsewhere::sameRecording(unit, reading);
            match.kept = copy == StoredElsewhere::Copy::Shorter || match.same;
            match.other = copy == StoredElsewhere::Copy::Other && !match.same
                && StoredElsewhere::differsFromStart(unit, reading);
        } else {
            for (const QList<Session *> &unit : units) {
                const qint64 shift = unit.constFirst()->first() - reading->first();
                if (taken.contains(unit.constFirst()->session())
                    || (shift != 0 && (!StoredElsewhere::isZoneShift(shift) || (gap && *gap != shift))))
                    continue;
                const StoredElsewhere::Copy copy = StoredElsewhere::copyOf(unit, reading, shift);
                if (copy == StoredElsewhere::Copy::Other)
                    continue;
                if (shift != 0)
                    gap = shift;
                taken.insert(unit.constFirst()->session());
                match.unit = unit;
                match.kept = copy == StoredElsewhere::Copy::Shorter;
                match.same = match.kept && readingHoldsAllOf(unit, reading, shift);
                break;
            }
        }
        matches.append(match);
    }
    return matches;
}

void ResmedLoader::keepNotesOfKept(ResMedDay &resday, const QSet<SessionID> &kept,
                                   const QList<FileFingerprint> &noted)
{
    QSet<QString> keptFiles;
    QSet<QString> readFiles;
    for (const auto &[id, sources] : std::as_const(resday.sessionSources)) {
        for (const FileFingerprint &source : sources)
            (kept.contains(id) ? keptFiles : readFiles).insert(source.fileName);
    }
    resday.sessionSources.removeIf([&kept](const QPair<SessionID, QList<FileFingerprint>> &read) {
        return kept.contains(read.first);
    });
    // A file only the kept recordings were read from keeps the note it had; one a stored reading
    // shares (the night's event files) is noted as read now.
    for (auto f = resday.fingerprints.begin(); f != resday.fingerprints.end();) {
        if (!keptFiles.contains(f->fileName) || readFiles.contains(f->fileName)) {
            ++f;
            continue;
        }
        const auto held = std::find_if(noted.cbegin(), noted.cend(),
                                       [&f](const FileFingerprint &n) { return n.fileName == f->fileName; });
        if (held == noted.cend()) {
            f = resday.fingerprints.erase(f);
        } else {
            *f = *held;
            ++f;
        }
    }
}

void ResmedLoader::settleHeldNights(Machine *machine)
{
    QHash<QDate, QList<Session *>> readings;
    {
        QMutexLocker lock(&sessionMutex);
        readings.swap(m_heldReadings);
    }
    const QHash<QDate, HeldNight> nights = std::exchange(m_heldNights, {});
    for (auto it = nights.cbegin(); it != nights.cend(); ++it) {
        const QList<Session *> read = readings.take(it.key());
        ResMedDay &resday = resdayList[it.key()];
        // Aborted: the stored night stays, and its files are not noted as read.
        if (abortRequested()) {
            qDebug().noquote() << "ResmedLoader: the night of" << it.key().toString(Qt::ISODate)
                               << "read again is kept as stored: the import was aborted";
            qDeleteAll(read);
            resday.sessionSources.clear();
            resday.fingerprints.clear();
            continue;
        }
        // Each recording decided on its own: one read no longer than stored stays as stored, one
        // that holds more takes its place, a new one is stored.
        QList<QList<Session *>> units;
        for (Session *s : it->stored) {
            if (std::none_of(units.cbegin(), units.cend(), [s](const QList<Session *> &u) { return u.contains(s); }))
                units.append(unitSessions(machine, s->session()));
        }
        const QList<HeldMatch> matches = matchHeldReadings(units, read);
        QList<Session *> purged;
        QList<Session *> stored;
        QList<Session *> fresh;
        QList<Session *> toStore;
        // Readings left out for the longer recording stored; those the same as it keep their notes.
        QSet<SessionID> shorter;
        bool anySame = false;
        ImportContext *run = context();
        for (int i = 0; i < read.size(); ++i) {
            Session *reading = read.at(i);
            const HeldMatch &match = matches.at(i);
            if (match.kept) {
                qDebug().noquote() << "ResmedLoader: session" << reading->session() << "of the night of"
                                   << it.key().toString(Qt::ISODate) << "read again holds no more than"
                                   << match.unit.constFirst()->session() << "as stored, which is kept";
                if (match.same) {
                    anySame = true;
                } else {
                    // The backup keeps the stored recording's files too (putBackupInPlace).
                    if (run) {
                        for (const Session *s : match.unit)
                            run->NoteKeptLonger(s->session());
                    }
                    shorter.insert(reading->session());
                }
                // Stored without STR.edf, it gets the settings the record now gives.
                if (resday.str.date.isValid()
                    && std::any_of(match.unit.cbegin(), match.unit.cend(), [](const Session *s) { return s->noSettings(); }))
                    refreshSettings(match.unit, resday.str);
                delete reading;
                continue;
            }
            if (match.other) {
                toStore.append(reading);
                continue;
            }
            if (match.unit.isEmpty())
                fresh.append(reading);
            for (Session *s : match.unit) {
                if (!purged.contains(s))
                    purged.append(s);
            }
            stored.append(reading);
        }
        // A stored recording no reading was held against stays, unless a new reading may be it:
        // one over its time, or, read in another zone (no reading under a stored id), one at a gap
        // between zones from it.
        const bool elsewhere = std::none_of(read.cbegin(), read.cend(), [&units](const Session *reading) {
            return std::any_of(units.cbegin(), units.cend(), [reading](const QList<Session *> &unit) {
                return unit.constFirst()->session() == reading->session();
            });
        });
        // One at a gap is no copy of it (matchHeldReadings): alike from its start it is the
        // recording with a damaged part, read again in its place; else the store decides, and
        // another recording is said and left out.
        QList<QPair<Session *, SessionID>> toStoreFor;
        for (const QList<Session *> &unit : std::as_const(units)) {
            if (std::any_of(matches.cbegin(), matches.cend(), [&unit](const HeldMatch &m) { return m.unit == unit; }))
                continue;
            const bool over = std::any_of(fresh.cbegin(), fresh.cend(), [&](const Session *reading) {
                return unit.constFirst()->first() < reading->last() && reading->first() < unit.constLast()->last();
            });
            if (over) {
                purged.append(unit);
                continue;
            }
            const auto atGap = std::find_if(fresh.cbegin(), fresh.cend(), [&](const Session *reading) {
                return elsewhere && StoredElsewhere::isZoneShift(unit.constFirst()->first() - reading->first())
                    && std::none_of(toStoreFor.cbegin(), toStoreFor.cend(),
                                    [reading](const QPair<Session *, SessionID> &p) { return p.first == reading; });
            });
            if (atGap == fresh.cend())
                continue;
            if (StoredElsewhere::differsFromStart(unit, *atGap)) {
                toStoreFor.append({*atGap, unit.constFirst()->session()});
                stored.removeOne(*atGap);
            } else {
                purged.append(unit);
            }
        }
        if (stored.isEmpty() && toStore.isEmpty() && toStoreFor.isEmpty() && !anySame) {
            qDebug().noquote() << "ResmedLoader: the night of" << it.key().toString(Qt::ISODate)
                               << "read again holds no more than the one stored, which is kept";
            // The next run passes its files over, though they are no source of the stored night.
            // The stored night's events go until a page wants them.
            m_keptCopies += resday.fingerprints;
            for (Session *s : it->stored)
                s->FreeEvents();
            resday.sessionSources.clear();
            resday.fingerprints.clear();
            continue;
        }
        if (!shorter.isEmpty())
            keepNotesOfKept(resday, shorter, it->noted);
        if (!purged.isEmpty()) {
            qDebug().noquote() << "Purging and re-importing" << purged.size() << "sessions of"
                               << it.key().toString(Qt::TextDate);
            purgeFromTheirDays(machine, purged);
        }
        for (Session *s : std::as_const(stored))
            saveCallback(this, s);
        for (Session *s : std::as_const(toStore))
            toStoreFor.append({s, s->session()});
        for (const auto &[s, held] : std::as_const(toStoreFor)) {
            queueReplacingSession(s, held);
            QMutexLocker lock(&sessionMutex);
            ++newSessionCount;
        }
    }
    for (const QList<Session *> &left : std::as_const(readings))
        qDeleteAll(left);
}

void ResmedLoader::purgeFromTheirDays(Machine *machine, const QList<Session *> &sessions)
{
    QMap<Day *, QList<Session *>> byDay;
    for (Session *s : sessions)
        byDay[machine->m_days.value(s->date())].append(s);
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it) {
        if (it.key())
            purgeSessions(it.key(), it.value());
    }
}

void ResmedLoader::placeUnnotedSessions(Machine *machine, const QString &datalogFolder, ResMedEDFInfo *str,
                                        const QDate &ignoreBefore)
{
    m_unnotedOfNight.clear();
    m_unnotedMoved = false;
    QList<Session *> unnoted;
    for (Session *s : machine->sessionList()) {
        if (!m_notedIds.contains(s->session()) && !(ignoreBefore.isValid() && s->date() < ignoreBefore))
            unnoted.append(s);
    }
    if (unnoted.isEmpty())
        return;
    // The card's recordings start where their files' names say, on this run's clock.
    QList<zoneshift::Reading> recordings;
    const auto add = [&recordings](const QDir &dir) {
        for (const QString &name : dir.entryList({QStringLiteral("*.edf"), QStringLiteral("*.edf.gz")}, QDir::Files)) {
            if (const quint32 start = datalogFileStart(name); start > 0)
                recordings.append(zoneshift::Reading{qint64(start) * 1000});
        }
    };
    const QDir datalog(datalogFolder);
    add(datalog);
    for (const QString &folder : datalog.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        add(QDir(datalog.filePath(folder)));
    // A card without recordings is read by its STR.edf periods, which its summaries were made of.
    QList<zoneshift::Reading> readings = recordings;
    const bool byPeriods = recordings.isEmpty() && str;
    if (byPeriods) {
        for (const auto &[on, off] : strMaskPeriods(*str))
            readings.append({qint64(on) * 1000, (qint64(off) - on) * 1000});
    }
    QList<zoneshift::Stored> stored;
    for (const Session *s : std::as_const(unnoted)) {
        // A period of STR.edf alone has no file to start with: it moves as its neighbours do, but
        // on a card read by its periods, where it finds its own.
        if (s->summaryOnly())
            stored.append({s->date(), s->realFirst(), s->last() - s->first(), byPeriods});
        else
            stored.append({s->date(), s->realFirst()});
    }
    // A session starts where its first file does, to the second its name gives; a period to the
    // minute.
    const QList<qint64> shifts = zoneshift::nightShifts(stored, readings, 60 * 1000);
    if (std::all_of(shifts.cbegin(), shifts.cend(), [](qint64 shift) { return shift == 0; }))
        return;
    m_unnotedMoved = true;
    // A recording is read again only where the card holds it, at its start moved by the shift: one
    // the card no longer holds stays as it was.
    QList<qint64> starts;
    for (const zoneshift::Reading &r : std::as_const(recordings))
        starts.append(r.start);
    std::sort(starts.begin(), starts.end());
    const auto onCard = [&starts](qint64 at) {
        const auto it = std::lower_bound(starts.cbegin(), starts.cend(), at - 60 * 1000);
        return it != starts.cend() && *it <= at + 60 * 1000;
    };
    for (int i = 0; i < unnoted.size(); ++i) {
        Session *s = unnoted.at(i);
        const qint64 at = s->realFirst() + shifts.at(i) * 1000;
        if (s->summaryOnly() || onCard(at))
            m_unnotedOfNight[datalogNightAt(at)].append(s);
    }
}

bool ResmedLoader::queueMovedUnnotedNight(ResMedDay *resday, const QDate &date, Machine *machine, const Day *day,
                                          int signalKeys)
{
    if (day && anyNoted(sessionsOf(day, machine)))
        return false;
    // What the day holds is other nights' (those placed here are this night's): read as new.
    const QList<Session *> own = m_unnotedOfNight.value(date);
    if (!own.isEmpty()) {
        if (!readsUnnotedNightAgain(resday, own, signalKeys)) {
            m_skippedNights.addStoredDay(date, resday->files);
            return true;
        }
        // Each reading takes the place of the one it is the same recording of, in the store: a
        // session of another recording stays.
        qDebug().noquote() << "Re-importing" << date.toString(Qt::TextDate)
                           << "stored without notes by a run in another zone";
    }
    addTask(new ResDayTask(this, machine, resday, saveCallback));
    return true;
}

bool ResmedLoader::anyNoted(const QList<Session *> &sessions) const
{
    return std::any_of(sessions.cbegin(), sessions.cend(),
                       [this](const Session *s) { return m_notedIds.contains(s->session()); });
}

QSet<QDate> ResmedLoader::unnotedDays(Machine *machine, const QDate &ignoreBefore, const QDate &firstDay,
                                      const ImportedFiles &imported) const
{
    QSet<QDate> days;
    for (auto it = machine->m_days.cbegin(); it != machine->m_days.cend() && it.key() < firstDay; ++it) {
        if (!it.value() || (ignoreBefore.isValid() && it.key() < ignoreBefore) || imported.knows(it.key()))
            continue;
        const QList<Session *> own = sessionsOf(it.value(), machine);
        if (!own.isEmpty() && !anyNoted(own))
            days.insert(it.key());
    }
    return days;
}

QList<Session *> ResmedLoader::coveredByCard(const ResMedDay *resday, const QList<Session *> &own)
{
    QSet<qint64> starts;
    if (resday->files) {
        for (auto it = resday->files->cbegin(); it != resday->files->cend(); ++it) {
            if (const quint32 start = datalogFileStart(it.key()); start > 0)
                starts.insert(start);
        }
    }
    const STRRecord &str = resday->str;
    for (int i = 0; i < str.maskon.size() && i < str.maskoff.size(); ++i) {
        if (usableMaskPair(str.maskon.at(i), str.maskoff.at(i)))
            starts.insert(str.maskon.at(i));
    }
    QList<Session *> covered;
    std::copy_if(own.cbegin(), own.cend(), std::back_inserter(covered), [&starts](const Session *s) {
        return starts.contains(s->session()) || starts.contains(s->realFirst() / 1000);
    });
    return covered;
}

bool ResmedLoader::readsUnnotedNightAgain(const ResMedDay *resday, const QList<Session *> &own, int signalKeys) const
{
    // A night with notes of its files was stored by an earlier build, whose rules by date still
    // decide it (its upgrade notes them all).
    if (own.isEmpty() || !resday->str.date.isValid() || (m_imported && m_imported->knows(resday->date))
        || anyNoted(own))
        return false;
    const int recorded = int(std::count_if(own.cbegin(), own.cend(), [](const Session *s) { return !s->summaryOnly(); }));
    if (recorded > 0)
        return signalKeys >= recorded;
    // Periods of the record alone: the record gives them all again, and the time of those it does
    // not list as one more (saveUnlistedMaskTime).
    const STRRecord &str = resday->str;
    int periods = strUnlistedMaskTime(str).isEmpty() ? 0 : 1;
    for (int i = 0; i < str.maskon.size() && i < str.maskoff.size(); ++i)
        periods += usableMaskPair(str.maskon.at(i), str.maskoff.at(i)) ? 1 : 0;
    return signalKeys == 0 && periods >= own.size();
}

void ResmedLoader::queueDayTask(ResMedDay *resday, QDate date, Machine *machine)
{
    Day *day = p_profile ? p_profile->FindDay(date, MT_CPAP) : nullptr;
    const int signalKeys = signalFileKeys(resday);
    if (queueNotedNight(resday, date, machine, signalKeys))
        return;
    if (m_unnotedMoved && queueMovedUnnotedNight(resday, date, machine, day, signalKeys))
        return;

    if (signalKeys == 0 && storedAnHourOff(machine, resday->str)) {
        m_skippedNights.addStoredDay(date, resday->files);
        return;
    }
    if (day && day->hasMachine(machine)) {
        const QList<Session *> own = sessionsOf(day, machine);
        if (m_changedNights.contains(date)) {
            // What was stored came from other files: read before it goes, a recording the card
            // now holds less of (a copy made during the night) stays as stored.
            holdNight(date, own);
        } else if (readsUnnotedNightAgain(resday, own, signalKeys)) {
            // Stored without notes of its sources (a package without them): read again from the
            // files that cover it, it is noted, and from then on found by them in any zone. A
            // session the card holds no recording of is another recording, and stays; one the card
            // holds a shorter copy of stays as stored.
            holdNight(date, coveredByCard(resday, own));
        } else if (day->summaryOnly(machine) && signalKeys > 0) {
            // Recordings of periods stored from STR.edf alone: the day is built again, sessions
            // with signals where the recordings are and summaries for the periods without. A day
            // already built from files (its files unchanged) has nothing new, and without the
            // day's STR record the summaries could not be built again.
            const int recorded = int(std::count_if(own.cbegin(), own.cend(), [](const Session *s) {
                return !s->summaryOnly();
            }));
            const bool readBefore = m_imported && m_imported->knows(date);
            if (readBefore || signalKeys <= recorded || !resday->str.date.isValid()) {
                m_skippedNights.addStoredDay(date, resday->files);
                return;
            }
            // The recordings hold their signals, which the summaries never had: the day is built
            // again from them and the same record. Another machine's sessions of the day stay.
            qDebug().noquote() << "ResmedLoader:" << signalKeys << "recordings of" << date.toString(Qt::ISODate)
                               << "were not read: building the day again";
            QList<Session *> summaries = day->getSessions(MT_CPAP, false);
            summaries.removeIf([machine](const Session *s) { return s->machine() != machine; });
            purgeSessions(day, summaries);
        } else if (day->noSettings(machine) && resday->str.date.isValid()) {
            if (signalKeys >= own.size()) {
                // Sessions built without STR.edf are grouped and named by their files; built
                // again with it they would lie beside the stored ones under other ids. Each is
                // held against the reading of its start: a shorter copy leaves it as stored.
                holdNight(date, own);
            } else {
                // The card holds fewer of the day's files than were stored: keep the sessions
                // and give them their settings. Nothing is built again beside them.
                refreshSettings(own, resday->str);
                m_skippedNights.addStoredDay(date, resday->files);
                return;
            }
        } else if (signalKeys == 0 && !day->summaryOnly(machine)) {
            // Recordings whose files the source lacks (a backup a rebuild kept the night for)
            // are never replaced by the summaries STR.edf gives.
            m_skippedNights.addStoredDay(date, resday->files);
            return;
        } else {
            const STRRecord &str = resday->str;
            int count = 0;
            for (int i = 0; float(i) < str.maskevents * 0.5F; ++i) {
                if (i >= str.maskon.size() || i >= str.maskoff.size())
                    break;
                // Counted as the day task builds sessions, or a corrupt pair re-imports the day on every run.
                if (usableMaskPair(str.maskon.at(i), str.maskoff.at(i)))
                    ++count;
            }

            // With files the task builds sessions only where files are: a period without them
            // would purge and re-import the day on every run.
            const QList<Session *> stored = day->getSessions(MT_CPAP, true);
            if (stored.size() >= (signalKeys > 0 ? signalKeys : count)) {
                m_skippedNights.addStoredDay(date, resday->files);
                return;
            }
            if (!stored.isEmpty() && stored.first()->machine() != machine)
                return;

            qDebug() << "Maskevent count/2 (modified)" << count << "is greater than the existing MT_CPAP session count"
                     << stored.size();
            // The card holds recordings the day lacks; one it holds less of than stored stays.
            holdNight(date, own);
        }
    }

    addTask(new ResDayTask(this, machine, resday, saveCallback));
}

bool ResmedLoader::noteSkippedFile(const QString &path, const QString &reason, const QDate &night, bool folder) const
{
    ImportContext *run = context();
    return !run
        || run->NoteSkippedFile(path, reason, night.isValid() ? night : getDatalogFileDay(QFileInfo(path).fileName()),
                                folder);
}

void ResmedLoader::refreshSettings(const QList<Session *> &sessions, const STRRecord &str)
{
    for (Session *s : sessions) {
        m_refreshed.append({s, s->settings(), s->noSettings(), s->IsChanged(), s->eventsLoaded()});
        applySTRSettings(s, str);
        s->setNoSettings(false);
        const bool stored = s->StoreToDatabase();
        if (!stored) {
            qWarning() << "ResmedLoader: could not store STR.edf settings for session" << s->session();
            m_refreshFailed = true;
        }
        s->s_changed = !stored;
        s->setEventsLoaded(!stored);
    }
}

void ResmedLoader::purgeSessions(Day *day, const QList<Session *> &sessions)
{
    for (Session *s : sessions) {
        const SessionID id = s->session();
        if (!m_purged.take(s)) {
            // The session keeps its rows and its place; the run cannot be kept (refreshFailed).
            qWarning() << "ResmedLoader: could not delete stored session" << s->session();
            m_refreshFailed = true;
            continue;
        }
        day->removeSession(s);
        m_purgedIds.append(id);
    }
    // The run's context deletes the days its store purged from too: it alone deletes this one,
    // or a day both emptied would be deleted twice.
    if (ImportContext *run = context())
        run->NotePurgedDay(day);
    else if (!m_purgedDays.contains(day))
        m_purgedDays.append(day);
}

bool ResmedLoader::purgedAny() const
{
    return !m_purged.isEmpty();
}

bool ResmedLoader::refreshFailed() const
{
    return m_refreshFailed;
}

void ResmedLoader::finishRun(bool kept)
{
    finishPurge(kept);
}

void ResmedLoader::finishPurge(bool imported)
{
    const QList<Day *> days = std::exchange(m_purgedDays, {});
    const QList<RefreshedSettings> refreshed = std::exchange(m_refreshed, {});
    m_refreshFailed = false;

    if (!imported) {
        // The caller rolls back: memory goes back to what the restored rows hold.
        for (const RefreshedSettings &r : refreshed) {
            r.session->settings() = r.settings;
            r.session->setNoSettings(r.noSettings);
            r.session->setChanged(r.changed);
            r.session->setEventsLoaded(r.eventsLoaded);
        }
    }
    m_purged.settle(imported);

    // Days the purge emptied and nothing filed again.
    deleteUnheldDays(p_profile, days);
}
