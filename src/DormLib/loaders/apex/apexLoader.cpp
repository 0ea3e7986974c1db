#include "DormLib/loaders/apex/apexLoader.h"

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/fileUtils.h"
#include "DormLib/common/localClock.h"
#include "DormLib/common/logger.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/importStore.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QString kApexLoaderName = QStringLiteral("ApexLoader");
const QString kSummaryFile = QStringLiteral("00000000.APF");
const QString kDetailFile = QStringLiteral("00000000.APE");
const QString kSeries = QStringLiteral("apex-xt-auto");

bool readApexFile(const QString &path, QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    data = file.readAll();
    return file.error() == QFileDevice::NoError;
}

qint16 rounded(float value)
{
    return qint16(std::lround(value));
}

// An event list with two events of one value, at from and to.
void addTwoPoints(Session *session, ChannelID channel, float gain, qint64 from, qint64 to, qint16 value)
{
    EventList *list = session->AddEventList(channel, EventListType::Event, gain, 0.0F, 0.0F, 0.0F, 0.0F);
    list->AddEvent(from, value);
    list->AddEvent(to, value);
}

// Whether the session held under a reading's id was noted with another summary entry (named after
// its start on the device's clock): another recording, whatever it holds.
bool heldFromOtherEntry(const ImportedSources &sources, const Session *held, const QString &entry)
{
    const QString unit = ImportedSources::unitName(held->session());
    return sources.knows(unit) && !sources.partOf(unit, entry);
}

// Whether the session held under a reading's id is as long as the reading. Its minutes, which the
// detail ring no longer holds for the reading, may have made it longer.
bool heldAsLong(const ImportedSources &sources, Session *held, qint64 length, bool readingHasMinutes)
{
    const qint64 stored = unitSessions(held->machine(), held->session()).constLast()->last() - held->first();
    return stored == length
        || (!readingHasMinutes && sources.partOf(ImportedSources::unitName(held->session()), kDetailFile)
            && stored > length);
}

// The session stored under another id (by a run in another zone) whose parts a reading of id
// changed: its summary record or its minutes. 0 when none is, or when the store would refuse the
// reading (stored before the import's cut-off, or another session holds id).
SessionID changedHeld(const ImportedSources &sources, Machine *machine, SessionID id,
                      const QList<FileFingerprint> &parts)
{
    const SessionID held = sources.heldAs(machine, id, parts);
    const QString unit = ImportedSources::unitName(held);
    if (!held || held == id || !sources.knows(unit) || storedBeforeCutOff(machine, held) || machine->SessionExists(id))
        return 0;
    const bool changed = std::any_of(parts.cbegin(), parts.cend(),
                                     [&](const FileFingerprint &part) { return sources.partChanged(unit, part); });
    return changed ? held : 0;
}

} // namespace

qint64 apexSessionEnd(const ApexSummaryRecord &record, const QList<ApexMinuteRecord> &minutes, qint64 startMs)
{
    return std::max(startMs + qint64(minutes.size()) * 60000, startMs + record.start.msecsTo(record.end));
}

ApexLoader::ApexLoader()
{
    setSeriesPixmapPath(kSeries, QStringLiteral(":/icons/apex-xt-auto.png"));
}

ApexLoader::~ApexLoader() = default;

void ApexLoader::Register()
{
    static bool registered = false;
    if (registered)
        return;
    qDebug() << "Registering ApexLoader";
    registerLoader(new ApexLoader());
    registered = true;
}

MachineInfo ApexLoader::defaultInfo() const
{
    return MachineInfo(MT_CPAP, 0, loaderName(), QStringLiteral("Apex Medical"), QStringLiteral("XT Auto"),
                       QStringLiteral("XT Auto"), QString(), kSeries, QDateTime::currentDateTime(), loaderVersion());
}

const QString &ApexLoader::loaderName() const
{
    return kApexLoaderName;
}

MachineInfo ApexLoader::PeekInfo(const QString &path)
{
    Q_UNUSED(path)
    return defaultInfo();
}

bool ApexLoader::hasSummaryFile(const QDir &dir)
{
    // Anything of the name: one that is no plain file is named when the card is read.
    const QFileInfo file(dir.filePath(kSummaryFile));
    return file.exists() || file.isSymLink();
}

QString ApexLoader::findChildFolder(const QDir &dir, const QString &name)
{
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName().compare(name, Qt::CaseInsensitive) == 0)
            return entry.absoluteFilePath();
    }
    return QString();
}

