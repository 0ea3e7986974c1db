#include "DormLib/loaders/prisma/prismaLoader.h"

#include "DormLib/common/backupBatch.h"
#include "DormLib/common/constants.h"
#include "DormLib/common/fileUtils.h"
#include "DormLib/common/localClock.h"
#include "DormLib/common/logger.h"
#include "DormLib/import/edfInfo.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/importStore.h"
#include "DormLib/import/storedElsewhere.h"
#include "DormLib/loaders/prisma/prismaBackup.h"
#include "DormLib/loaders/prisma/prismaChannels.h"
#include "DormLib/loaders/prisma/prismaImport.h"
#include "DormLib/loaders/prisma/prismaVentArchive.h"
#include "DormLib/loaders/prisma/wmedfInfo.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <algorithm>
#include <climits>

namespace {

bool s_registered = false;

const QString kSmartConfig = QStringLiteral("config.pscfg");
const QString kLineConfig = QStringLiteral("config.pcfg");
const QString kTherapyArchive = QStringLiteral("therapy.pdat");
const QString kDeviceXmlEntry = QStringLiteral("mnt/flash/conf/device.xml");
const QString kOpenLog = QStringLiteral("PrismaLoader::Open");

struct ModelName
{
    const char *number;
    const char *name;
};

const ModelName kModels[] = {{"0x92", "Prisma Smart"}, {"0x91", "Prisma Soft"}, {"10", "prisma20A"},
                             {"22", "prisma25S"},      {"23", "prisma25ST"}};

const QHash<QString, QString> &prismaModelNames()
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> table;
        for (const auto &model : kModels)
            table.insert(QString::fromLatin1(model.number), QString::fromLatin1(model.name));
        return table;
    }();
    return names;
}

// The value of the first attribute of the first element named tag below element.
QString firstAttributeValue(const QDomElement &element, const QString &tag)
{
    const QDomNodeList found = element.elementsByTagName(tag);
    if (found.isEmpty())
        return QString();
    const QDomNamedNodeMap attributes = found.at(0).attributes();
    if (attributes.isEmpty())
        return QString();
    return attributes.item(0).nodeValue();
}

// A session number from the digits of a file name; 0 when they are no 32-bit number.
int sessionNumber(const QString &digits)
{
    bool ok = false;
    const int number = digits.toInt(&ok);
    return ok ? number : 0;
}

} // namespace

PrismaLoader::PrismaLoader()
    : CPAPLoader()
{
}

PrismaLoader::~PrismaLoader() = default;

void PrismaLoader::Register()
{
    if (s_registered)
        return;
    qDebug() << "Registering PrismaLoader";
    registerLoader(new PrismaLoader());
    s_registered = true;
}

MachineInfo PrismaLoader::defaultInfo() const
{
    return MachineInfo(MT_CPAP, 0, loaderName(), tr("Löwenstein"), tr("Prisma Smart"), QString(), QString(),
                       QString(), QDateTime::currentDateTime(), loaderVersion());
}

const QString &PrismaLoader::loaderName() const
{
    return kLoaderPrisma;
}

QStringList PrismaLoader::loaderAliases() const
{
    return {QStringLiteral("löwenstein"), QStringLiteral("loewenstein")};
}

void PrismaLoader::registerChannels()
{
    registerPrismaChannels();
}

QString PrismaLoader::pressureReliefLabel() const
{
    return tr("SoftPAP: ");
}

ChannelID PrismaLoader::pressureReliefModeChannel() const
{
    return prismach::SoftPAP;
}

ChannelID PrismaLoader::modeChannel() const
{
    return prismach::PrismaMode;
}

QString PrismaLoader::modelName(const QString &modelNumber)
{
    return prismaModelNames().value(modelNumber, QStringLiteral("Unknown Model"));
}

bool PrismaLoader::isKnownModel(const QString &modelNumber)
{
    return prismaModelNames().contains(modelNumber);
}

bool PrismaLoader::Detect(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QDir dir(path);
    return dir.exists(kSmartConfig) || dir.exists(kLineConfig);
}

