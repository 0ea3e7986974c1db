#include "DormLib/loaders/applehealth/appleHealthLoader.h"

#include "DormLib/common/leftoverFolders.h"
#include "DormLib/common/logger.h"
#include "DormLib/common/unzipFile.h"
#include "DormLib/import/importStore.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/profile.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

const QString kLoaderName = QStringLiteral("AppleHealth");
const QString kStandardEntry = QStringLiteral("apple_health_export/export.xml");
const QString kDamagedExport = QStringLiteral("the export inside the archive is damaged");
bool s_registered = false;

// Why nothing came of an export without sleep stages: named, with the sources of its times in bed.
QString noStagesText(const QString &name, QStringList inBed)
{
    const QString text = HealthExportLoader::noSleepStagesText(name);
    if (inBed.isEmpty())
        return text;
    std::sort(inBed.begin(), inBed.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // An export may name thousands.
    constexpr int kNamed = 5;
    QString named = inBed.mid(0, kNamed).join(QStringLiteral(", "));
    if (inBed.size() > kNamed)
        named += QObject::tr(" and %1 more").arg(inBed.size() - kNamed);
    return text + QStringLiteral("\n\n") + QObject::tr("Its sleep records are times in bed only (%1).").arg(named);
}

// Why nothing came of an export whose nights all lie before the history that was imported.
QString beforeHistoryText(const QString &name, const QDate &start)
{
    return QObject::tr("Every night of \"%1\" lies before %2, where the imported history begins (a week before the "
                       "profile's first CPAP day), so no night can be imported from it.")
               .arg(name, QLocale().toString(start, QLocale::LongFormat))
        + QStringLiteral("\n\n")
        + QObject::tr("Answer \"Full history\" when the import asks how much history to import.");
}

} // namespace

AppleHealthLoader::AppleHealthLoader() : HealthExportLoader(MT_OXIMETER) {}

AppleHealthLoader::~AppleHealthLoader() = default;

void AppleHealthLoader::Register()
{
    if (s_registered)
        return;
    qDebug() << "Registering AppleHealthLoader";
    registerLoader(new AppleHealthLoader());
    s_registered = true;
}

void AppleHealthLoader::removeLeftoverFolders(const QString &dataFolder)
{
    // QTemporaryDir's names: the prefix and six characters.
    static const QString prefix = QStringLiteral("AppleHealth-");
    ::removeLeftoverFolders(
        dataFolder, {QStringLiteral("Cache")},
        [](const QString &name) { return name.size() == prefix.size() + 6 && name.startsWith(prefix); },
        "AppleHealthLoader: unfinished import:");
}

bool AppleHealthLoader::Detect(const QString &)
{
    return false;
}

int AppleHealthLoader::Open(const QString &)
{
    return 0;
}

QStringList AppleHealthLoader::fileNameFilters() const
{
    return {QStringLiteral("Apple Health Export (*.xml *.zip)")};
}

MachineInfo AppleHealthLoader::defaultInfo() const
{
    return MachineInfo(MT_OXIMETER, 0, kLoaderName, QObject::tr("Apple"), QObject::tr("Watch"), QString(),
                       QStringLiteral("Vitals"), QObject::tr("Apple Health"), QDateTime::currentDateTime(), 1);
}

MachineInfo AppleHealthLoader::sleepMachineInfo()
{
    return MachineInfo(MT_SLEEPSTAGE, 0, kLoaderName, QObject::tr("Apple"), QObject::tr("Watch Sleep"), QString(),
                       QStringLiteral("Sleep"), QObject::tr("Apple Health"), QDateTime::currentDateTime(), 1);
}

const QString &AppleHealthLoader::loaderName() const
{
    return kLoaderName;
}

QStringList AppleHealthLoader::loaderAliases() const
{
    return {QStringLiteral("apple-health")};
}

QString AppleHealthLoader::defaultSleepSource(const QHash<QString, int> &sleepSourceCounts)
{
    QHash<QString, int> watches;
    for (auto it = sleepSourceCounts.cbegin(); it != sleepSourceCounts.cend(); ++it) {
        if (isAppleWatchSource(it.key()))
            watches.insert(it.key(), it.value());
    }
    const QString best = mostRecordedSource(watches);
    if (!best.isEmpty())
        return best;
    if (sleepSourceCounts.size() == 1)
        return sleepSourceCounts.cbegin().key();
    return QString();
}

