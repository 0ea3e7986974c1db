#include "DormLib/loaders/sleepstyle/sleepStyleLoader.h"

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/constants.h"
#include "DormLib/common/logger.h"
#include "DormLib/import/importStore.h"
#include "DormLib/loaders/sleepstyle/sleepStyleChannels.h"
#include "DormLib/loaders/sleepstyle/sleepStyleEDFInfo.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimeZone>
#include <QtEndian>

#include <algorithm>
#include <utility>

namespace {

const int kHeaderSize = 512;
const int kSummaryRecordSize = 40;
// The five CR-ended lines that name the device lie within the header.
const int kIdentityBytes = kHeaderSize;

const QDir::Filters kEntries = QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot;

QStringList summaryFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("SUM*.fph")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                                  QDir::Name);
}

// The first seven white-space separated words of a file header.
QStringList headerWords(const QByteArray &header)
{
    return QString::fromLatin1(header).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).mid(0, 7);
}

// Model and model number from a summary header's fifth and sixth words.
void identityFromHeader(const QByteArray &header, MachineInfo &info)
{
    const QStringList words = headerWords(header);
    const QString name = words.value(4);
    const QString number = words.value(5);
    QString mode;
    if (number.size() >= 5)
        mode = number.at(3) == QLatin1Char('C') ? QStringLiteral("CPAP") : QStringLiteral("Auto");
    info.model = name + QLatin1Char(' ') + mode;
    info.modelnumber = number;
}

} // namespace

SleepStyleLoader::SleepStyleLoader()
    : CPAPLoader()
{
}

SleepStyleLoader::~SleepStyleLoader() = default;

void SleepStyleLoader::Register()
{
    static bool registered = false;
    if (registered)
        return;
    qDebug() << "Registering F&P Sleepstyle Loader";
    registerLoader(new SleepStyleLoader());
    registered = true;
}

MachineInfo SleepStyleLoader::defaultInfo() const
{
    return MachineInfo(MT_CPAP, 0, loaderName(), QObject::tr("Fisher & Paykel"), QString(), QString(), QString(),
                       QObject::tr("SleepStyle"), QDateTime::currentDateTime(), loaderVersion());
}

const QString &SleepStyleLoader::loaderName() const
{
    return kLoaderSleepStyle;
}

QStringList SleepStyleLoader::loaderAliases() const
{
    return {QStringLiteral("f&p-sleepstyle")};
}

void SleepStyleLoader::registerChannels()
{
    registerSleepStyleChannels();
}

QString SleepStyleLoader::pressureReliefLabel() const
{
    return QObject::tr("EPR: ");
}

ChannelID SleepStyleLoader::pressureReliefModeChannel() const
{
    return SS_EPR;
}

ChannelID SleepStyleLoader::pressureReliefLevelChannel() const
{
    return SS_EPRLevel;
}

QString SleepStyleLoader::checkPath(const QString &given)
{
    QString path = given;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.endsWith(QStringLiteral("/FPHCARE")))
        path = path.left(path.lastIndexOf(QLatin1Char('/')));
    const QDir dir(path);
    if (path.isEmpty() || !dir.exists())
        return QString();
    if (path.endsWith(QStringLiteral("/Backup/"), Qt::CaseInsensitive))
        return path;
    if (dir.exists(QStringLiteral("FPHCARE")) && dir.exists(QStringLiteral("FPHCARE/ICON")))
        return dir.filePath(QStringLiteral("FPHCARE/ICON"));
    return QString();
}

QStringList SleepStyleLoader::findSerials(const QString &folder)
{
    QStringList serials;
    const QStringList entries = QDir(folder).entryList(kEntries, QDir::Name);
    for (const QString &name : entries) {
        const QString machineFolder = folder + QLatin1Char('/') + name;
        const QStringList sums = summaryFiles(machineFolder);
        if (sums.isEmpty())
            continue;
        QFile file(machineFolder + QLatin1Char('/') + sums.first());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Lines end at a carriage return only; a file that ends before the fifth is no SleepStyle's.
        const QStringList lines = QString::fromUtf8(file.read(kIdentityBytes)).split(QLatin1Char('\r'));
        if (lines.size() > 5 && lines.at(4).toUpper() == QLatin1String("SLEEPSTYLE"))
            serials.append(name);
    }
    return serials;
}

