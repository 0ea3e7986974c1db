#include "DormLib/loaders/fpicon/fpiconLoader.h"

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/constants.h"
#include "DormLib/common/fileUtils.h"
#include "DormLib/common/logger.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/importStore.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace {

const QString kFPHCARE = QStringLiteral("FPHCARE");
const int kHeaderSize = 512;

QDir::Filters entryFilter()
{
    return QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot;
}

// The first lines of a file ended by carriage returns (line feeds are ordinary characters);
// fewer when the file ends first.
QStringList carriageReturnLines(const QString &path, int count)
{
    QFile file(path);
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray head = file.read(kHeaderSize);
    int from = 0;
    while (lines.size() < count) {
        const int end = head.indexOf('\r', from);
        if (end < 0)
            break;
        lines << QString::fromLatin1(head.mid(from, end - from));
        from = end + 1;
    }
    return lines;
}

// The four bytes after a card file's header, where its first start lies; fewer when it ends first.
QByteArray firstStart(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(kHeaderSize))
        return QByteArray();
    return file.read(4);
}

QDateTime packedDateTime(quint32 packed)
{
    const QDate date(int((packed >> 9) & 0x3f) + 2000, int((packed >> 5) & 0x0f), int(packed & 0x1f));
    const QTime time(int(packed >> 27), int((packed >> 21) & 0x3f), int((packed >> 15) & 0x3f));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, QTimeZone::utc());
}

} // namespace

FPIconLoader::FPIconLoader()
    : CPAPLoader()
{
}

FPIconLoader::~FPIconLoader()
{
    discardRun();
}

void FPIconLoader::Register()
{
    static bool registered = false;
    if (registered)
        return;
    qDebug() << "Registering F&P Icon Loader";
    registerLoader(new FPIconLoader());
    registered = true;
}

MachineInfo FPIconLoader::defaultInfo() const
{
    return MachineInfo(MT_CPAP, 0, loaderName(), QObject::tr("Fisher & Paykel"), QString(), QString(), QString(),
                       QObject::tr("ICON"), QDateTime::currentDateTime(), loaderVersion());
}

const QString &FPIconLoader::loaderName() const
{
    return kLoaderFPIcon;
}

QStringList FPIconLoader::loaderAliases() const
{
    return {QStringLiteral("icon"), QStringLiteral("f&p-icon")};
}

QString FPIconLoader::checkPath(const QString &path)
{
    QString folder = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (folder.endsWith(QLatin1Char('/') + kFPHCARE))
        folder = folder.left(folder.lastIndexOf(QLatin1Char('/')));
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return QString();
    if (folder.endsWith(QStringLiteral("/Backup/"), Qt::CaseInsensitive))
        return folder;
    if (dir.exists(kFPHCARE) && dir.exists(kFPHCARE + QStringLiteral("/ICON")))
        return folder + QLatin1Char('/') + kFPHCARE + QStringLiteral("/ICON");
    return QString();
}

QStringList FPIconLoader::findSerials(const QString &folder)
{
    QStringList serials;
    const QDir dir(folder);
    const QStringList entries = dir.entryList(entryFilter(), QDir::Name);
    for (const QString &entry : entries) {
        const QDir device(dir.filePath(entry));
        const QStringList summaries =
            device.entryList({QStringLiteral("SUM*.fph")}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                             QDir::Name);
        if (summaries.isEmpty())
            continue;
        // A file with fewer than five lines names no Icon.
        const QStringList lines = carriageReturnLines(device.filePath(summaries.first()), 5);
        if (lines.size() == 5 && lines.at(4).toUpper() == QLatin1String("ICON"))
            serials << entry;
    }
    return serials;
}

bool FPIconLoader::Detect(const QString &path)
{
    const QString folder = checkPath(path);
    return !folder.isEmpty() && !findSerials(folder).isEmpty();
}

qint64 FPIconLoader::convertTime(quint32 packed)
{
    const QDateTime t = packedDateTime(packed);
    return t.isValid() ? t.toSecsSinceEpoch() - 54 : -1;
}

