#include "DormLib/loaders/resmed/resmedStr.h"

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/localClock.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/loaders/resmed/resDayTask.h"
#include "DormLib/loaders/resmed/resmedEDFInfo.h"
#include "DormLib/loaders/resmed/resmedIdentification.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kAnnotationLabel = QStringLiteral("EDF Annotations");

bool sameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// Whether an STR file is a dated backup (in an "STR_Backup" folder of a card or machine backup)
// rather than the card's current file.
bool isStrBackup(const QString &path)
{
    return QFileInfo(path).absoluteDir().dirName().compare(QStringLiteral("STR_Backup"), Qt::CaseInsensitive) == 0;
}

// Stages a copy of candidate for target, gzipping or unpacking as the names ask; an earlier
// backup of that name stays until the batch commits. replaces goes once the copy is in place.
bool copyIntoBackup(BackupBatch &batch, const QString &candidate, const QString &target, bool compress,
                    const QStringList &replaces)
{
    if (sameFile(candidate, target))
        return true;
    const bool candidateGz = candidate.endsWith(QStringLiteral(".gz"), Qt::CaseInsensitive);
    if (batch.stage(candidate, target, compress, candidateGz, replaces))
        return true;
    qWarning() << "Failed to copy" << candidate << "to" << target;
    return false;
}

// The dated backup already filed under either form that holds at least days records, opened;
// null when there is none (or it cannot be read), so the candidate is copied.
ResMedEDFInfo *longerBackup(const QStringList &forms, qint64 days, const QString &serial, QString &path)
{
    for (const QString &form : forms) {
        if (!QFileInfo::exists(form))
            continue;
        ResMedEDFInfo *edf = openSTRFile(form, serial);
        if (edf && edf->DataRecordCount() >= days) {
            path = form;
            return edf;
        }
        delete edf;
    }
    return nullptr;
}

// A signal without a digital range: the reader skips its samples.
bool withoutRange(const EDFSignalInfo &sig)
{
    return sig.label != kAnnotationLabel && sig.digitalMaximum == sig.digitalMinimum;
}

// Adds the signals of an STR file that have no digital range to labels, each once.
void addSignalsWithoutRange(const ResMedEDFInfo &edf, QStringList &labels)
{
    for (const EDFSignalInfo &sig : edf.edfSignals) {
        if (withoutRange(sig) && !labels.contains(sig.label))
            labels.append(sig.label);
    }
}

// Logs, once for the file, the signals too short for its record count; their missing
// records are then read as absent.
void reportShortSignals(ResMedEDFInfo &edf, const QString &path, qint64 days)
{
    QStringList shortSignals;
    for (const EDFSignalInfo &sig : edf.edfSignals) {
        if (sig.label == kAnnotationLabel || withoutRange(sig))
            continue;
        const qint64 needed = days * qMax<qint64>(1, sig.sampleCount);
        if (sig.dataArray.size() < needed)
            shortSignals << sig.label;
    }
    if (!shortSignals.isEmpty())
        qWarning() << "STR file" << path << "holds fewer samples than its" << days
                   << "records need; their values are skipped for signals" << shortSignals;
}

qint64 noonOf(const QDate &day)
{
    return EDFInfo::instantOf(deviceClockMs(day, QTime(12, 0, 0))) / 1000;
}

// A mask time, minutes after the day's noon on the device's clock, in seconds since the epoch:
// read like a file name, so a period and its recording agree on the nights the clocks change.
// The device's clock has no zone and runs on through a change of offset: a period lasts the
// minutes between its mask-on and mask-off, as its recording does.
qint64 maskTime(const QDate &day, qint64 minutes)
{
    return EDFInfo::instantOf(deviceClockMs(day, QTime(12, 0, 0)) + 60000 * minutes) / 1000;
}

EDFSignalInfo *findEither(ResMedEDFInfo &edf, const QString &first, const QString &second)
{
    EDFSignalInfo *sig = edf.FindSignal(first);
    return sig ? sig : edf.FindSignal(second);
}