bool SleepStyleLoader::Detect(const QString &path)
{
    const QString folder = checkPath(path);
    return !folder.isEmpty() && !findSerials(folder).isEmpty();
}

quint32 SleepStyleLoader::convertTime(quint32 packed)
{
    const int day = int(packed & 0x1F);
    const int month = int((packed >> 5) & 0x0F);
    const int year = int((packed >> 9) & 0x3F) + 2000;
    const int second = int((packed >> 15) & 0x3F);
    const int minute = int((packed >> 21) & 0x3F);
    const int hour = int((packed >> 27) & 0x1F);
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return 0;
    return quint32(QDateTime(date, time, QTimeZone::utc()).addSecs(-54).toSecsSinceEpoch());
}

int SleepStyleLoader::Open(const QString &path)
{
    // A path that holds no card is a failed import, not one with nothing new.
    const QString folder = checkPath(path);
    if (folder.isEmpty()) {
        qWarning().noquote() << QStringLiteral("%1::Open: no FPHCARE/ICON folder in %2")
                                    .arg(QLatin1String("SleepStyleLoader"), terminalSafe(path));
        return -1;
    }
    const QStringList serials = findSerials(folder);
    if (serials.isEmpty()) {
        qWarning().noquote()
            << QStringLiteral("%1::Open: no SleepStyle device folder (one whose SUM file names the SleepStyle) in %2")
                   .arg(QLatin1String("SleepStyleLoader"), terminalSafe(folder));
        return -1;
    }
    if (!p_profile)
        return -1;

    BackupBatch backup;
    m_backup = &backup;
    int result = 0;
    for (const QString &serial : serials) {
        machinePath = folder + QLatin1Char('/') + serial;
        MachineInfo info = defaultInfo();
        info.serial = serial;
        // The identity is whole before the machine is found, so its stored row gets it too; the
        // last summary file read names it.
        for (const QString &name : summaryFiles(machinePath)) {
            QFile file(machinePath + QLatin1Char('/') + name);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray header = file.read(kHeaderSize);
                if (header.size() == kHeaderSize)
                    identityFromHeader(header, info);
            }
        }
        Machine *machine = ImportStore::findOrCreateMachine(p_profile, info);
        if (!machine)
            continue;
        const int stored = OpenMachine(machine, path, machinePath);
        if (stored < 0) {
            m_backup = nullptr;
            return -1;
        }
        result += stored;
        if (abortRequested()) {
            m_backup = nullptr;
            qDebug() << "SleepStyleLoader::Open: import aborted, nothing more stored";
            // What was stored keeps its copies; a device the abort stopped stored nothing.
            if (stored == 0) {
                const QString stopped = QDir(machine->getBackupPath()).absolutePath() + QLatin1Char('/');
                backup.discardIf(
                    [&stopped](const QString &, const QString &target) { return target.startsWith(stopped); });
            }
            commitBackup(backup);
            return result;
        }
    }
    m_backup = nullptr;
    commitBackup(backup);
    return result;
}

void SleepStyleLoader::commitBackup(BackupBatch &backup)
{
    if (backup.size() > 0 && !putBackupInPlace(backup))
        qWarning().noquote() << "SleepStyleLoader::Open: some card files could not be backed up:"
                             << backup.failedTargets().join(QStringLiteral(", "));
}