qint64 FPIconLoader::convertFLWTime(quint32 packed)
{
    QDateTime t = packedDateTime(packed);
    if (!t.isValid())
        t = QDateTime(QDate(2010, 1, 1), QTime(0, 0), QTimeZone::utc());
    return t.toSecsSinceEpoch() - 54;
}

bool FPIconLoader::headerChecksumMatches(const QByteArray &header, FileKind kind)
{
    if (header.size() < kHeaderSize)
        return false;
    quint8 sum = kind == FileKind::Summary ? 0xFF : 0;
    for (int i = 0; i < kHeaderSize - 1; ++i) {
        const quint8 byte = quint8(header.at(i));
        sum = kind == FileKind::Flow ? quint8(sum ^ byte) : quint8(sum + byte);
    }
    return sum == quint8(header.at(kHeaderSize - 1));
}

QStringList FPIconLoader::headerWords(const QByteArray &header)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // The text ends at a NUL byte, as the zero-filled rest of a header.
    QByteArray text = header.left(kHeaderSize - 1);
    const int end = text.indexOf('\0');
    if (end >= 0)
        text.truncate(end);
    QStringList words = QString::fromLatin1(text).split(space, Qt::SkipEmptyParts).mid(0, 6);
    while (words.size() < 6)
        words << QString();
    return words;
}

bool FPIconLoader::readFile(const QString &path, FileKind kind, QStringList &words, QByteArray &data,
                            FileFingerprint *read)
{
    qDebug().noquote() << terminalSafe(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        noteDamage(QStringLiteral("FPIconLoader::readFile"), path, QStringLiteral("is not read"),
                   QStringLiteral("Couldn't open it: ") + file.errorString());
        return false;
    }
    // Read whole: the bytes give the file's source as they are read. The header and the data are
    // read apart, so that a large flow file is never copied.
    const QByteArray header = file.read(kHeaderSize);
    data = header.size() < kHeaderSize ? QByteArray() : file.readAll();
    if (file.error() != QFileDevice::NoError) {
        noteDamage(QStringLiteral("FPIconLoader::readFile"), path, QStringLiteral("is not read"),
                   QStringLiteral("it could not be read: ") + file.errorString());
        return false;
    }
    if (header.size() < kHeaderSize) {
        noteDamage(QStringLiteral("FPIconLoader::readFile"), path, QStringLiteral("is not read"),
                   QStringLiteral("Short file: it ends inside its %1-byte header").arg(kHeaderSize));
        return false;
    }
    if (!headerChecksumMatches(header, kind))
        qDebug().noquote() << "FPIconLoader::readFile: Header checksum mismatch" << terminalSafe(path);
    words = headerWords(header);
    const QFileInfo info(path);
    FileFingerprint whole = ImportedFiles::ofPart(sourceNameOf(kind, data, info.fileName()), header, data);
    whole.modified = info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
    m_filesRead.insert(path, whole);
    if (read)
        *read = whole;
    return true;
}

void FPIconLoader::noteDamage(const QString &log, const QString &path, const QString &what, const QString &reason)
{
    m_damagedHere = true;
    if (m_damaged.contains(path))
        return;
    m_damaged.insert(path);
    noteUnreadFile(context(), log, path, what, reason);
}