// Mask periods of record k: minutes after the day's noon on the device's clock into seconds since
// the epoch. Times out of range are warned about unless quiet (a record looked at again, not imported).
void readMaskTimes(EDFSignalInfo *maskOn, EDFSignalInfo *maskOff, qint64 k, const QDate &day, STRRecord &r,
                   bool quiet = false)
{
    const qint64 n = maskOn->sampleCount;
    const qint64 m = maskOff->sampleCount;
    const qint64 noon = noonOf(day);
    // The device's day has 1440 minutes; earlier builds took the 25 hours of the day the clocks go
    // back, and a record that counts so is no corruption either.
    const qint64 longest = qMax<qint64>(1440, (noonOf(day.addDays(1)) - noon) / 60);
    // Both lists have one entry per mask-on sample, so every mask-on has a partner entry.
    r.maskon = QList<quint32>(n, 0);
    r.maskoff = QList<quint32>(n, 0);
    r.maskOnMinutes = QList<qint16>(n, 0);
    for (qint64 j = 0; j < n; ++j) {
        qint16 on = 0;
        qint16 off = 0;
        if (!strSample(maskOn, k * n + j, on))
            continue;
        const bool hasOff = j < m && strSample(maskOff, k * m + j, off);
        if (on > longest || off > longest) {
            if (!quiet)
                qWarning() << "Mask times are out of range. Possible SDcard corruption"
                           << "date" << day << "on" << on << "off" << off;
            continue;
        }
        r.maskOnMinutes[j] = on;
        r.maskon[j] = on <= 0 ? 0 : quint32(maskTime(day, on));
        if (hasOff && off > 0)
            r.maskoff[j] = quint32(on > 0 ? r.maskon[j] + 60 * (qint64(off) - on) : maskTime(day, off));
    }
    if (n > 0 && r.maskon[0] == 0 && r.maskoff[0] != 0)
        r.maskon[0] = quint32(noon);

    qsizetype last = -1;
    for (qsizetype j = r.maskon.size() - 1; j >= 0; --j) {
        if (r.maskon[j] != 0) {
            last = j;
            break;
        }
    }
    const bool anyOff = std::any_of(r.maskoff.cbegin(), r.maskoff.cend(), [](quint32 t) { return t != 0; });
    if (last >= 0 && anyOff && r.maskoff[last] == 0)
        r.maskoff[last] = quint32(noonOf(day.addDays(1)) - 1);
}

// Whether record k has a mask pair that shows use.
bool usableDay(EDFSignalInfo *maskOn, EDFSignalInfo *maskOff, qint64 k)
{
    const qint64 n = maskOn->sampleCount;
    const qint64 m = maskOff->sampleCount;
    for (qint64 j = 0; j < n && j < m; ++j) {
        qint16 on = 0;
        qint16 off = 0;
        if (!strSample(maskOn, k * n + j, on) || !strSample(maskOff, k * m + j, off))
            continue;
        if (on != off && on >= 0 && off >= 0)
            return true;
    }
    return false;
}

// The day's statistics and indices from record k.
void readSummary(ResMedEDFInfo &edf, qint64 k, STRRecord &r)
{
    qint16 d = 0;
    const auto scaled = [&](const char *first, const char *second, float &field) {
        EDFSignalInfo *sig = findEither(edf, QLatin1String(first), QLatin1String(second));
        if (strSample(sig, k, d))
            field = d * sig->gain + sig->offset;
    };
    const auto times = [&](const char *first, const char *second, float &field, double factor) {
        EDFSignalInfo *sig = findEither(edf, QLatin1String(first), QLatin1String(second));
        if (strSample(sig, k, d))
            field = float(double(d) * (double(sig->gain) * factor));
    };
    const auto gained = [&](const char *first, const char *second, float &field) {
        EDFSignalInfo *sig = findEither(edf, QLatin1String(first), QLatin1String(second));
        if (strSample(sig, k, d))
            field = d * sig->gain;
    };
    const auto leak = [&](const char *first, const char *second, float &field) {
        EDFSignalInfo *sig = findEither(edf, QLatin1String(first), QLatin1String(second));
        if (strSample(sig, k, d))
            field = d * (sig->gain * 60.0F);
    };

    scaled("Mask Dur", "Duration", r.maskdur);

    leak("Leak Med", "Leak.50", r.leakmed);
    leak("Leak 95", "Leak.95", r.leak95);
    leak("Leak Max", "Leak.Max", r.leakmax);

    times("TidVol.50", "Tid Vol Med", r.tv50, 1000.0);
    times("TidVol.95", "Tid Vol 95", r.tv95, 1000.0);
    times("TidVol.Max", "Tid Vol Max", r.tvmax, 1000.0);

    gained("RespRate.50", "RR Med", r.rr50);
    gained("RespRate.95", "RR 95", r.rr95);
    gained("RespRate.Max", "RR Max", r.rrmax);
    gained("MinVent.50", "Min Vent Med", r.mv50);
    gained("MinVent.95", "Min Vent 95", r.mv95);
    gained("MinVent.Max", "Min Vent Max", r.mvmax);
    gained("MaskPress.50", "Mask Pres Med", r.mp50);
    gained("MaskPress.95", "Mask Pres 95", r.mp95);
    gained("MaskPress.Max", "Mask Pres Max", r.mpmax);
    gained("I:E Med", "I:E Med", r.ie50);
    gained("I:E 95", "I:E 95", r.ie95);
    gained("I:E Max", "I:E Max", r.iemax);
    gained("TgtEPAP.50", "Exp Pres Med", r.tgtepap50);
    gained("TgtEPAP.95", "Exp Pres 95", r.tgtepap95);
    gained("TgtEPAP.Max", "Exp Pres Max", r.tgtepapmax);
    gained("TgtIPAP.50", "Insp Pres Med", r.tgtipap50);
    gained("TgtIPAP.95", "Insp Pres 95", r.tgtipap95);
    gained("TgtIPAP.Max", "Insp Pres Max", r.tgtipapmax);

    scaled("AHI", "AHI", r.ahi);
    scaled("AI", "AI", r.ai);
    scaled("HI", "HI", r.hi);
    scaled("UAI", "UAI", r.uai);
    scaled("CAI", "CAI", r.cai);
    scaled("OAI", "OAI", r.oai);
    scaled("CSR", "CSR", r.csr);
}

} // namespace