bool SleepStyleLoader::backupCard(Machine *machine, const QString &cardPath)
{
    const QString backupPath = machine->getBackupPath();
    if (backupPath.isEmpty()) {
        qWarning().noquote() << "SleepStyleLoader::backupCard: no safe backup folder for machine" << machine->serial();
        return true;
    }
    // Importing from the machine's own backup copies nothing.
    if (QDir(cardPath) == QDir(backupPath))
        return true;
    if (!m_backup || !p_profile || !p_profile->session || !p_profile->session->backupCardData())
        return true;

    const QString from = QFileInfo(cardPath).absoluteFilePath();
    const QString to = QFileInfo(backupPath).absoluteFilePath();
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !m_backup->stage(source, target))
            qWarning().noquote() << "SleepStyleLoader::backupCard: could not copy" << terminalSafe(source) << "to"
                                 << terminalSafe(target);
    }
    return true;
}

void SleepStyleLoader::discardSessions()
{
    QMutexLocker lock(&sessionMutex);
    m_replacing.clear();
    qDeleteAll(std::exchange(newSessions, {}));
}

void SleepStyleLoader::listFiles(const QString &folder, QList<QFileInfo> &summaries, QList<QFileInfo> &details,
                                 QList<QFileInfo> &recordings)
{
    // Links and folders too: where a file of the device should be, they are named.
    const QDir::Filters all = QDir::Dirs | QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(all, QDir::Name)) {
        const QString kind = entry.fileName().left(3).toUpper();
        if (kind == QLatin1String("SUM"))
            summaries.append(entry);
        else if (kind == QLatin1String("DET"))
            details.append(entry);
    }
    const QString realtime = folder + QStringLiteral("/REALTIME");
    if (!QFileInfo(realtime).isDir())
        return;
    for (const QFileInfo &entry : QDir(realtime).entryInfoList(all, QDir::Name)) {
        const QString upper = entry.fileName().toUpper();
        if (upper.startsWith(QLatin1String("HRD")) && upper.endsWith(QLatin1String("EDF")))
            recordings.append(entry);
    }
}

void SleepStyleLoader::noteReadWhole(const QString &log, const QString &path, const QStringList &damage,
                                     const QFileInfo &info, QByteArrayView bytes)
{
    if (!damage.isEmpty())
        noteUnread(log, path, QStringLiteral("could not be read whole"), damage.join(QStringLiteral("; ")));
    else
        m_readThrough.append(ImportedFiles::ofRead(info, bytes));
}

void SleepStyleLoader::noteUnread(const QString &log, const QString &path, const QString &what, const QString &why)
{
    noteUnreadFile(context(), log, path, what, why);
    m_unreadFiles.insert(QFileInfo(path).fileName());
}

void SleepStyleLoader::keepWhereSourcesAreDamaged()
{
    if (m_unreadFiles.isEmpty())
        return;
    QMutexLocker lock(&sessionMutex);
    for (auto it = newSessions.begin(); it != newSessions.end();) {
        Session *session = it.value();
        const QString unit = ImportedSources::unitName(it.key());
        const auto damaged = std::find_if(m_unreadFiles.cbegin(), m_unreadFiles.cend(), [&](const QString &name) {
            return m_sources.unitOfFile(name) == unit || m_sources.partOf(unit, name);
        });
        if (!m_replacing.contains(session) || damaged == m_unreadFiles.cend()) {
            ++it;
            continue;
        }
        qDebug().noquote() << "SleepStyleLoader::OpenMachine: session" << it.key() << "keeps what is stored:" << *damaged
                           << "cannot be read whole";
        m_replacing.remove(session);
        delete session;
        it = newSessions.erase(it);
    }
}

void SleepStyleLoader::leaveOtherLengthsToStore()
{
    QMutexLocker lock(&sessionMutex);
    for (auto it = m_replacing.begin(); it != m_replacing.end();) {
        const QList<Session *> stored = unitSessions(m_machine, it.value());
        if (!stored.isEmpty() && stored.constLast()->last() != it.key()->last()) {
            qDebug().noquote() << "SleepStyleLoader::OpenMachine: session" << it.value()
                               << "is read again of another length: the store tells whether it is the one stored";
            it = m_replacing.erase(it);
        } else {
            ++it;
        }
    }
}