QString PrismaLoader::findConfigFolder(const QString &path)
{
    if (Detect(path))
        return path;
    const QFileInfoList subfolders =
        QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &folder : subfolders) {
        if (Detect(folder.absoluteFilePath()))
            return folder.absoluteFilePath();
    }
    return path;
}

MachineInfo PrismaLoader::PeekInfo(const QString &path)
{
    const QString folder = findConfigFolder(path);
    qDebug() << "PeekInfo" << folder;
    if (!Detect(folder))
        return MachineInfo();
    return readMachineInfo(folder);
}

MachineInfo PrismaLoader::readMachineInfo(const QString &folder)
{
    const QDir dir(folder);
    if (dir.exists(kSmartConfig)) {
        QFile file(dir.filePath(kSmartConfig));
        if (!file.open(QIODevice::ReadOnly))
            return MachineInfo();
        MachineInfo info = defaultInfo();
        const QJsonObject top = QJsonDocument::fromJson(file.readAll()).object();
        info.modelnumber = top.value(QStringLiteral("devid")).toString();
        info.model = modelName(info.modelnumber);
        const QJsonObject dev = top.value(QStringLiteral("dev")).toObject();
        info.serial = dev.value(QStringLiteral("sn")).toString();
        info.series = dev.value(QStringLiteral("hwversion")).toString();
        info.properties.insert(QStringLiteral("cica"), QStringLiteral("mica"));
        return info;
    }
    if (dir.exists(kLineConfig))
        return readLineDeviceInfo(folder);
    return MachineInfo();
}

MachineInfo PrismaLoader::readLineDeviceInfo(const QString &folder)
{
    const QString fileName = QDir(folder).filePath(kLineConfig);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Prisma LINE config file not readable" << fileName;
        return MachineInfo();
    }
    PrismaVentArchive archive;
    if (!archive.OpenBytes(file.readAll())) {
        qWarning() << "mz_zip_reader_init_mem() failed for" << fileName;
        return MachineInfo();
    }
    const QByteArray xml = archive.ExtractEntry(kDeviceXmlEntry);
    if (xml.isEmpty()) {
        qWarning() << kDeviceXmlEntry << "missing from" << fileName;
        return MachineInfo();
    }
    QDomDocument doc;
    if (!doc.setContent(xml)) {
        qWarning() << "device.xml in" << fileName << "is not valid XML";
        return MachineInfo();
    }
    const QDomElement root = doc.documentElement();
    MachineInfo info = defaultInfo();
    info.modelnumber = firstAttributeValue(root, QStringLiteral("DeviceType"));
    info.model = modelName(info.modelnumber);
    // The serial may sit anywhere, the root element included.
    const QDomNodeList serials = doc.elementsByTagName(QStringLiteral("DeviceSerialNumber"));
    const QDomNamedNodeMap serialAttributes = serials.isEmpty() ? QDomNamedNodeMap() : serials.at(0).attributes();
    info.serial = serialAttributes.isEmpty() ? QString() : serialAttributes.item(0).nodeValue();
    if (info.serial.isEmpty()) {
        qWarning() << "device.xml in" << fileName << "has no DeviceSerialNumber";
        return MachineInfo();
    }
    QString firmware = firstAttributeValue(root, QStringLiteral("FWVersion"));
    const QString revision = firstAttributeValue(root, QStringLiteral("FWRevision"));
    if (!firmware.isEmpty()) {
        if (!revision.isEmpty())
            firmware += QLatin1Char('.') + revision;
        info.properties.insert(QStringLiteral("firmware"), firmware);
    }
    info.properties.insert(QStringLiteral("cica"), QStringLiteral("mica"));
    return info;
}