FileFingerprint strPeriodSource(const STRRecord &r, int period)
{
    // The day, the period and its mask-on minute: the same period whatever clock reads it, and
    // whether or not the day went on after it (its end and the day's figures may grow).
    PartRecords part;
    part << r.date << qint32(period)
         << qint32(period >= 0 && period < r.maskOnMinutes.size() ? r.maskOnMinutes.at(period) : -1);
    return part.part(QStringLiteral("STR.edf#") + r.date.toString(QStringLiteral("yyyyMMdd")));
}

QDate strPeriodSourceDay(const FileFingerprint &source)
{
    const QString prefix = QStringLiteral("STR.edf#");
    if (!source.isPart() || !source.fileName.startsWith(prefix))
        return QDate();
    return QDate::fromString(source.fileName.mid(prefix.size()), QStringLiteral("yyyyMMdd"));
}

bool strHasUnlistedPeriods(const STRRecord &r)
{
    return r.date.isValid() && !r.maskon.isEmpty() && r.maskevents > 2.0F * float(r.maskon.size());
}

int strUnlistedPeriodCount(const STRRecord &r)
{
    if (!strHasUnlistedPeriods(r))
        return 0;
    // An odd count ends in a period still running: it counts as one.
    return int(std::ceil(double(r.maskevents) / 2.0)) - int(r.maskon.size());
}

QList<QPair<quint32, quint32>> strUnlistedMaskTime(const STRRecord &r, const QList<QPair<quint32, quint32>> &recorded)
{
    using Span = QPair<qint64, qint64>;
    QList<QPair<quint32, quint32>> pieces;
    if (!strHasUnlistedPeriods(r) || !(r.maskdur > 0))
        return pieces;
    const qint64 dayStart = noonOf(r.date);
    const qint64 dayEnd = noonOf(r.date.addDays(1)) - 1;

    // The listed periods and the recorded spans inside the day, merged where they overlap.
    QList<Span> listed;
    for (qsizetype j = 0; j < r.maskon.size() && j < r.maskoff.size(); ++j) {
        if (!usableMaskPair(r.maskon.at(j), r.maskoff.at(j)))
            continue;
        const Span span{std::max<qint64>(r.maskon.at(j), dayStart), std::min<qint64>(r.maskoff.at(j), dayEnd)};
        if (span.second > span.first)
            listed.append(span);
    }
    for (const auto &piece : recorded) {
        const Span span{std::max<qint64>(piece.first, dayStart), std::min<qint64>(piece.second, dayEnd)};
        if (span.second > span.first)
            listed.append(span);
    }
    std::sort(listed.begin(), listed.end());
    QList<Span> merged;
    qint64 covered = 0;
    for (const Span &span : std::as_const(listed)) {
        if (!merged.isEmpty() && span.first <= merged.last().second)
            merged.last().second = std::max(merged.last().second, span.second);
        else
            merged.append(span);
    }
    for (const Span &span : std::as_const(merged))
        covered += span.second - span.first;

    qint64 left = qint64(std::llround(double(r.maskdur) * 60.0)) - covered;
    // The record keeps whole minutes.
    if (left < 60)
        return pieces;

    // The free stretches of the day: the one after the last listed period first, as the record
    // lists a day's first periods, then the gaps between them.
    QList<Span> stretches;
    qint64 cursor = dayStart;
    for (const Span &span : std::as_const(merged)) {
        if (span.first > cursor)
            stretches.append({cursor, span.first});
        cursor = span.second;
    }
    if (dayEnd > cursor)
        stretches.prepend({cursor, dayEnd});

    for (const Span &stretch : std::as_const(stretches)) {
        const qint64 take = std::min(left, stretch.second - stretch.first);
        pieces.append({quint32(stretch.first), quint32(stretch.first + take)});
        left -= take;
        if (left <= 0)
            break;
    }
    std::sort(pieces.begin(), pieces.end());
    return pieces;
}