int FPIconLoader::Open(const QString &path)
{
    // A path that holds no card is a failed import, not one with nothing new.
    const QString folder = checkPath(path);
    if (folder.isEmpty()) {
        qWarning().noquote() << QStringLiteral("%1::Open: no FPHCARE/ICON folder in %2")
                                    .arg(QLatin1String("FPIconLoader"), terminalSafe(path));
        return -1;
    }
    m_damaged.clear();
    const QStringList serials = findSerials(folder);
    // A device folder whose summary file cannot be read is not found as an Icon's: it is named.
    const QDir icon(folder);
    for (const QString &entry : icon.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        if (serials.contains(entry))
            continue;
        const QDir device(icon.filePath(entry));
        for (const QFileInfo &sum : device.entryInfoList({QStringLiteral("SUM*.fph")},
                                                         QDir::AllEntries | QDir::Hidden | QDir::System
                                                             | QDir::NoDotAndDotDot,
                                                         QDir::Name)) {
            QString why = notAReadableFile(sum);
            if (why.isEmpty() && carriageReturnLines(sum.absoluteFilePath(), 5).size() < 5)
                why = QStringLiteral("its header is cut short");
            if (!why.isEmpty())
                noteDamage(QStringLiteral("FPIconLoader::Open"), sum.absoluteFilePath(), QStringLiteral("is not read"),
                           why);
        }
    }
    if (serials.isEmpty()) {
        qWarning().noquote() << QStringLiteral(
                                    "%1::Open: no Icon device folder (one whose SUM file names the Icon) in %2")
                                    .arg(QLatin1String("FPIconLoader"), terminalSafe(folder));
        return -1;
    }
    if (!p_profile)
        return -1;

    m_backups = std::make_unique<BackupBatch>();
    int result = 0;
    for (const QString &serial : serials) {
        if (abortRequested())
            break;
        MachineInfo info = defaultInfo();
        info.serial = serial;
        Machine *machine = ImportStore::findOrCreateMachine(p_profile, info);
        if (!machine)
            continue;
        m_storeFailed = false;
        const int stored = OpenMachine(machine, folder + QLatin1Char('/') + serial);
        if (m_storeFailed) {
            // The caller rolls the whole run back.
            discardRun();
            return -1;
        }
        // A device folder that cannot be read adds nothing.
        result += std::max(stored, 0);
    }
    if (abortRequested()) {
        // The sessions stored so far keep the copies of the files they were read from.
        dropUnstored();
        qDebug() << "FPIconLoader::Open: import aborted," << result << "whole sessions stored";
        if (result == 0) {
            discardRun();
            return result;
        }
    }
    if (!putBackupInPlace(*m_backups)) {
        for (const QString &target : m_backups->failedTargets())
            qWarning().noquote() << "FPIconLoader::Open: could not put the backup copy in place:"
                                 << terminalSafe(target);
    }
    m_backups.reset();
    return result;
}