QString AppleHealthLoader::offeredSleepSource(const QHash<QString, int> &sleepSourceCounts,
                                              const QHash<QString, int> &stageCounts)
{
    QHash<QString, int> staged;
    for (auto it = sleepSourceCounts.cbegin(); it != sleepSourceCounts.cend(); ++it) {
        if (stageCounts.value(it.key()) > 0)
            staged.insert(it.key(), it.value());
    }
    QString offered = defaultSleepSource(staged);
    if (offered.isEmpty())
        offered = mostRecordedSource(stageCounts);
    return offered.isEmpty() ? defaultSleepSource(sleepSourceCounts) : offered;
}

void AppleHealthLoader::resetImportState()
{
    importSummary = AppleHealthImportSummary();
    m_sleepSourcesUsed.clear();
    m_vitalsSourcesUsed.clear();
    m_skippedNights.clear();
}

void AppleHealthLoader::resetFileState()
{
    m_data.clear();
    m_session = nullptr;
    m_events.begin(nullptr);
    m_sleepSources = ImportedSources();
    m_vitalsSources = ImportedSources();
}

QString AppleHealthLoader::cutoffTag() const
{
    return QStringLiteral("@") + QString::number(historyCutoff());
}

bool AppleHealthLoader::exportUnchanged(const QFileInfo &file)
{
    Machine *sleep = ImportStore::findMachine(p_profile, sleepMachineInfo());
    Machine *vitals = ImportStore::findMachine(p_profile, defaultInfo());
    if (sleep)
        m_sleepSources.load(sleep->m_databaseId);
    if (vitals)
        m_vitalsSources.load(vitals->m_databaseId);
    const auto heldIn = [](Machine *machine) {
        return [machine](const QString &night) { return machine->SessionExists(night.toUInt()) != nullptr; };
    };
    QList<DeviceSources> devices;
    if (sleep)
        devices.append({&m_sleepSources, heldIn(sleep)});
    if (vitals)
        devices.append({&m_vitalsSources, heldIn(vitals)});
    // Noted with each machine that had a row when it was read: each note must tell the same.
    bool noted = false;
    for (const DeviceSources &device : std::as_const(devices)) {
        const FileFingerprint *read = device.sources->readThrough(file.fileName());
        if (!read)
            continue;
        // Read under another cut-off, the export gives other nights.
        if (!read->hash.endsWith(cutoffTag())
            || !device.sources->unchangedSinceReadThrough(file, [](const QString &) { return true; }))
            return false;
        noted = true;
    }
    return noted && readThroughHeld(file.fileName(), devices);
}

int AppleHealthLoader::OpenFiles(const QStringList &paths)
{
    resetImportState();
    const bool reportProgress = m_reportProgress;
    const bool inBatch = m_inBatch;
    // With several files the progress counts files; with one it shows the file's percentages.
    m_reportProgress = paths.size() == 1;
    m_inBatch = true;
    const int result = MachineLoader::OpenFiles(paths);
    m_reportProgress = reportProgress;
    m_inBatch = inBatch;
    return result;
}

void AppleHealthLoader::reportProgress(qint64 done, qint64 total, int *last)
{
    if (total <= 0)
        return;
    const int percent = int(std::clamp<qint64>(done * 100 / total, 0, 100));
    if (last) {
        if (*last == percent)
            return;
        *last = percent;
    }
    if (m_reportProgress)
        emit setProgressValue(percent);
}