bool strSample(const EDFSignalInfo *sig, qint64 index, qint16 &digital)
{
    if (!sig || index < 0 || index >= sig->dataArray.size())
        return false;
    digital = sig->dataArray.at(index);
    return true;
}

namespace {

// The usable mask pairs of each day of an STR file before before (all days when invalid), as the
// day task reads them: take(day, on, off) for each.
template <typename Take>
void forEachMaskPair(ResMedEDFInfo &edf, const QDate &before, Take take)
{
    EDFSignalInfo *maskOn = findEither(edf, QStringLiteral("Mask On"), QStringLiteral("MaskOn"));
    EDFSignalInfo *maskOff = findEither(edf, QStringLiteral("Mask Off"), QStringLiteral("MaskOff"));
    if (!maskOn || !maskOff || maskOn->sampleCount < 1)
        return;
    const QDate start = edf.edfHdr.startDate.date();
    const qint64 days = edf.DataRecordCount();
    for (qint64 k = 0; k < days; ++k) {
        const QDate day = start.addDays(k);
        if (before.isValid() && day >= before)
            break;
        if (!usableDay(maskOn, maskOff, k))
            continue;
        STRRecord r;
        readMaskTimes(maskOn, maskOff, k, day, r, true);
        for (qsizetype j = 0; j < r.maskon.size() && j < r.maskoff.size(); ++j) {
            if (usableMaskPair(r.maskon.at(j), r.maskoff.at(j)))
                take(day, r.maskon.at(j), r.maskoff.at(j));
        }
    }
}

} // namespace

QList<QDate> strDaysOfUse(ResMedEDFInfo &edf, const QDate &before)
{
    QList<QDate> result;
    forEachMaskPair(edf, before, [&result](const QDate &day, quint32, quint32) {
        if (result.isEmpty() || result.last() != day)
            result.append(day);
    });
    return result;
}

QList<QPair<quint32, quint32>> strMaskPeriods(ResMedEDFInfo &edf)
{
    QList<QPair<quint32, quint32>> periods;
    forEachMaskPair(edf, QDate(), [&periods](const QDate &, quint32 on, quint32 off) { periods.append({on, off}); });
    return periods;
}

void backupSTRfiles(const QString &cardRoot, const QString &backupFolder, const MachineInfo &info, STRmap &strMap,
                    BackupBatch &batch)
{
    const bool compress = p_profile && p_profile->session && p_profile->session->compressBackupData();
    backupSTRfiles(cardRoot, backupFolder, info, strMap, batch, compress);
}