int FPIconLoader::OpenMachine(Machine *machine, const QString &folder)
{
    qDebug().noquote() << "Opening FPIcon" << terminalSafe(folder);
    const QDir dir(folder);
    if (!dir.exists() || !QFileInfo(folder).isReadable()) {
        qWarning().noquote() << "FPIconLoader::OpenMachine: cannot read the device folder" << terminalSafe(folder);
        return -1;
    }
    // Links are listed so that they are named; they are not followed.
    const QStringList entries =
        dir.entryList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    emit setProgressValue(0);
    dropUnstored();
    m_handedOver.clear();
    m_heldIds = machine->sessionList().keys();
    m_sources = ImportedSources();
    m_sources.load(machine->m_databaseId);
    m_damagedHere = false;
    m_summaryParts.clear();
    m_detailBytes.clear();
    m_detailSource.clear();
    m_detailCut.clear();
    m_flowSources.clear();
    m_replacing.clear();
    m_readFor.clear();
    m_keptHeld.clear();
    m_filesRead.clear();
    m_filesSeen.clear();
    m_queued.clear();

    QList<CardFile> files;
    for (const QString &entry : entries) {
        const QString path = folder + QLatin1Char('/') + entry;
        const QString prefix = entry.left(3).toUpper();
        FileKind kind;
        if (prefix == QLatin1String("SUM"))
            kind = FileKind::Summary;
        else if (prefix == QLatin1String("DET"))
            kind = FileKind::Detail;
        else if (prefix == QLatin1String("FLW"))
            kind = FileKind::Flow;
        else
            continue;
        const QFileInfo info(path);
        if (const QString why = notAReadableFile(info); !why.isEmpty()) {
            noteDamage(QStringLiteral("FPIconLoader::OpenMachine"), path, QStringLiteral("is not read"), why);
            continue;
        }
        const QByteArray start = firstStart(path);
        files.append({path, kind, info, sourceNameOf(kind, start, entry),
                      kind == FileKind::Flow ? flowStart(start) : -1});
    }
    if (!m_damagedHere && unchangedSinceReadThrough(machine, files)) {
        qDebug().noquote() << "FPIconLoader::OpenMachine: the device folder" << terminalSafe(folder)
                           << "is as it was when it was read";
        m_heldIds.clear();
        return 0;
    }

    // An abort keeps the sessions stored so far, each whole, and drops the rest; their sources
    // go with them, but the folder is read through only when everything read from it was stored.
    auto finish = [&](bool aborted) {
        if (aborted)
            dropUnstored();
        int stored = 0;
        bool allStored = finishAddingSessions(&stored);
        m_heldIds.clear();
        if (allStored && machine->m_databaseId > 0) {
            for (auto it = m_queued.cbegin(); it != m_queued.cend(); ++it) {
                // A reading skipped for another recording under its id is not noted: the next run
                // says it again.
                if (context() && context()->skippedReadingOf(it.key()))
                    continue;
                if (machine->SessionExists(it.key()) == it.value())
                    m_sources.setSources(ImportedSources::unitName(it.key()), sourcesOf(it.key()));
            }
            // One the store took out for the session that reads its flow file now.
            for (const SessionID was : std::as_const(m_readFor)) {
                if (!machine->SessionExists(was))
                    m_sources.drop(ImportedSources::unitName(was));
            }
            if (!aborted && !m_damagedHere && stored == m_queued.size())
                noteReadThrough(files);
            allStored = m_sources.store(machine->m_databaseId);
        }
        m_queued.clear();
        if (!allStored) {
            m_storeFailed = true;
            qWarning().noquote() << "FPIconLoader::OpenMachine: not every session of" << terminalSafe(folder)
                                 << "could be stored - the import is not kept";
            return -1;
        }
        machine->Save();
        return stored;
    };

    QList<CardFile> flows;
    for (const CardFile &file : std::as_const(files)) {
        if (file.kind == FileKind::Summary)
            OpenSUM(machine, file.path);
        else if (file.kind == FileKind::Flow)
            flows << file;
        if (abortRequested())
            return finish(true);
    }
    QList<DetailFile> details;
    for (const CardFile &file : std::as_const(files)) {
        if (file.kind != FileKind::Detail)
            continue;
        DetailFile detail;
        if (readDetail(file.path, detail))
            details << detail;
        if (abortRequested())
            return finish(true);
    }

    // Each flow file goes to the session it went to in a clean import of the card: held sessions
    // count, and leave the call once it is known whether they are read again.
    QList<std::optional<SessionID>> owners;
    for (const CardFile &flow : std::as_const(flows))
        owners << ownerOf(flow.start);
    settleHeldSessions(machine, flows, owners);
    for (const DetailFile &detail : std::as_const(details))
        applyDetail(machine, detail);
    details.clear();

    // Detail is read for every session; a session waits for the store only while a flow file
    // that goes to it is still to be read.
    for (const std::optional<SessionID> &owner : std::as_const(owners)) {
        if (owner && !m_keptHeld.contains(*owner))
            ++m_pendingFlows[*owner];
    }
    for (const SessionID id : m_newSessions.keys()) {
        if (!m_pendingFlows.contains(id)) {
            releaseSession(id);
            storeFullBatch();
        }
    }
    for (int i = 0; i < flows.size(); ++i) {
        const std::optional<SessionID> owner = owners.at(i);
        // A flow file goes with the held session it belongs to, unless that is read again.
        const bool held = owner
            && (m_keptHeld.contains(*owner)
                || (!m_newSessions.contains(*owner) && !m_replacing.contains(*owner) && machine->SessionExists(*owner)));
        if (!held)
            readFlow(machine, flows.at(i).path, owner);
        if (owner && m_pendingFlows.contains(*owner) && --m_pendingFlows[*owner] == 0) {
            m_pendingFlows.remove(*owner);
            releaseSession(*owner);
        }
        if (abortRequested())
            return finish(true);
        storeFullBatch();
    }
    for (const SessionID id : m_newSessions.keys())
        releaseSession(id);
    logNewestSessions();
    return finish(false);
}