std::unique_ptr<UnzipEntryDevice> AppleHealthLoader::openExport(UnzipFile &zip, const QString &zipPath)
{
    if (!zip.Open(zipPath)) {
        const QString why = zip.refusalText();
        qWarning().noquote() << QStringLiteral("AppleHealthLoader::OpenFile: could not open ZIP archive: %1").arg(zipPath)
                                    + (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
        return nullptr;
    }
    // The standard entry, else another export XML, never a clinical-document file, the largest
    // first listed; one entry at a time, never a list of them all.
    std::optional<UnzipFile::EntryInfo> found;
    zip.ForEachEntry([&found](const UnzipFile::EntryInfo &entry) {
        if (entry.name == kStandardEntry) {
            found = entry;
            return false;
        }
        const QString fileName = entry.name.section(u'/', -1);
        if (entry.name.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive)
            && !fileName.contains(QStringLiteral("_cda"), Qt::CaseInsensitive) && (!found || entry.size > found->size))
            found = entry;
        return true;
    });
    const UnzipFile::EntryInfo *chosen = found ? &*found : nullptr;
    if (!chosen) {
        qWarning().noquote()
            << QStringLiteral("AppleHealthLoader::OpenFile: could not find export XML in: %1").arg(zipPath);
        return nullptr;
    }
    if (chosen->name != kStandardEntry)
        qWarning().noquote()
            << QStringLiteral("AppleHealthLoader::OpenFile: using ZIP export entry: %1").arg(chosen->name);
    // Exports of many years are large and are read whatever their size; only a size that no
    // compressed XML reaches is refused.
    if (UnzipFile::InflatesTooFar(*chosen)) {
        qWarning().noquote() << QStringLiteral("AppleHealthLoader::OpenFile: %1 in %2 would inflate from %3 to %4 "
                                               "bytes, more than %5 times; the archive is refused")
                                    .arg(chosen->name, zipPath)
                                    .arg(chosen->compressedSize)
                                    .arg(chosen->size)
                                    .arg(UnzipFile::MaxInflateRatio);
        return nullptr;
    }
    std::unique_ptr<UnzipEntryDevice> device = zip.OpenEntry(*chosen);
    if (!device)
        qWarning().noquote()
            << QStringLiteral("AppleHealthLoader::OpenFile: could not extract %1 from: %2").arg(chosen->name, zipPath);
    return device;
}

qint64 AppleHealthLoader::historyCutoff() const
{
    if (fullHistory || !p_profile)
        return 0;
    const QDate first = p_profile->firstDay(MT_CPAP);
    if (!first.isValid() || !p_profile->FindDay(first, MT_CPAP))
        return 0;
    return QDateTime(first.addDays(-7), QTime(0, 0)).toMSecsSinceEpoch();
}