bool SleepStyleLoader::readFile(const QString &log, const QString &path, QByteArray &bytes)
{
    QString why = notAReadableFile(QFileInfo(path));
    if (why.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            bytes = file.readAll();
            if (file.error() == QFileDevice::NoError)
                return true;
        }
        why = QStringLiteral("it cannot be read: ") + file.errorString();
    }
    noteUnread(log, path, QStringLiteral("could not be read"), why);
    return false;
}

int SleepStyleLoader::OpenMachine(Machine *machine, const QString &cardPath, const QString &folder)
{
    emit updateMessage(QObject::tr("Getting Ready..."));
    emit setProgressValue(0);
    processPendingEvents();

    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir() || !folderInfo.isReadable()) {
        qWarning().noquote() << "SleepStyleLoader::OpenMachine: cannot read the machine folder" << terminalSafe(folder);
        return -1;
    }
    // The folder's files as they were read last, every session of them held: one look at each.
    QList<QFileInfo> summaries, details, recordings;
    listFiles(folder, summaries, details, recordings);
    m_sources.load(machine->m_databaseId);
    if (m_sources.filesUnchangedSinceRead(summaries + details + recordings, [machine](const QString &unit) {
            return machine->SessionExists(unit.toUInt()) != nullptr;
        })) {
        qDebug().noquote() << "SleepStyleLoader::OpenMachine: the files of" << terminalSafe(folder)
                           << "are as they were read";
        return 0;
    }
    backupCard(machine, cardPath);
    if (p_profile && p_profile->cpap)
        setMaskLeaks(float(p_profile->cpap->custom4cmH2OLeaks()), float(p_profile->cpap->custom20cmH2OLeaks()));
    qDebug().noquote() << "Opening F&P SleepStyle" << terminalSafe(folder);

    m_machine = machine;
    const auto forget = qScopeGuard([this] {
        m_machine = nullptr;
        m_records.clear();
        m_details.clear();
        m_detailParts.clear();
        m_recordingsRead.clear();
        m_readThrough.clear();
        m_unreadFiles.clear();
    });
    emit updateMessage(QObject::tr("Reading data files..."));
    processPendingEvents();
    discardSessions();

    for (const QFileInfo &file : std::as_const(summaries))
        OpenSUM(machine, file.filePath());
    emit setProgressValue(30);
    processPendingEvents();
    for (const QFileInfo &file : std::as_const(details)) {
        if (abortRequested())
            break;
        OpenDET(file.filePath());
    }
    QSet<SessionID> recordingsChanged;
    const QList<Recording> toRead = sortRecordings(recordings, recordingsChanged);
    buildSessions(machine, recordingsChanged);
    addDetails();
    emit setProgressValue(50);
    processPendingEvents();

    for (const Recording &recording : toRead) {
        if (abortRequested())
            break;
        // A recording as it was read, of a session not read again, is not read.
        if (recording.readFor == 0 || newSessions.contains(recording.readFor))
            OpenRealTime(recording.path);
        processPendingEvents();
    }
    if (abortRequested()) {
        discardSessions();
        return 0;
    }
    keepWhereSourcesAreDamaged();
    leaveOtherLengthsToStore();

    qDebug() << "SleepStyleLoader::OpenMachine: SS Loader found" << queuedSessionCount() << "sessions";
    emit updateMessage(QObject::tr("Finishing up..."));
    emit setProgressValue(90);
    processPendingEvents();
    const QList<SessionID> built = newSessions.keys();
    int stored = 0;
    if (!finishAddingSessions(&stored) || !storeSources(machine, built)) {
        qWarning().noquote() << "SleepStyleLoader::OpenMachine: not every session of" << terminalSafe(folder)
                             << "could be stored - the import is not kept";
        return -1;
    }
    emit setProgressValue(100);
    return stored;
}