QString FPIconLoader::changeOf(SessionID id, const QList<CardFile> &flows, const QList<int> &itsFlows)
{
    const QString unit = ImportedSources::unitName(id);
    if (m_summaryParts.contains(id) && m_sources.unitOfPart(m_summaryParts.value(id)) != unit)
        return QStringLiteral("its summary record changed");
    // Detail cut short by a damaged file, and a flow file shorter than it was read, are no change:
    // a damaged copy of the card leaves what was stored of them.
    if (m_detailBytes.contains(id)) {
        const FileFingerprint detail = ImportedFiles::ofPart(m_detailSource.value(id), m_detailBytes.value(id));
        const FileFingerprint *read = m_sources.partOf(unit, detail.fileName);
        if (m_sources.unitOfPart(detail) != unit
            && (!read || read->size <= detail.size || !m_detailCut.contains(id)))
            return QStringLiteral("its detail changed");
    }
    for (const int i : itsFlows) {
        const CardFile &flow = flows.at(i);
        const FileFingerprint *read = m_sources.fileOf(unit, flow.source);
        if (!read)
            return flow.info.fileName() + QStringLiteral(" was added");
        if (read->size > flow.info.size())
            noteDamage(QStringLiteral("FPIconLoader::OpenMachine"), flow.path, QStringLiteral("is not read"),
                       QStringLiteral("it is shorter than when it was read (%1 of %2 bytes); the session read from "
                                      "it stays as it was")
                           .arg(flow.info.size())
                           .arg(read->size));
        else if (!ImportedFiles::matches(*read, flow.info))
            return flow.info.fileName() + QStringLiteral(" changed");
        else
            m_filesSeen.insert(flow.path, read->hash);
    }
    return QString();
}

void FPIconLoader::settleHeldSessions(Machine *machine, const QList<CardFile> &flows,
                                      const QList<std::optional<SessionID>> &owners)
{
    m_keptHeld.clear();
    QHash<SessionID, QList<int>> flowsOf;
    QHash<SessionID, QString> moved;
    for (int i = 0; i < flows.size(); ++i) {
        if (!owners.at(i))
            continue;
        const SessionID owner = *owners.at(i);
        flowsOf[owner] << i;
        // A flow file read for another session before (its summary record was missing, or a
        // nearer one came): that session is read again without it; the file's own goes to the
        // store with the session that reads the file now, which tells whether it takes its place.
        const QString before = m_sources.unitOfFile(flows.at(i).source);
        if (before.isEmpty() || before == ImportedSources::unitName(owner))
            continue;
        const SessionID was = before.toUInt();
        if (m_newSessions.contains(was)) {
            moved.insert(was, flows.at(i).info.fileName() + QStringLiteral(" went to another session"));
        } else if (qint64(was) == flows.at(i).start && machine->SessionExists(was) && !storedBeforeCutOff(machine, was)
                   && context() && !m_readFor.contains(owner)) {
            qDebug().noquote() << "FPIconLoader: session" << owner << "reads" << flows.at(i).info.fileName()
                               << "read for session" << was << "before";
            m_readFor.insert(owner, was);
        }
    }
    const QList<SessionID> ids = m_newSessions.keys();
    for (const SessionID id : ids) {
        if (!machine->SessionExists(id))
            continue;
        // Sessions stored before their sources were kept, or before the cut-off, stay as they are.
        QString why;
        if (m_sources.knows(ImportedSources::unitName(id)) && !storedBeforeCutOff(machine, id))
            why = moved.contains(id) ? moved.value(id) : changeOf(id, flows, flowsOf.value(id));
        if (why.isEmpty()) {
            delete m_newSessions.take(id);
            m_keptHeld.insert(id);
            continue;
        }
        qDebug().noquote() << "FPIconLoader: session" << id << "is read again:" << why;
        // As long as it was stored, it is that recording whose files changed (a damaged copy,
        // then the card). Of another length it is the night read on (the card read while the
        // device still recorded it) or another recording of its start: the store tells them apart.
        if (unitSessions(machine, id).constLast()->last() == m_newSessions.value(id)->last())
            m_replacing.insert(id);
    }
    // Sessions of a flow file of their own.
    for (auto it = flowsOf.cbegin(); it != flowsOf.cend(); ++it) {
        const SessionID id = it.key();
        if (m_newSessions.contains(id) || m_keptHeld.contains(id) || !machine->SessionExists(id)
            || !m_sources.knows(ImportedSources::unitName(id)) || storedBeforeCutOff(machine, id))
            continue;
        const QString why = changeOf(id, flows, it.value());
        if (!why.isEmpty()) {
            qDebug().noquote() << "FPIconLoader: session" << id << "is read again:" << why;
            m_replacing.insert(id);
        }
    }
}