QString PrismaLoader::serialFolderName(const QString &serial)
{
    // As "%x" reads it: leading blanks, an optional 0x, then hexadecimal digits up to the first other.
    QString text = serial;
    int at = 0;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    if (text.mid(at, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0
        && at + 2 < text.size() && isxdigit(text.at(at + 2).toLatin1()))
        at += 2;
    int end = at;
    while (end < text.size() && text.at(end).unicode() < 128 && isxdigit(text.at(end).toLatin1()))
        ++end;
    if (end == at)
        return QString();
    // Wraps to 32 bits as the device's own folder naming does.
    quint32 value = 0;
    for (int i = at; i < end; ++i)
        value = value * 16 + quint32(QString(text.at(i)).toUInt(nullptr, 16));
    return QString::asprintf("%010d", qint32(value));
}

bool PrismaLoader::folderFileSession(const QString &fileName, int &number, bool &isEvent)
{
    const QString lower = fileName.toLower();
    if (lower.startsWith(QLatin1String("event_")) && lower.endsWith(QLatin1String(".xml"))) {
        number = sessionNumber(lower.mid(6, lower.size() - 10));
        isEvent = true;
        return true;
    }
    if (lower.startsWith(QLatin1String("signal_")) && lower.endsWith(QLatin1String(".wmedf"))) {
        number = sessionNumber(lower.mid(7, lower.size() - 13));
        isEvent = false;
        return true;
    }
    return false;
}

bool PrismaLoader::archiveEntrySession(const QString &entryName, int &number, bool &isEvent)
{
    if (entryName.contains(QLatin1String("event_")) && entryName.endsWith(QLatin1String(".xml"))) {
        number = sessionNumber(entryName.chopped(4).right(6));
        isEvent = true;
        return true;
    }
    if (entryName.contains(QLatin1String("signal_")) && entryName.endsWith(QLatin1String(".wmedf"))) {
        number = sessionNumber(entryName.chopped(6).right(6));
        isEvent = false;
        return true;
    }
    return false;
}

int PrismaLoader::Open(const QString &path)
{
    if (!context()) {
        qWarning() << "PrismaLoader::Open() called without a valid m_ctx object present";
        return 0;
    }
    const QString root = findConfigFolder(path);
    qDebug() << "Prisma opening" << root;
    MachineInfo info = readMachineInfo(root);
    if (info.type == MT_UNKNOWN) {
        emit deviceIsUnsupported(info);
        return -1;
    }
    Machine *machine = context()->CreateMachineFromInfo(info);
    if (!machine) {
        qWarning() << "PrismaLoader::Open: no machine for" << root;
        return -1;
    }
    if (!isKnownModel(info.modelnumber)) {
        qDebug() << info.modelnumber << "untested";
        emit deviceIsUntested(info);
    }

    clearAbort();
    m_sources.load(machine->m_databaseId);
    {
        QMutexLocker lock(&m_readMutex);
        m_read.clear();
        m_refused.clear();
    }
    m_archive = FileFingerprint();
    m_archivePath.clear();
    m_passedOver.storeRelaxed(0);
    m_readUnnoted.clear();
    m_heldDamaged.clear();
    const bool ignoreOlder = context()->IgnoreOlderSessions();
    const QDateTime cutOff = context()->IgnoreOlderSessionsDate();
    m_ignoreBefore = ignoreOlder && cutOff.isValid() ? cutOff.toMSecsSinceEpoch() : LLONG_MIN;
    qDebug() << "INFO " << (cutOff.isValid() ? cutOff.toSecsSinceEpoch() : 0) << (ignoreOlder ? "true" : "false");
    emit setProgressValue(0);
    emit updateMessage(tr("Getting Ready..."));
    processPendingEvents();

    emit updateMessage(tr("Backing Up Files..."));
    processPendingEvents();
    BackupBatch batch;
    backupCard(root, batch);

    emit updateMessage(tr("Scanning Files..."));
    processPendingEvents();
    const QDir dir(root);
    DeviceClock clock(EDFInfo::timeZone);
    if (dir.exists(kSmartConfig)) {
        const QString folder = serialFolderName(info.serial);
        if (folder.isEmpty())
            qWarning() << "PrismaLoader::Open: serial" << info.serial << "names no session folder in" << root;
        else
            ScanFiles(root + QLatin1Char('/') + folder, machine, clock);
    } else if (dir.exists(kLineConfig)) {
        if (!collectTherapyArchive(root, machine, clock)) {
            prismabackup::commit(batch, *this, kOpenLog);
            return 0;
        }
    } else {
        qDebug() << "Prisma config file error" << root;
        prismabackup::commit(batch, *this, kOpenLog);
        return 0;
    }

    // The device's times are read on a clock that knows its recordings around a change forward.
    EDFInfo::ClockScope scope;
    scope.set(clock);
    const int tasks = queuedTaskCount();
    qDebug() << "Task count" << tasks;
    emit updateMessage(tr("Importing Sessions..."));
    processPendingEvents();
    runTasks();
    handOverFirstRecordings();
    m_therapy.reset();
    context()->FlushUnexpectedData();
    int stored = 0;
    if (!finishAddingSessions(&stored) || !storeSources(machine)) {
        qWarning().noquote() << "PrismaLoader::Open: not every session of" << terminalSafe(root) << "could be stored";
        return -1;
    }
    prismabackup::commit(batch, *this, kOpenLog);
    return stored;
}

void PrismaLoader::handOver(Session *session, const QList<FileFingerprint> &sources, bool replaces)
{
    {
        QMutexLocker lock(&m_readMutex);
        m_read.insert(session->session(), sources);
    }
    if (replaces)
        queueReplacingSession(session, 0, m_heldDamaged.contains(session->session()));
    else
        queueNewSession(session);
}

void PrismaLoader::offerRecording(int rank, Session *session, const QList<FileFingerprint> &sources,
                                  const QStringList &readFrom, bool replaces)
{
    QMutexLocker lock(&m_readMutex);
    m_offers[session->session()].append({rank, session, sources, readFrom, replaces});
}

void PrismaLoader::handOverFirstRecordings()
{
    QMap<SessionID, QList<Offer>> offers;
    {
        QMutexLocker lock(&m_readMutex);
        offers = std::exchange(m_offers, {});
    }
    Machine *machine = context()->machine();
    const bool aborted = abortRequested();
    for (auto it = offers.begin(); it != offers.end(); ++it) {
        QList<Offer> &read = it.value();
        // Aborted, a folder before these may not have been read.
        if (aborted) {
            for (const Offer &offer : std::as_const(read))
                delete offer.session;
            continue;
        }
        std::sort(read.begin(), read.end(), [](const Offer &a, const Offer &b) { return a.rank < b.rank; });
        // Of copies of one recording the longer is kept (a folder copied during the night beside
        // the whole one), else the first.
        qsizetype keptAt = 0;
        for (qsizetype i = 1; i < read.size(); ++i) {
            if (read.at(i).session->last() > read.at(keptAt).session->last()
                && StoredElsewhere::copyOf({read.at(keptAt).session}, read.at(i).session)
                    == StoredElsewhere::Copy::ReadOn)
                keptAt = i;
        }
        const Offer kept = read.takeAt(keptAt);
        // The recording is the last of a session's sources.
        const QString keptRecording = kept.sources.constLast().fileName;
        for (const Offer &other : std::as_const(read)) {
            if (other.sources.constLast().fileName != keptRecording
                && StoredElsewhere::copyOf({kept.session}, other.session) == StoredElsewhere::Copy::Other) {
                const QString recording = ImportStore::recordingOf(it.key(), other.session->first(), machine->serial());
                qWarning().noquote() << "PrismaLoader: could not store the recording" << recording
                                     << "- another read by this import from" << kept.readFrom.join(QStringLiteral(", "))
                                     << "came first under its number";
                context()->NoteSharedId({recording, other.readFrom, kept.readFrom, false, it.key(),
                                         kept.session->first(), other.session->first(), machine->serial()});
                noteRefused(it.key());
            }
            delete other.session;
        }
        handOver(kept.session, kept.sources, kept.replaces);
    }
}

bool PrismaLoader::storeSources(Machine *machine)
{
    if (machine->m_databaseId <= 0)
        return true;
    // An aborted run keeps the sessions it stored, and their sources; the archive is read through
    // only when the run went to its end, could read every entry and passed none over.
    {
        QMutexLocker lock(&m_readMutex);
        // A reading the store skipped for another under its id is not noted: the next run says it
        // again. Those this loader skipped leave the one it handed over noted.
        QHash<SessionID, int> skipped;
        for (const SharedId &shared : context()->sharedIds())
            skipped[shared.id] += 1;
        for (auto it = m_read.cbegin(); it != m_read.cend(); ++it) {
            if (machine->SessionExists(it.key()) && !context()->keptLonger(it.key())
                && skipped.value(it.key()) <= m_refused.value(it.key()))
                m_sources.setSources(ImportedSources::unitName(it.key()), it.value());
        }
        m_read.clear();
    }
    // Nor when a reading was left out for the longer copy held: the archive is an older copy.
    if (!m_archive.fileName.isEmpty() && !abortRequested() && !m_passedOver.loadRelaxed()
        && context()->sharedIds().isEmpty() && !context()->keptAnyLonger()) {
        const QList<SkippedFile> skipped = context()->skippedFiles();
        const auto named = [this](const SkippedFile &f) { return f.path == m_archivePath; };
        if (std::none_of(skipped.cbegin(), skipped.cend(), named))
            m_sources.noteReadThrough(m_archive);
    }
    return m_sources.store(machine->m_databaseId);
}

bool PrismaLoader::refusesOtherRecording(SessionID id, const FileFingerprint &recording, qint64 start, qint64 length,
                                         const QStringList &readFrom)
{
    Machine *machine = context()->machine();
    if (!machine || !m_sources.holdsOtherRecording(machine, id, recording, length))
        return false;
    refuseRecording(machine, id, start, QStringLiteral("the machine holds another recording under its number"),
                    readFrom, m_sources.filesOf(ImportedSources::unitName(id)));
    noteRefused(id);
    return true;
}

void PrismaLoader::noteRefused(SessionID id)
{
    QMutexLocker lock(&m_readMutex);
    m_refused[id] += 1;
}

bool PrismaLoader::readsSession(Machine *machine, SessionID id, const std::function<QString(const QString &)> &change,
                                bool &replaces, const QList<QFileInfo> &files)
{
    replaces = false;
    if (!machine->SessionExists(id))
        return true;
    const QString unit = ImportedSources::unitName(id);
    // Stored without notes (an earlier build, a package without them), maybe by a run in another
    // zone: read again, the reading takes its place in the store when it is the same recording,
    // and is noted.
    if (!m_sources.knows(unit))
    {
        if (!m_sources.mayReadAgainUnnoted(machine->SessionExists(id), context()))
            return false;
        m_readUnnoted.insert(id);
        return true;
    }
    const QString why = change(unit);
    if (why.isEmpty())
        return false;
    qDebug().noquote() << "PrismaLoader: session" << id << "is read again:" << why;
    replaces = true;
    // Stored from a file that could not be read whole: what the file holds now takes its place,
    // unless it is smaller, an older copy, which the store holds against what is stored.
    if (!m_sources.readWhole(unit) && m_sources.noSmallerThanReadInPart(unit, files))
        m_heldDamaged.insert(id);
    return true;
}

void PrismaLoader::backupCard(const QString &root, BackupBatch &batch)
{
    const QString backupRoot = context()->MachineBackupPath();
    if (backupRoot.isEmpty()) {
        qWarning() << "PrismaLoader::Open: no backup folder for this machine; the card" << root << "is not copied";
        return;
    }
    const QString cleanedRoot = QDir::cleanPath(root);
    const QString dest = QDir::cleanPath(backupRoot + QFileInfo(cleanedRoot).fileName());
    if (dest == cleanedRoot || !liesInside(dest, backupRoot))
        return;
    if (!QDir().mkpath(dest)) {
        qWarning() << "PrismaLoader::Open: cannot make the backup folder" << dest;
        return;
    }
    // The files the device wrote to since they were copied, and the intact file after a damaged
    // one, replace their copies.
    prismabackup::stageChanged(batch, cleanedRoot, dest, kOpenLog);
}

void PrismaLoader::ScanFiles(const QString &serialFolder, Machine *machine, DeviceClock &clock)
{
    qDebug() << "SCANFILES" << serialFolder;
    const QDir::Filters folders = QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot;
    // A folder named as a session file stands where a file should be: it holds no sessions.
    const auto sessionFolders = [&](const QString &path) {
        QFileInfoList found;
        for (const QFileInfo &folder : QDir(path).entryInfoList(folders, QDir::Name)) {
            int number = 0;
            bool isEvent = false;
            if (!folderFileSession(folder.fileName(), number, isEvent))
                found.append(folder);
        }
        return found;
    };
    QList<SessionFiles> folderFiles;
    for (const QFileInfo &first : sessionFolders(serialFolder)) {
        const QString firstPath = first.canonicalFilePath();
        const QFileInfoList level2 = sessionFolders(firstPath);
        if (level2.isEmpty()) {
            collectSessionFiles(firstPath, folderFiles.emplace_back());
            continue;
        }
        for (const QFileInfo &second : level2)
            collectSessionFiles(second.canonicalFilePath(), folderFiles.emplace_back());
    }
    const QMap<int, QList<FolderRecording>> numbers = recordingsByNumber(folderFiles);
    for (auto number = numbers.cbegin(); number != numbers.cend(); ++number) {
        for (int rank = 0; rank < number->size(); ++rank) {
            const SessionID id = SessionID(number.key());
            const PrismaSessionFile events{number->at(rank).events, QString()};
            const PrismaSessionFile signal{number->at(rank).signal, QString()};
            QList<QFileInfo> present;
            for (const QString &file : {events.path, signal.path}) {
                if (!file.isEmpty())
                    present.append(QFileInfo(file));
            }
            // A file gone from the card is no change; one added is.
            const auto change = [&](const QString &unit) {
                for (const QFileInfo &file : std::as_const(present)) {
                    const QString why = m_sources.fileChange(unit, file);
                    if (!why.isEmpty())
                        return why;
                }
                return QString();
            };
            bool replaces = false;
            if (readsSession(machine, id, change, replaces, present))
                addTask(new PrismaImport(this, id, events, signal, replaces, FileFingerprint(),
                                         number->size() > 1 ? rank : -1));
        }
    }
    if (queuedTaskCount() == 0)
        return;
    for (const QList<FolderRecording> &recordings : numbers) {
        for (const FolderRecording &recording : recordings) {
            const QString &path = recording.signal;
            if (path.isEmpty())
                continue;
            WMEDFInfo::addRecordingTo(clock, [&path](qint64 n) {
                // A link or a folder in a file's place is named by its task.
                const QFileInfo info(path);
                QFile file(path);
                if (!notAReadableFile(info).isEmpty() || !file.open(QIODevice::ReadOnly))
                    return QByteArray();
                return n < 0 ? file.readAll() : file.read(n);
            });
        }
    }
}

QMap<int, QList<PrismaLoader::FolderRecording>> PrismaLoader::recordingsByNumber(const QList<SessionFiles> &folders)
{
    QMap<int, QList<FolderRecording>> numbers;
    for (const SessionFiles &files : folders) {
        for (int number : files.numbers)
            numbers[number].append({files.events.value(number), files.signalFiles.value(number)});
    }
    for (QList<FolderRecording> &recordings : numbers) {
        const auto inOne = [&recordings](QString FolderRecording::*kind) {
            return std::count_if(recordings.cbegin(), recordings.cend(),
                                 [kind](const FolderRecording &r) { return !(r.*kind).isEmpty(); })
                <= 1;
        };
        if (recordings.size() < 2 || !inOne(&FolderRecording::events) || !inOne(&FolderRecording::signal))
            continue;
        // Each kind of file lies in one folder at most.
        FolderRecording whole;
        for (const FolderRecording &r : std::as_const(recordings)) {
            whole.events += r.events;
            whole.signal += r.signal;
        }
        recordings = {whole};
    }
    return numbers;
}

void PrismaLoader::collectSessionFiles(const QString &folder, SessionFiles &files)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    // Links, folders and other entries of a session file's name too: the task names them.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        int number = 0;
        bool isEvent = false;
        if (!folderFileSession(entry.fileName(), number, isEvent))
            continue;
        files.numbers.insert(number);
        (isEvent ? files.events : files.signalFiles).insert(number, entry.absoluteFilePath());
    }
}