void backupSTRfiles(const QString &cardRoot, const QString &backupFolder, const MachineInfo &info, STRmap &strMap,
                    BackupBatch &batch, bool compress)
{
    qDebug() << "Starting backupSTRfiles during new IMPORT";

    QStringList candidates;
    // The copy of the card's file an earlier import left in the backup, in either form: the
    // card's file may since have started over.
    const QString backupStr = backupFolder + QStringLiteral("STR.edf");
    for (const QString &copy : {backupStr, backupStr + QStringLiteral(".gz")}) {
        if (QFileInfo::exists(copy))
            candidates << copy;
    }
    const QDir cardBackups(cardRoot + QStringLiteral("STR_Backup"));
    const QFileInfoList entries = cardBackups.entryInfoList(QDir::Files | QDir::Readable | QDir::Hidden,
                                                            QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (!name.startsWith(QStringLiteral("STR"), Qt::CaseInsensitive))
            continue;
        if (!name.endsWith(QStringLiteral("edf.gz"), Qt::CaseInsensitive)
            && !name.endsWith(QStringLiteral("edf"), Qt::CaseInsensitive))
            continue;
        candidates << entry.canonicalFilePath();
    }

    const QString backupDir = backupFolder + QStringLiteral("STR_Backup");
    if (!QDir().mkpath(backupDir))
        qWarning() << "Could not create ResMed STR backup directory" << backupDir;

    for (const QString &candidate : candidates) {
        ResMedEDFInfo *edf = openSTRFile(candidate, info.serial);
        if (!edf)
            continue;
        const QDate start = edf->edfHdr.startDate.date();
        const qint64 days = edf->DataRecordCount();

        auto existing = strMap.find(start);
        if (existing != strMap.end()) {
            qDebug() << "STRmap already contains" << start.toString(QStringLiteral("yyyy-MM-dd")) << "for"
                     << existing->days << "ending" << start.addDays(existing->days - 1);
            qDebug() << lastPathComponents(candidate, 2) << "has" << days << "ending" << start.addDays(days - 1);
            if (existing->days >= days) {
                qDebug() << "Skipping" << lastPathComponents(candidate, 2) << "Keeping"
                         << lastPathComponents(existing->filename, 2);
                delete edf;
                continue;
            }
            qDebug() << "Dropping" << lastPathComponents(existing->filename, 2) << "Keeping"
                     << lastPathComponents(candidate, 2);
            delete existing->edf;
            strMap.erase(existing);
        }

        const QString plainTarget = backupDir + QStringLiteral("/STR-") + start.toString(QStringLiteral("yyyyMMdd"))
                                    + QStringLiteral(".edf");
        const QString gzTarget = plainTarget + QStringLiteral(".gz");
        const QString target = compress ? gzTarget : plainTarget;

        // A backup of that first day holding as many days (kept from a longer file) stays.
        QString keptPath;
        if (ResMedEDFInfo *kept = longerBackup({target, compress ? plainTarget : gzTarget}, days, info.serial,
                                               keptPath)) {
            qDebug() << "Skipping" << lastPathComponents(candidate, 2) << "Keeping" << lastPathComponents(keptPath, 3);
            strMap[start] = STRFile(keptPath, kept->DataRecordCount(), kept);
            delete edf;
            continue;
        }
        qDebug() << "Adding" << lastPathComponents(candidate, 3) << "with" << days << "days as"
                 << lastPathComponents(target, 3) << "to STRmap";

        // One form per first day; never the file just read from.
        const QString other = compress ? plainTarget : gzTarget;
        const QStringList replaces = sameFile(other, candidate) ? QStringList() : QStringList{other};
        if (copyIntoBackup(batch, candidate, target, compress, replaces)) {
            // The reader holds the candidate's data, which the copy will hold; the name is the
            // copy's, as later steps and messages know it.
            strMap[start] = STRFile(target, days, edf);
        } else {
            // The backup is not there (or is the old one): read the file that does exist.
            strMap[start] = STRFile(candidate, days, edf);
        }
    }

    qDebug() << "Finished backupSTRfiles during new IMPORT";
}

void addStrRecordings(DeviceClock &clock, ResMedEDFInfo &edf)
{
    EDFSignalInfo *maskOn = findEither(edf, QStringLiteral("Mask On"), QStringLiteral("MaskOn"));
    EDFSignalInfo *maskOff = findEither(edf, QStringLiteral("Mask Off"), QStringLiteral("MaskOff"));
    if (!maskOn || !maskOff)
        return;
    const QDate start = edf.edfHdr.startDate.date();
    const qint64 days = edf.DataRecordCount();
    const qint64 n = maskOn->sampleCount;
    const qint64 m = maskOff->sampleCount;
    for (qint64 k = 0; k < days; ++k) {
        const QDate day = start.addDays(k);
        const qint64 noon = deviceClockMs(day, QTime(12, 0, 0));
        if (!DeviceClock::nearForwardChange(clock.zone(), day) && !DeviceClock::nearForwardChange(clock.zone(), day.addDays(1))
            && !clock.runsOnTo(noon))
            continue;
        for (qint64 j = 0; j < n && j < m; ++j) {
            qint16 on = 0;
            qint16 off = 0;
            if (strSample(maskOn, k * n + j, on) && strSample(maskOff, k * m + j, off) && on >= 0 && off > on
                && off <= 1440)
                clock.addRecording(noon + 60000 * qint64(on), noon + 60000 * qint64(off));
        }
    }
}