bool FPIconLoader::unchangedSinceReadThrough(Machine *machine, const QList<CardFile> &files) const
{
    if (files.isEmpty())
        return false;
    const auto held = [machine](const QString &unit) { return machine->SessionExists(unit.toUInt()) != nullptr; };
    for (const CardFile &file : files) {
        const FileFingerprint *read = m_sources.readThrough(file.source);
        if (!read || read->size != file.info.size()
            || read->modified != file.info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch()
            || !m_sources.unitsOfFileHeld(file.source, held))
            return false;
        const QString unit = m_sources.unitOfFile(file.source);
        if (!unit.isEmpty() && !held(unit))
            return false;
    }
    return true;
}

void FPIconLoader::noteReadThrough(const QList<CardFile> &files)
{
    for (const CardFile &file : files) {
        FileFingerprint f = m_filesRead.value(file.path);
        if (f.fileName.isEmpty()) {
            // Not read this time: as it lies, its bytes hashed only when it changed and they were
            // not compared already.
            const qint64 modified = file.info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
            const FileFingerprint *before = m_sources.readThrough(file.source);
            if (m_filesSeen.contains(file.path))
                f = {file.source, file.info.size(), modified, m_filesSeen.value(file.path)};
            else if (before && ImportedFiles::matches(*before, file.info))
                f = {file.source, before->size, modified, before->hash};
            else
                f = ImportedFiles::of(file.info);
        }
        f.fileName = file.source;
        // A file that could not be hashed (gone, or no longer readable) is not read through.
        if (!f.hash.isNull())
            m_sources.noteReadThrough(f);
    }
}

QList<FileFingerprint> FPIconLoader::sourcesOf(SessionID id) const
{
    QList<FileFingerprint> sources;
    if (m_summaryParts.contains(id))
        sources << m_summaryParts.value(id);
    if (m_detailBytes.contains(id))
        sources << ImportedFiles::ofPart(m_detailSource.value(id), m_detailBytes.value(id));
    for (const FileFingerprint &flow : m_flowSources.value(id)) {
        // One row a name: two flow files of one start are one source.
        if (std::none_of(sources.cbegin(), sources.cend(),
                         [&](const FileFingerprint &f) { return f.fileName == flow.fileName; }))
            sources << flow;
    }
    return sources;
}

Session *FPIconLoader::flowSession(qint64 start) const
{
    if (Session *s = m_newSessions.value(SessionID(start)))
        return s;
    Session *s = nullptr;
    qint64 best = 3600;
    for (auto it = m_newSessions.cend(); it != m_newSessions.cbegin();) {
        --it;
        const qint64 difference = std::llabs(qint64(it.key()) - start);
        if (difference < best) {
            best = difference;
            s = it.value();
        }
    }
    return s;
}

std::optional<SessionID> FPIconLoader::flowOwner(const QString &path) const
{
    return ownerOf(flowStart(firstStart(path)));
}

std::optional<SessionID> FPIconLoader::ownerOf(qint64 start) const
{
    if (start < 0)
        return std::nullopt;
    const Session *s = flowSession(start);
    return s ? s->session() : SessionID(start);
}