int AppleHealthLoader::OpenFile(const QString &path)
{
    if (!m_inBatch)
        resetImportState();
    resetFileState();
    m_refusal.clear();
    m_exportPath = path;
    const QString unusable = notAReadableFile(QFileInfo(path));
    if (!unusable.isEmpty()) {
        noteUnreadFile(context(), QStringLiteral("AppleHealthLoader::OpenFile"), path,
                       QStringLiteral("has been ignored"), unusable);
        return -1;
    }
    if (exportUnchanged(QFileInfo(path))) {
        qDebug().noquote()
            << QStringLiteral("AppleHealthLoader::OpenFile: %1 is as it was when it was read").arg(terminalSafe(path));
        // Its nights are all stored.
        importSummary.ready = true;
        importSummary.skippedNights += int(m_sleepSources.unitsOfFile(QFileInfo(path).fileName()).size());
        return 0;
    }

    // An archive's export is read as it inflates: nothing of it is written to disk.
    UnzipFile zip;
    std::unique_ptr<UnzipEntryDevice> entry;
    QFile file;
    QIODevice *xml = &file;
    if (path.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) {
        entry = openExport(zip, path);
        if (!entry)
            return -1;
        xml = entry.get();
    } else {
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile()) {
            qDebug().noquote()
                << QStringLiteral("AppleHealthLoader::OpenFile: file does not exist: %1").arg(terminalSafe(path));
            return -1;
        }
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qDebug().noquote()
                << QStringLiteral("AppleHealthLoader::OpenFile: could not open: %1").arg(terminalSafe(path));
            return -1;
        }
    }
    const auto damaged = [&entry] { return entry && entry->damaged(); };
    const QByteArray head = xml->peek(8192);
    if (damaged()) {
        noteUnreadFile(context(), QStringLiteral("AppleHealthLoader::OpenFile"), path,
                       QStringLiteral("could not be read"), kDamagedExport);
        return -1;
    }
    if (!head.contains("HealthData") && !head.contains("HealthKit Export")) {
        qDebug().noquote() << QStringLiteral(
                                  "AppleHealthLoader::OpenFile: file does not look like an Apple Health export: %1")
                                  .arg(terminalSafe(path));
        return -1;
    }

    AppleHealthParser parser;
    parser.setCutoff(historyCutoff());
    parser.setProgressCallback([this](qint64 done, qint64 total) { reportProgress(done, total, nullptr); });
    const bool parsed = parser.parse(*xml, m_data);
    // What follows the document is read too, so that the archive's checksum covers the whole entry.
    char rest[65536];
    while (parsed && entry && entry->read(rest, sizeof(rest)) > 0) {
    }
    QString failure = parsed ? QString() : parser.errorString();
    if (!entry && file.error() != QFileDevice::NoError)
        failure = file.errorString();
    if (damaged())
        failure = kDamagedExport;
    if (!failure.isEmpty()) {
        // Nothing of an export that cannot be read whole is kept: its records are sorted by kind,
        // not by night, so no night of it is known to be whole.
        noteUnreadFile(context(), QStringLiteral("AppleHealthLoader::OpenFile"), path,
                       QStringLiteral("could not be read"), failure);
        resetFileState();
        return -1;
    }
    entry.reset();
    zip.Close();

    const QHash<QString, int> staged = stageCountsBySource();
    QString sleepSource = offeredSleepSource(m_data.sleepSourceCounts, staged);
    // Sources with times in bed alone are offered after those with stages, and only beside them:
    // no night comes from them.
    if (sleepSourceChooser && m_data.sleepSourceCounts.size() > 1 && !staged.isEmpty()) {
        const QString chosen = sleepSourceChooser(m_data.sleepSourceCounts, staged);
        if (chosen.isEmpty()) {
            abortImport();
            resetFileState();
            return 0;
        }
        sleepSource = chosen;
    } else if (sleepSource != defaultSleepSource(m_data.sleepSourceCounts)) {
        // Nobody to ask: the nights would be dropped without a word.
        qInfo().noquote() << QStringLiteral("AppleHealthLoader::OpenFile: no Apple Watch with sleep stages among the "
                                            "sleep sources of %1; using \"%2\", the source with the most sleep "
                                            "records (%3)")
                                 .arg(path, sleepSource)
                                 .arg(staged.value(sleepSource));
    }
    // Vital signs are stored only with a night's stages, so a file may hold records and give
    // nothing. What it holds before the history's cut-off is told apart, so that an export without
    // stages is said to be one whatever history was asked for.
    const bool heldStages = !m_data.stages.isEmpty();
    const bool stagesBeforeCutoff = m_data.stagesBeforeCutoff > 0;
    // Without stages, every sleep record is a time in bed.
    QSet<QString> inBedSources;
    if (!heldStages && !stagesBeforeCutoff) {
        inBedSources = m_data.sleepSourcesBeforeCutoff;
        for (auto it = m_data.sleepSourceCounts.cbegin(); it != m_data.sleepSourceCounts.cend(); ++it)
            inBedSources.insert(it.key());
    }
    filterSources(sleepSource);

    importSummary.vitalsSources = m_vitalsSourcesUsed;
    importSummary.ready = true;
    for (auto it = m_data.sleepSourceCounts.cbegin(); it != m_data.sleepSourceCounts.cend(); ++it)
        importSummary.sleepSourceCounts[it.key()] += it.value();
    if (!sleepSource.isEmpty() && !m_sleepSourcesUsed.contains(sleepSource)) {
        m_sleepSourcesUsed.append(sleepSource);
        importSummary.sleepSourceText = m_sleepSourcesUsed.join(QStringLiteral(", "));
    }

    auto logSize = [](const char *name, qsizetype size) {
        if (size > 0)
            qDebug().noquote() << QStringLiteral("AppleHealthLoader::OpenFile: %1:").arg(QLatin1String(name)) << size;
    };
    logSize("stages", m_data.stages.size());
    logSize("hr", m_data.heartRate.size());
    logSize("spo2", m_data.oxygenSaturation.size());
    logSize("resp", m_data.respiratoryRate.size());
    logSize("hrv", m_data.heartRateVariability.size());
    logSize("bd", m_data.breathingDisturbances.size());
    logSize("wristTemp", m_data.wristTemperature.size());
    qDebug() << "AppleHealthLoader::OpenFile: recordsSeen:" << m_data.recordsSeen;
    // An export names a handful of sources; one with thousands gets their number, not a line of them.
    auto logSources = [](const char *name, const QHash<QString, int> &counts) {
        if (counts.size() <= 16)
            qDebug() << "AppleHealthLoader::OpenFile:" << name << counts;
        else
            qDebug() << "AppleHealthLoader::OpenFile:" << name << counts.size() << "sources";
    };
    logSources("sleepSourceCounts:", m_data.sleepSourceCounts);
    logSources("vitalsSourceCounts:", m_data.vitalsSourceCounts);

    const NightCounts nights = importNights();
    int weightsHeld = 0;
    const int weights = nights.failed ? 0 : importWeights(&weightsHeld);
    importSummary.skippedNights = int(m_skippedNights.size());
    resetFileState();
    if (nights.failed || weights < 0) {
        qWarning().noquote() << QStringLiteral("AppleHealthLoader::OpenFile: the data of %1 could not be stored")
                                    .arg(terminalSafe(path));
        return -1;
    }
    if (nights.nights == 0 && weights + weightsHeld == 0) {
        const QString name = QFileInfo(path).fileName();
        QString reason;
        if (heldStages) {
            reason = QStringLiteral("no sleep stages from \"%1\"").arg(sleepSource);
        } else if (stagesBeforeCutoff) {
            const QDate start = QDateTime::fromMSecsSinceEpoch(historyCutoff()).date();
            reason = QStringLiteral("its sleep stages all lie before %1, where the history imported begins")
                         .arg(start.toString(Qt::ISODate));
            m_refusal = beforeHistoryText(name, start);
        } else {
            reason = QStringLiteral("none of its records has a sleep stage");
            m_refusal = noStagesText(name, inBedSources.values());
        }
        qWarning().noquote() << QStringLiteral("AppleHealthLoader::OpenFile: nothing stored from %1: %2")
                                    .arg(terminalSafe(path), reason);
        return -1;
    }
    return nights.sessions + weights;
}