bool ResmedLoader::ProcessSTRfiles(Machine *machine, STRmap &strMap, QDate firstDay, const QSet<QDate> &alsoDays)
{
    const bool newNumbering = machine && isNewNumbering(machine->m_info.modelnumber);
    qDebug() << "Starting ProcessSTRfiles";

    qint64 total = 0;
    for (const STRFile &file : strMap)
        total += qMax<qint64>(0, file.days);
    emit updateMessage(tr("Parsing STR.edf records..."));
    emit setProgressMax(int(qMin<qint64>(total, std::numeric_limits<int>::max())));
    processPendingEvents();

    qint64 progress = 0;
    int skipped = 0;
    QStringList rangeless;
    for (auto it = strMap.cbegin(); it != strMap.cend(); ++it) {
        ResMedEDFInfo *edf = it->edf;
        if (!edf) {
            qWarning() << "STR file" << it->filename << "was not opened; skipped";
            continue;
        }
        const QDate start = edf->edfHdr.startDate.date();
        const qint64 days = edf->DataRecordCount();
        const QDate last = start.addDays(days - 1);
        if (last < firstDay && std::none_of(alsoDays.cbegin(), alsoDays.cend(), [&](const QDate &d) {
                return d >= start && d <= last;
            }))
            continue;

        EDFSignalInfo *maskOn = findEither(*edf, QStringLiteral("Mask On"), QStringLiteral("MaskOn"));
        EDFSignalInfo *maskOff = findEither(*edf, QStringLiteral("Mask Off"), QStringLiteral("MaskOff"));
        EDFSignalInfo *maskEvents = findEither(*edf, QStringLiteral("Mask Events"), QStringLiteral("MaskEvents"));
        if (!maskOn || !maskOff || !maskEvents) {
            // An old backup's days are kept elsewhere or lost anyway; the card's own file is
            // what this import stands on.
            if (isStrBackup(it->filename)) {
                qWarning() << "Corrupt or untranslated STR.edf file" << it->filename << "- skipped";
                continue;
            }
            qCritical() << "Corrupt or untranslated STR.edf file" << it->filename;
            return false;
        }
        reportShortSignals(*edf, it->filename, days);
        addSignalsWithoutRange(*edf, rangeless);

        for (qint64 k = 0; k < days; ++k) {
            const QDate day = start.addDays(k);
            ++progress;
            emit setProgressValue(int(qMin<qint64>(progress, std::numeric_limits<int>::max())));
            processPendingEvents();

            if (day < firstDay && !alsoDays.contains(day))
                continue;
            if (maskOn->sampleCount < 1 || !usableDay(maskOn, maskOff, k)) {
                ++skipped;
                continue;
            }

            // A later file replaces what an earlier one gave for the same day.
            ResMedDay &resday = resdayList[day];
            resday = ResMedDay(day);
            STRRecord &r = resday.str;
            r.date = day;

            readMaskTimes(maskOn, maskOff, k, day, r);
            qint16 events = 0;
            if (strSample(maskEvents, k, events))
                r.maskevents = events;
            readSummary(*edf, k, r);
            readSTRSettings(*edf, k, newNumbering, r);
        }
    }

    if (skipped > 0)
        qDebug() << "Skipped" << skipped << "days with no mask events";
    if (!rangeless.isEmpty())
        qWarning().noquote() << QStringLiteral("ResmedLoader: STR.edf has a zero digital range in signals \"%1\" - "
                                               "their samples are skipped")
                                    .arg(rangeless.join(QStringLiteral("\", \"")));
    QStringList days;
    for (auto it = resdayList.cbegin(); it != resdayList.cend(); ++it) {
        if (strHasUnlistedPeriods(it->str))
            days.append(it.key().toString(Qt::ISODate));
    }
    if (!days.isEmpty()) {
        qWarning().noquote() << QStringLiteral("ResmedLoader: STR.edf counts more mask periods than it lists on %1 "
                                               "days (%2); where such a day has no DATALOG files, the time of the "
                                               "unlisted periods is kept as one more session of the day")
                                    .arg(days.size())
                                    .arg(days.join(QStringLiteral(", ")));
    }
    qDebug() << "Finished ProcessSTR";
    return true;
}