QString ApexLoader::findCardRoot(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return QString();
    const QDir dir(path);
    if (hasSummaryFile(dir))
        return dir.absolutePath();
    const QString sub = findChildFolder(dir, QStringLiteral("00000000"));
    if (!sub.isEmpty() && hasSummaryFile(QDir(sub)))
        return sub;
    const QString apapData = findChildFolder(dir, QStringLiteral("APAPDATA"));
    if (!apapData.isEmpty()) {
        const QString inner = findChildFolder(QDir(apapData), QStringLiteral("00000000"));
        if (!inner.isEmpty() && hasSummaryFile(QDir(inner)))
            return inner;
    }
    return QString();
}

bool ApexLoader::checkSummaryFile(const QString &root, QByteArray *data)
{
    if (root.isEmpty())
        return false;
    const QString path = QDir(root).filePath(kSummaryFile);
    if (!notAReadableFile(QFileInfo(path)).isEmpty() || QFileInfo(path).size() != kApfFileSize)
        return false;
    QByteArray bytes;
    if (!readApexFile(path, bytes) || bytes.size() <= 30)
        return false;
    ApexSummaryRecord first;
    if (!parseApfRecord(reinterpret_cast<const uchar *>(bytes.constData()) + 2, first))
        return false;
    if (data)
        *data = bytes;
    return true;
}

bool ApexLoader::Detect(const QString &path)
{
    const QString root = findCardRoot(path);
    if (!checkSummaryFile(root))
        return false;
    qDebug().noquote() << "ApexLoader::Detect matched" << QStringLiteral("\"%1\"").arg(terminalSafe(root));
    return true;
}

bool ApexLoader::backupCardData(Machine *machine, const QString &root, BackupBatch &batch)
{
    const QString machineBackup = machine->getBackupPath();
    if (machineBackup.isEmpty()) {
        qWarning() << "ApexLoader::backupCardData: the machine has no backup folder; the card" << root
                   << "is not copied";
        return false;
    }
    const QString backup = QDir::cleanPath(machineBackup + QStringLiteral("APAPDATA/00000000"));
    if (QDir(backup).canonicalPath() == QDir(root).canonicalPath() && QDir(backup).exists())
        return true;
    if (!p_profile || !p_profile->session->backupCardData())
        return true;
    if (!QDir().mkpath(backup)) {
        qWarning().noquote() << "ApexLoader: could not create backup directory"
                             << QStringLiteral("\"%1\"").arg(QDir(backup).absolutePath());
        return false;
    }
    emit updateMessage(tr("Creating data backup..."));
    processPendingEvents();
    // The card's tree, each file replacing its older copy once the import is kept.
    const QDir rootDir(root);
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = QDir(backup).filePath(rootDir.relativeFilePath(from));
        if (!liesInside(to, backup) || !QDir().mkpath(QFileInfo(to).absolutePath()) || !batch.stage(from, to))
            qWarning() << "ApexLoader::backupCardData: could not copy" << from << "to" << to;
    }
    qDebug().noquote() << "ApexLoader: backed up card data to" << QStringLiteral("\"%1\"").arg(backup);
    return true;
}