bool PrismaLoader::collectTherapyArchive(const QString &root, Machine *machine, DeviceClock &clock)
{
    const QString fileName = QDir(root).filePath(kTherapyArchive);
    const QFileInfo info(fileName);
    if (!info.exists() && !info.isSymLink()) {
        qDebug() << "Prisma line therapy file error" << fileName;
        return false;
    }
    const auto held = [machine](const QString &unit) { return machine->SessionExists(unit.toUInt()) != nullptr; };
    if (m_sources.unchangedSinceReadThrough(info, held)) {
        qDebug().noquote() << "PrismaLoader::Open:" << terminalSafe(fileName) << "is as it was when it was read";
        return true;
    }
    m_therapy = std::make_unique<PrismaVentArchive>();
    PrismaVentArchive &archive = *m_therapy;
    QByteArray bytes;
    if (QString why; !archive.OpenFile(info, bytes, why)) {
        noteUnreadFile(context(), kOpenLog, fileName, QStringLiteral("could not be read"), why);
        m_therapy.reset();
        return false;
    }
    m_archivePath = fileName;
    m_archive = ImportedFiles::ofRead(info, bytes);
    SessionFiles files;
    for (const QString &name : archive.ListEntries()) {
        int number = 0;
        bool isEvent = false;
        if (!archiveEntrySession(name, number, isEvent))
            continue;
        files.numbers.insert(number);
        (isEvent ? files.events : files.signalFiles).insert(number, name);
    }
    qDebug() << "Prisma sessions" << files.numbers;
    for (int number : std::as_const(files.numbers)) {
        const SessionID id = SessionID(number);
        const QString eventEntry = files.events.value(number);
        const QString signalEntry = files.signalFiles.value(number);
        // A session's part of the archive: its entries' sizes and checksums as the directory
        // gives them, so that deciding costs no inflating.
        PartRecords entries;
        for (const QString &entry : {eventEntry, signalEntry}) {
            qint64 size = -1;
            quint32 crc = 0;
            archive.EntryChecksum(entry, size, crc);
            entries << size << crc;
        }
        const FileFingerprint part = entries.part(kTherapyArchive);
        const auto change = [&](const QString &unit) {
            const FileFingerprint *read = m_sources.partOf(unit, part.fileName);
            return read && read->size == part.size && read->hash == part.hash
                ? QString()
                : QStringLiteral("its entries in %1 changed").arg(kTherapyArchive);
        };
        bool replaces = false;
        if (!readsSession(machine, id, change, replaces))
            continue;
        const auto entry = [&fileName](const QString &name) {
            return name.isEmpty() ? PrismaSessionFile() : PrismaSessionFile{fileName, name};
        };
        addTask(new PrismaImport(this, id, entry(eventEntry), entry(signalEntry), replaces, part));
    }
    if (queuedTaskCount() > 0) {
        for (const QString &name : std::as_const(files.signalFiles))
            WMEDFInfo::addRecordingTo(clock, [&](qint64 n) { return archive.ExtractEntry(name, nullptr, n); });
    }
    return true;
}

QByteArray PrismaLoader::therapyEntry(const QString &entryName)
{
    if (!m_therapy)
        return QByteArray();
    bool whole = true;
    const QByteArray bytes = m_therapy->ExtractEntry(entryName, &whole);
    if (!whole)
        noteUnreadFile(context(), kOpenLog, m_archivePath, QStringLiteral("could not be read whole"),
                       QStringLiteral("its entry %1 cannot be extracted").arg(entryName));
    else if (bytes.isEmpty())
        noteUnreadFile(context(), kOpenLog, m_archivePath, QStringLiteral("could not be read whole"),
                       QStringLiteral("its entry %1 is empty").arg(entryName));
    return bytes;
}