QList<SleepStyleLoader::Recording> SleepStyleLoader::sortRecordings(const QList<QFileInfo> &recordings,
                                                                    QSet<SessionID> &changed)
{
    QList<Recording> sorted;
    // Only a held session can have a recording read for it before.
    const bool anyHeld = m_machine && !m_machine->sessionList().isEmpty();
    for (const QFileInfo &file : recordings) {
        const QString unusable = notAReadableFile(file);
        if (!unusable.isEmpty()) {
            noteUnread(QStringLiteral("SleepStyleLoader::OpenRealTime"), file.filePath(),
                           QStringLiteral("could not be read"), unusable);
            continue;
        }
        const QString unit = m_sources.unitOfFile(file.fileName());
        if (!unit.isEmpty() && m_sources.fileChange(unit, file).isEmpty()) {
            // The same bytes, perhaps touched: read through as it now lies, so that the next look
            // needs no hash.
            const FileFingerprint *read = m_sources.fileOf(unit, file.fileName());
            if (read)
                m_readThrough.append({read->fileName, file.size(),
                                      file.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch(),
                                      read->hash});
            sorted.append({file.filePath(), unit.toUInt()});
            continue;
        }
        // Changed or new: the session it was read for, and the one it falls in now, are read
        // again.
        if (!unit.isEmpty())
            changed.insert(unit.toUInt());
        SleepStyleEDFInfo header;
        if (anyHeld && header.PeekHeader(file.filePath()) && header.utcStart().isValid())
            changed.insert(recordAt(header.utcStart().toSecsSinceEpoch()));
        sorted.append({file.filePath(), 0});
    }
    return sorted;
}

SessionID SleepStyleLoader::recordAt(qint64 time) const
{
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it) {
        const qint64 units = quint8(it->bytes.at(5));
        if (qint64(it.key()) <= time && time <= qint64(quint32(it.key() + 360U * units)))
            return it.key();
    }
    return 0;
}

void SleepStyleLoader::buildSessions(Machine *machine, const QSet<SessionID> &recordingsChanged)
{
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it) {
        const SessionID id = it.key();
        const Session *held = machine->SessionExists(id);
        if (held) {
            const QString why = changeOf(held, id, recordingsChanged.contains(id));
            if (why.isEmpty())
                continue;
            qDebug().noquote() << "SleepStyleLoader::OpenMachine: session" << id << "is read again:" << why;
            queueReplacingSession(sessionFromRecord(machine, id, it->bytes));
        } else {
            queueNewSession(sessionFromRecord(machine, id, it->bytes));
        }
    }
}

QString SleepStyleLoader::changeOf(const Session *held, SessionID id, bool recordingsChanged) const
{
    if (!m_sources.mayReadAgain(held))
        return QString();
    const QString unit = ImportedSources::unitName(id);
    // Parts not read whole are no change: what is stored stays.
    const SummaryRecord record = m_records.value(id);
    if (record.whole && m_sources.partChanged(unit, ImportedFiles::ofPart(record.file, record.bytes)))
        return QStringLiteral("its record in %1 changed").arg(record.file);
    for (const FileFingerprint &part : m_detailParts.value(id)) {
        if (m_sources.partChanged(unit, part))
            return QStringLiteral("its detail records in %1 changed").arg(part.fileName);
    }
    return recordingsChanged ? QStringLiteral("its recordings changed") : QString();
}

bool SleepStyleLoader::storeSources(Machine *machine, const QList<SessionID> &built)
{
    if (machine->m_databaseId <= 0)
        return true;
    // A reading skipped for another recording under its id is not noted, nor are the files read
    // through: the next run reads it and says it again.
    bool skipped = false;
    for (SessionID id : built) {
        if (context() && context()->skippedReadingOf(id)) {
            skipped = true;
            continue;
        }
        if (!machine->SessionExists(id))
            continue;
        QList<FileFingerprint> sources;
        const SummaryRecord record = m_records.value(id);
        if (record.whole)
            sources.append(ImportedFiles::ofPart(record.file, record.bytes));
        sources += m_detailParts.value(id);
        sources += m_recordingsRead.value(id);
        m_sources.setSources(ImportedSources::unitName(id), sources);
    }
    if (!skipped) {
        for (const FileFingerprint &file : std::as_const(m_readThrough))
            m_sources.noteReadThrough(file);
    }
    return m_sources.store(machine->m_databaseId);
}