int ApexLoader::Open(const QString &path)
{
    clearAbort();
    const QString root = findCardRoot(path);
    QByteArray summary;
    if (!checkSummaryFile(root, &summary) || !p_profile) {
        if (!root.isEmpty()) {
            const QString summaryPath = QDir(root).filePath(kSummaryFile);
            QString why = notAReadableFile(QFileInfo(summaryPath));
            if (why.isEmpty())
                why = QStringLiteral("it is no summary file of %1 bytes whose first record holds a session")
                          .arg(kApfFileSize);
            noteUnreadFile(context(), QStringLiteral("ApexLoader::Open"), summaryPath,
                           QStringLiteral("could not be read"), why);
        }
        return -1;
    }
    Machine *machine = ImportStore::findOrCreateMachine(p_profile, PeekInfo(path));
    if (!machine)
        return -1;

    BackupBatch batch;
    backupCardData(machine, root, batch);

    QList<ApexSummaryRecord> records;
    QString error;
    const QString summaryPath = QDir(root).filePath(kSummaryFile);
    if (!parseApfFile(summary, records, error)) {
        qWarning().noquote() << "ApexLoader:" << QStringLiteral("\"%1\"").arg(error) << summaryPath;
        return -1;
    }
    // The records end at an all-0xFF one; any other that cannot be read is damage, and the
    // sessions after it are lost.
    const qsizetype stop = 2 + records.size() * kApfRecordSize;
    const QByteArray rest = summary.mid(stop, kApfRecordSize);
    if (!rest.isEmpty() && rest.count('\xff') != rest.size())
        noteUnreadFile(context(), QStringLiteral("ApexLoader::Open"), summaryPath,
                       QStringLiteral("could not be read whole"),
                       rest.size() < kApfRecordSize
                           ? QStringLiteral("it ends inside record %1").arg(records.size() + 1)
                           : QStringLiteral("record %1 holds no session; the records after it are not read")
                                 .arg(records.size() + 1));
    ApexDetailMap detail;
    QByteArray detailBytes;
    const QString detailPath = QDir(root).filePath(kDetailFile);
    const QFileInfo detailFile(detailPath);
    if (!detailFile.exists() && !detailFile.isSymLink()) {
        qWarning() << "ApexLoader: .APE detail unavailable; importing summaries only";
    } else if (const QString why = notAReadableFile(detailFile);
               !why.isEmpty() || !readApexFile(detailPath, detailBytes) || !parseApeTable(detailBytes, detail)) {
        noteUnreadFile(context(), QStringLiteral("ApexLoader::Open"), detailPath, QStringLiteral("could not be read"),
                       (why.isEmpty() ? QStringLiteral("it is no detail file of %1 bytes").arg(kApeFileSize) : why)
                           + QStringLiteral("; the sessions are imported from their summaries"));
        detail.clear();
    }
    detailBytes.clear();
    // What each session was read from: its summary record and its minutes.
    ImportedSources sources;
    sources.load(machine->m_databaseId);
    // The parts of each session handed over, noted once it is stored.
    QHash<SessionID, QList<FileFingerprint>> read;
    // The stored session each reading handed to the store was read for.
    QHash<SessionID, SessionID> replaced;
    // Every recording known before any is placed: around the spring change the card's times read
    // apart only so.
    DeviceClock clock(QTimeZone::systemTimeZone());
    for (const ApexSummaryRecord &record : std::as_const(records)) {
        if (record.end > record.start)
            clock.addRecording(record.start.toMSecsSinceEpoch(), record.end.toMSecsSinceEpoch());
    }

    emit updateMessage(tr("Reading Apex Medical card..."));
    emit setProgressMax(int(records.size()));
    emit setProgressValue(0);
    int u = 1;
    for (const ApexSummaryRecord &record : std::as_const(records)) {
        if (abortRequested())
            break;
        emit setProgressValue(u++);
        processPendingEvents();
        if (record.end <= record.start) {
            qWarning() << "ApexLoader: skipping session with non-positive duration" << record.start << record.end;
            continue;
        }
        // The night it began in places its start; the rest lies as far after it as the device counted.
        const qint64 startMs = clock.ms(record.start.toMSecsSinceEpoch());
        const SessionID id = SessionID(startMs / 1000);
        const QList<ApexMinuteRecord> minutes = detail.value(record.start);
        // Its summary record and, while the detail ring holds them, its minutes; minutes the ring
        // no longer holds are no change. The record is noted again under its start on the device's
        // clock, a name no other session has: changed, it is still found in any zone.
        PartRecords summaryRecord;
        summaryRecord.wallClock(record.start).wallClock(record.end)
            << record.maxPressure << record.minPressure << record.pressure << record.leak << record.minPressureRaw
            << record.maxPressureRaw;
        const QString entry = kSummaryFile + QLatin1Char('#') + record.start.toString(QStringLiteral("yyyyMMddHHmm"));
        QList<FileFingerprint> parts{summaryRecord.part(kSummaryFile), summaryRecord.part(entry)};
        if (!minutes.isEmpty()) {
            // Under the start its table entry gives: two recordings' minutes may hold alike.
            PartRecords minuteRecords;
            minuteRecords.wallClock(record.start);
            for (const ApexMinuteRecord &minute : minutes)
                minuteRecords << minute.pressure << minute.apneas << minute.hypopneas << minute.snores;
            parts << minuteRecords.part(kDetailFile);
        }
        const qint64 endMs = startMs + record.start.msecsTo(record.end);
        Session *held = machine->SessionExists(id);
        const bool heldUnderId = held && sources.heldAs(machine, id, parts) == id;
        if (heldUnderId && heldFromOtherEntry(sources, held, entry)) {
            // Another recording under its id: read in its place, that one would be lost unseen.
            refuseRecording(machine, id, startMs, QStringLiteral("another is stored under its id"), {summaryPath},
                            sources.filesOf(ImportedSources::unitName(id)));
            continue;
        }
        // Of another length it is the recording read on (the card read while the device still
        // recorded it), a shorter copy of it or another one; read in another zone it is held under
        // another id. Whichever, the store tells, against the session its parts were read for:
        // purged here for its changed parts, the stored one would be lost to a shorter copy.
        const SessionID heldElsewhere = heldUnderId ? 0 : changedHeld(sources, machine, id, parts);
        const bool storeDecides =
            heldElsewhere
            || (heldUnderId
                && !heldAsLong(sources, held, apexSessionEnd(record, minutes, startMs) - startMs, !minutes.isEmpty()));
        if (!storeDecides && !sources.readsParts(machine, id, parts, context()))
            continue;
        auto *session = new Session(machine, id);
        session->setChanged(true);
        session->setEventsLoaded(true);
        session->set_first(startMs);
        session->set_last(endMs);
        applyApexSettings(session, record);
        if (!minutes.isEmpty())
            addApexDetail(session, record, minutes, startMs);
        else
            addApexSummaryEvents(session, record, startMs);
        session->UpdateSummaries();
        read.insert(id, parts);
        if (storeDecides) {
            context()->NoteReadAgain(id, {summaryPath});
            replaced.insert(id, heldElsewhere);
            queueReplacingSession(session, heldElsewhere);
        } else {
            queueNewSession(session);
        }
    }

    int stored = 0;
    bool ok = finishAddingSessions(&stored);
    // A reading skipped for another under its id is not noted: the next run says it again.
    for (auto it = read.cbegin(); ok && it != read.cend(); ++it) {
        // Read in place of one stored under another id: that one is gone, and its notes with it.
        const SessionID before = replaced.value(it.key());
        if (before && before != it.key() && !machine->SessionExists(before))
            sources.drop(ImportedSources::unitName(before));
        if (machine->SessionExists(it.key()) && (!context() || !context()->skippedReadingOf(it.key())))
            sources.setSources(ImportedSources::unitName(it.key()), it.value());
    }
    if (!ok || (machine->m_databaseId > 0 && !sources.store(machine->m_databaseId))) {
        qWarning().noquote() << "ApexLoader::Open: not every session of" << terminalSafe(root) << "could be stored";
        return -1;
    }
    if (!putBackupInPlace(batch))
        qWarning() << "ApexLoader::Open: some backup copies could not be put in place:" << batch.failedTargets();
    qDebug() << "Apex TOTAL sessions imported" << stored;
    return stored;
}