void FPIconLoader::releaseSession(SessionID id)
{
    Session *s = m_newSessions.take(id);
    if (!s)
        return;
    m_handedOver.insert(id, {float(s->hours()) * 60, s->channelDataExists(ch::FlowRate)});
    // The device's own counts and rates stay: UpdateSummaries keeps values already set.
    s->UpdateSummaries();
    handOver(s);
}

void FPIconLoader::handOver(Session *s)
{
    m_queued.insert(s->session(), s);
    if (const SessionID was = m_readFor.value(s->session()))
        queueReplacingSession(s, was);
    else if (m_replacing.contains(s->session()))
        queueReplacingSession(s);
    else
        queueNewSession(s);
}

void FPIconLoader::storeFullBatch()
{
    if (queuedSessionCount() < kStoreBatch)
        return;
    {
        // A session of its own flow file waits while another file of the same start is to come.
        QMutexLocker lock(&sessionMutex);
        for (auto it = newSessions.cbegin(); it != newSessions.cend(); ++it) {
            if (m_pendingFlows.contains(it.key()))
                return;
        }
    }
    storeQueuedSessions();
}

void FPIconLoader::dropUnstored()
{
    qDeleteAll(m_newSessions);
    m_newSessions.clear();
    m_pendingFlows.clear();
    QMutexLocker lock(&sessionMutex);
    qDeleteAll(newSessions);
    newSessions.clear();
}

void FPIconLoader::logNewestSessions()
{
    qDebug() << "Last 20 Sessions";
    if (m_handedOver.isEmpty())
        return;
    const QDate cutoff = QDateTime::fromSecsSinceEpoch(m_handedOver.lastKey()).date().addDays(-7);
    int k = 0;
    for (auto it = m_handedOver.cend(); it != m_handedOver.cbegin();) {
        --it;
        const QDateTime start = QDateTime::fromSecsSinceEpoch(it.key());
        qDebug() << k++ << ":" << start << "session" << it.key() << "," << it.value().first << "minutes"
                 << (it.value().second ? "(flow)" : "");
        if (start.date() < cutoff)
            break;
    }
    m_handedOver.clear();
}

void FPIconLoader::backup(Machine *machine, const QString &path, const QString &folderWord, const QString &name)
{
    if (!m_backups || !p_profile || !p_profile->session || !p_profile->session->backupCardData())
        return;
    const QString root = machine->getBackupPath();
    if (root.isEmpty())
        return;
    // The header names the device's folder; a name that is no plain folder name falls back to
    // the card's own folder of the device.
    QString device = folderWord.size() > 3 ? folderWord.mid(4) : folderWord;
    if (!isSafePathComponent(device)) {
        const QString cardFolder = QFileInfo(path).dir().dirName();
        qWarning().noquote() << "FPIconLoader::backup: the header of" << terminalSafe(path)
                             << "names no usable folder (" << device << "); using" << cardFolder;
        device = cardFolder;
    }
    const QString folder = root + QStringLiteral("FPHCARE/ICON/") + device + QLatin1Char('/');
    if (!isSafePathComponent(device) || !liesInside(folder, root)) {
        qWarning().noquote() << "FPIconLoader::backup: no backup of" << terminalSafe(path) << "- its folder"
                             << terminalSafe(folder) << "lies outside the backup folder";
        return;
    }
    const QString target = folder + name;
    const QFileInfo existing(target);
    // The first copy of a run wins; a stored copy stays until the card's file has grown past it
    // or, as long, holds other bytes (a night read again whole). A copy made during a night
    // replaces nothing (putBackupInPlace).
    const qint64 size = QFileInfo(path).size();
    if (m_backups->isStaged(target)
        || (existing.exists()
            && (existing.size() > size || (existing.size() == size && sameFileContent(path, target)))))
        return;
    if (!QDir().mkpath(folder) || !m_backups->stage(path, target))
        qWarning().noquote() << "FPIconLoader::backup: could not copy" << terminalSafe(path) << "to"
                             << terminalSafe(target);
}

void FPIconLoader::discardRun()
{
    dropUnstored();
    if (m_backups)
        m_backups->discard();
    m_backups.reset();
}