Session *SleepStyleLoader::sessionFromRecord(Machine *machine, SessionID id, const QByteArray &record) const
{
    const auto *rec = reinterpret_cast<const uchar *>(record.constData());
    auto *session = new Session(machine, id);
    session->set_first(qint64(id) * 1000);
    session->set_last(qint64(quint32(id + 360U * rec[5])) * 1000);
    session->setChanged(true);
    session->setEventsLoaded(true);

    QHash<ChannelID, QVariant> &settings = session->settings();
    const int setPressure = rec[28];
    if (setPressure == rec[7] && setPressure == rec[8]) {
        settings[ch::PAPMode] = 1;
        settings[ch::Pressure] = setPressure / 10.0;
    } else {
        settings[ch::PAPMode] = 2;
        settings[ch::PressureMin] = rec[29] / 10.0;
        settings[ch::PressureMax] = rec[30] / 10.0;
    }
    if (rec[33] != 0) {
        settings[SS_EPRLevel] = int(rec[33]);
        settings[SS_EPR] = 1;
    } else {
        settings[SS_EPR] = 0;
    }
    settings[SS_Humidity] = int(rec[32]);
    settings[SS_Ramp] = int(rec[25]);
    if (rec[34] & 0x04)
        settings[SS_SensAwakeLevel] = rec[31] / 10.0;
    else
        settings[SS_SensAwakeLevel] = 0;
    return session;
}

bool SleepStyleLoader::OpenSUM(Machine *machine, const QString &path)
{
    qDebug().noquote() << "SS SUM File" << terminalSafe(path);
    const QString log = QStringLiteral("SleepStyleLoader::OpenSUM");
    QByteArray bytes;
    if (!readFile(log, path, bytes))
        return false;
    if (bytes.size() < kHeaderSize) {
        noteUnread(log, path, QStringLiteral("could not be read"),
                       QStringLiteral("it ends inside its %1-byte header").arg(kHeaderSize));
        return false;
    }
    const QByteArray header = bytes.left(kHeaderSize);
    if (header.at(kHeaderSize - 1) != ';')
        qWarning().noquote() << "SleepStyleLoader::OpenSUM: header missing ';' terminator" << path;
    identityFromHeader(header, machine->m_info);

    const QFileInfo info(path);
    QStringList damage;
    int number = 0;
    for (qint64 at = kHeaderSize; at < bytes.size(); at += kSummaryRecordSize) {
        ++number;
        // A record cut short by the end of the file reads its missing bytes as zero.
        QByteArray record = bytes.mid(at, kSummaryRecordSize);
        const bool whole = record.size() == kSummaryRecordSize;
        record.append(QByteArray(kSummaryRecordSize - record.size(), '\0'));
        const auto *rec = reinterpret_cast<const uchar *>(record.constData());
        const quint32 packed = qFromLittleEndian<quint32>(rec);
        if (isEndMarker(packed))
            break;
        if (!whole)
            damage << QStringLiteral("it ends inside record %1").arg(number);
        const SessionID id = convertTime(packed);
        if (id == 0) {
            damage << QStringLiteral("record %1 holds no valid start").arg(number);
            continue;
        }
        // No use recorded: a session without length could not be stored sensibly, and no
        // recording can fall inside it.
        if (rec[5] == 0) {
            qDebug().noquote() << "SleepStyleLoader::OpenSUM: skipping session" << id << "of no duration in"
                               << terminalSafe(path);
            continue;
        }
        // A later record of the same start replaces the earlier one.
        m_records.insert(id, {record, info.fileName(), whole});
    }
    noteReadWhole(log, path, damage, info, bytes);
    return true;
}