void applyApexSettings(Session *session, const ApexSummaryRecord &record)
{
    if (record.minPressureRaw == record.maxPressureRaw) {
        session->settings()[ch::PAPMode] = 1;
        session->settings()[ch::Pressure] = record.minPressure;
    } else {
        session->settings()[ch::PAPMode] = 2;
        session->settings()[ch::PressureMin] = record.minPressure;
        session->settings()[ch::PressureMax] = record.maxPressure;
    }
}

void addApexSummaryEvents(Session *session, const ApexSummaryRecord &record, qint64 start)
{
    const qint64 end = start + record.start.msecsTo(record.end);
    if (end > start)
        addTwoPoints(session, ch::LeakTotal, 1.0F, start, end, rounded(record.leak));
    addTwoPoints(session, ch::Pressure, 0.1F, start, end, rounded(record.pressure * 10.0F));
}

void addApexDetail(Session *session, const ApexSummaryRecord &record, const QList<ApexMinuteRecord> &minutes,
                   qint64 startMs)
{
    const int n = int(minutes.size());
    const qint64 recordEnd = startMs + record.start.msecsTo(record.end);
    const qint64 span = qint64(n) * 60000;
    const qint64 end = n == 0 ? recordEnd : std::min(recordEnd, startMs + span);
    if (end > startMs)
        addTwoPoints(session, ch::LeakTotal, 1.0F, startMs, end, rounded(record.leak));
    if (n == 0)
        return;
    QVector<qint16> samples(n);
    for (int i = 0; i < n; ++i)
        samples[i] = rounded(minutes[i].pressure * 10.0F);
    session->AddEventList(ch::Pressure, EventListType::Waveform, 0.1F, 0.0F, 0.0F, 0.0F, 60000.0F)
        ->AddWaveform(startMs, samples.constData(), n, span);
    session->set_last(apexSessionEnd(record, minutes, startMs));

    EventList *lists[3] = {nullptr, nullptr, nullptr};
    const ChannelID channels[3] = {ch::Apnea, ch::Hypopnea, ch::VSnore};
    for (int i = 0; i < n; ++i) {
        const qint64 t = startMs + qint64(i) * 60000;
        const int counts[3] = {minutes[i].apneas, minutes[i].hypopneas, minutes[i].snores};
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < counts[c]; ++k) {
                if (!lists[c])
                    lists[c] = session->AddEventList(channels[c], EventListType::Event, 1.0F, 0.0F, 0.0F, 0.0F, 0.0F);
                lists[c]->AddEvent(t, 0);
            }
        }
    }
}