QHash<QString, int> AppleHealthLoader::stageCountsBySource() const
{
    QHash<QString, int> counts;
    for (const HealthSleepInterval &interval : std::as_const(m_data.stages))
        ++counts[interval.source];
    return counts;
}

QString AppleHealthLoader::mostRecordedSource(const QHash<QString, int> &counts)
{
    QString best;
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const int order = best.compare(it.key(), Qt::CaseInsensitive);
        // Equal counts: the name first ignoring case, then by case, so the hash order never decides.
        if (it.value() > bestCount
            || (it.value() == bestCount && (order > 0 || (order == 0 && best.compare(it.key()) > 0)))) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return best;
}

void AppleHealthLoader::filterSources(const QString &sleepSource)
{
    QList<HealthSleepInterval> stages;
    for (const HealthSleepInterval &interval : std::as_const(m_data.stages)) {
        if (!sleepSource.isEmpty() && interval.source == sleepSource)
            stages.append(interval);
    }
    m_data.stages = stages;

    QList<bool> accepted;
    for (const QString &name : std::as_const(m_data.vitalsSources)) {
        const bool accept = acceptsVitalsSource(name, sleepSource);
        accepted.append(accept);
        if (accept) {
            if (!m_vitalsSourcesUsed.contains(name))
                m_vitalsSourcesUsed.append(name);
        } else {
            importSummary.ignoredVitalsSourceCounts[name] += m_data.vitalsSourceCounts.value(name);
        }
    }
    auto keep = [&accepted](auto &list) {
        auto kept = list;
        kept.clear();
        for (const auto &sample : std::as_const(list)) {
            if (sample.sourceIndex >= 0 && sample.sourceIndex < accepted.size() && accepted.at(sample.sourceIndex))
                kept.append(sample);
        }
        list = kept;
    };
    keep(m_data.heartRate);
    keep(m_data.oxygenSaturation);
    keep(m_data.respiratoryRate);
    keep(m_data.heartRateVariability);
    keep(m_data.breathingDisturbances);
    keep(m_data.wristTemperature);
}
