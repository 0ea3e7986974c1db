#include "DormLib/loaders/fpicon/fpiconLoader.h"

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/constants.h"
#include "DormLib/common/fileUtils.h"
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

bool FPIconLoader::readFile(const QString &path, FileKind kind, QStringList &words, QByteArray &data)
{
    qDebug().noquote() << path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "FPIconLoader::readFile: Couldn't open" << path;
        return false;
    }
    const QByteArray header = file.read(kHeaderSize);
    if (header.size() < kHeaderSize) {
        qWarning().noquote() << "FPIconLoader::readFile: Short file" << path;
        return false;
    }
    if (!headerChecksumMatches(header, kind))
        qDebug().noquote() << "FPIconLoader::readFile: Header checksum mismatch" << path;
    words = headerWords(header);
    data = file.readAll();
    return true;
}

int FPIconLoader::Open(const QString &path)
{
    // A path that holds no card is a failed import, not one with nothing new.
    const QString folder = checkPath(path);
    if (folder.isEmpty()) {
        qWarning().noquote() << QStringLiteral("%1::Open: no FPHCARE/ICON folder in %2").arg(QLatin1String("FPIconLoader"), path);
        return -1;
    }
    const QStringList serials = findSerials(folder);
    if (serials.isEmpty()) {
        qWarning().noquote() << QStringLiteral("%1::Open: no Icon device folder (one whose SUM file names the Icon) in %2")
                                    .arg(QLatin1String("FPIconLoader"), folder);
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
    if (!m_backups->commit()) {
        for (const QString &target : m_backups->failedTargets())
            qWarning().noquote() << "FPIconLoader::Open: could not put the backup copy in place:" << target;
    }
    m_backups.reset();
    return result;
}

int FPIconLoader::OpenMachine(Machine *machine, const QString &folder)
{
    qDebug().noquote() << "Opening FPIcon" << folder;
    const QDir dir(folder);
    if (!dir.exists() || !QFileInfo(folder).isReadable()) {
        qWarning().noquote() << "FPIconLoader::OpenMachine: cannot read the device folder" << folder;
        return -1;
    }
    const QStringList entries = dir.entryList(entryFilter(), QDir::Name);
    emit setProgressValue(0);
    dropUnstored();
    m_handedOver.clear();
    m_heldIds = machine->sessionList().keys();

    // An abort keeps the sessions stored so far, each whole, and drops the rest.
    auto finish = [&](bool aborted) {
        if (aborted)
            dropUnstored();
        int stored = 0;
        const bool allStored = finishAddingSessions(&stored);
        m_heldIds.clear();
        if (!allStored) {
            m_storeFailed = true;
            qWarning().noquote() << "FPIconLoader::OpenMachine: not every session of" << folder
                                 << "could be stored - the import is not kept";
            return -1;
        }
        machine->Save();
        return stored;
    };

    QStringList details, flows;
    for (const QString &entry : entries) {
        const QString path = folder + QLatin1Char('/') + entry;
        const QString kind = entry.left(3).toUpper();
        if (kind == QLatin1String("SUM"))
            OpenSUM(machine, path);
        else if (kind == QLatin1String("DET"))
            details << path;
        else if (kind == QLatin1String("FLW"))
            flows << path;
        if (abortRequested())
            return finish(true);
    }
    for (const QString &path : std::as_const(details)) {
        OpenDET(machine, path);
        if (abortRequested())
            return finish(true);
    }

    // Detail is read for every session; a session waits for the store only while a flow file
    // that goes to it is still to be read.
    QList<std::optional<SessionID>> owners;
    for (const QString &path : std::as_const(flows)) {
        owners << flowOwner(path);
        if (owners.last())
            ++m_pendingFlows[*owners.last()];
    }
    for (const SessionID id : m_newSessions.keys()) {
        if (!m_pendingFlows.contains(id)) {
            releaseSession(id);
            storeFullBatch();
        }
    }
    for (int i = 0; i < flows.size(); ++i) {
        OpenFLW(machine, flows.at(i));
        const std::optional<SessionID> owner = owners.at(i);
        if (owner && --m_pendingFlows[*owner] == 0) {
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(kHeaderSize).size() < kHeaderSize)
        return std::nullopt;
    const qint64 start = flowStart(file.read(4));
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
        qWarning().noquote() << "FPIconLoader::backup: the header of" << path << "names no usable folder ("
                             << device << "); using" << cardFolder;
        device = cardFolder;
    }
    const QString folder = root + QStringLiteral("FPHCARE/ICON/") + device + QLatin1Char('/');
    if (!isSafePathComponent(device) || !liesInside(folder, root)) {
        qWarning().noquote() << "FPIconLoader::backup: no backup of" << path << "- its folder" << folder
                             << "lies outside the backup folder";
        return;
    }
    const QString target = folder + name;
    const QFileInfo existing(target);
    // The first copy of a run wins; a stored copy stays until the card's file has grown past it.
    if (m_backups->isStaged(target) || (existing.exists() && existing.size() >= QFileInfo(path).size()))
        return;
    if (!QDir().mkpath(folder) || !m_backups->stage(path, target))
        qWarning().noquote() << "FPIconLoader::backup: could not copy" << path << "to" << target;
}

void FPIconLoader::discardRun()
{
    dropUnstored();
    if (m_backups)
        m_backups->discard();
    m_backups.reset();
}
